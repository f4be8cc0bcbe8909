// Date-time pickers: a date or time shown in a picture (the locale's or one the program
// sets), edited field by field with the keys or the up-down arrows; every change is
// reported with DTN_DATETIMECHANGE.
#include "cc_common.h"

#include "win32_time.h"

#include <algorithm>
#include <vector>

namespace cc {
namespace {

// For an editable field, picture is a run of one letter and is never empty, so picture[0] serves
// everywhere as the kind of field. For a literal it is the text to show, with the quotes already
// removed.
struct Field {
  u16 picture; // "HH", "mm", "tt", ... or a literal
  bool literal = false;
};

struct Picker {
  SYSTEMTIME st{};
  // Kept apart from st, which holds on to the last date and time while "none" is set.
  bool none = false;
  u16 custom; // a picture the program set; empty: the style's
  std::vector<Field> fields;
  // It is -1 when the picture consists of literals alone; the key, character and mouse code check
  // for that before indexing.
  int current = -1; // index into fields of the field being edited
  int typed = -1;   // the first digit typed into the current field, -1 none
  bool focused = false;
  HFONT font = nullptr;
  SYSTEMTIME lo{}, hi{};
  bool hasLo = false, hasHi = false;
};

bool isPictureLetter(char16_t c) {
  return c == u'd' || c == u'M' || c == u'y' || c == u'g' || c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
}

u16 localeText(LCTYPE type) {
  char16_t buf[96] = {};
  // The buffer starts zeroed, so a call that writes nothing yields an empty string.
  GetLocaleInfoW(LOCALE_USER_DEFAULT, type, reinterpret_cast<LPWSTR>(buf), 96);
  return buf;
}

u16 pictureOf(HWND h, Picker *p) {
  if (!p->custom.empty()) return p->custom;
  // 0xD keeps the format bits and drops DTS_SHOWNONE (0x2): a time picker that allows "none" has
  // 0xB, which still compares equal to DTS_TIMEFORMAT (0x9).
  DWORD st = styleOf(h) & 0xD;
  if (st == DTS_TIMEFORMAT) return localeText(LOCALE_STIMEFORMAT);
  if (st == DTS_LONGDATEFORMAT) return localeText(LOCALE_SLONGDATE);
  return localeText(LOCALE_SSHORTDATE);
}

// Splits the picture into fields and puts the editing position on the first editable one: "HH:mm"
// becomes HH, the literal ":" and mm, with current at 0. It must run again whenever the picture
// changes, because current is an index into this list.
void parse(HWND h, Picker *p) {
  p->fields.clear();
  u16 pic = pictureOf(h, p);
  for (size_t i = 0; i < pic.size();) {
    char16_t c = pic[i];
    if (c == u'\'') { // a quoted literal, '' for a quote
      u16 lit;
      ++i;
      while (i < pic.size()) {
        // The doubled quote has to be tested before the single one, or its first half would end
        // the literal. A literal without a closing quote runs to the end of the picture.
        if (pic[i] == u'\'' && i + 1 < pic.size() && pic[i + 1] == u'\'') lit += u'\'', i += 2;
        else if (pic[i] == u'\'') { ++i; break; }
        else lit += pic[i++];
      }
      p->fields.push_back(Field{lit, true});
    } else if (isPictureLetter(c)) {
      // A run stops at the first different letter, so "ddMM" gives two fields even without a
      // separator.
      size_t j = i;
      while (j < pic.size() && pic[j] == c) ++j;
      p->fields.push_back(Field{pic.substr(i, j - i), false});
      i = j;
    } else {
      p->fields.push_back(Field{u16(1, c), true});
      ++i;
    }
  }
  p->current = -1;
  for (size_t i = 0; i < p->fields.size(); ++i)
    if (!p->fields[i].literal) {
      p->current = int(i);
      break;
    }
}

u16 render(Picker *p, const Field &f) {
  if (f.literal) return f.picture;
  char16_t buf[96] = {};
  char16_t c = f.picture[0];
  // Time letters and date letters belong to different system calls, so each field is formatted
  // alone by the call that knows its letter.
  bool time = c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
  if (time) GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &p->st, reinterpret_cast<LPCWSTR>(f.picture.c_str()), reinterpret_cast<LPWSTR>(buf), 96);
  else GetDateFormatW(LOCALE_USER_DEFAULT, 0, &p->st, reinterpret_cast<LPCWSTR>(f.picture.c_str()), reinterpret_cast<LPWSTR>(buf), 96);
  return buf;
}

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must be at least 1, since 0 would index before the table. Century years are leap
  // years just when 400 divides them: 2000 has 29 days in February, 1900 has 28.
  return month == 2 && leap ? 29 : days[(month - 1) % 12];
}

