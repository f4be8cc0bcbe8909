// Up-down controls: two arrows that step a position within a range (wrapping if asked),
// ask the owner first (UDN_DELTAPOS), tell it with WM_VSCROLL / WM_HSCROLL, and keep a
// buddy window's text in step.
#include "cc_common.h"

#include <algorithm>
#include <cstdlib>

namespace cc {
namespace {
// Steps a number up or down within a range and keeps a neighbouring window's text matching it.
// Clicks, keys on the control and arrow keys caught in the buddy by buddyKeys all end in stepBy,
// which asks the parent, applies the limits, stores the result, rewrites the buddy and then
// notifies. With UDS_SETBUDDYINT the buddy's text is read back first, so a number typed there
// becomes the starting point. setBuddy replaces the buddy's window procedure when UDS_ARROWKEYS is
// set and must put it back before this control goes away.
struct UpDown {
  int lower = 100, upper = 0; // the classic default: up goes towards 0
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  WNDPROC buddyProc = nullptr;
  int pressed = 0; // +1 the up arrow, -1 the down arrow
};

bool horizontal(HWND h) { return styleOf(h) & UDS_HORZ; }
// The range may run backwards, as the default 100 to 0 does, so limits are checked with lo and hi;
// which end is upper matters only for the direction of a step.
int lo(const UpDown *u) { return std::min(u->lower, u->upper); }
int hi(const UpDown *u) { return std::max(u->lower, u->upper); }

std::u16string formatPos(HWND h, const UpDown *u) {
  char buf[40];
  // Hexadecimal shows the unsigned bits, so -1 reads 0xFFFFFFFF.
  if (u->base == 16) std::snprintf(buf, sizeof buf, "0x%X", unsigned(u->pos));
  else std::snprintf(buf, sizeof buf, "%d", u->pos);
  std::string s = buf;
  if (u->base != 16 && !(styleOf(h) & UDS_NOTHOUSANDS)) {
    // thousands separators from the locale
    char sep[8] = ",";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, sizeof sep);
    // The sign is not counted, so -123 gets no separator. Working from the right keeps the
    // remaining indexes valid: 1234567 becomes 1234,567 and then 1,234,567.
    size_t digits = s.size() - (s[0] == '-' ? 1 : 0);
    for (size_t i = s.size(); digits > 3; digits -= 3) {
      i -= 3;
      s.insert(i, sep);
    }
  }
  return win32::toUtf16(s);
}

void showInBuddy(HWND h, UpDown *u) {
  if (u->buddy && (styleOf(h) & UDS_SETBUDDYINT))
    SetWindowTextW(u->buddy, reinterpret_cast<LPCWSTR>(formatPos(h, u).c_str()));
}

// The buddy's number, when it holds one (separators allowed).
bool readBuddy(UpDown *u, int *out) {
  if (!u->buddy) return false;
  char16_t buf[64] = {};
  GetWindowTextW(u->buddy, reinterpret_cast<LPWSTR>(buf), 64);
  std::string s;
  // Other characters are dropped, so 1,234 reads as 1234. The x stays in base 16 because strtol
  // accepts a 0x prefix.
  for (char16_t *c = buf; *c; ++c)
    if ((*c >= u'0' && *c <= u'9') || *c == u'-' || (u->base == 16 && ((*c >= u'a' && *c <= u'f') || (*c >= u'A' && *c <= u'F') || *c == u'x')))
      s += char(*c);
  if (s.empty()) return false;
  char *end = nullptr;
  long v = std::strtol(s.c_str(), &end, u->base == 16 ? 16 : 10);
  // Text left over, as in 5-3 or a lone minus sign, means no number; the caller's value is then
  // untouched.
  if (*end) return false;
  *out = int(v);
  return true;
}

// One step up (+1) or down (-1), as the owner allows; the range's ends hold unless the
// control wraps.
void stepBy(HWND h, UpDown *u, int dir) {
  int cur = u->pos;
  // If the buddy holds no number, cur keeps the stored position.
  if (styleOf(h) & UDS_SETBUDDYINT) readBuddy(u, &cur);
  // Up moves towards upper: with the default lower 100 and upper 0, the up arrow gives -1.
  int delta = u->upper >= u->lower ? dir : -dir;
  NMUPDOWN nm{{h, UINT_PTR(GetDlgCtrlID(h)), UDN_DELTAPOS}, cur, delta};
  // A nonzero answer cancels the step. The parent may also change iDelta, which is why the next
  // line reads it back from nm.
  if (SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(nm.hdr.idFrom), reinterpret_cast<LPARAM>(&nm))) return;
  int next = cur + nm.iDelta;
  // Wrapping jumps to the opposite end and drops the excess: in 0 to 10, a delta of 5 from 9 gives
  // 14 and lands on 0.
  if (next > hi(u)) next = (styleOf(h) & UDS_WRAP) ? lo(u) : hi(u);
  if (next < lo(u)) next = (styleOf(h) & UDS_WRAP) ? hi(u) : lo(u);
  // A typed number can equal next while the stored position differs; then the step goes on, to
  // store it and tell the parent.
  if (next == cur && u->pos == cur) return;
  u->pos = next;
  showInBuddy(h, u);
  SendMessageW(GetParent(h), horizontal(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, WORD(next)),
               reinterpret_cast<LPARAM>(h));
}

