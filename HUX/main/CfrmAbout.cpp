// CfrmAbout: the window sized to the picture whatever its frame, the picture as its background.
#include "CfrmAbout.h"

#include "CQuillfenApp.h"
#include "CSchemeDLL.h"
#include "CUIScheme.h"

#include <cstdio>

namespace {
// Shows the brand's picture with the version text drawn over it. OnInitDialog loads the bitmap,
// makes a pattern brush of it, sizes the window and composes the text; OnEraseBkgnd and OnPaint
// then use brush and text at each repaint, and OnDestroy frees the brush and the bitmap. Without a
// picture the dialog keeps its template size and the default background, and the version is still
// drawn.
enum : UINT { IDS_VERSION = 859 };
}

BEGIN_MESSAGE_MAP(CfrmAbout, CDialog)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CfrmAbout::CfrmAbout(CWnd *parent, CUIScheme *scheme) : CDialog(IDD, parent), m_pScheme(scheme) {}

INT_PTR CfrmAbout::DoModal() { return CDialog::DoModal(); }

BOOL CfrmAbout::OnInitDialog() {
  CDialog::OnInitDialog();
  CSchemeDLL brand;
  brand.loadAboutScreen(m_picture);
  BITMAP bm{};
  if (m_picture.GetSafeHandle() != nullptr && ::GetObject(m_picture.GetSafeHandle(), sizeof bm, &bm) != 0) {
    m_brush.CreatePatternBrush(&m_picture);
    // The picture's size is the wanted client size, so the frame is added around it: with 3-pixel
    // borders a 400-pixel picture gives left -3 and right 403, so the window becomes 406 wide.
    RECT r{0, 0, bm.bmWidth, bm.bmHeight};
    ::AdjustWindowRectEx(&r, DWORD(GetStyle()), FALSE, DWORD(GetExStyle()));
    SetWindowPos(nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  }
  CenterWindow();
  unsigned short version[4] = {};
  // The four numbers stay zero when the application object is not a CQuillfenApp.
  if (auto *app = dynamic_cast<CQuillfenApp *>(AfxGetApp()))
    app->getAppVersion(version);
  CString format;
  format.LoadString(IDS_VERSION);
  char text[64] = "";
  std::snprintf(text, sizeof text, static_cast<LPCTSTR>(format), version[0], version[1], version[2], version[3]);
  m_strVersion = text;
  return TRUE;
}

void CfrmAbout::OnDestroy() {
  m_brush.DeleteObject();
  m_picture.DeleteObject();
  CDialog::OnDestroy();
}

BOOL CfrmAbout::OnEraseBkgnd(CDC *dc) {
  if (m_brush.GetSafeHandle() == nullptr)
    return CDialog::OnEraseBkgnd(dc);
  ::UnrealizeObject(m_brush.GetSafeHandle());
  ::SetBrushOrgEx(dc->m_hDC, 0, 0, nullptr);
  RECT client{};
  GetClientRect(&client);
  ::FillRect(dc->m_hDC, &client, HBRUSH(m_brush.GetSafeHandle()));
  return TRUE;
}

void CfrmAbout::OnPaint() {
  // CPaintDC validates the update region; without it Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  HDC hdc = dc.m_hDC;
  HGDIOBJ oldFont = ::SelectObject(hdc, m_pScheme != nullptr ? m_pScheme->getFont(CUIScheme::FontNormal)
                                                             : ::GetStockObject(DEFAULT_GUI_FONT));
  const int oldMode = ::SetBkMode(hdc, TRANSPARENT);
  const COLORREF oldColour = ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
  RECT client{};
  GetClientRect(&client);
  SIZE size{};
  ::GetTextExtentPoint32(hdc, m_strVersion, m_strVersion.GetLength(), &size);
  ::TextOut(hdc, client.left + 4, client.bottom - size.cy - 2, m_strVersion, m_strVersion.GetLength());
  ::SetTextColor(hdc, oldColour);
  ::SetBkMode(hdc, oldMode);
  ::SelectObject(hdc, oldFont);
}
