// What the main window's commands open through the engine: the security calls and the dialogs
// that the main window's menus name.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CSecurityManager.h"
#include "CfrmMain.h"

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

// The dialogs below are still being built; until then each command leaves a trace line only.
void CAppEngine::addRemoteUser() { engineTrace("addRemoteUser", "the remote device dialog is not built yet"); }
void CAppEngine::showIPAddresses() { engineTrace("showIPAddresses", "the address dialog is not built yet"); }
void CAppEngine::showOptionsDialog(int) { engineTrace("showOptionsDialog", "the options sheet is not built yet"); }
void CAppEngine::showAboutBox() { engineTrace("showAboutBox", "the About box is not built yet"); }
