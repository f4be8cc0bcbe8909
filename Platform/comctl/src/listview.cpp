// The list view in report style: columns under a header, items with subitems, states,
// item data and small images; single or multiple selection by mouse and keys with
// LVN_ITEMCHANGED for every item whose state changes; sorting, search and hit testing.
#include "commctrl.h"
#include "listview_internal.h"

#include "win32_string.h"
#include "win32_ui.h"

#include <algorithm>
#include <vector>

namespace lv {
namespace {

DWORD styleOf(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
// Null until WM_NCCREATE has stored the state in the window's extra bytes, and null again from
// WM_NCDESTROY on.
ListView *stateOf(HWND h) { return reinterpret_cast<ListView *>(GetWindowLongPtrW(h, 0)); }
int count(const ListView *v) { return int(v->items.size()); }
bool single(HWND h) { return styleOf(h) & LVS_SINGLESEL; }
// Signed, since a captured mouse can be left of or above the client area, which an unsigned word
// would turn into a large positive value.
int xOf(LPARAM lp) { return short(LOWORD(lp)); }
int yOf(LPARAM lp) { return short(HIWORD(lp)); }

int textHeight(HWND h, ListView *v) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf(v));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return int(tm.tmHeight);
}

// Sets the heights that layout and hit testing divide by, so it must run before them, and again
// after a change of font or small image list. Text 16 high with icons 16 high gives rows of 18 and
// a header of 23.
void measure(HWND h, ListView *v) {
  int th = textHeight(h, v);
  int icon = 0, unused = 0;
  if (v->small) ImageList_GetIconSize(v->small, &unused, &icon);
  v->rowHeight = std::max(th, icon) + 2;
  v->headerHeight = (styleOf(h) & LVS_NOCOLUMNHEADER) ? 0 : th + 7;
}

RECT client(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc;
}

// Whole rows alone count: a client height of 200 with a header of 23 and rows of 18 gives 177 / 18
// = 9. At least 1, so that paging still moves in a tiny window.
int rowsShown(HWND h, ListView *v) {
  RECT rc = client(h);
  return std::max(1, int(rc.bottom - v->headerHeight) / v->rowHeight);
}

// May lie above the header for rows scrolled away: with top 5, header 23 and rows of 18, row 3
// starts at -13.
int rowTop(ListView *v, int i) { return v->headerHeight + (i - v->top) * v->rowHeight; }

// Sent, not posted, so the owner's answer comes back; setState takes a nonzero answer to
// LVN_ITEMCHANGING as a refusal.
LRESULT notify(HWND h, UINT code, NMLISTVIEW nm) {
  nm.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), code};
  return SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(nm.hdr.idFrom), reinterpret_cast<LPARAM>(&nm));
}

// An index outside the list is allowed and leaves lParam 0, as for LVN_DELETEALLITEMS with -1.
NMLISTVIEW itemNote(ListView *v, int i) {
  NMLISTVIEW nm{};
  nm.iItem = i;
  if (i >= 0 && i < count(v)) nm.lParam = v->items[size_t(i)].param;
  return nm;
}

// Changes the masked state bits of one item, as the owner allows (LVN_ITEMCHANGING) and
// tells it (LVN_ITEMCHANGED). Answers whether the state changed.
bool setState(HWND h, ListView *v, int i, UINT state, UINT mask) {
  Item &it = v->items[size_t(i)];
  // Bits outside the mask keep their value: on a selected and focused item, state 0 with mask
  // LVIS_SELECTED leaves it focused.
  UINT next = (it.state & ~mask) | (state & mask);
  // No change means no notifications, so callers can set a state over a whole range without
  // checking each item first.
  if (next == it.state) return false;
  NMLISTVIEW nm = itemNote(v, i);
  nm.uNewState = next;
  nm.uOldState = it.state;
  nm.uChanged = LVIF_STATE;
  if (notify(h, LVN_ITEMCHANGING, nm)) return false;
  // one focused item at most
  if ((next & LVIS_FOCUSED) && !(it.state & LVIS_FOCUSED) && v->focus >= 0 && v->focus != i && v->focus < count(v))
    setState(h, v, v->focus, 0, LVIS_FOCUSED);
  it.state = next;
  // The item that had the focus gives it up first, through a nested call with its own
  // notifications. That call can set v->focus to -1, so the new index must be stored after it.
  if (next & LVIS_FOCUSED) v->focus = i;
  else if (v->focus == i) v->focus = -1;
  RECT r{0, rowTop(v, i), client(h).right, rowTop(v, i) + v->rowHeight};
  InvalidateRect(h, &r, FALSE);
  notify(h, LVN_ITEMCHANGED, nm);
  return true;
}

// Takes the ends of the range in either order. Clearing comes before selecting, so the owner hears
// of the items that lose the selection before the new ones.
void selectOnly(HWND h, ListView *v, int from, int to) {
  if (from > to) std::swap(from, to);
  for (int i = 0; i < count(v); ++i)
    if ((i < from || i > to) && (v->items[size_t(i)].state & LVIS_SELECTED)) setState(h, v, i, 0, LVIS_SELECTED);
  for (int i = std::max(from, 0); i <= to && i < count(v); ++i) setState(h, v, i, LVIS_SELECTED, LVIS_SELECTED);
}

// Callers may pass positions beyond either end. With 50 items and 9 rows shown, the last possible
// top is 41.
void setTop(HWND h, ListView *v, int top) {
  top = std::clamp(top, 0, std::max(0, count(v) - rowsShown(h, v)));
  if (top == v->top) return;
  // Negative when the rows move up: going from top 0 to 3 with rows of 18 gives -54.
  int dy = (v->top - top) * v->rowHeight;
  v->top = top;
  updateScrollBars(h, v);
  // the rows move; only the rows that come into view are painted again
  RECT rc = client(h);
  RECT rows{0, v->headerHeight, rc.right, rc.bottom};
  // A jump as far as the visible area leaves nothing to reuse, so all rows are painted again. The
  // header lies outside the rectangle and stays in place.
  if (std::abs(dy) < rows.bottom - rows.top) ScrollWindowEx(h, 0, dy, &rows, &rows, nullptr, nullptr, SW_INVALIDATE);
  else InvalidateRect(h, &rows, FALSE);
}

