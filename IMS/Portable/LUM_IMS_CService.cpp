/*
 * Sends and receives sticky notes between peers and holds the received ones until the client
 * fetches them. A text note is one message; a note with a picture or thumbnail is a file offer,
 * tracked in m_pending from the offer until a final status. Received notes go through record,
 * which writes the history when logging is on, and queue, after which the client is notified.
 * m_pending, m_cQueue and m_deletions are shared between client calls and middleware callbacks and
 * are changed under ObjectLock; events are fired after it is released.
 */
#include "LUM_IMS_CService.h"

#include "IMS_Messages.h"
#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_CFile.h"
#include "LUM_CTime.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
const TCHAR *const kFile = _T("LUM_IMS_CService.cpp");
const TCHAR *const kClass = _T("LUM_IMS_CService");
const unsigned int TRACE_ENTRY = 0x2;
const unsigned int TRACE_CREATION = 0x80;

void trace(unsigned int mask, int line, const TCHAR *method, const TCHAR *text) {
  if ((LUM_CError::getCumulativeTraceMask() & mask) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(mask, 2, kFile, line, kClass, method, text);
}

bool given(LPWSTR text) { return text != nullptr && text[0] != 0; }

// A copy for the caller, null for an empty string.
LPWSTR taskCopy(const LUM_CString &text) {
  if (text.isEmpty())
    return nullptr;
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  const WCHAR *source = wide;
  size_t length = std::char_traits<WCHAR>::length(source);
  // The caller owns the copy and frees it with CoTaskMemFree. The extra element is for the
  // terminator: a text of three characters takes four WCHARs.
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(WCHAR) * (length + 1)));
  if (copy != nullptr)
    std::memcpy(copy, source, sizeof(WCHAR) * (length + 1));
  return copy;
}

// Leaves the note untouched and gives the caller fresh copies, so peekNextMessage can hand out the
// same note repeatedly.
void fill(const LUM_IMS_CQueuedMessage &note, LUM_IMS_TMessage *message, unsigned int *sender) {
  message->pwszText = taskCopy(note.m_cText);
  message->pwszImage = taskCopy(note.m_cPicture);
  message->pwszThumbnail = taskCopy(note.m_cThumbnail);
  message->bSenderAuthenticated = note.m_bSenderAuthenticated ? 1 : 0;
  *sender = note.m_uSender;
}

std::string pathText(const LUM_CString &path) { return std::string(static_cast<const char *>(path.mb_str())); }
} // namespace

HRESULT LUM_IMS_CService::createMembership(LUM_MMS_IService **service) {
  return CoCreateInstance(CLSID_LUM_MMS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService,
                          reinterpret_cast<void **>(service));
}

// Membership comes first because the logger is obtained from it. A failure of either fails the
// construction, while a failed registration only leaves m_bRegistered false, so FinalRelease does
// not unregister.
HRESULT LUM_IMS_CService::FinalConstruct() {
  trace(TRACE_CREATION, __LINE__, _T("FinalConstruct"), _T("initializing IMS"));
  setMajorVersion(MAJOR_VERSION);
  setMinorVersion(MINOR_VERSION);
  HRESULT hr = createMembership(&m_pMembership);
  if (SUCCEEDED(hr))
    hr = m_pMembership->getTransactionLogger(&m_pLogger);
  if (FAILED(hr)) {
    // The object is discarded: it is never registered with the middleware.
    m_pLogger.Release();
    m_pMembership.Release();
    return hr;
  }
  // Registered last: peers' callbacks may come at once, and find everything in place.
  m_bRegistered = VREN_IMiddleware::get()->registerService(this, LUM_VREN_EServiceIds_IMS) == 0;
  return hr;
}

