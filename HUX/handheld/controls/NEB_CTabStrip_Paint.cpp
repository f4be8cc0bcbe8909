// The tab strip's fonts, layout and painting: the band of tabs drawn off-screen and copied in one
// step, the current tab joined to the framed page area below it.
#include "NEB_CTabStrip.h"

#include <algorithm>

namespace {

const TCHAR kMeasured[] = TEXT("QqPpJjYy");
const int kTabGap = 2;
const int kTabSkirt = 5; // tabs reach under the band's line so that the current one joins the page

// The old font is selected back because a font must not be deleted while a device context still
// holds it, and deleteFonts may run at any later change.
SIZE textSize(HDC dc, HFONT font, const CString &text) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32(dc, text, text.GetLength(), &size);
  ::SelectObject(dc, old);
  return size;
}

void fillColour(HDC dc, const RECT &rect, COLORREF colour) {
  const HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

} // namespace

// The description of the given font is read before deleteFonts runs, so even one of the strip's
// own fonts may be passed in. A null or unreadable font falls back to the system font.
void NEB_CTabStrip::makeFonts(HFONT from) {
  LOGFONT base{};
  if (!from || ::GetObject(from, sizeof base, &base) == 0) ::GetObject(::GetStockObject(SYSTEM_FONT), sizeof base, &base);
  deleteFonts();
  for (int i = 0; i < 4; ++i) {
    LOGFONT font = base;
    if (i & 1) font.lfWeight = FW_BOLD;
    if (i & 2) font.lfItalic = TRUE;
    m_fonts[i] = ::CreateFontIndirect(&font);
  }
}

void NEB_CTabStrip::deleteFonts() {
  for (HFONT &font : m_fonts) {
    if (font) ::DeleteObject(font);
    font = nullptr;
  }
}

// The two state bits become the index that makeFonts used, bold adding 1 and italic 2: a state of
// 0xC gives 3, the bold italic font. The stock font returned for an empty slot never enters
// m_fonts, so deleteFonts does not touch it.
HFONT NEB_CTabStrip::fontFor(const Tab &tab) const {
  const int which = ((tab.state & NEB_TSIS_BOLD) ? 1 : 0) | ((tab.state & NEB_TSIS_ITALIC) ? 2 : 0);
  return m_fonts[which] ? m_fonts[which] : HFONT(::GetStockObject(SYSTEM_FONT));
}

void NEB_CTabStrip::layout() {
  if (!::IsWindow(m_hWnd)) return;
  m_iconSize = SIZE{};
  int iconWidth = 0, iconHeight = 0;
  if (m_pImages && m_pImages->GetSafeHandle()) ImageList_GetIconSize(m_pImages->GetSafeHandle(), &iconWidth, &iconHeight);
  m_iconSize = SIZE{iconWidth, iconHeight};
  const HDC dc = ::GetDC(m_hWnd);
  int tallest = m_iconSize.cy;
  // All four fonts are measured, not just those in use, so turning a tab bold or italic leaves the
  // band's height alone.
  for (HFONT font : m_fonts)
    if (font) tallest = std::max(tallest, int(textSize(dc, font, kMeasured).cy));
  const int height = m_margins.top + m_margins.bottom + tallest;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  m_rcBand = RECT{0, 0, client.right - client.left, height};
  int x = 0;
  // A hole takes no width and no gap; the next tab simply moves up to its place.
  for (auto &tab : m_tabs)
    if (tab) x = layoutTab(dc, *tab, x, height) + kTabGap;
  ::ReleaseDC(m_hWnd, dc);
  const SIZE band{m_rcBand.right, m_rcBand.bottom};
  // The off-screen bitmap is kept while the band's size stays the same. Otherwise it is dropped
  // here and OnPaint makes one of the new size.
  if (m_hBand && (band.cx != m_bandSize.cx || band.cy != m_bandSize.cy)) {
    ::DeleteObject(m_hBand);
    m_hBand = nullptr;
  }
  m_bandSize = band;
}

// Places the tab's icon and text from x; answers where the tab ends.
int NEB_CTabStrip::layoutTab(HDC dc, Tab &tab, int x, int height) {
  // With margins of 3, a 16-pixel icon and text 30 wide, a tab at x = 0 has its icon from 3 to 19,
  // its text at 22 and its right edge at 55, so the next tab starts at 57. Icon room depends on
  // the image list alone: a tab without an image keeps the space.
  int textLeft = x + m_margins.left;
  tab.rcIcon = RECT{};
  if (m_pImages && m_pImages->GetSafeHandle()) {
    const int top = (height - m_iconSize.cy) / 2;
    tab.rcIcon = RECT{textLeft, top, textLeft + m_iconSize.cx, top + m_iconSize.cy};
    textLeft = tab.rcIcon.right + m_margins.left;
  }
  const SIZE text = textSize(dc, fontFor(tab), tab.text);
  tab.textAt = POINT{textLeft, (height - text.cy) / 2};
  tab.rcText = RECT{textLeft - 1, tab.textAt.y - 1, textLeft + text.cx + 1, tab.textAt.y + text.cy + 1};
  tab.rcTab = RECT{x, 0, textLeft + text.cx + m_margins.right, height};
  return tab.rcTab.right;
}

