// File transfers, shared folders and printing: offers, progress and results shown in pagers
// (transfers under kind 2, overwrite questions kind 4, print jobs kind 6, each by transaction),
// the user actions that start them and the operations of the transfer windows.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CFileShareMgr.h"
#include "CPagerManager.h"
#include "CfrmFTS.h"
#include "CfrmMain.h"
#include "CfrmSharedPrinter.h"
#include "GSI_Records.h"
#include "GUI_Utils.h"
#include "LUM_CApp.h"
#include "resource.h"

#include <memory>
#include <new>

// The handler owns the record, and the unique_ptr frees it on every return. An offer whose sender
// is not known is dropped without a pager.
void CAppEngine::onFTSQuery(CFTSQueryRecord *record) {
  std::unique_ptr<CFTSQueryRecord> owned(record);
  if (record == nullptr)
    return;
  bool tempSpace = false, destinationSpace = false;
  CString tempFolder, destinationFolder;
  checkFreeDiskSpace(record->m_uLargestSize, record->m_uTotalSize, tempSpace, tempFolder, destinationSpace,
                     destinationFolder);
  CString name;
  if (!knownSender(record->m_hSender, name))
    return;
  // Too little disk space does not stop the offer here. The results for the temporary and the
  // destination folder are passed on with it, for the pager to deal with.
  m_pPagerManager->showFileOffer(record->m_hTransaction, int(record->m_hSender), name, record->m_files,
                                 record->m_strMessage, record->m_nTimeoutSeconds, tempSpace, tempFolder,
                                 destinationSpace, destinationFolder, record->m_bSenderAuthenticated != 0);
}

// Works as onFTSQuery does, for files that a peer wants to place in the local user's shared
// folder. The record names the destination, and there is neither a message nor an authentication
// flag to pass on.
void CAppEngine::onSharedFilesPut(CSharedFolderPutRecord *record) {
  std::unique_ptr<CSharedFolderPutRecord> owned(record);
  if (record == nullptr)
    return;
  bool tempSpace = false, destinationSpace = false;
  CString tempFolder, destinationFolder;
  checkFreeDiskSpace(record->m_uLargestSize, record->m_uTotalSize, tempSpace, tempFolder, destinationSpace,
                     destinationFolder);
  CString name;
  if (!knownSender(record->m_hSender, name))
    return;
  m_pPagerManager->showSharedFolderPut(record->m_hTransaction, int(record->m_hSender), name,
                                       record->m_strDestination, record->m_files, record->m_nTimeoutSeconds,
                                       tempSpace, tempFolder, destinationSpace, destinationFolder);
}

// There is no question to answer in this case, so no disk space is looked up and the pager goes
// straight to receiving.
void CAppEngine::onSharedFilesStart(CSharedFileStartRecord *record) {
  std::unique_ptr<CSharedFileStartRecord> owned(record);
  CString name;
  if (record == nullptr || !knownSender(record->m_hSender, name))
    return;
  m_pPagerManager->showSharedFilesReceive(record->m_hTransaction, int(record->m_hSender), name, record->m_files);
}

