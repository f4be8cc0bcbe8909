// Folder shares: adds and deletes the network shares through which peers reach a shared folder.
// The share store of win32_share.h keeps them; Samba serves them (CSambaShares). A share is added
// only where Samba is installed and can take its name and folder. No state of its own.
#pragma once

#include "LUM_CString.h"

#include <sys/types.h>

enum {
  CFolderSharing_ADD_FAILED = 3101,
  CFolderSharing_ALREADY_SHARED = 3105,
  CFolderSharing_NAME_USED = 3108,
  CFolderSharing_REMOVE_FAILED = 3111
};

class CFolderSharing {
public:
  // Adds the share of `path` (an existing folder, resolved) for `owner`, the user who asked.
  static int shareFolder(const LUM_CString &shareName, const LUM_CString &path, uid_t owner);
  static int deleteShare(const LUM_CString &shareName);
};
