/*
 * Stores a TCHAR text together with its length, and edits, searches, compares, formats and
 * converts it. Short texts sit in m_inline; reserve() moves a text to a heap array once it
 * outgrows its space, and append(), assign() and setLength() rely on it for growth. Between calls
 * m_length stays below m_capacity and m_pData[m_length] holds the terminator, which lets C library
 * functions work directly on m_pData. Narrow and wide input enters through appendNarrow() and
 * appendWide(), so constructors, assignment and concatenation treat it alike.
 */
#include "LUM_CString.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "LUM_CError.h"
#include "tchar.h"
#include "windows.h"

namespace {

const TCHAR *const kSourceFile = _T("LUM/src/CString/portable/LUM_CString");
const unsigned int kConversionTraceMask = 0x8;
// sprintf works in a fixed area; longer output is cut to this many characters.
const int kFormatArea = 1001;

// Callers never pass null texts; should one slip through, it reads as the empty text.
const TCHAR *orEmpty(const TCHAR *text) { return text != nullptr ? text : _T(""); }

// The scan ends at the set's terminator before comparing it, so a zero character is in no set, and
// a null or empty set matches nothing.
bool inSet(TCHAR ch, const TCHAR *set) {
  for (set = orEmpty(set); *set != 0; ++set)
    if (*set == ch)
      return true;
  return false;
}

bool isPathDelimiter(TCHAR ch) { return ch == _T('\\') || ch == _T('/') || ch == _T(':'); }

// Tests the limit before reading, so text[max] is not touched and the text needs no terminator
// within its first max characters.
int boundedLength(const TCHAR *text, int max) {
  if (text == nullptr)
    return 0;
  int length = 0;
  while (length < max && text[length] != 0)
    ++length;
  return length;
}

void traceConversionFailure(int line, const TCHAR *method, const LUM_CString &text) {
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  // Tracing is optional: without a handler, or with this trace bit off, the failure shows only in
  // the converting method's result.
  if (handler == nullptr || (LUM_CError::getCumulativeTraceMask() & kConversionTraceMask) == 0)
    return;
  handler->trace(kConversionTraceMask, LUM_ETraceDirection_INFO, kSourceFile, line, _T("LUM_CString"), method, text);
}

// Longest prefix of at most max bytes that does not end inside a UTF-8 sequence.
int utf8Prefix(const char *text, int length, int max) {
  if (length <= max)
    return length;
  // text[cut] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut
  // splits a character and moves back to its lead byte. For the bytes 61 C3 A9 and max 2, A9 moves
  // the cut to 1, where C3 stops it, so one byte is kept.
  int cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return cut;
}

} // namespace

// ---- storage -----------------------------------------------------------------------

LUM_CString::LUM_CString() : m_pData(m_inline), m_capacity(kBlock), m_length(0) { m_inline[0] = 0; }

// The delegated default constructor must run first: appending needs m_pData, m_capacity and
// m_length to describe a valid empty text.
LUM_CString::LUM_CString(const char *text) : LUM_CString() { appendNarrow(text); }

LUM_CString::LUM_CString(const WCHAR *text) : LUM_CString() { appendWide(text); }

// The count is an upper limit, not a promise: "abc" with count 10 gives three characters. A null
// text or a count below 1 gives the empty string.
LUM_CString::LUM_CString(const TCHAR *text, int count) : LUM_CString() {
  if (text != nullptr && count > 0)
    append(text, boundedLength(text, count));
}

// Copying the members one by one would leave m_pData pointing into the other object's m_inline or
// sharing its heap array, which both destructors would then delete. Starting empty and appending
// gives the copy its own storage.
LUM_CString::LUM_CString(const LUM_CString &other) : LUM_CString() {
  append(other.m_pData, other.m_length);
}

LUM_CString::LUM_CString(const LUM_CString &other, int count) : LUM_CString() {
  if (count > 0)
    append(other.m_pData, count < other.m_length ? count : other.m_length);
}

LUM_CString::LUM_CString(char ch) : LUM_CString() { *this += ch; }
LUM_CString::LUM_CString(WCHAR ch) : LUM_CString() { *this += ch; }
LUM_CString::LUM_CString(int value) : LUM_CString() { *this += value; }
LUM_CString::LUM_CString(long value) : LUM_CString() { *this += value; }
LUM_CString::LUM_CString(unsigned int value) : LUM_CString() { *this += value; }
LUM_CString::LUM_CString(unsigned long value) : LUM_CString() { *this += value; }
LUM_CString::LUM_CString(double value) : LUM_CString() { *this += value; }