// Up and Down step the control and are not passed on, so an edit buddy does not act on them; other
// messages go to the buddy's own procedure.
LRESULT buddyKeys(HWND b, UINT m, WPARAM wp, LPARAM lp) {
  HWND h = reinterpret_cast<HWND>(GetPropW(b, u"MarvaneUpDown"));
  UpDown *u = h ? stateOf<UpDown>(h) : nullptr;
  if (!u) return DefWindowProcW(b, m, wp, lp);
  if (m == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN)) {
    stepBy(h, u, wp == VK_UP ? 1 : -1);
    return 0;
  }
  return CallWindowProcW(u->buddyProc, b, m, wp, lp);
}

void setBuddy(HWND h, UpDown *u, HWND buddy) {
  // The old buddy gets its own procedure back before the new one is taken on, since buddyProc can
  // hold only one.
  if (u->buddy && u->buddyProc) {
    SetWindowLongPtrW(u->buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(u->buddyProc));
    RemovePropW(u->buddy, u"MarvaneUpDown");
  }
  u->buddy = buddy;
  u->buddyProc = nullptr;
  if (!buddy) return;
  if (styleOf(h) & UDS_ARROWKEYS) {
    // The property comes first, because buddyKeys finds its control through it as soon as the
    // procedure is swapped.
    SetPropW(buddy, u"MarvaneUpDown", h);
    u->buddyProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buddyKeys)));
  }
  // beside the buddy, which gives up the room
  if (styleOf(h) & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
    RECT br, me;
    GetWindowRect(buddy, &br);
    GetWindowRect(h, &me);
    // Windows are placed in the parent's client coordinates, while GetWindowRect gives screen
    // ones.
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT *>(&br), 2);
    int w = me.right - me.left;
    bool right = styleOf(h) & UDS_ALIGNRIGHT;
    // With a buddy from 100 to 200 and a control 16 wide, right alignment leaves the buddy 100 to
    // 184 and puts the control at 184 to 200.
    SetWindowPos(buddy, nullptr, right ? br.left : br.left + w, br.top, br.right - br.left - w, br.bottom - br.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, right ? br.right - w : br.left, br.top, w, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  showInBuddy(h, u);
}

void paint(HWND h, UpDown *u, HDC dc) {
  RECT rc = clientOf(h);
  bool horz = horizontal(h);
  RECT a = rc, b = rc;
  if (horz) a.right = b.left = (rc.left + rc.right) / 2;
  else a.bottom = b.top = (rc.top + rc.bottom) / 2;
  UINT off = IsWindowEnabled(h) ? 0 : DFCS_INACTIVE;
  // pressed holds a direction, not a half: the first arrow is up (+1) when vertical but left (-1)
  // when horizontal.
  DrawFrameControl(dc, &a, DFC_SCROLL, (horz ? DFCS_SCROLLLEFT : DFCS_SCROLLUP) | off | (u->pressed == (horz ? -1 : 1) ? DFCS_PUSHED : 0));
  DrawFrameControl(dc, &b, DFC_SCROLL, (horz ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN) | off | (u->pressed == (horz ? 1 : -1) ? DFCS_PUSHED : 0));
}
} // namespace

