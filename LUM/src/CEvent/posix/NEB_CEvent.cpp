/*
 * Wraps one event handle that threads can set, reset and wait for, either plainly or while still
 * handling window messages. initialize has to succeed first, since the other operations assert
 * that the handle exists. Success is 0, a time-out is 521, and other failures have codes of their
 * own.
 */
#include "NEB_CEvent.h"

#include "LUM_CError.h"
#include "LUM_CTime.h"

namespace {
const TCHAR *const kFile = _T("LUM/src/CEvent/posix/NEB_CEvent");
const TCHAR *const kClass = _T("NEB_CEvent");
// One interval is 100 ns, so 250 ms are 2,500,000 intervals.
const int64_t kIntervalsPerMs = 10000;
} // namespace

NEB_CEvent::NEB_CEvent() = default;

NEB_CEvent::~NEB_CEvent() {
  if (m_hEvent != NULL)
    CloseHandle(m_hEvent);
}

int NEB_CEvent::initialize(bool manualReset, bool initiallySet, const TCHAR *name) {
  // A second initialize replaces the event instead of leaking the first one.
  if (m_hEvent != NULL) {
    CloseHandle(m_hEvent);
    m_hEvent = NULL;
  }
  // The old event is already gone here, so a failed second initialize leaves the object without
  // any event.
  m_hEvent = CreateEvent(NULL, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, name);
  return m_hEvent != NULL ? 0 : 522;
}

int NEB_CEvent::set() {
  LUM_ASSERT_AT(m_hEvent != NULL, kFile, 47, kClass, _T("set"));
  return SetEvent(m_hEvent) ? 0 : 523;
}

int NEB_CEvent::reset() {
  LUM_ASSERT_AT(m_hEvent != NULL, kFile, 64, kClass, _T("reset"));
  return ResetEvent(m_hEvent) ? 0 : 524;
}

int NEB_CEvent::wait(DWORD milliseconds) {
  LUM_ASSERT_AT(m_hEvent != NULL, kFile, 82, kClass, _T("wait"));
  switch (WaitForSingleObject(m_hEvent, milliseconds)) {
  case WAIT_OBJECT_0:
    return 0;
  case WAIT_TIMEOUT:
    return 521;
  default:
    return 525;
  }
}

int NEB_CEvent::waitAndProcessMsgs(DWORD milliseconds) {
  LUM_ASSERT_AT(m_hEvent != NULL, kFile, 106, kClass, _T("waitAndProcessMsgs"));
  bool limited = milliseconds != INFINITE;
  // A fixed end time keeps messages from restarting the wait: if one arrives 200 ms into a 500 ms
  // wait, the next round waits only 300 ms.
  LUM_CTime deadline;
  if (limited)
    deadline = LUM_CTime::GetCurrentTime() + LUM_CTimeSpan((int64_t)milliseconds * kIntervalsPerMs);
  for (;;) {
    MSG msg;
    // The queue is emptied before each wait, because MsgWaitForMultipleObjects wakes for new input
    // and not for messages already looked at.
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    DWORD timeout = INFINITE;
    if (limited) {
      LUM_CTime now = LUM_CTime::GetCurrentTime();
      // With no time left the event is still looked at once, so a signalled event
      // is never reported as a time-out.
      if (now >= deadline)
        return wait(0);
      timeout = (DWORD)((deadline - now).GetTotalIntervals() / kIntervalsPerMs);
    }
    DWORD result = MsgWaitForMultipleObjects(1, &m_hEvent, FALSE, timeout, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0)
      return 0;
    // The index after the single handle means that input arrived, not that the event was set.
    if (result == WAIT_OBJECT_0 + 1)
      continue;
    if (result == WAIT_TIMEOUT)
      return 521;
    return 525;
  }
}
