#include "VREN_ProviderLibrary.h"

#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string bytesOf(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }

// Other users may neither write the entry nor own it: either would let them put their own
// code into this process.
bool isClosedToOthers(const struct stat &info) {
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return false;
  return info.st_uid == geteuid() || info.st_uid == 0;
}
} // namespace

const TCHAR *VREN_providerFileName() {
#ifdef MARVANE_HANDHELD
  return _T("NEB_SEC_RelCE.so");
#else
  return _T("NEB_SEC_Rel.so");
#endif
}

VREN_EProviderFile VREN_checkProviderFile(const LUM_CString &path, LUM_CString &reason) {
  std::string file = bytesOf(path);
  struct stat info;
  if (lstat(file.c_str(), &info) != 0)
    return VREN_EProviderFile_MISSING;
  if (!S_ISREG(info.st_mode)) {
    reason = _T("it is not a plain file");
    return VREN_EProviderFile_UNSAFE;
  }
  if (!isClosedToOthers(info)) {
    reason = _T("other users can change the file");
    return VREN_EProviderFile_UNSAFE;
  }
  size_t slash = file.rfind('/');
  std::string folder = slash == 0 ? std::string("/") : file.substr(0, slash);
  struct stat folderInfo;
  if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) || !isClosedToOthers(folderInfo)) {
    reason = _T("other users can change its folder");
    return VREN_EProviderFile_UNSAFE;
  }
  return VREN_EProviderFile_OK;
}

void *VREN_openLibrary(const LUM_CString &path, LUM_CString &error) {
  void *library = dlopen(bytesOf(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *message = dlerror();
    error = LUM_CString(message ? message : "unknown error");
  }
  return library;
}

void *VREN_findExport(void *library, const char *name) { return dlsym(library, name); }

void VREN_closeLibrary(void *library) {
  if (library != nullptr)
    dlclose(library);
}
