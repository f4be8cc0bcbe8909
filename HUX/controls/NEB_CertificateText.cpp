// Certificate values and peer names as the client's windows show them.
#include "NEB_CertificateText.h"

#include "LUM_CPeerText.h"
#include "NEB_CTextFormat.h"
#include "NEB_TimeFunctions.h"
#include "win32_string.h"

#include <string>

namespace {

// Turns raw certificate values and peer names into display strings, each function standing alone
// except that the markup form builds on the plain one. Dates pass through the local time
// conversion and the user's locale. Name fields are read within a fixed bound and filtered as
// UTF-16 before being converted to the build's character width.
const size_t kFieldUnits = 61;

} // namespace

CString formatFingerprint(const unsigned char fingerprint[16]) {
  static const TCHAR kDigits[] = TEXT("0123456789ABCDEF");
  CString text;
  for (int i = 0; i < 16; ++i) {
    // A dash goes before every even byte but the first, so 3A 0F 12 34 gives "3A0F-1234".
    if (i > 0 && i % 2 == 0)
      text += TEXT("-");
    text += kDigits[fingerprint[i] >> 4];
    text += kDigits[fingerprint[i] & 15];
  }
  return text;
}

CString formatCertificateDate(const SYSTEMTIME &utc) {
  SYSTEMTIME local = utc;
  // An invalid record comes back unchanged, and the formatting calls below then fail and yield the
  // empty string.
  utcToLocalSystemTime(&local);
  TCHAR date[64] = {}, time[64] = {};
  if (GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 64) == 0 ||
      GetTimeFormat(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, time, 64) == 0)
    return CString();
  return CString(date) + TEXT(" ") + time;
}

CString certificateFieldText(const WCHAR *field) {
  if (field == nullptr)
    return CString();
  std::u16string units;
  for (size_t i = 0; i < kFieldUnits && field[i] != 0; ++i)
    units.push_back(char16_t(field[i]));
  // A pair cut by the field's end, or a lone half, is no character.
  std::u16string whole;
  // If unit 61 is the first half of a pair, its partner lies beyond the field and the half is
  // dropped.
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    bool high = unit >= 0xD800 && unit < 0xDC00, low = unit >= 0xDC00 && unit < 0xE000;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      whole.push_back(unit);
      whole.push_back(units[++i]);
    } else if (!high && !low) {
      whole.push_back(unit);
    }
  }
#ifdef UNICODE
  return CString(whole.c_str());
#else
  return CString(win32::toUtf8(whole).c_str());
#endif
}

CString peerPlainText(const CString &name) {
  LUM_CString plain = LUM_CPeerText::plainText(LUM_CString(static_cast<LPCTSTR>(name)));
#ifdef UNICODE
  return CString(plain.c_str());
#else
  return CString(static_cast<const char *>(plain.mb_str()));
#endif
}

// Cleaning comes before the doubling, so the length limit applies to the name itself and cannot
// split a doubled '^'.
CString peerMarkupText(const CString &name) { return toMarkupText(peerPlainText(name), 0); }
