/*
 * Builds, configures and tears down the process-wide middleware object and answers simple
 * questions about its settings. getInstance creates it on first use and runs initialize, which
 * reads the preferences, tries IPsec, binds the security provider, settles the local UID and then
 * starts the service manager. The order matters, because settleTransport hands the transport the
 * security level, provider, UID and ports that the earlier steps left in the members. Most later
 * calls pass through to the service manager, the transport context or the provider. Unregistering
 * the last service, or calling shutdown, deletes the object, and getInstance then returns null.
 */
#include "LUM_VREN_CVREN.h"

#include <tchar.h>

#include <vector>

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CPreferences.h"
#include "LUM_CSystem.h"
#include "LUM_VREN_CService.h"
#include "VREN_CCertificateStore.h"
#include "nia_CContext.h"
#include "VREN_CServiceMgr.h"
#include "VREN_ProviderLibrary.h"
#include "VREN_Report.h"
#ifdef VREN_IPSEC_MANAGER
#include "VREN_CIpsecManager.h"
#endif

namespace {
const VREN_CReporter kReport(_T("VREN/src/vren/portable/LUM_VREN_CVREN"), _T("LUM_VREN_CVREN"));

// A missing provider is normal for a device without security: say so once per process.
bool s_bMissingProviderReported = false;
#ifdef VREN_IPSEC_MANAGER
// Likewise a desktop whose privileged network service cannot be reached.
bool s_bIpsecUnavailableReported = false;
#endif

// The line comes from the caller because __LINE__ used in here would give this helper's own line
// each time.
void traceOperation(int direction, int line, const TCHAR *methodName) {
  kReport.trace(LUM_VREN_TRACE_OPERATIONS, direction, methodName, _T(""), line);
}
} // namespace

// Null before the first getInstance, after an initialisation that failed and after shutdown.
LUM_VREN_CVREN *LUM_VREN_CVREN::m_pcInstance = nullptr;
// Set by shutdown just before the object deletes itself. It makes getInstance refuse to build
// another object, and tells the destructor that IPsec has been shut down already.
bool LUM_VREN_CVREN::m_bShutdownOccurred = false;

// Puts the members into an idle state only; what can fail is left to initialize, which can return
// an error code. The transport context is made here, so readNetworkSettings can write to it before
// there is a service manager.
LUM_VREN_CVREN::LUM_VREN_CVREN()
    : m_pServiceMgr(nullptr), m_bConnectionTimeoutsEnabled(false), m_usUDPPort(0), m_usTCPPort(0), m_bInitDone(false),
      m_pVRENPrefs(nullptr), m_pSecurityPrefs(nullptr), m_bEndpointLoggingEnabled(false),
      m_eCryptoType(NEB_SEC_ECryptoTypes_DEFAULT), m_pSSLProvider(nullptr), m_hProviderLibrary(nullptr),
      m_pTransport(std::make_shared<nia_CContext>()),
      m_bHighSecurityEnabled(false), m_bSecurityInstalled(false), m_eSecurityLevel(LUM_VREN_ESecurityLevel_NONE),
      m_bIpsecEnabled(true), m_bDeactivatingNetworking(false) {
  kReport.info(LUM_VREN_TRACE_LIFETIME, _T("LUM_VREN_CVREN"), _T("constructed"));
}

// Runs on two paths: from getInstance after a failed initialize, and from shutdown through delete
// this. On the second the shutdown flag is set and m_pSSLProvider is null, so the IPsec and
// provider blocks are skipped and only the deletes and the library close remain.
LUM_VREN_CVREN::~LUM_VREN_CVREN() {
#ifdef VREN_IPSEC_MANAGER
  // An initialisation that failed after IPsec had started leaves no IPsec running.
  if (!m_bShutdownOccurred && VREN_CIpsecManager::isSupportedPlatform()) {
    if (VREN_CIpsecManager *manager = VREN_CIpsecManager::getInstance())
      manager->shutdown();
  }
#endif
  // Obtained through VREN_CServiceMgr::getInstance but owned here. It is still null when
  // initialize failed, since every error return comes before it is fetched; delete accepts null.
  delete m_pServiceMgr;
  delete m_pVRENPrefs;
  delete m_pSecurityPrefs;
  // A provider still held here belongs to an initialisation that failed after loading it.
  if (m_pSSLProvider != nullptr) {
    m_pSSLProvider->shutdown();
    VREN_CCertificateStore::destroyInstance();
  }
  // Comes after the provider's shutdown, because the provider's code lives in this library and
  // could not be called once it is unloaded.
  VREN_closeLibrary(m_hProviderLibrary);
}

