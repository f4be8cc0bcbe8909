// Tab controls: a row of tabs over a display area; the owner may refuse a change of tab
// (TCN_SELCHANGING answers TRUE) and hears of the change (TCN_SELCHANGE). A row wider than the
// control scrolls: a pair of arrows (an up-down control, id 1) at its right end shifts the first
// tab shown, and a selected tab is brought wholly into view.
#include "cc_common.h"

#include <algorithm>
#include <vector>

namespace cc {
namespace {
struct Tab {
  u16 text;
  int image = -1;
  LPARAM param = 0;
};
struct Tabs {
  std::vector<Tab> tabs;
  int cur = -1, focus = -1;
  int first = 0; // the first tab shown; the ones before it lie left of the row
  HFONT font = nullptr;
  bool focused = false;
  HWND arrows = nullptr; // made when the row first overflows
};

constexpr int kRowLeft = 2; // where the first tab shown starts

HFONT fontOf(Tabs *t) { return t->font ? t->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

int rowHeight(HWND h, Tabs *t) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf(t));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return int(tm.tmHeight) + 6;
}

// The tabs' rectangles as if the row never scrolled, left to right along the top (the selected
// one stands out by 2).
std::vector<RECT> unshifted(HWND h, Tabs *t) {
  std::vector<RECT> out;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf(t));
  int x = kRowLeft, row = rowHeight(h, t);
  for (const Tab &tab : t->tabs) {
    SIZE sz{0, 0};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(tab.text.c_str()), int(tab.text.size()), &sz);
    int w = sz.cx + 12;
    out.push_back(RECT{x, 2, x + w, 2 + row});
    x += w;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return out;
}

// -- scrolling

// The arrows' place at the right end of the row: two squares a little lower than a tab.
RECT arrowsRect(HWND h, Tabs *t) {
  int side = rowHeight(h, t) - 2;
  RECT rc = clientOf(h);
  return RECT{rc.right - 2 * side, kRowLeft, rc.right, kRowLeft + side};
}
bool overflows(HWND h, const std::vector<RECT> &rs) { return !rs.empty() && rs.back().right > clientOf(h).right; }
// Where the tabs end on the row: at the arrows when the row overflows.
int rowEnd(HWND h, Tabs *t, const std::vector<RECT> &rs) {
  return overflows(h, rs) ? arrowsRect(h, t).left : clientOf(h).right;
}
// The last tab that may come first: from it on, every tab fits before the row's end.
int lastFirst(HWND h, Tabs *t, const std::vector<RECT> &rs) {
  int end = rowEnd(h, t, rs);
  for (size_t i = 0; i < rs.size(); ++i)
    if (rs.back().right - (rs[i].left - kRowLeft) <= end) return int(i);
  return std::max(int(rs.size()) - 1, 0);
}

// The tabs' rectangles along the row as it is scrolled.
std::vector<RECT> layout(HWND h, Tabs *t) {
  std::vector<RECT> rs = unshifted(h, t);
  if (t->first <= 0 || t->first >= int(rs.size())) return rs;
  int shift = rs[size_t(t->first)].left - kRowLeft;
  for (RECT &r : rs) OffsetRect(&r, -shift, 0);
  return rs;
}

void invalidateRow(HWND h, Tabs *t) {
  RECT r = clientOf(h);
  r.bottom = rowHeight(h, t) + 4; // the selected tab's foot and the body's top edge
  InvalidateRect(h, &r, FALSE);
}

void scrollTo(HWND h, Tabs *t, int first) {
  std::vector<RECT> rs = unshifted(h, t);
  first = overflows(h, rs) ? std::clamp(first, 0, lastFirst(h, t, rs)) : 0;
  if (t->arrows) SendMessageW(t->arrows, UDM_SETPOS32, 0, first);
  if (first == t->first) return;
  t->first = first;
  invalidateRow(h, t);
}

