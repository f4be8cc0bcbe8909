// The frame's own commands: the window, exit, help and the quick reference, the companion
// programs (file manager, help viewer, diagnostic tool), the local status, security, rooms,
// remote connect and the refresh; each found by id in one table with its state handler.
#include "CCEMainFrame.h"

#include "CCEAboutWnd.h"
#include "CCEAddRemoteDeviceDlg.h"
#include "CCECertificateBrowserWnd.h"
#include "CCELocalIPAddressDlg.h"
#include "CCEPagerWnd.h"
#include "CCESecurityManagerWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCEUserChooserDlg.h"
#include "CCEUserListWnd.h"
#include "CEBrandLibrary.h"
#include "CEFrameCommandsInternal.h"
#include "CEHelpers.h"
#include "CEResource.h"
#include "wince.h"
#include "CEShellCalls.h"
#include "GUI_Shared.h"
#include "LUM_CApp.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"
#include "mmsystem.h"
#include "shellapi.h"


using namespace cecommands;

namespace {

// Carries out the frame's own commands, partly as CCEMainFrame methods and partly as free
// functions in cecommands that the command table calls. They check the service pointer or the
// feature switch they depend on and return quietly when it is missing, because a command can
// arrive without its menu state having been asked. Files and folders go through openWithCompanion,
// security work goes to the security manager, and dialogs run modally on the frame. Exit may take
// two steps: with a transfer running, requestExit only raises a question and returns.
constexpr int kReceiveFolderUnits = 512;
constexpr UINT kAlertSound = 114;
constexpr DWORD kAlertSoundFlags = 0x40005; // SND_RESOURCE | SND_ASYNC
// The count includes the terminator, so an address may have 19 characters.
constexpr int kAddressUnits = 20;

// Opens the target (a folder or a file: address) with the program the shell has for it, as one
// argument; a box naming the companion when it cannot start, and (through the frame's
// WM_OPENER_ENDED) when it ends refusing the target, however long it took to decide.
void openWithCompanion(CWnd *owner, const CString &target, UINT companion) {
  if (!StartOpener(target, 0, owner->GetSafeHwnd(), companion)) CCEMainFrame::showOpenerFailed(owner, companion);
}

CString programFolder() { return CCEUIContext::getProgramFolder(); }

CString documentsFolder() {
  // Starts zeroed, so the result is an empty string if the shell gives no path. The TRUE below has
  // the folder created when it does not exist.
  TCHAR path[MAX_PATH] = {};
  ::SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE);
  return CString(path);
}

CString withoutLastCharacter(const CString &text) {
  // For "A" followed by a surrogate pair the length is 3 and cut starts at 2; a low half there
  // with a high half at 1 moves cut to 1, leaving "A". The cut > 0 test prevents a read before the
  // start of the text.
  int cut = text.GetLength() - 1;
  if (cut > 0 && text[cut] >= 0xDC00 && text[cut] <= 0xDFFF && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
  return text.Left(cut);
}

int textWidth(HDC dc, const CString &text) {
  // Stays zero if measuring fails, which makes the text count as fitting and ends the shortening
  // loop in updateTitle.
  SIZE size{};
  ::GetTextExtentPoint32(dc, text, text.GetLength(), &size);
  return size.cx;
}

bool securityInstalled() { return CCEUIContext::instance().m_bSecurityInstalled; }

} // namespace

// -- the window and the program

void CCEMainFrame::requestExit() {
  // With service 1 active the program does not quit here. The pager with Yes and Cancel is shown
  // and the method returns at once, so the answer arrives later as a button id, 1053 or 1018.
  if (m_pActivityStrip != nullptr && m_pActivityStrip->isServiceActive(1)) {
    CCEPagerWnd *pager = createPager(1, 0, 0);
    // If the question cannot be shown, the program keeps running rather than breaking off the
    // transfer unasked.
    if (pager == nullptr) return;
    pager->setText(text(IDS_CE_EXIT_DURING_TRANSFER), 2);
    CPagerButton buttons[2];
    buttons[0].id = 1053;
    buttons[0].icon = 5;
    buttons[0].caption.LoadString(IDS_CE_YES);
    buttons[1].id = 1018;
    buttons[1].icon = 6;
    buttons[1].caption.LoadString(IDS_CE_CANCEL);
    pager->setButtons(buttons, 2);
    pager->setFlashing(0);
    pager->setCountdown(0);
    addPager(pager, TRUE, TRUE);
    return;
  }
  // The box lives on the stack of showNoDiscoveryMessage, which is still waiting for its answer,
  // so it is told to close before the quit message is queued.
  if (m_pNoDiscoveryBox != nullptr) m_pNoDiscoveryBox->close();
  ::PostQuitMessage(0);
}

