// The shared folder: the access check, listings cut into messages, fetches and the replies
// a device receives for its own requests.
#include "LUM_FTS_CService.h"

#include "FTS_PeerPaths.h"
#include "FTS_Text.h"
#include "LUM_CDir.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {
// checkAccess and both access list methods must use this same name, or the list the user edits
// would not be the one peers are checked against. The const_casts are there only because the
// interface takes LPWSTR.
const WCHAR kFolderSharingAcl[] = u"Folder Sharing ACL";

// Turns an entry read from a message into the form the events hand to clients. Fields not set
// here, such as the milliseconds, stay 0; isSameTime compares only down to the second.
LUM_FTS_TFileShareInfo shareInfoOf(const FTS_TListEntry &entry) {
  LUM_FTS_TFileShareInfo info = {};
  info.isDir = entry.isDir;
  info.hasSubFolder = entry.hasSubFolder;
  info.lFileSize = static_cast<unsigned int>(entry.size);
  FTS_copyName(info.wszFileName, entry.name);
  info.sLastAccessTime.wYear = static_cast<WORD>(entry.year);
  info.sLastAccessTime.wMonth = static_cast<WORD>(entry.month);
  info.sLastAccessTime.wDay = static_cast<WORD>(entry.day);
  info.sLastAccessTime.wHour = static_cast<WORD>(entry.hour);
  info.sLastAccessTime.wMinute = static_cast<WORD>(entry.minute);
  info.sLastAccessTime.wSecond = static_cast<WORD>(entry.second);
  info.status = static_cast<LUM_FTS_EFileStatus>(entry.status);
  return info;
}

// A regular file below the shared folder that can be opened without following a link.
enum EFetch { FETCH_OK, FETCH_NOT_FOUND, FETCH_IN_USE };
// Decides for one name asked by a peer whether it can be sent, and fills path with the local file.
// The path is only of use when the result is FETCH_OK.
EFetch fetchable(const std::string &sharedFolder, const LUM_CString &name, std::string &path) {
  std::vector<std::string> parts;
  // An empty list of parts would mean the shared folder itself, which is no file to send.
  if (!FTS_splitPeerName(name, false, parts) || parts.empty() || !FTS_pathBelow(sharedFolder, parts, path))
    return FETCH_NOT_FOUND;
  struct stat entry {};
  // lstat looks at the link and not at its target, so a link counts as not found, like a folder or
  // a device.
  if (lstat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode))
    return FETCH_NOT_FOUND;
  // Opened only as a test. O_NOFOLLOW also covers a link put there after the lstat. Whatever the
  // reason for a failure, a file that exists but does not open is reported as in use.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return FETCH_IN_USE;
  close(fd);
  return FETCH_OK;
}
} // namespace

// ---- the client's requests ----

STDMETHODIMP LUM_FTS_CService::getSharedFileList(unsigned int hUser, LPWSTR pSharedFolderName, char bFolderOnly) {
  ObjectLock lock(this);
  // The peer's listing is taken only in answer to a request of this device.
  if (VREN_IMiddleware::get()->sendMsg(this, hUser, LUM_VREN_EServiceIds_FTS,
                                       FTS_writeListRequest(bFolderOnly != 0, FTS_text(pSharedFolderName))) != 0) {
    // The call succeeds all the same; the answer tells the client (a peer that has just left).
    fireListingLost(hUser);
    return S_OK;
  }
  // Noted only after a successful send, or the client would be told twice. A quick reply cannot
  // overtake this line, because onReceiveMsg waits for the lock held here.
  m_listRequests.push_back(hUser);
  return S_OK;
}

// Sends an empty list with USER_OFFLINE as status. It is used when the request could not be sent
// and when the peer goes away before it has answered. The folder name is an empty string and not
// null.
void LUM_FTS_CService::fireListingLost(unsigned int huid) {
  std::u16string none;
  FireEach<_LUM_FTS_IServiceEvents>([&](_LUM_FTS_IServiceEvents *sink) {
    return sink->onSharedFileListUpdate(huid, 0, nullptr, LUM_FTS_EFileShareStatus_USER_OFFLINE, none.data(), 0);
  });
}