LRESULT upDownProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  UpDown *u = lifecycle<UpDown>(h, m);
  if (!u) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
  case WM_CREATE:
    // The buddy is the window just before this one in the z-order, usually the sibling created
    // before it.
    if (styleOf(h) & UDS_AUTOBUDDY) setBuddy(h, u, GetWindow(h, GW_HWNDPREV));
    return 0;
  // Restores the buddy's procedure, so that it no longer calls into a destroyed control.
  case WM_DESTROY: setBuddy(h, u, nullptr); return 0;
  // The upper end is in the low word and the lower end in the high word, both signed 16-bit.
  case UDM_SETRANGE: u->upper = short(LOWORD(lp)); u->lower = short(HIWORD(lp)); return 0;
  case UDM_SETRANGE32: u->lower = int(wp); u->upper = int(lp); return 0;
  case UDM_GETRANGE: return MAKELONG(WORD(u->upper), WORD(u->lower));
  case UDM_GETRANGE32:
    if (wp) *reinterpret_cast<int *>(wp) = u->lower;
    if (lp) *reinterpret_cast<int *>(lp) = u->upper;
    return 0;
  case UDM_SETPOS:
  case UDM_SETPOS32: {
    int old = u->pos;
    u->pos = std::clamp(m == UDM_SETPOS ? int(short(LOWORD(lp))) : int(lp), lo(u), hi(u));
    showInBuddy(h, u);
    return old;
  }
  case UDM_GETPOS:
  case UDM_GETPOS32: {
    // the buddy's text is the position when it holds a number in range
    int v = u->pos;
    // With range 0 to 100, a buddy showing 250 fails the check: the stored position stays and the
    // caller gets the error mark. A number in range is adopted as the position.
    bool ok = !(styleOf(h) & UDS_SETBUDDYINT) || (readBuddy(u, &v) && v >= lo(u) && v <= hi(u));
    if (ok) u->pos = v;
    if (m == UDM_GETPOS32) {
      if (lp) *reinterpret_cast<BOOL *>(lp) = !ok;
      return u->pos;
    }
    // A high word of 1 marks the error; UDM_GETPOS32 reports it through the BOOL instead.
    return MAKELONG(WORD(u->pos), ok ? 0 : 1);
  }
  case UDM_SETBUDDY: {
    HWND old = u->buddy;
    setBuddy(h, u, reinterpret_cast<HWND>(wp));
    return reinterpret_cast<LRESULT>(old);
  }
  case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(u->buddy);
  case UDM_SETBASE: {
    if (wp != 10 && wp != 16) return 0;
    int old = u->base;
    u->base = int(wp);
    showInBuddy(h, u);
    return old;
  }
  case UDM_GETBASE: return u->base;
  case WM_LBUTTONDOWN: {
    RECT rc = clientOf(h);
    bool first = horizontal(h) ? xOf(lp) < (rc.left + rc.right) / 2 : yOf(lp) < (rc.top + rc.bottom) / 2;
    int dir = horizontal(h) ? (first ? -1 : 1) : (first ? 1 : -1);
    u->pressed = dir;
    InvalidateRect(h, nullptr, FALSE);
    // The focus goes to the buddy, so the keys that follow reach it.
    if (u->buddy) SetFocus(u->buddy);
    stepBy(h, u, dir);
    return 0;
  }
  case WM_LBUTTONUP:
    u->pressed = 0;
    InvalidateRect(h, nullptr, FALSE);
    return 0;
  case WM_KEYDOWN:
    if (wp == VK_UP || wp == VK_RIGHT) stepBy(h, u, 1);
    else if (wp == VK_DOWN || wp == VK_LEFT) stepBy(h, u, -1);
    return 0;
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, u, dc);
    EndPaint(h, &ps);
    return 0;
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}
} // namespace cc
