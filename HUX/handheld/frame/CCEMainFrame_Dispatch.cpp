// The frame's dispatcher: every registered message addressed to the client as a whole, tested
// in a fixed order. The frame does its own part, forwards the message to the windows that need
// it and calls its handler; every message then reaches the base default procedure. A record
// the frame forwards belongs to the last receiver.
#include "CCEMainFrame.h"

#include "CCEPagerWnd.h"
#include "CCESecurityManagerWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCESharedFoldersWnd.h"
#include "CCEUserChooserDlg.h"
#include "CCEUserDirectory.h"
#include "CCEUserListWnd.h"
#include "CCECalendarSharingWnd.h"
#include "CCESharedWebPagesWnd.h"

#include <sipapi.h>
#include "CCESendFilesWnd.h"
#include "CCEPrintFilesWnd.h"
#include "CCEStickyNoteWnd.h"
#include "CEEventRecords.h"
#include "CEFrameTrace.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"

namespace {

// The two trace lines of a traced entry.
class EntryTrace {
public:
  // The trace bit is read once and kept, so a start line gets its finish line even if tracing is
  // switched while the entry runs.
  explicit EntryTrace(const CString &label) : m_label(label), m_on(cetrace::on(cetrace::kEventBit)) {
    if (m_on) cetrace::line(cetrace::kEventBit, TEXT("DefWindowProc"), CString(TEXT("GUI: Start Processing ")) + m_label);
  }
  // The finish line is written when the enclosing branch ends, after the handler and the
  // forwarding calls have returned.
  ~EntryTrace() {
    if (m_on) cetrace::line(cetrace::kEventBit, TEXT("DefWindowProc"), CString(TEXT("GUI: Finish Processing ")) + m_label);
  }
  // A copy would write a second finish line for the same entry.
  EntryTrace(const EntryTrace &) = delete;
  EntryTrace &operator=(const EntryTrace &) = delete;

private:
  CString m_label;
  bool m_on;
};

// The record is read only when event tracing is on and the address is not null. The label has to
// be built before the message is passed on, since a receiver may dispose of the record.
CString userEventLabel(WPARAM record) {
  if (!cetrace::on(cetrace::kEventBit) || record == 0) return TEXT("MMS Event  ");
  const auto *user = reinterpret_cast<const LUM_MMS_TUserInfo *>(record);
  CString label;
  label.Format(TEXT("MMS Event  User HUID=%u Custom Name=%s"), user->nId, user->wszFriendlyName);
  return label;
}

// Returns only after the window has handled the message, so a pointer in the parameters need only
// live until then. A pane that is null or has no window yet is skipped, which lets callers pass
// members unchecked.
void sendTo(CWnd *window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && window->GetSafeHwnd() != nullptr) ::SendMessage(window->m_hWnd, message, wParam, lParam);
}

// Returns at once and the window handles the message later, from its queue. Whatever the
// parameters refer to must therefore outlive the current dispatch; plain handles and numbers can
// go to several windows this way.
void postTo(CWnd *window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && window->GetSafeHwnd() != nullptr) ::PostMessage(window->m_hWnd, message, wParam, lParam);
}

CString frameText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

} // namespace

LRESULT CCEMainFrame::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The input panel's change is handled first and the message then goes on to the base procedure
  // as usual.
  if (message == WM_SETTINGCHANGE && wParam == SPI_SETSIPINFO) followInputPanel();
  // while a program started to open something decides, the wait cursor over the frame and its panes
  if (message == WM_SETCURSOR && OpenersDeciding()) {
    ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    // A child window's default handling offers WM_SETCURSOR to its parent first, and TRUE ends the
    // matter there. That is how the wait cursor also holds over the panes, and why the base
    // procedure is skipped here.
    return TRUE;
  }
  // The dispatcher returns nothing, so the sender of a registered message gets the base
  // procedure's answer, not a handler's result.
  dispatchAppMessage(message, wParam, lParam);
  return CFrameWnd::DefWindowProc(message, wParam, lParam);
}

// The frame keeps to the work area as the input panel comes and goes: above the panel while it is
// up, so that a pane's input line and buttons stay in sight, and the whole area again once it is
// down. The panes are laid out again either way: beside the activity strip the user list and the
// tabs stay and the strip ends above the panel; a feature pane takes the list's place.
void CCEMainFrame::followInputPanel() {
  // A hidden or minimized frame is left as it is.
  if (!IsWindowVisible() || ::IsIconic(m_hWnd)) return;
  const CRect area = getWorkArea();
  CRect now;
  GetWindowRect(&now);
  // A move that alters the size brings a size message, but an unchanged rectangle brings none, so
  // in that case the panes are laid out directly.
  if (now != area) MoveWindow(&area, TRUE);
  else layoutPanes();
}

