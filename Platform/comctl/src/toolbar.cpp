// Toolbars: a row of image and text buttons, separators, check and check-group buttons,
// drop-down buttons that tell the owner at the press (TBN_DROPDOWN), flat buttons that
// rise under the pointer.
#include "cc_common.h"

#include <algorithm>
#include <vector>

namespace cc {
namespace {

// Widths in pixels: a separator that gives none of its own, and the arrow part added to a split
// drop-down button.
constexpr int kSeparator = 8, kArrow = 14;
// The timer that runs while a button is hot, to notice the pointer leaving the window.
constexpr UINT_PTR kLeaveTimer = 1;

// One button as the owner described it, plus rect, which layout computes in client coordinates.
// Hit testing, painting and the rectangle queries all read rect, so a change to text, state, style
// or sizes needs a new layout before they agree with it.
struct Button {
  int image = -1;
  int command = 0;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = 0;
  DWORD_PTR data = 0;
  u16 text;
  RECT rect{};
};

// The toolbar's state. hot and pressed are indices into buttons, or -1 for none, and are not tied
// to a button's command, so inserting or erasing buttons changes what they refer to.
struct Toolbar {
  std::vector<Button> buttons;
  HIMAGELIST images = nullptr;
  int imageW = 16, imageH = 15;
  int buttonW = 0, buttonH = 0; // 0: from the image and text
  DWORD exStyle = 0;
  int hot = -1;
  int pressed = -1; // the button the left press went down on
  // Whether the pointer was on the pressed button at the last mouse move, so that moves which do
  // not cross its edge cause no redraw.
  bool pressInside = false;
  HFONT font = nullptr;
};

HFONT fontOf() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
bool flat(HWND h) { return styleOf(h) & TBSTYLE_FLAT; }
bool list(HWND h) { return styleOf(h) & TBSTYLE_LIST; }
bool dropsDown(const Button &b) { return b.style & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN); }
// Whether the button has a separate arrow part. Without the extended style, or with
// BTNS_WHOLEDROPDOWN, a drop-down button is a single area and a press anywhere on it drops the
// menu.
bool splitArrow(const Toolbar *t, const Button &b) {
  return (b.style & BTNS_DROPDOWN) && (t->exStyle & TBSTYLE_EX_DRAWDDARROWS) && !(b.style & BTNS_WHOLEDROPDOWN);
}

// Places the buttons left to right from x = 0 and stores their rectangles. It does not invalidate
// anything; callers that want the new arrangement drawn do so themselves.
void layout(HWND h, Toolbar *t) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  bool anyText = std::any_of(t->buttons.begin(), t->buttons.end(), [](const Button &b) { return !b.text.empty(); });
  // A set buttonH replaces the computed height. Otherwise text beside the image, or no text at
  // all, needs the taller of the two plus 7, and text under the image needs their sum plus 9:
  // image 15 and text 13 give 22 or 37. One button with text sets the height for the whole row.
  int height = t->buttonH ? t->buttonH
                          : (list(h) || !anyText ? std::max<int>(t->imageH, anyText ? tm.tmHeight : 0) + 7
                                                 : t->imageH + int(tm.tmHeight) + 9);
  int x = 0;
  for (Button &b : t->buttons) {
    if (b.state & TBSTATE_HIDDEN) {
      // An empty rectangle takes no room and PtInRect never matches it, so a hidden button cannot
      // be hit.
      b.rect = RECT{x, 0, x, 0};
      continue;
    }
    int w;
    if (b.style & BTNS_SEP) {
      w = b.image > 0 ? b.image : kSeparator; // a separator's image is its width
    } else {
      SIZE sz{0, 0};
      if (!b.text.empty())
        GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(b.text.c_str()), int(b.text.size()), &sz);
      // With a 16 wide image and text 30 wide, a list-style button is 16 + 30 + 4 + 7 = 57 wide,
      // and one with its text below is max(16, 30) + 7 = 37.
      w = list(h) ? t->imageW + (b.text.empty() ? 0 : int(sz.cx) + 4) + 7 : std::max<int>(t->imageW, sz.cx) + 7;
      // buttonW is a minimum, so longer text still widens the button, and BTNS_AUTOSIZE opts out
      // of it. The arrow's width is added afterwards, on top of the minimum.
      if (t->buttonW && !(b.style & BTNS_AUTOSIZE)) w = std::max(w, t->buttonW);
      if (splitArrow(t, b)) w += kArrow;
      else if (b.style & BTNS_WHOLEDROPDOWN) w += kArrow - 4;
    }
    b.rect = RECT{x, 2, x + w, 2 + height};
    x += w;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
}