// Scrolls by the least amount: an item above the view becomes its first row, one below becomes its
// last whole row.
void ensureVisible(HWND h, ListView *v, int i) {
  if (i < 0 || i >= count(v)) return;
  int rows = rowsShown(h, v);
  if (i < v->top) setTop(h, v, i);
  else if (i >= v->top + rows) setTop(h, v, i - rows + 1);
}

// The user moved to item i: with Shift from the anchor, with Ctrl only the focus.
void userPick(HWND h, ListView *v, int i, bool shift, bool ctrl, bool toggle) {
  // A single-selection list ignores the modifiers, so each pick selects that one item.
  if (single(h)) shift = ctrl = toggle = false;
  if (shift && v->anchor >= 0) {
    // The anchor stays, so a further Shift pick measures from the same item: from anchor 3,
    // picking 6 selects 3 to 6, and then picking 2 selects 2 to 3.
    selectOnly(h, v, v->anchor, i);
  } else if (ctrl) {
    if (toggle) setState(h, v, i, v->items[size_t(i)].state ^ LVIS_SELECTED, LVIS_SELECTED);
    v->anchor = i;
  } else {
    selectOnly(h, v, i, i);
    v->anchor = i;
  }
  setState(h, v, i, LVIS_FOCUSED, LVIS_FOCUSED);
  ensureVisible(h, v, i);
}

struct Hit {
  // sub can name a column while item is -1, when the point is in a row but beside the part that
  // counts as the item.
  int item = -1, sub = -1;
  UINT flags = LVHT_NOWHERE;
  int column = -1; // a header column
};

int columnAt(ListView *v, int x) {
  // With scrollX 30 and widths 100 and 80, column 0 covers x from -30 to 69, and x = 75 falls in
  // column 1.
  int left = -v->scrollX;
  for (size_t c = 0; c < v->columns.size(); ++c) {
    if (x >= left && x < left + v->columns[c].cx) return int(c);
    left += v->columns[c].cx;
  }
  return -1;
}

Hit hitTest(HWND h, ListView *v, int x, int y) {
  Hit hit;
  RECT rc = client(h);
  // The header is tested first, because the row division below needs a y that is not above the
  // rows.
  if (y < v->headerHeight) {
    hit.column = columnAt(v, x);
    hit.flags = y < 0 ? LVHT_ABOVE : LVHT_NOWHERE;
    return hit;
  }
  int i = v->top + (y - v->headerHeight) / v->rowHeight;
  if (y >= rc.bottom || i >= count(v)) {
    hit.flags = y >= rc.bottom ? LVHT_BELOW : LVHT_NOWHERE;
    return hit;
  }
  int c = columnAt(v, x);
  if (c < 0) return hit;
  hit.item = i;
  hit.sub = c;
  hit.flags = LVHT_ONITEMLABEL;
  int iconW = 0, iconH = 0;
  if (v->small) ImageList_GetIconSize(v->small, &iconW, &iconH);
  if (c == 0 && v->small && x < -v->scrollX + 2 + iconW) hit.flags = LVHT_ONITEMICON;
  // without full-row select only the first column's text counts as the item
  if (c > 0 && !(v->exStyle & LVS_EX_FULLROWSELECT)) hit.flags = LVHT_NOWHERE, hit.item = -1;
  return hit;
}

void click(HWND h, ListView *v, UINT m, LPARAM lp) {
  if (GetFocus() != h) SetFocus(h);
  Hit hit = hitTest(h, v, xOf(lp), yOf(lp));
  // A divider lies on top of a header button, so it is looked for before the button gets the
  // press.
  int divider = yOf(lp) >= 0 && yOf(lp) < v->headerHeight ? dividerAt(v, xOf(lp)) : -1;
  if (divider >= 0 && (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK)) {
    if (m == WM_LBUTTONDBLCLK) dividerDoubleClick(h, v, divider);
    else beginTrack(h, v, divider, xOf(lp));
    return;
  }
  if (hit.column >= 0 && yOf(lp) < v->headerHeight) {
    // a header button goes down under the pointer and clicks when it is released over it
    if ((m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) && !(styleOf(h) & LVS_NOSORTHEADER))
      pressHeader(h, v, hit.column);
    return;
  }
  bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000;
  if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN) {
    if (hit.item >= 0) {
      // a right click on a selected item keeps the selection
      if (!(m == WM_RBUTTONDOWN && (v->items[size_t(hit.item)].state & LVIS_SELECTED)))
        userPick(h, v, hit.item, shift, ctrl, true);
    } else if (!ctrl && !shift) {
      // No item has index -2: the first loop of selectOnly clears every selected item and the
      // second has nothing to select. The focus stays where it was.
      selectOnly(h, v, -2, -2); // a click on empty space clears the selection
    }
    // Remembered so that the release counts as a click only after a press of the same button here.
    v->pressed = m;
    v->pressItem = hit.item;
    v->pressPoint = POINT{xOf(lp), yOf(lp)};
    return;
  }
  NMITEMACTIVATE nm{};
  nm.iItem = hit.item;
  nm.iSubItem = std::max(hit.sub, 0);
  nm.ptAction = POINT{xOf(lp), yOf(lp)};
  nm.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), 0};
  UINT code = m == WM_LBUTTONUP ? NM_CLICK : m == WM_RBUTTONUP ? NM_RCLICK : m == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RDBLCLK;
  // A double-click does not set pressed, so the release that follows it finds 0 and sends no
  // second NM_CLICK.
  if ((m == WM_LBUTTONUP && v->pressed != WM_LBUTTONDOWN) || (m == WM_RBUTTONUP && v->pressed != WM_RBUTTONDOWN)) return;
  if (m == WM_LBUTTONUP || m == WM_RBUTTONUP) v->pressed = 0;
  nm.hdr.code = code;
  SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(nm.hdr.idFrom), reinterpret_cast<LPARAM>(&nm));
}

