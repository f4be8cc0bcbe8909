// The file transfer pager: a peer's offer (Accept, Decline, Choose Destination, E-mail Me), the
// receiving or sending progress with Cancel, and the summary of the received items as links.
#include "CfrmPagerKinds.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmPagerButtonList.h"
#include "CfrmPagerTransfer_Text.h"
#include "GUIUtil.h"
#include "NEB_CTextFormat.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const int kKindFTS = 2, kKindOverwrite = 4;
// How often the sender hears that the user is still choosing a folder: well inside the least
// time a sender waits for an answer.
const UINT kHoldTimer = 4546, kHoldEveryMs = 3000;

CString number(long long value) { return CString(std::to_string(value).c_str()); }

// The last part of a path.
CString fileNameOf(const CString &path) { return path.Mid(path.ReverseFind(TEXT('/')) + 1); }

// Endings of the files a desktop runs through their handler rather than shows: desktop entries,
// scripts, archives of programs, program images and installers, and the programs of the other
// desktops that a compatibility layer starts.
const char *const kRunEndings[] = {
    ".desktop", ".sh",  ".bash", ".zsh",  ".csh",  ".ksh",      ".fish",  ".py",  ".pyw",     ".pyz",
    ".pl",      ".rb",  ".php",  ".lua",  ".tcl",  ".js",       ".jar",   ".war", ".appimage", ".run",
    ".bin",     ".deb", ".rpm",  ".snap", ".flatpak", ".flatpakref", ".exe", ".com", ".bat",   ".cmd",
    ".msi",     ".scr", ".vbs",  ".ps1",  ".lnk",  ".command",  ".x86_64"};

