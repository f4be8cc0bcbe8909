// The membership events that the engine handles itself, the tray icon's callback, the
// membership operations of the client's windows and the two checks of the start-up flow.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CSecurityManager.h"
#include "CfrmFirstTime.h"
#include "CfrmMain.h"
#include "CfrmNewCertificateDlg.h"
#include "GSI_Text.h"
#include "LUM_MMS_TVCardInfo.h"
#include "resource.h"

#include <cstring>

// A second notice can arrive while the question is still waiting for its answer, so
// m_bCertificateQuestion turns it away. The flag stays up until generateNewCertificate has
// returned, not just until the box closes, so any early return added between the two assignments
// must lower it or the question never appears again.
void CAppEngine::onLocalCertInvalid() {
  if (!isSecurityInstalled() || m_bCertificateQuestion != 0)
    return;
  m_bCertificateQuestion = 1;
  if (showEngineBox(m_pMainWnd, engineString(IDS_CERT_EXPIRED_TEXT), engineString(IDS_CERT_EXPIRED_CAPTION),
                    MB_YESNO | MB_ICONQUESTION) == IDYES)
    generateNewCertificate(m_pMainWnd);
  m_bCertificateQuestion = 0;
}

// Takes ownership of the heap string. An empty name stands for the default room, so the filter,
// the status bar and the menu work with a real room name.
void CAppEngine::onNetworkChange(CString *room) {
  if (room == nullptr)
    return;
  CString name = *room;
  // Freed as soon as it is copied, ahead of the main window test, so the return without a window
  // does not leak it.
  delete room;
  if (name.CompareNoCase("") == 0)
    name = m_strDefaultRoom;
  if (m_pMainWnd == nullptr)
    return;
  m_pMainWnd->applyRoomFilter(name);
  m_pMainWnd->updateStatusBar(name);
  m_pMainWnd->rebuildRoomsMenu();
}

// Takes ownership of the record and has to free it on each path. For a fatal error the order
// matters: m_pGSI is deactivated first, then the user reads the message, and only after that are
// the windows closed and the application ended.
void CAppEngine::onGenericError(CGenericErrorRecord *record) {
  if (record == nullptr)
    return;
  bool fatal = record->m_eErrorType == LUM_MMS_EErrorType_FATAL;
  if (fatal) {
    // A further fatal error during shutdown is dropped without a box, so the closing sequence
    // below is not started twice. Errors of other types are still shown.
    if (m_bShuttingDown != 0) {
      delete record;
      return;
    }
    m_bShuttingDown = 1;
    if (m_pGSI != nullptr)
      m_pGSI->deactivateMMS(true);
  }
  // Only codes 1380 and 1381 have a text. Any other code opens no box, yet a fatal one still
  // closes the application: a fatal record with code 1400 skips to the delete and then to
  // closeAllWindows.
  UINT text = record->m_uErrorCode == 1380 ? IDS_WRITE_ERROR : record->m_uErrorCode == 1381 ? IDS_READ_ERROR : 0;
  if (text != 0) {
    std::vector<CString> inserts;
    // Order is kept, so m_parameters[0] fills %1 in the text, m_parameters[1] fills %2 and so on.
    for (int i = 0; i < record->m_parameters.GetSize(); ++i)
      inserts.push_back(record->m_parameters[i]);
    UINT icon = record->m_eErrorType == LUM_MMS_EErrorType_INFORMATION ? MB_ICONINFORMATION
                : record->m_eErrorType == LUM_MMS_EErrorType_WARNING   ? MB_ICONWARNING
                : fatal                                                 ? MB_ICONERROR
                                                                        : 0;
    showEngineBox(this, engineFormat(text, inserts), engineFullAppName(), MB_OK | icon);
  }
  // The record is no longer needed from here on, because its type was saved in the local flag that
  // the shutdown step tests.
  delete record;
  if (fatal) {
    closeAllWindows();
    closeApplicationAfterShutdown();
  }
}

void CAppEngine::onRemoteConnectionFailed() {
  showEngineBox(m_pMainWnd, engineString(IDS_REMOTE_CONNECT_FAILED), engineString(IDS_REMOTE_CONNECT_CAPTION),
                MB_OK | MB_ICONERROR);
}

