// The report list view's columns: scrolling sideways when they are wider than the client,
// and the header's dividers, dragged to resize a column or double-clicked to fit it, with
// the notifications a classic header sends (HDN_BEGINTRACK, HDN_TRACK, HDN_ENDTRACK, then
// HDN_ITEMCHANGING and HDN_ITEMCHANGED when the width changes); its buttons click when
// released (HDN_ITEMCLICK, then the list view's LVN_COLUMNCLICK).
#include "commctrl.h"
#include "listview_internal.h"

#include <algorithm>

namespace lv {
namespace {

constexpr int kDividerZone = 4; // pixels either side of a divider that grab it
constexpr int kCellPadding = 8; // the space drawRow leaves around a cell's text
constexpr int kHeaderPadding = 12;

RECT clientOf(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc;
}

// One character of the list's font: the step of a line scroll sideways.
int charWidth(HWND h, const ListView *v) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf(v));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return std::max(1, int(tm.tmAveCharWidth));
}

int textWidth(HDC dc, const u16 &s) {
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(s.c_str()), int(s.size()), &sz);
  return int(sz.cx);
}

// The header's notification in the parent's width; A and W items differ only in the text
// pointer, which these notifications leave empty.
LRESULT headerNotify(HWND h, UINT codeW, int column, int cx, bool withItem = true) {
  HWND parent = GetParent(h);
  UINT code = IsWindowUnicode(parent) ? codeW : codeW + 20; // the A codes sit 20 above the W codes
  HDITEMW item{};
  item.mask = HDI_WIDTH;
  item.cxy = cx;
  NMHEADERW nm{};
  nm.hdr = NMHDR{h, 0, code};
  nm.iItem = column;
  nm.pitem = withItem ? &item : nullptr;
  return SendMessageW(parent, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

// The drag line is drawn inverted so that drawing it again takes it away.
void invertLine(HWND h, HDC dc, int x) {
  RECT rc = clientOf(h);
  PatBlt(dc, x, 0, 1, rc.bottom, DSTINVERT);
}

void showLine(HWND h, ListView *v, int x) {
  if (v->trackLine == x) return;
  HDC dc = GetDC(h);
  if (v->trackLine >= 0) invertLine(h, dc, v->trackLine);
  v->trackLine = x;
  if (x >= 0) invertLine(h, dc, x);
  ReleaseDC(h, dc);
}
} // namespace

HFONT fontOf(const ListView *v) { return v->font ? v->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

int totalWidth(const ListView *v) {
  int total = 0;
  for (const Column &c : v->columns) total += c.cx;
  return total;
}

int columnLeft(const ListView *v, int column) {
  int x = -v->scrollX;
  for (int c = 0; c < column && c < int(v->columns.size()); ++c) x += v->columns[size_t(c)].cx;
  return x;
}

void updateScrollBars(HWND h, ListView *v) {
  RECT rc = clientOf(h);
  int rows = std::max(1, int(rc.bottom - v->headerHeight) / std::max(1, v->rowHeight));
  SCROLLINFO vs{sizeof vs, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, int(v->items.size()) - 1), UINT(rows),
                v->top, 0};
  SetScrollInfo(h, SB_VERT, &vs, TRUE);
  // the client may have changed with the vertical bar
  rc = clientOf(h);
  SCROLLINFO hs{sizeof hs, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, totalWidth(v) - 1), UINT(rc.right),
                v->scrollX, 0};
  SetScrollInfo(h, SB_HORZ, &hs, TRUE);
}

void setScrollX(HWND h, ListView *v, int x) {
  RECT rc = clientOf(h);
  x = std::clamp(x, 0, std::max(0, totalWidth(v) - int(rc.right)));
  if (x == v->scrollX) return;
  int dx = v->scrollX - x;
  v->scrollX = x;
  updateScrollBars(h, v);
  // the header moves with the rows; only the strip that comes into view is painted again
  if (std::abs(dx) < rc.right) ScrollWindowEx(h, dx, 0, &rc, &rc, nullptr, nullptr, SW_INVALIDATE);
  else InvalidateRect(h, nullptr, FALSE);
}

LRESULT hscroll(HWND h, ListView *v, WPARAM code) {
  int line = charWidth(h, v), page = std::max(1, int(clientOf(h).right));
  switch (LOWORD(code)) {
  case SB_LINELEFT: setScrollX(h, v, v->scrollX - line); break;
  case SB_LINERIGHT: setScrollX(h, v, v->scrollX + line); break;
  case SB_PAGELEFT: setScrollX(h, v, v->scrollX - page); break;
  case SB_PAGERIGHT: setScrollX(h, v, v->scrollX + page); break;
  case SB_LEFT: setScrollX(h, v, 0); break;
  case SB_RIGHT: setScrollX(h, v, totalWidth(v)); break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: setScrollX(h, v, short(HIWORD(code))); break;
  default: break;
  }
  return 0;
}

int dividerAt(const ListView *v, int x) {
  int best = -1, edge = -v->scrollX;
  for (size_t c = 0; c < v->columns.size(); ++c) {
    edge += v->columns[c].cx;
    // where columns of no width share an edge, the pointer's side of it picks one
    if (x >= edge - kDividerZone && x < edge + kDividerZone && (best < 0 || x >= edge)) best = int(c);
  }
  return best;
}

