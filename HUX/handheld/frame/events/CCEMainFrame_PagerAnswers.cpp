// The frame's answers to its pagers: a pressed button or a countdown that ran out becomes the
// reply to the service that asked, and the pager closes.
#include "CCEMainFrame.h"

#include "CCEPagerWnd.h"
#include "CCEPrintFilesWnd.h"
#include "CCESendFilesWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCEStickyNoteWnd.h"
#include "CCEUserCommand.h"
#include "CCEUserListWnd.h"
#include "CEEventRecords.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"

#include "win32_string.h"

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

// Casts const away for calls that take a writable pointer. The memory still belongs to the
// CString, so the pointer is good only while that string lives unchanged.
LPWSTR wide(const CString &text) { return const_cast<LPWSTR>(static_cast<LPCWSTR>(text)); }

// A pager is named by its window handle, which no later window gets: a new pager at the address
// of one that closed is never taken for it. Null when that pager is gone.
CCEPagerWnd *ownPager(HWND window) {
  // A pager without a window also has a null handle, so null must not be allowed to match one.
  if (window == nullptr) return nullptr;
  for (CCEPagerWnd *pager : CCEMainFrame::pagers())
    if (pager->GetSafeHwnd() == window) return pager;
  return nullptr;
}

// A folder this program can create a file in.
bool writableFolder(const CString &path) {
  // The folder is tested and not the file, since the chosen file need not exist yet. access takes
  // a byte path, hence the conversion to UTF-8.
  const CString folder = GetFolderOfPath(path, FALSE);
  return ::access(win32::toUtf8(std::u16string(static_cast<LPCWSTR>(folder))).c_str(), W_OK) == 0;
}

} // namespace

// For these kinds answerPager calls the service without testing its pointer. A new kind that does
// the same needs a case here; kind 19 gets true from the default and tests m_pPDS itself.
bool CCEMainFrame::hasServiceOf(int kind) const {
  switch (kind) {
  case 0:
  case 2: return m_pFTS != nullptr;
  case 8: return m_pCHS != nullptr;
  case 10: return m_pIMS != nullptr;
  case 18: return m_pMMS != nullptr;
  default: return true;
  }
}

void CCEMainFrame::bringToFrontIfBehind() {
  if (::GetForegroundWindow() != m_hWnd) bringToFront();
}

void CCEMainFrame::OnPagerCommand(WPARAM wParam, LPARAM lParam) {
  const HWND window = reinterpret_cast<HWND>(lParam);
  CCEPagerWnd *pager = ownPager(window);
  if (pager == nullptr) return;
  // The button id is the low 16 bits: 0x0001041A gives 0x041A, which is 1050.
  const UINT id = UINT(wParam & 0xFFFF);
  const int kind = pager->getKind();
  // Without the service no reply can be sent and the pager is just closed. Otherwise it stays open
  // when answerPager returns false.
  if (hasServiceOf(kind) && !answerPager(pager, kind, id)) return;
  // an answer may run a dialog, while which events can close the pager
  if ((pager = ownPager(window)) != nullptr) removePager(pager);
}

// False when the pager stays open.
bool CCEMainFrame::answerPager(CCEPagerWnd *pager, int kind, UINT id) {
  // The request is copied first, so the replies below do not have to read it from the pager after
  // messages have been sent.
  const DWORD request = pager->m_hRequest;
  switch (kind) {
  case 8:
    if (id == 1050) acceptChat(pager);
    else m_pCHS->respondToInvitation(request, LUM_CHS_EChatResponses(1));
    return true;
  case 0:
    if (id == 1050) {
      // The record is on the stack and points into the pager's own lists. That works because
      // SendMessage returns only after the strip has handled it; a posted message would find them
      // gone. The strip hears of the transfer before the service gets its reply.
      CETransferRecord transfer{&pager->m_aUsers, &pager->m_aStrings, 0};
      if (m_pActivityStrip != nullptr && m_pActivityStrip->GetSafeHwnd() != nullptr)
        m_pActivityStrip->SendMessage(WM_NEWFILETRANSFER, request, LPARAM(&transfer));
      showActivityTab(1);
    }
    // Accept gives 0, e-mail gives 1 and another button gives 2; a countdown that runs out sends 3
    // from OnPagerTimeout.
    m_pFTS->replyTransaction(request, LUM_FTS_EUserReply(id == 1050 ? 0 : id == 1007 ? 1 : 2), nullptr);
    return true;
  case 2:
    // saveAs sends its own reply and decides whether the pager may close.
    if (id == 1054) return saveAs(pager);
    m_pFTS->handleFileOverwrite(request, LUM_FTS_EFileOverwriteOptions(id == 1053 ? 0 : id == 7 ? 2 : 3));
    return true;
  case 10:
    // Closing a note sends nothing to the message service.
    return id == 1057 || id == 1058 ? replyToNote(pager, id) : true;
  case 18:
    m_pMMS->controlAuthentication(request, LUM_MMS_EAuthCodes(id == 1050 ? 0 : 1), 0);
    if (id == 1050) bringToFront();
    return true;
  case 1:
    if (id == 1053) ::PostQuitMessage(0);
    return true;
  case 15:
    if (id == 1053 && !pager->m_aStrings.empty()) {
      // The name is copied because the pager's strings go away with it in the next step. The
      // question is closed before the list deletes the group, and OnPagerCommand then finds no
      // pager left to remove.
      CString group = pager->m_aStrings[0];
      removePager(pager);
      if (m_pUserList != nullptr && m_pUserList->GetSafeHwnd() != nullptr)
        m_pUserList->SendMessage(WM_DELETEGROUP, WPARAM(&group), 0);
    }
    return true;
  case 19:
    if (m_pPDS != nullptr) m_pPDS->replyMeetingRequest(request, NEB_PDS_EMeetingRequestReply(id == 1050 ? 0 : 1));
    return true;
  default:
    return true;
  }
}