// Runs the first entry that matches; "WM_SEC_EXECUTEGENERALTASK" stays registered but has no
// entry: a record address from any sender would run a command without the authentication gate.
void CCEMainFrame::dispatchAppMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // RegisterWindowMessage gives ids from 0xC000 to 0xFFFF, and 0 when it fails. The limit sends
  // ordinary window messages such as WM_SIZE (5) straight back to the base procedure, and it keeps
  // an id that failed to register from matching message 0. The ids are known only at run time,
  // hence a chain of comparisons instead of a switch.
  if (message == 0 || message < 0xC000) return;
  if (message == WM_APP_IDLE) {
    if (!m_bActivateAtIdle) return;
    // Cleared before activate() runs, so an idle message that arrives during the call, or after
    // it, does not activate the membership service again. A failed activation is not repeated
    // either unless the flag is set anew.
    m_bActivateAtIdle = FALSE;
    // Only S_OK counts; another success code such as S_FALSE leaves the client marked as not
    // activated. The discovery message is posted, so onDiscoveryActive(1) runs from the queue
    // after this entry has finished.
    if (m_pMMS != nullptr && m_pMMS->activate() == S_OK) {
      m_bMembershipActivated = TRUE;
      PostMessage(WM_MMS_DISCOVERYACTIVE, 1, 0);
    }
  } else if (message == WM_APP_SHOWHELPTOPIC) {
    // wParam is the address of a wide string, which is copied here and must still be valid when
    // the message is handled.
    showHelpTopic(CString(reinterpret_cast<LPCWSTR>(wParam)));
  } else if (message == WM_APP_NOTIFYUSER) {
    notifyUser();
  } else if (message == WM_MMS_EVENT) {
    EntryTrace trace(userEventLabel(wParam));
    // The directory handles the event before the user list is told, so a list that looks the user
    // up finds the directory already informed. The list is the last receiver of the record.
    CCEUserDirectory::instance().handleMessage(message, wParam, lParam);
    sendTo(m_pUserList.get(), message, wParam, lParam);
  } else if (message == WM_MMS_DISCOVERYACTIVE) {
    onDiscoveryActive(wParam);
  } else if (message == WM_MMS_VISIBLEUSERACTIVITY) {
    onVisibleUserActivity();
  } else if (message == WM_MMS_SHOWDISCOVERYMESSAGE) {
    showNoDiscoveryMessage();
  } else if (message == WM_MMS_ERROR) {
    EntryTrace trace(TEXT("MMS Error"));
    onMembershipError(wParam);
  } else if (message == WM_MMS_NETCHANGE) {
    // The record's contents are not used here; the message only prompts the room and list update.
    // No other window gets it, so it is freed at this point, and a null address does no harm.
    delete reinterpret_cast<CENetChangeRecord *>(wParam);
    CCEUserDirectory::instance().setCurrentRoom();
    m_pUserList->refresh();
  } else {
    // The || chain stops at the first group that knows the message, and its result is dropped. A
    // later group therefore does not see an id that an earlier one has claimed, and an id unknown
    // to all three simply goes on to the base procedure.
    dispatchServiceEvent(message, wParam, lParam) || dispatchUserMessage(message, wParam, lParam) ||
        dispatchReply(message, wParam, lParam);
  }
}

