// The facade's lifetime: creating and advising the services in a fixed order, activating the
// membership service, and releasing everything in a fixed order.
#include "CGSI.h"

#include "CAppPreferences.h"
#include "CCHSEvents.h"
#include "CFTSEvents.h"
#include "CICSEvents.h"
#include "CIMSEvents.h"
#include "CMMSEvents.h"
#include "CNISEvents.h"
#include "CNORSEvents.h"
#include "CPDSEvents.h"
#include "CPSSEvents.h"
#include "CResourceMgrEvents.h"
#include "CVRENEvents.h"
#include "CWBSEvents.h"
#include "GSI_Trace.h"
#include "LUM_CApp.h"
#include "resource.h"

#include "com_runtime.h"

#include <new>
#include <type_traits>

namespace {
const char kClass[] = "CGSI";

void trace(const char *method, const char *text) { GSI_trace(GSI_TRACE_SERVICES, kClass, method, text); }
} // namespace

// How one slot is created, advised and reported. A null prefix makes a silent slot.
struct CGSI::SlotInfo {
  // References, not copies: reportSetupFailure tells the NORS slot from the others by the address
  // of this object, so the table must bind to the CLSID constant itself.
  const CLSID &clsid;
  const IID &iid;
  const IID &eventsIid;
  const char *prefix;
  // Used by unadvise alone, which shows its box for the silent slots as well, so each slot has
  // one.
  const char *releasePrefix;
};

CGSI *CGSI::s_pInstance = nullptr;

// Makes the facade on the first call, and again on the first call after release. The new object
// holds no services until initialize runs. The answer is null if memory runs out, since the
// allocation does not throw.
CGSI *CGSI::getInstance() {
  if (s_pInstance == nullptr)
    s_pInstance = new (std::nothrow) CGSI();
  return s_pInstance;
}

void CGSI::release() {
  // The static pointer is cleared before the delete, so existing() answers null while the
  // destructor makes its calls into the services.
  CGSI *instance = s_pInstance;
  s_pInstance = nullptr;
  delete instance;
}

void CGSI::replaceInstance(CGSI *facade) {
  CGSI *previous = s_pInstance;
  s_pInstance = facade;
  // Passing the present facade again must not delete it. A different one is already in place when
  // the previous one dies, so code reached from that destructor sees the new facade through
  // existing().
  if (previous != facade)
    delete previous;
}

// Windows gives the same id to every caller that registers this string, so a window must register
// the identical text to recognise the activation messages.
CGSI::CGSI() : m_uDiscoveryMessage(RegisterWindowMessageA("WM_MMS_DISCOVERYACTIVE")) {}

// Overwrites the pointers without releasing them, so it is fit only for a facade that holds no
// services yet.
void CGSI::clearSlots() {
  m_vren = {};
  m_mms = {};
  m_bMMSActivated = false;
  m_pTransactionLogger = nullptr;
  m_ims = {};
  m_chs = {};
  m_fts = {};
  m_bDBGCreated = false;
  m_pDBG = nullptr;
  m_pss = {};
  m_pds = {};
  m_nors = {};
  m_ics = {};
  m_nis = {};
  m_wbs = {};
  m_pResourceMgr = nullptr;
  m_pResourceMgrListener = nullptr;
  m_bListenerRegistered = false;
}

// The window must be stored before initializeServices, because each sink and the failure boxes
// take it from the member.
void CGSI::initialize(HWND engineWindow) {
  m_hEngineWindow = engineWindow;
  m_strDefaultRoom.LoadString(IDS_DEFAULT_ROOM);
  clearSlots();
  initializeServices();
}

