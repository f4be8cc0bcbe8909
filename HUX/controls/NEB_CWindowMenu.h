// Keeps a popup menu in step with the program's open windows: "1 : title" per window, a check
// on the window last activated through the menu, a grayed "- none -" while none is listed.
#pragma once

#include "afxwin.h"

#include <memory>
#include <vector>

class NEB_CWindowMenu {
public:
  struct CItemInfo {
    int m_nCommandId;
    HWND m_hWnd;
    CString m_strTitle;
  };

  // The menu holds the "- none -" placeholder with the first command id; it stays the owner's.
  NEB_CWindowMenu(HMENU menu, int firstCommandId, int idSpan);
  virtual ~NEB_CWindowMenu();

  HMENU addItem(LPCTSTR title, HWND window);
  void removeItem(HWND window);
  void activateItem(int commandId);
  void updateCommandUI(int commandId, CCmdUI *cmdUI);

  int getActiveCommandId() const { return m_nActiveCommandId; }

private:
  void setEntry(int position, int commandId, const CString &title);

  HMENU m_hMenu;
  int m_nFirstCommandId;
  int m_nIdSpan;
  int m_nActiveCommandId;
  std::vector<std::unique_ptr<CItemInfo>> m_items;
};
