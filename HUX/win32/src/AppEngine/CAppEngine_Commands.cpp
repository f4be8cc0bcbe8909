// What the main window's commands open through the engine: the security calls, the user picker,
// and the dialogs that the main window's menus name.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CSecurityManager.h"
#include "CfrmMain.h"
#include "CfrmUserSelect.h"

namespace {
bool chosen(const CUserInfoList &users, const CUserInfo &candidate) {
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = mutableList(users).GetNext(at);
    if (candidate.m_nUserId == -2 ? user.m_nUserId == -2 && user.m_strName == candidate.m_strName
                                  : user.m_nUserId == candidate.m_nUserId)
      return true;
  }
  return false;
}
} // namespace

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

void CAppEngine::runUserSelectDialog(CWnd *parent, const CString &caption, const CString &prompt, int filter,
                                     const CUserInfoList &candidates, CUserInfoList &users, int a, int b, int c,
                                     int) {
  CUserInfoList offered;
  for (POSITION at = candidates.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = mutableList(candidates).GetNext(at);
    if (!chosen(users, user))
      offered.AddTail(user);
  }
  CfrmUserSelect dialog(parent, this, m_pScheme, a, b, c);
  dialog.setUsers(offered);
  dialog.setPreselectedUsers(users);
  dialog.setCapabilityFilter(filter);
  dialog.setTexts(caption, prompt);
  users.RemoveAll();
  if (dialog.DoModal() == IDOK)
    dialog.getSelectedUsers(users);
}

// The dialogs below are still being built; until then each command leaves a trace line only.
int CAppEngine::showUserProperties(int) {
  engineTrace("showUserProperties", "the properties dialog is not built yet");
  return 0;
}
int CAppEngine::runCreateNetworkDialog(CWnd *, CString &, int) {
  engineTrace("runCreateNetworkDialog", "the room dialog is not built yet");
  return 0;
}
void CAppEngine::showNetworksManager() { engineTrace("showNetworksManager", "the rooms manager is not built yet"); }
void CAppEngine::addRemoteUser() { engineTrace("addRemoteUser", "the remote device dialog is not built yet"); }
void CAppEngine::showIPAddresses() { engineTrace("showIPAddresses", "the address dialog is not built yet"); }
void CAppEngine::showOptionsDialog(int) { engineTrace("showOptionsDialog", "the options sheet is not built yet"); }
void CAppEngine::showAboutBox() { engineTrace("showAboutBox", "the About box is not built yet"); }