void CCEMainFrame::acceptChat(CCEPagerWnd *pager) {
  bringToFrontIfBehind();
  const DWORD session = pager->m_hRequest;
  CDWordArray noUsers;
  CString subject = pager->m_aStrings.empty() ? CString() : pager->m_aStrings[0];
  if (m_pActivityStrip != nullptr && m_pActivityStrip->GetSafeHwnd() != nullptr) {
    // The session is announced first, with an empty user list, and its subject follows. Both
    // messages are sent and not posted, so the addresses of these locals stay valid.
    m_pActivityStrip->SendMessage(WM_NEWCHATSESSION, session, LPARAM(&noUsers));
    m_pActivityStrip->SendMessage(WM_NEWCHATSUBJECT, session, LPARAM(&subject));
  }
  // These panes can hold unfinished input, so they are told to keep it before the chat tab takes
  // their place.
  if (m_bViewShown && (m_nCurrentView == EView_SendFiles || m_nCurrentView == EView_PrintFiles ||
                       m_nCurrentView == EView_StickyNote))
    keepPaneContents(m_nCurrentView);
  showActivityTab(2);
  // Acceptance goes out last, when the strip already knows the session and its subject.
  m_pCHS->respondToInvitation(session, LUM_CHS_EChatResponses(0));
}

bool CCEMainFrame::replyToNote(CCEPagerWnd *pager, UINT id) {
  // Only a reply by note is held back by an open view; a chat reply goes ahead. The note stays
  // open, so the user can reply later.
  if (id == 1057 && m_bViewShown && m_nCurrentView != EView_ActivityStrip) {
    UINT notice = 0;
    if (m_nCurrentView == EView_SendFiles) notice = IDS_CE_BUSY_SEND_FILES;
    else if (m_nCurrentView == EView_SharedFolders) notice = IDS_CE_BUSY_SHARED_FOLDERS;
    else if (m_nCurrentView == EView_StickyNote) notice = IDS_CE_BUSY_STICKY_NOTE;
    if (notice != 0) {
      const CPagerButton close[] = {CPagerButton{1056, LoadedString(IDS_CE_ANSWER_CLOSE), 6}};
      CCEPagerWnd *busy = createPager(12, 0, DWORD(-2));
      if (busy != nullptr) {
        busy->setText(LoadedString(notice), 2);
        busy->setButtons(close, 1);
        addPager(busy, TRUE, TRUE);
      }
    }
    return false;
  }
  bringToFrontIfBehind();
  // The pager's users and text are copied into the command, so it does not depend on the pager,
  // which closes after this returns true.
  auto command = std::make_unique<CCEUserCommand>();
  for (unsigned int hUser : pager->m_aUsers) command->m_aUsers.Add(hUser);
  if (id == 1057) {
    command->m_nCode = CCEUserCommand::ResetStickyNote;
  } else {
    // The chat opens with the note as its sender's first line.
    command->m_nCode = CCEUserCommand::Chat;
    if (!pager->m_aUsers.empty()) command->m_hLineSender = pager->m_aUsers[0];
    if (!pager->m_aStrings.empty()) command->m_strMessage = pager->m_aStrings[0];
  }
  // release() gives up ownership, so the command must not be used here after this call.
  dispatchUserCommand(command.release());
  return true;
}

