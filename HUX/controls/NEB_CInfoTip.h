// A tip with an optional icon and marked-up text, opened at a point and closed by the next
// click, key or loss of the mouse capture.
#pragma once

#include "NEB_CTextFormat.h"
#include "afxwin.h"

// Style bits (low word) that place the tip against its point.
#define NEB_ITS_CENTREX 0x0003u // 0x0001 alone: right edge at the point
#define NEB_ITS_CENTREY 0x000Cu // 0x0004 alone: bottom edge at the point

// A click on a link: WM_NOTIFY to the parent with this code.
#define NEB_ITN_LINKCLICK (0u - 510u)
struct NEB_NMINFOTIPLINK {
  NMHDR hdr;
  int link;
  LPCTSTR url; // valid during the call
};

class NEB_CInfoTip : public CWnd {
public:
  NEB_CInfoTip() = default;
  ~NEB_CInfoTip() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, CWnd *parent, UINT id);
  void setFont(HFONT font) { m_text.setFont(font); }
  // Takes over the icon (0 for none).
  void setContent(LPCTSTR text, HICON icon, CSize iconSize);
  void showAt(BOOL show, POINT point);
  bool isShown() const { return m_bShown; }
  CSize getTipSize() const { return CSize(m_nWidth, m_nHeight); }
  NEB_CTextFormat &textFormat() { return m_text; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void paint();
  bool m_bShown = false;
  HICON m_icon = nullptr;
  int m_nIconWidth = 0;
  int m_nIconHeight = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  NEB_CTextFormat m_text;
  HWND m_hPreviousFocus = nullptr;
  bool m_bCaptured = false;
  HWND m_hParent = nullptr;
  UINT m_nId = 0;
};
