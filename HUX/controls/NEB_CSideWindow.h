// A note panel of marked-up text that hangs 4 pixels below its owner window, as wide as the
// owner, and follows it. A click on a link goes to the owner.
#pragma once

#include "NEB_CTextFormat.h"
#include "afxwin.h"

class NEB_CSideWindow : public CWnd {
public:
  NEB_CSideWindow();
  ~NEB_CSideWindow() override;
  // The owner receives "WM_NEB_HYPERLINK" with wParam a heap CString * of the link's address,
  // which it deletes.
  virtual BOOL Create(LPCTSTR text, HFONT font, HBRUSH background, CWnd *owner);
  void updateLayout();
  NEB_CTextFormat &textFormat() { return m_text; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  HWND owner() const { return ::GetWindow(m_hWnd, GW_OWNER); }
  HBRUSH m_background = nullptr;
  NEB_CTextFormat m_text;
  HCURSOR m_arrow = nullptr;
  HCURSOR m_hand = nullptr;
  UINT m_msgHyperlink = 0;
};
