// Certificate values and peer names as the client's windows show them.
#include "NEB_CertificateText.h"

#include "LUM_CPeerText.h"
#include "NEB_CTextFormat.h"
#include "NEB_TimeFunctions.h"
#include "win32_string.h"

#include <cstdio>
#include <string>

namespace {

const size_t kFieldUnits = 61;

} // namespace

CString formatFingerprint(const unsigned char fingerprint[16]) {
  CString text;
  for (int i = 0; i < 16; i += 2) {
    char group[8];
    std::snprintf(group, sizeof group, "%04X", unsigned(fingerprint[i]) << 8 | fingerprint[i + 1]);
    if (i > 0)
      text += "-";
    text += group;
  }
  return text;
}

CString formatCertificateDate(const SYSTEMTIME &utc) {
  SYSTEMTIME local = utc;
  utcToLocalSystemTime(&local);
  char date[64] = {}, time[64] = {};
  if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, sizeof date) == 0 ||
      GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, time, sizeof time) == 0)
    return CString();
  return CString(date) + " " + time;
}

CString certificateFieldText(const WCHAR *field) {
  if (field == nullptr)
    return CString();
  std::u16string units;
  for (size_t i = 0; i < kFieldUnits && field[i] != 0; ++i)
    units.push_back(char16_t(field[i]));
  // A pair cut by the field's end, or a lone half, is no character.
  std::u16string whole;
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
  return CString(win32::toUtf8(whole).c_str());
}

CString peerPlainText(const CString &name) {
  LUM_CString plain = LUM_CPeerText::plainText(LUM_CString(static_cast<LPCTSTR>(name)));
  return CString(static_cast<const char *>(plain.mb_str()));
}

CString peerMarkupText(const CString &name) { return toMarkupText(peerPlainText(name), 0); }