// True when the file starts as a program does: a script's "#!", an ELF or a Windows program image.
bool startsLikeAProgram(const CString &path) {
  unsigned char head[4] = {};
  const int file = ::open(static_cast<LPCTSTR>(path), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (file < 0)
    return true; // not readable now: not opened either
  const ssize_t n = ::read(file, head, sizeof head);
  ::close(file);
  return (n >= 2 && head[0] == '#' && head[1] == '!') ||
         (n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
         (n >= 2 && head[0] == 'M' && head[1] == 'Z');
}

// Whether the desktop would run the file instead of showing it: executable, an ending whose
// handler runs it, or a program's start whatever its name.
bool desktopWouldRun(const CString &path, const struct stat &info) {
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
    return true;
  CString lower = fileNameOf(path);
  lower.MakeLower();
  for (const char *ending : kRunEndings) {
    const int length = int(std::strlen(ending));
    if (lower.GetLength() >= length && lower.Right(length) == ending)
      return true;
  }
  return startsLikeAProgram(path);
}

} // namespace

void CfrmPagerFTS::setIncomingFiles(int mode, const CString &senderName, int sender,
                                    const CList<NEB_CFileInfo, const NEB_CFileInfo &> &files, int email) {
  traced("setIncomingFiles", number(mode) + TEXT(" ") + senderName + TEXT(" ") + number(sender) + TEXT(" ") +
                                 number(email) + TEXT(" ") + number(files.GetCount()));
  setTransaction(mode, senderName, sender, int(files.GetCount()));
  m_items.RemoveAll();
  for (POSITION at = files.GetHeadPosition(); at != nullptr;) {
    const NEB_CFileInfo &file = const_cast<CList<NEB_CFileInfo, const NEB_CFileInfo &> &>(files).GetNext(at);
    CFTSFileTranferInfo item;
    item.m_strName = file.m_strName;
    item.m_bFlag = file.m_bIsDir;
    m_items.Add(item);
  }
  if (email == 1)
    m_bEmailAvailable = m_pEngine != nullptr && m_pEngine->isUserEmailAvailable(sender) ? 1 : 0;
}

void CfrmPagerFTS::setOutgoingFiles(int mode, const CString &text, int handle, const CStringArray &files, int flag) {
  traced("setOutgoingFiles", number(mode) + TEXT(" ") + number(handle) + TEXT(" ") + number(files.GetSize()) +
                                 TEXT(" ") + number(flag) + text);
  setTransaction(mode, text, handle, int(files.GetSize()));
  m_items.RemoveAll();
  for (INT_PTR i = 0; i < files.GetSize(); ++i) {
    CFTSFileTranferInfo item;
    item.m_strName = files[i];
    m_items.Add(item);
  }
  if (flag == 1)
    m_bEmailAvailable = m_pEngine != nullptr && m_pEngine->isUserEmailAvailable(handle) ? 1 : 0;
}

void CfrmPagerFTS::setFileSaved(int index, const CString &path) {
  traced("setFileSaved", number(index) + TEXT(" ") + path);
  if (m_nState != STATE_RUNNING || index < 0 || index >= m_items.GetSize())
    return;
  CFTSFileTranferInfo &item = m_items[index];
  // The name it was saved under (another one after Save As).
  item.m_strName = fileNameOf(path);
  item.m_strSavedPath = path;
  item.m_bReceived = 1;
  item.m_bTouched = 1;
}

void CfrmPagerFTS::setFileStatus(int index, const CString &text) {
  traced("setFileStatus", number(index) + TEXT(" ") + text);
  if (m_nState != STATE_RUNNING || index < 0 || index >= m_items.GetSize())
    return;
  CFTSFileTranferInfo &item = m_items[index];
  if (item.m_bFlag != 1 || item.m_bTouched != 0)
    return;
  item.m_strSavedPath = text;
  item.m_bTouched = 1;
}

BOOL CfrmPagerFTS::findItem(int item) {
  traced("findItem", number(item));
  if (findRow(item) == nullptr)
    return FALSE;
  finishItem(item);
  return TRUE;
}

void CfrmPagerFTS::updateButtons() {
  traced("updateButtons");
  CfrmPagerButtonList buttons(*this, m_pScheme);
  switch (m_nState) {
  case STATE_SENDING:
  case STATE_RUNNING:
    m_bTransactionActive = 1;
    buttons.add(IDS_PAGER_CANCEL, TEXT("cancel.ico"), ID_CANCEL);
    break;
  case STATE_ASKED:
    m_bTransactionActive = 1;
    m_strDestination.Empty();
    buttons.add(IDS_PAGER_ACCEPT, TEXT("accept.ico"), ID_ACCEPT);
    buttons.add(IDS_PAGER_DECLINE, TEXT("deny.ico"), ID_DECLINE);
    buttons.add(IDS_PAGER_CHOOSE_DESTINATION, TEXT("folder.ico"), ID_CHOOSE_DESTINATION);
    if (m_bEmailAvailable != 0)
      buttons.add(IDS_PAGER_EMAIL_ME, TEXT("email.ico"), ID_EMAIL);
    break;
  default:
    m_bTransactionActive = 0;
    buttons.add(IDS_PAGER_CLOSE, TEXT("close.ico"), ID_CLOSE);
    break;
  }
  buttons.create();
}

BOOL CfrmPagerFTS::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED || m_bInOwnDialog)
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  stopCountdown();
  if (m_pFacade == nullptr || m_pEngine == nullptr)
    return CfrmPagerProgress::OnCommand(wParam, lParam);
  const UINT id = LOWORD(wParam);
  CAppEngine *engine = m_pEngine;
  UINT key = m_uKey;
  switch (m_nState) {
  case STATE_SENDING:
    m_bTransactionActive = 0;
    m_pFacade->cancelFileTransaction(key);
    engine->notifyPagerManager(kKindOverwrite, key);
    cancelTransfer(STATE_ENDED);
    cancelActiveItems();
    updateButtons();
    return TRUE;
  case STATE_RUNNING: {
    m_bTransactionActive = 0;
    UINT peer = UINT(m_nPeer);
    m_pFacade->cancelFileTransactionWith(key, peer);
    engine->notifyPagerManager(kKindOverwrite, key);
    cancelTransfer(STATE_FINISHED);
    endItem(m_nPeer, pagerString(IDS_PAGER_TRANSACTION_CANCELLED));
    updateButtons();
    return TRUE;
  }
  case STATE_ASKED:
    if (!answerOffer(id))
      return CfrmPagerProgress::OnCommand(wParam, lParam);
    return TRUE;
  default:
    // Closing deletes this pager: nothing of it is used after the call.
    m_bTransactionActive = 0;
    engine->notifyPagerManager(kKindFTS, key);
    return TRUE;
  }
}