void LUM_IMS_CService::FinalRelease() {
  // Unregistered first, with no lock held: it waits for callbacks in flight, which take the
  // lock and use what is taken down below.
  if (m_bRegistered) {
    VREN_IMiddleware::get()->unregisterService(this);
    m_bRegistered = false;
  }
  {
    ObjectLock lock(this);
    // Transfers still open are cancelled, with a different control code for each direction. Only
    // incoming ones add their files to the deletions; the files of an outgoing one came from the
    // client.
    for (auto &transfer : m_pending) {
      int result = 0;
      if (transfer->bOutgoing) {
        VREN_IMiddleware::get()->sendFileControl(this, transfer->uTransferHandle, transfer->uPeer, LUM_VREN_EFtControlCodes_CANCEL_PEER, result);
      } else {
        VREN_IMiddleware::get()->sendFileControl(this, transfer->uTransferHandle, transfer->uPeer, LUM_VREN_EFtControlCodes_CANCEL, result);
        for (const LUM_CString &file : transfer->files)
          if (!file.isEmpty())
            m_deletions.push_back(file);
      }
    }
    m_pending.clear();
    // Files of notes received without logging wait in m_deletions until now, so the client can
    // still open the paths it was given while the service lives.
    for (const LUM_CString &file : m_deletions)
      LUM_CDir::removeFile(file);
    m_deletions.clear();
    m_cQueue.clear();
    m_pLogger.Release();
    m_pMembership.Release();
  }
}

// ---- the client's methods ----

