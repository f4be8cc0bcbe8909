/*
 * Gives a service its way to the middleware: each send, broadcast or file call checks that a
 * service manager is set and forwards to it, adding the service's own ID as the source where the
 * manager needs one. The ID must be assigned first, then setServiceManager called, and then
 * messages may be sent. Without a manager these calls report a fatal error and return 0 with
 * nothing forwarded. Adding a remote peer and IPsec associations go to singletons of their own
 * instead and do not need the manager.
 */
#include "LUM_VREN_CService.h"

#include "LUM_VREN_CVREN.h"
#include "VREN_CServiceMgr.h"
#include "VREN_Report.h"
#ifdef VREN_IPSEC_MANAGER
#include "VREN_CIpsecManager.h"
#endif

namespace {
const VREN_CReporter kReport(_T("VREN/src/vren/portable/LUM_VREN_CService"), _T("LUM_VREN_CService"));

// Indexed by service ID, so the order is fixed: ID 3 gives FTS. A name inserted in the middle
// would shift the names of all later IDs.
const TCHAR *const kServiceTraceNames[LUM_VREN_SERVICE_SLOTS] = {
    _T("NULL"), _T("TEST1"), _T("TEST2"), _T("FTS"),          _T("MMS"), _T("NORS"),    _T("VREN_FTS"),
    _T("VREN_SVC_MGR"), _T("IMS"), _T("PSS"), _T("ICS"), _T("CHS"),   _T("DBG"),  _T("NIS"),
    _T("PDS"),  _T("WBS"),   _T("VREN IPSEC"), _T("CFS"), _T("COM API"), _T("not defined")};
} // namespace

const TCHAR *LUM_VREN_getServiceTraceName(int serviceId) {
  // An ID of -1 or one equal to LUM_VREN_SERVICE_SLOTS would read outside the table, so it gets
  // the same text as the last slot.
  if (serviceId < 0 || serviceId >= LUM_VREN_SERVICE_SLOTS)
    return _T("not defined");
  return kServiceTraceNames[serviceId];
}

LUM_VREN_CService::LUM_VREN_CService()
    : m_iMajorVersion(1), m_iMinorVersion(0), m_bRegistered(false), m_eServiceId(LUM_VREN_EServiceIds_NULL),
      m_pServiceMgr(nullptr), m_pThreadAdapter(nullptr) {}

// A thread adapter belongs to one service object; a copy has none.
LUM_VREN_CService::LUM_VREN_CService(const LUM_VREN_CService &other)
    : m_iMajorVersion(other.m_iMajorVersion), m_iMinorVersion(other.m_iMinorVersion),
      m_bRegistered(other.m_bRegistered), m_eServiceId(other.m_eServiceId), m_pServiceMgr(other.m_pServiceMgr),
      m_pThreadAdapter(nullptr) {}

// Leaves m_pThreadAdapter alone: the target keeps the adapter it had. The manager pointer is
// shared with the source, not duplicated.
LUM_VREN_CService &LUM_VREN_CService::operator=(const LUM_VREN_CService &other) {
  m_iMajorVersion = other.m_iMajorVersion;
  m_iMinorVersion = other.m_iMinorVersion;
  m_bRegistered = other.m_bRegistered;
  m_eServiceId = other.m_eServiceId;
  m_pServiceMgr = other.m_pServiceMgr;
  return *this;
}

LUM_VREN_CService::~LUM_VREN_CService() {}

void LUM_VREN_CService::onIpsecStatus(LUM_VREN_HUid, unsigned int, LUM_VREN_EIpsecStatus) {}

// The ID is checked here because it goes out as the source of what this service sends. A missing
// one is reported, but the manager is stored all the same.
void LUM_VREN_CService::setServiceManager(VREN_CServiceMgr *serviceMgr) {
  if (m_eServiceId == LUM_VREN_EServiceIds_NULL)
    kReport.report(_T("init"), LUM_VREN_NO_SERVICE_MANAGER, 0, _T("Service ID not assigned"),
                   LUM_ENotificationFlags_FATAL);
  m_pServiceMgr = serviceMgr;
  m_bRegistered = true;
}