// Entries 11 to 33: the service events the sink posted.
bool CCEMainFrame::dispatchServiceEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd *strip = m_pActivityStrip.get();
  if (message == WM_FTS_STATUS) {
    EntryTrace trace(TEXT("FTS Status Event"));
    // The frame's handler runs before the strip, which is the last receiver. The handler may read
    // the record but must not free it, since the strip is given the same address next. The other
    // entries that call a handler and then send to the strip follow the same order.
    OnFTSStatus(wParam, lParam);
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_FTS_QUERY) {
    EntryTrace trace(TEXT("FTS Query Event"));
    OnFTSQuery(wParam, lParam);
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_FTS_SHAREDFILE_LIST) {
    EntryTrace trace(TEXT("FTS Shared File List Event"));
    // The list goes to the shared folders pane alone; the frame has no part of its own in it.
    sendTo(m_pSharedFolders.get(), message, wParam, lParam);
  } else if (message == WM_FTS_SHAREDFILE_TRANS_START) {
    EntryTrace trace(TEXT("FTS Shared File Transaction Start Event"));
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_FTS_SHAREDFILE_ERROR) {
    EntryTrace trace(TEXT("FTS Shared File Transaction Error Event"));
    OnFTSSharedFileError(wParam, lParam);
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_CHS_INVITATION) {
    EntryTrace trace(TEXT("CHS Query Event"));
    OnCHSInvitation(wParam, lParam);
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_CHS_USERSTATUS) {
    EntryTrace trace(TEXT("CHS User Status Event"));
    OnCHSUserStatus(wParam, lParam);
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_CHS_MESSAGEARRIVED) {
    EntryTrace trace(TEXT("CHS Message Event"));
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_CHS_IMAGEARRIVED) {
    EntryTrace trace(TEXT("CHS Image Event"));
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_CHS_STATUSMESSAGE) {
    EntryTrace trace(TEXT("CHS StatusMessage Event"));
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_CHS_SUBJECTUPDATE) {
    EntryTrace trace(TEXT("CHS SubjectUpdate Event"));
    OnCHSSubjectUpdate(wParam, lParam);
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_IMS_MESSAGEARRIVED) {
    EntryTrace trace(TEXT("IMS Message Event"));
    // Nothing is forwarded after this call, which makes the handler the last receiver of the
    // record. The same holds for the overwrite and no-space entries below.
    OnIMSMessageArrived(wParam, lParam);
  } else if (message == WM_FTS_OVERWRITEQUERY) {
    EntryTrace trace(TEXT("FTS Overwrite Query Event"));
    OnFTSOverwriteQuery(wParam, lParam);
  } else if (message == WM_FTS_GETFILESNOSPACE) {
    EntryTrace trace(TEXT("FTS Get Files No Space Error Event"));
    OnFTSGetFilesNoSpace(wParam, lParam);
  } else if (message == WM_PSS_PRINTINGSTATUS) {
    EntryTrace trace(TEXT("PSS Printing Status Event"));
    sendTo(strip, message, wParam, lParam);
  } else if (message == WM_SEC_AUTHREQUEST) {
    EntryTrace trace(TEXT("SEC Auth Request Event"));
    // The frame's handler sees the request first and must leave the record intact: either the
    // security manager takes it on next or it is deleted here.
    OnSECAuthRequest(wParam, lParam);
    // the security manager window exists from the frame's creation until its shutdown
    if (m_pSecurityManager != nullptr)
      m_pSecurityManager->onAuthenticationRequest(wParam);
    else
      delete reinterpret_cast<CEAuthRequestRecord *>(wParam);
  } else if (message == WM_SEC_AUTHSTATUS) {
    EntryTrace trace(TEXT("SEC Auth Status Event"));
    // The record has one owner on each path: the security manager when the handler returns 1 and
    // the window exists, otherwise the delete below. A handler that returned 1 after freeing the
    // record would hand on a dead address.
    if (OnSECAuthStatus(wParam, lParam) == 1 && m_pSecurityManager != nullptr)
      m_pSecurityManager->onAuthenticationStatus(wParam);
    else
      delete reinterpret_cast<CEAuthStatusRecord *>(wParam);
  } else if (message == WM_SEC_REFRESHCURRENTGROUP) {
    sendTo(m_pUserList.get(), message, wParam, lParam);
    // The Options sheet pointer may be null, and sendTo then skips it.
    sendTo(m_pOptionsSheet, message, wParam, lParam);
  } else if (message == WM_PDS_STARTSESSIONRESULT || message == WM_PDS_QUERYREPLY) {
    // Posted, so the calendar pane works on the reply after this dispatch has ended; the record
    // has to stay alive until then.
    postTo(m_pCalendar.get(), message, wParam, lParam);
  } else if (message == WM_PDS_REQUESTFAILED) {
    // The handler finishes before the calendar pane gets the same parameters from its queue, so it
    // must leave them usable.
    OnPDSRequestFailed(wParam, lParam);
    postTo(m_pCalendar.get(), message, wParam, lParam);
  } else if (message == WM_PDS_MEETINGREQUEST) {
    OnPDSMeetingRequest(wParam, lParam);
  } else if (message == WM_PDS_MEETINGREQUESTREPLY) {
    OnPDSMeetingRequestReply(wParam, lParam);
  } else {
    // False passes the message on to the next group, so each new entry belongs above this branch.
    return false;
  }
  return true;
}