// Returns the index of the button under a client point, or -1. Separators are passed over, and
// disabled buttons are still found, so callers check the state themselves.
int buttonAt(Toolbar *t, POINT p) {
  for (size_t i = 0; i < t->buttons.size(); ++i)
    if (!(t->buttons[i].style & BTNS_SEP) && PtInRect(&t->buttons[i].rect, p)) return int(i);
  return -1;
}

void redraw(HWND h, Toolbar *t, int i) {
  if (i >= 0 && i < int(t->buttons.size())) InvalidateRect(h, &t->buttons[size_t(i)].rect, TRUE);
}

void setHot(HWND h, Toolbar *t, int i) {
  // Mouse moves within one button end here, so the owner gets one TBN_HOTITEMCHANGE per change
  // rather than one per move.
  if (i == t->hot) return;
  int old = t->hot;
  // Stored before the notification, so an owner that answers it with TB_GETHOTITEM sees the new
  // button.
  t->hot = i;
  redraw(h, t, old);
  redraw(h, t, i);
  notifyCode(h, TBN_HOTITEMCHANGE);
  // Mouse moves stop arriving once the pointer is outside the window, so a 100 ms timer checks for
  // that in WM_TIMER while something is hot.
  if (i >= 0) SetTimer(h, kLeaveTimer, 100, nullptr);
  else KillTimer(h, kLeaveTimer);
}

// A click's effect on check buttons: a check button toggles, a check-group button is
// checked and its group's others unchecked.
void toggle(HWND h, Toolbar *t, int i) {
  Button &b = t->buttons[size_t(i)];
  // BTNS_CHECKGROUP is BTNS_CHECK and BTNS_GROUP together, so both bits are compared; testing for
  // any of them would take a plain check button for a group member.
  if ((b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
    // A group is the unbroken run of check-group buttons around i; a separator or any other kind
    // of button ends it. If 2 to 4 are such buttons and 3 is clicked, 2 and 4 are unchecked and 3
    // stays checked even if it already was.
    int first = i, last = i;
    auto inGroup = [&](int k) { return (t->buttons[size_t(k)].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP; };
    while (first > 0 && inGroup(first - 1)) --first;
    while (last + 1 < int(t->buttons.size()) && inGroup(last + 1)) ++last;
    for (int k = first; k <= last; ++k) {
      t->buttons[size_t(k)].state &= BYTE(~TBSTATE_CHECKED);
      redraw(h, t, k);
    }
    b.state |= TBSTATE_CHECKED;
  } else if (b.style & BTNS_CHECK) {
    b.state ^= TBSTATE_CHECKED;
  }
  redraw(h, t, i);
}

// Sends TBN_DROPDOWN to the parent and returns when the parent has handled it. iItem carries the
// command, not the index, and rcButton is in the toolbar's client coordinates.
void dropDown(HWND h, Toolbar *t, int i) {
  NMTOOLBARW nm{};
  nm.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), TBN_DROPDOWN};
  nm.iItem = t->buttons[size_t(i)].command;
  nm.rcButton = t->buttons[size_t(i)].rect;
  SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(nm.hdr.idFrom), reinterpret_cast<LPARAM>(&nm));
}

