// Tab controls: a row of tabs over a display area; the owner may refuse a change of tab
// (TCN_SELCHANGING answers TRUE) and hears of the change (TCN_SELCHANGE).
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
  HFONT font = nullptr;
  bool focused = false;
};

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

// The tabs' rectangles, left to right along the top (the selected one stands out by 2).
std::vector<RECT> layout(HWND h, Tabs *t) {
  std::vector<RECT> out;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf(t));
  int x = 2, row = rowHeight(h, t);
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
  FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
  int row = rowHeight(h, t);
  RECT body{rc.left, row + 2, rc.right, rc.bottom};
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT | BF_SOFT);
  HGDIOBJ old = SelectObject(dc, fontOf(t));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  std::vector<RECT> rs = layout(h, t);
  for (size_t i = 0; i < rs.size(); ++i) {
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
    if (set) InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  }
  case TCM_DELETEITEM:
    if (int(wp) < 0 || int(wp) >= int(t->tabs.size())) return FALSE;
    t->tabs.erase(t->tabs.begin() + int(wp));
    if (t->cur >= int(t->tabs.size())) t->cur = int(t->tabs.size()) - 1;
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  case TCM_DELETEALLITEMS:
    t->tabs.clear();
    t->cur = t->focus = -1;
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
    auto *pt = reinterpret_cast<const POINT *>(lp); // TCHITTESTINFO starts with the point
    if (!pt) return -1;
    std::vector<RECT> rs = layout(h, t);
    for (size_t i = 0; i < rs.size(); ++i)
      if (PtInRect(&rs[i], *pt)) return LRESULT(i);
    return -1;
  }
  case WM_SETFONT:
    t->font = reinterpret_cast<HFONT>(wp);
    if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
  case WM_GETDLGCODE: return DLGC_WANTARROWS;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    t->focused = m == WM_SETFOCUS;
    invalidateTab(h, t, t->cur);
    return 0;
  case WM_LBUTTONDOWN: {
    POINT p{xOf(lp), yOf(lp)};
    std::vector<RECT> rs = layout(h, t);
    for (size_t i = 0; i < rs.size(); ++i)
      if (PtInRect(&rs[i], p)) {
        if (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
        choose(h, t, int(i));
        break;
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
