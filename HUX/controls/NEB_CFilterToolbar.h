// A small bar that shows the user filter in force on one drop-down button, optionally after a
// label; pressing the button asks the parent to show the filter menu.
#pragma once

#include "afxcmn.h"
#include "afxwin.h"

class CAppEngine;

class NEB_CFilterToolbar : public CWnd {
public:
  NEB_CFilterToolbar(CAppEngine *engine, HFONT font, HICON icon, bool compact);
  ~NEB_CFilterToolbar() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);
  void refresh();
  void setLabel(LPCTSTR text);

  // for tests and the owner
  const char *buttonText() const { return m_text; }
  CToolBarCtrl &toolBar() { return m_toolBar; }
  CStatic &label() { return m_label; }
  static UINT filterUpdateMessage();
  static UINT showMenuMessage();

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  bool layout(RECT &labelRect, RECT &barRect);
  void placeChildren();
  void setButtonText(const CString &text);
  void paint();

  CToolBarCtrl m_toolBar;
  CStatic m_label;
  CAppEngine *m_engine;
  CImageList m_images;
  int m_iconIndex = -1;
  HFONT m_font;
  bool m_compact;
  UINT m_updateMsg;
  UINT m_showMenuMsg;
  char m_text[21] = {}; // the button text: at most 20 bytes, ending on a whole character
};