// The slots in creation order, with their class, interface and event ids.
namespace gsislots {
const CGSI::SlotInfo kMMS{CLSID_LUM_MMS_CService, IID_LUM_MMS_IService, IID__LUM_MMS_IServiceEvents, "MMS: ", "MMS: "};
const CGSI::SlotInfo kVREN{CLSID_NEB_VREN_CVREN, IID_NEB_VREN_IVREN, IID__NEB_VREN_IVRENEvents, "VREN: ", "VREN: "};
const CGSI::SlotInfo kIMS{CLSID_LUM_IMS_CService, IID_LUM_IMS_IService, IID__LUM_IMS_IServiceEvents, "IMS: ", "IMS: "};
const CGSI::SlotInfo kCHS{CLSID_LUM_CHS_CService, IID_LUM_CHS_IService, IID__LUM_CHS_IServiceEvents, "CHS: ", "CHS: "};
const CGSI::SlotInfo kFTS{CLSID_LUM_FTS_CService, IID_LUM_FTS_IService, IID__LUM_FTS_IServiceEvents, "FTS: ", "FTS: "};
const CGSI::SlotInfo kPSS{CLSID_NEB_PSS_CService, IID_NEB_PSS_IService, IID__NEB_PSS_IServiceEvents, "PSS: ", "PSS: "};
const CGSI::SlotInfo kNORS{CLSID_LUM_NORS_CService, IID_LUM_NORS_IService, IID__LUM_NORS_IServiceEvents, nullptr,
                           "NORS: "};
const CGSI::SlotInfo kICS{CLSID_NEB_ICS_CService, IID_NEB_ICS_IService, IID__NEB_ICS_IServiceEvents, nullptr, "ICS: "};
const CGSI::SlotInfo kNIS{CLSID_NEB_NIS_CService, IID_NEB_NIS_IService, IID__NEB_NIS_IServiceEvents, nullptr, "NIS"};
const CGSI::SlotInfo kPDS{CLSID_NEB_PDS_CService, IID_NEB_PDS_IService, IID__NEB_PDS_IServiceEvents, "PDS: ", "PDS: "};
const CGSI::SlotInfo kWBS{CLSID_NEB_WBS_CService, IID_NEB_WBS_IService, IID__NEB_WBS_IServiceEvents, "WBS: ", "WBS: "};
} // namespace gsislots

// A failed service leaves its slot empty or unadvised and the next one is still tried; nothing is
// returned to the caller. MMS has to come before the resource manager, which is obtained from it.
void CGSI::initializeServices() {
  using namespace gsislots;
  trace("initializeServices", "setting up MMS");
  setupMMS();
  trace("initializeServices", "setting up VREN");
  setupService<CVRENEvents>(m_vren, kVREN);
  trace("initializeServices", "setting up IMS");
  setupService<CIMSEvents>(m_ims, kIMS);
  trace("initializeServices", "setting up CHS");
  setupService<CCHSEvents>(m_chs, kCHS);
  trace("initializeServices", "setting up FTS");
  setupService<CFTSEvents>(m_fts, kFTS);
  trace("initializeServices", "setting up PSS");
  setupService<CPSSEvents>(m_pss, kPSS);
  trace("initializeServices", "setting up NORS");
  setupService<CNORSEvents>(m_nors, kNORS);
  trace("initializeServices", "setting up ICS");
  setupService<CICSEvents>(m_ics, kICS);
  trace("initializeServices", "setting up NIS");
  setupService<CNISEvents>(m_nis, kNIS);
  trace("initializeServices", "setting up PDS");
  setupService<CPDSEvents>(m_pds, kPDS);
  trace("initializeServices", "setting up WBS");
  setupService<CWBSEvents>(m_wbs, kWBS);
  trace("initializeServices", "setting up DBG");
  setupDBG();
  trace("initializeServices", "setting up Resource Manager");
  setupResourceManager();
  trace("initializeServices", "finished setting up services");
}

void CGSI::showBox(const CString &text, const CString &caption, UINT type) {
  MessageBoxA(m_hEngineWindow, text, caption, type);
}