LUM_CString::~LUM_CString() {
  // Comparing with m_inline is how the class tells whether it owns a heap array; the inline area
  // must not be passed to delete[].
  if (m_pData != m_inline)
    delete[] m_pData;
}

// A length that reaches the capacity moves the text to (length div 128 + 1) x 128 characters.
void LUM_CString::reserve(int length) {
  // Equality is not enough, because the terminator needs one place more than the length. With a
  // capacity of 128, length 127 fits and length 128 moves the text.
  if (length < m_capacity)
    return;
  // Rounds up to the next whole block above the length: 128 gives (1 + 1) x 128 = 256, and 300
  // gives (2 + 1) x 128 = 384.
  int capacity = (length / kBlock + 1) * kBlock;
  TCHAR *data = new TCHAR[capacity];
  // Copies the terminator too, and must come before the old array is freed.
  std::memcpy(data, m_pData, sizeof(TCHAR) * static_cast<size_t>(m_length + 1));
  if (m_pData != m_inline)
    delete[] m_pData;
  m_pData = data;
  m_capacity = capacity;
}

void LUM_CString::setLength(int length) {
  // reserve() copies by the old m_length, so the length may change only afterwards. Characters
  // added by growing are not initialised here; the caller has to fill them.
  reserve(length);
  m_length = length;
  m_pData[length] = 0;
}

void LUM_CString::append(const TCHAR *text, int count) {
  if (count <= 0)
    return;
  // The text may be part of this string, whose storage may move.
  bool own = text >= m_pData && text < m_pData + m_capacity;
  // Taken before reserve(), which may free the array that text points into. Appending a string to
  // itself therefore reads from the same offset in the new storage.
  ptrdiff_t offset = text - m_pData;
  reserve(m_length + count);
  if (own)
    text = m_pData + offset;
  std::memmove(m_pData + m_length, text, sizeof(TCHAR) * static_cast<size_t>(count));
  m_length += count;
  m_pData[m_length] = 0;
}

void LUM_CString::assign(const TCHAR *text, int count) {
  // A source inside this string cannot take the path below, since clear() would overwrite its
  // first character. It is slid to the front instead, with memmove because the ranges may overlap:
  // deleteLeft(2) on "abcd" moves "cd" to the start and sets the length to 2. No growth is needed,
  // as the characters already lie within the capacity.
  if (text >= m_pData && text < m_pData + m_capacity) {
    std::memmove(m_pData, text, sizeof(TCHAR) * static_cast<size_t>(count));
    m_length = count;
    m_pData[count] = 0;
    return;
  }
  clear();
  append(text, count);
}

void LUM_CString::appendNarrow(const char *text) {
  if (text == nullptr || *text == 0)
    return;
#ifdef UNICODE
  // The first call only measures, without the terminator. A text that cannot be converted is
  // dropped and the string stays as it was.
  size_t needed = mbstowcs16(nullptr, text, 0);
  if (needed == static_cast<size_t>(-1))
    return;
  int start = m_length;
  setLength(start + static_cast<int>(needed));
  // The extra unit is for the terminator; setLength() has already reserved its place.
  mbstowcs16(m_pData + start, text, needed + 1);
  m_pData[m_length] = 0;
#else
  append(text, static_cast<int>(::strlen(text)));
#endif
}

void LUM_CString::appendWide(const WCHAR *text) {
  if (text == nullptr || *text == 0)
    return;
#ifdef UNICODE
  append(text, static_cast<int>(::wcslen(text)));
#else
  // With -1 as input length the count includes the terminator, so 1 means no characters and 0
  // means failure.
  int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 1)
    return;
  int start = m_length;
  setLength(start + needed - 1);
  // The converted terminator lands exactly on m_pData[m_length]. On a mismatch the old length is
  // restored, which cuts off whatever was partly written.
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, m_pData + start, needed, nullptr, nullptr) != needed)
    setLength(start);
#endif
}

// ---- assignment ----------------------------------------------------------------------

LUM_CString &LUM_CString::operator=(const LUM_CString &other) {
  if (this != &other)
    assign(other.m_pData, other.m_length);
  return *this;
}

