// The popup menu (TrackPopupMenu): a chain of popup windows drawn by us and the loop
// that runs them. The loop takes the keyboard and the mouse (the first popup holds the
// capture), opens submenus after the menu show delay on the layer's clock, and tells
// the owner what happens (WM_INITMENUPOPUP before a popup is drawn, WM_MENUSELECT,
// WM_ENTERIDLE while waiting, WM_UNINITMENUPOPUP when a popup goes).
#include "menu_internal.h"
#include "win32_menuitems.h"
#include "win32_dlg.h"
#include "win32_error.h"

#include <algorithm>
#include <cstdlib>

namespace wm {
namespace {

// Runs a popup menu as a nested message loop and returns or posts the id of the entry picked.
// TrackPopupMenuEx puts a Tracker in t_track, openLevel lays out and shows a window for each open
// menu, and runLoop feeds messages to mouse, key and mnemonic until the done flag is set. Those
// work through selectItem, openSubmenu and closeDeeper, and choose records the result. tell,
// closeDeeper and the input handlers read t_track without a check, so they need a running tracker.
// Painting arrives through popupProc, which finds its level by window handle.
const UINT_PTR kSubmenuTimer = 1;
const int kBorder = 3;       // raised edge and one pixel of padding
const int kSeparatorH = 9;
const int kArrowW = 12;      // the submenu arrow's column
const int kLiftSlop = 4;     // how far a stylus may slide between its press and its lift
const int kShortcutGap = 12;
const int kTextPad = 4;      // after the check column, and before the arrow column

// One open popup. The rects come from layout and match the menu's entries by index as they stood
// then, so code that uses both must cope with an entry that has since gone. sel is -1 while
// nothing is highlighted.
struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;
  int sel = -1;
  std::vector<RECT> rects; // client coordinates
  SIZE size{0, 0};
};

// State of one running menu, on the stack of TrackPopupMenuEx. levels[0] is the first popup and
// each later one was opened from an entry of the one before. Levels are held by pointer so that a
// Level reference stays valid when openLevel grows the vector.
struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  bool notify = true;
  std::vector<std::unique_ptr<Level>> levels;
  // A request to end, not the end itself: runLoop tests it between messages, so setting it from
  // inside an owner's handler removes no level that a caller further up is still using.
  bool done = false;
  // The level a press on a submenu's title just opened, and where the press was: a lift at that
  // place is no choice in it, even where the submenu, short of room, lies under the stylus.
  size_t openedByPress = size_t(-1);
  POINT pressedAt{0, 0};
  UINT chosen = 0;
  // Kept apart from chosen because 0 can be an entry's id; such a choice would otherwise look like
  // a cancelled menu.
  bool hasChoice = false;
};

// Null while no menu runs on this thread. That is how a second menu is refused and how EndMenu and
// GetMenuItemRect know there is nothing to act on.
thread_local Tracker *t_track = nullptr;

// Made on first use and kept, so layout measures with the same font that paintLevel draws with.
HFONT menuFont() {
  static HFONT f = [] {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0);
    return CreateFontIndirectW(&m.lfMenuFont);
  }();
  return f;
}

int showDelay() {
  int d = 0;
  return SystemParametersInfoW(SPI_GETMENUSHOWDELAY, 0, &d, 0) ? d : 400;
}

// An entry flagged as a separator that also has a submenu counts as a normal entry, so it can be
// selected and opened.
bool isSeparator(const MenuItem &it) { return (it.type & MFT_SEPARATOR) && !it.sub; }
bool isDisabled(const MenuItem &it) { return it.state & MFS_GRAYED; }
// Arrows and mnemonics stop on these.
bool isStop(const MenuItem &it) { return !isSeparator(it) && !isDisabled(it); }

// Splits at the first tab: "Open", tab, "Ctrl+O" gives the label and the shortcut. Without a tab
// the second part is empty.
std::pair<u16, u16> splitTab(const u16 &text) {
  size_t tab = text.find(u'\t');
  if (tab == u16::npos) return {text, u16()};
  return {text.substr(0, tab), text.substr(tab + 1)};
}

