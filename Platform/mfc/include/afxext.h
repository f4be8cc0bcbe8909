// The class layer's bars for the handheld: the command bar in the bottom row holding the
// frame's menu bar. Handheld build only (mfc_ce over the handheld shell library).
#pragma once

#include "afxwin.h"

#ifdef MARVANE_HANDHELD
#include "cecmdbar.h"

#define AFX_IDW_COMMAND_BAR 0xE800u

class CCeCommandBar : public CWnd {
public:
  CCeCommandBar() = default;
  ~CCeCommandBar() override;
  // The bar of the frame parent; style WS_VISIBLE shows it at once.
  BOOL Create(CWnd *parent, DWORD style = WS_CHILD | WS_VISIBLE | 0x2800u, UINT id = AFX_IDW_COMMAND_BAR);
  // Menu resource menuId of the resource module as the bar's menu bar; the bar's menu.
  CMenu *InsertMenuBar(UINT menuId, int button = 0);
  // The popup of menu-bar button button (the whole menu bar for -1).
  CMenu *GetMenu(int button = -1) const;
  BOOL Show(BOOL show);
  int Height() const;
  void SetBarStyle(DWORD style);
  DWORD GetBarStyle() const;
};
#endif
