// Locale formats from the C library's locale data.
#include "win32_locale.h"
#include "wm_internal.h"

#include "win32_error.h"
#include "win32_time.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>

namespace {

// Answers Windows locale queries and formats dates and times from langinfo data. An LCID becomes a
// C library locale name, Locale opens it, and picture turns its strftime format into Windows
// picture letters. For GetDateFormat and GetTimeFormat, expand then fills such a picture, or the
// caller's own, from a SYSTEMTIME; for GetLocaleInfo, localeInfo looks up one value. Both routes
// end in give, which converts to the caller's character type and applies the buffer rules. Locale
// objects are opened per call and freed on return, so no state is kept between calls.
std::string localeName(LCID id, const char *category) {
  if (id == 0x0409) return "en_US.UTF-8";
  if (id == 0x0407) return "de_DE.UTF-8";
  // The order is the POSIX one: LC_ALL beats the category's own variable, and LANG comes last. An
  // empty variable counts as unset, so LC_ALL="" with LC_TIME=fr_FR.UTF-8 gives fr_FR.UTF-8.
  for (const char *var : {"LC_ALL", category, "LANG"}) {
    const char *v = getenv(var);
    if (v && *v) return v;
  }
  return "C";
}

// A locale object for the category, falling back to "C" when the name is not installed.
struct Locale {
  // Owned here and freed by the destructor. The helpers take a Locale by const reference, since a
  // copy would free the same handle twice.
  locale_t loc = nullptr;
  Locale(LCID id, int mask, const char *category) {
    // With a null base, newlocale fills the categories outside the mask from the "C" locale, so an
    // object opened for LC_TIME says nothing useful about numbers.
    loc = newlocale(mask, localeName(id, category).c_str(), nullptr);
    if (!loc) loc = newlocale(mask, "C", nullptr);
  }
  ~Locale() {
    if (loc) freelocale(loc);
  }
  // The text is copied out at once because the C library owns the original, which need not outlive
  // the locale object.
  std::string info(nl_item item) const { return nl_langinfo_l(item, loc); }
};

// strftime conversions to Windows picture letters.
std::string picture(const Locale &l, const std::string &fmt, bool dates, bool times) {
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 >= fmt.size()) {
      char c = fmt[i];
      // A literal letter is quoted so that expand copies it instead of reading it as a field:
      // %Hh%M becomes HH'h'mm. The cast matters because isalpha is undefined for negative char
      // values.
      if (isalpha(static_cast<unsigned char>(c))) out += std::string("'") + c + "'";
      else out += c;
      continue;
    }
    // The E and O modifiers and the padding flags are stepped over, so %d, %Od and %-d all give
    // dd.
    char c = fmt[++i];
    while ((c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0') && i + 1 < fmt.size()) c = fmt[++i];
    // A conversion of the kind not asked for adds nothing, nor does an unlisted one such as %Z.
    // With dates only, "%a %d %b %Y %r %Z" leaves "ddd dd MMM yyyy" once the trailing spaces are
    // trimmed.
    switch (c) {
    case 'd': if (dates) out += "dd"; break;
    case 'e': if (dates) out += "d"; break;
    case 'm': if (dates) out += "MM"; break;
    case 'b': case 'h': if (dates) out += "MMM"; break;
    case 'B': if (dates) out += "MMMM"; break;
    case 'a': if (dates) out += "ddd"; break;
    case 'A': if (dates) out += "dddd"; break;
    case 'Y': if (dates) out += "yyyy"; break;
    case 'y': if (dates) out += "yy"; break;
    case 'D': if (dates) out += "MM/dd/yy"; break;
    case 'F': if (dates) out += "yyyy-MM-dd"; break;
    case 'H': if (times) out += "HH"; break;
    case 'k': if (times) out += "H"; break;
    // 12-hour clocks show the hour without a leading zero, as 12-hour Windows locales do
    case 'I': case 'l': if (times) out += "h"; break;
    case 'M': if (times) out += "mm"; break;
    case 'S': if (times) out += "ss"; break;
    case 'p': case 'P': if (times) out += "tt"; break;
    case 'T': if (times) out += "HH:mm:ss"; break;
    case 'R': if (times) out += "HH:mm"; break;
    // The locale's 12-hour format is itself a strftime string, so it goes through this function
    // again: "%I:%M:%S %p" gives "h:mm:ss tt".
    case 'r': if (times) out += picture(l, l.info(T_FMT_AMPM), false, true); break;
    case '%': out += '%'; break;
    default: break;
    }
  }
  // what a dropped conversion leaves at the ends goes too
  while (!out.empty() && (out.back() == ' ' || out.back() == ',')) out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

std::string shortDate(const Locale &l) { return picture(l, l.info(D_FMT), true, false); }
std::string longDate(const Locale &l) {
  // langinfo has no item for a long date, so the combined date and time format is used with its
  // time fields dropped.
  std::string p = picture(l, l.info(D_T_FMT), true, false);
  // the long form names days and months in full
  std::string out;
  // The four-letter runs are tested first; otherwise a full "dddd" would match "ddd" and grow to
  // five letters. "ddd dd MMM yyyy" becomes "dddd dd MMMM yyyy".
  for (size_t i = 0; i < p.size();) {
    if (p.compare(i, 4, "dddd") == 0 || p.compare(i, 4, "MMMM") == 0) { out += p.substr(i, 4); i += 4; }
    else if (p.compare(i, 3, "ddd") == 0) { out += "dddd"; i += 3; }
    else if (p.compare(i, 3, "MMM") == 0) { out += "MMMM"; i += 3; }
    else out += p[i++];
  }
  return out;
}
std::string timeFormat(const Locale &l) {
  std::string t = l.info(T_FMT);
  // A locale with an empty time format gets the 24-hour HH:mm:ss.
  return picture(l, t.empty() ? "%H:%M:%S" : t, false, true);
}

// Returns the first character that is neither a letter nor a quote: '.' for "dd.MM.yyyy", ':' for
// "HH:mm:ss". The fallback serves a picture that has none.
char firstSeparator(const std::string &pic, char fallback) {
  for (char c : pic)
    if (!isalpha(static_cast<unsigned char>(c)) && c != '\'') return c;
  return fallback;
}

// Gives the Windows order code: 0 for MM/dd/yyyy, 1 for dd.MM.yyyy, 2 for yyyy-MM-dd. A letter
// that is absent yields npos and so counts as coming last.
int order(const std::string &pic) {
  size_t d = pic.find('d'), m = pic.find('M'), y = pic.find('y');
  if (y < m && y < d) return 2;
  if (d < m) return 1;
  return 0;
}

// Returns false both for a type it does not know and for a locale that cannot be opened; the
// callers report either as ERROR_INVALID_FLAGS.
bool localeInfo(LCID id, LCTYPE type, std::string &out) {
  // No user overrides are kept here, so the flag changes nothing, but it must be masked off or the
  // comparisons below would miss.
  type &= ~LOCALE_NOUSEROVERRIDE;
  // Two objects are needed because dates and numbers may be set to different locales through
  // LC_TIME and LC_NUMERIC.
  Locale time(id, LC_TIME_MASK, "LC_TIME"), num(id, LC_NUMERIC_MASK, "LC_NUMERIC");
  if (!time.loc || !num.loc) return false;
  // Offset 0 gives (0 + 1) % 7 = 1, which is DAY_2, Monday; offset 6 wraps to 0, which is DAY_1,
  // Sunday.
  if (type >= LOCALE_SDAYNAME1 && type < LOCALE_SDAYNAME1 + 7) {
    // Windows counts from Monday, the C library from Sunday
    out = time.info(nl_item(DAY_1 + (type - LOCALE_SDAYNAME1 + 1) % 7));
    return true;
  }
  if (type >= LOCALE_SABBREVDAYNAME1 && type < LOCALE_SABBREVDAYNAME1 + 7) {
    out = time.info(nl_item(ABDAY_1 + (type - LOCALE_SABBREVDAYNAME1 + 1) % 7));
    return true;
  }
  // Both sides count months from January, so the offset carries over without a shift.
  if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12) {
    out = time.info(nl_item(MON_1 + (type - LOCALE_SMONTHNAME1)));
    return true;
  }
  if (type >= LOCALE_SABBREVMONTHNAME1 && type < LOCALE_SABBREVMONTHNAME1 + 12) {
    out = time.info(nl_item(ABMON_1 + (type - LOCALE_SABBREVMONTHNAME1)));
    return true;
  }
  switch (type) {
  case LOCALE_SDECIMAL: out = num.info(RADIXCHAR); return true;
  case LOCALE_STHOUSAND: out = num.info(THOUSEP); return true;
  case LOCALE_SSHORTDATE: out = shortDate(time); return true;
  case LOCALE_SLONGDATE: out = longDate(time); return true;
  case LOCALE_STIMEFORMAT: out = timeFormat(time); return true;
  // The separators and order codes are read off the same pictures that the format queries return,
  // so the answers agree with one another.
  case LOCALE_SDATE: out = std::string(1, firstSeparator(shortDate(time), '/')); return true;
  case LOCALE_STIME: out = std::string(1, firstSeparator(timeFormat(time), ':')); return true;
  case LOCALE_IDATE: out = std::to_string(order(shortDate(time))); return true;
  case LOCALE_ILDATE: out = std::to_string(order(longDate(time))); return true;
  case LOCALE_ITIME: out = timeFormat(time).find('H') != std::string::npos ? "1" : "0"; return true;
  case LOCALE_S1159: out = time.info(AM_STR); return true;
  case LOCALE_S2359: out = time.info(PM_STR); return true;
  case LOCALE_IFIRSTDAYOFWEEK: {
    // the C library's first weekday counts from Sunday = 1; Windows from Monday = 0
    int first = *nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, time.loc);
    out = std::to_string((first + 5) % 7);
    return true;
  }
  default:
    return false;
  }
}