// The transaction finds the pager and the user's id finds the row in it, since one offer can go to
// several users. Some statuses change just that row, while others, such as a denial, a timeout or
// the finish, are applied to the pager as a whole. Unknown statuses are ignored.
void CAppEngine::onFTSUpdate(CFTSUpdateRecord *record) {
  std::unique_ptr<CFTSUpdateRecord> owned(record);
  if (record == nullptr || m_pPagerManager == nullptr)
    return;
  CPagerManager &pagers = *m_pPagerManager;
  const EPagerKind kind = EPagerKind_FTS;
  const UINT id = record->m_hTransaction;
  const int row = int(record->m_hUser);
  const CString &name = record->m_strOrigFileName;
  switch (int(record->m_eStatus)) {
  case 0: // ACCEPT
    pagers.setItemStatusText(kind, id, row, engineString(IDS_ACCEPTED));
    break;
  case 1: // ACCEPT_EMAIL
    pagers.setItemStatusText(kind, id, row, engineString(IDS_SENT_TO_EMAIL));
    break;
  case 2: // DENY
    pagers.showDenied(kind, id);
    break;
  case 3: // TIMEOUT
    pagers.showTimedOut(kind, id);
    break;
  case 4: // START
    // The item is first moved on to the file given by the request index, and then its bar goes
    // back to 0, so that each file starts with an empty bar.
    pagers.setItemProgress(kind, id, engineNumber(row), record->m_nRequestIndex);
    pagers.setItemProgressPos(kind, id, row, 0);
    pagers.setItemStatusText(kind, id, row, engineFormat(IDS_TRANSFERRING, {name}));
    break;
  case 5: // COMPRESSING
    pagers.setItemProgress(kind, id, engineNumber(row), record->m_nRequestIndex);
    pagers.setItemStatusText(kind, id, row, engineString(IDS_COMPRESSING));
    pagers.setItemProgressPos(kind, id, row, 0);
    break;
  case 6: // PROGRESS
    pagers.setItemProgressPos(kind, id, row, int(record->m_uPercentDone));
    break;
  case 7: // DECOMPRESSING
    pagers.setItemStatusText(kind, id, row, engineString(IDS_DECOMPRESSING));
    pagers.setItemProgressPos(kind, id, row, 100);
    break;
  // One file has arrived, but the row stays open for those that follow; it is closed under status
  // 9.
  case 8: // FILE_FINISH
    pagers.setItemStatusText(kind, id, row, engineFormat(IDS_FILE_COMPLETE, {name}));
    pagers.setItemProgressPos(kind, id, row, 100);
    pagers.setFileStatus(id, record->m_nRequestIndex, record->m_strCurrentFilePath);
    break;
  case 9: // ITEM_COMPLETE
    // Without a path there is no saved file to record, so the row is left as it was.
    if (record->m_strCurrentFilePath.IsEmpty())
      break;
    pagers.setItemStatusText(kind, id, row, engineFormat(IDS_FILE_COMPLETE, {name}));
    pagers.setItemProgressPos(kind, id, row, 100);
    pagers.completeItem(kind, id, row);
    pagers.setFileSaved(id, record->m_nRequestIndex, record->m_strCurrentFilePath);
    break;
  case 10: // FINISH
    pagers.finishPager(kind, id);
    break;
  case 11: // EMAIL_START
    pagers.setItemProgressPos(kind, id, row, 0);
    pagers.setItemStatusText(kind, id, row, engineString(IDS_SENDING_EMAIL));
    break;
  case 12: // EMAIL_FINISH
    pagers.setItemProgressPos(kind, id, row, 100);
    pagers.setItemStatusText(kind, id, row, engineString(IDS_EMAIL_SENT));
    pagers.findTransferItem(id, row);
    break;
  case 13: { // FILE_EXIST
    CString sender = getUserDisplayName(row);
    // The question opens in a pager of its own under the same transaction. If no display name is
    // found for the user, it is not asked.
    if (!sender.IsEmpty())
      pagers.showOverwriteQuery(id, row, sender, record->m_strCurrentFilePath);
    break;
  }
  case 14: // OVERWRITE_NO
    // A skipped file counts as dealt with, so its bar is filled although the file was not
    // replaced.
    pagers.setItemProgressPos(kind, id, row, 100);
    pagers.setItemStatusText(kind, id, row, engineFormat(IDS_FILE_SKIPPED, {name}));
    break;
  case 15: // OVERWRITE_CANCEL
    pagers.showCancelled(kind, id);
    break;
  case 16: // EMAIL_ERROR
    pagers.setItemStatusText(kind, id, row, engineString(IDS_EMAIL_ERROR));
    break;
  case 17: // CONNECTION_ERROR
    pagers.showConnectionLost(kind, id);
    break;
  // Trouble on this side and on the peer's side share one text, which covers both a file in use
  // and a lack of space.
  case 18: // FILE_ERROR
  case 20: // PEER_ERROR
    pagers.setItemStatusText(kind, id, row, engineString(IDS_IN_USE_OR_NO_SPACE));
    break;
  case 19: // PEER_CANCEL
    // The pager is given the id of the user who cancelled. An overwrite question still open for
    // this transaction is withdrawn too, as its answer no longer matters.
    pagers.setPagerValue(kind, id, record->m_hUser);
    pagers.cancelOverwriteQuery(id);
    break;
  case 21: // FOLDER_NO_ACCESS
    // State 1 is also what onPSSStatus sets when access to the printer is restricted.
    pagers.setPagerState(kind, id, 1);
    break;
  default:
    break;
  }
}

