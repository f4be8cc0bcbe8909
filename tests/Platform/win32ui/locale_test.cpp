// Locale formats for the date and time controls, from the C library's locale data.
#include "win32_error.h"
#include "win32_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Locale strings and date and time texts for English and German are compared with fixed values.
// The helpers info, date and timeOf call the narrow functions with a 128-byte buffer and turn a
// zero result into "<failed>", so a failing call shows up as a plain string mismatch. The tests go
// from single locale entries through format pictures and the LC_ALL variable to buffer sizes and
// error codes.
std::string info(LCID id, LCTYPE type) {
  char buf[128];
  return GetLocaleInfoA(id, type, buf, sizeof buf) ? std::string(buf) : std::string("<failed>");
}

// With a null fmt the locale's own format applies, chosen by flags; a picture in fmt replaces it.
std::string date(LCID id, DWORD flags, SYSTEMTIME st, const char *fmt = nullptr) {
  char buf[128];
  return GetDateFormatA(id, flags, &st, fmt, buf, sizeof buf) ? std::string(buf) : std::string("<failed>");
}

std::string timeOf(LCID id, DWORD flags, SYSTEMTIME st, const char *fmt = nullptr) {
  char buf[128];
  return GetTimeFormatA(id, flags, &st, fmt, buf, sizeof buf) ? std::string(buf) : std::string("<failed>");
}

const LCID kEnglish = 0x0409, kGerman = 0x0407;
// Sunday 13 December 2026, 14:05:09. Day 13 cannot pass for a month, hour 14 separates the 12-hour
// from the 24-hour clock, and 5 and 9 show zero padding.
const SYSTEMTIME kSunday{2026, 12, 0, 13, 14, 5, 9, 0};

TEST(LocaleInfo, PiecesOfTheTwoTestLocales) {
  // Weekdays count from Monday as 0, so "6" means Sunday and LOCALE_SDAYNAME1 + 6 is its name.
  struct {
    LCID id;
    LCTYPE type;
    const char *want;
  } table[] = {
      {kEnglish, LOCALE_SSHORTDATE, "MM/dd/yyyy"}, {kGerman, LOCALE_SSHORTDATE, "dd.MM.yyyy"},
      {kEnglish, LOCALE_SDATE, "/"},               {kGerman, LOCALE_SDATE, "."},
      {kEnglish, LOCALE_IDATE, "0"},               {kGerman, LOCALE_IDATE, "1"},
      {kEnglish, LOCALE_STIMEFORMAT, "h:mm:ss tt"}, {kGerman, LOCALE_STIMEFORMAT, "HH:mm:ss"},
      {kEnglish, LOCALE_ITIME, "0"},               {kGerman, LOCALE_ITIME, "1"},
      {kEnglish, LOCALE_STIME, ":"},               {kEnglish, LOCALE_IFIRSTDAYOFWEEK, "6"},
      {kGerman, LOCALE_IFIRSTDAYOFWEEK, "0"},      {kGerman, LOCALE_SDAYNAME1, "Montag"},
      {kEnglish, LOCALE_SDAYNAME1 + 6, "Sunday"},  {kGerman, LOCALE_SMONTHNAME1 + 2, "M\xc3\xa4rz"},
      {kEnglish, LOCALE_SABBREVMONTHNAME1, "Jan"}, {kGerman, LOCALE_STHOUSAND, "."},
      {kGerman, LOCALE_SDECIMAL, ","},             {kEnglish, LOCALE_S2359, "PM"},
  };
  for (auto &t : table) EXPECT_EQ(info(t.id, t.type), t.want) << std::hex << t.id << " " << t.type;
}

TEST(LocaleInfo, DatesAndTimesInPictures) {
  EXPECT_EQ(date(kEnglish, DATE_SHORTDATE, kSunday), "12/13/2026");
  EXPECT_EQ(date(kGerman, DATE_SHORTDATE, kSunday), "13.12.2026");
  std::string longGerman = date(kGerman, DATE_LONGDATE, kSunday);
  EXPECT_NE(longGerman.find("Sonntag"), std::string::npos) << longGerman;
  EXPECT_NE(longGerman.find("Dezember"), std::string::npos) << longGerman;
  EXPECT_EQ(date(kEnglish, 0, kSunday, "'Week of' d MMM yy, dddd"), "Week of 13 Dec 26, Sunday");
  // Quoted text is copied as it stands, and a doubled quote inside it gives one apostrophe.
  EXPECT_EQ(date(kEnglish, 0, kSunday, "'It''s' M/d"), "It's 12/13");
  EXPECT_EQ(timeOf(kEnglish, 0, kSunday), "2:05:09 PM");
  EXPECT_EQ(timeOf(kEnglish, TIME_NOSECONDS, kSunday), "2:05 PM");
  EXPECT_EQ(timeOf(kEnglish, TIME_FORCE24HOURFORMAT, kSunday), "14:05:09");
  EXPECT_EQ(timeOf(kGerman, 0, kSunday), "14:05:09");
  // Single letters do not pad, so minute 5 prints as "5".
  EXPECT_EQ(timeOf(kGerman, 0, kSunday, "H 'Uhr' m"), "14 Uhr 5");
}

TEST(LocaleInfo, TheUsersLocaleComesFromTheEnvironment) {
  const char *old = getenv("LC_ALL");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards old only
  // tells whether the variable was set.
  std::string saved = old ? old : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE), "dd.MM.yyyy");
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE), "MM/dd/yyyy");
  if (old) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST(LocaleInfo, BufferAndArgumentRules) {
  int need = GetLocaleInfoA(kEnglish, LOCALE_SSHORTDATE, nullptr, 0);
  // Ten characters of "MM/dd/yyyy" and the terminator.
  EXPECT_EQ(need, 11);
  char small[4];
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoA(kEnglish, LOCALE_SSHORTDATE, small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  WCHAR wide[16];
  // Six letters and the terminator, counted in WCHARs.
  EXPECT_EQ(GetLocaleInfoW(kGerman, LOCALE_SDAYNAME1, wide, 16), 7);
  EXPECT_EQ(std::u16string(wide), u"Montag");
  SYSTEMTIME bad = kSunday;
  // 30 February does not exist, so the date must be refused.
  bad.wMonth = 2;
  bad.wDay = 30;
  char buf[64];
  SetLastError(0);
  EXPECT_EQ(GetDateFormatA(kEnglish, 0, &bad, nullptr, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetLocaleInfoA(kEnglish, 0x7777, buf, sizeof buf), 0);
}

} // namespace
