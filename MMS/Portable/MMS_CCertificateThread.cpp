/*
 * Starts the thread and waits on the done event; the thread stores the middleware's result before
 * it aborts and signals, so run reads a finished result.
 */
#include "MMS_CCertificateThread.h"

#include "VREN_IMiddleware.h"

int MMS_CCertificateThread::run() {
  if (m_cDone.initialize(false, false, nullptr) != 0 || start() != 0)
    return 1;
  m_cDone.waitAndProcessMsgs(INFINITE);
  return m_iResult.load();
}

void MMS_CCertificateThread::onTimeSlice() {
  m_iResult = VREN_IMiddleware::get()->generateLocalCertificate(m_cUserName, LUM_CString(), m_cDeviceName,
                                                                 LUM_CString(), m_iValidityDays);
  abortThread();
}

void MMS_CCertificateThread::onAbortedTimeSlice() { m_cDone.set(); }
