#include "LUM_FTS_SharedFolderCache.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"

#include <mutex>

namespace {
std::mutex s_lock;
LUM_FTS_SharedFolderCache *s_cache = nullptr;
} // namespace

LUM_FTS_SharedFolderCache *LUM_FTS_SharedFolderCache::instance() {
  std::lock_guard<std::mutex> guard(s_lock);
  if (s_cache == nullptr)
    s_cache = new LUM_FTS_SharedFolderCache();
  return s_cache;
}

void LUM_FTS_SharedFolderCache::release() {
  std::lock_guard<std::mutex> guard(s_lock);
  delete s_cache;
  s_cache = nullptr;
}

int LUM_FTS_SharedFolderCache::initialize() {
  LUM_CString data;
  LUM_CApp::getInstance()->getAppDataDir(data);
  LUM_CString folder = data + _T("/Shared Folder Cache");
  int result = 0;
  if (LUM_CDir::testPathExists(folder) != 0)
    result = LUM_CDir::makeDir(folder);
  if (result != 0) {
    LUM_CError::m_pcErrorHandlerGlb->reportError(_T("LUM_FTS_SharedFolderCache.cpp"), __LINE__,
                                                 _T("LUM_FTS_SharedFolderCache"), _T("initialize"), result, 0,
                                                 _T("cannot create directory for shared folder cache"), 0);
    return result;
  }
  m_cFolder = folder;
  return 0;
}