void CAppEngine::onTrayIconNotify(WPARAM, LPARAM mouseMessage) {
  if (mouseMessage == WM_LBUTTONDBLCLK) {
    if (m_pMainWnd != nullptr)
      m_pMainWnd->showAndActivate();
    return;
  }
  if (mouseMessage != WM_RBUTTONUP)
    return;
  POINT cursor{};
  GetCursorPos(&cursor);
  // The engine's own window stands in as owner while there is no main window, since
  // TrackPopupMenuEx needs a window to receive the chosen command.
  HWND owner = m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : m_hWnd;
  // A popup has to be passed to TrackPopupMenuEx, so the first submenu is taken, not the loaded
  // menu itself.
  HMENU menu = m_hTrayMenu != nullptr ? GetSubMenu(m_hTrayMenu, 0) : nullptr;
  if (menu != nullptr)
    TrackPopupMenuEx(menu, TPM_RIGHTBUTTON, cursor.x, cursor.y, owner, nullptr);
  ::PostMessageA(owner, WM_NULL, 0, 0);
}

bool CAppEngine::isSecurityInstalled() { return m_pGSI != nullptr && m_pGSI->isSecurityInstalled(); }

bool CAppEngine::isUserSecure(int userId) {
  LUM_MMS_TUserInfo info;
  return fetchRecord(userId, info) && isSecureLevel(info.eSecurityStatus);
}

// Holds for NOT_AUTHENTICATED alone, so an AUTHENTICATED user gets false here. getGroupMembers
// builds on exactly this meaning, through isUserSecure, when it leaves out users who are not
// authenticated yet.
bool CAppEngine::isSecureLevel(LUM_MMS_ESecurityStatuses status) {
  return isSecurityInstalled() && status == LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
}

// A record that cannot be read is not proof that the peer is trusted.
bool CAppEngine::isUserTrusted(int userId) {
  LUM_MMS_TUserInfo info;
  if (!fetchRecord(userId, info))
    return false;
  // Without security on this side the user's status is not looked at, and a readable record is
  // enough. With it, NONSECURE is the one status that fails.
  return !isSecurityInstalled() || info.eSecurityStatus != LUM_MMS_ESecurityStatuses_NONSECURE;
}

// The security manager asks its own confirmation, then runs the dialog and generates.
void CAppEngine::generateNewCertificate(CWnd *parent) {
  if (isSecurityInstalled() && m_pSecurityManager != nullptr)
    m_pSecurityManager->generateNewCertificate(parent);
}

bool CAppEngine::isVCardPresent() { return m_pGSI != nullptr && m_pGSI->isVCardPresent(); }

bool CAppEngine::createMyVCard(LUM_MMS_TVCardInfo &info) {
  if (m_pGSI != nullptr)
    m_pGSI->createMyVCard(info);
  return true;
}

void CAppEngine::getMyVCardInfo(LUM_MMS_TVCardInfo &info) {
  if (m_pGSI != nullptr)
    m_pGSI->getMyVCardInfo(info);
}

bool CAppEngine::importVCard(const CString &path) { return m_pGSI != nullptr && m_pGSI->importVCard(path); }

bool CAppEngine::exportVCard(const CString &path) {
  if (m_pGSI != nullptr)
    m_pGSI->exportVCard(path);
  return true;
}

void CAppEngine::getMyVCardFileName(CString &fileName) {
  if (m_pGSI != nullptr)
    m_pGSI->getMyVCardFileName(fileName);
}

// The value starts at 0, so a missing service reads as "not enabled", and any non-zero answer is
// reduced to 1.
int CAppEngine::isInstantNetworkSupportEnabled() {
  NEB_VREN_IVREN *vren = m_pGSI != nullptr ? m_pGSI->getVRENService() : nullptr;
  int value = 0;
  if (vren != nullptr)
    vren->IsInstantNetworkSupportEnabled(&value);
  return value != 0 ? 1 : 0;
}

int CAppEngine::isInstantNetworkSupported() {
  NEB_VREN_IVREN *vren = m_pGSI != nullptr ? m_pGSI->getVRENService() : nullptr;
  int value = 0;
  if (vren != nullptr)
    vren->IsInstantNetworkSupported(&value);
  return value != 0 ? 1 : 0;
}

HRESULT CAppEngine::switchIntoInstantNetwork(int network) {
  return m_pGSI != nullptr ? m_pGSI->switchIntoInstantNetwork(network) : E_POINTER;
}