// A failed initialize deletes the object and gives null, so the next call tries again from the
// beginning. After shutdown no new attempt is made. Callers must be ready for null in both cases.
LUM_VREN_CVREN *LUM_VREN_CVREN::getInstance() {
  if (m_bShutdownOccurred)
    return nullptr;
  if (m_pcInstance == nullptr) {
    // The pointer is set before initialize runs, so a getInstance call made from inside the
    // initialisation gets this same object and does not start a second one.
    m_pcInstance = new LUM_VREN_CVREN();
    if (m_pcInstance->initialize() != 0) {
      delete m_pcInstance;
      m_pcInstance = nullptr;
    }
  }
  return m_pcInstance;
}

// Stops at the first step that returns non-zero and passes that code on. Nothing is undone here:
// getInstance deletes the object, and the destructor releases whatever had been acquired.
int LUM_VREN_CVREN::initialize() {
  traceOperation(LUM_ETraceDirection_ENTRY, __LINE__, _T("initialize"));
  if (m_bInitDone) {
    traceOperation(LUM_ETraceDirection_EXIT, __LINE__, _T("initialize"));
    return 0;
  }
  // Set before the work, so it says that initialisation has begun, not that it succeeded. Methods
  // that call checkInitDone can therefore be used while the later steps run.
  m_bInitDone = true;
  // Has to come first: each later step that reads a setting does so through the two section
  // pointers made here.
  openPreferences();
  // Needed before loadSecurityProvider, which uses it to choose the security level and to decide
  // whether a missing provider ends the start.
  m_bHighSecurityEnabled = readTrueOnlyFor1(m_pSecurityPrefs, _T("HighSecurityEnabled"), _T("0"));
  int result = checkIpsecSupport();
  if (result != 0)
    return result;
  result = loadSecurityProvider();
  if (result != 0)
    return result;
  readNetworkSettings();
  result = establishLocalUid();
  if (result != 0)
    return result;
  m_bIpsecEnabled = readFalseOnlyFor0(m_pVRENPrefs, _T("IpsecEnabled"), _T("1"));
  // Clears what an earlier run left behind. Failures are reported by wipeTempDir but do not stop
  // the start.
  wipeTempDir(_T("initialize"));
  m_pServiceMgr = VREN_CServiceMgr::getInstance();
  // Placed between getting the manager and its init: settleTransport needs the manager pointer,
  // and init should find the transport context already set.
  settleTransport();
  m_pServiceMgr->init(m_cLocalUid);
  m_pServiceMgr->setFileTransferTimeout(m_uFileTransferTimeoutSeconds);
  traceOperation(LUM_ETraceDirection_EXIT, __LINE__, _T("initialize"));
  return 0;
}

// The transport gets what it needs of this middleware from the context, never from here.
void LUM_VREN_CVREN::settleTransport() {
  // A snapshot of the members as they stand at this point of the start. Setters called later, such
  // as setHighSecurityEnabled, do not refill it.
  nia_CContext::TSettings settings;
  settings.m_eSecurityLevel = m_eSecurityLevel;
  settings.m_bSecurityInstalled = m_bSecurityInstalled;
  settings.m_pSSLProvider = m_pSSLProvider;
  settings.m_bConnectionTimeouts = m_bConnectionTimeoutsEnabled;
  settings.m_bEndpointLogging = m_bEndpointLoggingEnabled;
  settings.m_cLocalUid = m_cLocalUid;
  settings.m_usUDPPort = m_usUDPPort;
  settings.m_usTCPPort = m_usTCPPort;
  // The two are tied in both directions: the context is given the manager, then the manager is
  // given the context. shutdown cuts the context loose again with detach.
  m_pTransport->setSettings(settings, m_pServiceMgr);
  m_pServiceMgr->setTransportContext(m_pTransport);
}

