// CSchemeDLL: the brand library's exports take no arguments; a picture comes back as a
// bitmap that the caller's object owns, valid after the library is gone.
#include "CSchemeDLL.h"

#include "LUM_CApp.h"

namespace {
typedef int (*BrandFn)();
typedef HBITMAP (*PictureFn)();
} // namespace

CSchemeDLL::CSchemeDLL(LPCTSTR libraryName) : m_strLibrary(libraryName ? libraryName : NEB_BRAND_LIBRARY) {}

CSchemeDLL::~CSchemeDLL() { unload(); }

int CSchemeDLL::load() {
  if (!m_hModule) m_hModule = LoadLibrary(m_strLibrary);
  if (!m_hModule) return 0;
  auto brand = reinterpret_cast<BrandFn>(GetProcAddress(m_hModule, "GetAppBrand"));
  LUM_CApp *app = LUM_CApp::getInstance();
  if (brand && app && brand() == app->getAppBrand()) return 1;
#ifdef UNICODE
  // the handheld's picture requests ask whatever library is loaded: never another brand's
  unload();
#endif
  return 0;
}

void CSchemeDLL::unload() {
  if (m_hModule) FreeLibrary(m_hModule);
  m_hModule = nullptr;
}

int CSchemeDLL::isPresent() {
  if (!load()) return 0;
#ifndef UNICODE
  unload();
#endif
  return 1;
}

int CSchemeDLL::loadPicture(const char *exportName, CBitmap &bitmap) {
#ifdef UNICODE
  // the handheld only asks the library that is already loaded
  if (!m_hModule) return 0;
#else
  if (!load()) return 0;
#endif
  auto picture = reinterpret_cast<PictureFn>(reinterpret_cast<void (*)()>(GetProcAddress(m_hModule, exportName)));
  HBITMAP handle = picture ? picture() : nullptr;
  if (handle) {
    bitmap.DeleteObject();
    bitmap.Attach(handle);
  }
#ifndef UNICODE
  unload();
#endif
  return handle ? 1 : 0;
}

int CSchemeDLL::loadSplashScreen(CBitmap &bitmap) { return loadPicture("LoadSplashScreen", bitmap); }
int CSchemeDLL::loadAboutScreen(CBitmap &bitmap) { return loadPicture("LoadAboutScreen", bitmap); }
int CSchemeDLL::loadListBand(CBitmap &bitmap) { return loadPicture("LoadListBand", bitmap); }
#ifdef UNICODE
int CSchemeDLL::loadInfoDlgBkdrop(CBitmap &bitmap) { return loadPicture("LoadInfoDlgBkdrop", bitmap); }
#endif