// Returns the character after the first single ampersand, or 0. A doubled ampersand is a literal
// one and both are skipped, so "R&&D &x" gives x. The bound on i + 1 means a lone ampersand at the
// end names nothing.
char16_t mnemonicOf(const u16 &text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return text[i + 1];
  }
  return 0;
}

// DT_CALCRECT only measures. The mnemonic ampersands are processed here as they are when drawn, so
// they add no width.
SIZE measure(HDC dc, const u16 &s) {
  SIZE sz{0, 0};
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(s.c_str()), int(s.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  sz.cx = r.right - r.left;
  sz.cy = r.bottom - r.top;
  return sz;
}

// layout and drawItem both take the check column from here; with different widths the text would
// be cut off or misplaced.
int checkColumn() { return GetSystemMetrics(SM_CXMENUCHECK) + 6; }

// Computes the popup's size and the entry rects from the current items. With an item height of 20,
// an entry, a separator and another entry get tops 3, 23 and 32, and the popup becomes 55 high. It
// must run after WM_INITMENUPOPUP, since the owner may change the items there.
void layout(Level &l) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, menuFont());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int itemH = std::max<int>(tm.tmHeight + 4, GetSystemMetrics(SM_CYMENU) - 2);
  int labelW = 0, keyW = 0;
  size_t n = itemCount(l.menu);
  // One height per index, separators included, because the rects made from them are looked up by
  // item index.
  std::vector<int> heights;
  for (size_t i = 0; i < n; ++i) {
    MenuItem it;
    itemAt(l.menu, i, it);
    if (isSeparator(it)) {
      heights.push_back(kSeparatorH);
      continue;
    }
    auto [label, key] = splitTab(it.text);
    int h = itemH;
    // A bitmap replaces the label, so the label's width is not measured. A tall one raises the
    // height of this entry alone, leaving a pixel above and below.
    if (it.bmp) {
      BITMAP bm{};
      if (GetObjectW(it.bmp, sizeof(bm), &bm)) {
        labelW = std::max<int>(labelW, bm.bmWidth);
        h = std::max<int>(h, bm.bmHeight + 2);
      }
    } else {
      labelW = std::max<int>(labelW, measure(dc, label).cx);
    }
    if (!key.empty()) keyW = std::max<int>(keyW, measure(dc, key).cx);
    heights.push_back(h);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  // The widths are the largest over the entries, so shortcuts share one column. The gap before it
  // is added only if some entry has a shortcut.
  int inner = checkColumn() + labelW + (keyW ? kShortcutGap + keyW : 0) + kTextPad + kArrowW;
  l.rects.clear();
  int y = kBorder;
  for (int h : heights) {
    l.rects.push_back(RECT{kBorder, y, kBorder + inner, y + h});
    y += h;
  }
  l.size = SIZE{inner + 2 * kBorder, y + kBorder};
}

// The item's own bitmap is picked by the checked state, so an unchecked entry can show one too.
// The built-in tick or dot is for checked entries without their own.
void drawCheck(HDC dc, const RECT &box, const MenuItem &it, COLORREF colour) {
  bool checked = it.state & MFS_CHECKED;
  HBITMAP own = checked ? it.checked : it.unchecked;
  if (own) {
    // black pixels of the item's own bitmap take the text colour, centred in the box
    BITMAP bm{};
    if (!GetObjectW(own, sizeof(bm), &bm)) return;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, own);
    int ox = box.left + (box.right - box.left - bm.bmWidth) / 2, oy = box.top + (box.bottom - box.top - bm.bmHeight) / 2;
    for (int y = 0; y < bm.bmHeight; ++y)
      for (int x = 0; x < bm.bmWidth; ++x)
        if ((GetPixel(src, x, y) & 0xFFFFFF) == 0) SetPixel(dc, ox + x, oy + y, colour);
    SelectObject(src, old);
    DeleteDC(src);
    return;
  }
  if (!checked) return;
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  if (it.type & MFT_RADIOCHECK) {
    HBRUSH b = CreateSolidBrush(colour);
    HPEN p = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Ellipse(dc, cx - 3, cy - 3, cx + 3, cy + 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
    return;
  }
  // a tick of 7 x 7 pixels
  int x = cx - 3, y = cy - 3;
  // The short stroke falls over three columns and the long one rises over the next four, each
  // three pixels high in a column.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) SetPixel(dc, x + i, y + 2 + i + k, colour);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) SetPixel(dc, x + 3 + i, y + 3 - i + k, colour);
}