// Entries 34 to 46: the user directory's and the user list's news.
bool CCEMainFrame::dispatchUserMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Both arrays are built on each call, before the message is known. A pane that does not exist
  // contributes a null pointer, which the send and post helpers skip.
  CWnd *const selectionViews[] = {m_pActivityStrip.get(), m_pSendFiles.get(),  m_pPrintFiles.get(),
                                  m_pSharedFolders.get(), m_pStickyNote.get(), m_pCalendar.get(),
                                  m_pSharedWebPages.get()};
  // Unlike the selection list, this one includes the user list.
  CWnd *const userViews[] = {m_pUserList.get(),   m_pActivityStrip.get(), m_pSendFiles.get(),
                             m_pPrintFiles.get(), m_pStickyNote.get(),    m_pSharedFolders.get(),
                             m_pCalendar.get(),   m_pSharedWebPages.get()};
  if (message == WM_USER_SELCHANGE) {
    // Seven separate posts of the same values: the parameters must not carry a record that one of
    // the receivers would free.
    for (CWnd *view : selectionViews) postTo(view, message, wParam, lParam);
  } else if (message == WM_USER_NEW) {
    for (CWnd *view : userViews) postTo(view, message, wParam, lParam);
    // Open chooser dialogs are told by a direct call, so they act before the panes, whose messages
    // are still queued. wParam is the user's number, not an address, which is why it can be posted
    // to many windows.
    CCEUserChooserDlg::notifyAllUserNew(unsigned(wParam));
    OnUserNew(wParam, lParam);
  } else if (message == WM_USER_INFOCHANGE) {
    for (CWnd *view : userViews) postTo(view, message, wParam, lParam);
    CCEUserChooserDlg::notifyAllUserChange(unsigned(wParam));
    OnUserInfoChange(wParam, lParam);
    postTo(m_pOptionsSheet, message, wParam, lParam);
    // Posting matters inside this loop: a pager that handled the message at once could close and
    // change the shared list while it is being walked. OnUserInfoChange has already returned, so
    // the loop sees the list as that call left it.
    for (CCEPagerWnd *pager : pagers()) postTo(pager, message, wParam, lParam);
  } else if (message == WM_GROUPNAMECHANGE) {
    closeGroupPagers();
    sendTo(m_pActivityStrip.get(), message, wParam, lParam);
  } else if (message == WM_QUERYGROUPDELETE) {
    OnQueryGroupDelete(wParam, lParam);
  } else if (message == WM_GROUPALREADYEXISTS) {
    OnGroupAlreadyExists(wParam, lParam);
  } else if (message == WM_GROUPDELETED || message == WM_TOGGLEUSERGROUPMODE) {
    closeGroupPagers();
  } else if (message == WM_PREFERENCESCHANGE) {
    // The incoming lParam is dropped and the views receive wParam in both parameters.
    notifyViews(message, wParam, LPARAM(wParam));
  } else if (message == WM_CURRENTFILTERCHANGE) {
    // The choosers refresh at once, while the user list does so when it reaches the posted
    // message.
    CCEUserChooserDlg::notifyAllRefresh();
    postTo(m_pUserList.get(), message, wParam, lParam);
  } else if (message == WM_CURRENTNETWORKCHANGE) {
    updateTitle();
  } else if (message == WM_DISPLAYNAMECHANGE) {
    // The name in lParam lives only while the sender waits: the posted views read wParam alone.
    for (CWnd *view : {static_cast<CWnd *>(m_pActivityStrip.get()), static_cast<CWnd *>(m_pSendFiles.get()),
                       static_cast<CWnd *>(m_pPrintFiles.get()), static_cast<CWnd *>(m_pSharedFolders.get()),
                       static_cast<CWnd *>(m_pStickyNote.get())})
      sendTo(view, message, wParam, lParam);
    postTo(m_pCalendar.get(), message, wParam, lParam);
    postTo(m_pSharedWebPages.get(), message, wParam, lParam);
  } else if (message == WM_SEC_AUTHENTICATEUSER) {
    if (m_pSecurityManager != nullptr) m_pSecurityManager->authenticateUser(unsigned(wParam));
  } else {
    return false;
  }
  return true;
}

