// The About window.
#include "CCEAboutWnd.h"

#include "CCEUIContext.h"
#include "CEBrandLibrary.h"
#include "CEResource.h"

#include <algorithm>

namespace {
// Sizes, fills and labels the About window around a brand picture. The constructor turns the
// picture into a pattern brush and sets the dialog size from it; OnInitDialog then places the
// close box in the band. Erasing fills band and body, and painting adds the two texts on top.
// Whether m_brAbout holds a handle decides everywhere between the picture and the plain body.
// setVersion has to run before painting for the version to show.
const int kBandHeight = 20;
const DWORD kCloseBoxStyle = 0x50000010; // child, visible, no body of its own
const DWORD kTemplateExStyle = 0x100;
// The body a window without a brand picture gets, so that the band and the version still fit.
const SIZE kBarePicture{120, 40};
} // namespace

BEGIN_MESSAGE_MAP(CCEAboutWnd, NEB_CHandheldDialog)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCEAboutWnd::CCEAboutWnd(CWnd *parent, CSchemeDLL *brand) : m_brBand(RGB(128, 128, 128)) {
  CSchemeDLL &library = brand ? *brand : CEBrandLibrary();
  BITMAP info{};
  // The size is stored only if loading, measuring and making the brush all succeed. After a
  // failure the brush has no handle and pictureSize() stays 0 by 0.
  if (library.loadAboutScreen(m_bmpAbout) && m_bmpAbout.GetObject(sizeof info, &info) &&
      m_brAbout.CreatePatternBrush(&m_bmpAbout))
    m_pictureSize = SIZE{info.bmWidth, info.bmHeight};
  else
    m_bmpAbout.DeleteObject();
  const SIZE body = m_brAbout.GetSafeHandle() ? m_pictureSize : kBarePicture;
  // A 200 by 150 picture gives a 200 by 170 window, and no picture gives 120 by 60.
  createTemplate(kTemplateExStyle, nullptr, nullptr, 0, int(body.cx), int(body.cy) + kBandHeight, parent);
}

void CCEAboutWnd::setVersion(int major, int minor, int build, int revision) {
  CString format;
  format.LoadString(IDS_CE_VERSION_FORMAT);
  m_strVersion.Format(format, major, minor, build, revision);
}

BOOL CCEAboutWnd::OnInitDialog() {
  const BOOL result = NEB_CHandheldDialog::OnInitDialog();
  // Created empty, because the preferred size is asked for only once the icons are set.
  m_btnClose.Create(TEXT(""), kCloseBoxStyle, RECT{0, 0, 0, 0}, this, IDCANCEL);
  m_btnClose.SendMessage(WM_SETFONT, WPARAM(CCEUIContext::instance().m_hFontText), FALSE);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  const CSize size = m_btnClose.getPreferredSize();
  RECT client;
  GetClientRect(&client);
  // Centres the box in the band and keeps nearly the same gap at the right. With a 16 by 16 box in
  // a client 240 wide, top is 2, right is 237 and the left edge is 221.
  const int top = (kBandHeight - int(size.cy)) / 2;
  const int right = int(client.right) - (top + 1);
  m_btnClose.MoveWindow(right - int(size.cx), top, int(size.cx), int(size.cy));
  return result;
}

HBRUSH CCEAboutWnd::bodyBrush() const {
  return m_brAbout.GetSafeHandle() ? HBRUSH(m_brAbout) : GetSysColorBrush(COLOR_WINDOW);
}

BOOL CCEAboutWnd::OnEraseBkgnd(CDC *dc) {
  RECT client;
  GetClientRect(&client);
  RECT band = client, body = client;
  // Keeps the band inside a client area shorter than 20 pixels; the body is then empty.
  band.bottom = std::min(client.bottom, LONG(kBandHeight));
  body.top = band.bottom;
  HDC hdc = dc->GetSafeHdc();
  ::FillRect(hdc, &band, m_brBand);
  // the picture starts at the band's lower edge
  POINT oldOrigin;
  ::SetBrushOrgEx(hdc, 0, kBandHeight, &oldOrigin);
  ::FillRect(hdc, &body, bodyBrush());
  ::SetBrushOrgEx(hdc, oldOrigin.x, oldOrigin.y, nullptr);
  // Tells Windows that the background is done, so it is not erased again.
  return TRUE;
}

void CCEAboutWnd::OnPaint() {
  PAINTSTRUCT ps;
  // BeginPaint sends the erase message if one is due, so band and picture are there before the
  // text is drawn over them transparently.
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  const CCEUIContext &context = CCEUIContext::instance();
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  // The first selection returns the device's original font. It is kept and put back at the end, so
  // that none of the context's shared fonts is still selected then.
  HGDIOBJ oldFont = ::SelectObject(dc, context.m_hFontBold ? context.m_hFontBold : GetStockObject(SYSTEM_FONT));
  const COLORREF oldColour = ::SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  CString caption;
  caption.LoadString(IDS_CE_ABOUT_CAPTION);
  ::ExtTextOut(dc, 4, 4, 0, nullptr, caption, UINT(caption.GetLength()), nullptr);
  ::SelectObject(dc, context.m_hFontSmall ? context.m_hFontSmall : GetStockObject(SYSTEM_FONT));
  ::SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  // The text height is measured in the small font selected above, to leave 2 pixels beneath the
  // version.
  SIZE text{};
  ::GetTextExtentPoint32(dc, m_strVersion, m_strVersion.GetLength(), &text);
  RECT client;
  GetClientRect(&client);
  ::ExtTextOut(dc, 3, int(client.bottom) - int(text.cy) - 2, 0, nullptr, m_strVersion, UINT(m_strVersion.GetLength()),
               nullptr);
  ::SetTextColor(dc, oldColour);
  ::SelectObject(dc, oldFont);
  ::SetBkMode(dc, oldMode);
  ::EndPaint(m_hWnd, &ps);
}

// The test for a non-null lParam matters before the close box exists: its handle is null then too,
// and the two would compare equal.
LRESULT CCEAboutWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // the close box blends with the band, anything else with the picture
  if (message == WM_CTLCOLORDLG)
    return LRESULT(lParam && HWND(lParam) == m_btnClose.m_hWnd ? HBRUSH(m_brBand) : bodyBrush());
  return NEB_CHandheldDialog::DefWindowProc(message, wParam, lParam);
}

void CCEAboutWnd::OnDestroy() {
  NEB_CHandheldDialog::OnDestroy();
  // The handle is tested because the box may never have been created or may already be gone.
  if (m_btnClose.m_hWnd) m_btnClose.DestroyWindow();
}