void CfrmPagerFTS::cancelTransfer(int nextState) {
  m_nState = nextState;
  setMessageText(pagerString(IDS_PAGER_FTS_CANCELLED), -1, TRUE);
}

// Answers the offer by the button; false for an id that is not one of the offer's buttons.
bool CfrmPagerFTS::answerOffer(UINT id) {
  if (id == ID_CHOOSE_DESTINATION) {
    if (!chooseDestination())
      return true; // no folder chosen, or the pager is gone or no longer asking
    id = ID_ACCEPT;
  }
  LUM_FTS_EUserReply code = LUM_FTS_EUserReply(0);
  if (id == ID_ACCEPT)
    code = LUM_FTS_EUserReply(0);
  else if (id == ID_DECLINE)
    code = LUM_FTS_EUserReply(2);
  else if (id == ID_EMAIL && m_bEmailAvailable != 0)
    code = LUM_FTS_EUserReply(1);
  else
    return false;
  UINT key = m_uKey;
  m_pFacade->replyFileTransaction(key, code, m_strDestination, 0);
  if (id != ID_ACCEPT) {
    m_bTransactionActive = 0;
    m_pEngine->notifyPagerManager(kKindFTS, key); // deletes this pager
    return true;
  }
  addItem(m_strPeer, m_nPeer);
  markItemResponding(m_nPeer);
  m_nState = STATE_RUNNING;
  setMessageText(CString(), -1, TRUE);
  setCaption(pagerString(IDS_PAGER_FTS_STATUS));
  updateButtons();
  return true;
}

// The folder browser at the receive folder. True when a folder was chosen and the offer still
// waits; the pager may be gone when it returns false.
bool CfrmPagerFTS::chooseDestination() {
  CString folder;
  char compression = 0, email = 0;
  unsigned int timeout = 0;
  m_pFacade->getFileTransferOptions(folder, compression, timeout, email);
  CString chosen;
  m_bInOwnDialog = true;
  holdOffer();
  ::SetTimer(m_hWnd, kHoldTimer, kHoldEveryMs, &CfrmPagerFTS::holdTimer);
  const bool picked = browseForFolder(m_hWnd, pagerString(IDS_PAGER_CHOOSE_DESTINATION), folder, chosen);
  ::KillTimer(m_hWnd, kHoldTimer);
  m_bInOwnDialog = false;
  if (m_bCloseAfterDialog) {
    // The manager closed the pager while the browser was open.
    DestroyWindow();
    delete this;
    return false;
  }
  // The peer may have cancelled or the offer timed out meanwhile: then nothing more happens.
  if (m_nState != STATE_ASKED)
    return false;
  if (!picked) {
    setInfoLine(CString());
    showInfoLine(0);
    m_strDestination.Empty();
    return false;
  }
  m_strDestination = chosen;
  showInfoLine(1);
  setInfoLine(pagerString(IDS_PAGER_FILE_DESTINATION) + TEXT(" ") + chosen);
  return true;
}

void CfrmPagerFTS::holdOffer() {
  if (m_nState != STATE_ASKED || m_pFacade == nullptr)
    return;
  UINT key = m_uKey;
  m_pFacade->replyFileTransaction(key, LUM_FTS_EUserReply_WAIT, CString(), 0);
}

