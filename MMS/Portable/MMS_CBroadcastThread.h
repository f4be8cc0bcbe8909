// The membership service's presence thread: every 15 seconds it refreshes the local address
// and announces the device, every 2nd tick re-adds the configured remote peers, every 4th
// saves the member store and looks whether peer authentications have expired (once a local
// day), and between ticks it writes transaction histories as soon as the logger asks.
//
// Its queue never blocks a sender: it holds one pending save per transaction type and the
// stop request, so the logger (which posts under its history lock) and the service's
// deactivate never wait for the thread, running or not.
#pragma once

#include "LUM_CThreadMessageQueue.h"
#include "MMS_IBroadcastOwner.h"
#include "MMS_IClock.h"
#include "NEB_CEvent.h"

#include <atomic>

class MMS_CBroadcastThread : public LUM_CThreadMessageQueue {
public:
  enum { CODE_STOP = 1000, CODE_SAVE = 1001 };
  static const int TICK_SECONDS = 15;
  static const int TRANSACTION_TYPES = 3;

  MMS_CBroadcastThread();
  ~MMS_CBroadcastThread() override;

  void setOwner(MMS_IBroadcastOwner *owner, MMS_IHistorySaver *saver);
  void setClock(MMS_IClock *clock) { m_pClock = clock; }
  // Starts the thread; 0, or 1 when it cannot be made.
  int startThread();
  // Asks the thread to stop and waits until it has; at once when it does not run.
  int stopThread();
  // Posts a save of the type's history unless one is already waiting; never blocks.
  void requestSave(LUM_MMS_ETransactionType type);
  void cleanUpAuthentications();
  unsigned int getTickCount() const { return m_uTicks.load(); }

  void onTimeSlice() override;
  void onAbortedTimeSlice() override;

private:
  void handle(LUM_CMessage &message, bool &stop);
  void tick();

  NEB_CEvent m_cStopped;
  std::atomic<MMS_IBroadcastOwner *> m_pOwner{nullptr};
  std::atomic<MMS_IHistorySaver *> m_pSaver{nullptr};
  MMS_IClock *m_pClock;
  std::atomic<unsigned int> m_uTicks{0};
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bSavePending[TRANSACTION_TYPES];
};