LRESULT keyDown(HWND h, ListView *v, WPARAM vk) {
  NMLVKEYDOWN kd{NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), LVN_KEYDOWN}, WORD(vk), 0};
  SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(kd.hdr.idFrom), reinterpret_cast<LPARAM>(&kd));
  // The owner hears of the key first and may change the list in reply, so the count is taken after
  // that call.
  if (count(v) == 0) return 0;
  bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000;
  int from = v->focus >= 0 ? v->focus : 0, rows = rowsShown(h, v), last = count(v) - 1, to = -1;
  switch (vk) {
  case VK_UP: to = std::max(0, from - 1); break;
  case VK_DOWN: to = std::min(last, from + 1); break;
  case VK_HOME: to = 0; break;
  case VK_END: to = last; break;
  // a page key goes to the page's edge first, then a page further
  case VK_PRIOR: to = from == v->top ? std::max(0, from - rows + 1) : std::max(v->top, 0); break;
  // With top 3 and 8 rows shown, the first press from item 5 goes to 10 and the next to 10 + 7 =
  // 17. The view then starts at 10, so one row of the old page stays in sight.
  case VK_NEXT: {
    int bottom = std::min(last, v->top + rows - 1);
    to = from == bottom ? std::min(last, from + rows - 1) : bottom;
    break;
  }
  case VK_LEFT:
  case VK_RIGHT: // the report's rows do not move sideways: the view does
    hscroll(h, v, vk == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT);
    return 0;
  // With Ctrl the focused item toggles; otherwise it is selected and stays so when the key is
  // pressed again.
  case VK_SPACE:
    if (ctrl && v->focus >= 0 && !single(h))
      setState(h, v, v->focus, v->items[size_t(v->focus)].state ^ LVIS_SELECTED, LVIS_SELECTED);
    else if (v->focus >= 0)
      setState(h, v, v->focus, LVIS_SELECTED, LVIS_SELECTED);
    return 0;
  default: return 0;
  }
  if (ctrl && !shift && !single(h)) {
    setState(h, v, to, LVIS_FOCUSED, LVIS_FOCUSED); // Ctrl moves the focus alone
    ensureVisible(h, v, to);
  } else {
    userPick(h, v, to, shift, false, false);
  }
  return 0;
}

void drawRow(HWND h, ListView *v, HDC dc, int i, const RECT &rc) {
  const Item &it = v->items[size_t(i)];
  int y = rowTop(v, i), x = -v->scrollX;
  bool focused = GetFocus() == h;
  // A list without the keyboard focus hides its selection unless LVS_SHOWSELALWAYS is set, and
  // then draws it in the face colour.
  bool selected = (it.state & LVIS_SELECTED) && (focused || (styleOf(h) & LVS_SHOWSELALWAYS));
  bool fullRow = v->exStyle & LVS_EX_FULLROWSELECT;
  int iconW = 0, iconH = 0;
  if (v->small) ImageList_GetIconSize(v->small, &iconW, &iconH);
  int total = 0;
  for (const Column &c : v->columns) total += c.cx;
  RECT row{x, y, x + total, y + v->rowHeight};
  if (selected && fullRow) FillRect(dc, &row, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_3DFACE));
  for (size_t c = 0; c < v->columns.size(); ++c) {
    const Column &col = v->columns[c];
    RECT cell{x, y, x + col.cx, y + v->rowHeight};
    int left = cell.left + 2;
    if (c == 0 && v->small) {
      // LVIS_OVERLAYMASK and ILD_OVERLAYMASK cover the same bits, so the state goes into the draw
      // style without a shift.
      UINT overlay = it.state & LVIS_OVERLAYMASK;
      if (it.image >= 0)
        ImageList_Draw(v->small, it.image, dc, left, y + (v->rowHeight - iconH) / 2,
                       ILD_TRANSPARENT | overlay | (selected && focused ? ILD_BLEND50 : 0));
      // The space is kept even when the item has no image, so the texts of the column line up.
      left += iconW + 2;
    }
    // An item may have fewer texts than there are columns. Both choices are existing strings, so
    // no text is copied for a cell.
    const u16 &text = c < it.texts.size() ? it.texts[c] : v->empty;
    RECT t{left + 2, y, cell.right - 4, y + v->rowHeight};
    bool hot = selected && (fullRow || c == 0);
    // Without full-row select just the text of column 0 is highlighted, so it is measured first;
    // the band stops at the cell's right edge.
    if (hot && !fullRow) {
      RECT calc = t;
      DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      RECT back{t.left - 2, y, std::min<int>(calc.right + 2, cell.right), y + v->rowHeight};
      FillRect(dc, &back, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_3DFACE));
    }
    SetTextColor(dc, hot && focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : v->textColor);
    UINT align = col.fmt == LVCFMT_RIGHT ? DT_RIGHT : col.fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &t,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += col.cx;
  }
  // Drawn after the cells, so that a highlight does not cover the lines. The horizontal line runs
  // on to the window's edge; the vertical ones take the last pixel of each column.
  if (v->exStyle & LVS_EX_GRIDLINES) {
    HBRUSH grid = GetSysColorBrush(COLOR_3DFACE);
    RECT line{row.left, row.bottom - 1, std::max<int>(row.right, rc.right), row.bottom};
    FillRect(dc, &line, grid);
    int gx = -v->scrollX;
    for (const Column &c : v->columns) {
      gx += c.cx;
      RECT vl{gx - 1, y, gx, y + v->rowHeight};
      FillRect(dc, &vl, grid);
    }
  }
  if (focused && i == v->focus) {
    RECT f = fullRow ? row : RECT{row.left, y, row.left + (v->columns.empty() ? 0 : v->columns[0].cx), y + v->rowHeight};
    DrawFocusRect(dc, &f);
  }
  // Read by comctl::rowsPainted, which shows how many rows a change really repainted.
  ++v->rowsPainted;
}

