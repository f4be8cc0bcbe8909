// The transfer progress list's fonts, layout, scrolling and painting: each entry is drawn into an
// off-screen bitmap one entry high and copied to the screen in one step. Texts too wide for their
// room end in "..." cut between characters.
#include "NEB_CProgressListCtrl.h"

#include "NEB_TextUnits.h"
#include "commctrl.h"

#include <algorithm>
#include <string>

namespace {

// Gives the list its measures and its pixels. makeFonts sets the fonts; layout derives the heights
// from them, places the entries one below the other in content coordinates and then brings the
// scroll position, the scroll bar and the bitmap into line. OnPaint draws the entries it needs
// into that bitmap in turn, with coordinates counted from the entry's own top. A change of font,
// image list, window size or number of entries therefore has to be followed by layout before the
// next paint.
const TCHAR kListMeasured[] = TEXT("QqPpJjYy");
const int kListMargin = 3;
const int kListCountGap = 5;

using ListString = std::basic_string<TCHAR>;

int listTextHeight(HDC dc, HFONT font) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32(dc, kListMeasured, int(std::size(kListMeasured)) - 1, &size);
  ::SelectObject(dc, old);
  return size.cy;
}

int listTextWidth(HDC dc, const CString &text) {
  SIZE size{};
  ::GetTextExtentPoint32(dc, text, text.GetLength(), &size);
  return size.cx;
}

// The text cut to the width with "..." at its end, at least one character kept.
CString listFitted(HDC dc, const CString &text, int width) {
  return CString(tfunits::cutWithEllipsis(dc, ListString(static_cast<LPCTSTR>(text)), width, 1).c_str());
}

void listFill(HDC dc, const RECT &rect, COLORREF colour) {
  const HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

SIZE listImageSize(HIMAGELIST images) {
  int cx = 0, cy = 0;
  if (images) ImageList_GetIconSize(images, &cx, &cy);
  return SIZE{cx, cy};
}

// A plain replacement, not a printf format, so other percent signs in the text stay as they are.
CString listWithKey(const CString &format, const CString &key) {
  CString text = format;
  text.Replace(TEXT("%s"), key);
  return text;
}

} // namespace

void NEB_CProgressListCtrl::makeFonts(HFONT from) {
  LOGFONT base{};
  // Read before deleteFonts, so the font passed in may be one of the list's own. A null or
  // unreadable one gives the system font.
  if (!from || ::GetObject(from, sizeof base, &base) == 0)
    ::GetObject(::GetStockObject(SYSTEM_FONT), sizeof base, &base);
  deleteFonts();
  m_hFont = ::CreateFontIndirect(&base);
  base.lfWeight = FW_BOLD;
  m_hBoldFont = ::CreateFontIndirect(&base);
}

void NEB_CProgressListCtrl::deleteFonts() {
  for (HFONT *font : {&m_hFont, &m_hBoldFont}) {
    if (*font) ::DeleteObject(*font);
    *font = nullptr;
  }
}

void NEB_CProgressListCtrl::layout() {
  if (!::IsWindow(m_hWnd)) return;
  const HDC dc = ::GetDC(m_hWnd);
  m_nNormalHeight = listTextHeight(dc, m_hFont);
  m_nBoldHeight = listTextHeight(dc, m_hBoldFont);
  ::ReleaseDC(m_hWnd, dc);
  m_nLineHeight = std::max(m_nNormalHeight, int(listImageSize(m_hButtons).cy) + 2);
  // The 7 is the margin of 3 above and below plus 1 between the second line and the bar. With text
  // heights of 16 and button images 16 high, the line height is 18 and the entry 18 + 16 + 16 + 7
  // = 57.
  m_nEntryHeight = m_nLineHeight + m_nBoldHeight + m_nNormalHeight + 7;
  RECT client{};
  GetClientRect(&client);
  const int width = client.right - client.left;
  int top = 0;
  for (auto &entry : m_entries) {
    placeEntry(*entry, top, width);
    top += m_nEntryHeight;
  }
  m_nContentHeight = top;
  // Removals or a taller window can leave the position past the end. largestScroll reads
  // m_nContentHeight, which must be set by now.
  m_nScroll = std::clamp(m_nScroll, 0, largestScroll());
  updateScrollBar();
  // The bitmap holds exactly one entry, so it is replaced when the width or the entry height
  // differs.
  if (m_hOffscreen && (m_offscreenSize.cx != width || m_offscreenSize.cy != m_nEntryHeight)) {
    ::DeleteObject(m_hOffscreen);
    m_hOffscreen = nullptr;
  }
  if (!m_hOffscreen && width > 0 && m_nEntryHeight > 0) {
    const HDC screen = ::GetDC(m_hWnd);
    m_hOffscreen = ::CreateCompatibleBitmap(screen, width, m_nEntryHeight);
    ::ReleaseDC(m_hWnd, screen);
    m_offscreenSize = SIZE{width, m_nEntryHeight};
  }
}

