/*
 * Keeps this device's list of web pages and network shares next to the lists its peers publish,
 * and answers COM-style calls about both. The local list is filled at start from the configured
 * shares and the resources file; replacing the entries of a type or removing a web page saves it
 * and sends it to the peers. A peer's message replaces what was stored for that peer, and then the
 * listeners are told. The object lock guards the lists and a separate worker lock the two thread
 * pointers; where both are needed, the object lock is taken first.
 */
#include "LUM_MMS_CResourceMgr.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_MMS_CService.h"
#include "MMS_CResourceListThread.h"
#include "MMS_CResourceRequestThread.h"
#include "MMS_Text.h"
#include "VREN_IMiddleware.h"
#include "com_runtime.h"

#include <cstring>

namespace {
const TCHAR kFile[] = _T("MMS/Portable/LUM_MMS_CResourceMgr");
const TCHAR kClass[] = _T("LUM_MMS_CResourceMgr");
const int kResourcesMessage = 7;
// Packed the way versionOf packs a version: major 1 in the upper 16 bits, minor 16 in the lower.
const unsigned int kVersion116 = 0x10010;

// Shared by all managers in the process; while it is empty, the shares come from the configuration
// file.
LUM_MMS_CResourceMgr::ShareSource s_shareSource;

void configShares(std::vector<NEB_CConfigFile::TSharedResource> &shares) {
  if (s_shareSource)
    s_shareSource(shares);
  else
    NEB_CConfigFile::getInstance()->getSharedResources(shares);
}

unsigned int versionOf(const LUM_MMS_TUserInfo &record) {
  const LUM_MMS_TServiceInfo &entry = record.serviceProfile[LUM_VREN_EServiceIds_MMS];
  // Each half is masked to 16 bits so that an odd minor number cannot spill into the major one,
  // and packed versions can be compared as plain numbers.
  return (unsigned(entry.nMajorVersion) & 0xFFFF) << 16 | (unsigned(entry.nMinorVersion) & 0xFFFF);
}

bool startsWith(const LUM_CString &text, const TCHAR *prefix) {
  int length = LUM_CString(prefix).strlen();
  // The comparison ignores case, so a scheme in capitals matches as well.
  return text.strnicmp(prefix, length) == 0;
}

HRESULT resourceFailure(int code) { return comServiceFailure(code); }
} // namespace

LUM_MMS_CResourceMgr::LUM_MMS_CResourceMgr() = default;
LUM_MMS_CResourceMgr::~LUM_MMS_CResourceMgr() = default;

// A shutdown that has already run does no harm to this one: it leaves null workers and an empty
// listener list behind.
void LUM_MMS_CResourceMgr::FinalRelease() { shutdown(); }

// The source is read while initialize adds the configured shares, so it has to be set before that
// to have an effect.
void LUM_MMS_CResourceMgr::setShareSource(ShareSource source) { s_shareSource = std::move(source); }

void LUM_MMS_CResourceMgr::initialize(LUM_MMS_CService *service) {
  m_pService = service;
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  m_pPrefs = std::make_unique<LUM_CPreferences>(app, _T("MMS"), _T(""));
  {
    // This lock is released before the object lock is taken below, so the two are not nested here.
    std::lock_guard<std::mutex> workers(m_workerLock);
    m_pListThread = std::make_unique<MMS_CResourceListThread>(this);
    m_pListThread->startThread();
    m_pRequestThread = std::make_unique<MMS_CResourceRequestThread>();
    m_pRequestThread->startThread();
  }
  ObjectLock lock(this);
  addConfigShares();
  // Called for its side effect: it sets m_cFileName, which loading and saving use.
  getResourcesFileName();
  // A missing file is normal, as on a first start, and must not raise the error that
  // loadResourcesFile reports.
  if (LUM_CDir::testFileExists(m_cFileName) == 0)
    loadResourcesFile();
}