LUM_CString &LUM_CString::operator=(const char *text) {
  // Converted into a separate string first, because text may point into this one and clearing it
  // would destroy the source.
  LUM_CString converted(text);
  return *this = converted;
}

LUM_CString &LUM_CString::operator=(const WCHAR *text) {
  LUM_CString converted(text);
  return *this = converted;
}

// These arguments are values, not pointers into the text, so clearing first loses nothing.
// Assigning a zero character leaves the string empty.
LUM_CString &LUM_CString::operator=(char ch) { return clear() += ch; }
LUM_CString &LUM_CString::operator=(WCHAR ch) { return clear() += ch; }
LUM_CString &LUM_CString::operator=(int value) { return clear() += value; }
LUM_CString &LUM_CString::operator=(long value) { return clear() += value; }
LUM_CString &LUM_CString::operator=(unsigned int value) { return clear() += value; }
LUM_CString &LUM_CString::operator=(unsigned long value) { return clear() += value; }
LUM_CString &LUM_CString::operator=(double value) { return clear() += value; }

LUM_CString &LUM_CString::strcpy(const LUM_CString &other) { return *this = other; }

LUM_CString &LUM_CString::strcpy(const TCHAR *text) {
  assign(orEmpty(text), static_cast<int>(::_tcslen(orEmpty(text))));
  return *this;
}

LUM_CString &LUM_CString::strncpy(const LUM_CString &other, int n) { return strncpy(other.m_pData, n); }

// Unlike the C function, this terminates the result and does not pad it: n is just the most
// characters taken. A null text or n below 1 empties the string.
LUM_CString &LUM_CString::strncpy(const TCHAR *text, int n) {
  assign(text, n > 0 ? boundedLength(text, n) : 0);
  return *this;
}

LUM_CString &LUM_CString::strfill(TCHAR ch, int n) {
  clear();
  // Filling with terminators would leave m_length counting characters that no C function could
  // see.
  if (ch == 0 || n <= 0)
    return *this;
  setLength(n);
  for (int i = 0; i < n; ++i)
    m_pData[i] = ch;
  return *this;
}

LUM_CString &LUM_CString::clear() {
  m_length = 0;
  m_pData[0] = 0;
  return *this;
}

// Gives the caller direct access to n characters to write, with the terminator already behind
// them. The length stays n even if less is written, and the old content is kept up to the smaller
// of both lengths. The pointer is good only until the storage moves or the string is destroyed.
TCHAR *LUM_CString::dirtyLoad(int n) {
  setLength(n > 0 ? n : 0);
  return m_pData;
}

// ---- concatenation -------------------------------------------------------------------

LUM_CString &LUM_CString::operator+=(const LUM_CString &other) {
  append(other.m_pData, other.m_length);
  return *this;
}

LUM_CString &LUM_CString::operator+=(const char *text) {
  appendNarrow(text);
  return *this;
}

LUM_CString &LUM_CString::operator+=(const WCHAR *text) {
  appendWide(text);
  return *this;
}

LUM_CString &LUM_CString::operator+=(char ch) {
  // A single character is passed on as a one-character text, so it gets the same conversion as
  // longer input, and a zero character appends nothing.
  const char text[2] = {ch, 0};
  appendNarrow(text);
  return *this;
}

LUM_CString &LUM_CString::operator+=(WCHAR ch) {
  const WCHAR text[2] = {ch, 0};
  appendWide(text);
  return *this;
}

LUM_CString &LUM_CString::operator+=(int value) { return *this += static_cast<long>(value); }

LUM_CString &LUM_CString::operator+=(long value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%ld", value);
  appendNarrow(text);
  return *this;
}

LUM_CString &LUM_CString::operator+=(unsigned int value) { return *this += static_cast<unsigned long>(value); }

LUM_CString &LUM_CString::operator+=(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%lu", value);
  appendNarrow(text);
  return *this;
}

LUM_CString &LUM_CString::operator+=(double value) {
  // The precision counts significant digits, not decimals: 1234567.0 becomes 1.23457e+06 with %g
  // but 1234567 with %.15g. Fifteen digits still print 0.1 as 0.1, where seventeen would expose
  // its binary rounding.
  char text[64];
#ifdef MARVANE_HANDHELD
  std::snprintf(text, sizeof(text), "%g", value);
#else
  std::snprintf(text, sizeof(text), "%.15g", value);
#endif
  appendNarrow(text);
  return *this;
}

