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

// The options sheet is still being built; until then the command leaves a trace line only.
void CAppEngine::showOptionsDialog(int) { engineTrace("showOptionsDialog", "the options sheet is not built yet"); }
