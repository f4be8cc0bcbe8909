// Finding and opening the security provider's library file.
#pragma once

#include "LUM_CString.h"

enum VREN_EProviderFile {
  VREN_EProviderFile_OK = 0,
  VREN_EProviderFile_MISSING = 1,
  // Not a plain file, or the file or its folder can be changed by other users.
  VREN_EProviderFile_UNSAFE = 2
};

// The provider library's file name in this build.
const TCHAR *VREN_providerFileName();
// path must be absolute. The reason for UNSAFE goes to reason.
VREN_EProviderFile VREN_checkProviderFile(const LUM_CString &path, LUM_CString &reason);
// Null with the loader's message in error.
void *VREN_openLibrary(const LUM_CString &path, LUM_CString &error);
void *VREN_findExport(void *library, const char *name);
void VREN_closeLibrary(void *library);