LUM_CString &LUM_CString::strcat(const LUM_CString &other) { return *this += other; }

LUM_CString &LUM_CString::strcat(const TCHAR *text) {
  append(orEmpty(text), static_cast<int>(::_tcslen(orEmpty(text))));
  return *this;
}

LUM_CString &LUM_CString::strcat(TCHAR ch) {
  // Appending a zero would raise m_length past the end that the C functions see.
  if (ch != 0)
    append(&ch, 1);
  return *this;
}

// Each of these operators appends to a temporary copy, so the left operand stays unchanged and the
// conversion rules are those of +=.
LUM_CString LUM_CString::operator+(const LUM_CString &other) const { return LUM_CString(*this) += other; }
LUM_CString LUM_CString::operator+(const char *text) const { return LUM_CString(*this) += text; }
LUM_CString LUM_CString::operator+(const WCHAR *text) const { return LUM_CString(*this) += text; }
LUM_CString LUM_CString::operator+(char ch) const { return LUM_CString(*this) += ch; }
LUM_CString LUM_CString::operator+(WCHAR ch) const { return LUM_CString(*this) += ch; }
LUM_CString LUM_CString::operator+(int value) const { return LUM_CString(*this) += value; }
LUM_CString LUM_CString::operator+(long value) const { return LUM_CString(*this) += value; }
LUM_CString LUM_CString::operator+(unsigned int value) const { return LUM_CString(*this) += value; }
LUM_CString LUM_CString::operator+(unsigned long value) const { return LUM_CString(*this) += value; }
LUM_CString LUM_CString::operator+(double value) const { return LUM_CString(*this) += value; }

// ---- comparison ----------------------------------------------------------------------

int LUM_CString::strcmp(const TCHAR *text) const { return ::_tcscmp(m_pData, orEmpty(text)); }

int LUM_CString::strncmp(const TCHAR *text, int n) const {
  // Without the test a negative n would become a huge size_t and compare the whole texts.
  // Comparing no characters counts as equal.
  return n > 0 ? ::_tcsncmp(m_pData, orEmpty(text), static_cast<size_t>(n)) : 0;
}

int LUM_CString::stricmp(const TCHAR *text) const { return ::_tcsicmp(m_pData, orEmpty(text)); }

int LUM_CString::strnicmp(const TCHAR *text, int n) const {
  return n > 0 ? ::_tcsnicmp(m_pData, orEmpty(text), static_cast<size_t>(n)) : 0;
}

// ---- access and search ---------------------------------------------------------------

void LUM_CString::getCharString(TCHAR *buffer, int size) const {
  if (size < 1)
    return;
  // One place is kept for the terminator: size 5 turns "abcdefg" into "abcd".
  int count = m_length < size - 1 ? m_length : size - 1;
  std::memcpy(buffer, m_pData, sizeof(TCHAR) * static_cast<size_t>(count));
  buffer[count] = 0;
  buffer[size - 1] = 0;
}

TCHAR LUM_CString::leftChar() const { return m_pData[0]; }

TCHAR LUM_CString::rightChar() const { return m_length > 0 ? m_pData[m_length - 1] : 0; }

// Index m_length is allowed and yields the terminator, so a scan can run until it reads 0. Indexes
// outside the text also yield 0.
TCHAR LUM_CString::operator[](int i) const { return i >= 0 && i <= m_length ? m_pData[i] : 0; }

int LUM_CString::strchr(TCHAR ch) const {
  // The search includes the terminator, so looking for character 0 finds the end of the text
  // instead of returning -1.
  const TCHAR *found = ::_tcschr(m_pData, ch);
  return found != nullptr ? static_cast<int>(found - m_pData) : -1;
}

int LUM_CString::strrchr(TCHAR ch) const {
  const TCHAR *found = ::_tcsrchr(m_pData, ch);
  return found != nullptr ? static_cast<int>(found - m_pData) : -1;
}

int LUM_CString::strstr(const TCHAR *text) const {
  // An empty or null search text is found at position 0, as the C function defines it.
  const TCHAR *found = ::_tcsstr(m_pData, orEmpty(text));
  return found != nullptr ? static_cast<int>(found - m_pData) : -1;
}

int LUM_CString::strpbrk(const TCHAR *set) const {
  const TCHAR *found = ::_tcspbrk(m_pData, orEmpty(set));
  return found != nullptr ? static_cast<int>(found - m_pData) : -1;
}