// Entries 47 to 65: notices, the panes' replies, the tray and the messages of other programs.
bool CCEMainFrame::dispatchReply(UINT message, WPARAM wParam, LPARAM lParam) {
  // Registered ids are distinct, so the order of these tests does not alter which handler runs.
  if (message == WM_FTS_MAXIMUMFILES) OnFTSMaximumFiles(wParam, lParam);
  else if (message == WM_ALERT_MAXIMUMCOUNT) OnAlertMaximumCount(wParam, lParam);
  else if (message == WM_PSS_NOTSHARINGPRINTER) OnPSSNotSharingPrinter(wParam, lParam);
  else if (message == WM_PAGERCOMMAND) OnPagerCommand(wParam, lParam);
  else if (message == WM_PAGERTIMEOUT) OnPagerTimeout(wParam, lParam);
  else if (message == WM_NEWFILETRANSFER) sendTo(m_pActivityStrip.get(), message, wParam, lParam);
  else if (message == WM_FILEDIALOGREPLY) OnFileDialogReply(wParam, lParam);
  else if (message == WM_PRINTFILEDIALOGREPLY) OnPrintFileDialogReply(wParam, lParam);
  else if (message == WM_SHAREDFILEDIALOGREPLY) OnSharedFileDialogReply(wParam, lParam);
  else if (message == WM_MESSAGEDIALOGREPLY) OnMessageDialogReply(wParam, lParam);
  else if (message == WM_CALENDARDIALOGREPLY) OnCalendarDialogReply(wParam, lParam);
  else if (message == WM_TASKBARNOTIFY) onTrayNotify(wParam, lParam);
  else if (message == WM_SHOW_SERVICEACTIVITY) setTrayActivityIcon(wParam);
  else if (message == WM_SHAREDWEBPAGEDIALOGREPLY) OnSharedWebPageDialogReply(wParam, lParam);
  else if (message == WM_APP_REMOTEACTIVATE) {
    // When the focus is already in one of the client's own windows, the window order is left
    // alone.
    if (!isFocusInOwnWindow()) bringToFront();
  } else if (message == WM_NEB_DIAGINFOSUCCESS) {
    // Only the value 1 means success; any other wParam shows the failure text with the error icon.
    const bool written = wParam == 1;
    ShowMessageBox(this, frameText(written ? IDS_CE_SUPPORT_FILE_WRITTEN : IDS_CE_SUPPORT_FILE_FAILED),
                   frameText(IDS_CE_SUPPORT_FILE), written ? MB_ICONINFORMATION : MB_ICONERROR);
  } else if (message == WM_GO_TO_HYPERLINK) {
    // wParam is the address of a CString owned by the sender, so the message must be sent, or the
    // string kept alive until it has been handled.
    if (wParam != 0) LaunchBrowser(*reinterpret_cast<const CString *>(wParam), m_hWnd);
  } else if (message == OpenerEndedMessage()) {
    // With two programs still deciding, the end of the first leaves the wait cursor in place; the
    // arrow returns once none is left.
    if (!OpenersDeciding()) ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    // A nonzero lParam marks a failure, and wParam is then the string id of the program's name.
    if (lParam != 0) showOpenerFailed(this, UINT(wParam));
  } else if (message == WM_RM_EVENT) {
    // Although it is posted first, the web pages pane handles the event last: the choosers and the
    // user list are finished before the frame returns to its queue.
    postTo(m_pSharedWebPages.get(), message, wParam, lParam);
    CCEUserChooserDlg::notifyAllUserChange(unsigned(wParam));
    sendTo(m_pUserList.get(), message, wParam, lParam);
  } else if (message == WM_PAGER_SIZECHANGE) {
    // lParam names the pager that changed size. Only the current pager affects the layout, so a
    // change in one behind it is ignored.
    if (m_pCurrentPager != nullptr && HWND(lParam) == m_pCurrentPager->GetSafeHwnd()) layoutPanes();
  } else {
    return false;
  }
  return true;
}

void CCEMainFrame::showOpenerFailed(CWnd *owner, UINT companion) {
  CString message;
  // The name fills the placeholder in the loaded text. The cast is needed because Format takes a
  // variable argument list, which does no conversion to a string pointer; the temporary text lives
  // until the call is over.
  message.Format(frameText(IDS_CE_COMPANION_FAILED), static_cast<LPCTSTR>(frameText(companion)));
  ShowMessageBox(owner, message, frameText(IDS_CE_APP_TITLE), MB_OK | MB_ICONERROR);
}