void CfrmPagerFTS::holdTimer(HWND hwnd, UINT, UINT_PTR, DWORD) {
  if (auto *pager = dynamic_cast<CfrmPagerFTS *>(CWnd::FromHandlePermanent(hwnd)))
    pager->holdOffer();
}

bool CfrmPagerFTS::closeAfterOwnDialog() {
  if (!m_bInOwnDialog)
    return false;
  m_bCloseAfterDialog = true;
  ShowWindow(SW_HIDE);
  endOwnedDialogs(IDCANCEL);
  return true;
}

void CfrmPagerFTS::timeOut() {
  traced("timeOut");
  if (m_nState != STATE_ASKED)
    return;
  if (m_pFacade != nullptr) {
    UINT key = m_uKey;
    m_pFacade->replyFileTransaction(key, LUM_FTS_EUserReply(3), CString(), 0);
  }
  showTimedOut(-2);
}

void CfrmPagerFTS::permissionRefused(int id) {
  CfrmPagerProgress::permissionRefused(id);
  setMessageText(pagerString(IDS_PAGER_FTS_NO_PERMISSION), -1, TRUE);
  m_nState = STATE_ENDED;
  updateButtons();
}

void CfrmPagerFTS::completed() {
  CfrmPagerProgress::completed();
  if (m_nState == STATE_FINISHED)
    setDetailText(summaryText(), -1, FALSE);
}

CString CfrmPagerFTS::summaryText() const {
  int shown = 0;
  // Built in one buffer: a transfer may hold tens of thousands of items.
  std::string links;
  const std::string partial = std::string(" ^b") + static_cast<LPCTSTR>(pagerString(IDS_PAGER_PARTIAL)) + "^b";
  for (INT_PTR i = 0; i < m_items.GetSize(); ++i) {
    const CFTSFileTranferInfo &item = m_items[i];
    if (item.m_bReceived == 0 && item.m_bTouched == 0)
      continue;
    if (shown++ != 0)
      links += ", ";
    // A name is the peer's text: its '^' stand for themselves.
    links += "^h";
    links += static_cast<LPCTSTR>(toMarkupText(item.m_strName, 0));
    links += "^h";
    if (item.m_bReceived == 0)
      links += partial;
  }
  if (shown == 0)
    return pagerString(IDS_PAGER_NOTHING_RECEIVED);
  return pagerString(m_items.GetSize() == 1 ? IDS_PAGER_ITEM_RECEIVED : IDS_PAGER_ITEMS_RECEIVED) + TEXT(" ") +
         CString(links.c_str());
}

// A received file opens only as a regular file that is there; nothing the desktop would run (a
// program, a script, a desktop entry, ...) is started: its folder opens instead. A partial
// item's path may be a status text.
CString CfrmPagerFTS::openTarget(const CFTSFileTranferInfo &item) {
  if (item.m_bReceived == 0 || item.m_strSavedPath.IsEmpty())
    return CString();
  struct stat info {};
  if (::lstat(static_cast<LPCTSTR>(item.m_strSavedPath), &info) != 0 || !S_ISREG(info.st_mode))
    return CString();
  if (!desktopWouldRun(item.m_strSavedPath, info))
    return item.m_strSavedPath;
  const int slash = item.m_strSavedPath.ReverseFind(TEXT('/'));
  return slash <= 0 ? CString(TEXT("/")) : item.m_strSavedPath.Left(slash);
}

void CfrmPagerFTS::linkClicked(UINT control, const NEB_NMEDITLINK &link) {
  if (control != IDC_DETAIL || link.link < 0 || link.link >= m_items.GetSize())
    return;
  int seen = -1;
  for (INT_PTR i = 0; i < m_items.GetSize(); ++i) {
    const CFTSFileTranferInfo &item = m_items[i];
    if (item.m_bReceived == 0 && item.m_bTouched == 0)
      continue;
    if (++seen != link.link)
      continue;
    const CString target = openTarget(item);
    if (!target.IsEmpty())
      postShellOpen(target);
    return;
  }
}
