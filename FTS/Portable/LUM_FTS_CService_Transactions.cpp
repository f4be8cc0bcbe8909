// Transactions: sending, answering offers, placing received files, status reports, e-mail.
#include "LUM_FTS_CService.h"

#include "FTS_MailProgram.h"
#include "FTS_PeerPaths.h"
#include "FTS_Text.h"
#include "LUM_CDir.h"
#include "LUM_CFile.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <algorithm>
#include <filesystem>

namespace {
std::vector<LUM_FTS_TRequestInfo> requestInfos(LUM_CArray<LUM_VREN_TFtFileInfo> &items) {
  std::vector<LUM_FTS_TRequestInfo> infos(static_cast<size_t>(items.getNumberOfElements()));
  for (int i = 0; i < items.getNumberOfElements(); ++i) {
    LUM_FTS_TRequestInfo &info = infos[static_cast<size_t>(i)];
    info = LUM_FTS_TRequestInfo();
    info.lFileSize = items[i].m_uSize;
    FTS_copyName(info.wszFileName, items[i].m_cName);
    info.bIsDir = items[i].m_bIsFolder ? 1 : 0;
  }
  return infos;
}

LUM_CString fileNamePart(const LUM_CString &path) {
  std::string text = FTS_utf8(path);
  size_t slash = text.find_last_of("/\\");
  return FTS_fromUtf8(slash == std::string::npos ? text : text.substr(slash + 1));
}

unsigned int percentOf(float fraction) { return static_cast<unsigned int>(fraction * 100.0f); }
} // namespace

LUM_FTS_TTransaction *LUM_FTS_CService::findTransaction(unsigned int handle) {
  for (const TransactionPtr &transaction : m_transactions)
    if (transaction->handle == handle && !transaction->finished)
      return transaction.get();
  return nullptr;
}

LUM_FTS_CService::TransactionPtr LUM_FTS_CService::findByTransferHandle(unsigned int transferHandle) {
  for (const TransactionPtr &transaction : m_transactions)
    if (transaction->transferHandle == transferHandle && !transaction->finished)
      return transaction;
  return nullptr;
}

LUM_FTS_CService::TransactionPtr LUM_FTS_CService::holdTransaction(const LUM_FTS_TTransaction *transaction) {
  for (const TransactionPtr &each : m_transactions)
    if (each.get() == transaction)
      return each;
  return nullptr;
}

bool LUM_FTS_CService::isCurrent(const LUM_FTS_TTransaction *transaction) {
  TransactionPtr held = holdTransaction(transaction);
  return held && !held->finished;
}

LUM_FTS_TPeerTransfer *LUM_FTS_CService::findPeer(LUM_FTS_TTransaction &transaction, unsigned int huid) {
  for (LUM_FTS_TPeerTransfer &peer : transaction.peers)
    if (peer.peer == huid)
      return &peer;
  return nullptr;
}

void LUM_FTS_CService::removeTransaction(LUM_FTS_TTransaction *transaction) {
  m_transactions.erase(std::remove_if(m_transactions.begin(), m_transactions.end(),
                                      [&](const TransactionPtr &each) { return each.get() == transaction; }),
                       m_transactions.end());
}

// A receiving transfer is named by its peer, a sending one by the peer to act on (or none).
void LUM_FTS_CService::control(const LUM_FTS_TTransaction &transaction, unsigned int huid,
                               LUM_VREN_EFtControlCodes code) {
  int result = 0;
  VREN_IMiddleware::get()->sendFileControl(this, transaction.transferHandle, huid, code, result);
}

// ---- sending ----

