// The frame's service objects: created through COM in a fixed order, handed to the views, and
// connected to the one event sink; released in the reverse order at shutdown.
#include "CCEMainFrame.h"
#include "CCEUserDirectory.h"

#include "CEFrameTrace.h"
#include "CEMessages.h"

namespace {

// Creates one service object; a failure is reported and leaves the pointer null.
template <class Interface> void createService(const CLSID &clsid, const TCHAR *name, Interface *&service) {
  cetrace::frame(TEXT("CreateCOMClients"), CString(TEXT("creating ")) + name);
  // The server is loaded into this process, and the pointer comes back carrying the one reference
  // that the member keeps until ReleaseCOMClients.
  const HRESULT result = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface),
                                            reinterpret_cast<void **>(&service));
  if (FAILED(result)) {
    service = nullptr;
    // Only the low 16 bits of the result are reported: class not registered, 0x80040154, arrives
    // as 0x0154, which is 340. The client goes on without the service, so callers test the
    // pointer.
    if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
      LUM_CError::m_pcErrorHandlerGlb->reportError(TEXT(__FILE__), __LINE__, TEXT("CCEMainFrame"),
                                                   TEXT("CreateCOMClients"), int(result & 0xFFFF), 0,
                                                   CString(TEXT("failed to create ")) + name, 0);
    return;
  }
  cetrace::frame(TEXT("CreateCOMClients"), CString(TEXT("created ")) + name);
}

// The pointer is taken by reference so that the member itself becomes null; a second release of
// the same member then does nothing.
template <class Interface> void release(Interface *&pointer) {
  if (pointer != nullptr) pointer->Release();
  pointer = nullptr;
}

} // namespace

void CCEMainFrame::CreateCOMClients() {
  createService(CLSID_LUM_MMS_CService, TEXT("MMS"), m_pMMS);
  createService(CLSID_NEB_VREN_CVREN, TEXT("VREN"), m_pVREN);
  createService(CLSID_LUM_FTS_CService, TEXT("FTS"), m_pFTS);
  createService(CLSID_LUM_CHS_CService, TEXT("CHS"), m_pCHS);
  createService(CLSID_LUM_IMS_CService, TEXT("IMS"), m_pIMS);
  createService(CLSID_NEB_PSS_CService, TEXT("PSS"), m_pPSS);
  createService(CLSID_NEB_DBG_CService, TEXT("DBG"), m_pDBG);
  createService(CLSID_NEB_PDS_CService, TEXT("PDS"), m_pPDS);
  cetrace::frame(TEXT("CreateCOMClients"), TEXT("creating RM"));
  // The resource manager is not created by class id: the membership service hands it out, so
  // without that service it stays null.
  if (m_pMMS != nullptr) m_pMMS->getResourceMgr(&m_pResourceMgr);

  // The order must follow EServiceIndex, because the loop reads entry index - 1: index 3,
  // EService_FTS, takes handedOut[2], m_pFTS. Null entries are announced too, and m_pDBG is not
  // handed out.
  IUnknown *const handedOut[] = {m_pVREN, m_pMMS, m_pFTS, m_pCHS, m_pIMS, m_pPSS, m_pPDS, m_pResourceMgr};
  for (int index = EService_VREN; index <= EService_RM; ++index)
    notifyViews(WM_COMPTR_NOTIFY, WPARAM(index), reinterpret_cast<LPARAM>(handedOut[index - 1]));

  // The sink is connected only after the views have been notified of their interface pointers,
  // since events may start as soon as a connection is made.
  adviseSink();
  if (m_pMMS != nullptr) {
    m_pMMS->setEnableSharedFiles(0);
    m_pMMS->setLanguage(LUM_MMS_ELanguage(0));
    m_pMMS->setAppVersion(m_aAppVersion);
  }
}