// Opens both sections under the same application name. The objects are owned here and deleted in
// the destructor.
void LUM_VREN_CVREN::openPreferences() {
  LUM_CString application;
  LUM_CApp::getInstance()->getAppNameAndInstance(application);
  m_pVRENPrefs = new LUM_CPreferences(application, _T("VREN"), _T(""));
  m_pSecurityPrefs = new LUM_CPreferences(application, _T("Security"), _T(""));
}

// On the systems that can run IPsec the manager is started through the privileged network
// service. A service that cannot be reached does not keep the middleware from starting: it
// runs without IPsec and says so once.
int LUM_VREN_CVREN::checkIpsecSupport() {
#ifdef VREN_IPSEC_MANAGER
  // Leaves before getInstance is called, so no manager is asked for on a system that cannot use
  // one.
  if (!VREN_CIpsecManager::isSupportedPlatform())
    return 0;
  VREN_CIpsecManager *manager = VREN_CIpsecManager::getInstance();
  // The one outcome here that fails the whole start; a manager that exists but cannot initialise
  // or start its thread leads to the report below and a result of 0.
  if (manager == nullptr)
    return LUM_VREN_IPSEC_NO_MEMORY;
  bool restartService = readFalseOnlyFor0(m_pVRENPrefs, _T("IpsecRestartService"), _T("1"));
  unsigned int delaySeconds = (unsigned int)_tcstoul(readText(m_pVRENPrefs, _T("IpsecDelaySeconds"), _T("0")), nullptr, 10);
  int result = manager->initialize(restartService, delaySeconds);
  if (result == 0)
    result = manager->startThread();
  // Both the initialize and the startThread failure arrive here. The flag belongs to the process,
  // not the object, so repeated getInstance attempts do not repeat the report.
  if (result != 0 && !s_bIpsecUnavailableReported) {
    s_bIpsecUnavailableReported = true;
    kReport.report(_T("initialize"), result, 0,
                   _T("privileged network service cannot be reached: running without IPsec"));
  }
#endif
  return 0;
}

// Looks for the provider library in the install folder, or in the application folder on the
// handheld, and binds it if the file check accepts it. A provider that is missing, refused or
// unusable normally means running without security; with HighSecurityEnabled set it makes the
// start fail.
int LUM_VREN_CVREN::loadSecurityProvider() {
  LUM_CString folder;
#ifdef MARVANE_HANDHELD
  LUM_CApp::getInstance()->getAppPath(folder, false);
#else
  LUM_CApp::getInstance()->getInstallPath(folder);
#endif
  LUM_CString path = folder;
  // "/opt/app" and "/opt/app/" both lead to "/opt/app/" plus the file name. An empty folder gets
  // no slash, so the path stays a bare name and counts as missing below.
  if (!folder.isEmpty() && folder.rightChar() != _T('/'))
    path += _T("/");
  path += VREN_providerFileName();

  LUM_CString reason;
  // Only an absolute path: a bare name would let the library search pick up any file.
  VREN_EProviderFile state = path.leftChar() == _T('/') ? VREN_checkProviderFile(path, reason)
                                                         : VREN_EProviderFile_MISSING;
  if (state == VREN_EProviderFile_MISSING && !s_bMissingProviderReported) {
    s_bMissingProviderReported = true;
    kReport.notice(_T("initialize"),
                   LUM_CString(_T("no security provider at ")) + path + _T(": running without security"));
  }
  // Unlike a missing file, a refused one is reported on each attempt, with the reason filled in by
  // the check.
  if (state == VREN_EProviderFile_UNSAFE)
    kReport.report(_T("initialize"), LUM_VREN_NO_SECURITY_PROVIDER, 0,
                   LUM_CString(_T("security provider ")) + path + _T(" refused: ") + reason);
  if (state == VREN_EProviderFile_OK)
    bindProvider(path);

  // True only when bindProvider got all the way through, so a file that passed the check but could
  // not be loaded counts as no provider. In that case m_eSecurityLevel keeps the constructor's
  // NONE.
  if (m_bSecurityInstalled) {
    m_eSecurityLevel = m_bHighSecurityEnabled ? LUM_VREN_ESecurityLevel_HIGH : LUM_VREN_ESecurityLevel_STANDARD;
    return 0;
  }
  // High security promises protected connections; without a provider none can be made.
  if (m_bHighSecurityEnabled)
    return kReport.report(_T("initialize"), LUM_VREN_NO_SECURITY_PROVIDER, 0,
                          _T("HighSecurityEnabled is set but no security provider can be used"));
  return 0;
}

