// "Static": labels, icons, bitmaps, filled and framed rectangles and etched lines.
#include "ctl_internal.h"

namespace ctl {
namespace {

// Shows a label, an image or a plain shape, chosen by the type bits of the window style.
// staticProc() creates this state at WM_NCCREATE and frees it at WM_NCDESTROY; the messages in
// between store a font or an image in it and invalidate, and paint() reads it back. Neither handle
// is owned: the control does not delete them, and setImage() hands the former image back to the
// caller.
struct Static {
  HFONT font = nullptr;
  HANDLE image = nullptr;
};

// The type is a number within the masked bits, not a set of flags, so it is compared with == or as
// a range and never tested with &.
UINT typeOf(HWND h) { return UINT(GetWindowLongW(h, GWL_STYLE)) & SS_TYPEMASK; }
bool isImage(UINT t) { return t == SS_ICON || t == SS_BITMAP; }

// Gives 0 by 0 for no image or one that cannot be read. The style, not the handle, decides whether
// it is taken as a bitmap or an icon.
SIZE imageSize(HWND h, HANDLE image) {
  SIZE s{0, 0};
  if (!image) return s;
  BITMAP bm{};
  if (typeOf(h) == SS_BITMAP) {
    if (GetObjectW(image, sizeof bm, &bm)) s = SIZE{bm.bmWidth, bm.bmHeight};
    return s;
  }
  ICONINFO ii{};
  if (!GetIconInfo(static_cast<HICON>(image), &ii)) return s;
  // An icon without a colour bitmap keeps two masks stacked in one, so a mask of 32 x 64 means an
  // icon of 32 x 32.
  if (GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm))
    s = SIZE{bm.bmWidth, ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
  // GetIconInfo makes copies of both bitmaps, and they leak unless deleted here.
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return s;
}

// An icon or bitmap static takes the image's size unless it centres the image.
HANDLE setImage(HWND h, Static *s, HANDLE image) {
  HANDLE old = s->image;
  s->image = image;
  // Removing the image with a null handle leaves the window at its size.
  if (image && !(GetWindowLongW(h, GWL_STYLE) & SS_CENTERIMAGE)) {
    SIZE sz = imageSize(h, image);
    SetWindowPos(h, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(h, nullptr, TRUE);
  return old;
}

void paintImage(HWND h, Static *s, HDC dc, RECT rc) {
  if (!s->image) return;
  SIZE sz = imageSize(h, s->image);
  int x = rc.left, y = rc.top;
  if (GetWindowLongW(h, GWL_STYLE) & SS_CENTERIMAGE) {
    x = (rc.left + rc.right - sz.cx) / 2;
    y = (rc.top + rc.bottom - sz.cy) / 2;
  }
  if (typeOf(h) == SS_ICON) {
    DrawIconEx(dc, x, y, static_cast<HICON>(s->image), sz.cx, sz.cy, 0, nullptr, DI_NORMAL);
    return;
  }
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, s->image);
  BitBlt(dc, x, y, sz.cx, sz.cy, mem, 0, 0, SRCCOPY);
  // The bitmap has to leave the memory DC before the DC goes, since it can be selected into only
  // one DC at a time.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void paintText(HWND h, Static *s, HDC dc, RECT rc) {
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  UINT t = typeOf(h);
  UINT format = DT_EXPANDTABS;
  if (t == SS_CENTER) format |= DT_CENTER | DT_WORDBREAK;
  else if (t == SS_RIGHT) format |= DT_RIGHT | DT_WORDBREAK;
  else if (t == SS_SIMPLE || t == SS_LEFTNOWORDWRAP) format |= DT_LEFT | DT_SINGLELINE;
  else format |= DT_LEFT | DT_WORDBREAK;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // Vertical centring works on a single line only, so word wrap is taken out: a left label with
  // SS_CENTERIMAGE becomes one line in the middle. The ellipsis below needs a single line for the
  // same reason.
  if (style & SS_CENTERIMAGE) format = (format & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  if (style & SS_ENDELLIPSIS) format = (format & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_END_ELLIPSIS;
  if (uiState(h) & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;
  HFONT old = static_cast<HFONT>(SelectObject(dc, fontOr(s->font)));
  SetBkMode(dc, TRANSPARENT);
  // Comes after paint() has called controlColors(), so a disabled label is grey whatever text
  // colour was set there.
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  u16 text = windowText(h);
  drawText(dc, text, &rc, format);
  SelectObject(dc, old);
}

void paintShape(HWND h, HDC dc, RECT rc) {
  switch (typeOf(h)) {
  case SS_BLACKRECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
  case SS_GRAYRECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
  case SS_WHITERECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW)); break;
  case SS_BLACKFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
  case SS_GRAYFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW)); break;
  case SS_WHITEFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW)); break;
  case SS_ETCHEDHORZ: DrawEdge(dc, &rc, EDGE_ETCHED, BF_TOP | BF_BOTTOM); break;
  case SS_ETCHEDVERT: DrawEdge(dc, &rc, EDGE_ETCHED, BF_LEFT | BF_RIGHT); break;
  case SS_ETCHEDFRAME: DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT); break;
  default: break;
  }
}

