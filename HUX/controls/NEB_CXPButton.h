// A push button (optionally a check box or an icon button) with a window class of its own,
// "NEB_XPButton". With no visual-styles library on this system it always draws the classic
// look.
#pragma once

#include "afxwin.h"

#define NEB_XPBUTTON_CLASS TEXT("NEB_XPButton")

class NEB_CXPButton : public CButton {
public:
  NEB_CXPButton();
  ~NEB_CXPButton() override;
  virtual BOOL Create(LPCTSTR caption, DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // The class's window procedure, for windows made from the class by name.
  static LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
  DECLARE_MESSAGE_MAP()
};