// Gives no result: failures are reported and leave m_bSecurityInstalled false, which
// loadSecurityProvider tests afterwards. The members are set only once the library is open, the
// export is found and the provider is not null; a failure after opening closes the library again.
void LUM_VREN_CVREN::bindProvider(const LUM_CString &path) {
  LUM_CString error;
  void *library = VREN_openLibrary(path, error);
  if (library == nullptr) {
    kReport.report(_T("initialize"), LUM_VREN_NO_SECURITY_PROVIDER, 0,
                   LUM_CString(_T("security provider ")) + path + _T(" cannot be loaded: ") + error);
    return;
  }
  // The cast tells the compiler what the exported symbol looks like and nothing verifies it, so
  // the library's function must match NEB_SEC_PFN_getSSLProvider exactly.
  auto getProvider = reinterpret_cast<NEB_SEC_PFN_getSSLProvider>(VREN_findExport(library, NEB_SEC_GET_SSL_PROVIDER_EXPORT));
  if (getProvider == nullptr) {
    kReport.notice(_T("initialize"), LUM_CString(_T("security provider ")) + path +
                                         _T(" has no NEB_SEC_getSSLProvider: running without security"));
    VREN_closeLibrary(library);
    return;
  }
  NEB_SEC_CSSLProvider *provider = getProvider();
  if (provider == nullptr) {
    // A broken provider file must not end the process: run as without the library.
    kReport.report(_T("initialize"), 0, 0, _T("assertion failed: m_pSSLProvider != NULL"));
    VREN_closeLibrary(library);
    return;
  }
  // The handle is kept for as long as the provider is in use. The provider is shut down on this
  // side but never deleted here.
  m_hProviderLibrary = library;
  m_pSSLProvider = provider;
  m_bSecurityInstalled = true;
  // Done before the certificate store receives the provider, so the store is not handed one that
  // is still uninitialised.
  m_pSSLProvider->initialize(m_eCryptoType);
  VREN_CCertificateStore::getInstance()->setSSLProvider(m_pSSLProvider);
}

