#include "VREN_ProviderLibrary.h"

#include <dlfcn.h>
#include <stdlib.h>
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

namespace {
std::string folderOf(const std::string &file) {
  size_t slash = file.rfind('/');
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

bool isClosedFolder(const std::string &folder) {
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && isClosedToOthers(info);
}

// The file itself and its folder; `what` names it in the reason.
VREN_EProviderFile checkPlainFile(const std::string &file, const TCHAR *what, LUM_CString &reason) {
  struct stat info;
  if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = LUM_CString(what) + _T(" is not a plain file");
    return VREN_EProviderFile_UNSAFE;
  }
  if (!isClosedToOthers(info)) {
    reason = _T("other users can change the file");
    return VREN_EProviderFile_UNSAFE;
  }
  if (!isClosedFolder(folderOf(file))) {
    reason = _T("other users can change its folder");
    return VREN_EProviderFile_UNSAFE;
  }
  return VREN_EProviderFile_OK;
}
} // namespace

// A symbolic link (as a package may install) is followed: the link, its folder, and the file it
// leads to with its folder must all be closed to others.
VREN_EProviderFile VREN_checkProviderFile(const LUM_CString &path, LUM_CString &reason) {
  std::string file = bytesOf(path);
  struct stat info;
  if (lstat(file.c_str(), &info) != 0)
    return VREN_EProviderFile_MISSING;
  if (!S_ISLNK(info.st_mode))
    return checkPlainFile(file, _T("it"), reason);
  // A link's own mode bits mean nothing; who owns it and its folder do.
  if (!(info.st_uid == geteuid() || info.st_uid == 0) || !isClosedFolder(folderOf(file))) {
    reason = _T("other users can change the link or its folder");
    return VREN_EProviderFile_UNSAFE;
  }
  char *target = realpath(file.c_str(), nullptr);
  if (target == nullptr) {
    reason = _T("the link leads nowhere");
    return VREN_EProviderFile_UNSAFE;
  }
  std::string resolved(target);
  free(target);
  return checkPlainFile(resolved, _T("the link's target"), reason);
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