void CCEMainFrame::adviseSink() {
  if (FAILED(CComObject<CCOMEvents>::CreateInstance(&m_pEvents)) || m_pEvents == nullptr) {
    m_pEvents = nullptr;
    return;
  }
  // CreateInstance returns an object with a reference count of zero; this call makes the frame an
  // owner before anything else can add and drop a reference.
  m_pEvents->AddRef();
  // The window and the membership service are in place before any service can call the sink.
  m_pEvents->setTargetWindow(m_hWnd);
  m_pEvents->setMembershipService(m_pMMS);
  CComPtr<IUnknown> sink;
  if (FAILED(m_pEvents->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&sink.p)))) return;
  // Each cookie's position is fixed: ReleaseCOMClients pairs it with the same position in its
  // sources and events arrays, so a new connection must be added in all three places.
  if (m_pMMS != nullptr) AtlAdvise(m_pMMS, sink, __uuidof(_LUM_MMS_IServiceEvents), &m_dwCookies[0]);
  if (m_pFTS != nullptr) AtlAdvise(m_pFTS, sink, __uuidof(_LUM_FTS_IServiceEvents), &m_dwCookies[1]);
  if (m_pCHS != nullptr) AtlAdvise(m_pCHS, sink, __uuidof(_LUM_CHS_IServiceEvents), &m_dwCookies[2]);
  if (m_pIMS != nullptr) AtlAdvise(m_pIMS, sink, __uuidof(_LUM_IMS_IServiceEvents), &m_dwCookies[3]);
  if (m_pPSS != nullptr) AtlAdvise(m_pPSS, sink, __uuidof(_NEB_PSS_IServiceEvents), &m_dwCookies[4]);
  if (m_pPDS != nullptr) AtlAdvise(m_pPDS, sink, __uuidof(_NEB_PDS_IServiceEvents), &m_dwCookies[5]);
  if (m_pResourceMgr != nullptr) {
    // This second reference stands for the listener registration and is given back after
    // removeListener.
    m_pEvents->AddRef();
    m_pEvents->setResourceManager(m_pResourceMgr);
    m_pResourceMgr->addListener(static_cast<LUM_MMS_IResourceMgrListener *>(m_pEvents));
  }
}

void CCEMainFrame::ReleaseCOMClients() {
  CCEUserDirectory::instance().releaseServices();
  IUnknown *const sources[] = {m_pMMS, m_pFTS, m_pCHS, m_pIMS, m_pPSS, m_pPDS};
  const IID *const events[] = {&__uuidof(_LUM_MMS_IServiceEvents), &__uuidof(_LUM_FTS_IServiceEvents),
                               &__uuidof(_LUM_CHS_IServiceEvents), &__uuidof(_LUM_IMS_IServiceEvents),
                               &__uuidof(_NEB_PSS_IServiceEvents), &__uuidof(_NEB_PDS_IServiceEvents)};
  // Connections are cut while the service pointers are still held, because AtlUnadvise needs the
  // source. Clearing the cookie keeps a later pass from disconnecting twice.
  for (int i = 5; i >= 0; --i) {
    if (m_dwCookies[i] != 0 && sources[i] != nullptr) AtlUnadvise(sources[i], *events[i], m_dwCookies[i]);
    m_dwCookies[i] = 0;
  }
  if (m_pResourceMgr != nullptr && m_pEvents != nullptr) {
    m_pResourceMgr->removeListener(static_cast<LUM_MMS_IResourceMgrListener *>(m_pEvents));
    // The reference the listener registration took.
    m_pEvents->Release();
  }
  if (m_pEvents != nullptr) m_pEvents->Release();
  m_pEvents = nullptr;
  release(m_pVREN);
  release(m_pPDS);
  release(m_pDBG);
  release(m_pPSS);
  release(m_pIMS);
  release(m_pCHS);
  release(m_pFTS);
  // The resource manager goes before the membership service that handed it out.
  release(m_pResourceMgr);
  release(m_pMMS);
}