HRESULT CAppEngine::switchOutOfInstantNetwork() {
  if (m_pGSI == nullptr || m_pGSI->getVRENService() == nullptr)
    return E_POINTER;
  return m_pGSI->switchOutOfInstantNetwork();
}

// False means that the user left the dialog and exitApplication has already been called, so the
// start-up must stop. True means carry on, and shown tells whether the dialog was opened at all.
bool CAppEngine::runFirstTimeDialog(CWnd *parent, bool &shown) {
  shown = false;
  LUM_MMS_TUserInfo info{};
  if (m_pGSI == nullptr || !m_pGSI->getUserInfo(info))
    return true;
  char firstTime = 0;
  // A missing service or a failed call counts as "not the first run", so the start-up goes on
  // without the dialog.
  if (m_pGSI->getMMSService() == nullptr || FAILED(m_pGSI->getMMSService()->isFirstTimeRun(&firstTime)) || firstTime != 1)
    return true;
  shown = true;
  CfrmFirstTime dialog(parent, engineFullAppName(), GSI_narrow(info.wszFriendlyName), GSI_narrow(info.wszEmailAddr),
                       GSI_narrow(info.wszPhoneNum), this);
  if (dialog.DoModal() != IDOK) {
    exitApplication();
    return false;
  }
  if (isVCardPresent()) {
    LUM_MMS_TVCardInfo card{};
    getMyVCardInfo(card);
    std::u16string phone = GSI_wide(dialog.m_strPhone), email = GSI_wide(dialog.m_strEmail);
    // The card holds UTF-16 text, so the dialog's strings were converted first. Only phone and
    // e-mail are compared; a changed name alone does not bring up the question.
    bool differs = phone != std::u16string(card.wszTelWork) || email != std::u16string(card.wszEMail);
    // With no owner window, MB_TASKMODAL is what disables the thread's other top-level windows
    // while the question is open.
    if (differs && ::MessageBoxA(nullptr, engineString(IDS_UPDATE_VCARD), engineString(IDS_UPDATE_VCARD_CAPTION),
                               MB_YESNO | MB_TASKMODAL | MB_TOPMOST) == IDYES) {
      // The limit is counted in characters, not bytes: a field of 64 WCHARs takes 128 bytes and
      // passes 64.
      GSI_copyShown(phone.c_str(), card.wszTelWork, sizeof card.wszTelWork / sizeof(WCHAR));
      GSI_copyShown(email.c_str(), card.wszEMail, sizeof card.wszEMail / sizeof(WCHAR));
      createMyVCard(card);
    }
  }
  // Saved whatever the answer about the card was, since the two are separate stores.
  m_pGSI->setUserDetails(dialog.m_strFriendlyName, dialog.m_strEmail, dialog.m_strPhone);
  return true;
}

bool CAppEngine::ensureLocalCertificate(CWnd *parent) {
  // Passing this test also proves that m_pGSI is not null, which is why it is used below without
  // another check.
  if (!isSecurityInstalled() || m_pGSI->isValidCertificatePresent())
    return true;
  // The flag goes up before the modal dialog and must come down on both ways out, after a cancel
  // and after the generation. A new return in between has to lower it too.
  if (m_pSecurityManager != nullptr)
    m_pSecurityManager->setNewCertificateDialogOpen(1);
  CfrmNewCertificateDlg dialog(0, m_pScheme, parent);
  dialog.m_strDeviceName = getMyComputerName();
  // the name the user just gave (the first-run dialog comes first) is offered again
  LUM_MMS_TUserInfo own{};
  if (m_pGSI->getUserInfo(own))
    dialog.m_strUserName = GSI_narrow(own.wszFriendlyName);
  if (dialog.DoModal() != IDOK) {
    if (m_pSecurityManager != nullptr)
      m_pSecurityManager->setNewCertificateDialogOpen(0);
    exitApplication();
    return false;
  }
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (m_pSecurityManager != nullptr)
    m_pSecurityManager->generateLocalCertificate(dialog.m_strUserName, dialog.m_strDeviceName);
  SetCursor(previous);
  if (m_pSecurityManager != nullptr)
    m_pSecurityManager->setNewCertificateDialogOpen(0);
  return true;
}