void drawHeader(HWND h, ListView *v, HDC dc, const RECT &rc) {
  if (!v->headerHeight) return;
  int x = -v->scrollX;
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < v->columns.size(); ++i) {
    const Column &c = v->columns[i];
    RECT cell{x, 0, x + c.cx, v->headerHeight};
    // A pressed button looks down only while the pointer is over it.
    bool down = v->headerPress == int(i) && v->headerOver;
    DrawFrameControl(dc, &cell, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED | DFCS_FLAT : 0));
    RECT t{cell.left + 6, 0, cell.right - 6, v->headerHeight};
    if (down) OffsetRect(&t, 1, 1);
    UINT align = c.fmt == LVCFMT_RIGHT ? DT_RIGHT : c.fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(c.text.c_str()), int(c.text.size()), &t,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += c.cx;
  }
  // The space right of the last column gets one blank button, so that the header spans the window.
  if (x < rc.right) {
    RECT rest{x, 0, rc.right, v->headerHeight};
    DrawFrameControl(dc, &rest, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  (void)h;
}

void paint(HWND h, ListView *v, HDC dc, const RECT &dirty) {
  RECT rc = client(h);
  HGDIOBJ old = SelectObject(dc, fontOf(v));
  HBRUSH bg = CreateSolidBrush(v->bkColor);
  // WM_ERASEBKGND erases nothing, so the background is filled here.
  FillRect(dc, &dirty, bg);
  DeleteObject(bg);
  SetBkMode(dc, TRANSPARENT);
  // only the rows that meet the dirty area are drawn
  int first = v->top + std::max(0, int(dirty.top) - v->headerHeight) / v->rowHeight;
  // The bottom edge is exclusive, hence the - 1. With top 5, header 20, rows of 18 and a dirty
  // area from 30 to 80, first is 5 + 10 / 18 = 5 and last is 5 + 59 / 18 = 8.
  int last = v->top + std::max(0, int(dirty.bottom) - 1 - v->headerHeight) / v->rowHeight;
  int saved = SaveDC(dc);
  // Keeps the rows out of the header. RestoreDC lifts the clip again, as it would otherwise cut
  // off the header drawn next.
  IntersectClipRect(dc, 0, v->headerHeight, rc.right, rc.bottom);
  for (int i = first; i <= last && i < count(v); ++i) drawRow(h, v, dc, i, rc);
  RestoreDC(dc, saved);
  if (dirty.top < v->headerHeight) drawHeader(h, v, dc, rc);
  SelectObject(dc, old);
  // Comes last, so that it lies over both rows and header.
  drawTrackLine(h, v, dc);
}


// Text in and out in the width of the message.
u16 textIn(const void *p, bool wide) {
  // A null pointer reads as empty text.
  if (!p) return u16();
  return wide ? u16(static_cast<const char16_t *>(p)) : win32::toUtf16(static_cast<const char *>(p));
}

// Copies text to a caller's buffer of count characters, cut to it and terminated.
int textOut(const u16 &text, void *buf, int count, bool wide) {
  if (!buf || count <= 0) return 0;
  if (wide) {
    int n = std::min<int>(int(text.size()), count - 1);
    // A cut between the halves of a surrogate pair drops the first half too: a letter and one
    // pair, 3 units, in a buffer of 3 gives n = 2 and then 1.
    if (n > 0 && n < int(text.size()) && text[size_t(n)] >= 0xDC00 && text[size_t(n)] <= 0xDFFF) --n;
    std::copy(text.begin(), text.begin() + n, static_cast<char16_t *>(buf));
    static_cast<char16_t *>(buf)[n] = 0;
    return n;
  }
  std::string a = win32::toUtf8(text);
  // The limit counts UTF-8 bytes: a two-byte letter in a buffer of 2 gives n = 1, which would
  // split it, so n steps back to 0.
  size_t n = std::min<size_t>(a.size(), size_t(count - 1));
  while (n > 0 && n < a.size() && (uint8_t(a[n]) & 0xC0) == 0x80) --n; // whole characters only
  std::copy(a.begin(), a.begin() + long(n), static_cast<char *>(buf));
  static_cast<char *>(buf)[n] = 0;
  return int(n);
}

// LVITEMA and LVITEMW differ only in the text pointer's type.
LVITEMW *asW(LPARAM lp) { return reinterpret_cast<LVITEMW *>(lp); }

bool lessText(const u16 &a, const u16 &b) {
  return lstrcmpiW(reinterpret_cast<LPCWSTR>(a.c_str()), reinterpret_cast<LPCWSTR>(b.c_str())) < 0;
}

int insertItem(HWND h, ListView *v, const LVITEMW *li, bool wide) {
  if (!li || li->iSubItem != 0) return -1;
  Item it;
  // texts[0] exists from here on: setItem only adds texts, and deleting column 0 leaves it in
  // place. Sorted insertion, findItem and typeAhead read it without a check.
  it.texts.push_back((li->mask & LVIF_TEXT) ? textIn(li->pszText, wide) : u16());
  if (li->mask & LVIF_IMAGE) it.image = li->iImage;
  if (li->mask & LVIF_PARAM) it.param = li->lParam;
  if (li->mask & LVIF_INDENT) it.indent = li->iIndent;
  UINT state = (li->mask & LVIF_STATE) ? (li->state & li->stateMask) : 0;
  // An index past the end appends, so a caller may pass a very large one.
  int at = std::clamp(li->iItem, 0, count(v));
  DWORD st = styleOf(h);
  // In a sorted list the sorted place overrides the requested index. The binary search needs the
  // items to be in that order already; upper_bound puts a new item after those with an equal text.
  if (st & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    bool down = st & LVS_SORTDESCENDING;
    auto pos = std::upper_bound(v->items.begin(), v->items.end(), it.texts[0], [&](const u16 &t, const Item &o) {
      return down ? lessText(o.texts[0], t) : lessText(t, o.texts[0]);
    });
    at = int(pos - v->items.begin());
  }
  v->items.insert(v->items.begin() + at, std::move(it));
  // Focus and anchor follow their items; -1 is below any index and stays.
  if (v->focus >= at) ++v->focus;
  if (v->anchor >= at) ++v->anchor;
  updateScrollBars(h, v);
  // rows from the new one down move; the rest stays as drawn
  RECT rc = client(h);
  // An insertion above the view also shifts the visible rows, so at may lie before top; the max
  // then keeps the rectangle below the header. An insertion below the view needs no painting.
  if (at < v->top + rowsShown(h, v) + 1) {
    RECT below{0, std::max(rowTop(v, at), v->headerHeight), rc.right, rc.bottom};
    InvalidateRect(h, &below, FALSE);
  }
  notify(h, LVN_INSERTITEM, itemNote(v, at));
  // The state is set after LVN_INSERTITEM, so the owner knows of the item before it hears
  // LVN_ITEMCHANGED for it.
  if (state) setState(h, v, at, state, state);
  return at;
}

bool setItem(HWND h, ListView *v, const LVITEMW *li, bool wide) {
  if (!li || li->iItem < 0 || li->iItem >= count(v) || li->iSubItem < 0) return false;
  Item &it = v->items[size_t(li->iItem)];
  if (li->mask & LVIF_TEXT) {
    // Texts between the last one present and this subitem are filled in as empty.
    if (it.texts.size() <= size_t(li->iSubItem)) it.texts.resize(size_t(li->iSubItem) + 1);
    it.texts[size_t(li->iSubItem)] = textIn(li->pszText, wide);
  }
  // Image, parameter, indent and state belong to the whole item; a call for a subitem changes its
  // text alone.
  if (li->iSubItem == 0) {
    if (li->mask & LVIF_IMAGE) it.image = li->iImage;
    if (li->mask & LVIF_PARAM) it.param = li->lParam;
    if (li->mask & LVIF_INDENT) it.indent = li->iIndent;
    if (li->mask & LVIF_STATE) setState(h, v, li->iItem, li->state, li->stateMask);
  }
  RECT r{0, rowTop(v, li->iItem), client(h).right, rowTop(v, li->iItem) + v->rowHeight};
  InvalidateRect(h, &r, FALSE);
  return true;
}

bool getItem(ListView *v, LVITEMW *li, bool wide) {
  if (!li || li->iItem < 0 || li->iItem >= count(v)) return false;
  const Item &it = v->items[size_t(li->iItem)];
  if (li->mask & LVIF_TEXT) {
    const u16 &t = size_t(li->iSubItem) < it.texts.size() ? it.texts[size_t(li->iSubItem)] : v->empty;
    textOut(t, li->pszText, li->cchTextMax, wide);
  }
  if (li->mask & LVIF_IMAGE) li->iImage = it.image;
  if (li->mask & LVIF_PARAM) li->lParam = it.param;
  if (li->mask & LVIF_INDENT) li->iIndent = it.indent;
  if (li->mask & LVIF_STATE) li->state = it.state & li->stateMask;
  return true;
}

bool deleteItem(HWND h, ListView *v, int i) {
  if (i < 0 || i >= count(v)) return false;
  // Sent while the index is still valid, so the owner can read the item once more.
  notify(h, LVN_DELETEITEM, itemNote(v, i));
  v->items.erase(v->items.begin() + i);
  if (v->focus == i) v->focus = -1;
  else if (v->focus > i) --v->focus;
  if (v->anchor == i) v->anchor = -1;
  else if (v->anchor > i) --v->anchor;
  // Clamps the top again: with 9 rows shown, going from 50 to 49 items at top 41 moves it to 40.
  setTop(h, v, v->top);
  // setTop returns early when the top is unchanged, so the scroll bars need this call of their
  // own.
  updateScrollBars(h, v);
  InvalidateRect(h, nullptr, FALSE);
  return true;
}

int nextItem(ListView *v, int start, UINT flags) {
  // With neither flag set, want is 0 and the next item in the direction matches. start itself is
  // not tested, so -1 begins at item 0.
  UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED);
  int dir = (flags & LVNI_ABOVE) ? -1 : 1;
  for (int i = start + dir; i >= 0 && i < count(v); i += dir)
    if ((v->items[size_t(i)].state & want) == want) return i;
  return -1;
}

