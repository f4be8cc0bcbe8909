// What the frame's settings and command sources share: the strings of the program's table and
// the preferences of the UI context.
#pragma once

#include "CCEUIContext.h"
#include "LUM_CPreferences.h"
#include "afxwin.h"

namespace cecommands {

inline CString text(UINT id) {
  CString loaded;
  loaded.LoadString(id);
  return loaded;
}

// A text preference of the section "General" or "Security", or the fallback when it cannot be read.
CString generalText(LPCTSTR key, LPCTSTR fallback);
CString securityText(LPCTSTR key, LPCTSTR fallback);
void setGeneralText(LPCTSTR key, const CString &value);
inline bool isOn(const CString &flag) { return flag == TEXT("1"); }

} // namespace cecommands

class CCEMainFrame;

namespace cecommands {

// -- the Filters and Rooms submenus (CCEMainFrame_ManageMenu.cpp)
void createFilter(CCEMainFrame &frame);
void modifyFilter(CCEMainFrame &frame);
void removeFilter(CCEMainFrame &frame);
int filterKindOf(UINT id);
bool isNamedFilterItem(UINT id);
bool isRoomItem(UINT id);
void chooseFilter(CCEMainFrame &frame, UINT id);
void updateFilter(const CCEMainFrame &frame, CCmdUI &state);
void updateFilterDialogs(const CCEMainFrame &frame, CCmdUI &state);
void enterRoom(CCEMainFrame &frame, UINT id);
void updateRoom(const CCEMainFrame &frame, CCmdUI &state);
void createRoom(CCEMainFrame &frame);
void organizeRooms(CCEMainFrame &frame);

} // namespace cecommands

namespace cecommands {

// -- the frame's commands (CCEMainFrame_Commands.cpp)
void openQuickReference(CCEMainFrame &frame);
void openReceivedFiles(CCEMainFrame &frame);
void openLogFolder(CCEMainFrame &frame);
void createSupportFile(CCEMainFrame &frame);
void showAbout(CCEMainFrame &frame);
void closeWindow(CCEMainFrame &frame);
void setStatus(CCEMainFrame &frame, UINT id);
void authenticate(CCEMainFrame &frame);
void authenticateUser(CCEMainFrame &frame);
void securityCommand(CCEMainFrame &frame, UINT id);
void addRemoteDevice(CCEMainFrame &frame);
void refreshDiscovery(CCEMainFrame &frame);
void showLocalAddresses(CCEMainFrame &frame);
void refreshMembership(CCEMainFrame &frame);

} // namespace cecommands