// Fills a triangle pointing right, in columns of 7, 5, 3 and 1 pixels about the entry's middle
// line.
void drawArrow(HDC dc, const RECT &r, COLORREF colour) {
  int x = r.right - kArrowW + 4, cy = (r.top + r.bottom) / 2;
  for (int i = 0; i < 4; ++i)
    for (int y = cy - 3 + i; y <= cy + 3 - i; ++y) SetPixel(dc, x + i, y, colour);
}

void drawItem(HDC dc, const Level &l, size_t i) {
  MenuItem it;
  // Items are read afresh at each paint while the rects date from layout, so the index has to
  // exist in both.
  if (!itemAt(l.menu, i, it) || i >= l.rects.size()) return;
  RECT r = l.rects[i];
  if (isSeparator(it)) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
    RECT line{r.left + 1, r.top + kSeparatorH / 2 - 1, r.right - 1, r.top + kSeparatorH / 2 + 1};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  bool hot = int(i) == l.sel;
  bool disabled = isDisabled(it);
  FillRect(dc, &r, GetSysColorBrush(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
  COLORREF text = hot ? GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_HIGHLIGHTTEXT)
                      : GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
  RECT box{r.left, r.top, r.left + checkColumn(), r.bottom};
  drawCheck(dc, box, it, text);
  // Leaves out the pad and arrow column that layout added, so a right-aligned shortcut does not
  // run into the arrow.
  RECT tr{box.right, r.top, r.right - kArrowW - kTextPad, r.bottom};
  if (it.bmp) {
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, it.bmp);
    BITMAP bm{};
    GetObjectW(it.bmp, sizeof(bm), &bm);
    BitBlt(dc, tr.left, r.top + (r.bottom - r.top - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
  } else {
    auto [label, key] = splitTab(it.text);
    SetBkMode(dc, TRANSPARENT);
    const UINT fmt = DT_SINGLELINE | DT_VCENTER;
    auto put = [&](int dx, COLORREF c) {
      SetTextColor(dc, c);
      RECT t = tr;
      OffsetRect(&t, dx, dx);
      DrawTextW(dc, reinterpret_cast<LPCWSTR>(label.c_str()), int(label.size()), &t, fmt | DT_LEFT);
      if (!key.empty()) DrawTextW(dc, reinterpret_cast<LPCWSTR>(key.c_str()), int(key.size()), &t, fmt | DT_RIGHT);
    };
    // disabled entries are embossed when they are not highlighted
    if (disabled && !hot) {
      // The light copy goes first, one pixel down and right; the dark copy over it leaves just a
      // light edge showing.
      put(1, GetSysColor(COLOR_3DHILIGHT));
      put(0, GetSysColor(COLOR_3DSHADOW));
    } else {
      put(0, text);
    }
  }
  if (it.sub) drawArrow(dc, r, text);
}

// Returns null once closeDeeper has taken the level off the list, even while its window is still
// receiving its last messages.
Level *levelOf(HWND h) {
  if (!t_track) return nullptr;
  for (auto &l : t_track->levels)
    if (l->wnd == h) return l.get();
  return nullptr;
}

void paintLevel(HWND h) {
  PAINTSTRUCT ps;
  // BeginPaint runs even when no level is found, since the update region must be validated or
  // WM_PAINT would keep coming.
  HDC dc = BeginPaint(h, &ps);
  if (Level *l = levelOf(h)) {
    RECT all{0, 0, l->size.cx, l->size.cy};
    FillRect(dc, &all, GetSysColorBrush(COLOR_MENU));
    DrawEdge(dc, &all, EDGE_RAISED, BF_RECT);
    HGDIOBJ old = SelectObject(dc, menuFont());
    for (size_t i = 0; i < l->rects.size(); ++i) drawItem(dc, *l, i);
    SelectObject(dc, old);
  }
  EndPaint(h, &ps);
}

LRESULT popupProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case WM_PAINT: paintLevel(h); return 0;
  // paintLevel fills the whole popup, so a separate erase would only add flicker.
  case WM_ERASEBKGND: return 1;
  // A click in a popup must not take the activation away from the owner.
  case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  case MN_GETHMENU: {
    Level *l = levelOf(h);
    return l != nullptr ? reinterpret_cast<LRESULT>(l->menu) : 0;
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

void registerPopupClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = popupProc;
    wc.lpszClassName = u"#32768";
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    RegisterClassW(&wc);
  });
}