// Keeps two forms of each name: the full one goes to the peer, and the bare file name waits in
// m_outstandingGets for the peer's offer.
STDMETHODIMP LUM_FTS_CService::getSharedFiles(unsigned int nMemberId, short nFiles, short **ppFiles) {
  ObjectLock lock(this);
  std::vector<LUM_CString> names, fileNames;
  for (short i = 0; ppFiles != nullptr && i < nFiles; ++i) {
    LUM_CString name = FTS_text(reinterpret_cast<const WCHAR *>(ppFiles[i]));
    names.push_back(name);
    std::string text = FTS_utf8(name);
    // Either separator ends the folder part, so "docs\\a.txt" and "docs/a.txt" both wait as
    // "a.txt"; a name without a separator is kept whole.
    size_t slash = text.find_last_of("/\\");
    fileNames.push_back(FTS_fromUtf8(slash == std::string::npos ? text : text.substr(slash + 1)));
  }
  // The peer's offer of these files is taken as its answer only while this request waits.
  m_outstandingGets.emplace_back(nMemberId, fileNames);
  // Sent after the request is noted, so the entry is there when the offer arrives. If the peer
  // leaves instead, onUserStatus removes it.
  VREN_IMiddleware::get()->sendMsg(this, nMemberId, LUM_VREN_EServiceIds_FTS, FTS_writeGetFiles(names));
  return S_OK;
}

// ---- from peers ----

void LUM_FTS_CService::onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                                    bool peerAuthenticated) {
  // Messages from a peer that has not been authenticated are dropped before anything in them is
  // read.
  if (!peerAuthenticated)
    return;
  ObjectLock lock(this);
  int type = -1;
  // Reading the type leaves the message at the fields of that type, which the handler chosen below
  // goes on to read.
  if (FTS_readType(message, type) != 0)
    return;
  switch (type) {
  case FTS_EMsgType_LIST_REQUEST:
    answerListRequest(huid, sourceServiceId, message);
    break;
  case FTS_EMsgType_GET_FILES:
    answerGetFiles(huid, sourceServiceId, message);
    break;
  // Both kinds have the same layout; the type is passed on because only a LIST_REPLY ends the
  // listing.
  case FTS_EMsgType_LIST_REPLY:
  case FTS_EMsgType_LIST_PART:
    receiveListing(huid, type, message);
    break;
  case FTS_EMsgType_SHARE_ERROR:
    receiveShareError(huid, message);
    break;
  case FTS_EMsgType_PUT_REFUSED:
    receivePutRefused(huid, message);
    break;
  default:
    break;
  }
}

// Asked anew for each listing and fetch, so a changed setting counts from the next request.
// Whatever cannot be found out counts as a refusal: no folder, no membership service, or a failed
// call to it.
LUM_FTS_EFileShareStatus LUM_FTS_CService::checkAccess(unsigned int huid) {
  if (m_cSharedFolder.isEmpty() || LUM_CDir::testPathExists(m_cSharedFolder) != 0 || !m_pMembership)
    return LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS;
  char enabled = 0;
  if (FAILED(m_pMembership->getEnableSharedFiles(&enabled)) || !enabled)
    return LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS;
  // Comes after the general switch, so sharing with everyone opens nothing while folder sharing is
  // off.
  if (m_bSharedWithEveryone)
    return LUM_FTS_EFileShareStatus_FOLDER_OK;
  char inList = 0;
  if (FAILED(m_pMembership->checkUserInACL(LUM_VREN_EServiceIds_FTS, const_cast<LPWSTR>(kFolderSharingAcl), huid,
                                           &inList)) ||
      !inList)
    return LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS;
  return LUM_FTS_EFileShareStatus_FOLDER_OK;
}

