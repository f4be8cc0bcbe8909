#include "LUM_VREN_CServiceThreadAdapter.h"

#include "LUM_VREN_CService.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/LUM_VREN_CServiceThreadAdapter"),
                             _T("LUM_VREN_CServiceThreadAdapter"));
} // namespace

LUM_VREN_CServiceThreadAdapter::LUM_VREN_CServiceThreadAdapter(LUM_VREN_CService &service, DWORD threadId,
                                                               UINT message)
    : m_rService(service), m_dwThreadId(threadId), m_uMessage(message), m_bPosted(false),
      m_bPostFailureReported(false) {
  m_rService.m_pThreadAdapter = this;
}

LUM_VREN_CServiceThreadAdapter::~LUM_VREN_CServiceThreadAdapter() {
  if (m_rService.m_pThreadAdapter == this)
    m_rService.m_pThreadAdapter = nullptr;
}

// The calls are kept here rather than in the thread's queue, which holds a limited number
// of messages: a busy thread falls behind but loses no callback.
void LUM_VREN_CServiceThreadAdapter::post(std::function<void()> call) {
  DWORD failure = 0;
  {
    std::lock_guard<std::mutex> guard(m_cLock);
    m_cCalls.push_back(std::move(call));
    if (m_bPosted)
      return;
    m_bPosted = PostThreadMessage(m_dwThreadId, m_uMessage, (WPARAM)this, 0) != FALSE;
    // Otherwise the next call tries again; the ones kept until then run with it.
    if (!m_bPosted && !m_bPostFailureReported) {
      m_bPostFailureReported = true;
      failure = GetLastError();
    }
  }
  if (failure != 0)
    kReport.report(_T("post"), (int)failure, 0, _T("cannot post to the service's thread"));
}

bool LUM_VREN_CServiceThreadAdapter::dispatch(const MSG &msg) {
  if (msg.hwnd != nullptr || msg.message != m_uMessage || msg.wParam != (WPARAM)this)
    return false;
  runQueued();
  return true;
}

// One call at a time, without the lock, so a callback may cause further callbacks.
void LUM_VREN_CServiceThreadAdapter::runQueued() {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> guard(m_cLock);
      if (m_cCalls.empty()) {
        m_bPosted = false;
        return;
      }
      call = std::move(m_cCalls.front());
      m_cCalls.pop_front();
    }
    call();
  }
}