void CCEMainFrame::playAlertSound() {
  if (!CCEUIContext::instance().m_bSound) return;
  ::PlaySoundW(MAKEINTRESOURCEW(kAlertSound), AfxGetResourceHandle(), kAlertSoundFlags);
}

void CCEMainFrame::notifyUser() { playAlertSound(); }

void CCEMainFrame::updateTitle() {
  CString title = text(IDS_CE_APP_TITLE);
  if (CCEUIContext::instance().m_bRoomsEnabled)
    title += TEXT(" - ") + CCEUserDirectory::instance().getCurrentRoomName();
  if (HDC dc = ::GetDC(m_hWnd)) {
    // The room for the title is the width of ten capital W's, dots included. If a W took 10
    // pixels, a title of 130 would lose characters until it and the dots fit in 100, while one of
    // exactly 100 stays whole.
    const int limit = textWidth(dc, TEXT("WWWWWWWWWW"));
    if (textWidth(dc, title) > limit) {
      // cut between characters, never inside a surrogate pair
      while (!title.IsEmpty() && textWidth(dc, title + TEXT("...")) > limit) title = withoutLastCharacter(title);
      title += TEXT("...");
    }
    ::ReleaseDC(m_hWnd, dc);
  }
  // The title goes to the window registered in the shared context when there is one, otherwise to
  // this window.
  CWnd *frame = CCEUIContext::instance().m_pFrame;
  (frame != nullptr ? frame : this)->SetWindowText(title);
}

void CCEMainFrame::setRoomsEnabled(BOOL enabled) {
  // Set first, because both rebuildManageMenu and updateTitle read this switch: the one to show or
  // drop the Rooms submenu, the other to add the room name.
  CCEUIContext::instance().m_bRoomsEnabled = enabled != FALSE;
  rebuildManageMenu();
  if (!enabled) CCEUserDirectory::instance().refreshRooms();
  updateTitle();
}

// -- help

void CCEMainFrame::showHelpTopic(const CString &topic) {
  const CCEUIContext &context = CCEUIContext::instance();
  if (!context.isHelpFileInstalled()) {
    ShowMessageBox(this, text(IDS_CE_HELP_MISSING), text(IDS_CE_APP_TITLE), MB_OK | MB_ICONERROR);
    return;
  }
  // The topic is appended to the file address as it stands, so it must bring its own "#"; an empty
  // topic opens the help file itself.
  openWithCompanion(this, MakeFileUrl(context.getHelpFilePath()) + topic, IDS_CE_HELP_VIEWER);
}

void CCEMainFrame::onHelpKey() {
  openWithCompanion(this, MakeFileUrl(CCEUIContext::instance().getHelpFilePath()), IDS_CE_HELP_VIEWER);
}

