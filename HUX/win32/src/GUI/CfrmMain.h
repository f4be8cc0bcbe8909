// The main window: the user list, groups, rooms, filters and status bar.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"

class CAppEngine;
class CUIScheme;
class COutOfProcCommandInfo;

class CfrmMain : public CWnd {
public:
  static CfrmMain *getInstance();
  static void release();

  // The only call in this class that hands over the engine and the scheme; create takes no
  // arguments and so cannot supply them.
  void init(CAppEngine *engine, CUIScheme *scheme);
  BOOL create();
  void setMyNameText(const CString &name);
  void showMyStatus(int status);
  void setListOptions(bool online, bool groups);
  void getListOptions(bool &online, bool &groups);
  void setSplitterPositions(int x, int y, int width, int height, int online, int groups, int groupWidth);
  // Returns just the last three values of setSplitterPositions; the x, y, width and height given
  // there have to be obtained elsewhere.
  void getSplitterPositions(int &online, int &groups, int &groupWidth);
  void setAlwaysOnTop(bool onTop);
  void showAndActivate();
  void addGroup(const CString &name);
  void selectGroup(const CString &name);
  void OnLaunchCommand(COutOfProcCommandInfo *command);
  void OnDiscoveryActive(WPARAM active);
  void OnICSStatus(int *status);
  void OnICSHostDisconnect();
  void applyRoomFilter(const CString &room);
  void updateStatusBar(const CString &room);
  void rebuildRoomsMenu();
  void refreshRoomsMenu();
  void refreshUserNames();
  void setToolbarShown(bool shown);
  void showGroupMembers();
  void updateReplicationButton();
  bool isInInstantNetwork();
  BOOL addWindowMenuItem(const CString &title, HWND window);
  // The window handle alone identifies the entry, so the caller must pass the same handle as to
  // addWindowMenuItem, even if the title has changed since.
  void removeWindowMenuItem(HWND window);
  // The array carries no length of its own, so idCount must not exceed the number of elements
  // behind ids.
  void getSelectedUsers(CUserInfoList &users, int capabilities, int allItems, int idCount, const int *ids);
  // Submenu 3 of the user-list pane's menu: the Help menu the engine fills.
  HMENU getHelpMenu();

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