// Starts a press. A drop-down is dealt with completely here; any other enabled button is recorded
// in pressed and captures the mouse, and release finishes the click.
void press(HWND h, Toolbar *t, LPARAM lp) {
  POINT p{xOf(lp), yOf(lp)};
  int i = buttonAt(t, p);
  if (i < 0 || !(t->buttons[size_t(i)].state & TBSTATE_ENABLED)) return;
  Button &b = t->buttons[size_t(i)];
  // the drop-down part tells the owner at once; the owner shows its menu meanwhile
  bool arrowHit = splitArrow(t, b) && p.x >= b.rect.right - kArrow;
  if (dropsDown(b) && (arrowHit || !splitArrow(t, b))) {
    b.state |= TBSTATE_PRESSED;
    redraw(h, t, i);
    // Paints the pressed look now, because dropDown does not return until the owner is done and
    // the button should look pressed meanwhile.
    UpdateWindow(h);
    dropDown(h, t, i);
    b.state &= BYTE(~TBSTATE_PRESSED);
    redraw(h, t, i);
    // pressed was not set and the mouse not captured, so the button-up that follows sends no
    // WM_COMMAND.
    return;
  }
  t->pressed = i;
  t->pressInside = true;
  b.state |= TBSTATE_PRESSED;
  redraw(h, t, i);
  // With the capture, moves and the button-up reach this window even when the pointer is outside
  // it.
  SetCapture(h);
}

void release(HWND h, Toolbar *t, LPARAM lp) {
  if (t->pressed < 0) return;
  int i = t->pressed;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler would
  // otherwise treat this as a lost press.
  t->pressed = -1;
  ReleaseCapture();
  Button &b = t->buttons[size_t(i)];
  b.state &= BYTE(~TBSTATE_PRESSED);
  redraw(h, t, i);
  POINT p{xOf(lp), yOf(lp)};
  // released off the button, or on one disabled meanwhile: nothing happens
  if (buttonAt(t, p) != i || !(b.state & TBSTATE_ENABLED)) return;
  // Toggled before the command is sent, so an owner that asks for the check state while handling
  // it gets the new one.
  toggle(h, t, i);
  SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(WORD(b.command), BN_CLICKED), reinterpret_cast<LPARAM>(h));
}

// Draws a downward triangle from three one-pixel rows, 5, 3 and 1 pixels wide, centred on cx.
void drawArrow(HDC dc, int cx, int cy, bool enabled) {
  HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (int k = 0; k < 3; ++k) {
    RECT r{cx - 2 + k, cy - 1 + k, cx + 3 - k, cy + k};
    FillRect(dc, &r, ink);
  }
}

void paintButton(HWND h, Toolbar *t, HDC dc, int i) {
  const Button &b = t->buttons[size_t(i)];
  RECT r = b.rect;
  if (b.style & BTNS_SEP) {
    if (flat(h)) {
      RECT line{(r.left + r.right) / 2 - 1, r.top + 1, (r.left + r.right) / 2 + 1, r.bottom - 1};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    }
    return;
  }
  bool enabled = b.state & TBSTATE_ENABLED;
  // A checked button looks the same as a pressed one, and on a flat toolbar this look wins over
  // the raised hot edge.
  bool down = (b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
  bool hot = i == t->hot && enabled;
  RECT face = r;
  RECT arrow = r;
  if (splitArrow(t, b)) {
    face.right -= kArrow;
    arrow.left = face.right;
  }
  if (!flat(h)) {
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
    if (splitArrow(t, b)) DrawFrameControl(dc, &arrow, DFC_BUTTON, DFCS_BUTTONPUSH);
  } else if (down) {
    DrawEdge(dc, &face, BDR_SUNKENOUTER, BF_RECT);
  } else if (hot) {
    DrawEdge(dc, &face, BDR_RAISEDINNER, BF_RECT);
    if (splitArrow(t, b)) DrawEdge(dc, &arrow, BDR_RAISEDINNER, BF_RECT);
  }
  // The image and text move one pixel right and down with the face, while the arrow stays in
  // place.
  int shift = down ? 1 : 0;
  int ix = list(h) ? face.left + 4 : (face.left + face.right - t->imageW) / 2;
  if (t->images && b.image >= 0)
    ImageList_Draw(t->images, b.image, dc, ix + shift, face.top + 3 + shift, ILD_TRANSPARENT | (enabled ? 0 : ILD_BLEND50));
  if (!b.text.empty()) {
    RECT tr = list(h) ? RECT{ix + t->imageW + 4, face.top, face.right - 2, face.bottom}
                      : RECT{face.left + 2, face.top + t->imageH + 4, face.right - 2, face.bottom - 2};
    OffsetRect(&tr, shift, shift);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(b.text.c_str()), int(b.text.size()), &tr,
              (list(h) ? DT_LEFT | DT_VCENTER : DT_CENTER | DT_TOP) | DT_SINGLELINE |
                  ((b.style & BTNS_NOPREFIX) ? DT_NOPREFIX : 0));
  }
  if (dropsDown(b)) {
    // A split arrow is centred in its own part; otherwise it sits 7 pixels from the right edge, in
    // the room layout added.
    int ax = splitArrow(t, b) ? (arrow.left + arrow.right) / 2 : r.right - 7;
    drawArrow(dc, ax, (r.top + r.bottom) / 2, enabled);
  }
}