// Values go to two places: ports, timeouts and endpoint logging stay in members until
// settleTransport copies them, while the broadcast, multicast, IAmHere and TTL settings go
// straight into the transport context.
void LUM_VREN_CVREN::readNetworkSettings() {
  m_bEndpointLoggingEnabled = readTrueOnlyFor1(m_pVRENPrefs, _T("EndpointLoggingEnabled"), _T("0"));
  m_bConnectionTimeoutsEnabled = readTrueOnlyFor1(m_pVRENPrefs, _T("ConnectionTimeoutsEnabled"), _T("1"));
  // The two readers treat odd text differently: "yes" leaves broadcast on, because it is not "0",
  // but turns connection timeouts off, because it is not "1".
  m_pTransport->setIAmHereEnabled(readFalseOnlyFor0(m_pVRENPrefs, _T("IAmHereEnabled"), _T("1")));
  m_pTransport->setBroadcastEnabled(readFalseOnlyFor0(m_pVRENPrefs, _T("BroadcastEnabled"), _T("1")));
  m_pTransport->setMulticastEnabled(readFalseOnlyFor0(m_pVRENPrefs, _T("MulticastEnabled"), _T("1")));
  // Only the low 16 bits of the number are kept.
  m_usUDPPort = (unsigned short)_tcstoul(readText(m_pVRENPrefs, _T("UDPPort"), _T("7550")), nullptr, 10);
  // For example 73086 becomes 73086 - 65536 = 7550, and text that does not start with a number
  // gives 0.
  m_usTCPPort = (unsigned short)_tcstoul(readText(m_pVRENPrefs, _T("TCPPort"), _T("7550")), nullptr, 10);
  m_pTransport->setTTL(_ttoi(readText(m_pVRENPrefs, _T("TTL"), _T("3"))));
  // Seconds a file transfer waits for a peer that has gone quiet; 0 and below: the default.
  int seconds = _ttoi(readText(m_pVRENPrefs, _T("FileTransferTimeout"), _T("60")));
  // "90" stays 90, while "0", "-5" and "abc", which _ttoi reads as 0, all become 60.
  m_uFileTransferTimeoutSeconds = seconds > 0 ? (unsigned int)seconds : 60u;
}

// A UID text that is not a UID does not stop the device: it gets a new identity, which is
// stored and reported.
int LUM_VREN_CVREN::establishLocalUid() {
  // Empty text means that no identity has been stored yet; a new one is then made without a
  // report. Text that cannot be parsed is kept for the report further down.
  LUM_CString text = readText(m_pVRENPrefs, _T("UID"), _T(""));
  if (!text.isEmpty() && m_cLocalUid.assignFrom(text) == 0)
    return 0;
  int result = m_cLocalUid.generate();
  if (result != 0)
    return kReport.report(_T("initialize"), result, result, _T("no local UID: none stored and none can be generated"));
  // Stored at once, so the next start reads the same UID back and the device keeps its identity.
  m_pVRENPrefs->setPreference(_T("UID"), m_cLocalUid);
  if (!text.isEmpty())
    kReport.report(_T("initialize"), 381, 0,
                   LUM_CString(_T("UID preference \"")) + text + _T("\" is not a UID; new UID ") +
                       (const LUM_CString &)m_cLocalUid + _T(" stored"));
  return 0;
}

// Every file directly in the folder is wiped, whatever else is there: an entry that
// cannot be wiped (a leftover subfolder) must not keep the stale files after it.
void LUM_VREN_CVREN::wipeTempDir(const TCHAR *method) {
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppTempDir(folder);
  // The names are collected and the listing is closed before the first file is wiped, so removing
  // files cannot disturb the search while it is running.
  std::vector<LUM_CString> files;
  {
    LUM_CDir listing;
    LUM_SDirFileAttributes entry;
    bool found = false;
    for (listing.findFirst(folder + _T("/*"), entry, found); found; listing.findNext(entry, found)) {
      if (entry.m_bIsFile)
        files.push_back(folder + _T("/") + entry.m_name);
    }
    listing.findClose();
  }
  int failed = 0;
  for (const LUM_CString &file : files) {
    int result = LUM_CDir::wipeFile(file);
    // The counter is raised only for a failure, and only the first one is reported: three files
    // that cannot be wiped give one report, and the loop still tries the rest.
    if (result != 0 && failed++ == 0)
      kReport.report(method, result, result, _T("failed to wipe temp dir"));
  }
}

