// The membership service object: construction, activation and release.
#include "LUM_MMS_CService.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "MMS_CACLManager.h"
#include "MMS_CGroupStore.h"
#include "VREN_IMiddleware.h"

#include <windows.h>
#include <secext.h>

namespace {
// Brings the membership service up, switches it on and off, and takes it down. FinalConstruct runs
// once: it opens the preferences, loads the stores, settles the device and user names, registers
// with the middleware, then creates the resource manager and the transaction logger. After that
// activate, deactivate and reactivate move the object between its states, guarded by atomic flags
// so that repeated calls do nothing. Errors raised and peer addresses given too early wait in
// lists, which are swapped out under the object lock and worked through after it is left.
// FinalRelease undoes the construction, cutting off outside callers before it touches the stores.
const TCHAR kFile[] = _T("MMS/Portable/LUM_MMS_CService");
const TCHAR kClass[] = _T("LUM_MMS_CService");

// A wide registry text value; empty when the key or value is missing.
LUM_CString readRegistryText(HKEY root, const WCHAR *subKey, const WCHAR *name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return LUM_CString();
  WCHAR buffer[512] = {};
  // One character less than the buffer holds, so the last of the zeroed 512 stays zero and the
  // text is terminated even if the stored value is not. A value over 1022 bytes makes the query
  // fail and reads as empty.
  DWORD size = sizeof(buffer) - sizeof(WCHAR);
  DWORD type = 0;
  LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(key);
  // A value of another type, such as a DWORD, is not text and counts as missing. REG_EXPAND_SZ is
  // taken as stored, with its environment variables unexpanded.
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
    return LUM_CString();
  return LUM_CString(static_cast<const WCHAR *>(buffer));
}
} // namespace

LUM_MMS_CService::LUM_MMS_CService()
#ifdef MARVANE_HANDHELD
    : m_eDeviceType(LUM_MMS_EDeviceType_PPC)
#else
    : m_eDeviceType(LUM_MMS_EDeviceType_PC)
#endif
{
  m_cIPAddress = _T("0.0.0.0");
}

// Leaves either both preference objects or neither, so later code never meets just one of them.
// The allocations do not throw; a null pointer turns into E_OUTOFMEMORY, which ends
// FinalConstruct.
HRESULT LUM_MMS_CService::openPreferences() {
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  m_pMMSPrefs.reset(new (std::nothrow) LUM_CPreferences(app, _T("MMS"), _T("")));
  m_pSecurityPrefs.reset(new (std::nothrow) LUM_CPreferences(app, _T("Security"), _T("")));
  if (!m_pMMSPrefs || !m_pSecurityPrefs) {
    m_pMMSPrefs.reset();
    m_pSecurityPrefs.reset();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Dereferences both preference objects unchecked, so openPreferences must have succeeded first.
void LUM_MMS_CService::readProfilePreferences() {
  m_cFriendlyName = m_pMMSPrefs->getPreference(_T("Friendly Name"), _T(""), true);
  m_cEmailAddress = m_pMMSPrefs->getPreference(_T("Email Address"), _T(""), true);
  m_cPhoneNumber = m_pMMSPrefs->getPreference(_T("Telephone Number"), _T(""), true);
  // The stored number is checked before it is cast: a negative one, or one above
  // LUM_MMS_EPublicStatus_OFFLINE, becomes REAL_STATUS instead of an enum value no other code
  // knows.
  int publicStatus = m_pMMSPrefs->getPreference(_T("PublicStatus"), _T("0"), true).getInt();
  m_ePublicStatus = publicStatus >= 0 && publicStatus <= LUM_MMS_EPublicStatus_OFFLINE
                        ? LUM_MMS_EPublicStatus(publicStatus)
                        : LUM_MMS_EPublicStatus_REAL_STATUS;
  m_iAuthenticationTimeout = m_pSecurityPrefs->getPreference(_T("AuthenticationTimeout"), _T("30"), true).getInt();
  m_iAuthenticationExpiry = m_pSecurityPrefs->getPreference(_T("AuthenticationExpiry"), _T("0"), true).getInt();
  // Only the exact text "1" switches this on. With nothing stored the default is "1" too, so a new
  // profile starts with it on.
  m_bUseCodeWord = m_pSecurityPrefs->getPreference(_T("UseCodeWordAuth"), _T("1"), true) == _T("1");
  m_cNetworkName = m_pMMSPrefs->getPreference(_T("Network"), _T(""), true);
  int status = m_pMMSPrefs->getPreference(_T("Status"), _T("3"), true).getInt();
  // Idle is never stored; any other value read back is one the user chose.
  m_eStatus = status == LUM_MMS_EUserStatus_DND || status == LUM_MMS_EUserStatus_AWAY ? LUM_MMS_EUserStatus(status)
                                                                                      : LUM_MMS_EUserStatus_ONLINE;
}

// A store that fails to load is reported and construction goes on; the service then runs with
// whatever that store holds.
void LUM_MMS_CService::initializeStores() {
  // Access lists, then groups: the member store's keeping rule asks both while it loads.
  int result = MMS_CACLManager::getInstance()->initialize();
  if (result != 0)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("FinalConstruct"), result, 0,
                                                 _T("failed to initialize ACL manager"), 0);
  m_pGroupStore = MMS_CGroupStore::getInstance();
  result = m_pGroupStore->initialize();
  if (result != 0)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("FinalConstruct"), result, 0,
                                                 _T("failed to initialize group store"), 0);
  // Set before the member store loads, because loading already asks this check which members to
  // keep.
  MMS_CMemberStore::setReferenceCheck(&LUM_MMS_CService::isMemberReferenced);
  m_pMemberStore = MMS_CMemberStore::getInstance();
  result = m_pMemberStore->initialize();
  if (result != 0)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("FinalConstruct"), result, 0,
                                                 _T("failed to initialize member store"), 0);
  initializeOwnStores();
}

