// "ListBox": a list of strings, sorted or in order, with single, multiple or extended
// selection, item data, prefix search, and the keyboard and mouse of a real list. The
// drop-down list of a combo box ("ComboLBox") is one too, run by its combo box.
#include "ctl_listbox.h"

#include <algorithm>

namespace ctl {
namespace {

// Runs a list box window: listBoxProc makes the ListBox state on WM_NCCREATE, keeps it in the
// window's extra bytes and deletes it on WM_NCDESTROY. Messages it doesn't handle pass to
// itemMessages, then selectionMessages, then DefWindowProcW. Clicks and movement keys go through
// pick, which reads the selection style and reports whether the selection changed, so that notify
// is sent just for real changes. Single selection lives in cur, multiple selection in each item's
// selected flag; caret is the focus row and top the first row shown. comboListProc wraps the same
// procedure and offers input to the combo box first.
DWORD styleOf(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
bool multiSel(HWND h) { return styleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
bool extended(HWND h) { return styleOf(h) & LBS_EXTENDEDSEL; }
int count(const ListBox *l) { return int(l->items.size()); }

// A height set with LB_SETITEMHEIGHT wins. Otherwise the font is measured on every call, so a new
// font takes effect with nothing cached. The result is at least 1 because visibleRows and itemAt
// divide by it.
int itemHeight(HWND h, ListBox *l) {
  if (l->itemHeight > 0) return l->itemHeight;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOr(l->font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return std::max<int>(1, tm.tmHeight);
}

// Counts whole rows only: a client height of 50 with 16-pixel items gives 3, although paint also
// draws the cut-off fourth row. The minimum of 1 keeps the scrolling sums valid in a tiny window.
int visibleRows(HWND h, ListBox *l) {
  RECT rc;
  GetClientRect(h, &rc);
  return std::max(1, int(rc.bottom - rc.top) / itemHeight(h, l));
}

// A combo box's list reports straight to the combo box, with id 0 and whatever its style; an
// ordinary list reports to its parent only with LBS_NOTIFY.
void notify(HWND h, ListBox *l, WORD code) {
  if (l->combo) {
    SendMessageW(l->combo, WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(h));
    return;
  }
  if (styleOf(h) & LBS_NOTIFY) notifyParent(h, code);
}

void updateScrollBar(HWND h, ListBox *l) {
  if (!l->vbar) return;
  // With a page size set, the bar's last position is max - page + 1, which agrees with the clamp
  // in setTop: 10 items and 4 rows give range 0 to 9, page 4 and last top 6.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count(l) - 1), UINT(visibleRows(h, l)),
                l->top, 0};
  if (styleOf(h) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Every change of top except the reset goes through here, so callers may pass values out of range.
// When the clamped top is unchanged it returns before touching the scroll bar; a caller that
// changed the item count or the window size must call updateScrollBar itself.
void setTop(HWND h, ListBox *l, int top) {
  top = std::clamp(top, 0, std::max(0, count(l) - visibleRows(h, l)));
  if (top == l->top) return;
  l->top = top;
  updateScrollBar(h, l);
  InvalidateRect(h, nullptr, TRUE);
}

// Scrolls by the least amount needed: with top 0 and 4 rows, item 6 gives top 3, so rows 3 to 6
// show. Index -1, meaning no item, is ignored.
void ensureVisible(HWND h, ListBox *l, int i) {
  if (i < 0) return;
  int rows = visibleRows(h, l);
  if (i < l->top) setTop(h, l, i);
  else if (i >= l->top + rows) setTop(h, l, i - rows + 1);
}

bool lessFolded(const u16 &a, const u16 &b) { return wm::fold(a) < wm::fold(b); }

int insertAt(HWND h, ListBox *l, int index, const u16 &text) {
  // An index out of range, such as the -1 from addString, means append.
  if (index < 0 || index > count(l)) index = count(l);
  l->items.insert(l->items.begin() + index, ListItem{text, 0, false});
  // cur moves along with its item, so an insertion above it leaves the same string selected.
  if (l->cur >= index) ++l->cur;
  // count already includes the new item. The second test keeps a caret of 0 in place when the
  // first item enters an empty list, where 1 would be past the end.
  if (l->caret >= index && l->caret < count(l) - 1) ++l->caret;
  updateScrollBar(h, l);
  InvalidateRect(h, nullptr, TRUE);
  return index;
}

int addString(HWND h, ListBox *l, const u16 &text) {
  if (!(styleOf(h) & LBS_SORT) && !(l->combo && l->sorted)) return insertAt(h, l, -1, text);
  // sorted lists keep case-insensitive order; equal strings go after their equals
  auto it = std::upper_bound(l->items.begin(), l->items.end(), text,
                             [](const u16 &t, const ListItem &item) { return lessFolded(t, item.text); });
  // upper_bound gives the slot after any equals: adding "PEAR" to "apple", "Pear" yields index 2.
  // The binary search relies on the items already being in folded order.
  return insertAt(h, l, int(it - l->items.begin()), text);
}

LRESULT deleteAt(HWND h, ListBox *l, int index) {
  if (index < 0 || index >= count(l)) return LB_ERR;
  l->items.erase(l->items.begin() + index);
  // Deleting the selected item leaves no selection; it does not pass to a neighbour.
  if (l->cur == index) l->cur = -1;
  else if (l->cur > index) --l->cur;
  // Deleting the last remaining item makes the caret -1, which the key handling has to allow for.
  if (l->caret >= count(l)) l->caret = count(l) - 1;
  // Clamps top again, since the shorter list may no longer reach that far. The scroll bar needs
  // its own update because setTop returns early when top stays the same.
  setTop(h, l, l->top);
  updateScrollBar(h, l);
  InvalidateRect(h, nullptr, TRUE);
  return count(l);
}

// Prefix (or exact) search from the item after start, wrapping once round the list.
int find(const ListBox *l, int start, const u16 &text, bool exact) {
  int n = count(l);
  if (n == 0) return LB_ERR;
  u16 key = wm::fold(text);
  // A start of -1 or out of range begins at item 0. If start is the last item, from equals n and
  // the modulo below wraps it to 0. With 3 items and start 1 the order is 2, 0, 1, so the start
  // item itself is tried last.
  int from = (start < -1 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    u16 t = wm::fold(l->items[size_t(i)].text);
    if (exact ? t == key : t.compare(0, key.size(), key) == 0) return i;
  }
  return LB_ERR;
}

// Moves the single selection (and the caret) to i; answers whether it changed.
bool selectSingle(HWND h, ListBox *l, int i) {
  // -1 is valid and clears the selection, leaving the caret where it was.
  if (i < -1 || i >= count(l)) return false;
  bool changed = l->cur != i;
  l->cur = i;
  if (i >= 0) l->caret = i;
  ensureVisible(h, l, i);
  if (changed) InvalidateRect(h, nullptr, TRUE);
  return changed;
}

// Answers true only if the flag really flipped; selectRange and pick build their own answers from
// this.
bool setSelected(HWND h, ListBox *l, int i, bool on) {
  if (i < 0 || i >= count(l) || l->items[size_t(i)].selected == on) return false;
  l->items[size_t(i)].selected = on;
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Replaces the whole selection: items outside a to b are switched off. The ends may come in either
// order, so an anchor of 5 and a click on 2 select 2 to 5.
bool selectRange(HWND h, ListBox *l, int a, int b) {
  bool changed = false;
  if (a > b) std::swap(a, b);
  for (int i = 0; i < count(l); ++i) changed |= setSelected(h, l, i, i >= a && i <= b);
  return changed;
}

// Turns a client y into an item index: with top 3 and 16-pixel rows, y 40 gives 3 + 2 = 5. Space
// below the last item gives -1.
int itemAt(HWND h, ListBox *l, int y) {
  if (y < 0) return -1;
  int i = l->top + y / itemHeight(h, l);
  return i < count(l) ? i : -1;
}

// A click (or drag) reaching item i, as the selection style reads it.
bool pick(HWND h, ListBox *l, int i, bool drag) {
  if (i < 0 || (styleOf(h) & LBS_NOSEL)) return false;
  bool ctrl = GetKeyState(VK_CONTROL) & 0x8000, shift = GetKeyState(VK_SHIFT) & 0x8000;
  if (!multiSel(h)) return selectSingle(h, l, i);
  bool changed = false;
  if (!extended(h)) {
    // In a multiple-selection list each click toggles its item; a drag is ignored, or it would
    // flip items again on every mouse move.
    if (!drag) changed = setSelected(h, l, i, !l->items[size_t(i)].selected);
  } else if (shift || drag) {
    // The anchor stays put here, so the range can grow and shrink around it as the pointer or the
    // keys move on. The two branches below set a new anchor.
    changed = selectRange(h, l, l->anchor, i);
  } else if (ctrl) {
    changed = setSelected(h, l, i, !l->items[size_t(i)].selected);
    l->anchor = i;
  } else {
    changed = selectRange(h, l, i, i);
    l->anchor = i;
  }
  // The caret moves even when the selection did not change, so the repaint is unconditional.
  l->caret = i;
  ensureVisible(h, l, i);
  InvalidateRect(h, nullptr, TRUE);
  return changed;
}

void mouse(HWND h, ListBox *l, UINT m, LPARAM lp) {
  int i = itemAt(h, l, yOf(lp));
  switch (m) {
  case WM_LBUTTONDOWN:
    // A combo box's list must not take the focus for itself.
    if (!l->combo && GetFocus() != h) SetFocus(h);
    l->tracking = true;
    SetCapture(h);
    if (pick(h, l, i, false)) notify(h, l, LBN_SELCHANGE);
    break;
  case WM_MOUSEMOVE:
    // A combo box's list follows the pointer with no button down, while an ordinary list needs a
    // drag begun by a press. Multiple-selection lists without LBS_EXTENDEDSEL ignore movement.
    if ((l->tracking || l->combo) && i >= 0 && !(multiSel(h) && !extended(h)) && pointIn(h, lp))
      if (pick(h, l, i, l->tracking && multiSel(h))) notify(h, l, LBN_SELCHANGE);
    break;
  case WM_LBUTTONUP:
    if (l->tracking) {
      // Cleared first, since ReleaseCapture sends WM_CAPTURECHANGED back to this window before it
      // returns.
      l->tracking = false;
      if (!l->combo) ReleaseCapture();
    }
    break;
  case WM_LBUTTONDBLCLK:
    if (i >= 0) notify(h, l, LBN_DBLCLK);
    break;
  default: break;
  }
}

int keyTarget(HWND h, ListBox *l, WPARAM vk) {
  // Single selection moves from the selected item, or from the caret when nothing is selected.
  int from = multiSel(h) ? l->caret : (l->cur >= 0 ? l->cur : l->caret);
  int rows = visibleRows(h, l), last = count(l) - 1;
  switch (vk) {
  case VK_UP: return std::max(0, from - 1);
  case VK_DOWN: return std::min(last, from + 1);
  // Paging moves rows - 1 items, so one row of context remains: from item 10 with 4 rows, Page Up
  // goes to 7 and Page Down to 13.
  case VK_PRIOR: return std::max(0, from - rows + 1);
  case VK_NEXT: return std::min(last, std::max(from, 0) + rows - 1);
  case VK_HOME: return 0;
  case VK_END: return last;
  default: return -2;
  }
}

LRESULT keyDown(HWND h, ListBox *l, WPARAM vk) {
  // An empty list has no target; past this check the last index in keyTarget is at least 0.
  if (count(l) == 0) return 0;
  if (vk == VK_SPACE && multiSel(h) && l->caret >= 0) {
    if (pick(h, l, l->caret, false)) notify(h, l, LBN_SELCHANGE);
    return 0;
  }
  int to = keyTarget(h, l, vk);
  // Keys that don't move the selection come back as -2 and end here.
  if (to < 0) return 0;
  if (multiSel(h) && !extended(h)) {
    l->caret = to; // multiple selection: the keys move only the focus
    ensureVisible(h, l, to);
    InvalidateRect(h, nullptr, TRUE);
    return 0;
  }
  // pick reads Shift and Ctrl itself, so in an extended list Shift with an arrow key extends the
  // range from the anchor.
  if (pick(h, l, to, false)) notify(h, l, LBN_SELCHANGE);
  return 0;
}

// A typed character selects the next item that starts with it.
LRESULT character(HWND h, ListBox *l, WPARAM c) {
  if (c < 0x20 || multiSel(h)) return 0;
  // Starting after the current item makes repeated typing of one letter step through its matches.
  // If the current item is the only match, the search comes back to it and no notification is
  // sent.
  int i = find(l, l->cur >= 0 ? l->cur : -1, u16(1, char16_t(c)), false);
  if (i >= 0 && selectSingle(h, l, i)) notify(h, l, LBN_SELCHANGE);
  return 0;
}

void paint(HWND h, ListBox *l, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  HFONT old = static_cast<HFONT>(SelectObject(dc, fontOr(l->font)));
  HWND colorOwner = l->combo ? l->combo : h;
  // Must come before the text colour is read below, since it sets the colours in dc. For a combo
  // box's list the combo box stands in as the control being coloured.
  HBRUSH bg = controlColors(colorOwner, dc, WM_CTLCOLORLISTBOX);
  // The whole client area is filled here because WM_ERASEBKGND is answered without erasing.
  FillRect(dc, &rc, bg);
  COLORREF text = IsWindowEnabled(h) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  SetBkMode(dc, TRANSPARENT);
  int ih = itemHeight(h, l);
  bool showFocus = (l->focused || l->combo) && !(uiState(h) & UISF_HIDEFOCUS);
  for (int i = l->top, y = 0; i < count(l) && y < rc.bottom; ++i, y += ih) {
    RECT r{0, y, rc.right, y + ih};
    bool sel = multiSel(h) ? l->items[size_t(i)].selected : i == l->cur;
    if (sel) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Set for every row, as a highlighted row before it leaves its own colour in dc.
    SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
    drawText(dc, l->items[size_t(i)].text, &t,
             DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                 ((styleOf(h) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    if (showFocus && i == l->caret && l->focused) DrawFocusRect(dc, &r);
  }
  SelectObject(dc, old);
}

LRESULT vscroll(HWND h, ListBox *l, WPARAM code) {
  int rows = visibleRows(h, l);
  switch (LOWORD(code)) {
  case SB_LINEUP: setTop(h, l, l->top - 1); break;
  case SB_LINEDOWN: setTop(h, l, l->top + 1); break;
  case SB_PAGEUP: setTop(h, l, l->top - rows); break;
  case SB_PAGEDOWN: setTop(h, l, l->top + rows); break;
  case SB_TOP: setTop(h, l, 0); break;
  // count is past the last valid top; setTop clamps it to the final page.
  case SB_BOTTOM: setTop(h, l, count(l)); break;
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION: setTop(h, l, short(HIWORD(code))); break;
  default: break;
  }
  return 0;
}

LRESULT selectionMessages(HWND h, ListBox *l, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case LB_SETCURSEL:
    if (multiSel(h)) return LB_ERR;
    if (int(wp) >= count(l)) return LB_ERR;
    selectSingle(h, l, int(wp));
    // Clearing the selection with -1 answers LB_ERR even though it worked, as Windows list boxes
    // do.
    return int(wp) < 0 ? LB_ERR : LRESULT(wp);
  case LB_GETCURSEL: return multiSel(h) ? l->caret : l->cur;
  case LB_SETSEL: {
    if (!multiSel(h)) return LB_ERR;
    int i = int(lp);
    if (i == -1) {
      for (int k = 0; k < count(l); ++k) setSelected(h, l, k, wp != 0);
      return LB_OKAY;
    }
    if (i < 0 || i >= count(l)) return LB_ERR;
    setSelected(h, l, i, wp != 0);
    // Moves the anchor too, so a later Shift click extends from the item set here.
    l->caret = l->anchor = i;
    return LB_OKAY;
  }
  case LB_GETSEL:
    if (int(wp) < 0 || int(wp) >= count(l)) return LB_ERR;
    return multiSel(h) ? l->items[wp].selected : int(wp) == l->cur;
  case LB_GETSELCOUNT:
    if (!multiSel(h)) return LB_ERR;
    return std::count_if(l->items.begin(), l->items.end(), [](const ListItem &it) { return it.selected; });
  case LB_GETSELITEMS: {
    if (!multiSel(h) || !lp) return LB_ERR;
    int n = 0;
    // wp is the capacity of the caller's array in ints; copying stops when it is full.
    for (int i = 0; i < count(l) && n < int(wp); ++i)
      if (l->items[size_t(i)].selected) reinterpret_cast<int *>(lp)[n++] = i;
    return n;
  }
  case LB_SETCARETINDEX:
    if (int(wp) < 0 || int(wp) >= count(l)) return LB_ERR;
    l->caret = int(wp);
    ensureVisible(h, l, l->caret);
    InvalidateRect(h, nullptr, TRUE);
    return LB_OKAY;
  case LB_GETCARETINDEX: return l->caret;
  case LB_SELECTSTRING: {
    int i = find(l, int(wp), lp ? wm::fromW(reinterpret_cast<LPCWSTR>(lp)) : u16(), false);
    if (i < 0) return LB_ERR;
    if (multiSel(h)) setSelected(h, l, i, true);
    else selectSingle(h, l, i);
    return i;
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

LRESULT itemMessages(HWND h, ListBox *l, UINT m, WPARAM wp, LPARAM lp) {
  auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < count(l); };
  switch (m) {
  case LB_ADDSTRING: return addString(h, l, lp ? wm::fromW(reinterpret_cast<LPCWSTR>(lp)) : u16());
  case LB_INSERTSTRING:
    // Only an index beyond the end is refused; -1 appends through insertAt. The sort order is not
    // applied to inserted strings.
    if (int(wp) > count(l)) return LB_ERR;
    return insertAt(h, l, int(wp), lp ? wm::fromW(reinterpret_cast<LPCWSTR>(lp)) : u16());
  case LB_DELETESTRING: return deleteAt(h, l, int(wp));
  case LB_RESETCONTENT:
    l->items.clear();
    l->cur = -1;
    l->caret = 0;
    l->top = 0;
    updateScrollBar(h, l);
    InvalidateRect(h, nullptr, TRUE);
    return 0;
  case LB_GETCOUNT: return count(l);
  case LB_GETTEXTLEN: return valid(wp) ? LRESULT(l->items[wp].text.size()) : LB_ERR;
  case LB_GETTEXT: {
    if (!valid(wp) || !lp) return LB_ERR;
    // the caller sized its buffer with LB_GETTEXTLEN; the copy is always terminated
    const u16 &t = l->items[wp].text;
    return wm::copyOut(t, reinterpret_cast<LPWSTR>(lp), int(t.size()) + 1);
  }
  case LB_GETITEMDATA: return valid(wp) ? l->items[wp].data : LB_ERR;
  case LB_SETITEMDATA:
    if (!valid(wp)) return LB_ERR;
    l->items[wp].data = lp;
    return LB_OKAY;
  case LB_FINDSTRING:
  case LB_FINDSTRINGEXACT:
    return find(l, int(wp), lp ? wm::fromW(reinterpret_cast<LPCWSTR>(lp)) : u16(), m == LB_FINDSTRINGEXACT);
  case LB_GETTOPINDEX: return l->top;
  case LB_SETTOPINDEX:
    // Using at least 1 lets index 0 succeed on an empty list.
    if (int(wp) < 0 || int(wp) >= std::max(count(l), 1)) return LB_ERR;
    setTop(h, l, int(wp));
    return LB_OKAY;
  case LB_GETITEMHEIGHT: return itemHeight(h, l);
  case LB_SETITEMHEIGHT:
    if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
    l->itemHeight = LOWORD(lp);
    InvalidateRect(h, nullptr, TRUE);
    return LB_OKAY;
  case LB_GETITEMRECT: {
    // Index 0 is accepted on an empty list, giving the place its first item would take. An item
    // scrolled out above gets negative coordinates: top 3, index 1 and height 16 give y -32.
    if (!lp || (!valid(wp) && !(wp == 0 && count(l) == 0))) return LB_ERR;
    RECT rc;
    GetClientRect(h, &rc);
    int ih = itemHeight(h, l), y = (int(wp) - l->top) * ih;
    *reinterpret_cast<RECT *>(lp) = RECT{0, y, rc.right, y + ih};
    return 1;
  }
  case LB_ITEMFROMPOINT: {
    int i = itemAt(h, l, yOf(lp));
    bool outside = !pointIn(h, lp) || i < 0;
    // With no item under the point, the answer names the last item, or 0 for an empty list, and
    // the high word is 1 to mark the point as outside.
    if (i < 0) i = std::max(0, count(l) - 1);
    return MAKELONG(i, outside ? 1 : 0);
  }
  default: return selectionMessages(h, l, m, wp, lp);
  }
}

} // namespace

LRESULT listBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  ListBox *l = stateOf<ListBox>(h);
  if (!l) {
    // Messages that arrive before WM_NCCREATE, or after the state is gone, get default handling.
    if (m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    setState(h, l = new ListBox);
    l->vbar = styleOf(h) & WS_VSCROLL;
    return DefWindowProcW(h, m, wp, lp);
  }
  switch (m) {
  case WM_NCDESTROY:
    // The pointer is cleared before the delete, so a message arriving afterwards finds no state
    // rather than a freed object.
    setState<ListBox>(h, nullptr);
    delete l;
    return DefWindowProcW(h, m, wp, lp);
  case WM_CREATE: updateScrollBar(h, l); return 0;
  // A new height changes the page size even when top stays the same, hence the separate scroll bar
  // update.
  case WM_SIZE: setTop(h, l, l->top); updateScrollBar(h, l); return 0;
  case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_SETFONT:
    l->font = reinterpret_cast<HFONT>(wp);
    updateScrollBar(h, l);
    if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(l->font);
  case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, l, dc);
    EndPaint(h, &ps);
    return 0;
  }
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    l->focused = m == WM_SETFOCUS;
    InvalidateRect(h, nullptr, TRUE);
    notify(h, l, m == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
    return 0;
  case WM_LBUTTONDOWN:
  case WM_MOUSEMOVE:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK: mouse(h, l, m, lp); return 0;
  case WM_CAPTURECHANGED: l->tracking = false; return 0;
  case WM_KEYDOWN: return keyDown(h, l, wp);
  case WM_CHAR: return character(h, l, wp);
  case WM_VSCROLL: return vscroll(h, l, wp);
  case WM_MOUSEWHEEL: // three lines a notch, down for a negative distance
    // Multiplying before dividing keeps part notches: a distance of 120 scrolls up 3 rows and 40
    // scrolls up 1.
    setTop(h, l, l->top - short(HIWORD(wp)) * 3 / WHEEL_DELTA);
    return 0;
  default: return itemMessages(h, l, m, wp, lp);
  }
}

LRESULT comboListProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    // listBoxProc has to run first, as it creates the state that receives the combo box's handle.
    // That handle comes in as the window's creation parameter.
    LRESULT r = listBoxProc(h, m, wp, lp);
    auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
    if (ListBox *l = stateOf<ListBox>(h)) l->combo = reinterpret_cast<HWND>(cs->lpCreateParams);
    return r;
  }
  ListBox *l = stateOf<ListBox>(h);
  // the combo box runs the dropped list: mouse and keys go to it first
  if (l && l->combo && (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_KEYDOWN || m == WM_CHAR ||
                        m == WM_CAPTURECHANGED || m == WM_MOUSEMOVE)) {
    // The message number travels as wParam beside the original lParam. A non-zero answer means the
    // combo box dealt with it and the list must not act on it too.
    LRESULT handled = SendMessageW(l->combo, kComboListInput, m, lp);
    if (handled) return 0;
  }
  // Keeps a click on the dropped list from activating its window.
  if (m == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return listBoxProc(h, m, wp, lp);
}

} // namespace ctl