// The folder's access list is the membership service's list of this service, the one
// checkAccess asks: what the options page shows and changes is what peers meet. A list never
// written is an empty one.
STDMETHODIMP LUM_FTS_CService::getSharedFolderACL(int *nEntries, LUM_MMS_TACLEntry **pEntries) {
  if (nEntries == nullptr || pEntries == nullptr)
    return E_POINTER;
  *nEntries = 0;
  *pEntries = nullptr;
  ObjectLock lock(this);
  if (!m_pMembership)
    return E_FAIL;
  LPWSTR name = const_cast<LPWSTR>(kFolderSharingAcl);
  HRESULT result = m_pMembership->getACL(LUM_VREN_EServiceIds_FTS, name, nEntries, pEntries);
  // A failure is turned into an empty list only when the service confirms that no list exists;
  // other failures reach the caller as they are.
  char exists = 0;
  if (FAILED(result) && SUCCEEDED(m_pMembership->doesACLExist(LUM_VREN_EServiceIds_FTS, name, &exists)) && !exists)
    return S_OK;
  return result;
}

STDMETHODIMP LUM_FTS_CService::setSharedFolderACL(int nEntries, LUM_MMS_TACLEntry *pEntries) {
  // A null pointer is allowed together with 0 entries, which is how the list is emptied.
  if (nEntries < 0 || (nEntries > 0 && pEntries == nullptr))
    return E_INVALIDARG;
  ObjectLock lock(this);
  if (!m_pMembership)
    return E_FAIL;
  return m_pMembership->setACLContents(LUM_VREN_EServiceIds_FTS, const_cast<LPWSTR>(kFolderSharingAcl), nEntries,
                                       pEntries);
}

// Tells whether the peer understands LIST_PART. An unknown peer or a failed query counts as no, so
// it gets a single LIST_REPLY.
bool LUM_FTS_CService::partialListingsAllowed(unsigned int huid) {
  LUM_MMS_TUserInfo info = {};
  if (!m_pMembership || FAILED(m_pMembership->getRemoteUserInfo(huid, &info)))
    return false;
  const LUM_MMS_TServiceInfo &entry = info.serviceProfile[LUM_VREN_EServiceIds_FTS];
  unsigned int version = (static_cast<unsigned int>(entry.nMajorVersion) << 16) |
                         (static_cast<unsigned int>(entry.nMinorVersion) & 0xFFFF);
  // The major version sits above the low 16 bits: 2.0 gives 0x20000 and passes, while 1.5 gives
  // 0x10005 and does not. So the test means major version 2 or higher.
  return version > 0x1FFFF;
}

