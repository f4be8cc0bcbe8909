// "Button": push buttons, check boxes, radio buttons and group boxes in the classic look,
// with the mouse and Space handling of a real button.
#include "ctl_internal.h"

namespace ctl {
namespace {

// Per-window state, created on WM_NCCREATE and deleted on WM_NCDESTROY. The button type is not
// kept here: it is read from the window style each time, so a BM_SETSTYLE takes effect at once.
struct Button {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  bool mousePress = false; // a left press that started on the button is held
  bool keyPress = false;   // Space is held down on the button
  // Borrowed, like image below: both handles are stored as given and nothing here deletes them, so
  // they must outlive their use by the button.
  HFONT font = nullptr;
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
};

UINT typeOf(HWND h) { return UINT(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; }
bool isCheck(UINT t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool isRadio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool isPush(UINT t) { return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_USERBUTTON || t == BS_PUSHBOX; }
// Check boxes and radio buttons with BS_PUSHLIKE look like push buttons but still behave by their
// own type; only the painting asks this.
bool pushLike(HWND h) {
  UINT t = typeOf(h);
  return isPush(t) || ((isCheck(t) || isRadio(t)) && (GetWindowLongW(h, GWL_STYLE) & BS_PUSHLIKE));
}

// Only invalidates, without erasing, so several state changes in a row end in one WM_PAINT.
void redraw(HWND h) { InvalidateRect(h, nullptr, FALSE); }

void setPushed(HWND h, Button *b, bool pushed) {
  // Every mouse move during a press comes through here, so an unchanged state must not cause a
  // repaint.
  if (b->pushed == pushed) return;
  b->pushed = pushed;
  redraw(h);
}

// Single point of change for the check state, used by clicks and BM_SETCHECK alike. Types that
// hold no check ignore it.
void setCheck(HWND h, Button *b, UINT check) {
  UINT t = typeOf(h);
  if (!isCheck(t) && !isRadio(t)) return;
  // Values the type cannot hold become a plain check: 2 on a two-state box gives 1, and so does 5
  // on any type.
  if (check > BST_INDETERMINATE || (check == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE))
    check = check ? BST_CHECKED : BST_UNCHECKED;
  if (b->check == check) return;
  b->check = check;
  // a checked radio button is the one its group reaches by Tab
  if (isRadio(t)) {
    LONG st = GetWindowLongW(h, GWL_STYLE);
    // Unchecking removes the tab stop again, so as the check moves through a group the tab stop
    // moves with it.
    SetWindowLongW(h, GWL_STYLE, check ? (st | WS_TABSTOP) : (st & ~LONG(WS_TABSTOP)));
  }
  redraw(h);
}

// An auto radio button takes the check from the other auto radio buttons of its group.
void checkInGroup(HWND h, Button *b) {
  HWND parent = GetParent(h);
  // GetNextDlgGroupItem wraps round, so the walk ends on coming back to h. Without a parent there
  // is no group to walk and the button just checks itself.
  for (HWND c = parent ? GetNextDlgGroupItem(parent, h, FALSE) : nullptr; c && c != h;
       c = GetNextDlgGroupItem(parent, c, FALSE))
    if (typeOf(c) == BS_AUTORADIOBUTTON) SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
  setCheck(h, b, BST_CHECKED);
}

// What a completed click does before the parent hears of it.
void clicked(HWND h, Button *b) {
  switch (typeOf(h)) {
  case BS_AUTOCHECKBOX: setCheck(h, b, b->check ? BST_UNCHECKED : BST_CHECKED); break;
  // Cycles 0, 1, 2, 0: unchecked, checked, indeterminate.
  case BS_AUTO3STATE: setCheck(h, b, (b->check + 1) % 3); break;
  case BS_AUTORADIOBUTTON: checkInGroup(h, b); break;
  default: break;
  }
  // Comes after the state change, so a parent that asks for the check now reads the new value. It
  // is also the last step because the parent may destroy the button in its handler; callers
  // likewise must not touch b after clicked returns.
  notifyParent(h, BN_CLICKED);
}

UINT dlgCode(HWND h) {
  UINT t = typeOf(h);
  if (t == BS_GROUPBOX) return DLGC_STATIC;
  if (isRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  // Must precede the isPush test, which also accepts BS_DEFPUSHBUTTON and would report it as an
  // ordinary push button.
  if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (isPush(t)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  return DLGC_BUTTON;
}

// The text (or image) of a button inside r.
void drawLabel(HWND h, Button *b, HDC dc, RECT r, UINT format, bool enabled) {
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  if ((style & BS_ICON) && b->image && b->imageType == IMAGE_ICON) {
    ICONINFO ii{};
    BITMAP bm{};
    int cx = 32, cy = 32;
    // GetIconInfo hands out copies of the bitmaps, which are deleted below whether or not the size
    // could be read. If it fails, the 32 by 32 default stands.
    if (GetIconInfo(static_cast<HICON>(b->image), &ii)) {
      if (GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm)) {
        cx = bm.bmWidth;
        // A monochrome icon has only a mask bitmap with its two halves stacked, so a 32 by 64 mask
        // means an icon 32 high.
        cy = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
      }
      if (ii.hbmColor) DeleteObject(ii.hbmColor);
      if (ii.hbmMask) DeleteObject(ii.hbmMask);
    }
    DrawIconEx(dc, (r.left + r.right - cx) / 2, (r.top + r.bottom - cy) / 2, static_cast<HICON>(b->image), cx, cy, 0,
               nullptr, DI_NORMAL);
    return;
  }
  if (uiState(h) & UISF_HIDEACCEL) format |= DT_HIDEPREFIX;
  u16 text = windowText(h);
  SetBkMode(dc, TRANSPARENT);
  if (!enabled) {
    // the classic engraved look: a highlight copy one pixel down and right
    OffsetRect(&r, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    drawText(dc, text, &r, format);
    OffsetRect(&r, -1, -1);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  }
  drawText(dc, text, &r, format);
}

UINT alignment(DWORD style, UINT fallback) {
  UINT f = 0;
  // BS_CENTER is BS_LEFT and BS_RIGHT combined, so the mask yields exactly these cases; no bit set
  // means the caller's default, centred for push buttons and left for check boxes.
  switch (style & BS_CENTER) {
  case BS_LEFT: f |= DT_LEFT; break;
  case BS_RIGHT: f |= DT_RIGHT; break;
  case BS_CENTER: f |= DT_CENTER; break;
  default: f |= fallback; break;
  }
  // DT_VCENTER works only together with DT_SINGLELINE, so wrapped text starts at the top.
  if (style & BS_MULTILINE) f |= DT_WORDBREAK;
  else f |= DT_SINGLELINE | DT_VCENTER;
  return f;
}

void paintPush(HWND h, Button *b, HDC dc, RECT rc, bool enabled) {
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  HBRUSH bg = controlColors(h, dc, WM_CTLCOLORBTN);
  FillRect(dc, &rc, bg);
  // A push-like check box or radio button stays down while checked, not just while pressed.
  bool down = b->pushed || (!isPush(typeOf(h)) && b->check);
  if (typeOf(h) == BS_DEFPUSHBUTTON) {
    FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
    // Everything after this is laid out inside the default button's black frame, so its face is
    // one pixel smaller on each side.
    InflateRect(&rc, -1, -1);
  }
  RECT face = rc;
  if (down && typeOf(h) == BS_DEFPUSHBUTTON) {
    FrameRect(dc, &face, GetSysColorBrush(COLOR_BTNSHADOW));
    InflateRect(&face, -1, -1);
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
  } else {
    DrawFrameControl(dc, &face, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0) | ((style & BS_FLAT) ? DFCS_FLAT : 0));
  }
  RECT text = rc;
  InflateRect(&text, -2, -2);
  if (down) OffsetRect(&text, 1, 1);
  // Set after controlColors so that it replaces any text colour left in the DC by that call.
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  drawLabel(h, b, dc, text, alignment(style, DT_CENTER), enabled);
  if (b->focused && !(uiState(h) & UISF_HIDEFOCUS)) {
    RECT f = rc;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

void paintCheck(HWND h, Button *b, HDC dc, RECT rc, bool enabled) {
  const int box = 13;
  DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
  HBRUSH bg = controlColors(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &rc, bg);
  HFONT old = static_cast<HFONT>(SelectObject(dc, fontOr(b->font)));
  bool left = style & BS_LEFTTEXT;
  // In a button 20 high the box runs from 3 to 16. With a width of 100 it takes 0 to 13 and the
  // text starts at 17; with BS_LEFTTEXT it takes 87 to 100 and the text ends at 83.
  int top = (rc.top + rc.bottom - box) / 2;
  RECT boxRect{left ? rc.right - box : rc.left, top, left ? rc.right : rc.left + box, top + box};
  UINT state = (isRadio(typeOf(h)) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | (b->check ? DFCS_CHECKED : 0) |
               (b->pushed ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE) | ((style & BS_FLAT) ? DFCS_FLAT : 0);
  DrawFrameControl(dc, &boxRect, DFC_BUTTON, state);
  RECT text = rc;
  if (left) text.right -= box + 4;
  else text.left += box + 4;
  drawLabel(h, b, dc, text, alignment(style, DT_LEFT), enabled);
  if (b->focused && !(uiState(h) & UISF_HIDEFOCUS)) {
    RECT calc = text;
    u16 t = windowText(h);
    drawText(dc, t, &calc, DT_CALCRECT | DT_SINGLELINE);
    int height = calc.bottom - calc.top;
    // The focus rectangle hugs the measured text instead of the whole area, one pixel out on each
    // side and no wider than the text area. Text 16 high in a button 20 high gives 1 to 19.
    RECT f{text.left - 1, (rc.top + rc.bottom - height) / 2 - 1, std::min(calc.right, text.right) + 1,
           (rc.top + rc.bottom + height) / 2 + 1};
    if (!t.empty()) DrawFocusRect(dc, &f);
  }
  SelectObject(dc, old);
}

void paintGroup(HWND h, Button *b, HDC dc, RECT rc, bool enabled) {
  HBRUSH bg = controlColors(h, dc, WM_CTLCOLORSTATIC);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT frame = rc;
  // The top edge runs through the middle of the caption: with a text height of 16 it lies at 8.
  // This relies on paint having selected the font already.
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  u16 text = windowText(h);
  if (text.empty()) return;
  RECT t{rc.left + 9, rc.top, rc.right - 9, rc.top + tm.tmHeight};
  RECT calc = t;
  drawText(dc, text, &calc, DT_CALCRECT | DT_SINGLELINE);
  // A long caption is cut off 9 pixels before the right side, so the frame's corner stays visible.
  t.right = std::min(t.right, calc.right);
  RECT back{t.left - 2, t.top, t.right + 2, t.bottom};
  // Wipes the edge behind the caption, with 2 pixels to spare on both sides; the text is drawn
  // transparent and the line would otherwise run through it.
  FillRect(dc, &back, bg);
  drawLabel(h, b, dc, t, DT_LEFT | DT_SINGLELINE | DT_TOP, enabled);
}

void paint(HWND h, Button *b, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  bool enabled = IsWindowEnabled(h);
  HFONT old = static_cast<HFONT>(SelectObject(dc, fontOr(b->font)));
  UINT t = typeOf(h);
  if (t == BS_GROUPBOX) paintGroup(h, b, dc, rc, enabled);
  else if (pushLike(h)) paintPush(h, b, dc, rc, enabled);
  else if (isCheck(t) || isRadio(t)) paintCheck(h, b, dc, rc, enabled);
  // owner-drawn buttons are not drawn here
  SelectObject(dc, old);
}

LRESULT mouse(HWND h, Button *b, UINT m, LPARAM lp) {
  switch (m) {
  case WM_LBUTTONDOWN:
  // The second press of a double click arrives as this message, so treating it as a press makes
  // fast clicking count each time.
  case WM_LBUTTONDBLCLK:
    if (GetFocus() != h) SetFocus(h);
    // With the capture, moves and the release reach the button even outside it, so dragging off
    // raises it and dragging back presses it again.
    SetCapture(h);
    b->mousePress = true;
    setPushed(h, b, true);
    return 0;
  case WM_MOUSEMOVE:
    if (b->mousePress && GetCapture() == h) setPushed(h, b, pointIn(h, lp));
    return 0;
  case WM_LBUTTONUP: {
    if (!b->mousePress) return 0;
    // Read before setPushed clears the flag. A release outside the button ends the press without a
    // click.
    bool inside = pointIn(h, lp) && b->pushed;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight away; that handler
    // then finds no press to cancel.
    b->mousePress = false;
    setPushed(h, b, false);
    ReleaseCapture();
    if (inside) clicked(h, b);
    return 0;
  }
  default: return 0;
  }
}

LRESULT keys(HWND h, Button *b, UINT m, WPARAM wp, LPARAM lp) {
  if (wp != VK_SPACE) return DefWindowProcW(h, m, wp, lp);
  // keyPress filters out the auto-repeat of a held Space, and a Space during a mouse press is
  // ignored.
  if (m == WM_KEYDOWN && !b->keyPress && !b->mousePress) {
    b->keyPress = true;
    setPushed(h, b, true);
  } else if (m == WM_KEYUP && b->keyPress) {
    b->keyPress = false;
    setPushed(h, b, false);
    clicked(h, b);
  }
  return 0;
}

LRESULT buttonMessages(HWND h, Button *b, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case BM_GETCHECK: return b->check;
  case BM_SETCHECK: setCheck(h, b, UINT(wp)); return 0;
  case BM_GETSTATE:
    // The check fills the low two bits and the flags lie above it: checked and focused gives 1 + 8
    // = 9.
    return b->check | (b->pushed ? BST_PUSHED : 0) | (b->focused ? BST_FOCUS : 0);
  case BM_SETSTATE: setPushed(h, b, wp != 0); return 0;
  case BM_SETSTYLE: {
    LONG st = GetWindowLongW(h, GWL_STYLE);
    // Replaces just the low word, which holds the BS_ bits; the WS_ bits above, including the tab
    // stop, survive.
    SetWindowLongW(h, GWL_STYLE, (st & ~LONG(0xFFFF)) | LONG(wp & 0xFFFF));
    if (LOWORD(lp)) redraw(h);
    return 0;
  }
  case BM_CLICK:
    // Disabled windows get no mouse or keyboard input, but this message can still be sent to them.
    if (!IsWindowEnabled(h)) return 0;
    setPushed(h, b, true);
    setPushed(h, b, false);
    clicked(h, b);
    return 0;
  case BM_GETIMAGE: return wp == b->imageType ? reinterpret_cast<LRESULT>(b->image) : 0;
  case BM_SETIMAGE: {
    if (wp != IMAGE_ICON && wp != IMAGE_BITMAP) return 0;
    // The previous handle is returned only if it was of the same type; a change of type returns
    // null.
    HANDLE old = b->imageType == wp ? b->image : nullptr;
    b->image = reinterpret_cast<HANDLE>(lp);
    b->imageType = UINT(wp);
    redraw(h);
    return reinterpret_cast<LRESULT>(old);
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

} // namespace

LRESULT buttonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Button *b = stateOf<Button>(h);
  if (!b) {
    // Messages that come before WM_NCCREATE or after the state is gone get default handling, so
    // the code below can count on b.
    if (m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    setState(h, b = new Button);
  }
  switch (m) {
  case WM_NCDESTROY:
    // Detached before the delete, so that a message arriving later cannot find the freed state.
    setState<Button>(h, nullptr);
    delete b;
    return DefWindowProcW(h, m, wp, lp);
  case WM_GETDLGCODE: return dlgCode(h);
  case WM_SETFONT:
    b->font = reinterpret_cast<HFONT>(wp);
    if (LOWORD(lp)) redraw(h);
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(b->font);
  case WM_SETTEXT:
  case WM_ENABLE: {
    // The default handling stores the new text first, so the repaint shows it.
    LRESULT r = DefWindowProcW(h, m, wp, lp);
    redraw(h);
    return r;
  }
  case WM_UPDATEUISTATE: {
    LRESULT r = DefWindowProcW(h, m, wp, lp);
    redraw(h);
    return r;
  }
  case WM_ERASEBKGND: return 1; // painting covers the whole button
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, b, dc);
    EndPaint(h, &ps);
    return 0;
  }
  case WM_SETFOCUS:
    b->focused = true;
    redraw(h);
    if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) notifyParent(h, BN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    b->focused = false;
    // The key-up will go to the window that gets the focus, so the press is dropped here without a
    // click; otherwise the button would stay down.
    if (b->keyPress) {
      b->keyPress = false;
      setPushed(h, b, false);
    }
    redraw(h);
    if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) notifyParent(h, BN_KILLFOCUS);
    return 0;
  case WM_CAPTURECHANGED:
    // Still set only when the capture was lost in mid-press, for example to another window; the
    // press then ends without a click.
    if (b->mousePress) {
      b->mousePress = false;
      setPushed(h, b, false);
    }
    return 0;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
  case WM_MOUSEMOVE:
  case WM_LBUTTONUP:
    if (typeOf(h) == BS_GROUPBOX) return DefWindowProcW(h, m, wp, lp);
    return mouse(h, b, m, lp);
  case WM_NCHITTEST:
    // a group box lets the mouse through to what it frames
    if (typeOf(h) == BS_GROUPBOX) return HTTRANSPARENT;
    return DefWindowProcW(h, m, wp, lp);
  case WM_KEYDOWN:
  case WM_KEYUP: return keys(h, b, m, wp, lp);
  default: return buttonMessages(h, b, m, wp, lp);
  }
}

} // namespace ctl