// With a prefix, a failed VREN creation shows "VREN: " and the loaded text. Without one, ICS and
// NIS fail silently, while NORS speaks only for a creation failure with a known code:
// LUM_NORS_E_NEEDS_REBOOT, for example, sets explanation to IDS_NORS_NEEDS_REBOOT and shows an
// information box. A NORS advise failure stays silent, because text is then IDS_ADVISE_FAILED.
void CGSI::reportSetupFailure(const SlotInfo &info, UINT text, HRESULT result) {
  CString caption = appName();
  if (info.prefix != nullptr) {
    CString message;
    message.LoadString(text);
    showBox(CString(info.prefix) + message, caption, MB_OK);
    return;
  }
  // Notes replication explains the failures of its creation that the user can act on.
  if (&info.clsid != &CLSID_LUM_NORS_CService || text != IDS_SERVER_CREATE_FAILED)
    return;
  UINT explanation = 0;
  if (result == LUM_NORS_E_NOTES_DID_NOT_START || result == LUM_NORS_E_NOTES_CONFIGURATION)
    explanation = IDS_NORS_NOTES_START_FAILED;
  else if (result == LUM_NORS_E_NEEDS_REBOOT)
    explanation = IDS_NORS_NEEDS_REBOOT;
  if (explanation == 0)
    return;
  CString message;
  message.LoadString(explanation);
  showBox(message, caption, MB_OK | MB_ICONINFORMATION);
}

// Fills one slot in stages: create the service, create the sink, connect the two. Each failure
// returns at once and keeps the service gained so far, so a slot can hold a service while advised
// is still false; releaseService handles that state.
template <class Sink, class Service> void CGSI::setupService(Slot<Service> &slot, const SlotInfo &info) {
  HRESULT result = CoCreateInstance(info.clsid, nullptr, CLSCTX_INPROC_SERVER, info.iid,
                                    reinterpret_cast<void **>(&slot.service));
  if (FAILED(result)) {
    slot.service = nullptr;
    reportSetupFailure(info, IDS_SERVER_CREATE_FAILED, result);
    return;
  }
  // Decided at compile time, so the membership calls are compiled only for the slot whose
  // interface has them.
  if constexpr (std::is_same_v<Service, LUM_MMS_IService>) {
    // Membership extras: the logger, the remote connect switch and the shown name.
    slot.service->getTransactionLogger(&m_pTransactionLogger);
    CAppPreferences *preferences = CAppPreferences::getInstance();
    if (preferences != nullptr && preferences->getRemoteConnect())
      slot.service->setRemoteConnectEnabled(1);
    if (preferences != nullptr)
      slot.service->setPreferredNameType(static_cast<LUM_MMS_ENameType>(preferences->getMMS_DisplaySetting()));
  }
  CComObject<Sink> *sink = nullptr;
  // The new object starts with a reference count of zero; the QueryInterface below takes the first
  // reference, which slot.sink then owns.
  if (FAILED(CComObject<Sink>::CreateInstance(&sink))) {
    reportSetupFailure(info, IDS_SINK_CREATE_FAILED, E_FAIL);
    return;
  }
  // The window is set before Advise, since events may arrive as soon as the connection stands.
  sink->setWindow(m_hEngineWindow);
  if constexpr (std::is_same_v<Sink, CMMSEvents>)
    sink->setService(slot.service);
  if (FAILED(sink->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&slot.sink)))) {
    slot.sink = nullptr;
    reportSetupFailure(info, IDS_SINK_QUERY_FAILED, E_NOINTERFACE);
    return;
  }
  // Both start null and each later step runs only if the one before succeeded, so the two
  // conditional releases below fit whichever step failed.
  IConnectionPointContainer *container = nullptr;
  IConnectionPoint *point = nullptr;
  HRESULT advised = slot.service->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
  if (SUCCEEDED(advised))
    advised = container->FindConnectionPoint(info.eventsIid, &point);
  if (SUCCEEDED(advised))
    advised = point->Advise(slot.sink, &slot.cookie);
  if (point != nullptr)
    point->Release();
  if (container != nullptr)
    container->Release();
  if (FAILED(advised)) {
    reportSetupFailure(info, IDS_ADVISE_FAILED, advised);
    return;
  }
  // Set last: it vouches for the cookie, and releaseService calls unadvise only when it is true.
  slot.advised = true;
}

