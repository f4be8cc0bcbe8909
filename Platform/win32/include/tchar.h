// Generic-text names: the same source reads narrow (UTF-8) or wide (UTF-16 WCHAR) text
// depending on _UNICODE. The wide names resolve to this layer's WCHAR functions.
#pragma once

#include "win32_string.h"

#include <cctype>

#if defined(_UNICODE) && !defined(UNICODE)
#define UNICODE
#endif
#if defined(UNICODE) && !defined(_UNICODE)
#define _UNICODE
#endif

#ifdef _UNICODE
// All three are the same type here, since signedness only matters for the narrow build's bytes;
// overloads on _TCHAR and _TUCHAR would therefore collide in this branch.
typedef WCHAR _TCHAR;
typedef WCHAR _TUCHAR;
typedef WCHAR _TSCHAR;
#define _TEOF WEOF
// Counts UTF-16 units, not characters: one beyond U+FFFF counts as two. Byte sizes need the result
// times sizeof(_TCHAR).
#define _tcslen wcslen
#define _tcsnlen wcsnlen
#define _tcscpy wcscpy
#define _tcsncpy wcsncpy
#define _tcscat wcscat
#define _tcsncat wcsncat
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcscoll wcscoll
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcspbrk wcspbrk
#define _tcsspn wcsspn
#define _tcscspn wcscspn
#define _tcsdup _wcsdup
#define _tcslwr _wcslwr
#define _tcsupr _wcsupr
#define _tcsset _wcsset
#define _tcsnset _wcsnset
#define _tcsrev _wcsrev
#define _tcstol wcstol
#define _tcstoul wcstoul
#define _tcstoi64 _wcstoi64
#define _tcstoui64 _wcstoui64
#define _tcstod wcstod
#define _ttoi _wtoi
#define _ttol _wtol
#define _ttof _wtof
#define _ttoi64 _wtoi64
#define _itot _itow
#define _ltot _ltow
#define _ultot _ultow
#define _i64tot _i64tow
#define _ui64tot _ui64tow
#define _totupper towupper
#define _totlower towlower
#define _istspace iswspace
#define _istdigit iswdigit
#define _istalpha iswalpha
#define _istalnum iswalnum
#define _istxdigit iswxdigit
#define _istupper iswupper
#define _istlower iswlower
#define _istpunct iswpunct
#define _stprintf swprintf
#define _sntprintf _snwprintf
#define _vstprintf vswprintf
#define _vsntprintf _vsnwprintf
// Gives the length without the terminator, so a buffer needs one more. The va_list is used up by
// the call; formatting afterwards needs a va_copy made before it.
#define _vsctprintf _vscwprintf
#define _tprintf wprintf
#define _vtprintf vwprintf
#define _ftprintf fwprintf
#define _vftprintf vfwprintf
#define _fputts fputws
#else
typedef char _TCHAR;
// Plain char may be negative for bytes from 0x80, which the <cctype> functions below do not
// accept; cast through _TUCHAR before calling _istspace and its kin.
typedef unsigned char _TUCHAR;
typedef signed char _TSCHAR;
#define _TEOF EOF
#define _tcslen strlen
#define _tcsnlen strnlen
#define _tcscpy strcpy
// The count is in bytes, so a cut can split a UTF-8 sequence, and a source that fills the count
// leaves no terminator.
#define _tcsncpy strncpy
#define _tcscat strcat
#define _tcsncat strncat
#define _tcscmp strcmp
#define _tcsncmp strncmp
#define _tcsicmp _stricmp
#define _tcsnicmp _strnicmp
#define _tcscoll strcoll
#define _tcschr strchr
#define _tcsrchr strrchr
#define _tcsstr strstr
// Sets match byte by byte: "é" (C3 A9) in the set also matches the first byte of "è" (C3 A8).
#define _tcspbrk strpbrk
#define _tcsspn strspn
#define _tcscspn strcspn
#define _tcsdup _strdup
#define _tcslwr _strlwr
#define _tcsupr _strupr
#define _tcsset _strset
#define _tcsnset _strnset
#define _tcsrev _strrev
#define _tcstol strtol
#define _tcstoul strtoul
#define _tcstoi64 _strtoi64
#define _tcstoui64 _strtoui64
#define _tcstod strtod
// Text without a number gives 0, just like "0"; _tcstol's end pointer tells them apart.
#define _ttoi atoi
#define _ttol atol
#define _ttof atof
#define _ttoi64 _atoi64
#define _itot _itoa
#define _ltot _ltoa
#define _ultot _ultoa
#define _i64tot _i64toa
#define _ui64tot _ui64toa
#define _totupper toupper
#define _totlower tolower
#define _istspace isspace
#define _istdigit isdigit
#define _istalpha isalpha
#define _istalnum isalnum
#define _istxdigit isxdigit
#define _istupper isupper
#define _istlower islower
#define _istpunct ispunct
#define _stprintf sprintf_w32
#define _sntprintf _snprintf
#define _vstprintf vsprintf_w32
#define _vsntprintf _vsnprintf
#define _vsctprintf _vscprintf
#define _tprintf printf_w32
#define _vtprintf vprintf_w32
#define _ftprintf fprintf_w32
#define _vftprintf vfprintf_w32
#define _fputts fputs
#endif

// Outside the branches because _tcslen already resolves to the right one: "é" gives 2 narrow, 1
// wide when precomposed.
#define _tcsclen _tcslen