// Answers with a chain of LIST_PART messages closed by a LIST_REPLY, or with a single LIST_REPLY.
// A refusal is an empty LIST_REPLY too, so the asking side can end its request in each case.
void LUM_FTS_CService::answerListRequest(unsigned int huid, LUM_VREN_EServiceIds source, LUM_CMessage &message) {
  LUM_CString folder;
  unsigned char foldersOnly = 0;
  if (FTS_readListRequest(message, folder, foldersOnly) != 0)
    return;
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  bool partial = partialListingsAllowed(huid);
  FTS_TListHeader header;
  header.foldersOnly = foldersOnly;
  // Set before the checks, so a refused peer and one that asked for a missing folder get the same
  // status and cannot tell the two apart.
  header.status = LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND;
  auto sendError = [&]() {
    LUM_CMessage reply;
    header.listed = 0;
    header.count = 0;
    header.type = FTS_EMsgType_LIST_REPLY;
    FTS_pushListHeader(reply, header);
    middleware->sendMsg(this, huid, source, reply);
  };
  if (checkAccess(huid) != LUM_FTS_EFileShareStatus_FOLDER_OK) {
    sendError();
    return;
  }
  // Filled in after the access check, so a refused peer does not learn whether the folder is
  // writeable.
  header.writeable = m_bWriteable;
  header.shownFolder = folder.isEmpty() ? LUM_CString(_T("\\")) : folder;
  std::vector<std::string> parts;
  std::string path;
  struct stat entry {};
  // The order counts: path is filled by FTS_pathBelow before lstat uses it. As lstat does not
  // follow links, a link to a folder is answered as not found.
  if (!FTS_splitPeerName(folder, true, parts) || !FTS_pathBelow(FTS_utf8(m_cSharedFolder), parts, path) ||
      lstat(path.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode)) {
    sendError();
    return;
  }
  std::vector<FTS_TListEntry> entries = FTS_listFolder(path, foldersOnly != 0);
  size_t count = entries.size(), i = 0;
  header.listed = 1;
  header.status = LUM_FTS_EFileShareStatus_FOLDER_OK;
  // Runs at least once, so an empty folder also gets its LIST_REPLY, with count 0 but listed set
  // to 1, which tells it from a refusal.
  do {
    LUM_CMessage reply;
    int j = 0;
    while (i < count) {
      FTS_pushListEntry(reply, entries[i]);
      ++i;
      ++j;
      // Tested after the entry is added, so a message can pass LISTING_CHUNK by part of one entry,
      // and each message holds at least one entry while some remain. That keeps the outer loop
      // moving.
      if (reply.size() >= LISTING_CHUNK)
        break;
    }
    header.count = j;
    bool more = i < count && partial;
    header.type = more ? FTS_EMsgType_LIST_PART : FTS_EMsgType_LIST_REPLY;
    // Percent of entries sent so far: 100 of 250 gives 40. The closing message carries 0, as its
    // type already says that the listing is complete.
    header.progress = more ? static_cast<int>(i * 100 / count) : 0;
    // Pushed after the entries, as count and type are known only now; receiveListing reads the
    // header first and then count entries.
    FTS_pushListHeader(reply, header);
    middleware->sendMsg(this, huid, source, reply);
  } while (i < count && partial);
}

// One request can bring up to three answers: an error naming the files not found, one transfer
// with all files that can be sent, and an error naming those in use.
void LUM_FTS_CService::answerGetFiles(unsigned int huid, LUM_VREN_EServiceIds source, LUM_CMessage &message) {
  std::vector<LUM_CString> names;
  if (FTS_readGetFiles(message, names) != 0)
    return;
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  if (checkAccess(huid) != LUM_FTS_EFileShareStatus_FOLDER_OK) {
    // The refusal goes out as an empty listing header, which takeListingRequest on the asking side
    // matches to the waiting fetch.
    FTS_TListHeader header;
    header.status = LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS;
    LUM_CMessage reply;
    FTS_pushListHeader(reply, header);
    middleware->sendMsg(this, huid, source, reply);
    return;
  }
  // Errors name the files as the peer asked for them; only the send list holds local paths.
  std::vector<LUM_CString> notFound, inUse, sendList;
  std::string shared = FTS_utf8(m_cSharedFolder);
  for (const LUM_CString &name : names) {
    std::string path;
    switch (fetchable(shared, name, path)) {
    case FETCH_OK:
      sendList.push_back(FTS_fromUtf8(path));
      break;
    case FETCH_IN_USE:
      inUse.push_back(name);
      break;
    default:
      notFound.push_back(name);
      break;
    }
  }
  if (!notFound.empty())
    middleware->sendMsg(this, huid, source,
                        FTS_writeShareError(LUM_FTS_EFileShareStatus_FILES_NOT_FOUND, notFound, false));
  if (!sendList.empty()) {
    unsigned int handle = 0;
    // All files go in one transaction to this one peer. The handle is not kept here, since the
    // peer asked for the files and no client waits for it.
    startTransfer({huid}, sendList, LUM_CString(), GET_FILES_TIMEOUT, &handle);
  }
  if (!inUse.empty())
    middleware->sendMsg(this, huid, source, FTS_writeShareError(LUM_FTS_EFileShareStatus_FILES_IN_USE, inUse, false));
}