// After the tabs, their texts, the font or the size changed: the arrows shown exactly while
// the row overflows, their range the tabs that may come first.
void fitRow(HWND h, Tabs *t) {
  std::vector<RECT> rs = unshifted(h, t);
  bool over = overflows(h, rs);
  if (over && !t->arrows)
    t->arrows = CreateWindowExW(0, UPDOWN_CLASSW, u"", WS_CHILD | UDS_HORZ, 0, 0, 0, 0, h, reinterpret_cast<HMENU>(1),
                                nullptr, nullptr);
  if (t->arrows) {
    RECT a = arrowsRect(h, t);
    SetWindowPos(t->arrows, nullptr, a.left, a.top, a.right - a.left, a.bottom - a.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (over ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    SendMessageW(t->arrows, UDM_SETRANGE32, 0, over ? lastFirst(h, t, rs) : 0);
  }
  scrollTo(h, t, t->first);
}

// Shifts the row the least that shows tab i whole (as much of it as the row holds).
void bringIntoView(HWND h, Tabs *t, int i) {
  std::vector<RECT> rs = unshifted(h, t);
  if (i < 0 || i >= int(rs.size()) || !overflows(h, rs)) return;
  int end = rowEnd(h, t, rs), first = std::min(t->first, i);
  while (first < i && rs[size_t(i)].right - (rs[size_t(first)].left - kRowLeft) > end) ++first;
  scrollTo(h, t, first);
}

// Whether a tab lies on the part of the row that shows: not left of it, not under the arrows.
bool shown(HWND h, Tabs *t, const std::vector<RECT> &rs, size_t i) {
  return int(i) >= t->first && rs[i].left < rowEnd(h, t, rs);
}

int hitTest(HWND h, Tabs *t, POINT p) {
  std::vector<RECT> rs = layout(h, t);
  if (p.x >= rowEnd(h, t, rs)) return -1;
  for (size_t i = 0; i < rs.size(); ++i)
    if (shown(h, t, rs, i) && PtInRect(&rs[i], p)) return int(i);
  return -1;
}

// Repaints one tab as it may stand out when selected, with the body's top edge under it:
// a focus or selection change touches only the strip.
void invalidateTab(HWND h, Tabs *t, int i) {
  std::vector<RECT> rs = layout(h, t);
  if (i < 0 || i >= int(rs.size())) return;
  RECT r = rs[size_t(i)];
  InflateRect(&r, 2, 2);
  r.bottom += 2;
  InvalidateRect(h, &r, FALSE);
}

void select(HWND h, Tabs *t, int i) {
  invalidateTab(h, t, t->cur);
  t->cur = t->focus = i;
  bringIntoView(h, t, i);
  invalidateTab(h, t, i);
}

// A user's change of tab, which the owner may refuse.
void choose(HWND h, Tabs *t, int i) {
  if (i < 0 || i >= int(t->tabs.size()) || i == t->cur) return;
  if (notifyCode(h, TCN_SELCHANGING)) return;
  select(h, t, i);
  notifyCode(h, TCN_SELCHANGE);
}

void adjust(HWND h, Tabs *t, bool larger, RECT *r) {
  int row = rowHeight(h, t);
  int d = larger ? -1 : 1;
  r->left += d * 4;
  r->right -= d * 4;
  r->top += d * (row + 6);
  r->bottom -= d * 4;
}

// Dialogs lay their pages over the tab control's body, before or after it in the template:
// whichever of them paints last, the tab control leaves the controls on it alone.
void excludeSiblings(HWND h, HDC dc) {
  RECT mine;
  GetWindowRect(h, &mine);
  for (HWND s = GetWindow(h, GW_HWNDFIRST); s; s = GetWindow(s, GW_HWNDNEXT)) {
    RECT r, common;
    if (s == h || !IsWindowVisible(s) || !GetWindowRect(s, &r) || !IntersectRect(&common, &r, &mine)) continue;
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT *>(&common), 2);
    ExcludeClipRect(dc, common.left, common.top, common.right, common.bottom);
  }
}

void paint(HWND h, Tabs *t, HDC dc) {
  RECT rc = clientOf(h);
  excludeSiblings(h, dc);
  if (t->arrows && IsWindowVisible(t->arrows)) {
    RECT a = arrowsRect(h, t);
    ExcludeClipRect(dc, a.left, a.top, a.right, a.bottom);
  }
  FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
  int row = rowHeight(h, t);
  RECT body{rc.left, row + 2, rc.right, rc.bottom};
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT | BF_SOFT);
  HGDIOBJ old = SelectObject(dc, fontOf(t));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  std::vector<RECT> rs = layout(h, t);
  for (size_t i = 0; i < rs.size(); ++i) {
    if (!shown(h, t, rs, i)) continue;
    RECT r = rs[i];
    bool sel = int(i) == t->cur;
    if (sel) InflateRect(&r, 2, 2), r.bottom += 1;
    RECT face = r;
    FillRect(dc, &face, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(dc, &face, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
    RECT text = r;
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(t->tabs[i].text.c_str()), int(t->tabs[i].text.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (sel && t->focused) {
      RECT f = r;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, old);
}

u16 textIn(const void *p, bool wide) {
  if (!p) return u16();
  return wide ? u16(static_cast<const char16_t *>(p)) : win32::toUtf16(static_cast<const char *>(p));
}

LRESULT itemMessages(HWND h, Tabs *t, UINT m, WPARAM wp, LPARAM lp) {
  bool wide = m == TCM_INSERTITEMW || m == TCM_SETITEMW || m == TCM_GETITEMW;
  auto *item = reinterpret_cast<TCITEMW *>(lp); // the A and W forms differ only in the text's type
  switch (m) {
  case TCM_INSERTITEMW:
  case TCM_INSERTITEMA: {
    if (!item) return -1;
    Tab tab;
    if (item->mask & TCIF_TEXT) tab.text = textIn(item->pszText, wide);
    if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
    if (item->mask & TCIF_PARAM) tab.param = item->lParam;
    int at = std::clamp(int(wp), 0, int(t->tabs.size()));
    t->tabs.insert(t->tabs.begin() + at, tab);
    if (t->cur < 0) t->cur = t->focus = 0;
    else if (t->cur >= at && t->tabs.size() > 1) ++t->cur;
    fitRow(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return at;
  }
  case TCM_SETITEMW:
  case TCM_SETITEMA:
  case TCM_GETITEMW:
  case TCM_GETITEMA: {
    if (!item || int(wp) < 0 || int(wp) >= int(t->tabs.size())) return FALSE;
    Tab &tab = t->tabs[wp];
    bool set = m == TCM_SETITEMW || m == TCM_SETITEMA;
    if (item->mask & TCIF_TEXT) {
      if (set) tab.text = textIn(item->pszText, wide);
      else if (item->pszText && item->cchTextMax > 0) {
        // cut to the caller's buffer and terminated
        if (wide) {
          size_t n = std::min<size_t>(tab.text.size(), size_t(item->cchTextMax - 1));
          std::copy(tab.text.begin(), tab.text.begin() + long(n), item->pszText);
          item->pszText[n] = 0;
        } else {
          std::string a = win32::toUtf8(tab.text);
          size_t n = std::min<size_t>(a.size(), size_t(item->cchTextMax - 1));
          while (n > 0 && n < a.size() && (uint8_t(a[n]) & 0xC0) == 0x80) --n;
          char *out = reinterpret_cast<char *>(item->pszText);
          std::copy(a.begin(), a.begin() + long(n), out);
          out[n] = 0;
        }
      }
    }
    if (item->mask & TCIF_IMAGE) set ? void(tab.image = item->iImage) : void(item->iImage = tab.image);
    if (item->mask & TCIF_PARAM) set ? void(tab.param = item->lParam) : void(item->lParam = tab.param);
    if (set) {
      fitRow(h, t);
      InvalidateRect(h, nullptr, TRUE);
    }
    return TRUE;
  }
  case TCM_DELETEITEM:
    if (int(wp) < 0 || int(wp) >= int(t->tabs.size())) return FALSE;
    t->tabs.erase(t->tabs.begin() + int(wp));
    if (t->cur >= int(t->tabs.size())) t->cur = int(t->tabs.size()) - 1;
    fitRow(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  case TCM_DELETEALLITEMS:
    t->tabs.clear();
    t->cur = t->focus = -1;
    fitRow(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  case TCM_GETITEMCOUNT: return LRESULT(t->tabs.size());
  default: return DefWindowProcW(h, m, wp, lp);
  }
}
} // namespace

LRESULT tabProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Tabs *t = lifecycle<Tabs>(h, m);
  if (!t) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
  case TCM_GETCURSEL: return t->cur;
  case TCM_SETCURSEL: { // the program's own change: no notifications
    int old = t->cur;
    if (int(wp) < 0 || int(wp) >= int(t->tabs.size())) return -1;
    select(h, t, int(wp));
    return old;
  }
  case TCM_GETCURFOCUS: return t->focus;
  case TCM_SETCURFOCUS: choose(h, t, int(wp)); return 0;
  case TCM_ADJUSTRECT:
    if (lp) adjust(h, t, wp != 0, reinterpret_cast<RECT *>(lp));
    return 0;
  case TCM_GETITEMRECT: {
    std::vector<RECT> rs = layout(h, t);
    if (!lp || int(wp) < 0 || int(wp) >= int(rs.size())) return FALSE;
    *reinterpret_cast<RECT *>(lp) = rs[wp];
    return TRUE;
  }
  case TCM_HITTEST: {
    auto *info = reinterpret_cast<TCHITTESTINFO *>(lp);
    if (!info) return -1;
    int i = hitTest(h, t, info->pt);
    info->flags = i >= 0 ? TCHT_ONITEM : TCHT_NOWHERE;
    return i;
  }
  case WM_SETFONT:
    t->font = reinterpret_cast<HFONT>(wp);
    fitRow(h, t);
    if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
    return 0;
  case WM_SIZE: fitRow(h, t); return 0;
  case WM_HSCROLL: // the arrows' new position
    if (reinterpret_cast<HWND>(lp) == t->arrows && LOWORD(wp) == SB_THUMBPOSITION) scrollTo(h, t, short(HIWORD(wp)));
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
  case WM_GETDLGCODE: return DLGC_WANTARROWS;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    t->focused = m == WM_SETFOCUS;
    invalidateTab(h, t, t->cur);
    return 0;
  case WM_LBUTTONDOWN: {
    int i = hitTest(h, t, POINT{xOf(lp), yOf(lp)});
    if (i >= 0) {
      if (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
      choose(h, t, i);
    }
    return 0;
  }
  case WM_KEYDOWN:
    notifyCode(h, TCN_KEYDOWN);
    if (wp == VK_LEFT) choose(h, t, t->cur - 1);
    else if (wp == VK_RIGHT) choose(h, t, t->cur + 1);
    return 0;
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, t, dc);
    EndPaint(h, &ps);
    return 0;
  }
  default: return itemMessages(h, t, m, wp, lp);
  }
}
} // namespace cc