// The handheld's own registry values name the device and its owner; elsewhere the names
// the system gives.
void LUM_MMS_CService::readDeviceNames() {
  // The names are tried in turn, each source only when the one before gave nothing. The sizes
  // passed are one less than the arrays, so the final zero survives; if every source fails, the
  // name stays empty.
  m_cComputerName = readRegistryText(HKEY_LOCAL_MACHINE, u"Ident", u"Name");
  if (m_cComputerName.isEmpty()) {
    TCHAR name[256] = {};
    DWORD size = 255;
    if (GetComputerName(name, &size))
      m_cComputerName = name;
  }
  m_cLoginName = readRegistryText(HKEY_CURRENT_USER, u"ControlPanel\\Owner", u"Owner");
#ifdef MARVANE_HANDHELD
  // The handheld's owner is the account's holder, by the full name the account gives.
  if (m_cLoginName.isEmpty()) {
    TCHAR name[256] = {};
    ULONG size = 255;
    if (GetUserNameEx(NameDisplay, name, &size))
      m_cLoginName = name;
  }
#endif
  if (m_cLoginName.isEmpty()) {
    TCHAR name[256] = {};
    DWORD size = 255;
    if (GetUserName(name, &size))
      m_cLoginName = name;
  }
}

// CreateInstance returns an object with no reference counted yet; assigning it to m_pLogger takes
// the first one and keeps it alive. m_pLoggerObject is the same object by its class, without a
// reference of its own.
HRESULT LUM_MMS_CService::createLogger() {
  CComObject<LUM_MMS_CTransactionLogger> *logger = nullptr;
  HRESULT hr = CComObject<LUM_MMS_CTransactionLogger>::CreateInstance(&logger);
  if (FAILED(hr))
    return hr;
  m_pLogger = logger;
  m_pLoggerObject = logger;
  logger->setBroadcastThread(&m_cBroadcastThread);
  return S_OK;
}

HRESULT LUM_MMS_CService::FinalConstruct() {
  if ((LUM_CError::getCumulativeTraceMask() & LUM_MMS_TRACE_CREATION) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(LUM_MMS_TRACE_CREATION, 2, kFile, __LINE__, kClass, _T("FinalConstruct"),
                                           _T("initializing MMS"));
  LUM_CApp::getInstance()->initialize();
  // Everything after this reads or writes preferences through the two objects, so a failure here
  // ends construction before a store is loaded.
  HRESULT hr = openPreferences();
  if (FAILED(hr))
    return hr;
  readProfilePreferences();
  initializeStores();
  readDeviceNames();
  if (m_cFriendlyName.isEmpty()) {
    m_bFirstTimeRun = true;
    m_cFriendlyName = m_cLoginName;
  }
  setMajorVersion(MAJOR_VERSION);
  setMinorVersion(MINOR_VERSION);
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS];
  // Taken before this service registers, so the copy shows the slots as they stood without it. The
  // index is the service id.
  middleware->getServiceProfile(profile);
  for (int id = 0; id < LUM_VREN_SERVICE_SLOTS; ++id)
    m_serviceProfile[id] = {profile[id].m_bRegistered ? char(1) : char(0), profile[id].m_iMajorVersion,
                            profile[id].m_iMinorVersion};
  // Registering hands this object to the middleware, so the stores, names and version numbers are
  // filled in beforehand.
  if (middleware->registerService(this, LUM_VREN_EServiceIds_MMS) != 0) {
    m_pMMSPrefs.reset();
    m_pSecurityPrefs.reset();
    return comServiceFailure(LUM_MMS_ERR_REGISTRATION);
  }
  // Remembered for FinalRelease, which unregisters only when registration went through.
  m_bRegistered = true;
  m_cNotesUserName.clear();
  middleware->getLocalCertificateInfo(m_cLocalCertificate);
  middleware->getIPAddress(m_cIPAddress);
  m_cBroadcastThread.setClock(MMS_IClock::get());
  hr = createResourceMgr();
  if (FAILED(hr))
    return hr;
  return createLogger();
}