int findItem(ListView *v, int start, const LVFINDINFOW *fi, bool wide) {
  if (!fi) return -1;
  int n = count(v);
  u16 key = (fi->flags & (LVFI_STRING | LVFI_PARTIAL)) ? textIn(fi->psz, wide) : u16();
  // Case is folded for a to z alone; other letters must match exactly.
  auto fold = [](u16 s) {
    for (auto &c : s)
      if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    return s;
  };
  u16 fkey = fold(key);
  int from = start + 1;
  // With LVFI_WRAP the search goes round and tries start itself last: 5 items from start 3 are
  // tried as 4, 0, 1, 2, 3.
  int steps = (fi->flags & LVFI_WRAP) ? n : n - from;
  for (int k = 0; k < steps; ++k) {
    int i = (from + k) % std::max(n, 1);
    const Item &it = v->items[size_t(i)];
    if (fi->flags & LVFI_PARAM) {
      if (it.param == fi->lParam) return i;
      continue;
    }
    u16 t = fold(it.texts[0]);
    if ((fi->flags & LVFI_PARTIAL) ? t.compare(0, fkey.size(), fkey) == 0 : t == fkey) return i;
  }
  return -1;
}

bool sortItems(HWND h, ListView *v, LPARAM sortParam, PFNLVCOMPARE compare) {
  if (!compare) return false;
  // The owner's function compares the items' parameters, not their texts. Being stable, the sort
  // keeps equal items in their order.
  std::stable_sort(v->items.begin(), v->items.end(),
                   [&](const Item &a, const Item &b) { return compare(a.param, b.param, sortParam) < 0; });
  // The state bits travel with the items, but focus is an index and has to be found again. The
  // anchor is dropped.
  v->focus = v->anchor = -1;
  for (int i = 0; i < count(v); ++i)
    if (v->items[size_t(i)].state & LVIS_FOCUSED) v->focus = i;
  InvalidateRect(h, nullptr, FALSE);
  return true;
}

int insertColumn(HWND h, ListView *v, int at, const LVCOLUMNW *c, bool wide) {
  if (!c) return -1;
  Column col;
  if (c->mask & LVCF_TEXT) col.text = textIn(c->pszText, wide);
  if (c->mask & LVCF_WIDTH) col.cx = c->cx;
  if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
  // The default is the number of columns before the insertion. drawRow picks a text by the
  // column's position, not by this number.
  col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : int(v->columns.size());
  at = std::clamp(at, 0, int(v->columns.size()));
  v->columns.insert(v->columns.begin() + at, col);
  updateScrollBars(h, v);
  InvalidateRect(h, nullptr, FALSE);
  return at;
}