void NEB_CTabStrip::OnPaint() {
  PAINTSTRUCT paint{};
  const HDC dc = ::BeginPaint(m_hWnd, &paint);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  if (m_bandSize.cx > 0 && m_bandSize.cy > 0) {
    const HDC band = ::CreateCompatibleDC(dc);
    // The bitmap must match the window's context: a new memory context holds a monochrome bitmap,
    // and one made to match that would lose the colours.
    if (!m_hBand) m_hBand = ::CreateCompatibleBitmap(dc, m_bandSize.cx, m_bandSize.cy);
    const HGDIOBJ old = ::SelectObject(band, m_hBand);
    paintBand(band);
    ::BitBlt(dc, 0, 0, m_bandSize.cx, m_bandSize.cy, band, 0, 0, SRCCOPY);
    ::SelectObject(band, old);
    ::DeleteDC(band);
    ::ExcludeClipRect(dc, m_rcBand.left, m_rcBand.top, m_rcBand.right, m_rcBand.bottom);
  }
  paintPage(dc, client);
  ::EndPaint(m_hWnd, &paint);
}

void NEB_CTabStrip::paintBand(HDC dc) {
  ::SetBkMode(dc, TRANSPARENT);
  fillBandBackground(dc);
  // The order makes the current tab stand out: the others are drawn one pixel down and right, the
  // line then crosses them, and the current tab is painted last, over the line.
  for (const auto &tab : m_tabs)
    if (tab && tab->index != m_nCurrent) drawTab(dc, *tab, 1, false);
  RECT line{0, m_rcBand.bottom - 1, m_rcBand.right, m_rcBand.bottom + kTabSkirt};
  ::DrawEdge(dc, &line, BDR_RAISEDOUTER, BF_LEFT | BF_TOP | BF_RIGHT);
  if (const Tab *current = tabAt(m_nCurrent)) drawTab(dc, *current, 0, true);
}

// The parent's background, its brush aligned with the parent's client area.
void NEB_CTabStrip::fillBandBackground(HDC dc) {
  const RECT band{0, 0, m_bandSize.cx, m_bandSize.cy};
  const HWND parent = ::GetParent(m_hWnd);
  const HBRUSH brush = parent ? HBRUSH(::SendMessage(parent, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(m_hWnd))) : nullptr;
  if (!brush) {
    fillColour(dc, band, backgroundColour());
    return;
  }
  // For a strip at (10, 20) in its parent the brush origin becomes (-10, -20), so a patterned
  // brush runs on without a seam. The brush stays the parent's and is not deleted here.
  POINT origin{0, 0};
  ::MapWindowPoints(m_hWnd, parent, &origin, 1);
  POINT old{};
  ::SetBrushOrgEx(dc, -origin.x, -origin.y, &old);
  ::FillRect(dc, &band, brush);
  ::SetBrushOrgEx(dc, old.x, old.y, nullptr);
}

void NEB_CTabStrip::drawTab(HDC dc, const Tab &tab, int shift, bool current) {
  RECT face = tab.rcTab;
  ::OffsetRect(&face, shift, shift);
  face.bottom += kTabSkirt;
  fillColour(dc, face, tabColour(tab));
  if (m_pImages && m_pImages->GetSafeHandle() && tab.image >= 0)
    ImageList_Draw(m_pImages->GetSafeHandle(), tab.image, dc, tab.rcIcon.left + shift, tab.rcIcon.top + shift,
                   ILD_TRANSPARENT | INDEXTOOVERLAYMASK(UINT(tab.overlay)));
  const HGDIOBJ old = ::SelectObject(dc, fontFor(tab));
  ::TextOut(dc, tab.textAt.x + shift, tab.textAt.y + shift, tab.text, tab.text.GetLength());
  ::SelectObject(dc, old);
  if (current) ::DrawEdge(dc, &face, BDR_RAISEDOUTER, BF_LEFT | BF_TOP | BF_RIGHT);
}

// No top edge is drawn, which leaves the page open towards the current tab. The fill stays one
// pixel inside the other three edges.
void NEB_CTabStrip::paintPage(HDC dc, const RECT &client) {
  RECT page = client;
  page.top = m_rcBand.bottom;
  if (page.bottom <= page.top) return;
  ::DrawEdge(dc, &page, BDR_RAISEDOUTER, BF_LEFT | BF_RIGHT | BF_BOTTOM);
  RECT inside{page.left + 1, page.top, page.right - 1, page.bottom - 1};
  ::FillRect(dc, &inside, m_hBackground);
}