// Sends synchronously: the owner's handler has finished, and may have called EndMenu, by the time
// this returns. 0 also stands for a message held back by TPM_NONOTIFY or a vanished owner.
LRESULT tell(UINT msg, WPARAM wp, LPARAM lp) {
  if (!t_track->notify || !IsWindow(t_track->owner)) return 0;
  return SendMessageW(t_track->owner, msg, wp, lp);
}

// An unchanged index does nothing, so mouse moves within one entry send no repeated WM_MENUSELECT.
// -1 clears the highlight without a message.
void selectItem(Level &l, int index, bool byMouse) {
  if (l.sel == index) return;
  l.sel = index;
  InvalidateRect(l.wnd, nullptr, FALSE);
  if (index < 0) return;
  MenuItem it;
  if (!itemAt(l.menu, size_t(index), it)) return;
  // a submenu's state carries its item count in the high byte: only the flags go out
  UINT legacy = GetMenuState(l.menu, UINT(index), MF_BYPOSITION);
  // For a submenu with three entries, a state of 0x0310 is cut to 0x10 before the flags below are
  // added. Its id goes out as its index, not as a command.
  UINT state = it.sub ? ((legacy & 0xFF) | MF_POPUP) : (legacy & 0xFFFF);
  state |= MF_HILITE | (byMouse ? MF_MOUSESELECT : 0);
  UINT id = it.sub ? UINT(index) : it.id;
  tell(WM_MENUSELECT, MAKEWPARAM(WORD(id), WORD(state)), reinterpret_cast<LPARAM>(l.menu));
}

// Closes from the deepest popup upwards until keep levels remain; 0 closes the whole chain. The
// level leaves the list before its window is destroyed, so messages sent during the destruction no
// longer find it, while the local pointer keeps the menu handle for the last notice.
void closeDeeper(size_t keep) {
  while (t_track->levels.size() > keep) {
    std::unique_ptr<Level> l = std::move(t_track->levels.back());
    t_track->levels.pop_back();
    KillTimer(l->wnd, kSubmenuTimer);
    DestroyWindow(l->wnd);
    tell(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(l->menu), 0);
  }
}

// Where a popup of the size goes for a point and the alignment flags, kept on the point's
// monitor.
POINT place(SIZE size, int x, int y, UINT flags) {
  const RECT mon = monitorNear(POINT{x, y}, false);
  const int sx = mon.right, sy = mon.bottom;
  int left = x, top = y;
  if (flags & TPM_RIGHTALIGN) left = x - size.cx;
  else if (flags & TPM_CENTERALIGN) left = x - size.cx / 2;
  if (flags & TPM_BOTTOMALIGN) top = y - size.cy;
  else if (flags & TPM_VCENTERALIGN) top = y - size.cy / 2;
  // A left-aligned popup that does not fit flips to the other side of the point: 200 wide at x
  // 1800 on a monitor ending at 1920 goes to 1600. Centred and right-aligned ones are pushed back
  // to the edge. The height follows the same rule, and the final max keeps the top left corner
  // visible when the popup is too large.
  if (left + size.cx > sx) left = (flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN)) ? sx - size.cx : x - size.cx;
  if (top + size.cy > sy) top = (flags & (TPM_BOTTOMALIGN | TPM_VCENTERALIGN)) ? sy - size.cy : y - size.cy;
  return POINT{std::max<int>(mon.left, left), std::max<int>(mon.top, top)};
}

thread_local const RECT *t_exclude = nullptr; // TrackPopupMenuEx's rectangle to keep clear