// The workers leave the members first, so that a thread posting meanwhile finds none; they
// are stopped outside the lock, as their last commands may still post.
void LUM_MMS_CResourceMgr::shutdown() {
  std::unique_ptr<MMS_CResourceRequestThread> requests;
  std::unique_ptr<MMS_CResourceListThread> lists;
  {
    std::lock_guard<std::mutex> workers(m_workerLock);
    requests.swap(m_pRequestThread);
    lists.swap(m_pListThread);
  }
  if (requests) {
    requests->postShuttingDown();
    requests->stopThread();
    requests.reset();
  }
  if (lists) {
    lists->stopThread();
    lists.reset();
  }
  // Declared outside the locked block so that the listener references are released after the lock
  // is gone; a last release may run the listener's own code.
  std::vector<CComPtr<LUM_MMS_IResourceMgrListener>> listeners;
  {
    ObjectLock lock(this);
    listeners.swap(m_listeners);
    m_pService = nullptr;
  }
}

// Takes over the command: it goes to the list worker or, when there is none, is deleted. The
// caller must not touch it afterwards.
void LUM_MMS_CResourceMgr::post(LUM_CMessage *command) {
  std::lock_guard<std::mutex> workers(m_workerLock);
  if (m_pListThread)
    m_pListThread->post(command);
  else
    delete command;
}

size_t LUM_MMS_CResourceMgr::pendingShareRequests() {
  std::lock_guard<std::mutex> workers(m_workerLock);
  // After shutdown there is no worker, and the count is 0.
  return m_pRequestThread ? m_pRequestThread->pendingRequests() : 0;
}

LUM_CString LUM_MMS_CResourceMgr::getResourcesFileName() {
  LUM_CString dataDir;
  LUM_CApp::getInstance()->getAppDataDir(dataDir);
  LUM_CString folder = dataDir + _T("/Shared Resources");
  if (LUM_CDir::testPathExists(folder) != 0) {
    int result = LUM_CDir::makeDir(folder);
    // A folder that cannot be made is only reported. The file name is set all the same, and the
    // failure shows again when the file is saved.
    if (result != 0)
      LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("getResourcesFileName"), result, 0,
                                                   LUM_CString(_T("Failed to create directory: ")) + folder, 0);
  }
  m_cFileName = folder + _T("/Rsc.txt");
  return m_cFileName;
}

void LUM_MMS_CResourceMgr::addConfigShares() {
  std::vector<NEB_CConfigFile::TSharedResource> shares;
  configShares(shares);
  for (const NEB_CConfigFile::TSharedResource &share : shares) {
    MMS_TResource resource;
    // Configured shares get new handles at each start, from the counter that the file's records
    // and getNewResourceHandle use too.
    resource.handle = m_nextHandle++;
    resource.type = LUM_MMS_EResourceType_NETWORK_SHARE;
    resource.shareType = share.isPrinter ? LUM_MMS_ENetworkShareType_PRINTER : LUM_MMS_ENetworkShareType_FOLDER;
    resource.displayName = share.displayName;
    resource.url = share.path;
    resource.permissions =
        share.readWrite ? LUM_MMS_EResourcePermissions_READ_WRITE : LUM_MMS_EResourcePermissions_READ_ONLY;
    // A share without a drive of its own gets E: as its default.
    resource.defaultDrive = share.defaultDrive.isEmpty() ? LUM_CString(_T("E:")) : share.defaultDrive;
    insert(resource);
  }
}

// What was read before a fault stays; the fault reaches the user when the service activates.
void LUM_MMS_CResourceMgr::loadResourcesFile() {
  NEB_CTextStore store(false);
  int result = store.loadFromFile(m_cFileName);
  std::vector<MMS_TResource> records;
  // The handle source is passed in because the reader also serves peers' lists, which must not use
  // up local handles.
  if (result == 0)
    result = MMS_CResourceDocument::read(store, MMS_CResourceDocument::FILE_FORM, records,
                                         [this] { return m_nextHandle++; });
  for (const MMS_TResource &record : records)
    insert(record);
  if (result != 0 && m_pService != nullptr)
    m_pService->raiseDetailedError(LUM_MMS_EErrorType_FATAL, LUM_MMS_ERR_RESOURCE_FILE, {m_cFileName});
}