bool CCEMainFrame::saveAs(CCEPagerWnd *pager) {
  // Strings 0 to 2 are read below; with fewer the question stays open.
  if (pager->m_aStrings.size() < 3) return false;
  CFileDialogRequest request;
  request.m_nMode = CFileDialogRequest::modeSave;
  request.m_strTitle = LoadedString(IDS_CE_SAVE_AS_TITLE);
  request.m_strFolder = pager->m_aStrings[2];
  request.m_strFileName = pager->m_aStrings[1];
  const CString extension = NEB_CFileDialog::getExtension(pager->m_aStrings[1]);
  // The filter takes the extension once in capitals and twice as written. A name without an
  // extension leaves the filter unset.
  if (!extension.IsEmpty()) {
    CString upper = extension;
    upper.MakeUpper();
    request.m_strFilter.Format(LoadedString(IDS_CE_ONE_TYPE_FILTER), static_cast<LPCTSTR>(upper),
                               static_cast<LPCTSTR>(extension), static_cast<LPCTSTR>(extension));
  }
  NEB_CFileDialog dialog(request, this);
  dialog.setLabels(CFileDialogLabels::builtIn(true));
  pager->hideFloatingCopy();
  // Both values are copied before the dialog runs, because the pager may be destroyed meanwhile
  // and its pointer must not be used to find out.
  const DWORD transaction = pager->m_hRequest;
  const HWND window = pager->GetSafeHwnd();
  // OnFTSStatus cancels the dialog through these members when the transaction ends. They must be
  // cleared right after DoModal, since the dialog is a local object.
  m_pSaveAsDialog = &dialog;
  m_hSaveAsTransaction = transaction;
  const INT_PTR answer = dialog.DoModal();
  m_pSaveAsDialog = nullptr;
  m_hSaveAsTransaction = 0;
  // The transfer may have finished while the dialog ran, and taken the pager with it.
  pager = ownPager(window);
  // Returning false leaves a pager that still exists open, so after a cancelled dialog the
  // question can be answered again.
  if (answer != IDOK || dialog.getFileCount() == 0 || pager == nullptr || m_pFTS == nullptr) return false;
  const CString chosen = dialog.getPathName(0);
  // Picking the present path, compared without regard to case, is a plain overwrite: "A.TXT"
  // matches "a.txt". The folder test is then skipped.
  if (chosen.CompareNoCase(pager->m_aStrings[0]) == 0) {
    m_pFTS->handleFileOverwrite(transaction, LUM_FTS_EFileOverwriteOptions(0));
    return true;
  }
  if (!writableFolder(chosen)) {
    ShowMessageBox(this, LoadedString(IDS_CE_SAVE_AS_NOT_WRITABLE), LoadedString(IDS_CE_SAVE_AS_TITLE), MB_OK | MB_ICONERROR);
    return false;
  }
  CESaveAsRecord update;
  update.hTransaction = transaction;
  update.hUser = pager->m_aUsers.empty() ? 0 : pager->m_aUsers[0];
  update.oldPath = pager->m_aStrings[0];
  update.newName = GetFileNameOfPath(chosen);
  // The strip gets the new name, with the old path beside it, before the service is told to save
  // under it.
  if (m_pActivityStrip != nullptr && m_pActivityStrip->GetSafeHwnd() != nullptr)
    m_pActivityStrip->SendMessage(WM_FTS_FILESAVEASUPDATE, 0, LPARAM(&update));
  m_pFTS->handleFileSaveAs(transaction, wide(chosen));
  return true;
}

// Silence has its own codes, different from those of the buttons: 2 for a chat, 3 for a file offer
// and 2 for an authentication. Other kinds, or a missing service, send nothing, and the pager is
// removed all the same.
void CCEMainFrame::OnPagerTimeout(WPARAM, LPARAM lParam) {
  CCEPagerWnd *pager = ownPager(reinterpret_cast<HWND>(lParam));
  if (pager == nullptr) return;
  const DWORD request = pager->m_hRequest;
  const int kind = pager->getKind();
  if (kind == 8 && m_pCHS != nullptr) m_pCHS->respondToInvitation(request, LUM_CHS_EChatResponses(2));
  else if (kind == 0 && m_pFTS != nullptr) m_pFTS->replyTransaction(request, LUM_FTS_EUserReply(3), nullptr);
  else if (kind == 18 && m_pMMS != nullptr) m_pMMS->controlAuthentication(request, LUM_MMS_EAuthCodes(2), 0);
  removePager(pager);
}

// Only these three panes can be told to keep their contents. Another view, or a pane that has not
// been created, is passed over.
void CCEMainFrame::keepPaneContents(int view) {
  if (view == EView_SendFiles && m_pSendFiles) m_pSendFiles->m_bKeepContents = TRUE;
  else if (view == EView_PrintFiles && m_pPrintFiles) m_pPrintFiles->m_bKeepContents = TRUE;
  else if (view == EView_StickyNote && m_pStickyNote) m_pStickyNote->m_bKeepContents = TRUE;
}