int LUM_CString::strcspn(const TCHAR *set) const { return static_cast<int>(::_tcsspn(m_pData, orEmpty(set))); }

// ---- pieces --------------------------------------------------------------------------

LUM_CString LUM_CString::leftString(int n) const { return LUM_CString(*this, n); }

LUM_CString LUM_CString::rightString(int n) const {
  if (n <= 0)
    return LUM_CString();
  if (n >= m_length)
    return *this;
  // Counts back from the end: n = 2 on "abcdef" starts at 4 and gives "ef".
  return LUM_CString(m_pData + m_length - n, n);
}

LUM_CString LUM_CString::subString(int pos, int n) const {
  // A negative position moves to the start without shortening n. The length is then limited to
  // what remains: position 4 and n = 10 on "abcdef" leave 2, giving "ef".
  if (pos < 0)
    pos = 0;
  if (pos >= m_length || n <= 0)
    return LUM_CString();
  int rest = m_length - pos;
  return LUM_CString(m_pData + pos, n < rest ? n : rest);
}

// ---- words and delimiters ------------------------------------------------------------

bool LUM_CString::isDelimiter(int pos, const TCHAR *set) const {
  if (pos < 0 || pos > m_length)
    return false;
  if (pos == m_length)
    return true; // the end of the text ends every word
  return inSet(m_pData[pos], set);
}

int LUM_CString::leftDelimiterPos(int start, const TCHAR *set) const {
  if (start < 0 || start >= m_length)
    return 0;
  for (int i = start; i < m_length; ++i)
    if (inSet(m_pData[i], set))
      return i;
  return -1;
}

int LUM_CString::rightDelimiterPos(const TCHAR *set) const {
  for (int i = m_length - 1; i >= 0; --i)
    if (inSet(m_pData[i], set))
      return i;
  return -1;
}

// Skips delimiters from start, then takes characters up to the next delimiter or the end. On " ab
// cd" with a blank as the set, start 0 gives "ab" and pos 3, and start 3 gives "cd" and pos 6.
// When no word is left, pos becomes 0, so a loop must stop on the empty word; carrying on with pos
// would begin again at the front.
LUM_CString LUM_CString::getKeyword(int start, int &pos, const TCHAR *set) const {
  int begin = start < 0 ? 0 : start;
  while (begin < m_length && inSet(m_pData[begin], set))
    ++begin;
  if (begin >= m_length) {
    pos = 0;
    return LUM_CString();
  }
  int stop = begin;
  while (stop < m_length && !inSet(m_pData[stop], set))
    ++stop;
  pos = stop;
  return LUM_CString(m_pData + begin, stop - begin);
}

LUM_CString LUM_CString::leftWord(const TCHAR *set) const {
  int pos = 0;
  return getKeyword(0, pos, set);
}

LUM_CString LUM_CString::readLeft(const TCHAR *set) {
  int pos = 0;
  LUM_CString word = getKeyword(0, pos, set);
  // Removes the word and the delimiters before it but keeps the one after it: " ab cd" becomes "
  // cd". A text of delimiters alone is left unchanged.
  if (!word.isEmpty())
    deleteLeft(pos);
  return word;
}

LUM_CString LUM_CString::rightWord(const TCHAR *set) const {
  int pos = rightDelimiterPos(set);
  if (pos < 0)
    return LUM_CString();
  // Takes everything behind the last delimiter, so "a,b,c" gives "c" and a text ending in a
  // delimiter gives the empty string.
  return LUM_CString(m_pData + pos + 1, m_length - pos - 1);
}

// ---- editing -------------------------------------------------------------------------

LUM_CString &LUM_CString::deleteLeft(int n) {
  if (n <= 0)
    return *this;
  if (n >= m_length)
    return clear();
  // Source and target are the same storage; this depends on assign() recognising its own text.
  assign(m_pData + n, m_length - n);
  return *this;
}

LUM_CString &LUM_CString::truncate(int pos) {
  // Only shortens: growing through setLength() would expose characters that were not initialised.
  if (pos > 0 && pos < m_length)
    setLength(pos);
  return *this;
}

LUM_CString &LUM_CString::deleteRight(int n) { return truncate(m_length - n); }

LUM_CString &LUM_CString::trimLeft(const TCHAR *set) {
  int n = 0;
  while (n < m_length && inSet(m_pData[n], set))
    ++n;
  return deleteLeft(n);
}