void NEB_CProgressListCtrl::placeEntry(Entry &entry, int top, int width) const {
  entry.rcEntry = RECT{0, top, width, top + m_nEntryHeight};
  entry.rcIcon = RECT{};
  entry.rcButton = RECT{};
  if (m_hImages && entry.info.nIcon >= 0) {
    const SIZE icon = listImageSize(m_hImages);
    const int iconTop = top + (m_nEntryHeight - icon.cy) / 2;
    entry.rcIcon = RECT{kListMargin, iconTop, kListMargin + icon.cx, iconTop + icon.cy};
  }
  if (m_hButtons && entry.info.nButtonImage >= 0) {
    const int right = width - kListMargin, bottom = top + m_nEntryHeight - kListMargin;
    // A square as high as the bar and in the bar's row: with a width of 200, an entry height of 57
    // and a line height of 18, it spans 179 to 197 across and 36 to 54 down from the entry's top.
    entry.rcButton = RECT{right - m_nLineHeight, bottom - m_nLineHeight, right, bottom};
  }
}

int NEB_CProgressListCtrl::largestScroll() const {
  RECT client{};
  GetClientRect(&client);
  const int height = client.bottom - client.top;
  // The 1 matches the scroll bar, whose range includes its maximum: content of 171 in a window 100
  // high scrolls to at most 171 - 100 + 1 = 72.
  return m_nContentHeight > height ? m_nContentHeight - height + 1 : 0;
}

void NEB_CProgressListCtrl::updateScrollBar() {
  RECT client{};
  GetClientRect(&client);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = m_nContentHeight;
  info.nPage = UINT(client.bottom - client.top);
  info.nPos = m_nScroll;
  ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void NEB_CProgressListCtrl::OnVScroll(UINT code, UINT position, CScrollBar *) {
  RECT client{};
  GetClientRect(&client);
  const int page = client.bottom - client.top;
  int next = m_nScroll;
  switch (code) {
  case SB_LINEUP: next -= m_nEntryHeight; break;
  case SB_LINEDOWN: next += m_nEntryHeight; break;
  case SB_PAGEUP: next -= page; break;
  case SB_PAGEDOWN: next += page; break;
  case SB_THUMBPOSITION:
  case SB_THUMBTRACK: next = int(position); break;
  case SB_TOP: next = 0; break;
  case SB_BOTTOM: next = largestScroll(); break;
  default: return;
  }
  scrollTo(next);
}

void NEB_CProgressListCtrl::scrollTo(int position) {
  const int next = std::clamp(position, 0, largestScroll());
  if (next == m_nScroll) return;
  // Going from 0 to 57 gives -57, which moves the pixels up. The new position is stored before
  // UpdateWindow, because OnPaint places the entries by it.
  const int by = m_nScroll - next;
  m_nScroll = next;
  updateScrollBar();
  ::ScrollWindow(m_hWnd, 0, by, nullptr, nullptr);
  UpdateWindow();
}

// Claims the erase without doing it, as OnPaint covers the client area itself; erasing first would
// flicker.
BOOL NEB_CProgressListCtrl::OnEraseBkgnd(CDC *) { return TRUE; }

void NEB_CProgressListCtrl::OnPaint() {
  PAINTSTRUCT paint{};
  const HDC dc = ::BeginPaint(m_hWnd, &paint);
  RECT client{};
  GetClientRect(&client);
  const HDC memory = ::CreateCompatibleDC(dc);
  const HGDIOBJ oldBitmap = m_hOffscreen ? ::SelectObject(memory, m_hOffscreen) : nullptr;
  for (const auto &entry : m_entries) {
    const RECT shown = onScreen(entry->rcEntry);
    RECT overlap{};
    if (!m_hOffscreen || !::IntersectRect(&overlap, &shown, &paint.rcPaint)) continue;
    drawEntry(memory, *entry, client.right - client.left);
    ::BitBlt(dc, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, memory, 0, 0, SRCCOPY);
    ::ExcludeClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
  }
  // A bitmap still selected into a device context cannot be deleted, and layout deletes this one
  // when sizes change.
  if (oldBitmap) ::SelectObject(memory, oldBitmap);
  ::DeleteDC(memory);
  // The entries just copied are cut out of the clip region, so this fills what they leave and does
  // not paint over them.
  listFill(dc, client, m_colors.crBackground);
  ::EndPaint(m_hWnd, &paint);
}

// Draws the entry at the top of the bitmap.
void NEB_CProgressListCtrl::drawEntry(HDC dc, const Entry &entry, int width) const {
  const RECT whole{0, 0, width, m_nEntryHeight};
  listFill(dc, whole, m_colors.crBackground);
  const int top = entry.rcEntry.top;
  int x = kListMargin;
  if (!::IsRectEmpty(&entry.rcIcon)) {
    ImageList_Draw(m_hImages, entry.info.nIcon, dc, entry.rcIcon.left, entry.rcIcon.top - top, ILD_TRANSPARENT);
    x = entry.rcIcon.right + kListMargin;
  }
  drawTexts(dc, entry, x, width);
  drawBar(dc, entry, x, width);
  drawButton(dc, entry);
}

void NEB_CProgressListCtrl::drawTexts(HDC dc, const Entry &entry, int &x, int width) const {
  // Stays empty for a key without a text, and "%s" then vanishes from both lines.
  CString key;
  for (const auto &known : m_keys)
    if (known.first == entry.info.dwKey) key = known.second;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, m_colors.crText);
  HGDIOBJ old = ::SelectObject(dc, m_hBoldFont);
  int room = width - x - kListMargin;
  CString count;
  if (entry.info.nDone != 0 && entry.info.nTotal != 0) {
    count.Format(TEXT("(%d/%d)"), entry.info.nDone, entry.info.nTotal);
    // The count keeps its full width and the first line gives way: of 194 pixels, a count 30 wide
    // leaves 159.
    room -= listTextWidth(dc, count) + kListCountGap;
  }
  const CString first = listFitted(dc, listWithKey(entry.info.strText, key), room);
  ::TextOut(dc, x, kListMargin, first, first.GetLength());
  if (!count.IsEmpty()) {
    ::SetTextColor(dc, m_colors.crCountText);
    ::TextOut(dc, x + listTextWidth(dc, first) + kListCountGap, kListMargin, count, count.GetLength());
    ::SetTextColor(dc, m_colors.crText);
  }
  ::SelectObject(dc, m_hFont);
  const CString second = listFitted(dc, listWithKey(entry.info.strSubText, key), width - x - kListMargin);
  ::TextOut(dc, x, kListMargin + m_nBoldHeight, second, second.GetLength());
  ::SelectObject(dc, old);
}