bool itemRect(HWND h, ListView *v, int i, RECT *r) {
  if (!r || i < 0 || i >= count(v)) return false;
  // The caller passes the wanted part in r->left, which must be read before the result overwrites
  // it.
  int code = r->left;
  int total = 0;
  for (const Column &c : v->columns) total += c.cx;
  int iconW = 0, iconH = 0;
  if (v->small) ImageList_GetIconSize(v->small, &iconW, &iconH);
  int x = -v->scrollX, y = rowTop(v, i);
  int first = v->columns.empty() ? 0 : v->columns[0].cx;
  switch (code) {
  case LVIR_ICON: *r = RECT{x + 2, y, x + 2 + iconW, y + v->rowHeight}; break;
  case LVIR_LABEL: *r = RECT{x + (v->small ? iconW + 4 : 0), y, x + first, y + v->rowHeight}; break;
  default: *r = RECT{x, y, x + total, y + v->rowHeight}; break;
  }
  (void)h;
  return true;
}

// The last of three steps: listViewProc hands what it does not handle to viewMessages, which hands
// the rest to this function, and what is left goes to DefWindowProcW.
LRESULT itemMessages(HWND h, ListView *v, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case LVM_INSERTITEMW: return insertItem(h, v, asW(lp), true);
  case LVM_INSERTITEMA: return insertItem(h, v, asW(lp), false);
  case LVM_SETITEMW: return setItem(h, v, asW(lp), true);
  case LVM_SETITEMA: return setItem(h, v, asW(lp), false);
  case LVM_GETITEMW: return getItem(v, asW(lp), true);
  case LVM_GETITEMA: return getItem(v, asW(lp), false);
  case LVM_SETITEMTEXTW:
  case LVM_SETITEMTEXTA: {
    if (!lp) return FALSE;
    // A copy, so the caller's structure stays unchanged. The index comes from wp, and the narrowed
    // mask keeps setItem from using fields the caller may not have filled in.
    LVITEMW li = *asW(lp);
    li.iItem = int(wp);
    li.mask = LVIF_TEXT;
    return setItem(h, v, &li, m == LVM_SETITEMTEXTW);
  }
  case LVM_GETITEMTEXTW:
  case LVM_GETITEMTEXTA: {
    LVITEMW *li = asW(lp);
    if (!li || int(wp) < 0 || int(wp) >= count(v)) return 0;
    const Item &it = v->items[wp];
    const u16 &t = size_t(li->iSubItem) < it.texts.size() ? it.texts[size_t(li->iSubItem)] : v->empty;
    return textOut(t, li->pszText, li->cchTextMax, m == LVM_GETITEMTEXTW);
  }
  case LVM_SETITEMSTATE: {
    LVITEMW *li = asW(lp);
    if (!li) return FALSE;
    // -1 applies the state to every item, with separate notifications for each one that changes.
    if (int(wp) == -1) {
      for (int i = 0; i < count(v); ++i) setState(h, v, i, li->state, li->stateMask);
      return TRUE;
    }
    if (int(wp) < 0 || int(wp) >= count(v)) return FALSE;
    setState(h, v, int(wp), li->state, li->stateMask);
    return TRUE;
  }
  case LVM_GETITEMSTATE:
    return int(wp) >= 0 && int(wp) < count(v) ? LRESULT(v->items[wp].state & UINT(lp)) : 0;
  case LVM_DELETEITEM: return deleteItem(h, v, int(wp));
  case LVM_DELETEALLITEMS:
    // One notice covers the whole list; no LVN_DELETEITEM is sent for the single items.
    notify(h, LVN_DELETEALLITEMS, itemNote(v, -1));
    v->items.clear();
    v->focus = v->anchor = -1;
    v->top = 0;
    updateScrollBars(h, v);
    InvalidateRect(h, nullptr, FALSE);
    return TRUE;
  case LVM_GETITEMCOUNT: return count(v);
  case LVM_GETNEXTITEM: return nextItem(v, int(wp), UINT(lp));
  case LVM_FINDITEMW:
  case LVM_FINDITEMA:
    return findItem(v, int(wp), reinterpret_cast<const LVFINDINFOW *>(lp), m == LVM_FINDITEMW);
  case LVM_SORTITEMS: return sortItems(h, v, LPARAM(wp), reinterpret_cast<PFNLVCOMPARE>(lp));
  case LVM_GETSELECTEDCOUNT:
    return std::count_if(v->items.begin(), v->items.end(), [](const Item &it) { return it.state & LVIS_SELECTED; });
  case LVM_GETSELECTIONMARK: return v->anchor;
  case LVM_SETSELECTIONMARK: {
    int old = v->anchor;
    v->anchor = int(lp);
    return old;
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

LRESULT viewMessages(HWND h, ListView *v, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case LVM_INSERTCOLUMNW:
  case LVM_INSERTCOLUMNA:
    return insertColumn(h, v, int(wp), reinterpret_cast<const LVCOLUMNW *>(lp), m == LVM_INSERTCOLUMNW);
  case LVM_DELETECOLUMN:
    if (int(wp) < 0 || int(wp) >= int(v->columns.size())) return FALSE;
    v->columns.erase(v->columns.begin() + int(wp));
    // The texts of the removed column go too, so that later ones stay under their columns. Text 0
    // is left, since other code counts on it.
    for (Item &it : v->items)
      if (it.texts.size() > wp && wp > 0) it.texts.erase(it.texts.begin() + int(wp));
    setScrollX(h, v, v->scrollX);
    updateScrollBars(h, v);
    InvalidateRect(h, nullptr, FALSE);
    return TRUE;
  case LVM_GETCOLUMNWIDTH: return int(wp) >= 0 && int(wp) < int(v->columns.size()) ? v->columns[wp].cx : 0;
  case LVM_SETCOLUMNWIDTH: {
    if (int(wp) < 0 || int(wp) >= int(v->columns.size())) return FALSE;
    // The width is a signed word: the two automatic values are negative and would be lost without
    // the sign.
    int cx = short(LOWORD(lp));
    if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER)
      cx = fittingWidth(h, v, int(wp), cx == LVSCW_AUTOSIZE_USEHEADER);
    setWidth(h, v, int(wp), cx);
    return TRUE;
  }
  case LVM_GETCOLUMNW:
  case LVM_GETCOLUMNA: {
    auto *c = reinterpret_cast<LVCOLUMNW *>(lp);
    if (!c || int(wp) < 0 || int(wp) >= int(v->columns.size())) return FALSE;
    const Column &col = v->columns[wp];
    if (c->mask & LVCF_TEXT) textOut(col.text, c->pszText, c->cchTextMax, m == LVM_GETCOLUMNW);
    if (c->mask & LVCF_WIDTH) c->cx = col.cx;
    if (c->mask & LVCF_FMT) c->fmt = col.fmt;
    if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subItem;
    return TRUE;
  }
  case LVM_SETCOLUMNW:
  case LVM_SETCOLUMNA: {
    auto *c = reinterpret_cast<const LVCOLUMNW *>(lp);
    if (!c || int(wp) < 0 || int(wp) >= int(v->columns.size())) return FALSE;
    Column &col = v->columns[wp];
    if (c->mask & LVCF_TEXT) col.text = textIn(c->pszText, m == LVM_SETCOLUMNW);
    if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
    if (c->mask & LVCF_WIDTH) setWidth(h, v, int(wp), c->cx);
    InvalidateRect(h, nullptr, FALSE);
    return TRUE;
  }
  case LVM_SETIMAGELIST: {
    // Any wp other than the small and state lists means the normal one. The old list goes back to
    // the caller, and the control no longer destroys it.
    HIMAGELIST &slot = wp == LVSIL_SMALL ? v->small : wp == LVSIL_STATE ? v->stateList : v->normal;
    HIMAGELIST old = slot;
    slot = reinterpret_cast<HIMAGELIST>(lp);
    // Icons of another height can change the height of the rows.
    measure(h, v);
    updateScrollBars(h, v);
    InvalidateRect(h, nullptr, FALSE);
    return reinterpret_cast<LRESULT>(old);
  }
  case LVM_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(wp == LVSIL_SMALL ? v->small : wp == LVSIL_STATE ? v->stateList : v->normal);
  case LVM_SETEXTENDEDLISTVIEWSTYLE: {
    // A mask of 0 stands for all bits. With LVS_EX_GRIDLINES as the mask and 0 as the value, the
    // grid lines go off and the other styles stay.
    DWORD old = v->exStyle, mask = wp ? DWORD(wp) : 0xFFFFFFFFu;
    v->exStyle = (v->exStyle & ~mask) | (DWORD(lp) & mask);
    InvalidateRect(h, nullptr, FALSE);
    return old;
  }
  case LVM_GETEXTENDEDLISTVIEWSTYLE: return v->exStyle;
  case LVM_GETTOPINDEX: return v->top;
  case LVM_GETCOUNTPERPAGE: return rowsShown(h, v);
  case LVM_ENSUREVISIBLE: ensureVisible(h, v, int(wp)); return TRUE;
  case LVM_SCROLL:
    setScrollX(h, v, v->scrollX + int(wp));
    // The vertical distance is in pixels, but the list moves by whole rows: 40 with rows of 18
    // gives 2 rows, and 17 gives none.
    setTop(h, v, v->top + int(lp) / std::max(1, v->rowHeight));
    return TRUE;
  case LVM_REDRAWITEMS: InvalidateRect(h, nullptr, FALSE); return TRUE;
  case LVM_GETITEMRECT: return itemRect(h, v, int(wp), reinterpret_cast<RECT *>(lp));
  case LVM_HITTEST:
  case LVM_SUBITEMHITTEST: {
    auto *info = reinterpret_cast<LVHITTESTINFO *>(lp);
    if (!info) return -1;
    Hit hit = hitTest(h, v, info->pt.x, info->pt.y);
    info->flags = hit.flags;
    info->iItem = hit.item;
    info->iSubItem = std::max(hit.sub, 0);
    return hit.item;
  }
  case LVM_SETBKCOLOR: v->bkColor = COLORREF(lp); InvalidateRect(h, nullptr, FALSE); return TRUE;
  case LVM_GETBKCOLOR: return v->bkColor;
  case LVM_SETTEXTCOLOR: v->textColor = COLORREF(lp); InvalidateRect(h, nullptr, FALSE); return TRUE;
  case LVM_SETTEXTBKCOLOR: return TRUE;
  default: return itemMessages(h, v, m, wp, lp);
  }
}