// Ends with delete this, so the object must have come from getInstance, and no caller may use its
// pointer afterwards. unregisterService gets here on its own when the last service leaves.
void LUM_VREN_CVREN::shutdown() {
  kReport.trace(LUM_VREN_TRACE_LIFETIME, LUM_ETraceDirection_ENTRY, _T("shutdown"), _T(""));
  if (m_bInitDone) {
    kReport.info(LUM_VREN_TRACE_REGISTRATION, _T("shutdown"), _T("shutting down VREN"));
    // The manager stops before the provider, because its transport was given that provider in
    // settleTransport.
    m_pServiceMgr->shutdown();
    if (m_pSSLProvider != nullptr) {
      m_pSSLProvider->shutdown();
      // Cleared so that the destructor does not shut the provider down a second time.
      m_pSSLProvider = nullptr;
      VREN_CCertificateStore::destroyInstance();
    }
  }
#ifdef VREN_IPSEC_MANAGER
  // Also a manager that never ran goes: a later middleware would find it uninitialised.
  if (VREN_CIpsecManager *manager = VREN_CIpsecManager::getInstance())
    manager->shutdown();
#endif
  // Follows the service manager's shutdown, so files left by the services are wiped as well.
  wipeTempDir(_T("shutdown"));
  // Whatever of the transport outlives this object hears nothing more of it.
  m_pTransport->detach();
  // Must be set before delete this, because the destructor reads it.
  m_bShutdownOccurred = true;
  m_pcInstance = nullptr;
  delete this;
  // Touches no member: kReport lives at file level and is still valid after the object is gone.
  kReport.trace(LUM_VREN_TRACE_LIFETIME, LUM_ETraceDirection_EXIT, _T("shutdown"), _T(""));
}

// ---- settings ----------------------------------------------------------------------------

LUM_CString LUM_VREN_CVREN::readText(LUM_CPreferences *section, const TCHAR *key, const TCHAR *defaultValue) {
  // Returns a temporary that lives to the end of the calling expression. It can be passed straight
  // to _tcstoul or _ttoi, but a pointer into it must not be kept.
  return section->getPreference(key, LUM_CString(defaultValue), false);
}

// Compares the exact text: "1" is true, while "01" and "true" are false.
bool LUM_VREN_CVREN::readTrueOnlyFor1(LUM_CPreferences *section, const TCHAR *key, const TCHAR *defaultValue) {
  return readText(section, key, defaultValue) == _T("1");
}

// The mirror of readTrueOnlyFor1: only the exact text "0" is false, so "false", "00" and an empty
// value count as true.
bool LUM_VREN_CVREN::readFalseOnlyFor0(LUM_CPreferences *section, const TCHAR *key, const TCHAR *defaultValue) {
  return !(readText(section, key, defaultValue) == _T("0"));
}

// Has no result, so callers cannot branch on it: if the fatal report returns, the calling method
// simply carries on.
void LUM_VREN_CVREN::checkInitDone(const TCHAR *methodName, int line, const TCHAR *text) {
  if (!m_bInitDone)
    kReport.report(methodName, 0, 0, text ? text : _T("assertion failed: m_bInitDone == true"),
                   LUM_ENotificationFlags_FATAL, line);
}

unsigned short LUM_VREN_CVREN::getUDPPort() {
  checkInitDone(_T("getUDPPort"), __LINE__);
  return m_usUDPPort;
}

unsigned short LUM_VREN_CVREN::getTCPPort() {
  checkInitDone(_T("getTCPPort"), __LINE__);
  return m_usTCPPort;
}

int LUM_VREN_CVREN::getTTL() {
  checkInitDone(_T("getTTL"), __LINE__, _T("assertion failed: m_bInitDone==true"));
  return m_pTransport->getTTL();
}

// Zero and negative values are ignored without a report and the old TTL stays. An accepted one
// takes effect in the transport and is stored, so the next start reads it again.
void LUM_VREN_CVREN::setTTL(int ttl) {
  checkInitDone(_T("setTTL"), __LINE__, _T("assertion failed: m_bInitDone==true"));
  if (ttl <= 0)
    return;
  m_pTransport->setTTL(ttl);
  m_pVRENPrefs->setPreference(_T("TTL"), LUM_CString(ttl));
}