void LUM_MMS_CService::FinalRelease() {
  if (m_bActivated)
    deactivate();
  // Unregistering waits for callbacks in flight, and they take this object's lock: it is
  // done first, with no lock held, so that no callback meets the stores being taken down.
  if (m_bRegistered) {
    VREN_IMiddleware::get()->unregisterService(this);
    m_bRegistered = false;
  }
  // Also done before the object lock is taken: the manager's lock comes before this one, and
  // taking them the other way round could deadlock.
  releaseResourceMgr();
  ObjectLock lock(this);
  m_pLogger.Release();
  m_pLoggerObject = nullptr;
  // The member store goes before the groups and access lists its reference check relies on, the
  // reverse of the order in initializeStores.
  if (m_pMemberStore != nullptr) {
    MMS_CMemberStore::shutdown();
    m_pMemberStore = nullptr;
  }
  releaseGroupsAndACLs();
  releaseOwnStores();
  // Reset under the lock; the cleanup-time methods test m_pSecurityPrefs under the same lock and
  // so find either a live object or null.
  m_pMMSPrefs.reset();
  m_pSecurityPrefs.reset();
}

STDMETHODIMP LUM_MMS_CService::getTransactionLogger(LUM_MMS_ITransactionLogger **ppLogger) {
  if (ppLogger == nullptr)
    return E_POINTER;
  // CopyTo adds a reference for the caller, who has to release it.
  return m_pLogger.CopyTo(ppLogger);
}

STDMETHODIMP LUM_MMS_CService::activateNetworking() {
  // The exchange lets one of several simultaneous callers do the work; the others get S_OK,
  // perhaps before networking is fully up. deactivate clears the flag, so the next call works
  // again.
  if (!m_bNetworkingActivated.exchange(true)) {
    VREN_IMiddleware::get()->activateNetworking();
    handOverKeptPeers();
  }
  return S_OK;
}

// The addresses given before the middleware could connect anywhere, in the order given.
void LUM_MMS_CService::handOverKeptPeers() {
  std::vector<LUM_CString> kept;
  {
    // Setting the flag and emptying the list in one locked step leaves no gap in which an address
    // could be added to a list already handed over. The middleware is called after the lock is
    // left.
    ObjectLock lock(this);
    m_bPeersReachable = true;
    kept.swap(m_keptPeers);
  }
  for (const LUM_CString &address : kept)
    VREN_IMiddleware::get()->addRemotePeer(this, address);
}

