// The main window's status bar: panes from the left, tray icons at the right, a size grip.
#pragma once

#include "afxwin.h"

#include <memory>
#include <vector>

#define NEB_SBS_SIZEGRIP 0x0001u
#define NEB_SBN_MOUSE (0u - 510u)

// A pane; its first eight fields are the description callers pass to setPane.
struct _SB_PANE {
  HICON icon = nullptr;
  CString text;
  CString tooltip;
  HMENU menu = nullptr;
  int width = 0;
  int arrow = 0;
  int bold = 0;
  int border = 0;
  RECT rcPane{}, rcIcon{}, rcArrow{}, rcText{};
};

struct _SB_TRAYICON {
  HICON icon = nullptr;
  CString tooltip;
  UINT_PTR data = 0; // a menu handle opened by a click on the icon, or 0
  RECT rcIcon{};
};

struct NEB_NMSBMOUSE {
  NMHDR hdr;
  int pane;
  int tray;
  int message;
  WPARAM keys;
  POINT pt;
};

class NEB_CStatusBar : public CWnd {
public:
  NEB_CStatusBar();
  ~NEB_CStatusBar() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  BOOL setPane(int index, const _SB_PANE &pane);
  BOOL setTrayIcon(int index, HICON icon, LPCTSTR tooltip, UINT_PTR data);
  void removeTrayIcon(int index);
  void setTrayIconData(int index, UINT_PTR data);
  BOOL PreTranslateMessage(MSG *msg) override;

  // For tests and the owner: the computed places.
  const _SB_PANE *pane(int index) const;
  const _SB_TRAYICON *trayIcon(int index) const;
  const RECT &trayArea() const { return m_tray; }
  const RECT &sizeGrip() const { return m_grip; }
  CToolTipCtrl &tooltips() { return m_tips; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void makeBoldFont();
  void layout();
  void rebuildTooltips();
  void paint();
  void drawPane(HDC dc, const _SB_PANE &p);
  void drawGrip(HDC dc);
  void onMouse(UINT message, WPARAM wParam, LPARAM lParam);
  void freeAll();

  HFONT m_font = nullptr;
  HFONT m_boldFont = nullptr;
  HCURSOR m_arrow = nullptr;
  HCURSOR m_sizing = nullptr;
  CToolTipCtrl m_tips;
  int m_toolCount = 0;
  std::vector<std::unique_ptr<_SB_PANE>> m_panes;
  std::vector<std::unique_ptr<_SB_TRAYICON>> m_icons;
  int m_smallCx = 16, m_smallCy = 16;
  RECT m_tray{};
  RECT m_grip{};
};