void setWidth(HWND h, ListView *v, int column, int cx) {
  v->columns[size_t(column)].cx = std::max(0, cx);
  RECT rc = clientOf(h);
  RECT moved{std::max(0, columnLeft(v, column)), 0, rc.right, rc.bottom};
  InvalidateRect(h, &moved, FALSE);
  setScrollX(h, v, v->scrollX); // a narrower list may need less scrolling
  updateScrollBars(h, v);
}

bool userSetWidth(HWND h, ListView *v, int column, int cx) {
  cx = std::max(0, cx);
  if (column < 0 || column >= int(v->columns.size()) || v->columns[size_t(column)].cx == cx) return false;
  if (headerNotify(h, HDN_ITEMCHANGINGW, column, cx)) return false;
  setWidth(h, v, column, cx);
  headerNotify(h, HDN_ITEMCHANGEDW, column, cx);
  return true;
}

int fittingWidth(HWND h, ListView *v, int column, bool useHeader) {
  if (column < 0 || column >= int(v->columns.size())) return 0;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf(v));
  int widest = 0;
  for (const Item &it : v->items)
    if (size_t(column) < it.texts.size()) widest = std::max(widest, textWidth(dc, it.texts[size_t(column)]));
  int width = widest + kCellPadding;
  if (column == 0 && v->small) {
    int iconW = 0, iconH = 0;
    ImageList_GetIconSize(v->small, &iconW, &iconH);
    width += iconW + 2;
  }
  if (useHeader) {
    width = std::max(width, textWidth(dc, v->columns[size_t(column)].text) + kHeaderPadding);
    // the last column reaches the client's right edge
    if (column == int(v->columns.size()) - 1)
      width = std::max(width, int(clientOf(h).right) - (columnLeft(v, column) + v->scrollX));
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return width;
}

void beginTrack(HWND h, ListView *v, int column, int x) {
  int width = v->columns[size_t(column)].cx;
  if (headerNotify(h, HDN_BEGINTRACKW, column, width)) return; // the owner keeps the width
  v->track = column;
  v->trackWidth = width;
  v->trackGrab = columnLeft(v, column) + width - x; // the divider does not jump to the pointer
  SetCapture(h);
  showLine(h, v, columnLeft(v, column) + width);
}

void moveTrack(HWND h, ListView *v, int x) {
  int left = columnLeft(v, v->track);
  int width = std::max(0, x + v->trackGrab - left);
  if (width == v->trackWidth) return;
  v->trackWidth = width;
  showLine(h, v, left + width);
  headerNotify(h, HDN_TRACKW, v->track, width);
}

void endTrack(HWND h, ListView *v, bool cancel) {
  int column = v->track;
  if (column < 0) return;
  v->track = -1;
  showLine(h, v, -1);
  if (GetCapture() == h) ReleaseCapture();
  int width = cancel ? v->columns[size_t(column)].cx : v->trackWidth;
  headerNotify(h, HDN_ENDTRACKW, column, width);
  if (!cancel) userSetWidth(h, v, column, width);
}

void dividerDoubleClick(HWND h, ListView *v, int column) {
  headerNotify(h, HDN_DIVIDERDBLCLICKW, column, 0, false);
  userSetWidth(h, v, column, fittingWidth(h, v, column, false));
}

void drawTrackLine(HWND h, ListView *v, HDC dc) {
  if (v->trackLine >= 0) invertLine(h, dc, v->trackLine);
}

namespace {
void invalidateHeaderCell(HWND h, const ListView *v, int column) {
  if (column < 0 || column >= int(v->columns.size())) return;
  int left = columnLeft(v, column);
  RECT cell{left, 0, left + v->columns[size_t(column)].cx, v->headerHeight};
  InvalidateRect(h, &cell, FALSE);
}
} // namespace

void pressHeader(HWND h, ListView *v, int column) {
  v->headerPress = column;
  v->headerOver = true;
  SetCapture(h);
  invalidateHeaderCell(h, v, column);
}

void moveHeaderPress(HWND h, ListView *v, int x, int y) {
  int left = columnLeft(v, v->headerPress);
  bool over = y >= 0 && y < v->headerHeight && x >= left && x < left + v->columns[size_t(v->headerPress)].cx;
  if (over == v->headerOver) return;
  v->headerOver = over;
  invalidateHeaderCell(h, v, v->headerPress);
}

void releaseHeader(HWND h, ListView *v, bool cancel) {
  int column = v->headerPress;
  if (column < 0) return;
  bool click = v->headerOver && !cancel;
  v->headerPress = -1;
  v->headerOver = false;
  if (GetCapture() == h) ReleaseCapture();
  invalidateHeaderCell(h, v, column);
  if (!click) return;
  headerNotify(h, HDN_ITEMCLICKW, column, 0, false);
  NMLISTVIEW nm{};
  nm.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), LVN_COLUMNCLICK};
  nm.iItem = -1;
  nm.iSubItem = column;
  SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(nm.hdr.idFrom), reinterpret_cast<LPARAM>(&nm));
}

} // namespace lv
