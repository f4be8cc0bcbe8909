// Operations of the main window that the engine calls and whose lists, menus and rooms are not
// filled yet: each leaves the window as it is.
#include "CfrmMain.h"

void CfrmMain::addGroup(const CString &) {}
void CfrmMain::selectGroup(const CString &) {}
void CfrmMain::OnLaunchCommand(COutOfProcCommandInfo *) {}
void CfrmMain::OnDiscoveryActive(WPARAM) {}
void CfrmMain::applyRoomFilter(const CString &) {}
void CfrmMain::rebuildRoomsMenu() {}
void CfrmMain::refreshRoomsMenu() {}
void CfrmMain::refreshUserNames() {}
void CfrmMain::showGroupMembers() {}
bool CfrmMain::isInInstantNetwork() { return m_bInInstantNetwork; }
void CfrmMain::resetInstantNetworkButton() {}
void CfrmMain::setInstantNetworkButton(int completed) {
  if (completed != 0)
    m_bInInstantNetwork = !m_bInInstantNetwork;
}
void CfrmMain::showAddressWarning(UINT) {}
void CfrmMain::showLeftInstantNetworkMessage(bool) {}
void CfrmMain::askRejoinInstantNetwork() {}
BOOL CfrmMain::addWindowMenuItem(const CString &, HWND) { return FALSE; }
void CfrmMain::removeWindowMenuItem(HWND) {}
void CfrmMain::getSelectedUsers(CUserInfoList &, int, int, int, const int *) {}

// The engine fills the main menu's fourth entry.
HMENU CfrmMain::getHelpMenu() { return ::GetSubMenu(m_cMainMenu.m_hMenu, 3); }

// Without selected rows the profile is empty and computed.
void CfrmMain::updateProfileFromSelection() {
  m_cProfile.reset();
  m_cProfile.compute();
}
