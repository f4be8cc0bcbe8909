// What the main window's commands open through the engine: the security calls and the dialogs
// that the main window's menus name.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CGSI.h"
#include "CSecurityManager.h"
#include "CfrmAbout.h"
#include "CfrmMain.h"
#include "frmDisplayIPAddresses.h"
#include "frmRemoteAddUser.h"
#include "psOptions.h"
#include "resource.h"

void CAppEngine::authenticateUsers(const CUserInfoList &users) {
  if (isSecurityInstalled() && !users.IsEmpty() && m_pSecurityManager != nullptr)
    m_pSecurityManager->authenticateFirstUser(users);
}

void CAppEngine::exportCertificate(CWnd *parent) {
  if (isSecurityInstalled() && m_pSecurityManager != nullptr)
    m_pSecurityManager->exportCertificate(parent);
}

void CAppEngine::showMyCertificate(CWnd *parent) {
  if (isSecurityInstalled() && m_pSecurityManager != nullptr)
    m_pSecurityManager->showMyCertificate(parent);
}

bool CAppEngine::showCertificateViewer() {
  if (!isSecurityInstalled() || m_pSecurityManager == nullptr)
    return false;
  m_pSecurityManager->showCertificateViewer();
  return true;
}

// The membership service interprets the address; the dialog only refuses an empty one.
void CAppEngine::addRemoteUser() {
  frmRemoteAddUser dialog(m_pMainWnd);
  if (dialog.DoModal() == IDOK && m_pGSI != nullptr)
    m_pGSI->addPeer(dialog.m_strAddress);
}

void CAppEngine::showIPAddresses() {
  frmDisplayIPAddresses dialog(m_pMainWnd);
  dialog.DoModal();
}

// The About box frees its pictures itself when its window goes.
void CAppEngine::showAboutBox() {
  CfrmAbout dialog(m_pMainWnd, m_pScheme);
  dialog.DoModal();
}

// At most one sheet: a second request while it is open does nothing. Page 1 opens it on the
// Security page.
void CAppEngine::showOptionsDialog(int page) {
  if (m_pOptionsSheet != nullptr)
    return;
  auto *sheet = new CpsOptions(engineString(IDS_OPTIONS), this, m_pScheme, m_pGSI, m_pPreferences, m_pMainWnd);
  m_pOptionsSheet = sheet;
  if (page == 1)
    sheet->selectSecurityPage();
  sheet->SetTreeViewMode(TRUE, TRUE, FALSE);
  sheet->DoModal();
  if (m_pOptionsSheet == sheet)
    m_pOptionsSheet = nullptr;
  delete sheet;
}