// Web pages keep their order; network shares stay sorted by name, whatever lies between.
void LUM_MMS_CResourceMgr::insert(const MMS_TResource &resource) {
  if (resource.type == LUM_MMS_EResourceType_NETWORK_SHARE) {
    for (auto it = m_local.begin(); it != m_local.end(); ++it) {
      // The test ignores case and is strict, so a share goes after those of equal name. With
      // Alpha, a web page and Delta in the list, beta lands directly before Delta.
      if (it->type == LUM_MMS_EResourceType_NETWORK_SHARE && it->displayName.stricmp(resource.displayName) > 0) {
        m_local.insert(it, resource);
        // The insertion invalidates the iterator, so the loop must not go on.
        return;
      }
    }
  }
  // Reached by web pages and by shares that no listed share has to follow.
  m_local.push_back(resource);
}

// Reads m_local without locking, so the caller must hold the object lock. Configured shares are in
// that list as well.
int LUM_MMS_CResourceMgr::saveResources() {
  NEB_CTextStore store(false);
  MMS_CResourceDocument::build(m_local, MMS_CResourceDocument::FILE_FORM, store);
  return store.saveToFile(m_cFileName);
}

// The message works as a stack: onResourceMessage pops the parts in the reverse of the order
// pushed here, so the zero byte comes out before the text, the block and the type name. A change
// of order here needs the same change there.
void LUM_MMS_CResourceMgr::buildMessage(const LUM_CString &typeName, LUM_CMessage &message) {
  NEB_CTextStore published(false);
  MMS_CResourceDocument::build(m_local, MMS_CResourceDocument::PUBLISHED_FORM, published);
  NEB_CBuffer block;
  published.saveToBuffer(block);
  message.pushCString(typeName);
  unsigned char *room = message.pushDirty(block.getLength());
  // An empty block may have no data pointer, and memcpy must not be given a null one even for zero
  // bytes.
  if (block.getLength() > 0)
    std::memcpy(room, block.getData(), block.getLength());
  // onResourceMessage takes this string as the whole document from senders older than kVersion116
  // and skips it for later ones, which use the block.
  message.pushCString(MMS_CResourceDocument::emptyListText());
  message.pushByte(0);
  message.pushInt(kResourcesMessage);
}

int LUM_MMS_CResourceMgr::broadcastResourceList(LUM_MMS_EResourceType type) {
  // Saving comes first: if it fails, the peers are not told of a list that was not stored.
  int result = saveResources();
  if (result != 0)
    return result;
  if (m_pService == nullptr)
    return 0;
  LUM_CMessage message;
  // The type only names what changed. The message carries the whole list, pages and shares alike.
  bool web = type == LUM_MMS_EResourceType_WEB_PAGE;
  buildMessage(LUM_CString(web ? _T("Web") : _T("NetworkShare")), message);
  m_pService->broadcastToPeers(message);
  return 0;
}

void LUM_MMS_CResourceMgr::sendResourceList(LUM_VREN_HUid huid) {
  ObjectLock lock(this);
  if (m_pService == nullptr)
    return;
  LUM_CMessage message;
  // With an empty type name the receiver notifies its listeners for both types, which suits a peer
  // getting the list as a whole.
  buildMessage(LUM_CString(), message);
  VREN_IMiddleware::get()->sendMsg(m_pService, huid, LUM_VREN_EServiceIds_MMS, message);
}

// Runs under the object lock and walks m_listeners directly, so a callback must not add or remove
// listeners.
void LUM_MMS_CResourceMgr::notifyListUpdate(LUM_VREN_HUid huid, LUM_MMS_EResourceType type) {
  for (const CComPtr<LUM_MMS_IResourceMgrListener> &listener : m_listeners)
    listener->onResourceListUpdate(huid, type);
}