int wrap(int v, int lo, int hi) {
  int span = hi - lo + 1;
  // The remainder of a negative number is negative in C++, hence the added span and second
  // remainder: wrap(0, 1, 31) goes from -1 to 30 and gives 31.
  return lo + ((v - lo) % span + span) % span;
}

// Steps one field by delta, wrapping inside its range as a clock does.
void stepField(Picker *p, char16_t c, int delta) {
  SYSTEMTIME &s = p->st;
  switch (c) {
  case u'd': s.wDay = WORD(wrap(s.wDay + delta, 1, daysIn(s.wYear, s.wMonth))); break;
  case u'M':
    s.wMonth = WORD(wrap(s.wMonth + delta, 1, 12));
    // A shorter month cuts the day: 31 January stepped up becomes 28 or 29 February. Stepping back
    // gives 28 or 29 January, as the old day is not remembered.
    s.wDay = WORD(std::min<int>(s.wDay, daysIn(s.wYear, s.wMonth)));
    break;
  case u'y':
    // The year stops at its limits instead of wrapping. The day is cut again for 29 February
    // moving to a common year.
    s.wYear = WORD(std::clamp(s.wYear + delta, 1601, 9999));
    s.wDay = WORD(std::min<int>(s.wDay, daysIn(s.wYear, s.wMonth)));
    break;
  case u'h':
  case u'H': s.wHour = WORD(wrap(s.wHour + delta, 0, 23)); break;
  case u'm': s.wMinute = WORD(wrap(s.wMinute + delta, 0, 59)); break;
  case u's': s.wSecond = WORD(wrap(s.wSecond + delta, 0, 59)); break;
  // The direction plays no part: up and down both switch halves, so 9 becomes 21 and 21 becomes 9.
  case u't': s.wHour = WORD((s.wHour + 12) % 24); break;
  default: break;
  }
}

// A number typed into a field: one digit, or two where the first leaves room.
void typeDigit(Picker *p, char16_t c, int digit) {
  SYSTEMTIME &s = p->st;
  // In an HH field, 1 then 7 gives 17. With 2 then 7 the result 27 exceeds 23, so the 7 stands
  // alone.
  int value = p->typed >= 0 ? p->typed * 10 + digit : digit;
  int max = c == u'd' ? daysIn(s.wYear, s.wMonth) : c == u'M' ? 12 : c == u'h' ? 12 : c == u'H' ? 23 : c == u'y' ? 9999 : 59;
  if (value > max) value = digit; // the two digits make no value: start again
  switch (c) {
  // A zero is no day and leaves the date alone, but it is still remembered as a first digit, so 0
  // then 5 gives day 5.
  case u'd': if (value >= 1) s.wDay = WORD(value); break;
  case u'M': if (value >= 1) { s.wMonth = WORD(value); s.wDay = WORD(std::min<int>(s.wDay, daysIn(s.wYear, s.wMonth))); } break;
  // Values below 100 fall in this century: 2 gives 2002 at once, and a following 5 makes it 2025.
  case u'y': s.wYear = WORD(value < 100 ? 2000 + value : std::max(value, 1601)); break;
  case u'H': s.wHour = WORD(value); break;
  // Keeps the half of the day: 4 typed at 15:00 gives 16. The remainder turns 12 into 0, so 12
  // means midnight in the morning half and noon in the other.
  case u'h': if (value >= 1) s.wHour = WORD((value % 12) + (s.wHour >= 12 ? 12 : 0)); break;
  case u'm': s.wMinute = WORD(value); break;
  case u's': s.wSecond = WORD(value); break;
  default: break;
  }
  // A first digit waits for a second just when one could follow: 5 in a minutes field waits
  // because 50 fits, while 6 is complete because 60 does not. A second digit always completes the
  // number.
  p->typed = (p->typed < 0 && value * 10 <= max) ? value : -1;
}