// Passes a peer's answer about its shared folder to the file share manager, which is addressed by
// peer and not by transaction. Value 4 has no case here and changes nothing; onSharedFilesError
// gives it a meaning of its own.
void CAppEngine::onSharedFilesUpdate(CSharedFileListRecord *record) {
  std::unique_ptr<CSharedFileListRecord> owned(record);
  if (record == nullptr || m_pFileShareMgr == nullptr)
    return;
  switch (int(record->m_eFileShareStatus)) {
  case 0: // FOLDER_OK
    m_pFileShareMgr->onFolderContents(record->m_hPeer, record->m_strSharedFolderPath, record->m_entries,
                                      record->m_bIsWriteable);
    break;
  case 1: // FOLDER_NOT_FOUND
    m_pFileShareMgr->onFolderMissing(record->m_hPeer, record->m_strSharedFolderPath);
    break;
  case 2: // FOLDER_NO_ACCESS
    m_pFileShareMgr->onNoPermission(record->m_hPeer);
    break;
  case 3: // FILES_NOT_FOUND
    m_pFileShareMgr->onListReset(record->m_hPeer);
    break;
  case 5: // USER_OFFLINE
    m_pFileShareMgr->onUserOffline(record->m_hPeer);
    break;
  default:
    break;
  }
}

void CAppEngine::onSharedFileListProgress(UINT peer, LPARAM progress) {
  if (m_pFileShareMgr != nullptr)
    m_pFileShareMgr->onListProgress(peer, progress);
}

void CAppEngine::onSharedFilesError(CSharedFileErrorRecord *record) {
  std::unique_ptr<CSharedFileErrorRecord> owned(record);
  if (record == nullptr)
    return;
  // The wording depends on the number of files, the status and the kind of transfer. Two names
  // with status 4 from a shared folder give IDS_SHARED_IN_USE_MANY, while one name with another
  // status gives IDS_SHARED_GONE. Status 4 in a normal transfer has a single text for any number
  // of files.
  bool many = record->m_fileNames.GetCount() >= 2;
  bool inUse = record->m_eFileShareStatus == LUM_FTS_EFileShareStatus(4);
  UINT text = inUse && record->m_bIsNormalFileTransfer == 1 ? IDS_FILE_TRANSFER_ERROR_TEXT
              : inUse                                       ? (many ? IDS_SHARED_IN_USE_MANY : IDS_SHARED_IN_USE)
                                                            : (many ? IDS_SHARED_GONE_MANY : IDS_SHARED_GONE);
  // Only the file names are shown, without the folders they were in.
  CStringArray names;
  for (POSITION at = record->m_fileNames.GetHeadPosition(); at != nullptr;)
    names.Add(pathFileName(record->m_fileNames.GetNext(at)));
  if (m_pPagerManager == nullptr)
    return;
  // The peer is named only when the files came from its shared folder.
  CString caption = record->m_bIsNormalFileTransfer == 1
                        ? engineString(IDS_FILE_TRANSFER_ERROR)
                        : engineFormat(IDS_SHARED_FOLDER_ERROR, {getUserDisplayName(int(record->m_hPeer))});
  m_pPagerManager->showSharedFilesError(caption, engineString(text), names);
}

// With automatic acceptance the user is not asked: a status pager takes the place of the request,
// and the reply goes out at once.
void CAppEngine::onPSSRequest(CPSSRequestRecord *record) {
  std::unique_ptr<CPSSRequestRecord> owned(record);
  CString name;
  if (record == nullptr || !knownSender(record->m_hPeer, name))
    return;
  if (m_pPreferences != nullptr && m_pPreferences->getPSS_AutoAccept()) {
    // Opened before the reply is sent, because the job's updates can follow the reply and need a
    // pager to be shown in.
    m_pPagerManager->showPrintStatus(record->m_hTransaction, int(record->m_hPeer), name, record->m_files,
                                     record->m_nTimeoutValue);
    if (m_pGSI != nullptr)
      m_pGSI->replyPrintRequest(record->m_hTransaction, NEB_PSS_EUserReply(0));
    return;
  }
  m_pPagerManager->showPrintRequest(record->m_hTransaction, int(record->m_hPeer), name, record->m_files,
                                    record->m_nTimeoutValue);
}

