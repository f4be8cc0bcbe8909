// Text helpers: UTF-16 (WCHAR) forms of the C string functions, the Windows-flavoured
// narrow ones, and the code-page conversions. The narrow code page is UTF-8 throughout.
#pragma once

#include "win32_types.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

// Code pages: the "ANSI" code page of this platform is UTF-8.
#define CP_ACP 65001u
#define CP_OEMCP 65001u
#define CP_THREAD_ACP 65001u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

// Converts between the narrow code page and UTF-16. cchWideChar / cbMultiByte 0 asks for
// the size needed; a source length of -1 includes the terminator. Invalid input fails
// with ERROR_NO_UNICODE_TRANSLATION when MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS is
// given, and is replaced by U+FFFD (narrow: '?') otherwise. A too small target fails
// with ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst, int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchWideChar, LPSTR dst, int cbMultiByte,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

// Wide (WCHAR) forms of the C string functions. They take char16_t, so they overload the
// C library's wchar_t functions rather than replacing them.
size_t wcslen(const WCHAR *s);
size_t wcsnlen(const WCHAR *s, size_t max);
WCHAR *wcscpy(WCHAR *dst, const WCHAR *src);
WCHAR *wcsncpy(WCHAR *dst, const WCHAR *src, size_t n);
WCHAR *wcscat(WCHAR *dst, const WCHAR *src);
WCHAR *wcsncat(WCHAR *dst, const WCHAR *src, size_t n);
int wcscmp(const WCHAR *a, const WCHAR *b);
int wcsncmp(const WCHAR *a, const WCHAR *b, size_t n);
int _wcsicmp(const WCHAR *a, const WCHAR *b);
int _wcsnicmp(const WCHAR *a, const WCHAR *b, size_t n);
int wcscoll(const WCHAR *a, const WCHAR *b);
const WCHAR *wcschr(const WCHAR *s, WCHAR c);
WCHAR *wcschr(WCHAR *s, WCHAR c);
const WCHAR *wcsrchr(const WCHAR *s, WCHAR c);
WCHAR *wcsrchr(WCHAR *s, WCHAR c);
const WCHAR *wcsstr(const WCHAR *s, const WCHAR *sub);
WCHAR *wcsstr(WCHAR *s, const WCHAR *sub);
const WCHAR *wcspbrk(const WCHAR *s, const WCHAR *set);
WCHAR *wcspbrk(WCHAR *s, const WCHAR *set);
size_t wcsspn(const WCHAR *s, const WCHAR *set);
size_t wcscspn(const WCHAR *s, const WCHAR *set);
WCHAR *wcstok(WCHAR *s, const WCHAR *delim, WCHAR **state);
WCHAR *_wcsdup(const WCHAR *s);
WCHAR *_wcslwr(WCHAR *s);
WCHAR *_wcsupr(WCHAR *s);
WCHAR *_wcsset(WCHAR *s, WCHAR c);
WCHAR *_wcsnset(WCHAR *s, WCHAR c, size_t n);
WCHAR *_wcsrev(WCHAR *s);
long wcstol(const WCHAR *s, WCHAR **end, int base);
unsigned long wcstoul(const WCHAR *s, WCHAR **end, int base);
long long wcstoll(const WCHAR *s, WCHAR **end, int base);
unsigned long long wcstoull(const WCHAR *s, WCHAR **end, int base);
double wcstod(const WCHAR *s, WCHAR **end);
int _wtoi(const WCHAR *s);
long _wtol(const WCHAR *s);
double _wtof(const WCHAR *s);
WCHAR *_itow(int value, WCHAR *buf, int radix);
WCHAR *_ltow(long value, WCHAR *buf, int radix);
WCHAR *_ultow(unsigned long value, WCHAR *buf, int radix);

// Case and class of one UTF-16 unit. Case mapping covers Latin-1, Latin Extended-A,
// Greek and Cyrillic; other units are returned unchanged.
WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);
int iswspace(WCHAR c);
int iswdigit(WCHAR c);
int iswalpha(WCHAR c);
int iswalnum(WCHAR c);
int iswxdigit(WCHAR c);
int iswupper(WCHAR c);
int iswlower(WCHAR c);
int iswpunct(WCHAR c);