STDMETHODIMP LUM_IMS_CService::isMessageInQueue(char *bMessageInQueue) {
  if (bMessageInQueue == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *bMessageInQueue = m_cQueue.isEmpty() ? 0 : 1;
  return S_OK;
}

STDMETHODIMP LUM_IMS_CService::getNextMessage(LUM_IMS_TMessage *pMessage, unsigned int *hSender, char *bMoreMessages) {
  if (pMessage == nullptr || hSender == nullptr || bMoreMessages == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  // Counted before the note is taken: with two queued, one remains and bMoreMessages is 1; with
  // one queued it is 0.
  size_t queued = m_cQueue.size();
  std::unique_ptr<LUM_IMS_CQueuedMessage> note = m_cQueue.takeFront();
  if (!note)
    return LUM_IMS_E_QUEUE_EMPTY;
  fill(*note, pMessage, hSender);
  *bMoreMessages = queued >= 2 ? 1 : 0;
  return S_OK;
}

STDMETHODIMP LUM_IMS_CService::peekNextMessage(LUM_IMS_TMessage *pMessage, unsigned int *hSender) {
  if (pMessage == nullptr || hSender == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  // The pointer still belongs to the queue, so the lock must be held until fill has copied the
  // note.
  const LUM_IMS_CQueuedMessage *note = m_cQueue.front();
  if (note == nullptr)
    return LUM_IMS_E_QUEUE_EMPTY;
  fill(*note, pMessage, hSender);
  return S_OK;
}

STDMETHODIMP LUM_IMS_CService::userCanViewEnhancedMsgs(unsigned int hRemoteUser, char *pbEnhancedMsgs) {
  if (pbEnhancedMsgs == nullptr)
    return E_POINTER;
  *pbEnhancedMsgs = 0;
  LUM_MMS_TUserInfo info = {};
  // A user whose profile cannot be read counts as unable to view enhanced notes; the call itself
  // still succeeds.
  if (!m_pMembership || FAILED(m_pMembership->getRemoteUserInfo(hRemoteUser, &info)))
    return S_OK;
  const LUM_MMS_TServiceInfo &entry = info.serviceProfile[LUM_VREN_EServiceIds_IMS];
  // Major version in the high half, minor in the low, so one comparison covers both: 1.9 gives
  // 0x10009 and is refused, 2.0 gives 0x20000 and passes. The limit 0x1FFFF is the highest
  // possible 1.x.
  unsigned int version = (static_cast<unsigned int>(entry.nMajorVersion) << 16) |
                         (static_cast<unsigned int>(entry.nMinorVersion) & 0xFFFF);
  *pbEnhancedMsgs = version > 0x1FFFF ? 1 : 0;
  return S_OK;
}

// Records the note, then chooses a form for each user: with files, those able to view enhanced
// notes share one file offer and the rest get the text alone, or nothing when there is no text.
// Delivery failures are not reported; apart from an entirely empty note, which does nothing, the
// result is S_OK after the same steps.
STDMETHODIMP LUM_IMS_CService::sendInstantMsg(short nUsers, unsigned int *pUsers, LPWSTR pwszText, LPWSTR pwszImage,
                                              LPWSTR pwszThumbnail) {
  bool hasText = given(pwszText), hasPicture = given(pwszImage), hasThumbnail = given(pwszThumbnail);
  if (!hasText && !hasPicture && !hasThumbnail)
    return S_OK;
  LUM_CString text = hasText ? LUM_CString(pwszText) : LUM_CString();
  LUM_CString picture = hasPicture ? LUM_CString(pwszImage) : LUM_CString();
  LUM_CString thumbnail = hasThumbnail ? LUM_CString(pwszThumbnail) : LUM_CString();
  std::vector<unsigned int> users;
  for (short i = 0; pUsers != nullptr && i < nUsers; ++i)
    users.push_back(pUsers[i]);

  // The history refers to a copy in its own dated folder, not to the client's file. If the copy
  // fails, this stays empty and the note is recorded without an image.
  LUM_CString recordedPicture;
  if (hasPicture && logging()) {
    LUM_CString stored;
    if (LUM_CFile::getUniqueFileName(pictureFolderOfToday(), _T("NEB"), picture.getFileExt(), stored) == 0 &&
        LUM_CDir::copy(picture, stored, 0) == 0)
      recordedPicture = stored;
  }
  record(SENT, users, text, recordedPicture);

  LUM_CMessage plain = IMS_writeTextMessage(text);
  if (!hasPicture && !hasThumbnail) {
    for (unsigned int user : users)
      VREN_IMiddleware::get()->sendMsg(this, user, LUM_VREN_EServiceIds_IMS, plain);
    return S_OK;
  }

  auto transfer = std::make_unique<LUM_IMS_TPendingTransfer>();
  transfer->bOutgoing = 1;
  transfer->bSenderAuthenticated = 1;
  transfer->cText = text;
  LUM_CArray<LUM_VREN_HUid> peers;
  for (unsigned int user : users) {
    char enhanced = 0;
    userCanViewEnhancedMsgs(user, &enhanced);
    if (enhanced)
      peers.add(user);
    else if (hasText)
      VREN_IMiddleware::get()->sendMsg(this, user, LUM_VREN_EServiceIds_IMS, plain);
  }
  // The file order must match the order in which the receiver pops the kinds. With both files the
  // header bytes are 3, 1, 2; read from the end they give count 2, then picture, then thumbnail,
  // so the picture has to be item 0.
  LUM_CMessage header = IMS_writeEnhancedHeader(hasPicture, hasThumbnail);
  LUM_CArray<LUM_CString> files;
  if (hasPicture)
    files.add(picture);
  if (hasThumbnail)
    files.add(thumbnail);
  for (int i = 0; i < files.getNumberOfElements(); ++i)
    transfer->files.push_back(files[i]);
  // With no capable peer nothing is offered. On success sendFiles has filled uTransferHandle, by
  // which onFileTransferStatus later finds this entry.
  bool sent = peers.getNumberOfElements() > 0 &&
              VREN_IMiddleware::get()->sendFiles(this, text, peers, files, LUM_VREN_EServiceIds_IMS, false, 0, header, transfer->uTransferHandle) == 0;
  if (!sent) {
    // No transfer will read these files, so those that are the service's to delete go now.
    for (const LUM_CString &file : transfer->files)
      removeOwnedFile(file);
    return S_OK;
  }
  ObjectLock lock(this);
  m_pending.push_back(std::move(transfer));
  return S_OK;
}

// ---- from peers ----

void LUM_IMS_CService::onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds, LUM_CMessage &message,
                                    bool peerAuthenticated) {
  LUM_CString text;
  if (IMS_readTextMessage(message, text) != 0) {
    trace(TRACE_ENTRY, __LINE__, _T("onReceiveMsg"), _T("ignoring malformed note"));
    return;
  }
  // A note the full queue would refuse is not recorded either.
  if (!roomForNote()) {
    trace(TRACE_ENTRY, __LINE__, _T("onReceiveMsg"), _T("note refused: the queue is full"));
    return;
  }
  record(RECEIVED, {huid}, text, LUM_CString());
  // The lock was not held since roomForNote, so the queue may have filled meanwhile; queue checks
  // again and the client is notified only if the note went in.
  if (queue(std::make_unique<LUM_IMS_CQueuedMessage>(huid, peerAuthenticated ? 1 : 0, text, LUM_CString(),
                                                     LUM_CString())))
    Fire_onInstantMsgArrived();
}

// Answers a peer's offer of an enhanced note. An unauthenticated peer gets no answer at all,
// unlike a plain note, which is accepted with its authentication flag. An offer is accepted only
// if its header is well formed, matches the items, and a place in the queue is left; otherwise it
// is denied.
void LUM_IMS_CService::onFileTransferRequest(unsigned int transferHandle, LUM_VREN_HUid huid, bool peerAuthenticated,
                                             const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items,
                                             bool, int, LUM_CMessage &attachedMessage) {
  if (!peerAuthenticated) {
    trace(TRACE_ENTRY, __LINE__, _T("onFileTransferRequest"), _T("ignoring message from unauthenticated peer"));
    return;
  }
  auto transfer = std::make_unique<LUM_IMS_TPendingTransfer>();
  transfer->uTransferHandle = transferHandle;
  transfer->uPeer = huid;
  transfer->bSenderAuthenticated = 1;
  transfer->cText = offerText;
  bool valid = IMS_readEnhancedHeader(attachedMessage, transfer->kinds) == 0 &&
               IMS_offerMatchesHeader(transfer->kinds, items);
  int result = 0;
  bool taken = false;
  if (valid) {
    // Denied before a byte arrives when the note could not be queued: notes being received
    // count as queued already. Kept before the answer, so no status can come before it.
    ObjectLock lock(this);
    taken = roomForNote();
    if (taken) {
      // One entry per offered item; fileFinished uses the number of entries as the bound for item
      // indexes.
      for (int i = 0; i < items.getNumberOfElements(); ++i)
        transfer->extensions.push_back(items[i].m_cName.getFileExt());
      m_pending.push_back(std::move(transfer));
    }
  }
  // Sent after the lock is released; by then transfer may have been moved into m_pending, so only
  // the parameters are used.
  VREN_IMiddleware::get()->sendFileControl(this, transferHandle, huid,
                                           taken ? LUM_VREN_EFtControlCodes_ACCEPT : LUM_VREN_EFtControlCodes_DENY,
                                           result);
}

// Notes still being received have their places kept in the queue.
bool LUM_IMS_CService::roomForNote() {
  // Also called with the lock already held, from onFileTransferRequest, so the lock must allow
  // nesting. With 998 notes queued and one arriving the sum is 999 and one more fits; with two
  // arriving it is 1000 and none does. Outgoing transfers take no place.
  ObjectLock lock(this);
  size_t taken = m_cQueue.size();
  for (const auto &each : m_pending)
    taken += each->bOutgoing ? 0 : 1;
  return taken < IMS_CNoteQueue::LIMIT;
}

// Drives a pending transfer to its end. A finished file is stored, a close completes the note, and
// a cancellation or error drops it. The last two erase the entry, so any later status for that
// handle is ignored.
void LUM_IMS_CService::onFileTransferStatus(unsigned int transferHandle, LUM_VREN_HUid, bool, int item,
                                            const LUM_CString &name, const LUM_CString &path, bool,
                                            LUM_VREN_EFtStatus status, float, int &) {
  // Carries the outcome out of the locked block, so that the client's event handlers run without
  // the lock.
  bool queued = false;
  {
    ObjectLock lock(this);
    auto found = std::find_if(m_pending.begin(), m_pending.end(),
                              [&](const auto &each) { return each->uTransferHandle == transferHandle; });
    if (found == m_pending.end())
      return;
    LUM_IMS_TPendingTransfer &transfer = **found;
    switch (status) {
    case LUM_VREN_EFtStatus_CANCELLED:
    case LUM_VREN_EFtStatus_PEER_CANCELLED:
    case LUM_VREN_EFtStatus_TIMED_OUT:
    case LUM_VREN_EFtStatus_CONNECTION_ERROR:
    case LUM_VREN_EFtStatus_PEER_ERROR:
      // Files that arrived before the failure belong to no note and are marked for deletion.
      if (!transfer.bOutgoing)
        for (const LUM_CString &file : transfer.files)
          if (!file.isEmpty())
            m_deletions.push_back(file);
      m_pending.erase(found);
      break;
    case LUM_VREN_EFtStatus_FILE_FINISHED:
      if (!transfer.bOutgoing)
        fileFinished(transfer, item, name, path);
      break;
    case LUM_VREN_EFtStatus_CLOSED:
      if (!transfer.bOutgoing) {
        // Runs before the entry is erased, since the note is built from its text, kinds and files.
        // With logging off the files are only marked for deletion, because the queued note still
        // names them; with logging on they stay as part of the history.
        queued = completeIncoming(transfer);
        if (!logging())
          for (const LUM_CString &file : transfer.files)
            if (!file.isEmpty())
              m_deletions.push_back(file);
      }
      // Ends the life of what transfer refers to, so it must come after the last use.
      m_pending.erase(found);
      break;
    default:
      break;
    }
  }
  if (queued)
    Fire_onInstantMsgArrived();
}

// Moves a received file from its temporary path to a unique name and notes that name under the
// item's index. When any step fails the file is removed and no name is noted, so completeIncoming
// finds the note incomplete.
void LUM_IMS_CService::fileFinished(LUM_IMS_TPendingTransfer &transfer, int item, const LUM_CString &name,
                                    const LUM_CString &path) {
  // For two offered items, indexes 0 and 1 are taken; a file reported as item 2 or -1 is removed.
  if (item < 0 || static_cast<size_t>(item) >= transfer.extensions.size()) {
    LUM_CDir::removeFile(path);
    return;
  }
  // Only the offered name's extension is used: the stored name is always the service's own,
  // and one taken for this file alone. A name made from the temporary file's would not be: the
  // middleware may give the next file the same temporary name once this one moved away, and
  // that file would then replace this one (the thumbnail the picture).
  LUM_CString extension = name.getFileExt();
  // With logging on the file goes straight to the history folder; otherwise it stays in the folder
  // it arrived in.
  LUM_CString folder = logging() ? pictureFolderOfToday() : path.getFilePath();
  LUM_CString target;
  if (LUM_CFile::getUniqueFileName(folder, _T("NEB"), extension, target) != 0) {
    LUM_CDir::removeFile(path);
    return;
  }
  if (LUM_CDir::moveFile(path, target, true, false) != 0) {
    LUM_CDir::removeFile(path);
    LUM_CDir::removeFile(target);
    return;
  }
  // Items may finish in any order: if item 1 comes first, the list grows to two and slot 0 stays
  // empty. Hence the tests for empty names wherever the list is read.
  if (transfer.files.size() <= static_cast<size_t>(item))
    transfer.files.resize(static_cast<size_t>(item) + 1);
  transfer.files[static_cast<size_t>(item)] = target;
}

bool LUM_IMS_CService::completeIncoming(LUM_IMS_TPendingTransfer &transfer) {
  size_t received = 0;
  for (const LUM_CString &file : transfer.files)
    received += file.isEmpty() ? 0 : 1;
  // The offer had one item per kind and fileFinished bounds the index, so equal counts mean every
  // slot is filled and files[i] below is in range for each kind.
  if (received != transfer.kinds.size())
    return false;
  LUM_CString picture, thumbnail;
  for (size_t i = 0; i < transfer.kinds.size(); ++i) {
    // The first file of each kind is used; a second picture, or a file of another kind, is left
    // out of the note.
    if (transfer.kinds[i] == IMS_EFileKind_IMAGE && picture.isEmpty())
      picture = transfer.files[i];
    else if (transfer.kinds[i] == IMS_EFileKind_THUMBNAIL && thumbnail.isEmpty())
      thumbnail = transfer.files[i];
  }
  record(RECEIVED, {transfer.uPeer}, transfer.cText, picture);
  return queue(std::make_unique<LUM_IMS_CQueuedMessage>(transfer.uPeer, transfer.bSenderAuthenticated, transfer.cText,
                                                        picture, thumbnail));
}

// ---- helpers ----

bool LUM_IMS_CService::queue(std::unique_ptr<LUM_IMS_CQueuedMessage> note) {
  ObjectLock lock(this);
  if (m_cQueue.append(std::move(note)))
    return true;
  trace(TRACE_ENTRY, __LINE__, _T("queue"), _T("note refused: the queue is full"));
  return false;
}

// Asked anew at each call, so a changed setting applies from then on. A missing logger or a failed
// query counts as off.
bool LUM_IMS_CService::logging() {
  char enabled = 0;
  return m_pLogger && SUCCEEDED(m_pLogger->isLoggingEnabled(LUM_MMS_ETransactionType_STICKY_NOTE, &enabled)) &&
         enabled != 0;
}

LUM_CString LUM_IMS_CService::pictureFolderOfToday() {
  LPWSTR history = nullptr;
  LUM_CString folder;
  if (m_pLogger && SUCCEEDED(m_pLogger->getHistoryDir(&history)) && history != nullptr)
    folder = LUM_CString(history);
  // Frees the string the logger allocated; CoTaskMemFree accepts null, so the failure path needs
  // no test.
  CoTaskMemFree(history);
  SYSTEMTIME now = {};
  LUM_CTime::GetCurrentTime().GetLocalTime(now);
  LUM_CString date;
  // Month and day are padded to two digits, so month 3, day 7 ends in -03-07 and the folders sort
  // by date.
  date.sprintf(_T("%d-%02d-%02d"), int(now.wYear), int(now.wMonth), int(now.wDay));
  folder = folder + _T("/Sticky Notes/Images/") + date;
  if (LUM_CDir::testPathExists(folder) != 0) {
    // The error_code form does not throw on failure. The folder name is returned regardless, and a
    // caller notices when it cannot create its file there.
    std::error_code error;
    std::filesystem::create_directories(pathText(folder), error);
  }
  return folder;
}

LUM_CString LUM_IMS_CService::preferredName(unsigned int huid) {
  LPWSTR name = nullptr;
  LUM_CString text;
  if (m_pMembership && SUCCEEDED(m_pMembership->getPreferredUserName(huid, &name)) && name != nullptr)
    text = LUM_CString(name);
  CoTaskMemFree(name);
  return text;
}

// Writes one history entry and does nothing when logging is off. Peers without a known name are
// left out, so the names A, unknown, C become "A, C". The picture must already lie in the dated
// history folder.
void LUM_IMS_CService::record(EDirection direction, const std::vector<unsigned int> &peers, const LUM_CString &text,
                              const LUM_CString &picture) {
  if (!logging())
    return;
  LUM_CString names;
  for (unsigned int peer : peers) {
    LUM_CString name = preferredName(peer);
    if (name.isEmpty())
      continue;
    if (!names.isEmpty())
      names += _T(", ");
    names += name;
  }
  LUM_CString own = preferredName(LUM_VREN_HUID_LOCAL);
  LUM_CString image;
  // Keeps the last two parts of the path, making it relative to the history's note folder: a
  // picture x.png in the dated folder D is entered as Images/D/x.png.
  if (!picture.isEmpty())
    image = LUM_CString(_T("Images/")) + picture.getFilePath().getFileName() + _T("/") + picture.getFileName();
  CComPtr<LUM_MMS_ITransaction> transaction;
  if (FAILED(m_pLogger->getNewTransaction(&transaction)) || !transaction)
    return;
  auto add = [&](const WCHAR *attribute, const LUM_CString &value) {
    // The buffer is a named local so that the text outlives the addAttribute call.
    LUM_CCharBuffer<WCHAR> wide = value.wc_str();
    transaction->addAttribute(const_cast<LPWSTR>(attribute), const_cast<LPWSTR>(static_cast<const WCHAR *>(wide)));
  };
  add(u"From", direction == SENT ? own : names);
  add(u"To", direction == SENT ? names : own);
  add(u"Message", text);
  add(u"Image", image);
  m_pLogger->logTransaction(LUM_MMS_ETransactionType_STICKY_NOTE, transaction);
}

// The client gave these files; only copies in the application's temporary folder are the
// service's to delete.
void LUM_IMS_CService::removeOwnedFile(const LUM_CString &path) {
  LUM_CString temp;
  LUM_CApp::getInstance()->getAppTempDir(temp);
  if (temp.isEmpty())
    return;
  std::error_code error;
  // Both paths are resolved first, so that ".." parts and links cannot make a file outside the
  // folder look like one inside it. If either cannot be resolved, nothing is deleted.
  std::filesystem::path folder = std::filesystem::weakly_canonical(pathText(temp), error);
  if (error)
    return;
  std::filesystem::path file = std::filesystem::weakly_canonical(pathText(path), error);
  if (error)
    return;
  // Compares whole path components: for the folder /t/a, the file /t/a/x.png matches to the
  // folder's end and is deleted, while /t/ab/x.png differs at the second name and is kept. The
  // folder itself has nothing left over and is kept too.
  auto mismatch = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  if (mismatch.first == folder.end() && mismatch.second != file.end())
    LUM_CDir::removeFile(path);
}

// Call without holding the lock; the sinks are client code and may call back into the service.
void LUM_IMS_CService::Fire_onInstantMsgArrived() {
  FireEach<_LUM_IMS_IServiceEvents>([](_LUM_IMS_IServiceEvents *sink) { return sink->onInstantMsgArrived(); });
}
