// Makes the local certificate on a thread of its own, so the caller can keep its window
// messages flowing while the key is generated: the thread asks the middleware once, keeps
// the result and signals its done event.
#pragma once

#include "LUM_CString.h"
#include "LUM_CThread.h"
#include "NEB_CEvent.h"

#include <atomic>

class MMS_CCertificateThread : public LUM_CThread {
public:
  MMS_CCertificateThread(const LUM_CString &userName, const LUM_CString &deviceName, int validityDays)
      : m_cUserName(userName), m_cDeviceName(deviceName), m_iValidityDays(validityDays) {}
  ~MMS_CCertificateThread() override { waitForExit(INFINITE); }

  // Starts the thread and waits for it, dispatching the caller's messages: the
  // middleware's result, or 1 when the thread cannot be made.
  int run();

  void onTimeSlice() override;
  void onAbortedTimeSlice() override;

private:
  NEB_CEvent m_cDone;
  LUM_CString m_cUserName;
  LUM_CString m_cDeviceName;
  int m_iValidityDays;
  std::atomic<int> m_iResult{0};
};