// Moves the parts gathered so far out of m_partials, so the caller owns them and has to put them
// back if more are to come. Returns null when nothing has been gathered from the peer.
std::unique_ptr<FTS_Listing> LUM_FTS_CService::takePartial(unsigned int huid) {
  for (auto it = m_partials.begin(); it != m_partials.end(); ++it) {
    if (it->first == huid) {
      std::unique_ptr<FTS_Listing> listing = std::move(it->second);
      m_partials.erase(it);
      return listing;
    }
  }
  return nullptr;
}

void LUM_FTS_CService::dropPartials(unsigned int huid) {
  m_partials.erase(std::remove_if(m_partials.begin(), m_partials.end(),
                                  [&](const auto &each) { return each.first == huid; }),
                   m_partials.end());
}

void LUM_FTS_CService::updateListingCache(unsigned int, unsigned char, FTS_Listing &) {}

// A listing message is this device's to take only while it waits for one from that peer: a
// LIST_PART keeps the request open, a LIST_REPLY ends it. A refused GET_FILES is answered
// with an empty LIST_REPLY too, which ends that request instead.
bool LUM_FTS_CService::takeListingRequest(unsigned int huid, int type, const FTS_TListHeader &header) {
  // Requests are counted and not told apart by folder: with two waiting for the same peer, a
  // LIST_PART leaves both and a LIST_REPLY removes one.
  auto request = std::find(m_listRequests.begin(), m_listRequests.end(), huid);
  if (request != m_listRequests.end()) {
    if (type == FTS_EMsgType_LIST_REPLY)
      m_listRequests.erase(request);
    return true;
  }
  // With no listing asked for, only an empty, unlisted LIST_REPLY can still be meant for this
  // device, as the refusal of a fetch. Anything else was not asked for and is ignored.
  if (type != FTS_EMsgType_LIST_REPLY || header.count > 0 || header.listed)
    return false;
  auto get = std::find_if(m_outstandingGets.begin(), m_outstandingGets.end(),
                          [&](const auto &each) { return each.first == huid; });
  if (get == m_outstandingGets.end())
    return false;
  // Removes the oldest fetch waiting for this peer, as new ones are added at the end.
  m_outstandingGets.erase(get);
  return true;
}

// Reads the whole message before touching any state, checks that it was asked for, and then adds
// its entries to the parts already held for the peer. A LIST_PART is stored again and reported as
// progress; a LIST_REPLY hands the full list to the client.
void LUM_FTS_CService::receiveListing(unsigned int huid, int type, LUM_CMessage &message) {
  FTS_TListHeader header;
  std::vector<FTS_TListEntry> entries;
  // A reply that promises more than it holds is dropped with what came before it, and leaves
  // the request waiting.
  bool valid = FTS_readListHeader(message, type, header) == 0;
  for (int i = 0; valid && i < header.count; ++i) {
    FTS_TListEntry entry;
    valid = FTS_readListEntry(message, entry) == 0;
    entries.push_back(entry);
  }
  if (!valid) {
    dropPartials(huid);
    return;
  }
  // Comes after the reading, so a damaged message does not use up the request.
  if (!takeListingRequest(huid, type, header))
    return;
  std::unique_ptr<FTS_Listing> listing = takePartial(huid);
  if (!listing)
    listing = std::make_unique<FTS_Listing>();
  listing->folder = header.shownFolder;
  std::u16string shown = FTS_wide(header.shownFolder);
  // The list pointer given to the sinks points into the listing owned by this method, so it is
  // valid only during the event.
  auto fireList = [&](int size, LUM_FTS_TFileShareInfo *list) {
    LUM_FTS_EFileShareStatus status = static_cast<LUM_FTS_EFileShareStatus>(header.status);
    FireEach<_LUM_FTS_IServiceEvents>([&](_LUM_FTS_IServiceEvents *sink) {
      return sink->onSharedFileListUpdate(huid, size, list, status, shown.data(),
                                          static_cast<char>(header.writeable));
    });
  };
  if (header.count < 1) {
    updateListingCache(huid, header.listed, *listing);
    fireList(0, nullptr);
    return;
  }
  // Past MAX_LISTING_ENTRIES further entries are dropped without an error, which bounds the memory
  // one peer can take up however many parts it sends.
  for (const FTS_TListEntry &entry : entries)
    if (listing->entries.size() < MAX_LISTING_ENTRIES)
      listing->entries.push_back(shareInfoOf(entry));
  if (type == FTS_EMsgType_LIST_PART) {
    // Keeps at most one gathered listing per peer, which takePartial relies on, as it returns the
    // first it finds.
    dropPartials(huid);
    m_partials.emplace_back(huid, std::move(listing));
    // The parts are stored before the event goes out, so a sink that calls back into the service
    // finds them in place.
    int progress = header.progress;
    FireEach<_LUM_FTS_IServiceEvents>(
        [&](_LUM_FTS_IServiceEvents *sink) { return sink->onSharedFileListProgress(huid, progress); });
    return;
  }
  // A listing of folders alone lacks the files, so it is not passed on as the complete content of
  // the folder.
  if (!header.foldersOnly)
    updateListingCache(huid, header.listed, *listing);
  // The size covers the parts gathered earlier as well: two parts of 80 entries and a reply of 40
  // are reported as 200.
  fireList(static_cast<int>(listing->entries.size()), listing->entries.data());
}

