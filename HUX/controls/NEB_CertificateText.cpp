// Certificate values and peer names as the client's windows show them.
#include "NEB_CertificateText.h"

#include "NEB_CTextFormat.h"
#include "NEB_TimeFunctions.h"
#include "win32_string.h"

#include <cstdio>
#include <string>

namespace {

const size_t kFieldUnits = 61;
const size_t kPeerNameChars = 64;

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The text's characters as code points (broken sequences are dropped).
std::u32string codePoints(const CString &text) {
  std::u16string wide = win32::toUtf16(static_cast<LPCTSTR>(text));
  std::u32string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    char16_t unit = wide[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00));
      ++i;
    } else if (unit < 0xD800 || unit >= 0xE000) {
      out.push_back(unit);
    }
  }
  return out;
}

CString fromCodePoints(const std::u32string &points) {
  std::u16string wide;
  for (char32_t c : points) {
    if (c >= 0x10000) {
      wide.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      wide.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(char16_t(c));
    }
  }
  return CString(win32::toUtf8(wide).c_str());
}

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
  std::u32string kept;
  for (char32_t c : codePoints(name)) {
    if (isControl(c))
      continue;
    if (kept.size() == kPeerNameChars)
      break;
    kept.push_back(c);
  }
  return fromCodePoints(kept);
}

CString peerMarkupText(const CString &name) { return toMarkupText(peerPlainText(name), 0); }