// Keeps the first popup off the caller's rectangle: below it, else above it.
POINT clearOf(POINT p, SIZE size, const RECT &ex) {
  RECT r{p.x, p.y, p.x + size.cx, p.y + size.cy}, overlap;
  if (!IntersectRect(&overlap, &r, &ex)) return p;
  const RECT mon = monitorNear(ex, false);
  // For a rectangle from 980 to 1000, a monitor ending at 1080 and a popup 100 high, the place
  // below would end at 1100, so the popup goes above, at 880.
  if (ex.bottom + size.cy <= mon.bottom) p.y = ex.bottom;
  else p.y = std::max<LONG>(mon.top, ex.top - size.cy);
  return p;
}

bool openLevel(HMENU menu, int fromItem, POINT at, UINT alignFlags) {
  tell(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(WORD(std::max(fromItem, 0)), FALSE));
  // The owner may have ended the menu or destroyed the handle while handling the message, so both
  // are checked before anything is measured.
  if (!t_track || t_track->done || !IsMenu(menu)) return false;
  auto l = std::make_unique<Level>();
  l->menu = menu;
  layout(*l);
  POINT p = place(l->size, at.x, at.y, alignFlags);
  // Submenus follow their parent entry; only the first popup keeps clear of the rectangle.
  if (t_exclude && t_track->levels.empty()) p = clearOf(p, l->size, *t_exclude);
  l->wnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"#32768", u"", WS_POPUP, p.x, p.y, l->size.cx,
                           l->size.cy, t_track->owner, nullptr, nullptr, nullptr);
  if (!l->wnd) return false;
  HWND wnd = l->wnd;
  // The level must be on the list before the window is shown: UpdateWindow paints at once, and
  // paintLevel draws nothing for a window it cannot find.
  t_track->levels.push_back(std::move(l));
  ShowWindow(wnd, SW_SHOWNOACTIVATE);
  UpdateWindow(wnd);
  return true;
}