// The steps activate and reactivate share: pending errors, networking, the first
// announcement and the remote peers.
HRESULT LUM_MMS_CService::activateCommon() {
  // Set before the list is swapped. An error raised just before is already in the list and is
  // fired below; one raised after the swap sees the flag and fires itself. With the order
  // reversed, an error could slip in between and wait for the next activation.
  m_bActivated = true;
  std::vector<PendingError> pending;
  {
    ObjectLock lock(this);
    pending.swap(m_pendingErrors);
  }
  for (const PendingError &error : pending)
    Fire_onDetailedError(error.type, error.code, error.params);
  // Does nothing if a client switched networking on earlier. It precedes the announcement and the
  // remote peers, which both need the network.
  activateNetworking();
  broadcastIAmHere();
  if (m_bRemoteConnectEnabled)
    addRemotePeersFromList();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::activate() {
  if (m_bActivated)
    return S_OK;
  activateCommon();
  // The thread calls back through its owner, so the owner is set before the thread starts.
  // reactivate skips this and relies on an earlier activate having done it.
  m_cBroadcastThread.setOwner(this, m_pLoggerObject);
  m_cBroadcastThread.startThread();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::reactivate() {
  if (m_bActivated)
    return S_OK;
  activateCommon();
  m_cBroadcastThread.startThread();
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::deactivate() {
  // Only the caller that turns the flag from true to false goes on, so the thread and the
  // networking are stopped once.
  if (!m_bActivated.exchange(false))
    return S_OK;
  // Stopped while networking is still up and with the object lock free, since calls the thread
  // makes back, such as commitMembers, take that lock.
  m_cBroadcastThread.stopThread();
  {
    ObjectLock lock(this);
    // Addresses given from now on are kept until networking is activated again.
    m_bPeersReachable = false;
  }
  VREN_IMiddleware::get()->deactivateNetworking();
  m_bNetworkingActivated = false;
  return S_OK;
}

void LUM_MMS_CService::broadcastIAmHere() { VREN_IMiddleware::get()->broadcastIAmHere(this); }

void LUM_MMS_CService::addRemotePeersFromList() { VREN_IMiddleware::get()->addRemotePeersFromList(); }

int LUM_MMS_CService::broadcastToPeers(const LUM_CMessage &message) {
  return VREN_IMiddleware::get()->broadcastMsg(this, LUM_VREN_EServiceIds_MMS, message);
}

LUM_CString LUM_MMS_CService::getLastAuthCleanupTime() {
  ObjectLock lock(this);
  return m_pSecurityPrefs ? m_pSecurityPrefs->getPreference(_T("LastAuthCleanupTime"), _T(""), true) : LUM_CString();
}

void LUM_MMS_CService::setLastAuthCleanupTime(const LUM_CString &date) {
  ObjectLock lock(this);
  if (m_pSecurityPrefs)
    m_pSecurityPrefs->setPreference(_T("LastAuthCleanupTime"), date);
}

void LUM_MMS_CService::removeCertsAndSignatures(const LUM_CTime &cutOff) {
  VREN_IMiddleware::get()->removeCertsAndSignatures(cutOff);
}

// Returns S_OK even when saving fails; the failure shows only as a warning event carrying the
// file's path. Without a member store, as after FinalRelease, there is nothing to save.
STDMETHODIMP LUM_MMS_CService::commitMemberChanges() {
  ObjectLock lock(this);
  if (m_pMemberStore == nullptr)
    return S_OK;
  if ((LUM_CError::getCumulativeTraceMask() & LUM_MMS_TRACE_PEERS) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(LUM_MMS_TRACE_PEERS, 2, kFile, __LINE__, kClass,
                                           _T("commitMemberChanges"), _T("MMS:Start saving member info..."));
  if (m_pMemberStore->saveToFile() != 0) {
    LUM_CString path;
    m_pMemberStore->getFileName(path);
    Fire_onDetailedError(LUM_MMS_EErrorType_WARNING, LUM_MMS_ERR_MEMBER_STORE_SAVE, {path});
  }
  if ((LUM_CError::getCumulativeTraceMask() & LUM_MMS_TRACE_PEERS) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(LUM_MMS_TRACE_PEERS, 2, kFile, __LINE__, kClass,
                                           _T("commitMemberChanges"), _T("MMS:End saving member info"));
  return S_OK;
}

void LUM_MMS_CService::raiseDetailedError(LUM_MMS_EErrorType type, unsigned long code,
                                          const std::vector<LUM_CString> &params) {
  // The flag is read and the error stored under one lock, which is what lets activateCommon
  // collect every error raised before it.
  ObjectLock lock(this);
  if (m_bActivated) {
    Fire_onDetailedError(type, code, params);
    return;
  }
  m_pendingErrors.push_back(PendingError{type, code, params});
}

// ---- events ----

void LUM_MMS_CService::Fire_onRemoteUserUpdate(LUM_MMS_TUserInfo *userInfo, char bIsInitialUpdate) {
  FireEach<_LUM_MMS_IServiceEvents>(
      [&](_LUM_MMS_IServiceEvents *sink) { return sink->onRemoteUserUpdate(userInfo, bIsInitialUpdate); });
}

void LUM_MMS_CService::Fire_onError(LUM_MMS_EErrorCode code) {
  FireEach<_LUM_MMS_IServiceEvents>([&](_LUM_MMS_IServiceEvents *sink) { return sink->onError(code); });
}

void LUM_MMS_CService::Fire_onDetailedError(LUM_MMS_EErrorType type, unsigned long code,
                                            const std::vector<LUM_CString> &params) {
  // All texts are copied before a pointer is taken. Adding to the vector can move its strings, and
  // a short string keeps its characters inside itself, so earlier pointers would dangle. For two
  // parameters the sinks get a count of 2 and two pointers, valid only during the call; for none,
  // 0 and null.
  std::vector<std::u16string> texts;
  for (const LUM_CString &param : params)
    texts.push_back(std::u16string(static_cast<const WCHAR *>(param.wc_str())));
  std::vector<LPWSTR> list;
  for (std::u16string &text : texts)
    list.push_back(text.data());
  FireEach<_LUM_MMS_IServiceEvents>([&](_LUM_MMS_IServiceEvents *sink) {
    return sink->onDetailedError(type, code, int(list.size()), list.empty() ? nullptr : list.data());
  });
}