// The print counterpart of onFTSUpdate, working on pagers of the print kind. Besides the row's
// text and bar it keeps a list of lines in the pager, so earlier steps stay readable after the
// row's text has moved on.
void CAppEngine::onPSSStatus(CPSSStatusRecord *record) {
  std::unique_ptr<CPSSStatusRecord> owned(record);
  if (record == nullptr || m_pPagerManager == nullptr)
    return;
  CPagerManager &pagers = *m_pPagerManager;
  const EPagerKind kind = EPagerKind_PSS;
  const UINT id = record->m_hTransaction;
  // A print job has one peer, so a fixed row number takes the place of the user's id.
  const int row = -2;
  // For steps whose text is the same in the row and in the list. The last argument of
  // addPrintFileLine is 1 for lines that tell what happened, and 0 for the line that names a file.
  auto statusAndLine = [&](UINT text) {
    pagers.setItemStatusText(kind, id, row, engineString(text));
    pagers.addPrintFileLine(kind, id, engineString(text), 1);
  };
  switch (int(record->m_eStatus)) {
  case 0: // REQUEST_ACCEPTED
    pagers.setItemStatusText(kind, id, row, engineString(IDS_ACCEPTED));
    break;
  case 1: // REQUEST_DENIED
    pagers.showDenied(kind, id);
    break;
  case 2: // REQUEST_TIMEOUT
    pagers.showTimedOut(kind, id);
    break;
  case 3: // ACL_RESTRICTIONS
    pagers.setPagerState(kind, id, 1);
    pagers.addPrintFileLine(kind, id, engineString(IDS_LINE_RESTRICTED), 1);
    break;
  case 4: // FILE_TRANSFER_STARTED
    pagers.setItemProgressPos(kind, id, row, 0);
    statusAndLine(IDS_LINE_TRANSFERRING);
    break;
  case 5: // FILE_TRANSFER_PROGRESS
    pagers.setItemProgressPos(kind, id, row, int(record->m_nPercentDone));
    break;
  case 6: // FILE_TRANSFERRED
    pagers.setItemStatusText(kind, id, row, engineString(IDS_TRANSFER_COMPLETE));
    pagers.setItemProgressPos(kind, id, row, 100);
    pagers.addPrintFileLine(kind, id, engineString(IDS_TRANSFER_COMPLETE), 1);
    break;
  case 7: // COMPRESSING_FILE
    pagers.setItemStatusText(kind, id, row, engineString(IDS_COMPRESSING));
    break;
  case 8: // DECOMPRESSING_FILE
    pagers.setItemStatusText(kind, id, row, engineString(IDS_DECOMPRESSING));
    break;
  // Here the row and the list get different texts, so the helper is not used. The same goes for
  // the peer's file error below.
  case 9: // FILE_ERROR
    pagers.setItemStatusText(kind, id, row, engineString(IDS_FILE_ERROR));
    pagers.addPrintFileLine(kind, id, engineString(IDS_LINE_FILE_ERROR), 1);
    break;
  case 10: // PEER_FILE_ERROR
    pagers.setItemStatusText(kind, id, row, engineString(IDS_PEER_ERROR));
    pagers.addPrintFileLine(kind, id, engineString(IDS_LINE_PEER_ERROR), 1);
    break;
  case 11: // CONNECTION_ERROR
    pagers.showConnectionLost(kind, id);
    pagers.addPrintFileLine(kind, id, engineString(IDS_LINE_CONNECTION_ERROR), 1);
    break;
  case 12: // PRINTING
    statusAndLine(IDS_PRINTING);
    break;
  case 13: // PRINT_COMPLETE
    statusAndLine(IDS_PRINT_COMPLETE);
    break;
  case 14: // PRINT_FAIL
    statusAndLine(IDS_PRINT_FAILED);
    break;
  case 15: // PEER_CANCELLED
    pagers.setPagerValue(kind, id, id);
    pagers.addPrintFileLine(kind, id, engineString(IDS_LINE_PEER_CANCELLED), 1);
    break;
  // The two endings differ only in how the row is completed; the pager itself is finished in both.
  case 16: // FINISH
    pagers.finishPager(kind, id);
    pagers.completeItem(kind, id, row);
    break;
  case 17: // FINISH_WITH_ERRORS
    pagers.finishPager(kind, id);
    pagers.completeItemWithErrors(kind, id, row);
    break;
  case 18: // FAIL_TO_OPEN_FILE
    statusAndLine(IDS_LINE_FILE_IN_USE);
    break;
  case 19: // FILE_TO_PRINT
    // The row moves on to the next file before its name is listed, so the status lines that follow
    // stand under the file they belong to.
    pagers.advanceItem(kind, id, engineNumber(row));
    pagers.addPrintFileLine(kind, id,
                            engineFormat(IDS_LINE_FILE, {pagerLiteral(pathFileName(record->m_strFileName))}), 0);
    break;
  default:
    break;
  }
}

