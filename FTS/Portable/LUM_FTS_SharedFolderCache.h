// The process-wide cache of peers' folder listings on disk. In this system only its folder
// is made when the service starts: the hook that receives listings leaves them as they are.
#pragma once

#include "LUM_CString.h"

class LUM_FTS_SharedFolderCache {
public:
  virtual ~LUM_FTS_SharedFolderCache() = default;

  // The one object, made on first use; release() deletes it.
  static LUM_FTS_SharedFolderCache *instance();
  static void release();

  // Makes "Shared Folder Cache" under the application data folder; 0 or the folder's error.
  int initialize();
  const LUM_CString &folder() const { return m_cFolder; }

private:
  LUM_CString m_cFolder;
};
