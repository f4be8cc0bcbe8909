// The room dialogs and the properties window as the engine runs them.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CfrmMain.h"
#include "CfrmModifyNetworks.h"
#include "CfrmNetworksManager.h"
#include "CfrmProperties.h"
#include "LUM_MMS_Types.h"

bool CAppEngine::runCreateNetworkDialog(CWnd *parent, CString &room, int switchAtOnce) {
  CfrmModifyNetworks dialog(parent, this, m_pScheme, CfrmModifyNetworks::CREATE, CString(), switchAtOnce);
  if (dialog.DoModal() != IDOK)
    return false;
  dialog.getRoomName(room);
  return true;
}

bool CAppEngine::runEditNetworkDialog(CWnd *parent, const CString &room, CString &newName) {
  CfrmModifyNetworks dialog(parent, this, m_pScheme, CfrmModifyNetworks::RENAME, room, 0);
  if (dialog.DoModal() != IDOK)
    return false;
  dialog.getRoomName(newName);
  if (m_pMainWnd != nullptr)
    m_pMainWnd->refreshRoomsMenu();
  return true;
}

void CAppEngine::showNetworksManager() {
  CfrmNetworksManager dialog(m_pMainWnd, this, m_pScheme);
  dialog.DoModal();
}

int CAppEngine::showUserProperties(int userId) {
  LUM_MMS_TUserInfo info;
  if (!fetchRecord(userId, info))
    return E_FAIL;
  // The record carries no edition: a peer that sent its version is one whose edition is known.
  const bool versionKnown = info.aAppVersion[0] != 0 || info.aAppVersion[1] != 0 || info.aAppVersion[2] != 0 ||
                            info.aAppVersion[3] != 0;
  CfrmProperties dialog(this, m_pScheme, m_pMainWnd, info, versionKnown ? 1 : 0);
  CWnd *outer = m_pPropertiesDlg;
  m_pPropertiesDlg = &dialog;
  dialog.DoModal();
  m_pPropertiesDlg = outer;
  return 0;
}