// Returns the window still hidden, so that a caller can add content before it is seen, or null if
// it could not be made.
CfrmFTS *CAppEngine::createFileTransferWindow(const CUserInfoList &users) {
  auto *window = new (std::nothrow) CfrmFTS(m_pScheme, &m_strDocumentsFolder);
  if (window == nullptr)
    return nullptr;
  if (!window->create(this))
    return nullptr; // the object went with the window that could not be made
  // Used when there are no preferences; otherwise the last window's place, stored by
  // closeFileTransferWindow, replaces these numbers.
  int x = 0, y = 0, width = 400, height = 300;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getFTWndPos(x, y);
    m_pPreferences->getFTWndSize(width, height);
  }
  restoreWindowPlacement(window, x, y, width, height);
  window->addUsers(users);
  // The handle goes on the list that destroyOpenWindows works through, and closeFileTransferWindow
  // takes it off again.
  addOpenWindow(engineString(IDS_WINDOW_FILE_TRANSFER), window->GetSafeHwnd());
  // Comes after the placement, because a stored position may lie outside the present screen.
  keepWindowOnScreen(window);
  return window;
}

CWnd *CAppEngine::openFileTransferWindow(const CUserInfoList &users) {
  CfrmFTS *window = createFileTransferWindow(users);
  if (window != nullptr)
    window->ShowWindow(SW_SHOW);
  return window;
}

CWnd *CAppEngine::sendMyVCard(const CUserInfoList &users) {
  CfrmFTS *window = createFileTransferWindow(users);
  if (window == nullptr)
    return nullptr;
  // The card is added while the window is hidden, so it is already listed when the window appears.
  window->addMyVCard();
  window->ShowWindow(SW_SHOW);
  return window;
}

// An empty list makes the user choose, and the choice is written into the caller's own list. If it
// is still empty afterwards, the loop does not run and no window opens. Each window is asked for
// at the same stored place and size.
void CAppEngine::openSharedFilesWindows(CUserInfoList &users) {
  if (m_pFileShareMgr == nullptr)
    return;
  int x = 0, y = 0, width = 615, height = 400;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getSFWndPos(x, y);
    m_pPreferences->getSFWndSize(width, height);
  }
  if (users.IsEmpty())
    selectUsers(users, engineString(IDS_FILTER_FOLDERS), engineString(IDS_SELECT_SHARED_FOLDER), 24, 0, 1, 1);
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    HWND window = m_pFileShareMgr->openSharedFilesWindow(mutableList(users).GetNext(at), x, y, width, height);
    // Without a handle there is no window to put on the list, and the loop goes on with the next
    // user.
    if (window != nullptr)
      addOpenWindow(engineString(IDS_FILTER_FOLDERS), window);
  }
}