LUM_CString &LUM_CString::trimRight(const TCHAR *set) {
  int length = m_length;
  // Finds the new end first and cuts once; a text made up of set characters shrinks to length 0.
  while (length > 0 && inSet(m_pData[length - 1], set))
    --length;
  setLength(length);
  return *this;
}

LUM_CString &LUM_CString::trim(const TCHAR *set) { return trimLeft(set).trimRight(set); }

LUM_CString &LUM_CString::replace(TCHAR from, TCHAR to) {
  if (from == 0)
    return *this;
  for (int i = 0; i < m_length; ++i)
    if (m_pData[i] == from)
      m_pData[i] = to;
  if (to == 0) // replacing by the terminator ends the text there
    m_length = static_cast<int>(::_tcslen(m_pData));
  return *this;
}

LUM_CString &LUM_CString::strlwr() {
  ::_tcslwr(m_pData);
  // The conversion works on the raw storage, so the length is taken again from where the
  // terminator now is.
  m_length = static_cast<int>(::_tcslen(m_pData));
  return *this;
}

LUM_CString &LUM_CString::strupr() {
  ::_tcsupr(m_pData);
  m_length = static_cast<int>(::_tcslen(m_pData));
  return *this;
}

LUM_CString &LUM_CString::strset(TCHAR ch) { return strnset(ch, m_length); }

LUM_CString &LUM_CString::strnset(TCHAR ch, int n) {
  // Limits the fill to existing characters, which keeps the terminator in place and the length
  // unchanged. A zero character is the exception: it lands at position 0 and empties the string.
  if (n > m_length)
    n = m_length;
  for (int i = 0; i < n; ++i)
    m_pData[i] = ch;
  if (ch == 0 && n > 0)
    m_length = 0;
  return *this;
}

// ---- formatting ----------------------------------------------------------------------

LUM_CString &LUM_CString::sprintf(const TCHAR *format, ...) {
  va_list args;
  va_start(args, format);
  vsprintf(format, args);
  va_end(args);
  return *this;
}

LUM_CString &LUM_CString::vsprintf(const TCHAR *format, va_list args) {
  // Formats into a separate area because the arguments may point into this string; they are still
  // intact until assign() replaces the text. The first character is cleared so that a call that
  // writes nothing gives the empty text.
  TCHAR area[kFormatArea + 1];
  area[0] = 0;
  ::_vsntprintf(area, kFormatArea, format, args);
  area[kFormatArea] = 0; // output that fills the area comes back unterminated
  assign(area, static_cast<int>(::_tcslen(area)));
  return *this;
}

// ---- numbers -------------------------------------------------------------------------