// Opens the submenu of the selected item of a level, to its right (to its left where the
// screen ends).
void openSubmenu(size_t level, bool selectFirst) {
  Level &l = *t_track->levels[level];
  MenuItem it;
  if (l.sel < 0 || !itemAt(l.menu, size_t(l.sel), it) || !it.sub || isDisabled(it)) return;
  // This submenu is already open; closing and reopening it would repeat the owner's notices.
  if (t_track->levels.size() > level + 1 && t_track->levels[level + 1]->menu == it.sub) return;
  closeDeeper(level + 1);
  RECT wr;
  GetWindowRect(l.wnd, &wr);
  RECT ir = l.rects[size_t(l.sel)];
  // Lines the submenu's first entry up with its title: parent top 100 and title top 23 put the
  // popup at 120, and its first entry, below the border, at 123 again.
  POINT at{wr.right - kBorder, wr.top + ir.top - kBorder};
  if (!openLevel(it.sub, l.sel, at, TPM_LEFTALIGN)) return;
  Level &sub = *t_track->levels.back();
  RECT sr;
  GetWindowRect(sub.wnd, &sr);
  // For a parent from 1700 to 1900 and a submenu 150 wide on a monitor ending at 1920, place flips
  // from 1897 to 1747, which would cover the parent; this moves it to 1553.
  if (sr.left < wr.right - kBorder) // flipped: beside the parent's left edge instead
    SetWindowPos(sub.wnd, nullptr, std::max<int>(0, wr.left - sub.size.cx + kBorder), sr.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // By keyboard the first usable entry is highlighted; with the mouse the pointer decides.
  if (selectFirst) {
    for (size_t i = 0; i < itemCount(sub.menu); ++i) {
      MenuItem s;
      if (itemAt(sub.menu, i, s) && isStop(s)) {
        selectItem(sub, int(i), false);
        break;
      }
    }
  }
}

// Only records the result. The popups close and WM_COMMAND goes out after runLoop has returned to
// TrackPopupMenuEx.
void choose(const MenuItem &it) {
  t_track->chosen = it.id;
  t_track->hasChoice = true;
  t_track->done = true;
}

// Enter, a mnemonic or a click on an item.
void activateItem(size_t level, int index, bool byKey) {
  Level &l = *t_track->levels[level];
  MenuItem it;
  if (!itemAt(l.menu, size_t(index), it) || isSeparator(it)) return;
  // Comes before the disabled test, so a disabled entry is highlighted and reported but not
  // chosen.
  selectItem(l, index, !byKey);
  if (isDisabled(it)) return;
  if (it.sub) {
    openSubmenu(level, byKey);
    return;
  }
  choose(it);
}

// With no selection, down starts at the first entry and up at the last. Otherwise the index wraps:
// up from 0 of 5 gives (0 - 1 + 5) % 5 = 4. The limit of n steps ends the search when there is
// nothing to stop on.
void moveSelection(Level &l, int step) {
  int n = int(itemCount(l.menu));
  if (!n) return;
  int at = l.sel;
  for (int k = 0; k < n; ++k) {
    at = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
    MenuItem it;
    if (itemAt(l.menu, size_t(at), it) && isStop(it)) {
      selectItem(l, at, false);
      return;
    }
  }
}

// Searches the deepest popup only, ignoring case through fold. A single match is activated at
// once. Without a match the owner decides by its WM_MENUCHAR reply: the action in the high word,
// an index in the low word.
void mnemonic(char16_t ch) {
  size_t level = t_track->levels.size() - 1;
  Level &l = *t_track->levels[level];
  char16_t want = fold(u16(1, ch))[0];
  std::vector<int> hits;
  int n = int(itemCount(l.menu));
  for (int i = 0; i < n; ++i) {
    MenuItem it;
    if (!itemAt(l.menu, size_t(i), it) || isSeparator(it)) continue;
    char16_t m = mnemonicOf(splitTab(it.text).first);
    if (m && fold(u16(1, m))[0] == want) hits.push_back(i);
  }
  if (hits.size() == 1) {
    activateItem(level, hits[0], true);
    return;
  }
  if (hits.size() > 1) {
    // a letter several entries share moves to the next of them
    auto next = std::find_if(hits.begin(), hits.end(), [&](int i) { return i > l.sel; });
    // With matches at 1 and 4, selection 1 moves to 4 and selection 4 wraps to 1. Nothing is
    // activated, so Enter still has to confirm.
    selectItem(l, next == hits.end() ? hits[0] : *next, false);
    return;
  }
  LRESULT r = tell(WM_MENUCHAR, MAKEWPARAM(WORD(ch), MF_POPUP), reinterpret_cast<LPARAM>(l.menu));
  switch (HIWORD(r)) {
  case MNC_EXECUTE: activateItem(level, LOWORD(r), true); break;
  case MNC_SELECT: selectItem(l, LOWORD(r), false); break;
  case MNC_CLOSE: t_track->done = true; break;
  default: MessageBeep(0); break;
  }
}

// Acts on the deepest popup. Escape and Left go back one level; on the first popup Escape ends the
// menu and Left does nothing.
void key(WPARAM vk) {
  size_t level = t_track->levels.size() - 1;
  Level &l = *t_track->levels[level];
  switch (vk) {
  case VK_UP: moveSelection(l, -1); break;
  case VK_DOWN: moveSelection(l, 1); break;
  case VK_RIGHT: openSubmenu(level, true); break;
  case VK_LEFT:
    if (level > 0) closeDeeper(level);
    break;
  case VK_ESCAPE:
    if (level > 0) closeDeeper(level);
    else t_track->done = true;
    break;
  case VK_RETURN:
    if (l.sel >= 0) activateItem(level, l.sel, true);
    break;
  case VK_MENU:
  case VK_F10: t_track->done = true; break;
  default: break;
  }
}

// The deepest level and item under a screen point; false when the point is outside
// every popup.
bool hitTest(POINT pt, size_t &level, int &index) {
  // Goes from the deepest popup up, since a submenu overlaps its parent and was opened over it. A
  // point on a border is inside with index -1, so a press there does not end the menu.
  for (size_t k = t_track->levels.size(); k-- > 0;) {
    Level &l = *t_track->levels[k];
    RECT wr;
    GetWindowRect(l.wnd, &wr);
    if (!PtInRect(&wr, pt)) continue;
    level = k;
    index = -1;
    POINT c{pt.x - wr.left, pt.y - wr.top};
    for (size_t i = 0; i < l.rects.size(); ++i)
      if (PtInRect(&l.rects[i], c)) index = int(i);
    return true;
  }
  return false;
}

void mouse(const MSG &msg) {
  // The screen position is used because lParam holds client coordinates for some of these messages
  // and screen coordinates for others.
  POINT pt = msg.pt;
  size_t level = 0;
  int index = -1;
  bool inside = hitTest(pt, level, index);
  switch (msg.message) {
  case WM_MOUSEMOVE:
  case WM_NCMOUSEMOVE: {
    if (!inside) {
      // leaving the popups: the deepest keeps only a selection that opened a submenu
      Level &deep = *t_track->levels.back();
      MenuItem it;
      if (deep.sel >= 0 && itemAt(deep.menu, size_t(deep.sel), it) && !it.sub) selectItem(deep, -1, true);
      return;
    }
    Level &l = *t_track->levels[level];
    if (index < 0) return;
    MenuItem it;
    if (!itemAt(l.menu, size_t(index), it)) return;
    if (index == l.sel) {
      // On the selected entry its own submenu, at level + 1, stays open; popups beyond that close.
      if (t_track->levels.size() > level + 2) closeDeeper(level + 2);
      return;
    }
    // Restarts the wait, so sweeping over several titles opens nothing until the pointer rests.
    KillTimer(l.wnd, kSubmenuTimer);
    selectItem(l, isSeparator(it) ? -1 : index, true);
    // another entry: its submenu (or the end of the one that was open) follows after the delay
    if (!isSeparator(it) && (it.sub || t_track->levels.size() > level + 1)) SetTimer(l.wnd, kSubmenuTimer, UINT(showDelay()), nullptr);
    return;
  }
  case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
  case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
  case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCLBUTTONDBLCLK:
    if (!inside) {
      // a press outside ends the menu; the press itself goes nowhere
      t_track->done = true;
      return;
    }
    t_track->openedByPress = size_t(-1);
    if (index >= 0) {
      MenuItem it;
      Level &l = *t_track->levels[level];
      if (itemAt(l.menu, size_t(index), it) && !isSeparator(it)) {
        KillTimer(l.wnd, kSubmenuTimer);
        selectItem(l, index, true);
        if (it.sub) openSubmenu(level, false);
        // Also true when hovering had already opened this submenu: the lift that follows still
        // belongs to the press on the title.
        if (it.sub && t_track->levels.size() == level + 2 && t_track->levels.back()->menu == it.sub) {
          t_track->openedByPress = level + 1;
          t_track->pressedAt = pt;
        }
      }
    }
    return;
  case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_NCLBUTTONUP: case WM_NCRBUTTONUP: {
    bool right = msg.message == WM_RBUTTONUP || msg.message == WM_NCRBUTTONUP;
    if (right && !(t_track->flags & TPM_RIGHTBUTTON)) return;
    const bool liftOfTheOpeningPress = level == t_track->openedByPress &&
                                       std::abs(pt.x - t_track->pressedAt.x) <= kLiftSlop &&
                                       std::abs(pt.y - t_track->pressedAt.y) <= kLiftSlop;
    // One lift uses up the mark, so a second click at the same place does choose.
    t_track->openedByPress = size_t(-1);
    if (!inside || index < 0 || liftOfTheOpeningPress) return;
    MenuItem it;
    Level &l = *t_track->levels[level];
    // A lift on a title, a separator or a disabled entry leaves the menu open.
    if (!itemAt(l.menu, size_t(index), it) || isSeparator(it) || it.sub || isDisabled(it)) return;
    choose(it);
    return;
  }
  default: return;
  }
}

// Covers moves and buttons, client and non-client. Wheel messages lie outside these ranges and are
// dispatched; one inside them that mouse has no case for is swallowed.
bool isMouse(UINT m) {
  return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) || (m >= WM_NCMOUSEMOVE && m <= WM_NCRBUTTONUP + 1);
}

