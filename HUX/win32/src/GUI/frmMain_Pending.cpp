// Operations of the main window that the engine calls and whose menus and instant networks are
// not filled yet: each leaves the window as it is.
#include "CfrmMain.h"

bool CfrmMain::isInInstantNetwork() { return m_bInInstantNetwork; }
void CfrmMain::resetInstantNetworkButton() {}
void CfrmMain::setInstantNetworkButton(int completed) {
  if (completed != 0)
    m_bInInstantNetwork = !m_bInInstantNetwork;
  updateToolTips();
}
void CfrmMain::askRejoinInstantNetwork() {}

// The engine fills the main menu's fourth entry.
HMENU CfrmMain::getHelpMenu() { return ::GetSubMenu(m_cMainMenu.m_hMenu, 3); }

