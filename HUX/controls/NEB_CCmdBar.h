// The class through which windows hold command bars.
#pragma once

#include "NEBCmdBar32.h"
#include "afxwin.h"

// Lets MFC code own a command bar window: an object registers the module's window class for its
// lifetime, and its methods forward to the bar.
class NEB_CCmdBar : public CWnd {
public:
  NEB_CCmdBar();
  ~NEB_CCmdBar() override;
  virtual BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id, CMenu *menu = nullptr);

  // The static members need no bar window; they act on the module as a whole.
  static BOOL registerClass();
  static BOOL unregisterClass();
  static BOOL trackPopupMenu(CMenu *menu, UINT flags, int x, int y, CWnd *owner);
  static void setCommandIcon(int command, HICON icon);

  CSize getBarSize();
  void updateMenu();
  CImageList *setImageList(CImageList *list);
  int getButtonCount();
  int insertButton(int index, C32BUTTONINFO *info);
  BOOL getButton(int index, C32BUTTONINFO *info);
  BOOL setButton(int index, C32BUTTONINFO *info);
  BOOL enableButton(int command, BOOL enable);
  BOOL checkRadioButton(int command, int first, int last);

  DECLARE_MESSAGE_MAP()
};

BOOL trackCmdBarPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner);