// Typing selects the next item whose text starts with what was typed; a pause starts a
// new prefix, and one letter typed again moves on among the items that start with it.
constexpr DWORD kTypeAheadMs = 1000;

bool startsWith(const u16 &text, const u16 &prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (towupper(WCHAR(text[i])) != towupper(WCHAR(prefix[i]))) return false;
  return true;
}

LRESULT typeAhead(HWND h, ListView *v, WPARAM ch) {
  // Control characters such as Enter and Backspace also arrive as WM_CHAR and must not enter the
  // prefix.
  if (ch < 0x20 || count(v) == 0) return 0;
  DWORD now = win32ui::clockMs();
  // The unsigned difference stays right even when the clock value wraps round to 0.
  if (now - v->typedAt > kTypeAheadMs) v->typed.clear();
  v->typedAt = now;
  v->typed.push_back(char16_t(ch));
  // Take Bar, Bat and Bus with the focus on Bar: b goes to Bat, then u makes the prefix bu, tried
  // from Bat on, and finds Bus. A second b instead keeps the key at one letter and steps from Bat
  // to Bus.
  bool oneLetter = std::all_of(v->typed.begin(), v->typed.end(),
                               [&](char16_t c) { return towupper(WCHAR(c)) == towupper(WCHAR(v->typed[0])); });
  u16 key = oneLetter ? v->typed.substr(0, 1) : v->typed;
  // a longer prefix may still fit the focused item; a repeated letter moves on from it
  int from = v->focus < 0 ? 0 : (oneLetter ? v->focus + 1 : v->focus);
  // Tries each item once, going round past the end. Without a match the selection stays, and the
  // typed letters are kept for the next key.
  for (int k = 0; k < count(v); ++k) {
    int i = (from + k) % count(v);
    if (startsWith(v->items[size_t(i)].texts[0], key)) {
      userPick(h, v, i, false, false, false);
      return 0;
    }
  }
  return 0;
}