void CGSI::setupMMS() { setupService<CMMSEvents>(m_mms, gsislots::kMMS); }

void CGSI::setupDBG() {
  if (SUCCEEDED(CoCreateInstance(CLSID_NEB_DBG_CService, nullptr, CLSCTX_INPROC_SERVER, IID_NEB_DBG_IService,
                                 reinterpret_cast<void **>(&m_pDBG))))
    m_bDBGCreated = true;
  else
    m_pDBG = nullptr;
}

// Does nothing without the membership service. The manager may be held without a listener if the
// listener cannot be made.
void CGSI::setupResourceManager() {
  if (m_mms.service == nullptr)
    return;
  m_mms.service->getResourceMgr(&m_pResourceMgr);
  if (m_pResourceMgr == nullptr)
    return;
  CComObject<CResourceMgrEvents> *listener = nullptr;
  if (FAILED(CComObject<CResourceMgrEvents>::CreateInstance(&listener)))
    return;
  // CreateInstance leaves the count at zero, so this is the facade's own reference, given back in
  // releaseResourceManager.
  listener->AddRef();
  m_pResourceMgrListener = listener;
  listener->setWindow(m_hEngineWindow);
  listener->setResourceManager(m_pResourceMgr);
  m_pResourceMgr->addListener(listener);
  m_bListenerRegistered = true;
}

// Does not test m_bMMSActivated, unlike reactivateMMS, so a second call reaches the service's
// activate again.
void CGSI::activateMMS() {
  if (!mmsAdvised())
    return;
  m_bMMSActivated = true;
  m_mms.service->activate();
  trace("activateMMS", "activating MMS");
  // Posted, not sent: the window handles it later from its queue. A wParam of 1 reports active,
  // and deactivateMMS posts 0.
  if (m_hEngineWindow != nullptr)
    PostMessageA(m_hEngineWindow, m_uDiscoveryMessage, 1, 0);
}

void CGSI::reactivateMMS() {
  if (!mmsAdvised() || m_bMMSActivated)
    return;
  m_bMMSActivated = true;
  m_mms.service->reactivate();
  if (m_hEngineWindow != nullptr)
    PostMessageA(m_hEngineWindow, m_uDiscoveryMessage, 1, 0);
  trace("reactivateMMS", "reactivating MMS");
}

// Only an activated service is stopped, so a second call returns at once. With notify, the
// resource manager and ICS hear of the shutdown before membership is deactivated.
void CGSI::deactivateMMS(bool notify) {
  if (!m_bMMSActivated || m_mms.service == nullptr)
    return;
  if (notify) {
    if (m_pResourceMgr != nullptr)
      m_pResourceMgr->notifyShuttingDown();
    if (m_ics.service != nullptr)
      m_ics.service->notifyMembershipShuttingDown();
  }
  m_bMMSActivated = false;
  m_mms.service->deactivate();
  if (m_hEngineWindow != nullptr)
    PostMessageA(m_hEngineWindow, m_uDiscoveryMessage, 0, 0);
  trace("deactivateMMS", "deactivated MMS");
}

// A service held without an advised sink (its sink could not be made or advised) is released
// too: a reference kept past the facade would keep the service, and with it the middleware, alive.
template <class Service> void CGSI::releaseService(Slot<Service> &slot, const SlotInfo &info) {
  // The cookie means something only after a successful Advise. Unadvising comes first, so that the
  // connection is cut before the facade drops its reference to the sink.
  if (slot.advised)
    unadvise(slot.service, info, slot.cookie);
  // VREN is shut down even if it was never advised, and before its sink is released; WBS below is
  // shut down after its sink was released.
  if constexpr (std::is_same_v<Service, NEB_VREN_IVREN>) {
    if (slot.service != nullptr)
      slot.service->shutdown();
  }
  if (slot.sink != nullptr)
    slot.sink->Release();
  slot.sink = nullptr;
  if (slot.service == nullptr)
    return;
  if constexpr (std::is_same_v<Service, NEB_WBS_IService>)
    slot.service->shutdown();
  slot.service->Release();
  slot.service = nullptr;
  slot.advised = false;
}

