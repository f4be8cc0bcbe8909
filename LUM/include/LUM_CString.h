// The system's one string class. A character is a TCHAR: a UTF-8 byte in the desktop
// build, a UTF-16 unit (WCHAR) in the handheld build; positions and lengths count those.
// Positions are 0-based, "not found" is -1, and editing operations return *this.
#pragma once

#include <cstdarg>

#include "LUM_CCharBuffer.h"
#include "LUM_CObject.h"
#include "win32_types.h"

// Result codes of setContents.
enum {
  LUM_CString_OUT_OF_MEMORY = 5,
  LUM_CString_CONVERSION_FAILED = 280
};

class LUM_CString : public LUM_CObject {
public:
  // Construction
  LUM_CString();
  LUM_CString(const char *text);
  LUM_CString(const WCHAR *text);
  LUM_CString(const TCHAR *text, int count);
  LUM_CString(const LUM_CString &other);
  LUM_CString(const LUM_CString &other, int count);
  LUM_CString(char ch);
  LUM_CString(WCHAR ch);
  LUM_CString(int value);
  LUM_CString(long value);
  LUM_CString(unsigned int value);
  LUM_CString(unsigned long value);
  LUM_CString(double value);
  virtual ~LUM_CString();

  // Assignment
  LUM_CString &operator=(const LUM_CString &other);
  LUM_CString &operator=(const char *text);
  LUM_CString &operator=(const WCHAR *text);
  LUM_CString &operator=(char ch);
  LUM_CString &operator=(WCHAR ch);
  LUM_CString &operator=(int value);
  LUM_CString &operator=(long value);
  LUM_CString &operator=(unsigned int value);
  LUM_CString &operator=(unsigned long value);
  LUM_CString &operator=(double value);
  LUM_CString &strcpy(const LUM_CString &other);
  LUM_CString &strcpy(const TCHAR *text);
  // The first n characters; n below 0 counts as 0, above the length as the length.
  LUM_CString &strncpy(const LUM_CString &other, int n);
  LUM_CString &strncpy(const TCHAR *text, int n);
  LUM_CString &strfill(TCHAR ch, int n);
  // Empties the string; the storage stays allocated.
  LUM_CString &clear();
  // Makes room for n characters and sets the length to n; the caller writes the
  // n characters and the terminator into the returned buffer.
  TCHAR *dirtyLoad(int n);

  // Concatenation (a 0 character appends nothing)
  LUM_CString &operator+=(const LUM_CString &other);
  LUM_CString &operator+=(const char *text);
  LUM_CString &operator+=(const WCHAR *text);
  LUM_CString &operator+=(char ch);
  LUM_CString &operator+=(WCHAR ch);
  LUM_CString &operator+=(int value);
  LUM_CString &operator+=(long value);
  LUM_CString &operator+=(unsigned int value);
  LUM_CString &operator+=(unsigned long value);
  LUM_CString &operator+=(double value);
  LUM_CString &strcat(const LUM_CString &other);
  LUM_CString &strcat(const TCHAR *text);
  LUM_CString &strcat(TCHAR ch);

  LUM_CString operator+(const LUM_CString &other) const;
  LUM_CString operator+(const char *text) const;
  LUM_CString operator+(const WCHAR *text) const;
  LUM_CString operator+(char ch) const;
  LUM_CString operator+(WCHAR ch) const;
  LUM_CString operator+(int value) const;
  LUM_CString operator+(long value) const;
  LUM_CString operator+(unsigned int value) const;
  LUM_CString operator+(unsigned long value) const;
  LUM_CString operator+(double value) const;

  // Comparison (results as the C functions give them)
  int strcmp(const TCHAR *text) const;
  int strncmp(const TCHAR *text, int n) const;
  int stricmp(const TCHAR *text) const;
  int strnicmp(const TCHAR *text, int n) const;
  bool operator==(const TCHAR *text) const { return strcmp(text) == 0; }
  bool operator!=(const TCHAR *text) const { return strcmp(text) != 0; }
  bool operator<(const TCHAR *text) const { return strcmp(text) < 0; }
  bool operator<=(const TCHAR *text) const { return strcmp(text) <= 0; }
  bool operator>(const TCHAR *text) const { return strcmp(text) > 0; }
  bool operator>=(const TCHAR *text) const { return strcmp(text) >= 0; }
  bool operator==(const LUM_CString &other) const { return strcmp(other.m_pData) == 0; }
  bool operator!=(const LUM_CString &other) const { return strcmp(other.m_pData) != 0; }
  bool operator<(const LUM_CString &other) const { return strcmp(other.m_pData) < 0; }
  bool operator<=(const LUM_CString &other) const { return strcmp(other.m_pData) <= 0; }
  bool operator>(const LUM_CString &other) const { return strcmp(other.m_pData) > 0; }
  bool operator>=(const LUM_CString &other) const { return strcmp(other.m_pData) >= 0; }