// The sender's record comes first, before the manager's lock: the service's lock is never
// waited for while this lock is held here.
void LUM_MMS_CResourceMgr::onResourceMessage(LUM_VREN_HUid huid, LUM_CMessage &body) {
  LUM_MMS_CService *service = m_pService;
  LUM_MMS_TUserInfo record;
  if (service == nullptr || FAILED(service->getRemoteUserInfo(huid, &record)))
    return;
  unsigned int version = versionOf(record);
  LUM_CString address = mms::fromWide(record.wszIPAddress);
  ObjectLock lock(this);
  // The first byte has to be the zero that buildMessage pushes; an empty body or another value is
  // ignored.
  if (body.size() == 0 || body.popByte() != 0)
    return;
  LUM_CString legacy;
  if (body.popCString(legacy) != 0)
    return;
  if (version < kVersion116) {
    NEB_CTextStore document(false), empty(false);
    // A document that cannot be loaded counts as an empty list, so the peer's earlier entries go
    // away.
    bool loaded = document.loadFromString(legacy) == 0;
    storePeerResourceList(huid, address, loaded ? document : empty);
    notifyListUpdate(huid, LUM_MMS_EResourceType_WEB_PAGE);
    return;
  }
  unsigned int count = 0;
  unsigned char *bytes = body.popDirty(count);
  // If the block cannot be popped, the stored list stays as it was, though listeners are still
  // notified below.
  if (body.error() == 0 && bytes != nullptr) {
    NEB_CTextStore document(false), empty(false);
    bool loaded = document.loadFromBuffer(NEB_CBuffer(bytes, count, true)) == 0;
    storePeerResourceList(huid, address, loaded ? document : empty);
  }
  // From this version no type name is read, and listeners hear of web pages only.
  if (version == kVersion116) {
    notifyListUpdate(huid, LUM_MMS_EResourceType_WEB_PAGE);
    return;
  }
  LUM_CString typeName;
  if (body.error() == 0)
    body.popCString(typeName);
  if (typeName == _T("Web")) {
    notifyListUpdate(huid, LUM_MMS_EResourceType_WEB_PAGE);
  } else if (typeName == _T("NetworkShare")) {
    notifyListUpdate(huid, LUM_MMS_EResourceType_NETWORK_SHARE);
  } else {
    // An empty, unreadable or unknown type name could mean either list, so both are announced.
    notifyListUpdate(huid, LUM_MMS_EResourceType_WEB_PAGE);
    notifyListUpdate(huid, LUM_MMS_EResourceType_NETWORK_SHARE);
  }
}

// A peer's "localhost" means the peer itself. Only pages a browser may open as web pages are
// kept: a peer must not hand this user a file: or script address to click.
void LUM_MMS_CResourceMgr::storePeerResourceList(LUM_VREN_HUid huid, const LUM_CString &address,
                                                 NEB_CTextStore &document) {
  std::vector<MMS_TResource> read;
  // Peers' records get 0 from the handle source, which leaves the local counter alone.
  MMS_CResourceDocument::read(document, MMS_CResourceDocument::PUBLISHED_FORM, read, [] { return 0u; });
  std::vector<MMS_TResource> kept;
  for (MMS_TResource &resource : read) {
    if (resource.type == LUM_MMS_EResourceType_WEB_PAGE) {
      // The lower-case copy is only for searching; the position found is then applied to the
      // original text, which keeps its own case.
      LUM_CString lower = resource.url;
      lower.strlwr();
      // Only the first match is replaced, and 9 is the length of the word. In a 21-character
      // address with the match at 7, the first 7 and the last 21 - 7 - 9 = 5 characters are kept.
      int at = lower.strstr(_T("localhost"));
      if (at >= 0)
        resource.url = resource.url.leftString(at) + address +
                       resource.url.rightString(resource.url.strlen() - at - 9);
      // Tested after the replacement, so that the check sees the address exactly as it will be
      // stored.
      if (!startsWith(resource.url, _T("http://")) && !startsWith(resource.url, _T("https://")))
        continue;
    }
    kept.push_back(resource);
  }
  if (PeerList *peer = findPeer(huid)) {
    // The new list replaces the old one whole, so entries the peer has withdrawn disappear.
    peer->resources = std::move(kept);
    return;
  }
  m_peers.push_back(PeerList{huid, std::move(kept)});
}

void LUM_MMS_CResourceMgr::onPeerGone(LUM_VREN_HUid huid) {
  ObjectLock lock(this);
  for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
    if (it->huid == huid) {
      // A peer has at most one entry, since storePeerResourceList reuses an existing one, so the
      // search can end here.
      m_peers.erase(it);
      return;
    }
  }
}

// The pointer leads into m_peers and holds only under the object lock, until a peer is added or
// erased.
LUM_MMS_CResourceMgr::PeerList *LUM_MMS_CResourceMgr::findPeer(LUM_VREN_HUid huid) {
  for (PeerList &peer : m_peers)
    if (peer.huid == huid)
      return &peer;
  return nullptr;
}

// ---- LUM_MMS_IResourceMgr ----