// Setup keeps no connection point, so it is looked up again by the same event id. A failure is
// shown but does not stop releaseService from dropping its references. Taking IUnknown lets one
// plain function serve each slot type.
void CGSI::unadvise(IUnknown *service, const SlotInfo &info, DWORD cookie) {
  IConnectionPointContainer *container = nullptr;
  IConnectionPoint *point = nullptr;
  HRESULT result = service->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
  if (SUCCEEDED(result))
    result = container->FindConnectionPoint(info.eventsIid, &point);
  if (SUCCEEDED(result))
    result = point->Unadvise(cookie);
  if (point != nullptr)
    point->Release();
  if (container != nullptr)
    container->Release();
  if (SUCCEEDED(result))
    return;
  CString message;
  message.LoadString(IDS_UNADVISE_FAILED);
  showBox(CString(info.releasePrefix) + message, appName(), MB_OK);
}

CString CGSI::appName() {
  LUM_CString name;
  LUM_CApp::getInstance()->getAppName(name);
  return CString(static_cast<const TCHAR *>(name));
}

void CGSI::releaseMMS() {
  if (m_pTransactionLogger != nullptr) {
    m_pTransactionLogger->Release();
    m_pTransactionLogger = nullptr;
  }
  releaseService(m_mms, gsislots::kMMS);
}

void CGSI::releaseDBG() {
  if (!m_bDBGCreated)
    return;
  m_pDBG->Release();
  m_pDBG = nullptr;
  m_bDBGCreated = false;
}

void CGSI::releaseResourceManager() {
  // The flag is set only after both pointers were, so no null test is needed here. The listener is
  // removed while the manager is still held.
  if (m_bListenerRegistered)
    m_pResourceMgr->removeListener(m_pResourceMgrListener);
  m_bListenerRegistered = false;
  if (m_pResourceMgrListener != nullptr)
    m_pResourceMgrListener->Release();
  m_pResourceMgrListener = nullptr;
  if (m_pResourceMgr != nullptr)
    m_pResourceMgr->Release();
  m_pResourceMgr = nullptr;
}

// Works on a facade that was never initialized too, since each release step passes over null
// members. Deactivation comes first because it notifies ICS and the resource manager, which must
// still be held; membership goes last, after the manager and logger obtained from it. The call to
// deactivateMMS runs CGSI's own version here, never an override, as the derived part is already
// destroyed.
CGSI::~CGSI() {
  using namespace gsislots;
  trace("~CGSI", "deactivating MMS");
  deactivateMMS(true);
  trace("~CGSI", "releasing DBG");
  releaseDBG();
  trace("~CGSI", "releasing WBS");
  releaseService(m_wbs, kWBS);
  trace("~CGSI", "releasing NORS");
  releaseService(m_nors, kNORS);
  trace("~CGSI", "releasing ICS");
  releaseService(m_ics, kICS);
  trace("~CGSI", "releasing PSS");
  releaseService(m_pss, kPSS);
  trace("~CGSI", "releasing FTS");
  releaseService(m_fts, kFTS);
  trace("~CGSI", "releasing CHS");
  releaseService(m_chs, kCHS);
  trace("~CGSI", "releasing IMS");
  releaseService(m_ims, kIMS);
  trace("~CGSI", "releasing PDS");
  releaseService(m_pds, kPDS);
  trace("~CGSI", "releasing NIS");
  releaseService(m_nis, kNIS);
  trace("~CGSI", "releasing ResourceManager");
  releaseResourceManager();
  trace("~CGSI", "releasing VREN");
  releaseService(m_vren, kVREN);
  trace("~CGSI", "releasing MMS");
  releaseMMS();
  trace("~CGSI", "finished releasing services");
}