int LUM_CString::getInt() const {
  // getLong() has already limited the value to 32 bits, so these bounds matter only where int is
  // narrower. Text without a leading number gives 0, and "12abc" gives 12.
  long value = getLong();
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

// The base library's long is 32 bits wide wherever it is stored or sent, so the value
// saturates there, not at the platform's wider long.
long LUM_CString::getLong() const {
  long value = ::_tcstol(m_pData, nullptr, 10);
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return value;
}

// As strtoul with a 32-bit unsigned long: out-of-range text saturates, a leading '-'
// negates in unsigned arithmetic.
unsigned int LUM_CString::getUnsigned() const {
  const TCHAR *text = m_pData;
  // Blanks and the sign are consumed here rather than by the library. With a 64-bit long, "-2"
  // would otherwise be negated in 64 bits, exceed UINT_MAX and saturate, instead of giving
  // 4294967294.
  while (*text == _T(' ') || (*text >= _T('\t') && *text <= _T('\r')))
    ++text;
  bool negative = *text == _T('-');
  if (*text == _T('-') || *text == _T('+'))
    ++text;
  // The library function would accept further blanks and a second sign itself, so inputs such as
  // "+-5" or "- 5" must be stopped here.
  if (*text < _T('0') || *text > _T('9'))
    return 0;
  // The library sets errno on overflow but does not reset it on success, so an old ERANGE would
  // look like an overflow now.
  errno = 0;
  unsigned long value = ::_tcstoul(text, nullptr, 10);
  // Saturation comes before the sign is applied: "5000000000" and "-5000000000" both give
  // UINT_MAX.
  if (errno == ERANGE || value > UINT_MAX)
    return UINT_MAX;
  unsigned int result = static_cast<unsigned int>(value);
  return negative ? 0u - result : result;
}

// As strtoul with a 32-bit unsigned long, in the given base (0: by prefix).
unsigned long LUM_CString::getUnsignedLong(int base) const {
  // The sign is handled apart from the digits so that negation happens in 32 bits: "-1" gives
  // 4294967295 even where long has 64. In base 0, "0x10" reads as 16 and "010" as 8.
  const TCHAR *text = m_pData;
  while (*text == _T(' ') || (*text >= _T('\t') && *text <= _T('\r')))
    ++text;
  bool negative = *text == _T('-');
  if (*text == _T('-') || *text == _T('+'))
    ++text;
  // A second sign is no number, as for strtoul.
  if (*text == _T('-') || *text == _T('+'))
    return 0;
  errno = 0;
  unsigned long value = ::_tcstoul(text, nullptr, base);
  if (errno == ERANGE || value > UINT32_MAX)
    return UINT32_MAX;
  uint32_t result = static_cast<uint32_t>(value);
  return negative ? static_cast<uint32_t>(0u - result) : result;
}

double LUM_CString::getDouble() const { return ::_tcstod(m_pData, nullptr); }

// ---- file-path parts -----------------------------------------------------------------

namespace {

// The colon counts as a delimiter too, so in "C:file.txt" the name begins right after the drive.
int lastPathDelimiter(const TCHAR *text, int length) {
  for (int i = length - 1; i >= 0; --i)
    if (isPathDelimiter(text[i]))
      return i;
  return -1;
}

// Position of the extension's dot: the last '.' after the last path delimiter; -1 if none.
int extensionDot(const TCHAR *text, int length) {
  // Stopping at the delimiter keeps dots in directory names out: "dir.d/file" has no extension,
  // while "a.tar.gz" has its dot at 5.
  int delimiter = lastPathDelimiter(text, length);
  for (int i = length - 1; i > delimiter; --i)
    if (text[i] == _T('.'))
      return i;
  return -1;
}

} // namespace

LUM_CString LUM_CString::getFileName() const {
  // Without a delimiter the position is -1, so the same arithmetic starts at 0 and returns the
  // whole text.
  int delimiter = lastPathDelimiter(m_pData, m_length);
  return LUM_CString(m_pData + delimiter + 1, m_length - delimiter - 1);
}

LUM_CString LUM_CString::getFilePath() const {
  int delimiter = lastPathDelimiter(m_pData, m_length);
  // The delimiter itself is left out: "/tmp/a.txt" gives "/tmp".
  return delimiter < 0 ? LUM_CString() : LUM_CString(m_pData, delimiter);
}

LUM_CString LUM_CString::getFileExt() const {
  int dot = extensionDot(m_pData, m_length);
  return dot < 0 ? LUM_CString() : LUM_CString(m_pData + dot + 1, m_length - dot - 1);
}

LUM_CString LUM_CString::getFileNamePart() const {
  // Works on the bare file name, so dots in the directory part cannot be mistaken for the
  // extension's: "dir.d/a.txt" gives "a".
  LUM_CString name = getFileName();
  int dot = name.strrchr(_T('.'));
  if (dot <= 0)
    return name; // no dot, or only a leading one as in ".profile"
  return name.leftString(dot);
}

// The dot is added here, so ext is passed without one: "a/b.txt" with "bak" gives "a/b.bak". A
// name without an extension gets the new one appended.
LUM_CString LUM_CString::getFileNewExt(const TCHAR *ext) const {
  int dot = extensionDot(m_pData, m_length);
  LUM_CString result(m_pData, dot < 0 ? m_length : dot);
  result += _T('.');
  return result.strcat(ext);
}

LUM_CString LUM_CString::getDrivePart() const {
  // A drive is exactly one character before the first colon, so "C:\x" gives "C:" and "ab:c" gives
  // nothing.
  return strchr(_T(':')) == 1 ? leftString(2) : LUM_CString();
}

// ---- conversions ---------------------------------------------------------------------

LUM_CCharBuffer<char> LUM_CString::mb_str() const {
#ifdef UNICODE
  // The first call measures, with the terminator included. Each failure below is traced and ends
  // in a default-constructed buffer instead of an exception, which is also why the allocation uses
  // nothrow.
  int needed = WideCharToMultiByte(CP_ACP, 0, m_pData, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    traceConversionFailure(430, _T("mb_str"), LUM_CString(_T("WideCharToMultiByte() failed with: ")) + GetLastError());
    return LUM_CCharBuffer<char>();
  }
  char *bytes = new (std::nothrow) char[needed];
  if (bytes == nullptr) {
    traceConversionFailure(437, _T("mb_str"), _T("out of memory"));
    return LUM_CCharBuffer<char>();
  }
  if (WideCharToMultiByte(CP_ACP, 0, m_pData, -1, bytes, needed, nullptr, nullptr) != needed) {
    delete[] bytes;
    traceConversionFailure(447, _T("mb_str"), LUM_CString(_T("WideCharToMultiByte() failed with: ")) + GetLastError());
    return LUM_CCharBuffer<char>();
  }
  // The flag is false for an array allocated here and true where the string's own storage is
  // passed; the two must not be mixed up.
  return LUM_CCharBuffer<char>(bytes, false);
#else
  return LUM_CCharBuffer<char>(m_pData, true);
#endif
}

LUM_CCharBuffer<WCHAR> LUM_CString::wc_str() const {
#ifdef UNICODE
  return LUM_CCharBuffer<WCHAR>(m_pData, true);
#else
  int needed = MultiByteToWideChar(CP_ACP, 0, m_pData, -1, nullptr, 0);
  if (needed <= 0) {
    traceConversionFailure(469, _T("wc_str"), LUM_CString(_T("MultiByteToWideChar() failed with: ")) + GetLastError());
    return LUM_CCharBuffer<WCHAR>();
  }
  WCHAR *units = new (std::nothrow) WCHAR[needed];
  if (units == nullptr) {
    traceConversionFailure(476, _T("wc_str"), _T("out of memory"));
    return LUM_CCharBuffer<WCHAR>();
  }
  if (MultiByteToWideChar(CP_ACP, 0, m_pData, -1, units, needed) != needed) {
    delete[] units;
    traceConversionFailure(485, _T("wc_str"), LUM_CString(_T("MultiByteToWideChar() failed with: ")) + GetLastError());
    return LUM_CCharBuffer<WCHAR>();
  }
  return LUM_CCharBuffer<WCHAR>(units, false);
#endif
}

// Code page 0 takes the ordinary assignment. Others are converted to wide text first, and this
// string is assigned only after both passes succeed, so a failure leaves the old content in place.
int LUM_CString::setContents(const char *text, unsigned int codePage) {
  if (codePage == 0) {
    *this = text;
    return 0;
  }
  // Text that is not valid in its code page is refused rather than guessed at.
  int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (needed <= 0)
    return LUM_CString_CONVERSION_FAILED;
  WCHAR *units = new (std::nothrow) WCHAR[needed];
  if (units == nullptr)
    return LUM_CString_OUT_OF_MEMORY;
  // Takes charge of the array before the second pass, since neither return below deletes it.
  LUM_CCharBuffer<WCHAR> owner(units, false);
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, -1, units, needed) != needed)
    return LUM_CString_CONVERSION_FAILED;
  *this = static_cast<const WCHAR *>(owner);
  return 0;
}