void CAppEngine::openSharedPrinterWindows(CUserInfoList &users) {
  int x = 0, y = 0, width = 400, height = 300;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getPSWndPos(x, y);
    m_pPreferences->getPSWndSize(width, height);
  }
  if (users.IsEmpty())
    selectUsers(users, engineString(IDS_FILTER_PRINTER), engineString(IDS_SELECT_SHARED_PRINTER), 46, 0, 1, 1);
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    auto *window = new (std::nothrow) CfrmSharedPrinter(this, m_pScheme, &m_strDocumentsFolder);
    // Fetched before the window is tested, because GetNext is also what moves the loop on. If it
    // came after the continue, one failed window would repeat the same user for ever.
    const CUserInfo &owner = mutableList(users).GetNext(at);
    // a window that could not be made took its object with it
    if (window == nullptr || !window->create(owner))
      continue;
    restoreWindowPlacement(window, x, y, width, height);
    addOpenWindow(engineString(IDS_FILTER_PRINTER), window->GetSafeHwnd());
    keepWindowOnScreen(window);
    window->ShowWindow(SW_SHOW);
  }
}

// With no users or no files nothing is started and nothing is shown. On success the new
// transaction's number goes to the pager, and onFTSUpdate later finds the pager by it.
void CAppEngine::sendFiles(const CUserInfoList &users, const CStringArray &files, const CString &message) {
  if (m_pGSI == nullptr)
    return;
  CList<UINT, UINT> ids;
  userIdsFromList(users, ids);
  if (ids.IsEmpty() || files.GetSize() == 0)
    return;
  UINT transaction = 0;
  // Starts as S_OK, so a failure for which no reason is given ends up with the general text. Only
  // an offer that is too large has a text of its own.
  HRESULT failure = S_OK;
  if (m_pGSI->startFileTransaction(ids, files, message, transaction, &failure)) {
    if (m_pPagerManager != nullptr)
      m_pPagerManager->showOutgoingTransfer(transaction, users, files);
  } else if (m_pPagerManager != nullptr) {
    m_pPagerManager->showError(engineString(IDS_FILE_TRANSFER_ERROR),
                               engineString(failure == LUM_FTS_E_OFFER_TOO_LARGE ? IDS_FILE_TRANSFER_TOO_MANY
                                                                                 : IDS_FILE_TRANSFER_ERROR_TEXT));
  }
}

// Exactly one user is required, since the folder is a place in that one peer's share. Otherwise it
// runs like sendFiles, with one error text for any failure.
void CAppEngine::putFilesInSharedFolder(const CUserInfoList &users, const CStringArray &files,
                                        const CString &folder) {
  if (m_pGSI == nullptr || files.GetSize() == 0 || users.GetCount() != 1)
    return;
  UINT transaction = 0;
  if (m_pGSI->startSharedFolderPut(users, files, folder, transaction)) {
    if (m_pPagerManager != nullptr)
      m_pPagerManager->showOutgoingTransfer(transaction, users, files);
  } else if (m_pPagerManager != nullptr) {
    m_pPagerManager->showError(engineString(IDS_FILE_TRANSFER_ERROR), engineString(IDS_FILE_TRANSFER_ERROR_TEXT));
  }
}

// A job goes to one printer owner, so any other number of users is ignored. An empty file list is
// not stopped here: the request is made all the same, and its result decides what is shown.
void CAppEngine::printFiles(const CUserInfoList &users, const CStringArray &files) {
  if (m_pGSI == nullptr || users.GetCount() != 1)
    return;
  const CUserInfo &user = mutableList(users).GetHead();
  UINT transaction = 0;
  HRESULT result = HRESULT(m_pGSI->sendPrintRequest(UINT(user.m_nUserId), files, transaction));
  if (m_pPagerManager == nullptr)
    return;
  UINT text = 0;
  // HRESULT is signed, and failure codes such as 0x80040647 are negative in it. The cast lets them
  // be compared with the unsigned constants below.
  switch (unsigned(result)) {
  case 0:
    m_pPagerManager->showPrintProgress(transaction, user, int(files.GetSize()));
    return;
  case 0x80040647u:
    text = IDS_PRINT_NO_FILES;
    break;
  case 0x80040649u:
    text = IDS_PRINT_SEND_FAILED;
    break;
  case 0x8004064Bu:
    text = IDS_PRINT_UNSUPPORTED;
    break;
  case 0x8004064Fu:
    text = IDS_PRINT_DISABLED;
    break;
  // For a code without a text of its own no pager is opened.
  default:
    return;
  }
  // Each of the four texts is formatted with the application's name, so it is fetched once, after
  // the choice.
  LUM_CString application;
  LUM_CApp::getInstance()->getAppName(application);
  m_pPagerManager->showError(engineString(IDS_PRINTING_ERROR),
                             engineFormat(text, {CString(static_cast<const TCHAR *>(application))}));
}