void LUM_FTS_CService::receiveShareError(unsigned int huid, LUM_CMessage &message) {
  int status = 0;
  unsigned char normal = 0;
  std::vector<LUM_CString> names;
  if (FTS_readShareError(message, status, normal, names) != 0)
    return;
  // Only the two errors that answerGetFiles sends are passed on; another status from a peer does
  // not reach the client.
  if (status != LUM_FTS_EFileShareStatus_FILES_NOT_FOUND && status != LUM_FTS_EFileShareStatus_FILES_IN_USE)
    return;
  std::vector<std::u16string> wide;
  for (const LUM_CString &name : names)
    wide.push_back(FTS_wide(name));
  // Filled only once wide is complete: a string added later could move the others in memory and
  // leave these pointers dangling. Both vectors must last until the sinks have returned.
  std::vector<LPWSTR> pointers;
  for (std::u16string &each : wide)
    pointers.push_back(each.data());
  short count = static_cast<short>(pointers.size());
  FireEach<_LUM_FTS_IServiceEvents>([&](_LUM_FTS_IServiceEvents *sink) {
    return sink->onSharedFileTransactionError(static_cast<LUM_FTS_EFileShareStatus>(status), huid, count,
                                              pointers.data(), static_cast<char>(normal));
  });
}

// The handle names a transaction of this device, so it is taken only if that transaction exists,
// is a sending one, and includes the peer that refuses. A peer can thus end only its own share of
// it.
void LUM_FTS_CService::receivePutRefused(unsigned int huid, LUM_CMessage &message) {
  unsigned int handle = 0;
  if (FTS_readPutRefused(message, handle) != 0)
    return;
  TransactionPtr transaction = holdTransaction(findTransaction(handle));
  if (!transaction || transaction->receiver)
    return;
  LUM_FTS_TPeerTransfer *peer = findPeer(*transaction, huid);
  if (peer == nullptr)
    return;
  // Marked before the event, so a sink that asks about transfers already finds this peer finished,
  // and checkCompletion can count it.
  peer->done = 1;
  fireUpdate(*transaction, huid, -1, LUM_CString(), LUM_CString(), LUM_FTS_EStatus_FOLDER_NO_ACCESS, 0);
  // A sink may have ended or removed the transaction during the event. The shared pointer keeps
  // the object alive, but completion is checked only if it is still in the list.
  if (isCurrent(transaction.get()))
    checkCompletion(transaction.get());
}
