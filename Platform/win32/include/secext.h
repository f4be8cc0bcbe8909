// The account's names beyond its login name: GetUserNameEx, for the display name the account
// gives (the full name of its passwd entry).
#pragma once

#include "win32_types.h"

#ifndef ERROR_NONE_MAPPED
#define ERROR_NONE_MAPPED 1332L
#endif

typedef enum { NameUnknown = 0, NameFullyQualifiedDN = 1, NameSamCompatible = 2, NameDisplay = 3 } EXTENDED_NAME_FORMAT;

// NameDisplay only (other formats fail with ERROR_NONE_MAPPED): the full name of the account's
// passwd entry (the first field of its comment, '&' its login name with a capital), else its
// login name; MARVANE_USER_NAME stands in for it, as for the login name. size: in, the buffer's
// characters; out, the characters written without the terminator, or on failure the characters
// needed with it.
BOOL GetUserNameExA(EXTENDED_NAME_FORMAT format, LPSTR buffer, PULONG size);
BOOL GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, PULONG size);
#ifdef UNICODE
#define GetUserNameEx GetUserNameExW
#else
#define GetUserNameEx GetUserNameExA
#endif
