#include "LUM_CUid.h"

#include <windows.h>

#include "LUM_CError.h"

namespace {

const TCHAR *const kFile = _T("LUM/src/CUid/portable/LUM_CUid");
const TCHAR *const kClass = _T("LUM_CUid");
const int kTextLength = 35;

int hexValue(TCHAR ch) {
  if (ch >= '0' && ch <= '9')
    return ch - '0';
  if (ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  return -1;
}

bool isSpace(TCHAR ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; }

uint32_t readGroup(const TCHAR *chars) {
  uint32_t value = 0;
  for (int i = 0; i < 8; ++i)
    value = value * 16 + (uint32_t)hexValue(chars[i]);
  return value;
}

// Two random words from the platform's cryptographic generator.
bool randomWords(uint32_t &first, uint32_t &second) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContext(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return false;
  // Both words in one call: a connection makes an id, and each call asks the kernel.
  uint32_t words[2] = {0, 0};
  bool ok = CryptGenRandom(provider, sizeof(words), (BYTE *)words);
  CryptReleaseContext(provider, 0);
  first = words[0];
  second = words[1];
  // Two zero words are what a failed generator leaves behind; never hand them out.
  return ok && (first != 0 || second != 0);
}

} // namespace

LUM_CUid::LUM_CUid() { buildText(); }

LUM_CUid::LUM_CUid(uint32_t timeLow, uint32_t timeHigh, uint32_t random1, uint32_t random2)
    : m_uTimeLow(timeLow), m_uTimeHigh(timeHigh), m_uRandom1(random1), m_uRandom2(random2) {
  buildText();
}

LUM_CUid::LUM_CUid(const LUM_CUid &other) : LUM_CObject() { *this = other; }

LUM_CUid::LUM_CUid(const LUM_CString &text) {
  buildText();
  *this = text;
}

LUM_CUid::~LUM_CUid() = default;

LUM_CUid &LUM_CUid::operator=(const LUM_CUid &other) {
  m_uTimeLow = other.m_uTimeLow;
  m_uTimeHigh = other.m_uTimeHigh;
  m_uRandom1 = other.m_uRandom1;
  m_uRandom2 = other.m_uRandom2;
  buildText();
  return *this;
}

LUM_CUid &LUM_CUid::operator=(const LUM_CString &text) {
  int tError = assignFrom(text);
  // The report quotes the expression exactly as written here.
  // clang-format off
  LUM_ASSERT_AT(LUM_SUCCEEDED( tError ), kFile, 136, kClass, _T("operator ="));
  // clang-format on
  return *this;
}

bool LUM_CUid::operator==(const LUM_CUid &other) const {
  return m_uTimeLow == other.m_uTimeLow && m_uTimeHigh == other.m_uTimeHigh && m_uRandom1 == other.m_uRandom1 &&
         m_uRandom2 == other.m_uRandom2;
}

bool LUM_CUid::isValidUid(const LUM_CString &text) {
  if (text.strlen() < kTextLength)
    return false;
  const TCHAR *chars = text;
  for (int i = 0; i < kTextLength; ++i) {
    bool dash = i == 8 || i == 17 || i == 26;
    if (dash ? chars[i] != '-' : hexValue(chars[i]) < 0)
      return false;
  }
  return chars[kTextLength] == 0 || isSpace(chars[kTextLength]);
}

int LUM_CUid::assignFrom(const LUM_CString &text) {
  if (!isValidUid(text))
    return 381;
  const TCHAR *chars = text;
  m_uTimeLow = readGroup(chars);
  m_uTimeHigh = readGroup(chars + 9);
  m_uRandom1 = readGroup(chars + 18);
  m_uRandom2 = readGroup(chars + 27);
  m_cText = text;
  return 0;
}

// An id whose random part is missing would collide with any other device that started
// at the same moment, so without random numbers no id is made at all.
int LUM_CUid::generate() {
  uint32_t random1 = 0;
  uint32_t random2 = 0;
  if (!randomWords(random1, random2)) {
    DWORD systemError = GetLastError();
    LUM_CError::m_pcErrorHandlerGlb->reportError(
        kFile, __LINE__, kClass, _T("generate"), 382, 0,
        LUM_CString(_T("No random numbers for a new UID. GetLastError Returned ")) + (unsigned int)systemError, 0);
    return 382;
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  m_uTimeLow = now.dwLowDateTime;
  m_uTimeHigh = now.dwHighDateTime;
  m_uRandom1 = random1;
  m_uRandom2 = random2;
  buildText();
  return 0;
}

void LUM_CUid::buildText() {
  // Four groups of eight lower-case hex digits, dashes between. UIDs are made and copied
  // for every announcement heard and every connection: formatting them through printf
  // was a noticeable share of a connection's processor time.
  static const char kDigits[] = "0123456789abcdef";
  const uint32_t groups[4] = {m_uTimeLow, m_uTimeHigh, m_uRandom1, m_uRandom2};
  char text[kTextLength + 1];
  char *out = text;
  for (int group = 0; group < 4; ++group) {
    if (group > 0)
      *out++ = '-';
    for (int shift = 28; shift >= 0; shift -= 4)
      *out++ = kDigits[(groups[group] >> shift) & 0xF];
  }
  *out = 0;
  m_cText = LUM_CString(text);
}
