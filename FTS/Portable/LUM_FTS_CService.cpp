// The service object: start and end, settings, and the events it fires.
#include "LUM_FTS_CService.h"

#include "FTS_PeerPaths.h"
#include "FTS_Text.h"
#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_CSystem.h"
#include "LUM_FTS_SharedFolderCache.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <algorithm>
#include <filesystem>

namespace {
// Passed to the error handler by traceService with each trace line, so these must follow a rename
// of the source or the class by hand.
const TCHAR *const kFile = _T("LUM_FTS_CService.cpp");
const TCHAR *const kClass = _T("LUM_FTS_CService");

// The mask is tested first, so the error handler pointer is used only when one of the asked trace
// bits is on.
void traceService(unsigned int mask, int line, const TCHAR *method, const TCHAR *text) {
  if ((LUM_CError::getCumulativeTraceMask() & mask) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(mask, 2, kFile, line, kClass, method, text);
}

// The settings hold switches as "1" and "0"; loadPreferences compares with "1", so another
// spelling of true would read back as off.
const TCHAR *flag(char value) { return value ? _T("1") : _T("0"); }

// At most nMaxSize - 1 characters and a terminator, so the caller always gets a string.
HRESULT copyOut(const LUM_CString &text, short nMaxSize, short *buffer) {
  if (buffer == nullptr)
    return E_POINTER;
  // With no room even for the terminator nothing is written, and the call still succeeds.
  if (nMaxSize <= 0)
    return S_OK;
  std::u16string wide = FTS_wide(text);
  // One place is kept for the terminator: with nMaxSize 4, "/data/" gives count 3, so "/da" is
  // copied and the 0 goes to buffer[3]. A text that was cut is not reported to the caller.
  size_t count = std::min<size_t>(wide.size(), static_cast<size_t>(nMaxSize) - 1);
  for (size_t i = 0; i < count; ++i)
    buffer[i] = static_cast<short>(wide[i]);
  buffer[count] = 0;
  return S_OK;
}

// An empty folder comes back as "/", the root, so the callers put the default folder in place of
// an empty one first. The test for empty also keeps rightChar from being asked of an empty text.
LUM_CString withSeparator(LUM_CString folder) {
  if (folder.isEmpty() || folder.rightChar() != _T('/'))
    folder += _T("/");
  return folder;
}
} // namespace

// Virtual, so that a derived class can supply another service. The reference it hands out belongs
// to the caller; FinalConstruct takes it straight into m_pMembership.
HRESULT LUM_FTS_CService::createMembership(LUM_MMS_IService **service) {
  return CoCreateInstance(CLSID_LUM_MMS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService,
                          reinterpret_cast<void **>(service));
}

// The order matters: the preferences object comes before loadPreferences, which supplies the mail
// program for the e-mail queue and the e-mail option for the membership service. A failure of the
// preferences object or of the queue ends the start, while a missing membership service does not.
HRESULT LUM_FTS_CService::FinalConstruct() {
  traceService(0x80, __LINE__, _T("FinalConstruct"), _T("initializing FTS"));
  setMajorVersion(MAJOR_VERSION);
  setMinorVersion(MINOR_VERSION);
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  // The nothrow form gives null when memory runs out, which the next test turns into a COM error
  // instead of an exception leaving the object.
  m_pPrefs.reset(new (std::nothrow) LUM_CPreferences(app, _T("FTS"), _T("")));
  if (!m_pPrefs)
    return E_OUTOFMEMORY;
  m_uNextHandle = 1;
  m_transactions.clear();
  loadPreferences();
  if (!m_cEmailQueue.activateEmailQueue(m_cMailProgram,
                                        [this](unsigned int id, int code) { onEmailStatus(id, code); }))
    return E_FAIL;
  if (SUCCEEDED(createMembership(&m_pMembership)) && m_pMembership) {
    // The option alone is not enough: with the option on but no working mail queue, peers are told
    // 0.
    m_pMembership->setUserEmailAvailability(m_bEmailOption && m_cEmailQueue.available() ? 1 : 0);
    if (FAILED(m_pMembership->getTransactionLogger(&m_pLogger)))
      m_pLogger.Release();
  } else {
    // The service runs on without membership: checkAccess then refuses each peer, and the methods
    // that need it test the pointer first.
    m_pMembership.Release();
  }
  LUM_FTS_SharedFolderCache::instance()->initialize();
  // Registered last: peers' callbacks may come at once, and find everything in place.
  m_bRegistered = VREN_IMiddleware::get()->registerService(this, LUM_VREN_EServiceIds_FTS) == 0;
  // A failed registration does not fail the start; m_bRegistered remembers it, so that
  // FinalRelease unregisters only what was registered.
  return S_OK;
}

// Takes down in the reverse sense of FinalConstruct: first the sources of callbacks, the
// middleware and the mail queue, then under the lock the state those callbacks use.
void LUM_FTS_CService::FinalRelease() {
  if (m_bRegistered)
    VREN_IMiddleware::get()->unregisterService(this);
  m_bRegistered = false;
  // Stopped before the lock is taken: the queue reports through onEmailStatus, which takes the
  // service lock, so a stop that waited for a running report with the lock held would hang.
  m_cEmailQueue.stop();
  ObjectLock lock(this);
  m_partials.clear();
  m_listRequests.clear();
  m_transactions.clear();
  m_outstandingGets.clear();
  m_pPrefs.reset();
  // The logger was obtained from the membership service, so it is let go first.
  m_pLogger.Release();
  m_pMembership.Release();
  LUM_FTS_SharedFolderCache::release();
}

// ---- settings ----

LUM_CString LUM_FTS_CService::defaultReceiveFolder() {
  // Builds the path with its closing separator: documents folder "/home/u/Documents" and
  // application name "App" give "/home/u/Documents/App Received Files/".
  LUM_CString app;
  LUM_CApp::getInstance()->getAppName(app);
  // The documents folder is made when a fresh account has none yet, so the default never
  // falls back to the root of the file system.
  TCHAR documents[MAX_PATH] = {};
  LUM_CString documentsFolder = LUM_CSystem::systemDocDir();
  if (documentsFolder.isEmpty() && SHGetSpecialFolderPath(NULL, documents, CSIDL_PERSONAL, TRUE))
    documentsFolder = LUM_CString(documents);
  return documentsFolder + _T("/") + app + _T(" Received Files/");
}

// Needs m_pPrefs, so FinalConstruct calls it after making that object. It takes no lock, since the
// service is not yet registered and no peer can call in.
void LUM_FTS_CService::loadPreferences() {
  LUM_CString folder = m_pPrefs->getPreference(_T("ReceiveFolderPath"), defaultReceiveFolder(), true);
  // A setting that is stored but empty does not bring in the default given to getPreference, so it
  // is replaced here.
  if (folder.isEmpty())
    folder = defaultReceiveFolder();
  // Made with its missing parents: a fresh device may not have its documents folder yet.
  if (LUM_CDir::testPathExists(folder) != 0) {
    std::error_code error;
    // The error_code form does not throw. A folder that cannot be made stays the setting all the
    // same.
    std::filesystem::create_directories(FTS_utf8(folder), error);
  }
  m_cReceiveFolder = withSeparator(folder);
  // Only the exact text "1" turns this on, while the e-mail option below is read as a number and
  // "2" would turn it on too.
  m_bCompression = m_pPrefs->getPreference(_T("EnableCompression"), _T("0"), true) == _T("1") ? 1 : 0;
  m_bEmailOption = m_pPrefs->getPreference(_T("EmailOptionEnabled"), _T("0"), true).getInt() != 0 ? 1 : 0;
  m_uQueryTimeout = m_pPrefs->getPreference(_T("QueryTimeout"), _T("30"), true).getUnsigned();
  m_bSharedWithEveryone = m_pPrefs->getPreference(_T("ACL"), _T("1"), true) == _T("1") ? 1 : 0;
  m_bWriteable = m_pPrefs->getPreference(_T("SharedFolderWriteable"), _T("0"), true) == _T("1") ? 1 : 0;
  // Set on the LUM_CDir class and not kept in a member, so it reaches past this object.
  LUM_CDir::setWipeFileEnabled(m_pPrefs->getPreference(_T("SecureFileRemoval"), _T("0"), true) == _T("1"));
  m_cMailProgram = m_pPrefs->getPreference(_T("MailProgram"), _T("/usr/sbin/sendmail"), true);
}

// The setters call this with the lock held, after changing their member. The e-mail option is not
// among these, as its own setter writes it.
void LUM_FTS_CService::savePreferences() {
  if (!m_pPrefs)
    return;
  m_pPrefs->setPreference(_T("ReceiveFolderPath"), m_cReceiveFolder);
  m_pPrefs->setPreference(_T("EnableCompression"), flag(m_bCompression));
  m_pPrefs->setPreference(_T("QueryTimeout"), LUM_CString(m_uQueryTimeout));
  m_pPrefs->setPreference(_T("ACL"), flag(m_bSharedWithEveryone));
  m_pPrefs->setPreference(_T("SharedFolderWriteable"), flag(m_bWriteable));
}

STDMETHODIMP LUM_FTS_CService::getReceiveFolder(short nMaxSize, short *pFolderPath) {
  ObjectLock lock(this);
  return copyOut(m_cReceiveFolder, nMaxSize, pFolderPath);
}

STDMETHODIMP LUM_FTS_CService::setReceiveFolder(LPWSTR pFolderPath) {
  ObjectLock lock(this);
  // No folder is no reason to receive into the root of the file system.
  LUM_CString folder = FTS_text(pFolderPath);
  // "/a/b" is kept as "/a/b/", so a file name can be appended directly.
  m_cReceiveFolder = withSeparator(folder.isEmpty() ? defaultReceiveFolder() : folder);
  savePreferences();
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::getCompression(char *pbActive) {
  if (pbActive == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pbActive = m_bCompression;
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::setCompression(char bActive) {
  ObjectLock lock(this);
  // Brought to 0 or 1, so getCompression returns the same value that flag writes to the settings.
  m_bCompression = bActive ? 1 : 0;
  savePreferences();
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::getQueryTimeout(unsigned int *pnSeconds) {
  if (pnSeconds == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pnSeconds = m_uQueryTimeout;
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::setQueryTimeout(unsigned int nSeconds) {
  ObjectLock lock(this);
  m_uQueryTimeout = nSeconds;
  savePreferences();
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::getSharedFolder(short nMaxSize, short *pFolderPath) {
  ObjectLock lock(this);
  return copyOut(m_cSharedFolder, nMaxSize, pFolderPath);
}

STDMETHODIMP LUM_FTS_CService::setSharedFolder(LPWSTR pFolderPath) {
  ObjectLock lock(this);
  // The path is not tested here. checkAccess tests it at each request, so an empty or missing
  // folder means that peers are refused.
  m_cSharedFolder = FTS_text(pFolderPath);
  savePreferences();
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::isFolderSharingEnabled(char *pFolderSharingEnabled) {
  if (pFolderSharingEnabled == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  if (m_pMembership)
    m_pMembership->getEnableSharedFiles(pFolderSharingEnabled);
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::setFolderSharingEnabled(char bFolderSharingEnabled) {
  ObjectLock lock(this);
  // This switch is kept by the membership service and not in the preferences; checkAccess asks for
  // it there at each request.
  if (m_pMembership)
    m_pMembership->setEnableSharedFiles(bFolderSharingEnabled);
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::isFolderSharedWithEveryone(char *pbValue) {
  if (pbValue == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pbValue = m_bSharedWithEveryone;
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::setFolderSharedWithEveryone(char bValue) {
  ObjectLock lock(this);
  // While this is on, checkAccess does not look at the access list; turned off, the list decides
  // from the next request on.
  m_bSharedWithEveryone = bValue ? 1 : 0;
  savePreferences();
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::isSharedFolderWriteable(char *pbValue) {
  if (pbValue == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pbValue = m_bWriteable;
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::setSharedFolderWriteable(char bValue) {
  ObjectLock lock(this);
  // Peers learn of this through the writeable field of the next listing they ask for.
  m_bWriteable = bValue ? 1 : 0;
  savePreferences();
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::getEmailOptionEnabled(char *pbEmailOptionEnabled) {
  if (pbEmailOptionEnabled == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pbEmailOptionEnabled = m_bEmailOption;
  return S_OK;
}

// Peers are told this device takes mail only when it can also send it.
STDMETHODIMP LUM_FTS_CService::setEmailOptionEnabled(char bValue) {
  ObjectLock lock(this);
  m_bEmailOption = bValue ? 1 : 0;
  if (m_pPrefs)
    m_pPrefs->setPreference(_T("EmailOptionEnabled"), flag(m_bEmailOption));
  if (m_pMembership)
    m_pMembership->setUserEmailAvailability(m_bEmailOption && m_cEmailQueue.available() ? 1 : 0);
  return S_OK;
}

// Tells whether the mail queue can send, whatever the user's e-mail option says.
STDMETHODIMP LUM_FTS_CService::isEmailAvailable(char *bAvailable) {
  if (bAvailable == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *bAvailable = m_cEmailQueue.available() ? 1 : 0;
  return S_OK;
}

void LUM_FTS_CService::onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) {
  ObjectLock lock(this);
  // Other states leave requests and half-received listings alone, since the peer may still answer.
  if (status != LUM_VREN_EUserStatus_GONE)
    return;
  dropPartials(huid);
  // Each listing still asked of it is answered here, so that the client stops waiting.
  auto asked = std::remove(m_listRequests.begin(), m_listRequests.end(), huid);
  // Counted before the erase, which makes the iterators invalid. With requests to peers 5, 7 and
  // 5, the loss of 5 leaves one entry and fires two events. The events come after the erase, so a
  // sink that asks again adds a new request without changing this count.
  size_t unanswered = size_t(m_listRequests.end() - asked);
  m_listRequests.erase(asked, m_listRequests.end());
  for (size_t i = 0; i < unanswered; ++i)
    fireListingLost(huid);
  // A peer that left answers none of this device's requests for files any more.
  m_outstandingGets.erase(std::remove_if(m_outstandingGets.begin(), m_outstandingGets.end(),
                                         [&](const auto &each) { return each.first == huid; }),
                          m_outstandingGets.end());
}

// ---- events ----

void LUM_FTS_CService::fireUpdate(const LUM_FTS_TTransaction &transaction, unsigned int huid, int index,
                                  const LUM_CString &name, const LUM_CString &path, LUM_FTS_EStatus status,
                                  unsigned int percent) {
  std::u16string wideName = FTS_wide(name), widePath = FTS_wide(path);
  // Copied before the events go out: a sink may change the transaction from inside its handler,
  // and the sinks after it must still get the same values.
  unsigned int handle = transaction.handle;
  char receiver = transaction.receiver;
  FireEach<_LUM_FTS_IServiceEvents>([&](_LUM_FTS_IServiceEvents *sink) {
    return sink->onFTSTransactionUpdate(handle, huid, receiver, index, wideName.data(), widePath.data(), status,
                                        percent);
  });
}

void LUM_FTS_CService::fireFinish(const LUM_FTS_TTransaction &transaction) {
  // No single peer or file is meant, hence the NONE peer id and index -1: the event is about the
  // transaction as a whole.
  fireUpdate(transaction, LUM_VREN_HUID_NONE, -1, LUM_CString(), LUM_CString(), LUM_FTS_EStatus_FINISH, 0);
}