// The caller passes its own name and line, so the report points at the call that came too early
// and not at this helper.
bool LUM_VREN_CService::checkServiceMgr(const TCHAR *methodName, int line) const {
  if (m_pServiceMgr != nullptr)
    return true;
  kReport.report(methodName, LUM_VREN_NO_SERVICE_MANAGER, 0, _T("Service Mgr is NULL"), LUM_ENotificationFlags_FATAL,
                 line);
  return false;
}

int LUM_VREN_CService::sendMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination, const LUM_CMessage &message) {
  if (!checkServiceMgr(_T("sendMsg"), __LINE__))
    return 0;
  // The manager works on a copy, which leaves the caller's const message as it was, for instance
  // to send it to the next peer.
  LUM_CMessage copy(message);
  return m_pServiceMgr->sendMsg(huid, destination, m_eServiceId, copy);
}

int LUM_VREN_CService::broadcastMsg(LUM_VREN_EServiceIds destination, const LUM_CMessage &message) {
  if (!checkServiceMgr(_T("broadcastMsg"), __LINE__))
    return 0;
  LUM_CMessage copy(message);
  return m_pServiceMgr->broadcastMsg(destination, m_eServiceId, copy);
}

int LUM_VREN_CService::sendFiles(const LUM_CString &offerText, LUM_CArray<LUM_VREN_HUid> &users,
                                 LUM_CArray<LUM_CString> &filesAndFolders, LUM_VREN_EServiceIds destination,
                                 bool compress, int tag, LUM_CMessage &attachedMessage, unsigned int &transferHandle) {
  if (!checkServiceMgr(_T("sendFiles"), __LINE__))
    return 0;
  // Unlike in sendMsg, the attached message is handed on as it is, without a copy made here.
  return m_pServiceMgr->sendFiles(m_eServiceId, destination, offerText, users, filesAndFolders, compress, tag,
                                  attachedMessage, transferHandle);
}

int LUM_VREN_CService::sendFileControl(unsigned int transferHandle, LUM_VREN_HUid huid, LUM_VREN_EFtControlCodes code,
                                       int &result) {
  if (!checkServiceMgr(_T("sendFileControl"), __LINE__))
    return 0;
  return m_pServiceMgr->sendFileControl(transferHandle, huid, code, result);
}

int LUM_VREN_CService::broadcastIAmHere() {
  if (!checkServiceMgr(_T("broadcastIAmHere"), __LINE__))
    return 0;
  int result = m_pServiceMgr->broadcastIAmHere();
  // The failure is traced here and also returned, so the caller can still act on the code.
  if (result != 0)
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("broadcastIAmHere"),
                 LUM_CString(_T("broadcastIAmHere failed, error code = ")) + result);
  return result;
}

// Kind 1: a connection that fails is reported to the services.
int LUM_VREN_CService::addRemotePeer(const WCHAR *address) {
  // Goes through the LUM_VREN_CVREN instance, so it also works before setServiceManager; without
  // that instance the caller gets an error code and no report is made.
  LUM_VREN_CVREN *vren = LUM_VREN_CVREN::getInstance();
  if (vren == nullptr)
    return LUM_VREN_NO_SERVICE_MANAGER;
  return vren->addRemotePeer(address, 1);
}

// The answer comes later through onIpsecStatus; systems without IPsec answer 3 at once.
int LUM_VREN_CService::createIpsecAssociation(LUM_VREN_HUid huid, bool &alreadyActive, unsigned int &requestId) {
#ifdef VREN_IPSEC_MANAGER
  // The platform is checked before the manager is asked for, so an unsupported system gets
  // NOT_AVAILABLE and a missing manager gets NO_MEMORY.
  if (!VREN_CIpsecManager::isSupportedPlatform())
    return LUM_VREN_IPSEC_NOT_AVAILABLE;
  VREN_CIpsecManager *manager = VREN_CIpsecManager::getInstance();
  if (manager == nullptr)
    return LUM_VREN_IPSEC_NO_MEMORY;
  return manager->createIpsecAssociation(huid, alreadyActive, requestId);
#else
  (void)huid;
  (void)alreadyActive;
  (void)requestId;
  // Built without the IPsec manager, the call leaves alreadyActive and requestId untouched;
  // callers must look at the result before using them.
  return LUM_VREN_IPSEC_NOT_AVAILABLE;
#endif
}