STDMETHODIMP LUM_FTS_CService::startTransaction(short nUsers, unsigned int *pUsers, short nFiles, LPWSTR *ppFiles,
                                                LPWSTR pMessage, unsigned int *hTransaction) {
  if (hTransaction == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *hTransaction = 0;
  std::vector<unsigned int> peers;
  for (short i = 0; pUsers != nullptr && i < nUsers; ++i)
    peers.push_back(pUsers[i]);
  std::vector<LUM_CString> sendList, failed;
  for (short i = 0; ppFiles != nullptr && i < nFiles; ++i) {
    LUM_CString path = FTS_text(ppFiles[i]);
    if (LUM_CDir::testPathExists(path) == 0) {
      sendList.push_back(path);
      continue;
    }
    LUM_CFile file;
    if (file.openReadOnly(path) == 0) {
      file.close();
      sendList.push_back(path);
    } else {
      failed.push_back(path);
    }
  }
  HRESULT result = LUM_FTS_E_SEND_FAILED;
  if (!sendList.empty())
    result = startTransfer(peers, sendList, FTS_text(pMessage), static_cast<int>(m_uQueryTimeout), hTransaction);
  if (sendList.empty())
    return LUM_FTS_E_SEND_FAILED;
  if (!failed.empty()) {
    // Told to the local client as a shared-folder error of a normal transfer.
    LUM_CMessage error = FTS_writeShareError(LUM_FTS_EFileShareStatus_FILES_IN_USE, failed, true);
    VREN_IMiddleware::get()->sendMsg(this, LUM_VREN_HUID_LOCAL, LUM_VREN_EServiceIds_FTS, error);
  }
  return result;
}

HRESULT LUM_FTS_CService::startTransfer(const std::vector<unsigned int> &peers, const std::vector<LUM_CString> &files,
                                        const LUM_CString &message, int timeout, unsigned int *hTransaction) {
  LUM_CArray<LUM_VREN_HUid> users;
  for (unsigned int peer : peers)
    users.add(peer);
  LUM_CArray<LUM_CString> paths;
  for (const LUM_CString &file : files)
    paths.add(file);
  LUM_CMessage header = FTS_writeTransferHeader();
  unsigned int transferHandle = 0;
  const int sent = VREN_IMiddleware::get()->sendFiles(this, message, users, paths, LUM_VREN_EServiceIds_FTS,
                                                      m_bCompression == 1, timeout, header, transferHandle);
  if (sent == LUM_VREN_MESSAGE_TOO_LARGE)
    return LUM_FTS_E_OFFER_TOO_LARGE;
  if (sent != 0)
    return LUM_FTS_E_SEND_FAILED;
  auto transaction = std::make_unique<LUM_FTS_TTransaction>();
  transaction->type =
      timeout == GET_FILES_TIMEOUT ? LUM_FTS_ETransactionType_SHARED_FOLDER_GET : LUM_FTS_ETransactionType_FILE_TRANSFER;
  transaction->handle = m_uNextHandle++;
  transaction->transferHandle = transferHandle;
  transaction->message = message;
  transaction->receiveFolder = m_cReceiveFolder;
  for (const LUM_CString &file : files) {
    LUM_FTS_TFileItem item;
    item.name = file;
    transaction->files.push_back(item);
  }
  for (unsigned int peer : peers) {
    LUM_FTS_TPeerTransfer each;
    each.peer = peer;
    transaction->peers.push_back(each);
  }
  *hTransaction = transaction->handle;
  m_transactions.push_back(std::move(transaction));
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::startSharedFolderPut(unsigned int hUID, short nFiles, LPWSTR *ppFiles,
                                                    LPWSTR pMessage, LPWSTR destination,
                                                    unsigned int *hTransaction) {
  if (hTransaction == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *hTransaction = 0;
  std::vector<LUM_CString> sendList, failed;
  for (short i = 0; ppFiles != nullptr && i < nFiles; ++i) {
    LUM_CString path = FTS_text(ppFiles[i]);
    LUM_CFile file;
    if (LUM_CDir::testPathExists(path) == 0 || file.openReadOnly(path) == 0)
      sendList.push_back(path);
    else
      failed.push_back(path);
  }
  if (sendList.empty())
    return LUM_FTS_E_SEND_FAILED;
  if (!failed.empty()) {
    LUM_CMessage error = FTS_writeShareError(LUM_FTS_EFileShareStatus_FILES_IN_USE, failed, true);
    VREN_IMiddleware::get()->sendMsg(this, LUM_VREN_HUID_LOCAL, LUM_VREN_EServiceIds_FTS, error);
  }
  unsigned int handle = m_uNextHandle++;
  LUM_CArray<LUM_VREN_HUid> users;
  users.add(hUID);
  LUM_CArray<LUM_CString> paths;
  for (const LUM_CString &file : sendList)
    paths.add(file);
  LUM_CMessage header = FTS_writePutHeader(handle, FTS_text(destination));
  unsigned int transferHandle = 0;
  if (VREN_IMiddleware::get()->sendFiles(this, FTS_text(pMessage), users, paths, LUM_VREN_EServiceIds_FTS,
                                         m_bCompression == 1, static_cast<int>(m_uQueryTimeout), header,
                                         transferHandle) != 0)
    return LUM_FTS_E_PUT_FAILED;
  auto transaction = std::make_unique<LUM_FTS_TTransaction>();
  transaction->type = LUM_FTS_ETransactionType_SHARED_FOLDER_PUT;
  transaction->handle = handle;
  transaction->transferHandle = transferHandle;
  transaction->message = FTS_text(pMessage);
  transaction->receiveFolder = m_cReceiveFolder;
  for (const LUM_CString &file : sendList) {
    LUM_FTS_TFileItem item;
    item.name = file;
    transaction->files.push_back(item);
  }
  LUM_FTS_TPeerTransfer peer;
  peer.peer = hUID;
  transaction->peers.push_back(peer);
  *hTransaction = handle;
  m_transactions.push_back(std::move(transaction));
  return S_OK;
}

// ---- receiving an offer ----

// An offer with the GET_FILES time-out answers this device's request only when one is
// outstanding to that peer and names every offered item.
bool LUM_FTS_CService::takeOutstandingGet(unsigned int huid, LUM_CArray<LUM_VREN_TFtFileInfo> &items) {
  for (auto it = m_outstandingGets.begin(); it != m_outstandingGets.end(); ++it) {
    if (it->first != huid || items.getNumberOfElements() == 0)
      continue;
    bool all = true;
    for (int i = 0; i < items.getNumberOfElements() && all; ++i)
      all = !items[i].m_bIsFolder &&
            std::find(it->second.begin(), it->second.end(), items[i].m_cName) != it->second.end();
    if (all) {
      m_outstandingGets.erase(it);
      return true;
    }
  }
  return false;
}

void LUM_FTS_CService::onFileTransferRequest(unsigned int transferHandle, LUM_VREN_HUid huid, bool peerAuthenticated,
                                             const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items,
                                             bool compress, int tag, LUM_CMessage &attachedMessage) {
  ObjectLock lock(this);
  int kind = -1;
  LUM_CString destination;
  unsigned int senderHandle = 0;
  if (FTS_readTransferHeader(attachedMessage, kind, destination, senderHandle) != 0)
    return;
  if (kind == FTS_ETransferKind_PUT) {
    if (peerAuthenticated)
      receivePutOffer(transferHandle, huid, offerText, items, compress, tag, destination, senderHandle);
    return;
  }
  if (kind != FTS_ETransferKind_NORMAL)
    return;
  if (tag == GET_FILES_TIMEOUT && !peerAuthenticated)
    return;
  bool fetched = tag == GET_FILES_TIMEOUT && takeOutstandingGet(huid, items);
  auto transaction = std::make_unique<LUM_FTS_TTransaction>();
  transaction->type = fetched ? LUM_FTS_ETransactionType_SHARED_FOLDER_GET : LUM_FTS_ETransactionType_FILE_TRANSFER;
  transaction->handle = m_uNextHandle++;
  transaction->transferHandle = transferHandle;
  transaction->receiver = 1;
  transaction->message = offerText;
  transaction->receiveFolder = m_cReceiveFolder;
  for (int i = 0; i < items.getNumberOfElements(); ++i) {
    LUM_FTS_TFileItem item;
    item.size = items[i].m_uSize;
    item.name = items[i].m_cName;
    item.isFolder = items[i].m_bIsFolder ? 1 : 0;
    transaction->files.push_back(item);
  }
  LUM_FTS_TPeerTransfer peer;
  peer.peer = huid;
  transaction->peers.push_back(peer);
  unsigned int handle = transaction->handle;
  m_transactions.push_back(std::move(transaction));
  std::vector<LUM_FTS_TRequestInfo> infos = requestInfos(items);
  short count = static_cast<short>(infos.size());
  if (fetched) {
    FireEach<_LUM_FTS_IServiceEvents>([&](_LUM_FTS_IServiceEvents *sink) {
      return sink->onSharedFileTransactionStart(handle, huid, count, infos.data());
    });
    return;
  }
  std::u16string text = FTS_wide(offerText);
  FireEach<_LUM_FTS_IServiceEvents>([&](_LUM_FTS_IServiceEvents *sink) {
    return sink->onFTSTransactionQuery(handle, huid, peerAuthenticated ? 1 : 0, count, infos.data(),
                                       compress ? 1 : 0, tag, text.data());
  });
}

void LUM_FTS_CService::receivePutOffer(unsigned int transferHandle, unsigned int huid, const LUM_CString &offerText,
                                       LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress, int timeout,
                                       const LUM_CString &destination, unsigned int senderHandle) {
  std::vector<std::string> parts;
  std::string folder;
  bool allowed = checkAccess(huid) == LUM_FTS_EFileShareStatus_FOLDER_OK && m_bWriteable &&
                 FTS_splitPeerName(destination, true, parts) &&
                 FTS_pathBelow(FTS_utf8(m_cSharedFolder), parts, folder);
  if (!allowed) {
    VREN_IMiddleware::get()->sendMsg(this, huid, LUM_VREN_EServiceIds_FTS, FTS_writePutRefused(senderHandle));
    return;
  }
  auto transaction = std::make_unique<LUM_FTS_TTransaction>();
  transaction->type = LUM_FTS_ETransactionType_SHARED_FOLDER_PUT;
  transaction->handle = m_uNextHandle++;
  transaction->transferHandle = transferHandle;
  transaction->receiver = 1;
  transaction->message = offerText;
  transaction->receiveFolder = FTS_fromUtf8(FTS_withoutFinalSeparator(folder) + "/");
  for (int i = 0; i < items.getNumberOfElements(); ++i) {
    LUM_FTS_TFileItem item;
    item.size = items[i].m_uSize;
    item.name = items[i].m_cName;
    item.isFolder = items[i].m_bIsFolder ? 1 : 0;
    transaction->files.push_back(item);
  }
  LUM_FTS_TPeerTransfer peer;
  peer.peer = huid;
  transaction->peers.push_back(peer);
  unsigned int handle = transaction->handle;
  m_transactions.push_back(std::move(transaction));
  std::vector<LUM_FTS_TRequestInfo> infos = requestInfos(items);
  short count = static_cast<short>(infos.size());
  std::u16string text = FTS_wide(offerText), wideDestination = FTS_wide(destination);
  FireEach<_LUM_FTS_IServiceEvents>([&](_LUM_FTS_IServiceEvents *sink) {
    return sink->onSharedFolderPutQuery(handle, huid, count, infos.data(), compress ? 1 : 0, timeout, text.data(),
                                        wideDestination.data());
  });
}

// ---- the client's answers ----

STDMETHODIMP LUM_FTS_CService::replyTransaction(unsigned int hTransaction, LUM_FTS_EUserReply eReply,
                                                LPWSTR pwszReceiveFolder) {
  ObjectLock lock(this);
  LUM_FTS_TTransaction *transaction = findTransaction(hTransaction);
  if (transaction == nullptr || !transaction->receiver || transaction->peers.empty())
    return S_OK;
  unsigned int peer = transaction->peers.front().peer;
  switch (eReply) {
  case LUM_FTS_EUserReply_ACCEPTNORMAL: {
    LUM_CString folder = FTS_text(pwszReceiveFolder);
    if (!folder.isEmpty())
      transaction->receiveFolder = folder.rightChar() == _T('/') ? folder : folder + _T("/");
    control(*transaction, peer, LUM_VREN_EFtControlCodes_ACCEPT);
    return S_OK;
  }
  case LUM_FTS_EUserReply_ACCEPTVIAEMAIL:
    control(*transaction, peer, LUM_VREN_EFtControlCodes_ACCEPT_VIA_EMAIL);
    break;
  case LUM_FTS_EUserReply_DENY:
    control(*transaction, peer, LUM_VREN_EFtControlCodes_DENY);
    break;
  case LUM_FTS_EUserReply_TIMEOUT:
    control(*transaction, peer, LUM_VREN_EFtControlCodes_PERMISSION_TIMEOUT);
    break;
  case LUM_FTS_EUserReply_WAIT:
    control(*transaction, peer, LUM_VREN_EFtControlCodes_HOLD);
    return S_OK;
  default:
    break;
  }
  removeTransaction(transaction);
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::cancelTransaction(unsigned int hTransaction) {
  ObjectLock lock(this);
  LUM_FTS_TTransaction *transaction = findTransaction(hTransaction);
  if (transaction == nullptr)
    return S_OK;
  for (LUM_FTS_TPeerTransfer &peer : transaction->peers) {
    if (peer.emailRequest != 0 && !peer.done) {
      m_cEmailQueue.cancel(peer.emailRequest);
      peer.done = 1;
    }
  }
  // Every transfer of the handle ends, on each side.
  int result = 0;
  VREN_IMiddleware::get()->sendFileControl(this, transaction->transferHandle, 0,
                                           LUM_VREN_EFtControlCodes_CANCEL_PEER, result);
  transaction->finished = 1;
  fireFinish(*transaction);
  removeTransaction(transaction);
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::cancelTransactionWith(unsigned int hTransaction, unsigned int hUser) {
  ObjectLock lock(this);
  LUM_FTS_TTransaction *transaction = findTransaction(hTransaction);
  if (transaction == nullptr)
    return S_OK;
  LUM_FTS_TPeerTransfer *peer = findPeer(*transaction, hUser);
  if (peer == nullptr || peer->done)
    return S_OK;
  if (peer->emailRequest != 0) {
    m_cEmailQueue.cancel(peer->emailRequest);
    peer->done = 1;
  } else {
    control(*transaction, hUser, LUM_VREN_EFtControlCodes_CANCEL);
  }
  checkCompletion(transaction);
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::handleFileOverwrite(unsigned int hTransaction, LUM_FTS_EFileOverwriteOptions eOption) {
  ObjectLock lock(this);
  LUM_FTS_TTransaction *transaction = findTransaction(hTransaction);
  if (transaction == nullptr || !transaction->receiver || transaction->peers.size() != 1)
    return S_OK;
  LUM_FTS_TPeerTransfer &peer = transaction->peers.front();
  int index = peer.completedItems;
  LUM_CString name = index >= 0 && static_cast<size_t>(index) < transaction->files.size()
                         ? transaction->files[static_cast<size_t>(index)].name
                         : LUM_CString();
  switch (eOption) {
  case LUM_FTS_EFileOverwriteOptions_YESTOALL:
    peer.overwriteAll = 1;
    [[fallthrough]];
  case LUM_FTS_EFileOverwriteOptions_YES:
    if (!peer.currentPath.isEmpty() && LUM_CDir::moveFile(peer.currentPath, peer.targetPath, true, true) == 0) {
      peer.currentPath = peer.targetPath;
      control(*transaction, peer.peer, LUM_VREN_EFtControlCodes_FILE_NOT_SAVED);
      fireUpdate(*transaction, peer.peer, index, name, peer.currentPath, LUM_FTS_EStatus_FILE_FINISH, 100);
    } else {
      peer.currentPath.clear();
      control(*transaction, peer.peer, LUM_VREN_EFtControlCodes_FILE_SAVED);
    }
    break;
  case LUM_FTS_EFileOverwriteOptions_NO:
    LUM_CDir::wipeFile(peer.currentPath);
    peer.currentPath.clear();
    control(*transaction, peer.peer, LUM_VREN_EFtControlCodes_FILE_NOT_SAVED);
    fireUpdate(*transaction, peer.peer, index, name, peer.currentPath, LUM_FTS_EStatus_OVERWRITE_NO, 0);
    break;
  case LUM_FTS_EFileOverwriteOptions_CANCEL:
    LUM_CDir::wipeFile(peer.currentPath);
    peer.currentPath.clear();
    control(*transaction, peer.peer, LUM_VREN_EFtControlCodes_CANCEL);
    fireUpdate(*transaction, peer.peer, index, name, peer.currentPath, LUM_FTS_EStatus_OVERWRITE_CANCEL, 0);
    break;
  default:
    break;
  }
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::handleFileSaveAs(unsigned int hTransaction, LPWSTR pwszNewFileName) {
  ObjectLock lock(this);
  LUM_FTS_TTransaction *transaction = findTransaction(hTransaction);
  if (transaction == nullptr || !transaction->receiver || transaction->peers.size() != 1)
    return S_OK;
  LUM_FTS_TPeerTransfer &peer = transaction->peers.front();
  LUM_CString newName = FTS_text(pwszNewFileName);
  // The local user's own choice: a name with a folder part is taken as it is.
  LUM_CString newPath = newName.strchr(_T('/')) >= 0 ? newName : transaction->receiveFolder + newName;
  int index = peer.completedItems;
  LUM_CString name = index >= 0 && static_cast<size_t>(index) < transaction->files.size()
                         ? transaction->files[static_cast<size_t>(index)].name
                         : LUM_CString();
  if (!newName.isEmpty() && !peer.currentPath.isEmpty() &&
      LUM_CDir::moveFile(peer.currentPath, newPath, true, true) == 0) {
    peer.currentPath = newPath;
    control(*transaction, peer.peer, LUM_VREN_EFtControlCodes_FILE_NOT_SAVED);
    fireUpdate(*transaction, peer.peer, index, name, peer.currentPath, LUM_FTS_EStatus_FILE_FINISH, 100);
  } else {
    peer.currentPath.clear();
    control(*transaction, peer.peer, LUM_VREN_EFtControlCodes_FILE_SAVED);
  }
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::checkTransferInProgress(char *pbValue) {
  if (pbValue == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pbValue = m_transactions.empty() ? 0 : 1;
  return S_OK;
}

STDMETHODIMP LUM_FTS_CService::getActiveTransactions(int *nEntries, LUM_FTS_TActiveTransaction **pEntries) {
  if (nEntries == nullptr || pEntries == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *nEntries = static_cast<int>(m_transactions.size());
  if (*nEntries == 0)
    return S_OK;
  auto *records = static_cast<LUM_FTS_TActiveTransaction *>(
      CoTaskMemAlloc(sizeof(LUM_FTS_TActiveTransaction) * m_transactions.size()));
  if (records == nullptr)
    return E_OUTOFMEMORY;
  for (size_t i = 0; i < m_transactions.size(); ++i) {
    const LUM_FTS_TTransaction &transaction = *m_transactions[i];
    LUM_FTS_TActiveTransaction &record = records[i];
    record.nSize = static_cast<int>(transaction.peers.size());
    record.cHUID = static_cast<unsigned int *>(CoTaskMemAlloc(sizeof(unsigned int) * (transaction.peers.size() + 1)));
    for (size_t p = 0; record.cHUID != nullptr && p < transaction.peers.size(); ++p)
      record.cHUID[p] = transaction.peers[p].peer;
    record.bReceiveMode = static_cast<unsigned char>(transaction.receiver);
    record.eTType = transaction.type;
  }
  *pEntries = records;
  return S_OK;
}

// ---- status reports ----

void LUM_FTS_CService::checkCompletion(LUM_FTS_TTransaction *transaction) {
  if (transaction->finished)
    return;
  for (const LUM_FTS_TPeerTransfer &peer : transaction->peers)
    if (!peer.done)
      return;
  transaction->finished = 1;
  fireFinish(*transaction);
  removeTransaction(transaction);
}

void LUM_FTS_CService::onFileTransferStatus(unsigned int transferHandle, LUM_VREN_HUid huid, bool, int item,
                                            const LUM_CString &name, const LUM_CString &path, bool isFolder,
                                            LUM_VREN_EFtStatus status, float fraction, int &answer) {
  answer = 0;
  ObjectLock lock(this);
  // Held: a sink may cancel or answer the transaction inside any event fired below.
  TransactionPtr transaction = findByTransferHandle(transferHandle);
  if (!transaction)
    return;
  LUM_FTS_TPeerTransfer *peer = findPeer(*transaction, huid);
  if (peer == nullptr)
    return;
  unsigned int percent = percentOf(fraction);
  auto fire = [&](LUM_FTS_EStatus event, unsigned int value) {
    fireUpdate(*transaction, huid, item, name, path, event, value);
  };
  switch (status) {
  case LUM_VREN_EFtStatus_ACCEPTED:
    fire(LUM_FTS_EStatus_ACCEPT, percent);
    if (isCurrent(transaction.get()))
      recordHistory(*transaction, huid);
    break;
  case LUM_VREN_EFtStatus_ACCEPTED_EMAIL:
    fire(LUM_FTS_EStatus_ACCEPT_EMAIL, percent);
    if (isCurrent(transaction.get()))
      emailAccepted(*transaction, *peer);
    break;
  case LUM_VREN_EFtStatus_DENIED:
    peer->done = 1;
    fire(LUM_FTS_EStatus_DENY, percent);
    break;
  case LUM_VREN_EFtStatus_STARTED:
    fire(LUM_FTS_EStatus_START, percent);
    break;
  case LUM_VREN_EFtStatus_COMPRESSING:
    fire(LUM_FTS_EStatus_COMPRESSING, percent);
    break;
  case LUM_VREN_EFtStatus_PROGRESS:
    fire(LUM_FTS_EStatus_PROGRESS, percent);
    break;
  case LUM_VREN_EFtStatus_DECOMPRESSING:
    fire(LUM_FTS_EStatus_DECOMPRESSING, percent);
    break;
  case LUM_VREN_EFtStatus_CANCELLED:
    peer->done = 1;
    break;
  case LUM_VREN_EFtStatus_PEER_CANCELLED:
    peer->done = 1;
    fire(LUM_FTS_EStatus_PEER_CANCEL, percent);
    break;
  case LUM_VREN_EFtStatus_TIMED_OUT:
    peer->done = 1;
    fire(LUM_FTS_EStatus_TIMEOUT, percent);
    break;
  case LUM_VREN_EFtStatus_FILE_FINISHED:
    if (transaction->receiver)
      answer = placeReceivedFile(*transaction, *peer, item, name, path, isFolder);
    else
      fire(LUM_FTS_EStatus_FILE_FINISH, 100);
    break;
  case LUM_VREN_EFtStatus_TRANSFER_COMPLETE: {
    LUM_CString shown = path;
    if (transaction->receiver) {
      bool folderItem = item >= 0 && static_cast<size_t>(item) < transaction->files.size() &&
                        transaction->files[static_cast<size_t>(item)].isFolder;
      shown = folderItem ? transaction->receiveFolder + name : peer->currentPath;
    }
    fireUpdate(*transaction, huid, item, name, shown, LUM_FTS_EStatus_ITEM_COMPLETE, percent);
    if (++peer->completedItems == static_cast<int>(transaction->files.size()))
      peer->done = 1;
    break;
  }
  case LUM_VREN_EFtStatus_CONNECTION_ERROR:
    peer->done = 1;
    fire(LUM_FTS_EStatus_CONNECTION_ERROR, 0);
    break;
  case LUM_VREN_EFtStatus_FILE_ERROR:
    peer->done = 1;
    fire(LUM_FTS_EStatus_FILE_ERROR, 0);
    break;
  case LUM_VREN_EFtStatus_PEER_ERROR:
    peer->done = 1;
    fire(LUM_FTS_EStatus_PEER_ERROR, 0);
    break;
  default:
    break;
  }
  if (isCurrent(transaction.get()))
    checkCompletion(transaction.get());
}

// 0 placed, 1 waiting for the client's answer on a name clash, 2 failed. The offered name is
// the peer's: it is placed below the receive folder or not at all.
int LUM_FTS_CService::placeReceivedFile(LUM_FTS_TTransaction &transaction, LUM_FTS_TPeerTransfer &peer, int item,
                                        const LUM_CString &name, const LUM_CString &path, bool isFolder) {
  std::vector<std::string> parts;
  std::string target;
  int result = 2;
  if (FTS_splitOfferedName(name, isFolder, parts) &&
      FTS_pathBelow(FTS_utf8(transaction.receiveFolder), parts, target)) {
    LUM_CString targetPath = FTS_fromUtf8(target);
    if (isFolder) {
      std::error_code error;
      result = std::filesystem::is_directory(target, error) || std::filesystem::create_directory(target, error) ? 0 : 2;
    } else if (!peer.overwriteAll && LUM_CDir::testFileExists(targetPath) == 0) {
      result = 1;
    } else {
      result = LUM_CDir::moveFile(path, targetPath, peer.overwriteAll != 0, true) == 0 ? 0 : 2;
    }
    if (result == 0) {
      peer.currentPath = targetPath;
      fireUpdate(transaction, peer.peer, item, name, targetPath, LUM_FTS_EStatus_FILE_FINISH, 100);
    } else if (result == 1) {
      peer.currentPath = path;
      peer.targetPath = targetPath;
      fireUpdate(transaction, peer.peer, item, name, targetPath, LUM_FTS_EStatus_FILE_EXIST, 100);
    }
  }
  if (result == 2) {
    peer.done = 1;
    fireUpdate(transaction, peer.peer, item, name, path, LUM_FTS_EStatus_FILE_ERROR, 0);
  }
  return result;
}

void LUM_FTS_CService::recordHistory(const LUM_FTS_TTransaction &transaction, unsigned int huid) {
  char enabled = 0;
  if (!m_pMembership || !m_pLogger ||
      FAILED(m_pLogger->isLoggingEnabled(LUM_MMS_ETransactionType_FILE_TRANSFER, &enabled)) || !enabled)
    return;
  auto nameOf = [&](unsigned int user) {
    LPWSTR text = nullptr;
    LUM_CString name;
    if (SUCCEEDED(m_pMembership->getPreferredUserName(user, &text)) && text != nullptr)
      name = LUM_CString(text);
    CoTaskMemFree(text);
    return name;
  };
  LUM_CString peerName = nameOf(huid), ownName = nameOf(LUM_VREN_HUID_LOCAL);
  LUM_CString files;
  for (const LUM_FTS_TFileItem &file : transaction.files) {
    if (!files.isEmpty())
      files += _T(", ");
    files += fileNamePart(file.name);
  }
  CComPtr<LUM_MMS_ITransaction> record;
  if (FAILED(m_pLogger->getNewTransaction(&record)) || !record)
    return;
  auto add = [&](const WCHAR *attribute, const LUM_CString &value) {
    std::u16string wide = FTS_wide(value);
    record->addAttribute(const_cast<LPWSTR>(attribute), wide.data());
  };
  add(u"From", transaction.receiver ? peerName : ownName);
  add(u"To", transaction.receiver ? ownName : peerName);
  add(u"Message", transaction.message);
  add(u"Files", files);
  m_pLogger->logTransaction(LUM_MMS_ETransactionType_FILE_TRANSFER, record);
}

// ---- e-mail ----

// A mail goes out only while this device offers mail and can send it, and only to the one
// plain address the peer published.
void LUM_FTS_CService::emailAccepted(LUM_FTS_TTransaction &transaction, LUM_FTS_TPeerTransfer &peer) {
  LUM_CString address;
  LUM_MMS_TUserInfo info = {};
  if (m_pMembership && SUCCEEDED(m_pMembership->getRemoteUserInfo(peer.peer, &info)))
    address = LUM_CString(info.wszEmailAddr);
  std::vector<LUM_CString> files;
  for (const LUM_FTS_TFileItem &file : transaction.files)
    files.push_back(file.name);
  if (m_bEmailOption && m_cEmailQueue.available() && FTS_MailProgram::isPlainAddress(address))
    peer.emailRequest = m_cEmailQueue.queueSendEmailRequest(address, LUM_CString(), transaction.message, files);
  if (peer.emailRequest == 0) {
    peer.done = 1;
    fireUpdate(transaction, peer.peer, -1, LUM_CString(), LUM_CString(), LUM_FTS_EStatus_EMAIL_ERROR, 0);
  }
}

void LUM_FTS_CService::onEmailStatus(unsigned int requestId, int code) {
  ObjectLock lock(this);
  for (size_t i = 0; i < m_transactions.size(); ++i) {
    TransactionPtr transaction = m_transactions[i];
    if (transaction->finished)
      continue;
    for (LUM_FTS_TPeerTransfer &peer : transaction->peers) {
      if (peer.emailRequest != requestId)
        continue;
      if (code == LUM_FTS_CEmailQueue::STARTED) {
        // The start of a mail is reported in the receiver's role, as clients know it.
        std::u16string none;
        unsigned int handle = transaction->handle, user = peer.peer;
        FireEach<_LUM_FTS_IServiceEvents>([&](_LUM_FTS_IServiceEvents *sink) {
          return sink->onFTSTransactionUpdate(handle, user, 1, 0, none.data(), none.data(),
                                              LUM_FTS_EStatus_EMAIL_START, 0);
        });
      } else if (code == LUM_FTS_CEmailQueue::FINISHED) {
        peer.done = 1;
        fireUpdate(*transaction, peer.peer, static_cast<int>(transaction->files.size()) - 1, LUM_CString(),
                   LUM_CString(), LUM_FTS_EStatus_EMAIL_FINISH, 100);
      } else {
        peer.done = 1;
        fireUpdate(*transaction, peer.peer, -1, LUM_CString(), LUM_CString(), LUM_FTS_EStatus_EMAIL_ERROR, 0);
      }
      if (isCurrent(transaction.get()))
        checkCompletion(transaction.get());
      return;
    }
  }
}