namespace cecommands {

void openQuickReference(CCEMainFrame &frame) {
  LaunchBrowser(MakeFileUrl(CCEUIContext::instance().getQuickReferencePath()), frame.GetSafeHwnd());
}

void openReceivedFiles(CCEMainFrame &frame) {
  if (frame.m_pFTS == nullptr) return;
  short folder[kReceiveFolderUnits] = {};
  // Without an answer the folder is unknown: nothing is opened.
  if (FAILED(frame.m_pFTS->getReceiveFolder(kReceiveFolderUnits, folder)) || folder[0] == 0) return;
  // Forces a terminator in case the service filled the whole buffer; at most 511 units of a path
  // are used.
  folder[kReceiveFolderUnits - 1] = 0;
  openWithCompanion(&frame, CString(reinterpret_cast<LPCWSTR>(folder)), IDS_CE_FILE_MANAGER);
}

void openLogFolder(CCEMainFrame &frame) {
  const CString folder = CCEUIContext::instance().getLogFolder();
  // The menu state made the same test when the popup opened, but the folder may have gone since.
  if (::GetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES) openWithCompanion(&frame, folder, IDS_CE_FILE_MANAGER);
}

// The diagnostic tool writes the support file and reports to the frame's window.
void createSupportFile(CCEMainFrame &frame) {
  if (ShowMessageBox(&frame, text(IDS_CE_SUPPORT_FILE_QUESTION), text(IDS_CE_CREATE_SUPPORT_FILE),
                     MB_YESNO | MB_ICONQUESTION) == IDNO)
    return;
  CFileDialogRequest request;
  request.m_strTitle = text(IDS_CE_SAVE_SUPPORT_FILE);
  request.m_nMode = CFileDialogRequest::modeSave;
  request.m_bAskReplace = TRUE;
  request.m_strFolder = documentsFolder();
  request.m_strFileName = text(IDS_CE_SUPPORT_FILE_NAME);
  request.m_strFilter = text(IDS_CE_SUPPORT_FILE_FILTER);
  NEB_CFileDialog dialog(request, nullptr);
  dialog.setLabels(CFileDialogLabels::builtIn(true));
  if (dialog.DoModal() != IDOK) return;
  CString handle;
  // The window handle travels as eight hexadecimal digits, for example 1A2B as 00001A2B, so that
  // the other process can address its report to this window.
  handle.Format(TEXT("%08X"), unsigned(reinterpret_cast<uintptr_t>(frame.m_hWnd)));
  // The chosen path may hold spaces and has to reach the tool as one argument.
  const CString parameters = TEXT("-getinfo ") + quotedArgument(dialog.getPathName(0)) + TEXT(" -reportwnd ") + handle;
  // Named variables are needed here: the structure below keeps bare pointers to these strings,
  // which must stay alive until ShellExecuteEx returns.
  const CString tool = CCEUIContext::instance().getDiagnosticToolPath(), folder = programFolder();
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = TEXT("open");
  info.lpFile = tool;
  info.lpParameters = parameters;
  info.lpDirectory = folder;
  info.nShow = SW_HIDE;
  ::ShellExecuteEx(&info);
}

void showAbout(CCEMainFrame &frame) {
  CCEAboutWnd about(&frame, &CEBrandLibrary());
  about.setVersion(frame.m_aAppVersion[0], frame.m_aAppVersion[1], frame.m_aAppVersion[2], frame.m_aAppVersion[3]);
  about.DoModal();
}

void closeWindow(CCEMainFrame &frame) {
  // Closing hides the windows and destroys nothing, so the program goes on running and ID_CE_OPEN
  // can bring the frame back. The command bar is hidden by a call of its own.
  if (frame.m_wndCommandBar.GetSafeHwnd() != nullptr) frame.m_wndCommandBar.Show(FALSE);
  frame.ShowWindow(SW_HIDE);
}

// -- status and security

void setStatus(CCEMainFrame &frame, UINT id) {
  if (frame.m_pUserList == nullptr) return;
  frame.m_pUserList->setLocalStatus(id == ID_CE_STATUS_AVAILABLE ? LUM_MMS_EUserStatus_ONLINE
                                    : id == ID_CE_STATUS_AWAY    ? LUM_MMS_EUserStatus_AWAY
                                                                 : LUM_MMS_EUserStatus_DND);
}

void reachableSelection(CDWordArray &users) {
  // Must name the same statuses as reachable() in the command table, or an enabled command could
  // find nobody to act on. The 2 below is the length of this array.
  static const LUM_MMS_EUserStatus kReachable[] = {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_IDLE};
  CCEUIContext::instance().m_userSelection.getUserHandles(users, kReachable, 2);
}

void authenticate(CCEMainFrame &frame) {
  if (frame.m_pMMS == nullptr || !securityInstalled() || frame.m_pSecurityManager == nullptr) return;
  CDWordArray users;
  reachableSelection(users);
  // Acts on exactly one reachable user; with none or several it does nothing, whereas
  // authenticateUser asks whom to take.
  if (users.GetSize() == 1) frame.m_pSecurityManager->authenticateUser(users[0]);
}

void authenticateUser(CCEMainFrame &frame) {
  if (!securityInstalled() || frame.m_pSecurityManager == nullptr) return;
  CDWordArray users;
  reachableSelection(users);
  if (users.GetSize() == 1) {
    frame.m_pSecurityManager->authenticateUser(users[0]);
    return;
  }
  CCEUserChooserDlg chooser(&frame);
  chooser.setPrompt(text(IDS_CE_AUTHENTICATE_USER));
  static const LUM_MMS_EUserStatus kUnreachable[] = {LUM_MMS_EUserStatus_AWAY, LUM_MMS_EUserStatus_DND,
                                                     LUM_MMS_EUserStatus_OFFLINE};
  // The 3 is the length of kUnreachable. Together with setOnlyUnauthenticated this asks the
  // chooser for online or idle users who are still unauthenticated.
  chooser.setExcludedStatuses(kUnreachable, 3);
  chooser.clearExcludedUsers();
  chooser.setMode(0);
  chooser.setOnlyUnauthenticated(TRUE);
  if (chooser.DoModal() != 1) return;
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  // The dialog can be confirmed with nobody chosen, so the count is tested before front(), which
  // is undefined on an empty list.
  if (chosen.getUserCount() > 0) frame.m_pSecurityManager->authenticateUser(chosen.users().front().hUser);
}

void securityCommand(CCEMainFrame &frame, UINT id) {
  CCESecurityManagerWnd *manager = frame.m_pSecurityManager.get();
  if (manager == nullptr) return;
  // Handled ahead of the securityInstalled test, so the browser does not depend on that switch. It
  // is refreshed before it is shown, and refused while another view is up.
  if (id == ID_CE_CERTIFICATE_BROWSER) {
    if (frame.m_bViewShown) return;
    frame.m_pCertificateBrowser->refresh();
    frame.showView(CCEMainFrame::EView_CertificateBrowser);
    return;
  }
  if (!securityInstalled()) return;
  if (id == ID_CE_EXPORT_CERTIFICATE && !frame.m_bViewShown) manager->exportCertificate(&frame);
  else if (id == ID_CE_VIEW_CERTIFICATE) manager->showMyCertificate(&frame);
  else if (id == ID_CE_NEW_CERTIFICATE) manager->generateNewCertificate(&frame);
}

// -- remote connect

void addRemoteDevice(CCEMainFrame &frame) {
  if (!CCEUIContext::instance().m_bRemoteConnect) return;
  // Raises the input panel for typing the address; it is forced down again below whether the
  // dialog was confirmed or cancelled.
  ceshell::sipPreference(frame.m_hWnd, SIP_UP);
  CCEAddRemoteDeviceDlg dialog(&frame);
  if (dialog.DoModal() == IDOK && frame.m_pMMS != nullptr) {
    // The dialog refuses what would not fit the service's array whole.
    WCHAR address[kAddressUnits] = {};
    const CString typed = dialog.m_strAddress;
    // Copies at most 19 characters into the zeroed array, so the last unit is still zero and the
    // address is terminated.
    for (int i = 0; i < typed.GetLength() && i < kAddressUnits - 1; ++i) address[i] = typed[i];
    frame.m_pMMS->addPeer(reinterpret_cast<short *>(address));
  }
  ceshell::sipPreference(frame.m_hWnd, SIP_FORCEDOWN);
}

void refreshDiscovery(CCEMainFrame &frame) {
  if (CCEUIContext::instance().m_bRemoteConnect && frame.getFacade() != nullptr)
    frame.getFacade()->addRemotePeersFromList();
}

void showLocalAddresses(CCEMainFrame &frame) {
  if (!CCEUIContext::instance().m_bRemoteConnect) return;
  CCELocalIPAddressDlg dialog(&frame, frame.getFacade());
  dialog.DoModal();
}

void refreshMembership(CCEMainFrame &frame) {
  if (frame.m_pMMS != nullptr) frame.m_pMMS->refresh();
}

} // namespace cecommands
