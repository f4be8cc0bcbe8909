// Pings one peer once per period: one echo request of the request size, then a wait of one
// period for its reply. Each ping is reported as sent, then as received or as an error, and
// numbered, so that lost echoes show as gaps in the peer's ping counter.
#pragma once

#include <atomic>
#include <mutex>

#include "LUM_CString.h"
#include "NEB_CDueTime.h"
#include "NEB_CProbeThread.h"
#include "NEB_IIcmpEcho.h"
#include "NEB_IProbeReporter.h"

class NEB_CPinger : public NEB_CProbeThread {
public:
  // Largest echo data: a larger request size counts as this, a negative one as 0.
  static const int kLargestRequest = 1000;

  // address: dotted text or a host name.
  NEB_CPinger(NEB_IProbeReporter *reporter, const LUM_CString &address, int periodMs, int requestSize);
  ~NEB_CPinger() override;

  // 0, or 602 when already pinging.
  int StartPinging();
  // 0, or 603 when not pinging.
  int StopPinging();
  // The last failure's text and code; each is emptied by its call.
  LUM_CString getStatusText();
  DWORD getLastErrorCode();
  // Stops the pinging for good without waiting for the thread (the destructor waits), so
  // that many pingers end together.
  void beginShutdown();

protected:
  // For a derived pinger, which launches the thread itself when it is built.
  NEB_CPinger(NEB_IProbeReporter *reporter, const LUM_CString &address, int periodMs, int requestSize, bool launchNow);

  void onProbeTimeSlice() override;
  // The echo handle of one ping.
  virtual NEB_IIcmpEcho *createEcho();
  // Ends the thread; a derived destructor calls it first.
  void shutdown();

private:
  enum { kPingDone = 0, kNoAddress = 600, kEchoFailed = 601, kStopped = -1 };

  int ping(int timeout);
  void fail(DWORD code, const LUM_CString &text);

  std::atomic<bool> m_bPinging;
  NEB_IProbeReporter *m_pReporter;
  LUM_CString m_address;
  int m_sequence;
  NEB_CDueTime m_due;
  int m_requestSize;
  std::mutex m_statusLock; // the status is read by the controller and by the probe thread
  LUM_CString m_statusText;
  DWORD m_lastErrorCode;
  std::atomic<bool> m_bStop;
};