// Formatting with the Windows conventions: in a wide format %s and %c take WCHAR text
// and %S / %C narrow text; in a narrow format the other way round. %hs/%hc are always
// narrow, %ls/%lc/%ws always wide; I64/I32/I size prefixes are understood.
// _vsnwprintf / _vsnprintf write at most count characters and return -1 (without a
// terminator when the text fills count exactly) when the text does not fit.
int _vsnwprintf(WCHAR *buf, size_t count, const WCHAR *format, va_list args);
int _snwprintf(WCHAR *buf, size_t count, const WCHAR *format, ...);
int _vscwprintf(const WCHAR *format, va_list args);
// The classic unbounded forms; callers size the buffer.
int vswprintf(WCHAR *buf, const WCHAR *format, va_list args);
int swprintf(WCHAR *buf, const WCHAR *format, ...);
int wprintf(const WCHAR *format, ...);
int vwprintf(const WCHAR *format, va_list args);
int fwprintf(FILE *f, const WCHAR *format, ...);
int vfwprintf(FILE *f, const WCHAR *format, va_list args);
int fputws(const WCHAR *s, FILE *f);
int _vsnprintf(char *buf, size_t count, const char *format, va_list args);
int _snprintf(char *buf, size_t count, const char *format, ...);
int _vscprintf(const char *format, va_list args);
// Narrow unbounded forms with the same conventions (%S wide, I64 prefixes), for the
// generic-text names; the C library's sprintf keeps its own conventions.
int sprintf_w32(char *buf, const char *format, ...);
int vsprintf_w32(char *buf, const char *format, va_list args);
int printf_w32(const char *format, ...);
int vprintf_w32(const char *format, va_list args);
int fprintf_w32(FILE *f, const char *format, ...);
int vfprintf_w32(FILE *f, const char *format, va_list args);

// The window system's formatting calls: same conventions, output cut at 1024 characters
// with the terminator, as Windows does.
int wsprintfA(LPSTR buf, LPCSTR format, ...);
int wsprintfW(LPWSTR buf, LPCWSTR format, ...);
int wvsprintfA(LPSTR buf, LPCSTR format, va_list args);
int wvsprintfW(LPWSTR buf, LPCWSTR format, va_list args);
#ifdef UNICODE
#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
#else
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
#endif

// Windows names of narrow C functions.
int _stricmp(const char *a, const char *b);
int _strnicmp(const char *a, const char *b, size_t n);
char *_strlwr(char *s);
char *_strupr(char *s);
char *_strdup(const char *s);
char *_strrev(char *s);
char *_strset(char *s, int c);
char *_strnset(char *s, int c, size_t n);
char *_itoa(int value, char *buf, int radix);
char *_ltoa(long value, char *buf, int radix);
char *_ultoa(unsigned long value, char *buf, int radix);
char *_i64toa(long long value, char *buf, int radix);
char *_ui64toa(unsigned long long value, char *buf, int radix);
WCHAR *_i64tow(long long value, WCHAR *buf, int radix);
WCHAR *_ui64tow(unsigned long long value, WCHAR *buf, int radix);
long long _atoi64(const char *s);
long long _wtoi64(const WCHAR *s);
long long _strtoi64(const char *s, char **end, int base);
unsigned long long _strtoui64(const char *s, char **end, int base);
long long _wcstoi64(const WCHAR *s, WCHAR **end, int base);
unsigned long long _wcstoui64(const WCHAR *s, WCHAR **end, int base);

// Lengths in the Windows string-API style (lstrlen etc.).
int lstrlenA(LPCSTR s);
int lstrlenW(LPCWSTR s);
int lstrcmpiA(LPCSTR a, LPCSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int max);
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max);
#ifdef UNICODE
#define lstrlen lstrlenW
#define lstrcmpi lstrcmpiW
#define lstrcmp lstrcmpW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#else
#define lstrlen lstrlenA
#define lstrcmpi lstrcmpiA
#define lstrcmp lstrcmpA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#endif

// The C runtime's multibyte <-> wide conversions, for WCHAR (narrow text is UTF-8).
// Own names, so that a null target does not make the call ambiguous with the wchar_t
// functions. With dst null they return the length the conversion needs (without
// terminator); (size_t)-1 on invalid input. Like the C functions, they write at most
// max units and terminate only when there is room.
size_t mbstowcs16(WCHAR *dst, const char *src, size_t max);
size_t wcs16tombs(char *dst, const WCHAR *src, size_t max);

namespace win32 {
// Conversions for the layer's own use and for tests; invalid sequences become U+FFFD / '?'.
std::u16string toUtf16(const char *utf8);
std::u16string toUtf16(const std::string &utf8);
std::string toUtf8(const WCHAR *utf16);
std::string toUtf8(const std::u16string &utf16);
} // namespace win32