void paint(HWND h, Static *s, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  UINT t = typeOf(h);
  // Both tests rely on the style values being consecutive: the filled rectangles and frames form
  // one run, the etched types another.
  bool shape = (t >= SS_BLACKRECT && t <= SS_WHITEFRAME) || (t >= SS_ETCHEDHORZ && t <= SS_ETCHEDFRAME);
  // Filled rectangles cover their area and need no background. Plain frames get none either, so
  // their inside keeps what was there; etched types, images and text are painted over the brush
  // from controlColors().
  if (!shape || t >= SS_ETCHEDHORZ) {
    HBRUSH bg = controlColors(h, dc, WM_CTLCOLORSTATIC);
    if (!(t >= SS_BLACKFRAME && t <= SS_WHITEFRAME)) FillRect(dc, &rc, bg);
  }
  if (shape) paintShape(h, dc, rc);
  else if (isImage(t)) paintImage(h, s, dc, rc);
  else paintText(h, s, dc, rc);
}

// An icon static names its icon by text: a resource of the creating module.
void iconFromText(HWND h, Static *s, LPCWSTR name) {
  if (!name) return;
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(h, GWLP_HINSTANCE));
  HICON icon = nullptr;
  // A first character of 0xFFFF means that the next one is a resource number: 0xFFFF followed by
  // 101 loads icon 101. Empty text, or an icon that does not load, leaves the present image in
  // place.
  if (name[0] == 0xFFFF) icon = LoadIconW(inst, MAKEINTRESOURCEW(name[1]));
  else if (name[0]) icon = LoadIconW(inst, name);
  if (icon) setImage(h, s, icon);
}

} // namespace

LRESULT staticProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Static *s = stateOf<Static>(h);
  if (!s) {
    if (m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    setState(h, s = new Static);
    // Done at WM_NCCREATE, before the frame is first measured, so that the edge counts in the
    // client size from the start.
    if (GetWindowLongW(h, GWL_STYLE) & SS_SUNKEN)
      SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | LONG(WS_EX_STATICEDGE));
  }
  switch (m) {
  case WM_NCDESTROY:
    setState<Static>(h, nullptr);
    delete s;
    return DefWindowProcW(h, m, wp, lp);
  case WM_CREATE:
    if (typeOf(h) == SS_ICON) iconFromText(h, s, reinterpret_cast<CREATESTRUCTW *>(lp)->lpszName);
    return 0;
  case WM_NCHITTEST:
    // a label lets the mouse through unless it reports clicks
    return (GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    if (GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) notifyParent(h, m == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
    return 0;
  case WM_GETDLGCODE: return DLGC_STATIC;
  case WM_SETFONT:
    s->font = reinterpret_cast<HFONT>(wp);
    if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
  case WM_SETTEXT: {
    // The text only names the icon here. It is not passed on to DefWindowProcW, so the window text
    // stays as it was, and the answer is TRUE even if no icon was found.
    if (typeOf(h) == SS_ICON) {
      iconFromText(h, s, reinterpret_cast<LPCWSTR>(lp));
      return TRUE;
    }
    LRESULT r = DefWindowProcW(h, m, wp, lp);
    InvalidateRect(h, nullptr, TRUE);
    return r;
  }
  case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
  // paint() lays the background itself, so a separate erase would only flicker.
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, s, dc);
    EndPaint(h, &ps);
    return 0;
  }
  // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam. The image kind that
  // STM_SETIMAGE has in wParam is not read, because the window style decides it.
  case STM_SETICON: return reinterpret_cast<LRESULT>(setImage(h, s, reinterpret_cast<HANDLE>(wp)));
  case STM_GETICON: return reinterpret_cast<LRESULT>(s->image);
  case STM_SETIMAGE: return reinterpret_cast<LRESULT>(setImage(h, s, reinterpret_cast<HANDLE>(lp)));
  case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

} // namespace ctl