bool validDate(const SYSTEMTIME &st) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it is used to index days below.
  if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wYear < 1601 || st.wYear > 30827) return false;
  // Gregorian rule: 1900 is not a leap year, 2000 is.
  bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
  return st.wDay <= days[st.wMonth - 1] + (st.wMonth == 2 && leap ? 1 : 0);
}

// Works the weekday out from the date, so wDayOfWeek is not consulted. January and February count
// with the year before, which puts the leap day at the end of the counted year. For 1 January
// 2024: 2023 + 505 - 20 + 5 + 0 + 1 = 2514, and 2514 % 7 = 1, Monday. The month must already be
// within 1 to 12.
int dayOfWeek(const SYSTEMTIME &st) { // 0 Sunday
  int y = st.wYear, m = st.wMonth, d = st.wDay;
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// Expands a picture: runs of one letter are fields; quoted text stands as it is.
std::string expand(const Locale &l, const std::string &pic, const SYSTEMTIME &st, bool dates, DWORD timeFlags) {
  std::string out;
  for (size_t i = 0; i < pic.size();) {
    char c = pic[i];
    if (c == '\'') {
      size_t j = i + 1;
      while (j < pic.size()) {
        // Inside quotes a doubled quote stands for one: 'o''clock' prints o'clock.
        if (pic[j] == '\'' && j + 1 < pic.size() && pic[j + 1] == '\'') { out += '\''; j += 2; continue; }
        if (pic[j] == '\'') break;
        out += pic[j++];
      }
      // If the closing quote is missing, j stops at the end of the picture and the loop finishes,
      // with the rest copied as text.
      i = j + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < pic.size() && pic[i + n] == c) ++n;
    // Pads with zeros up to width but never cuts, so 5 at width 2 prints 05.
    auto num = [&](int v, size_t width) {
      std::string s = std::to_string(v);
      while (s.size() < width) s = "0" + s;
      out += s;
    };
    bool field = true;
    if (dates && c == 'd') {
      if (n == 1) num(st.wDay, 1);
      else if (n == 2) num(st.wDay, 2);
      else if (n == 3) out += l.info(nl_item(ABDAY_1 + dayOfWeek(st)));
      else out += l.info(nl_item(DAY_1 + dayOfWeek(st)));
    } else if (dates && c == 'M') {
      if (n <= 2) num(st.wMonth, n);
      else if (n == 3) out += l.info(nl_item(ABMON_1 + st.wMonth - 1));
      else out += l.info(nl_item(MON_1 + st.wMonth - 1));
    } else if (dates && c == 'y') {
      if (n == 1) num(st.wYear % 100, 1);
      else if (n == 2) num(st.wYear % 100, 2);
      else num(st.wYear, 4);
    } else if (dates && c == 'g') {
    } else if (!dates && (c == 'h' || c == 'H')) {
      int h = st.wHour;
      // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1. The force flag makes h
      // count like H.
      if (c == 'h' && !(timeFlags & TIME_FORCE24HOURFORMAT)) h = h % 12 == 0 ? 12 : h % 12;
      num(h, n >= 2 ? 2 : 1);
    } else if (!dates && c == 'm') {
      if (timeFlags & TIME_NOMINUTESORSECONDS) field = false;
      else num(st.wMinute, n >= 2 ? 2 : 1);
    } else if (!dates && c == 's') {
      if (timeFlags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) field = false;
      else num(st.wSecond, n >= 2 ? 2 : 1);
    } else if (!dates && c == 't') {
      if (timeFlags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) {
        field = false;
      } else {
        std::string m = l.info(st.wHour < 12 ? AM_STR : PM_STR);
        out += n == 1 ? m.substr(0, 1) : m;
      }
    } else {
      // Separators, and letters that are no field of this kind, are copied with their full run
      // length.
      field = false;
      out.append(n, c);
    }
    // With TIME_NOSECONDS, "h:mm:ss tt" at 14:05 has built "2:05:" when ss is dropped; the colon
    // is removed here, and the result is "2:05 PM".
    if (!field && !dates && (c == 'm' || c == 's' || c == 't')) {
      // a dropped field takes the separator before it along
      while (!out.empty() && !isalnum(static_cast<unsigned char>(out.back()))) out.pop_back();
    }
    i += n;
  }
  return out;
}

// Returns the length in units of C with the terminator included. A count of 0 only asks for that
// length; a buffer that is too small is left unwritten and 0 is returned.
template <typename C> int give(const std::string &utf8, C *out, int count) {
  std::basic_string<C> s;
  if constexpr (sizeof(C) == 1) s = utf8;
  else {
    wm::u16 w = wm::fromA(utf8.c_str());
    s.assign(w.begin(), w.end());
  }
  int need = int(s.size()) + 1;
  if (count == 0) return need;
  if (!out || count < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(s.begin(), s.end(), out);
  out[s.size()] = 0;
  return need;
}

// Serves all four format functions; dates selects the accepted letters, the default picture and
// the checks.
template <typename C>
int formatDate(LCID id, DWORD flags, const SYSTEMTIME *st, const C *format, C *out, int count, bool dates) {
  SYSTEMTIME now;
  if (!st) {
    GetLocalTime(&now);
    st = &now;
  }
  // Only the half that will be printed is checked, so a time call accepts any date and a date call
  // any hour.
  if (dates ? !validDate(*st) : (st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Locale l(id, LC_TIME_MASK, "LC_TIME");
  std::string pic;
  // A picture from the caller wins over DATE_LONGDATE. Wide pictures are narrowed first because
  // expand works on std::string.
  if (format) {
    if constexpr (sizeof(C) == 1) pic = format;
    else pic = wm::toA(wm::fromW(format));
  } else {
    pic = dates ? ((flags & DATE_LONGDATE) ? longDate(l) : shortDate(l)) : timeFormat(l);
  }
  return give(expand(l, pic, *st, dates, dates ? 0 : flags), out, count);
}
} // namespace

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int count) {
  std::string v;
  // A negative count is tested first, so the locale is not opened for it, and the error code below
  // can tell the two failures apart.
  if (count < 0 || !localeInfo(locale, type, v)) {
    SetLastError(count < 0 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
    return 0;
  }
  return give(v, data, count);
}
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int count) {
  std::string v;
  if (count < 0 || !localeInfo(locale, type, v)) {
    SetLastError(count < 0 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
    return 0;
  }
  return give(v, data, count);
}
int GetDateFormatA(LCID l, DWORD f, const SYSTEMTIME *d, LPCSTR fmt, LPSTR out, int count) {
  return formatDate(l, f, d, fmt, out, count, true);
}
int GetDateFormatW(LCID l, DWORD f, const SYSTEMTIME *d, LPCWSTR fmt, LPWSTR out, int count) {
  return formatDate(l, f, d, fmt, out, count, true);
}
int GetTimeFormatA(LCID l, DWORD f, const SYSTEMTIME *t, LPCSTR fmt, LPSTR out, int count) {
  return formatDate(l, f, t, fmt, out, count, false);
}
int GetTimeFormatW(LCID l, DWORD f, const SYSTEMTIME *t, LPCWSTR fmt, LPWSTR out, int count) {
  return formatDate(l, f, t, fmt, out, count, false);
}
// This value matches neither of the fixed ids in localeName, so the environment variables decide
// the locale.
LCID GetUserDefaultLCID() { return LOCALE_USER_DEFAULT; }