LRESULT vscroll(HWND h, ListView *v, WPARAM code) {
  int rows = rowsShown(h, v);
  switch (LOWORD(code)) {
  case SB_LINEUP: setTop(h, v, v->top - 1); break;
  case SB_LINEDOWN: setTop(h, v, v->top + 1); break;
  case SB_PAGEUP: setTop(h, v, v->top - rows); break;
  case SB_PAGEDOWN: setTop(h, v, v->top + rows); break;
  case SB_TOP: setTop(h, v, 0); break;
  // One page too far, which setTop clamps to the last full page.
  case SB_BOTTOM: setTop(h, v, count(v)); break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: setTop(h, v, short(HIWORD(code))); break;
  default: break;
  }
  return 0;
}

} // namespace

LRESULT listViewProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  ListView *v = stateOf(h);
  if (!v) {
    // Messages that arrive before WM_NCCREATE have no state to work on and get the default
    // handling.
    if (m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    v = new ListView;
    v->bkColor = GetSysColor(COLOR_WINDOW);
    v->textColor = GetSysColor(COLOR_WINDOWTEXT);
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(v));
    return DefWindowProcW(h, m, wp, lp);
  }
  switch (m) {
  case WM_NCDESTROY:
    // Cleared before the delete, so that a later message finds no state rather than a dead
    // pointer.
    SetWindowLongPtrW(h, 0, 0);
    // Without LVS_SHAREIMAGELISTS the control owns its image lists, and the program must not
    // destroy them as well.
    if (!(styleOf(h) & LVS_SHAREIMAGELISTS)) {
      if (v->small) ImageList_Destroy(v->small);
      if (v->normal) ImageList_Destroy(v->normal);
      if (v->stateList) ImageList_Destroy(v->stateList);
    }
    delete v;
    return DefWindowProcW(h, m, wp, lp);
  // measure has to come first, since rowsShown divides by the row height it sets.
  case WM_CREATE: measure(h, v); updateScrollBars(h, v); return 0;
  case WM_SIZE:
    // A taller window shows more rows, so the old top may now be too far down; setTop clamps it.
    setTop(h, v, v->top);
    setScrollX(h, v, v->scrollX);
    updateScrollBars(h, v);
    InvalidateRect(h, nullptr, FALSE);
    return 0;
  case WM_SETFONT:
    v->font = reinterpret_cast<HFONT>(wp);
    measure(h, v);
    updateScrollBars(h, v);
    if (LOWORD(lp)) InvalidateRect(h, nullptr, FALSE);
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(v->font);
  // Without this a dialog would use the arrow keys to move between controls and would keep typed
  // characters from typeAhead.
  case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
  // Tells Windows that the background is done, which avoids a flicker before paint fills it.
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, v, dc, ps.rcPaint);
    EndPaint(h, &ps);
    return 0;
  }
  case WM_SETFOCUS:
  case WM_KILLFOCUS: {
    // The highlight colour and the focus rectangle depend on the keyboard focus.
    InvalidateRect(h, nullptr, FALSE);
    NMHDR hdr{h, UINT_PTR(GetDlgCtrlID(h)), m == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS};
    SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(hdr.idFrom), reinterpret_cast<LPARAM>(&hdr));
    return 0;
  }
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_LBUTTONUP:
    // While a column is being sized or a header button is held, any of these messages just ends
    // that, and the rows see no click.
    if (v->track >= 0) {
      endTrack(h, v, false);
      return 0;
    }
    if (v->headerPress >= 0) {
      releaseHeader(h, v, false);
      return 0;
    }
    click(h, v, m, lp);
    return 0;
  case WM_RBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK: click(h, v, m, lp); return 0;
  case WM_MOUSEWHEEL: // three rows a notch, down for a negative distance
    // WHEEL_DELTA is 120, so a wheel value of -120 gives -120 * 3 / 120 = -3 and top grows by 3.
    setTop(h, v, v->top - short(HIWORD(wp)) * 3 / WHEEL_DELTA);
    return 0;
  case WM_KEYDOWN:
    // While a column is being sized, keys other than Escape are swallowed, so the selection cannot
    // move.
    if (v->track >= 0) {
      if (wp == VK_ESCAPE) endTrack(h, v, true);
      return 0;
    }
    return keyDown(h, v, wp);
  case WM_CHAR: return typeAhead(h, v, wp);
  case WM_VSCROLL: return vscroll(h, v, wp);
  case WM_HSCROLL: return hscroll(h, v, wp);
  case WM_MOUSEMOVE:
    if (v->track >= 0) moveTrack(h, v, xOf(lp));
    if (v->headerPress >= 0) moveHeaderPress(h, v, xOf(lp), yOf(lp));
    return 0;
  case WM_CAPTURECHANGED:
    // Losing the capture cancels both actions. Neither call is guarded, so both functions have to
    // accept that nothing is in progress.
    endTrack(h, v, true);
    releaseHeader(h, v, true);
    return 0;
  case WM_SETCURSOR: {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(h, &p);
    bool onDivider = p.y >= 0 && p.y < v->headerHeight && dividerAt(v, p.x) >= 0;
    // During a column drag the sizing cursor stays even when the pointer has left the divider.
    if (LOWORD(lp) != HTCLIENT || (v->track < 0 && !onDivider)) return DefWindowProcW(h, m, wp, lp);
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEWE)));
    return TRUE;
  }
  default: return viewMessages(h, v, m, wp, lp);
  }
}

} // namespace lv

// The handle must belong to a list view, since offset 0 of another window's extra bytes would be
// read as this state. Answers 0 when there is no state.
long long comctl::rowsPainted(HWND listView) {
  lv::ListView *v = reinterpret_cast<lv::ListView *>(GetWindowLongPtrW(listView, 0));
  return v ? v->rowsPainted : 0;
}