// These six need no checkInitDone, because the context exists from the constructor on.
bool LUM_VREN_CVREN::isBroadcastEnabled() const { return m_pTransport->isBroadcastEnabled(); }
bool LUM_VREN_CVREN::isMulticastEnabled() const { return m_pTransport->isMulticastEnabled(); }
bool LUM_VREN_CVREN::isIAmHereEnabled() const { return m_pTransport->isIAmHereEnabled(); }
// Changes the running transport only. Nothing is stored, so the next start goes back to the
// preference, unlike setTTL.
void LUM_VREN_CVREN::setBroadcastEnabled(bool enabled) { m_pTransport->setBroadcastEnabled(enabled); }
void LUM_VREN_CVREN::setMulticastEnabled(bool enabled) { m_pTransport->setMulticastEnabled(enabled); }
void LUM_VREN_CVREN::setIAmHereEnabled(bool enabled) { m_pTransport->setIAmHereEnabled(enabled); }

bool LUM_VREN_CVREN::getConnectionTimeouts() {
  checkInitDone(_T("getConnectionTimeouts"), __LINE__);
  return m_bConnectionTimeoutsEnabled;
}

bool LUM_VREN_CVREN::isEndpointLoggingEnabled() {
  checkInitDone(_T("isEndpointLoggingEnabled"), __LINE__);
  return m_bEndpointLoggingEnabled;
}

bool LUM_VREN_CVREN::isHighSecurityEnabled() {
  checkInitDone(_T("isHighSecurityEnabled"), __LINE__);
  return m_bHighSecurityEnabled;
}

bool LUM_VREN_CVREN::isSecurityInstalled() {
  checkInitDone(_T("isSecurityInstalled"), __LINE__);
  return m_bSecurityInstalled;
}

// Stores the choice and updates the flag but leaves m_eSecurityLevel alone; the level is chosen in
// loadSecurityProvider at the next start. If no provider can be used then, a stored "1" makes that
// start fail.
void LUM_VREN_CVREN::setHighSecurityEnabled(bool enabled) {
  checkInitDone(_T("setHighSecurityEnabled"), __LINE__);
  m_pSecurityPrefs->setPreference(_T("HighSecurityEnabled"), LUM_CString(enabled ? _T("1") : _T("0")));
  m_bHighSecurityEnabled = enabled;
}

// Null when running without security. The pointer must not be used after shutdown, which stops the
// provider and unloads its library.
NEB_SEC_CSSLProvider *LUM_VREN_CVREN::getSSLProvider() {
  checkInitDone(_T("getSSLProvider"), __LINE__);
  return m_pSSLProvider;
}

NEB_SEC_ECryptoTypes LUM_VREN_CVREN::getCryptoType() {
  checkInitDone(_T("getCryptoType"), __LINE__);
  return m_eCryptoType;
}

void LUM_VREN_CVREN::activateNetworking() {
  if (m_bInitDone)
    m_pServiceMgr->activateNetworking();
}

void LUM_VREN_CVREN::deactivateNetworking() {
  if (!m_bInitDone)
    return;
  m_bDeactivatingNetworking = true;
  // The qualified name bypasses virtual dispatch and runs the connector part's shutdown, not the
  // manager's own as shutdown does.
  m_pServiceMgr->nia_CConnectorMgr::shutdown();
#ifdef VREN_IPSEC_MANAGER
  if (VREN_CIpsecManager::isSupportedPlatform()) {
    if (VREN_CIpsecManager *manager = VREN_CIpsecManager::getInstance())
      manager->deactivateNetworking();
  }
#endif
  m_bDeactivatingNetworking = false;
}

// ---- services ----------------------------------------------------------------------------

int LUM_VREN_CVREN::registerService(LUM_VREN_CService *service, LUM_VREN_EServiceIds serviceId) {
  checkInitDone(_T("registerService"), __LINE__);
  // The manager is handed only the service, so the id has to be in place before registering. It
  // stays set if registration fails.
  service->setServiceId(serviceId);
  int result = m_pServiceMgr->registerService(service);
  // Asked first so that the text is not put together when this trace is off.
  if (VREN_CReporter::tracing(LUM_VREN_TRACE_REGISTRATION))
    kReport.info(LUM_VREN_TRACE_REGISTRATION, _T("registerService"),
                 LUM_CString(_T("Reg. Svc. returning: ")) + result + _T(" for id: ") + int(serviceId));
  return result;
}