void runLoop() {
  bool idleDue = true;
  while (!t_track->done) {
    // The loop also ends when another window takes the capture, since presses outside the popups
    // would then no longer arrive here.
    if (!IsWindow(t_track->owner) || t_track->levels.empty() || GetCapture() != t_track->levels[0]->wnd) break;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (idleDue) {
        idleDue = false;
        tell(WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(t_track->levels[0]->wnd));
        // The owner gets one idle notice per quiet spell. The loop goes round again before
        // waiting, because the handler may have set done.
        continue;
      }
      WaitMessage();
      continue;
    }
    idleDue = true;
    if (msg.message == WM_QUIT) {
      // Put back so that the caller's own message loop sees it and quits too.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (callHook(WH_MSGFILTER, MSGF_MENU, 0, reinterpret_cast<LPARAM>(&msg))) continue;
    if (isMouse(msg.message)) {
      mouse(msg);
      continue;
    }
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Queues the character, which comes back through this loop as WM_CHAR and reaches mnemonic.
      TranslateMessage(&msg);
      key(msg.wParam);
      continue;
    case WM_CHAR:
    case WM_SYSCHAR:
      if (msg.wParam >= 0x20) mnemonic(char16_t(msg.wParam));
      continue;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_DEADCHAR:
    case kMsgKeyF1: // no help for menu entries; not the focus window's either while a menu is open
      continue;
    case WM_TIMER:
      if (msg.wParam == kSubmenuTimer)
        if (Level *l = levelOf(msg.hwnd)) {
          // Timers repeat, so this one is stopped at its first tick.
          KillTimer(l->wnd, kSubmenuTimer);
          size_t at = 0;
          while (t_track->levels[at].get() != l) ++at;
          MenuItem it;
          // Decided by what is selected now: a submenu title opens, anything else closes the
          // popups below this level.
          if (l->sel >= 0 && itemAt(l->menu, size_t(l->sel), it) && it.sub) openSubmenu(at, false);
          else closeDeeper(at + 1);
          continue;
        }
      break;
    default: break;
    }
    DispatchMessageW(&msg);
  }
}
} // namespace
} // namespace wm