  // Access and search
  int strlen() const { return m_length; }
  bool isEmpty() const { return m_length == 0; }
  const TCHAR *c_str() const { return m_pData; }
  const TCHAR *getCharString() const { return m_pData; }
  // Copies at most size - 1 characters and terminates the buffer (size above 1).
  void getCharString(TCHAR *buffer, int size) const;
  operator const TCHAR *() const { return m_pData; }
  TCHAR leftChar() const;
  TCHAR rightChar() const;
  // The character at i; 0 when i is beyond the length (i equal to the length: the terminator).
  TCHAR operator[](int i) const;
  int strchr(TCHAR ch) const;
  int strrchr(TCHAR ch) const;
  int strstr(const TCHAR *text) const;
  int strpbrk(const TCHAR *set) const;
  // Length of the leading run of characters that belong to set.
  int strcspn(const TCHAR *set) const;

  // Pieces
  LUM_CString leftString(int n) const;
  LUM_CString rightString(int n) const;
  LUM_CString subString(int pos, int n) const;

  // Words and delimiters (set: the delimiter characters)
  bool isDelimiter(int pos, const TCHAR *set) const;
  int leftDelimiterPos(int start, const TCHAR *set) const;
  int rightDelimiterPos(const TCHAR *set) const;
  // Skips delimiters from start and returns the next keyword; pos receives the position
  // of the delimiter after it (the length at the end). Nothing left: empty, pos 0.
  LUM_CString getKeyword(int start, int &pos, const TCHAR *set) const;
  LUM_CString leftWord(const TCHAR *set) const;
  LUM_CString readLeft(const TCHAR *set);
  LUM_CString rightWord(const TCHAR *set) const;

  // Editing
  LUM_CString &deleteLeft(int n);
  LUM_CString &truncate(int pos);
  LUM_CString &deleteRight(int n);
  LUM_CString &trimLeft(const TCHAR *set);
  LUM_CString &trimRight(const TCHAR *set);
  LUM_CString &trim(const TCHAR *set);
  LUM_CString &replace(TCHAR from, TCHAR to);
  LUM_CString &strlwr();
  LUM_CString &strupr();
  LUM_CString &strset(TCHAR ch);
  LUM_CString &strnset(TCHAR ch, int n);

  // Formatting: printf-style, at most 1001 characters.
  LUM_CString &sprintf(const TCHAR *format, ...);
  LUM_CString &vsprintf(const TCHAR *format, va_list args);

  // Numbers from text
  int getInt() const;
  long getLong() const;
  unsigned int getUnsigned() const;
  unsigned long getUnsignedLong(int base) const;
  double getDouble() const;
  explicit operator int() const { return getInt(); }
  explicit operator long() const { return getLong(); }
  explicit operator unsigned int() const { return getUnsigned(); }
  explicit operator unsigned long() const { return getUnsignedLong(10); }
  explicit operator double() const { return getDouble(); }

  // File-path parts (path delimiters: backslash, '/' and ':')
  LUM_CString getFileName() const;
  LUM_CString getFilePath() const;
  LUM_CString getFileExt() const;
  LUM_CString getFileNamePart() const;
  LUM_CString getFileNewExt(const TCHAR *ext) const;
  LUM_CString getDrivePart() const;

  // Conversions: narrow (UTF-8) and wide (UTF-16) copies of the text.
  LUM_CCharBuffer<char> mb_str() const;
  LUM_CCharBuffer<WCHAR> wc_str() const;
  // codePage 0: text in the build's narrow form; otherwise text in that code page.
  // 0, 280 when the conversion fails (the string stays unchanged), 5 when memory runs out.
  int setContents(const char *text, unsigned int codePage);
  // Writes the text as 8-bit text: codePage 65001 UTF-8, 0 the narrow form; see the source.
  int get8BitCharString(char *buffer, int size, unsigned int codePage) const;

protected:
  static constexpr int kBlock = 128;

  TCHAR *m_pData;
  int m_capacity;
  int m_length;
  TCHAR m_inline[kBlock];

private:
  void reserve(int length);
  void assign(const TCHAR *text, int count);
  void append(const TCHAR *text, int count);
  void appendNarrow(const char *text);
  void appendWide(const WCHAR *text);
  void setLength(int length);
};