void NEB_CProgressListCtrl::drawBar(HDC dc, const Entry &entry, int x, int width) const {
  const int right = ::IsRectEmpty(&entry.rcButton) ? width - kListMargin : entry.rcButton.left - kListMargin;
  RECT bar{x, kListMargin + m_nBoldHeight + m_nNormalHeight + 1, right, m_nEntryHeight - kListMargin};
  UINT filled = entry.info.nPercent;
  COLORREF colour = m_colors.crBar;
  CString text;
  text.Format(TEXT("%d%%"), int(entry.info.nPercent));
  // A status text replaces the percentage and fills the bar; the error colour applies just in this
  // case. Without a status, an entry not yet started shows an empty bar and no text.
  if (!entry.info.strStatus.IsEmpty()) {
    filled = 100;
    text = entry.info.strStatus;
    if (entry.info.bError) colour = m_colors.crErrorBar;
  } else if (!entry.info.bStarted) {
    filled = 0;
    text.Empty();
  }
  if (bar.right <= bar.left || bar.bottom <= bar.top) return;
  // Multiplies before dividing to keep the fraction: a bar 150 wide at 40 percent is filled for 60
  // pixels.
  const int split = bar.left + int((bar.right - bar.left) * int(filled) / 100);
  listFill(dc, RECT{bar.left, bar.top, split, bar.bottom}, colour);
  listFill(dc, RECT{split, bar.top, bar.right, bar.bottom}, m_colors.crBarRemainder);
  if (text.IsEmpty()) return;
  const HGDIOBJ old = ::SelectObject(dc, m_hFont);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, m_colors.crBarText);
  const CString shown = listFitted(dc, text, bar.right - bar.left);
  ::DrawText(dc, shown, shown.GetLength(), &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, old);
}

void NEB_CProgressListCtrl::drawButton(HDC dc, const Entry &entry) const {
  if (::IsRectEmpty(&entry.rcButton)) return;
  const SIZE image = listImageSize(m_hButtons);
  RECT button = entry.rcButton;
  ::OffsetRect(&button, 0, -entry.rcEntry.top);
  int x = button.left + (button.right - button.left - image.cx) / 2;
  int y = button.top + (button.bottom - button.top - image.cy) / 2 - 1;
  // The pressed image moves one pixel right and down, and goes back when the stylus slides off and
  // m_bPressed clears.
  if (m_bTracking && m_bPressed && m_nTracked == entry.id) {
    ++x;
    ++y;
  }
  const UINT style = entry.info.bButtonEnabled ? ILD_TRANSPARENT : ILD_BLEND50;
  ImageList_Draw(m_hButtons, entry.info.nButtonImage, dc, x, y, style);
}