using namespace wm;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (t_track) return FALSE; // one menu loop per thread
  registerPopupClass();
  Tracker tracker;
  tracker.owner = owner;
  tracker.flags = flags;
  tracker.notify = !(flags & TPM_NONOTIFY);
  // Set before the first notice because tell reads it, and so that a menu call from the owner's
  // handler is refused.
  t_track = &tracker;
  tell(WM_ENTERMENULOOP, TRUE, 0);
  tell(WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  t_exclude = params && params->cbSize >= sizeof(TPMPARAMS) ? &params->rcExclude : nullptr;
  bool opened = openLevel(menu, 0, POINT{x, y}, flags);
  t_exclude = nullptr;
  if (opened) {
    // Capture brings presses outside the popups to this loop, which is how they can end the menu.
    SetCapture(tracker.levels[0]->wnd);
    runLoop();
  }
  // Has to run while t_track is still set; closing the popups and the notices after it work on the
  // tracker.
  closeDeeper(0);
  tell(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  tell(WM_EXITMENULOOP, TRUE, 0);
  t_track = nullptr;
  if (!tracker.hasChoice) return FALSE;
  if (flags & TPM_RETURNCMD) return BOOL(tracker.chosen);
  // Posted, so the command runs after this call has returned and the thread can open another menu.
  PostMessageW(owner, WM_COMMAND, MAKEWPARAM(WORD(tracker.chosen), 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT *) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// Answers only for a popup that is open on this thread, from the rects layout made; the result is
// in screen coordinates.
BOOL GetMenuItemRect(HWND, HMENU menu, UINT item, LPRECT rect) {
  if (!t_track || rect == nullptr) return FALSE;
  for (const auto &l : t_track->levels) {
    if (l->menu != menu || item >= l->rects.size()) continue;
    RECT r = l->rects[item];
    MapWindowPoints(l->wnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
    *rect = r;
    return TRUE;
  }
  return FALSE;
}

BOOL EndMenu() {
  if (!t_track) return FALSE;
  t_track->done = true;
  // The loop may be asleep in WaitMessage; an empty message wakes it so that it sees done.
  PostMessageW(t_track->owner, WM_NULL, 0, 0);
  return TRUE;
}