void changed(HWND h, Picker *p) {
  NMDATETIMECHANGE nm{};
  nm.nmhdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), DTN_DATETIMECHANGE};
  nm.dwFlags = p->none ? GDT_NONE : GDT_VALID;
  nm.st = p->st;
  // The message is sent, not posted, so the parent's handler has finished before the next line
  // runs. It gets a copy of the time, and its answer is not used.
  SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(nm.nmhdr.idFrom), reinterpret_cast<LPARAM>(&nm));
  InvalidateRect(h, nullptr, TRUE);
}

void moveField(Picker *p, int dir) {
  // Skips literals and stops at either end without wrapping; with no editable field left in that
  // direction nothing changes.
  for (int i = p->current + dir; i >= 0 && i < int(p->fields.size()); i += dir)
    if (!p->fields[size_t(i)].literal) {
      p->current = i;
      p->typed = -1;
      return;
    }
}

LRESULT keyDown(HWND h, Picker *p, WPARAM vk) {
  if (p->current < 0) return 0;
  char16_t c = p->fields[size_t(p->current)].picture[0];
  switch (vk) {
  case VK_LEFT: moveField(p, -1); InvalidateRect(h, nullptr, TRUE); return 0;
  case VK_RIGHT: moveField(p, 1); InvalidateRect(h, nullptr, TRUE); return 0;
  case VK_UP:
  case VK_DOWN:
    stepField(p, c, vk == VK_UP ? 1 : -1);
    // Drops a waiting first digit, so the next digit starts a new number.
    p->typed = -1;
    changed(h, p);
    return 0;
  default: return 0;
  }
}

LRESULT character(HWND h, Picker *p, WPARAM ch) {
  if (p->current < 0) return 0;
  char16_t c = p->fields[size_t(p->current)].picture[0];
  if (ch >= u'0' && ch <= u'9' && c != u't') {
    typeDigit(p, c, int(ch - u'0'));
    changed(h, p);
    if (p->typed < 0) moveField(p, 1); // a complete number goes on to the next field
    return 0;
  }
  if (c == u't') {
    u16 am = localeText(LOCALE_S1159), pm = localeText(LOCALE_S2359);
    // Setting bit 0x20 ignores case for ASCII letters. If both markers start with the same letter,
    // that key switches between the halves, because each branch below also checks the present
    // half.
    auto starts = [&](const u16 &s) { return !s.empty() && (s[0] | 0x20) == (char16_t(ch) | 0x20); };
    if (starts(am) && p->st.wHour >= 12) p->st.wHour = WORD(p->st.wHour - 12), changed(h, p);
    else if (starts(pm) && p->st.wHour < 12) p->st.wHour = WORD(p->st.wHour + 12), changed(h, p);
  }
  return 0;
}

RECT arrowsRect(HWND h) {
  RECT rc = clientOf(h);
  // Painting and mouse clicks both take the rectangle from here, so the arrows react where they
  // are drawn.
  return RECT{rc.right - GetSystemMetrics(SM_CXVSCROLL), rc.top, rc.right, rc.bottom};
}

void paint(HWND h, Picker *p, HDC dc) {
  RECT rc = clientOf(h);
  bool enabled = IsWindowEnabled(h);
  FillRect(dc, &rc, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_3DFACE));
  HGDIOBJ old = SelectObject(dc, p->font ? p->font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  // the text starts where a single-line edit's would: after the font's narrow margin
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int x = rc.left + std::max(2, int(tm.tmAveCharWidth / 2));
  for (size_t i = 0; i < p->fields.size(); ++i) {
    u16 text = render(p, p->fields[i]);
    SIZE sz{0, 0};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &sz);
    bool hot = p->focused && int(i) == p->current;
    RECT r{x, rc.top, x + sz.cx, rc.bottom};
    if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // DT_NOPREFIX keeps an ampersand in a literal from being taken as an underline mark.
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    x += sz.cx;
  }
  if (styleOf(h) & DTS_UPDOWN) {
    RECT a = arrowsRect(h), up = a, down = a;
    up.bottom = down.top = (a.top + a.bottom) / 2;
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP | (enabled ? 0 : DFCS_INACTIVE));
    DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN | (enabled ? 0 : DFCS_INACTIVE));
  }
  SelectObject(dc, old);
}

} // namespace

