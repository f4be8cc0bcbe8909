/*
 * Turns batches of link events into calls on one card-event listener. Indicate builds a device
 * name for arrivals and removals and passes none for other kinds; onCardEvent traces and forwards
 * the event, or reports an error when no listener is set. One lock guards the listener pointer and
 * stays held during the listener's calls, so setListener on another thread returns only once a
 * running batch is done.
 */
#include "NEB_CWMISink.h"

#include "NEB_PWS_Trace.h"

namespace {
const unsigned int kTraceWmi = 0x10000;
}

NEB_CWMISink::NEB_CWMISink() : m_nRefCount(1), m_pListener(nullptr) { InitializeCriticalSection(&m_csLock); }

NEB_CWMISink::~NEB_CWMISink() {
  m_pListener = nullptr;
  DeleteCriticalSection(&m_csLock);
}

ULONG NEB_CWMISink::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_nRefCount)); }

ULONG NEB_CWMISink::Release() {
  LONG count = InterlockedDecrement(&m_nRefCount);
  if (count == 0)
    delete this;
  // The local copy is returned because the object, and its counter with it, may already be gone.
  return static_cast<ULONG>(count);
}

void NEB_CWMISink::setListener(NEB_ICardEventListener *pListener) {
  EnterCriticalSection(&m_csLock);
  m_pListener = pListener;
  LeaveCriticalSection(&m_csLock);
}

HRESULT NEB_CWMISink::Indicate(const std::vector<win32::adaptercfg::LinkEvent> &events) {
  EnterCriticalSection(&m_csLock);
  for (const win32::adaptercfg::LinkEvent &event : events) {
    // The number reaches the listener unchanged, so the LinkEventKind values have to match the
    // event numbers of NEB_ICardEventListener.
    int type = static_cast<int>(event.kind);
    if (event.kind == win32::adaptercfg::LinkEventKind::Arrival ||
        event.kind == win32::adaptercfg::LinkEventKind::Removal) {
      // An adapter's device name ends in its setting id in braces.
      std::u16string name = u"\\DEVICE\\{" + win32::toUtf16(event.link) + u"}";
      onCardEvent(name.c_str(), type);
    } else {
      onCardEvent(nullptr, type);
    }
  }
  LeaveCriticalSection(&m_csLock);
  return S_OK;
}

void NEB_CWMISink::onCardEvent(const WCHAR *pwszName, int nEventType) {
  if (!m_pListener) {
    if (LUM_CError::m_pcErrorHandlerGlb)
      LUM_CError::m_pcErrorHandlerGlb->reportError(_T(__FILE__), __LINE__, _T("NEB_CWMISink"), _T("onCardEvent"), 0, 0,
                                                   _T("not posting card event, callback ptr is NULL"), 0);
    return;
  }
  // For events without a device name the listener gets an empty string, not null.
  const WCHAR *name = pwszName ? pwszName : u"";
  NEB_PWS_TRACE(kTraceWmi, "NEB_CWMISink", "onCardEvent",
                LUM_CString(_T("Posting card event for card '")) + LUM_CString(name) + _T("', Event ID = ") + nEventType);
  m_pListener->onCardEvent(name, nEventType);
}