// Called with the window's last place and size, which the next file transfer window will open
// with. The handle leaves the list first, so destroyOpenWindows will not meet it again.
void CAppEngine::closeFileTransferWindow(HWND window, int x, int y, int width, int height) {
  removeOpenWindow(window);
  if (m_pPreferences != nullptr) {
    m_pPreferences->setFTWndPos(x, y);
    m_pPreferences->setFTWndSize(width, height);
  }
}

void CAppEngine::closeSharedFilesWindow(HWND window, UINT peer, int x, int y, int width, int height) {
  removeOpenWindow(window);
  // The file share manager keeps its windows by peer, so it has to forget this one as well, or
  // later answers from the peer would still be meant for it.
  if (m_pFileShareMgr != nullptr)
    m_pFileShareMgr->removeWindow(peer);
  if (m_pPreferences != nullptr) {
    m_pPreferences->setSFWndPos(x, y);
    m_pPreferences->setSFWndSize(width, height);
  }
}

// Only sends the request. The peer's answer comes later as a record, through onSharedFilesUpdate.
void CAppEngine::getSharedFileList(UINT peer, const CString &folder, int foldersOnly) {
  if (m_pGSI != nullptr)
    m_pGSI->getSharedFileList(peer, folder, foldersOnly);
}

void CAppEngine::getSharedFiles(UINT peer, const CList<CString, LPCTSTR> &files) {
  if (m_pGSI != nullptr)
    m_pGSI->getSharedFiles(peer, files);
}

// Stores the place for the next printer window, under settings separate from those of the transfer
// and shared files windows.
void CAppEngine::closePrinterSharingWindow(HWND window, int x, int y, int width, int height) {
  removeOpenWindow(window);
  if (m_pPreferences != nullptr) {
    m_pPreferences->setPSWndPos(x, y);
    m_pPreferences->setPSWndSize(width, height);
  }
}

// The types are added to the caller's list. Without the GSI the list stays as it was, so
// isPrintableFile finds no match and refuses the file.
void CAppEngine::getPrintableFileTypes(CList<CString, LPCTSTR> &types) {
  if (m_pGSI != nullptr)
    m_pGSI->getPrintableFileTypes(types);
}

// Shows the refusal itself before returning false, so a caller need not add a message. Without an
// engine there are no types to compare with, and the answer is false.
bool isPrintableFile(CAppEngine *engine, CWnd *parent, const CString &path) {
  // For C:\docs\Plan.TXT the last dot is at index 12 and the extension becomes .TXT, which matches
  // .txt because case is ignored. The dot stays in, so the listed types must begin with one too. A
  // path without a dot is refused, and a dot found only in a folder's name gives a text with a
  // backslash in it, which matches no plain extension.
  int dot = path.ReverseFind('.');
  if (dot >= 0 && engine != nullptr) {
    CString extension = path.Mid(dot);
    CList<CString, LPCTSTR> types;
    engine->getPrintableFileTypes(types);
    for (POSITION at = types.GetHeadPosition(); at != nullptr;)
      if (extension.CompareNoCase(mutableList(types).GetNext(at)) == 0)
        return true;
  }
  LUM_CString application;
  LUM_CApp::getInstance()->getAppName(application);
  // Without a parent the engine's window owns the box, and with neither it has no owner.
  CWnd *owner = parent != nullptr ? parent : engine;
  ::MessageBoxA(owner != nullptr ? owner->GetSafeHwnd() : nullptr,
                engineFormat(IDS_NOT_PRINTABLE,
                             {pathFileName(path), CString(static_cast<const TCHAR *>(application))}),
                engineString(IDS_FILTER_PRINTER), MB_OK);
  return false;
}