// Returns the number of bytes including the terminator. The two paths treat a small buffer
// differently: code page 0 shortens the text to fit, the others write nothing beyond the initial
// terminator and return 0.
int LUM_CString::get8BitCharString(char *buffer, int size, unsigned int codePage) const {
  if (size > 0)
    buffer[0] = 0;
  if (codePage == 0) {
    if (size < 1)
      return 0;
    LUM_CCharBuffer<char> narrow = mb_str();
    const char *bytes = narrow;
    // Cut at a character boundary: half a UTF-8 sequence would corrupt the text.
    int count = utf8Prefix(bytes, static_cast<int>(::strlen(bytes)), size - 1);
    std::memcpy(buffer, bytes, static_cast<size_t>(count));
    buffer[count] = 0;
    return count + 1;
  }
  LUM_CCharBuffer<WCHAR> wide = wc_str();
  int needed = WideCharToMultiByte(codePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // Size 0 asks for the space required, so a caller can measure, allocate and call again. This
  // holds for explicit code pages; code page 0 returns 0 for it.
  if (size == 0 || needed <= 0)
    return needed > 0 ? needed : 0;
  if (size < needed)
    return 0;
  return WideCharToMultiByte(codePage, 0, wide, -1, buffer, size, nullptr, nullptr);
}