void paint(HWND h, Toolbar *t, HDC dc) {
  RECT rc = clientOf(h);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
  if (!(styleOf(h) & CCS_NODIVIDER)) {
    RECT top = rc;
    DrawEdge(dc, &top, EDGE_ETCHED, BF_TOP);
  }
  HGDIOBJ old = SelectObject(dc, fontOf());
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < t->buttons.size(); ++i)
    if (!(t->buttons[i].state & TBSTATE_HIDDEN)) paintButton(h, t, dc, int(i));
  SelectObject(dc, old);
}

// Finds the first button with this command, or -1; with duplicates, later ones are not reached by
// command.
int indexOf(Toolbar *t, int command) {
  for (size_t i = 0; i < t->buttons.size(); ++i)
    if (t->buttons[i].command == command) return int(i);
  return -1;
}

// Copies n buttons from the caller's array to position at, which is clamped to the row, keeping
// their order. wide tells whether the strings are UTF-16. It refuses a null array or a negative
// count and changes nothing then.
bool insert(HWND h, Toolbar *t, int at, const TBBUTTON *src, int n, bool wide) {
  if (!src || n < 0) return false;
  at = std::clamp(at, 0, int(t->buttons.size()));
  for (int k = 0; k < n; ++k) {
    Button b;
    b.image = src[k].iBitmap;
    b.command = src[k].idCommand;
    b.state = src[k].fsState;
    b.style = src[k].fsStyle;
    b.data = src[k].dwData;
    INT_PTR s = src[k].iString;
    // iString is read as a pointer only when it can be one; -1 and small integer values leave the
    // button without text.
    if (s != -1 && !IS_INTRESOURCE(reinterpret_cast<const void *>(s)))
      b.text = wide ? u16(reinterpret_cast<const char16_t *>(s)) : win32::toUtf16(reinterpret_cast<const char *>(s));
    t->buttons.insert(t->buttons.begin() + at + k, b);
  }
  layout(h, t);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Handles the messages that name a button by its command in wp. The lookup comes before the
// switch, so for other messages that end up here i means nothing and goes unused.
LRESULT stateMessages(HWND h, Toolbar *t, UINT m, WPARAM wp, LPARAM lp) {
  int i = indexOf(t, int(wp));
  auto flag = [&](BYTE bit, bool on) {
    if (i < 0) return FALSE;
    BYTE &s = t->buttons[size_t(i)].state;
    s = on ? BYTE(s | bit) : BYTE(s & ~bit);
    // Needed for TBSTATE_HIDDEN, which moves all the buttons after this one.
    layout(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  };
  switch (m) {
  case TB_ENABLEBUTTON: return flag(TBSTATE_ENABLED, LOWORD(lp) != 0);
  case TB_CHECKBUTTON: return flag(TBSTATE_CHECKED, LOWORD(lp) != 0);
  case TB_PRESSBUTTON: return flag(TBSTATE_PRESSED, LOWORD(lp) != 0);
  case TB_HIDEBUTTON: return flag(TBSTATE_HIDDEN, LOWORD(lp) != 0);
  case TB_ISBUTTONENABLED: return i >= 0 && (t->buttons[size_t(i)].state & TBSTATE_ENABLED);
  case TB_ISBUTTONCHECKED: return i >= 0 && (t->buttons[size_t(i)].state & TBSTATE_CHECKED);
  case TB_ISBUTTONPRESSED: return i >= 0 && (t->buttons[size_t(i)].state & TBSTATE_PRESSED);
  case TB_GETSTATE: return i >= 0 ? t->buttons[size_t(i)].state : -1;
  case TB_SETSTATE:
    if (i < 0) return FALSE;
    t->buttons[size_t(i)].state = BYTE(LOWORD(lp));
    layout(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  case TB_COMMANDTOINDEX: return i;
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

LRESULT toolbarMessages(HWND h, Toolbar *t, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case TB_BUTTONSTRUCTSIZE: return 0;
  case TB_ADDBUTTONSW:
  case TB_ADDBUTTONSA:
    return insert(h, t, int(t->buttons.size()), reinterpret_cast<const TBBUTTON *>(lp), int(wp), m == TB_ADDBUTTONSW);
  case TB_INSERTBUTTONW:
  case TB_INSERTBUTTONA:
    return insert(h, t, int(wp), reinterpret_cast<const TBBUTTON *>(lp), 1, m == TB_INSERTBUTTONW);
  case TB_DELETEBUTTON:
    if (wp >= t->buttons.size()) return FALSE;
    t->buttons.erase(t->buttons.begin() + long(wp));
    // The erase may have shifted the index or removed the hot button itself; the next mouse move
    // finds it again.
    t->hot = -1;
    layout(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  case TB_BUTTONCOUNT: return LRESULT(t->buttons.size());
  case TB_GETBUTTON: {
    auto *out = reinterpret_cast<TBBUTTON *>(lp);
    if (!out || wp >= t->buttons.size()) return FALSE;
    const Button &b = t->buttons[wp];
    *out = TBBUTTON{b.image, b.command, b.state, b.style, {}, b.data, -1};
    return TRUE;
  }
  case TB_GETITEMRECT:
    if (!lp || wp >= t->buttons.size()) return FALSE;
    *reinterpret_cast<RECT *>(lp) = t->buttons[wp].rect;
    return TRUE;
  // Takes a command in wp, where TB_GETITEMRECT above takes an index.
  case TB_GETRECT: {
    int i = indexOf(t, int(wp));
    if (!lp || i < 0) return FALSE;
    *reinterpret_cast<RECT *>(lp) = t->buttons[size_t(i)].rect;
    return TRUE;
  }
  case TB_SETIMAGELIST: {
    HIMAGELIST old = t->images;
    t->images = reinterpret_cast<HIMAGELIST>(lp);
    // Buttons are sized by the list's images; when the list is removed the last size stays in use.
    if (t->images) ImageList_GetIconSize(t->images, &t->imageW, &t->imageH);
    layout(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
  }
  case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(t->images);
  case TB_SETBITMAPSIZE: t->imageW = LOWORD(lp); t->imageH = HIWORD(lp); layout(h, t); return TRUE;
  case TB_SETBUTTONSIZE: t->buttonW = LOWORD(lp); t->buttonH = HIWORD(lp); layout(h, t); return TRUE;
  case TB_GETBUTTONSIZE: {
    int w = t->buttonW, ht = t->buttonH;
    if (!t->buttons.empty()) {
      w = t->buttons[0].rect.right - t->buttons[0].rect.left;
      ht = t->buttons[0].rect.bottom - t->buttons[0].rect.top;
    }
    return MAKELONG(w, ht);
  }
  case TB_AUTOSIZE: {
    layout(h, t);
    int ht = 0;
    // Bottoms include the 2 pixel top margin, so 22 high buttons give 24 and, with the 4 added
    // below, a window 28 high.
    for (const Button &b : t->buttons) ht = std::max<int>(ht, b.rect.bottom);
    if (!(styleOf(h) & CCS_NORESIZE)) {
      RECT pr;
      GetClientRect(GetParent(h), &pr);
      RECT me;
      GetWindowRect(h, &me);
      // SetWindowPos places a child in its parent's client coordinates, while GetWindowRect
      // answers in screen ones.
      MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT *>(&me), 2);
      bool align = !(styleOf(h) & CCS_NOPARENTALIGN);
      SetWindowPos(h, nullptr, align ? 0 : me.left, align ? 0 : me.top, align ? pr.right : me.right - me.left, ht + 4,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
  }
  case TB_SETEXTENDEDSTYLE: {
    DWORD old = t->exStyle;
    t->exStyle = DWORD(lp);
    // TBSTYLE_EX_DRAWDDARROWS decides which buttons have a split arrow, and so their widths.
    layout(h, t);
    InvalidateRect(h, nullptr, TRUE);
    return old;
  }
  case TB_GETEXTENDEDSTYLE: return t->exStyle;
  case TB_GETHOTITEM: return t->hot;
  case TB_SETHOTITEM: {
    int old = t->hot;
    // An index past the end clears the hot button, as -1 does.
    setHot(h, t, int(wp) < int(t->buttons.size()) ? int(wp) : -1);
    return old;
  }
  default: return stateMessages(h, t, m, wp, lp);
  }
}

} // namespace

// The window procedure handles mouse, timer and painting, and passes the rest on to
// toolbarMessages, then stateMessages, then DefWindowProcW. Without a Toolbar from lifecycle,
// messages go straight to the default.
LRESULT toolbarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Toolbar *t = lifecycle<Toolbar>(h, m);
  if (!t) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
  case WM_LBUTTONDOWN:
  // The second press of a quick pair arrives as a double click, and counts as a press like the
  // first.
  case WM_LBUTTONDBLCLK: press(h, t, lp); return 0;
  case WM_LBUTTONUP: release(h, t, lp); return 0;
  case WM_MOUSEMOVE: {
    POINT p{xOf(lp), yOf(lp)};
    int i = buttonAt(t, p);
    if (t->pressed >= 0) {
      // a held button shows pressed only while the pointer is on it
      bool inside = i == t->pressed;
      if (inside != t->pressInside) {
        t->pressInside = inside;
        BYTE &s = t->buttons[size_t(t->pressed)].state;
        s = inside ? BYTE(s | TBSTATE_PRESSED) : BYTE(s & ~TBSTATE_PRESSED);
        redraw(h, t, t->pressed);
      }
    } else if (flat(h)) {
      setHot(h, t, i);
    }
    return 0;
  }
  case WM_TIMER:
    if (wp == kLeaveTimer) {
      POINT p;
      GetCursorPos(&p);
      // WindowFromPoint also notices another window lying over the toolbar, not just the pointer
      // leaving its rectangle.
      if (WindowFromPoint(p) != h) setHot(h, t, -1);
    }
    return 0;
  case WM_CAPTURECHANGED:
    // The capture was lost with the button still held, so the press is dropped without a command.
    // After a normal release pressed is already -1 and nothing happens here.
    if (t->pressed >= 0) {
      t->buttons[size_t(t->pressed)].state &= BYTE(~TBSTATE_PRESSED);
      redraw(h, t, t->pressed);
      t->pressed = -1;
    }
    return 0;
  case WM_SETFONT: t->font = reinterpret_cast<HFONT>(wp); layout(h, t); return 0;
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, t, dc);
    EndPaint(h, &ps);
    return 0;
  }
  default: return toolbarMessages(h, t, m, wp, lp);
  }
}

} // namespace cc