STDMETHODIMP LUM_MMS_CResourceMgr::getResourceInfo(unsigned int hResource, LUM_MMS_TSharedResource *pResource) {
  if (pResource == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  for (const MMS_TResource &resource : m_local) {
    if (resource.handle == hResource) {
      resource.toRecord(*pResource);
      return S_OK;
    }
  }
  // An unknown handle leaves the caller's record untouched.
  return resourceFailure(LUM_MMS_ERR_NO_RESOURCE);
}

STDMETHODIMP LUM_MMS_CResourceMgr::getPeerResourceInfo(unsigned int hPeer, unsigned int hResource,
                                                       LUM_MMS_TSharedResource *pResource) {
  if (pResource == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  if (PeerList *peer = findPeer(hPeer)) {
    for (const MMS_TResource &resource : peer->resources) {
      if (resource.handle == hResource) {
        resource.toRecord(*pResource);
        pResource->wszLocalDrive[0] = 0; // no connected shares on this system
        return S_OK;
      }
    }
  }
  return resourceFailure(LUM_MMS_ERR_NO_RESOURCE);
}

STDMETHODIMP LUM_MMS_CResourceMgr::getConnectedResourceInfo(unsigned int, unsigned int, LUM_MMS_TConnectedResource *pInfo) {
  if (pInfo == nullptr)
    return E_POINTER;
  // No shares are connected on this system, so the answer is the same for every peer and resource.
  return resourceFailure(LUM_MMS_ERR_NO_RESOURCE);
}

namespace {
// The caller frees the array with CoTaskMemFree. Count and list are cleared first, so an empty
// result is S_OK with 0 and null, and a failed allocation leaves them that way too. The pointers
// passed in lead into the manager's lists, so its lock must be held until the copy is done.
HRESULT recordArray(const std::vector<const MMS_TResource *> &resources, int *pResourceCount,
                    LUM_MMS_TSharedResource **pResourceList) {
  *pResourceCount = 0;
  *pResourceList = nullptr;
  if (resources.empty())
    return S_OK;
  auto *records = static_cast<LUM_MMS_TSharedResource *>(CoTaskMemAlloc(sizeof(LUM_MMS_TSharedResource) * resources.size()));
  if (records == nullptr)
    return E_OUTOFMEMORY;
  // Cleared so that whatever toRecord does not set reaches the caller as zero, not as leftover
  // memory.
  std::memset(records, 0, sizeof(LUM_MMS_TSharedResource) * resources.size());
  for (size_t i = 0; i < resources.size(); ++i)
    resources[i]->toRecord(records[i]);
  *pResourceCount = int(resources.size());
  *pResourceList = records;
  return S_OK;
}
} // namespace

STDMETHODIMP LUM_MMS_CResourceMgr::getResourceList(LUM_MMS_EResourceType eType, int *pResourceCount,
                                                   LUM_MMS_TSharedResource **pResourceList) {
  if (pResourceCount == nullptr || pResourceList == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  std::vector<const MMS_TResource *> matching;
  for (const MMS_TResource &resource : m_local)
    if (resource.type == eType)
      matching.push_back(&resource);
  return recordArray(matching, pResourceCount, pResourceList);
}

STDMETHODIMP LUM_MMS_CResourceMgr::updateResourceList(LUM_MMS_EResourceType eType, int nResourceCount,
                                                      LUM_MMS_TSharedResource *pResourceList) {
  if (nResourceCount > 0 && pResourceList == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  // All entries of this type are dropped and rebuilt from the array, so a count of 0 removes them
  // all. Entries of the other type are kept in their order, and array items of a different type
  // are ignored.
  std::vector<MMS_TResource> kept;
  for (MMS_TResource &resource : m_local)
    if (resource.type != eType)
      kept.push_back(resource);
  m_local = std::move(kept);
  for (int i = 0; i < nResourceCount; ++i)
    if (pResourceList[i].eType == eType)
      insert(MMS_TResource::fromRecord(pResourceList[i], false));
  // When saving fails, the list in memory has already changed and the caller gets the error.
  int result = broadcastResourceList(eType);
  return result == 0 ? S_OK : resourceFailure(result);
}

STDMETHODIMP LUM_MMS_CResourceMgr::unshareResource(unsigned int hResource, char *pUnshared, unsigned int *pTransaction) {
  if (pUnshared == nullptr || pTransaction == nullptr)
    return E_POINTER;
  *pUnshared = 0;
  ObjectLock lock(this);
  for (auto it = m_local.begin(); it != m_local.end(); ++it) {
    if (it->handle != hResource)
      continue;
    // A share is not removed here. The request goes to the worker, the caller gets a transaction
    // number with *pUnshared still 0, and the entry stays in the list.
    if (it->type == LUM_MMS_EResourceType_NETWORK_SHARE) {
      MMS_TShareRequest request;
      request.transaction = m_nextTransaction++;
      request.resource = hResource;
      request.requestType = LUM_MMS_EShareRequestType_REMOVE_SHARE;
      request.shareType = it->shareType;
      request.flag = true;
      *pTransaction = request.transaction;
      // Taken inside the object lock; code that needs both locks must keep this order or two
      // threads could block each other.
      std::lock_guard<std::mutex> workers(m_workerLock);
      if (m_pRequestThread)
        m_pRequestThread->postRequest(request);
      return S_OK;
    }
    // A web page needs no request, so it goes at once and *pUnshared becomes 1; the transaction
    // number is not set.
    m_local.erase(it);
    broadcastResourceList(LUM_MMS_EResourceType_WEB_PAGE);
    *pUnshared = 1;
    return S_OK;
  }
  return resourceFailure(LUM_MMS_ERR_NO_RESOURCE);
}

STDMETHODIMP LUM_MMS_CResourceMgr::getCfsShareWithEveryone(char *pValue) {
  if (pValue == nullptr)
    return E_POINTER;
  *pValue = m_pPrefs && m_pPrefs->getPreference(_T("CFSACL"), _T("0"), true) == _T("0") ? 1 : 0;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CResourceMgr::setCfsShareWithEveryone(char bValue) {
  // The stored value is the reverse of the flag: 0 means shared with everyone. It is also the
  // default, so getCfsShareWithEveryone answers 1 until something else is stored.
  if (m_pPrefs)
    m_pPrefs->setPreference(_T("CFSACL"), LUM_CString(bValue ? _T("0") : _T("1")));
  return S_OK;
}

STDMETHODIMP LUM_MMS_CResourceMgr::getCfsAcl(int *nEntries, LUM_MMS_TACLEntry **pEntries) {
  if (nEntries == nullptr || pEntries == nullptr)
    return E_POINTER;
  LUM_MMS_CService *service = m_pService;
  if (service == nullptr)
    return E_FAIL;
  // The name is a literal with its const cast away, so the callee must not write to it.
  HRESULT hr = service->getACL(LUM_VREN_EServiceIds_CFS, const_cast<LPWSTR>(u"CFS ACL"), nEntries, pEntries);
  // A failed lookup is handed on as an empty list with S_OK; only a missing service or a null
  // pointer gives an error.
  if (FAILED(hr)) {
    *nEntries = 0;
    *pEntries = nullptr;
  }
  return S_OK;
}

STDMETHODIMP LUM_MMS_CResourceMgr::setCfsAcl(int nEntries, LUM_MMS_TACLEntry *pEntries) {
  LUM_MMS_CService *service = m_pService;
  if (service == nullptr)
    return E_FAIL;
  return service->setACLContents(LUM_VREN_EServiceIds_CFS, const_cast<LPWSTR>(u"CFS ACL"), nEntries, pEntries);
}

// Peers' folders and printers are listed only where this device can connect to them.
bool LUM_MMS_CResourceMgr::passesPeerFilter(const MMS_TResource &resource, LUM_MMS_EResourceType type) const {
  if (resource.type != type)
    return false;
  bool share = resource.type == LUM_MMS_EResourceType_NETWORK_SHARE;
  if (share && resource.shareType == LUM_MMS_ENetworkShareType_FOLDER && !m_bFolderSharing)
    return false;
  return !(resource.shareType == LUM_MMS_ENetworkShareType_PRINTER && !m_bPrinterSharing);
}

// A null shareType accepts every kind of share. A peer that is not known gives an empty list with
// S_OK, not an error.
HRESULT LUM_MMS_CResourceMgr::peerList(unsigned int hPeer, LUM_MMS_EResourceType type,
                                       const LUM_MMS_ENetworkShareType *shareType, int *pResourceCount,
                                       LUM_MMS_TSharedResource **pResourceList) {
  if (pResourceCount == nullptr || pResourceList == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  std::vector<const MMS_TResource *> matching;
  if (PeerList *peer = findPeer(hPeer)) {
    for (const MMS_TResource &resource : peer->resources)
      if (passesPeerFilter(resource, type) && (shareType == nullptr || resource.shareType == *shareType))
        matching.push_back(&resource);
  }
  return recordArray(matching, pResourceCount, pResourceList);
}

STDMETHODIMP LUM_MMS_CResourceMgr::getPeerResourceList(unsigned int hPeer, LUM_MMS_EResourceType eType,
                                                       int *pResourceCount, LUM_MMS_TSharedResource **pResourceList) {
  return peerList(hPeer, eType, nullptr, pResourceCount, pResourceList);
}

STDMETHODIMP LUM_MMS_CResourceMgr::getPeerNetShareList(unsigned int hPeer, LUM_MMS_ENetworkShareType eType,
                                                       int *pResourceCount, LUM_MMS_TSharedResource **pResourceList) {
  return peerList(hPeer, LUM_MMS_EResourceType_NETWORK_SHARE, &eType, pResourceCount, pResourceList);
}

STDMETHODIMP LUM_MMS_CResourceMgr::isPeerSharingResourceType(unsigned int hPeer, LUM_MMS_EResourceType eType,
                                                             char *pSharing) {
  if (pSharing == nullptr)
    return E_POINTER;
  // Looks at the stored list without passesPeerFilter, so it can answer 1 for shares that
  // getPeerResourceList leaves out while their kind is switched off here.
  ObjectLock lock(this);
  *pSharing = 0;
  if (PeerList *peer = findPeer(hPeer))
    for (const MMS_TResource &resource : peer->resources)
      if (resource.type == eType)
        *pSharing = 1;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CResourceMgr::isPeerSharingNetshareType(unsigned int hPeer, LUM_MMS_ENetworkShareType eShareType,
                                                             char *pSharing) {
  if (pSharing == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pSharing = 0;
  if (PeerList *peer = findPeer(hPeer))
    for (const MMS_TResource &resource : peer->resources)
      if (resource.type == LUM_MMS_EResourceType_NETWORK_SHARE && resource.shareType == eShareType)
        *pSharing = 1;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CResourceMgr::addListener(LUM_MMS_IResourceMgrListener *pListener) {
  if (pListener == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  // A listener added twice is stored and called twice, and needs two removals, as removeListener
  // erases one entry at a time.
  m_listeners.push_back(CComPtr<LUM_MMS_IResourceMgrListener>(pListener));
  return S_OK;
}

STDMETHODIMP LUM_MMS_CResourceMgr::removeListener(LUM_MMS_IResourceMgrListener *pListener) {
  // Declared before the lock and therefore destroyed after it, so that a last release of the
  // listener does not run under the lock.
  CComPtr<LUM_MMS_IResourceMgrListener> removed;
  ObjectLock lock(this);
  for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
    if (it->p == pListener) {
      removed = *it;
      m_listeners.erase(it);
      return S_OK;
    }
  }
  return resourceFailure(LUM_MMS_ERR_NO_LISTENER);
}

// Asking for a handle uses it up: the counter moves on, whether or not a resource is made with it.
STDMETHODIMP LUM_MMS_CResourceMgr::getNewResourceHandle(unsigned int *pResourceHandle) {
  if (pResourceHandle == nullptr)
    return E_POINTER;
  *pResourceHandle = m_nextHandle++;
  return S_OK;
}

// The same flag decides in passesPeerFilter whether peers' folders are listed.
STDMETHODIMP LUM_MMS_CResourceMgr::isFolderSharingEnabled(char *pEnabled) {
  if (pEnabled == nullptr)
    return E_POINTER;
  *pEnabled = m_bFolderSharing ? 1 : 0;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CResourceMgr::isPrinterSharingEnabled(char *pEnabled) {
  if (pEnabled == nullptr)
    return E_POINTER;
  *pEnabled = m_bPrinterSharing ? 1 : 0;
  return S_OK;
}
