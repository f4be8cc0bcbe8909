// The brand library (MarvaneBrand): the brand number both clients check at start, and the
// brand's four pictures as bitmap resources of this module: the splash screen, the About
// picture, the information dialogs' backdrop and the band drawn in list rows. Each picture is
// loaded anew for every call and belongs to the caller. LoadImageW binds to the loading
// program's window layer.
#include "SchemeResources.h"
#include "win32_res.h"

#include <dlfcn.h>
#include <link.h>

namespace {

const int kBrandNumber = 1;

// This library's own module handle while it is loaded; the resources are looked up in it.
HMODULE g_module = nullptr;

__attribute__((constructor)) void findOwnModule() {
  Dl_info info{};
  link_map *map = nullptr;
  if (dladdr1(reinterpret_cast<void *>(&findOwnModule), &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP))
    g_module = reinterpret_cast<HMODULE>(map);
}

__attribute__((destructor)) void forgetOwnModule() { g_module = nullptr; }

HBITMAP loadPicture(int id) {
  if (g_module == nullptr) return nullptr;
  return static_cast<HBITMAP>(LoadImageW(g_module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
}

} // namespace

// The library's only visible names (also held to these by Scheme.exports).
#define SCHEME_EXPORT __attribute__((visibility("default")))

extern "C" {

SCHEME_EXPORT int GetAppBrand() { return kBrandNumber; }

SCHEME_EXPORT HBITMAP LoadSplashScreen() { return loadPicture(IDB_SPLASH); }

// The About box writes the version in the lower left corner: its art leaves that free.
SCHEME_EXPORT HBITMAP LoadAboutScreen() { return loadPicture(IDB_ABOUT); }

SCHEME_EXPORT HBITMAP LoadInfoDlgBkdrop() { return loadPicture(IDB_INFO_BACKDROP); }

SCHEME_EXPORT HBITMAP LoadListBand() { return loadPicture(IDB_LIST_BAND); }
}
