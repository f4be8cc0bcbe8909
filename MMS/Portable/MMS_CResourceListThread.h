// The resource manager's list worker: receives peers' lists, answers arrivals with the local
// list and forgets the lists of peers that leave, one command at a time in queue order, off
// the middleware's socket threads. Its queue holds 100 commands; a sender waits for room.
//
// A command is a message whose last pushed value is the command byte, then the peer handle:
//   0 stop; 1 a RESOURCES body (sub-code on top); 2 peer gone; 3 peer arrived;
//   4 IPsec status (request id, status byte), nothing to do here.
#pragma once

#include "LUM_CThreadMessageQueue.h"
#include "LUM_VREN_Defs.h"
#include "NEB_CEvent.h"

#include <atomic>

class LUM_MMS_CResourceMgr;

class MMS_CResourceListThread : public LUM_CThreadMessageQueue {
public:
  enum ECommand { STOP = 0, RESOURCES = 1, PEER_GONE = 2, PEER_ARRIVED = 3, IPSEC_STATUS = 4 };
  static const int QUEUE_CAPACITY = 100;

  explicit MMS_CResourceListThread(LUM_MMS_CResourceMgr *manager);
  ~MMS_CResourceListThread() override;

  int startThread();
  // Queues the stop behind earlier commands and waits until the thread has ended.
  void stopThread();
  // Takes the message; it ends with the peer handle and the command byte.
  void post(LUM_CMessage *command) { qAddMsg(command); }

  void onTimeSlice() override;
  void onAbortedTimeSlice() override;

private:
  LUM_MMS_CResourceMgr *m_pManager;
  NEB_CEvent m_cStopped;
  std::atomic<bool> m_bRunning{false};
};