int LUM_VREN_CVREN::unregisterService(LUM_VREN_CService *service) {
  checkInitDone(_T("unregisterService"), __LINE__);
  int result = m_pServiceMgr->unregisterService(service);
  // With two services registered, removing the first leaves a count of 1 and the middleware
  // running; removing the second gives 0 and shuts it down. A failed unregister never ends it.
  if (result == 0 && m_pServiceMgr->getRegisteredCount() == 0)
    shutdown();
  // The object may have been deleted by now, so only the local result may be used here.
  return result;
}

void LUM_VREN_CVREN::getLocalUid(LUM_CUid &uid) {
  checkInitDone(_T("getLocalUid"), __LINE__);
  uid = m_cLocalUid;
}

bool LUM_VREN_CVREN::isServiceRegistered(LUM_VREN_EServiceIds serviceId) {
  checkInitDone(_T("isServiceRegistered"), __LINE__);
  return m_pServiceMgr->isServiceRegistered(serviceId);
}

// The array bound is not enforced by the compiler; the caller must supply room for
// LUM_VREN_SERVICE_SLOTS entries.
void LUM_VREN_CVREN::getServiceProfile(LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS]) {
  checkInitDone(_T("getServiceProfile"), __LINE__);
  m_pServiceMgr->getServiceProfile(profile);
}

// ---- security ----------------------------------------------------------------------------

int LUM_VREN_CVREN::setPrivateKeyPassword(const LUM_CString &password) {
  // Needs no checkInitDone: before a provider is bound the pointer is null, and the caller gets
  // the error code.
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  m_pSSLProvider->setPrivateKeyPassword(password);
  return 0;
}

int LUM_VREN_CVREN::getSSLProviderInfo(LUM_CString &name, int &major, int &minor) {
  checkInitDone(_T("getSSLProviderInfo"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  m_pSSLProvider->getProviderInfo(name, major, minor);
  return 0;
}

int LUM_VREN_CVREN::getLocalCertificateInfo(NEB_CCertificateInfo &info) {
  checkInitDone(_T("getLocalCertificateInfo"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return m_pSSLProvider->getLocalCertificateInfo(info);
}

int LUM_VREN_CVREN::isValidCertificatePresent(bool &present) {
  present = false;
  checkInitDone(_T("isValidCertificatePresent"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  NEB_CCertificateInfo info;
  int result = m_pSSLProvider->getLocalCertificateInfo(info);
  if (result != 0)
    return result;
  // What counts as valid here is that the provider has a local certificate and that it names this
  // device's UID. A certificate made before establishLocalUid generated a new UID therefore gives
  // LUM_VREN_CERTIFICATE_NOT_LOCAL, with present still false.
  if (!(info.m_cSubject.m_cUid == m_cLocalUid))
    return LUM_VREN_CERTIFICATE_NOT_LOCAL;
  present = true;
  return 0;
}

int LUM_VREN_CVREN::exportLocalCertificate(const LUM_CString &path) {
  checkInitDone(_T("exportLocalCertificate"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return m_pSSLProvider->exportLocalCertificate(path);
}

int LUM_VREN_CVREN::signCertificate(NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool flag,
                                    const LUM_CString &text1, const LUM_CString &text2, int value) {
  checkInitDone(_T("signCertificate"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return m_pSSLProvider->signCertificate(signature, certificate, flag, text1, text2, value);
}

int LUM_VREN_CVREN::compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &match) {
  checkInitDone(_T("compareCertificateSubjects"), __LINE__);
  // match is not written on this path, so it has a meaning only when the result is 0.
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return m_pSSLProvider->compareCertificateSubjects(first, second, match);
}

int LUM_VREN_CVREN::deriveDynamicFingerprint(const NEB_CBuffer &first, const NEB_CBuffer &second,
                                             NEB_CBuffer &fingerprint) {
  checkInitDone(_T("deriveDynamicFingerprint"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return m_pSSLProvider->deriveDynamicFingerprint(first, second, fingerprint);
}