LRESULT dateTimeProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Picker *p = lifecycle<Picker>(h, m);
  // There is no state before WM_NCCREATE, and lifecycle has just freed it on WM_NCDESTROY, so the
  // default procedure handles such messages.
  if (!p) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
  case WM_CREATE:
    GetLocalTime(&p->st);
    parse(h, p);
    return 0;
  case DTM_GETSYSTEMTIME:
    if (!lp) return GDT_ERROR;
    *reinterpret_cast<SYSTEMTIME *>(lp) = p->st;
    return p->none ? GDT_NONE : GDT_VALID;
  case DTM_SETSYSTEMTIME: {
    if (wp == GDT_NONE) {
      if (!(styleOf(h) & DTS_SHOWNONE)) return FALSE;
      p->none = true;
    } else {
      auto *st = reinterpret_cast<const SYSTEMTIME *>(lp);
      // Everything is checked before the copy, so a rejected time leaves the old one in place. The
      // month comes before the day because daysIn indexes by it. A time set by the program sends
      // no DTN_DATETIMECHANGE.
      if (!st || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > daysIn(st->wYear, st->wMonth) ||
          st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59)
        return FALSE;
      p->st = *st;
      p->none = false;
    }
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  }
  case DTM_SETFORMATW:
  case DTM_SETFORMATA:
    // A null pointer goes back to the picture of the style. The text is copied into custom, so the
    // caller's buffer need not outlive the call.
    p->custom = !lp ? u16()
                    : m == DTM_SETFORMATW ? u16(reinterpret_cast<const char16_t *>(lp))
                                          : win32::toUtf16(reinterpret_cast<const char *>(lp));
    parse(h, p);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
  case DTM_SETRANGE: {
    auto *st = reinterpret_cast<const SYSTEMTIME *>(lp);
    // Each call replaces both limits: a bit left out, or a null pointer, removes that limit.
    p->hasLo = (wp & GDTR_MIN) && st;
    p->hasHi = (wp & GDTR_MAX) && st;
    if (p->hasLo) p->lo = st[0];
    if (p->hasHi) p->hi = st[1];
    return TRUE;
  }
  case DTM_GETRANGE: {
    auto *st = reinterpret_cast<SYSTEMTIME *>(lp);
    if (st) {
      st[0] = p->lo;
      st[1] = p->hi;
    }
    return (p->hasLo ? GDTR_MIN : 0) | (p->hasHi ? GDTR_MAX : 0);
  }
  case WM_GETTEXT: {
    u16 all;
    for (const Field &f : p->fields) all += render(p, f);
    if (!lp || wp == 0) return 0;
    // wp counts the terminator: with room for 6, "12:34:56" is cut to the five characters "12:34".
    size_t n = std::min<size_t>(all.size(), wp - 1);
    std::copy(all.begin(), all.begin() + long(n), reinterpret_cast<char16_t *>(lp));
    reinterpret_cast<char16_t *>(lp)[n] = 0;
    return LRESULT(n);
  }
  case WM_GETTEXTLENGTH: {
    u16 all;
    for (const Field &f : p->fields) all += render(p, f);
    return LRESULT(all.size());
  }
  case WM_SETFONT: p->font = reinterpret_cast<HFONT>(wp); return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(p->font);
  // Without this a dialog would use the arrow keys to move between its controls.
  case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    p->focused = m == WM_SETFOCUS;
    p->typed = -1;
    InvalidateRect(h, nullptr, TRUE);
    return 0;
  case WM_KEYDOWN: return keyDown(h, p, wp);
  case WM_CHAR: return character(h, p, wp);
  case WM_LBUTTONDOWN: {
    SetFocus(h);
    RECT a = arrowsRect(h);
    POINT pt{xOf(lp), yOf(lp)};
    if ((styleOf(h) & DTS_UPDOWN) && PtInRect(&a, pt) && p->current >= 0) {
      stepField(p, p->fields[size_t(p->current)].picture[0], pt.y < (a.top + a.bottom) / 2 ? 1 : -1);
      changed(h, p);
    }
    return 0;
  }
  // Claims the background as erased, since paint fills the whole client area itself; erasing first
  // would flicker.
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, p, dc);
    EndPaint(h, &ps);
    return 0;
  }
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

} // namespace cc
