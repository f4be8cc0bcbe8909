// A brand library for the tests, built in several forms: the brand it answers, which exports it
// has and whether its pictures come back empty are set when it is compiled. Each load is
// written to the file named by BRAND_LOAD_LOG; BRAND_PICTURE_SIZE ("WxH") sizes the pictures
// (8 x 4 without it).
#include "win32_gdi.h"

#include <cstdio>
#include <cstdlib>

namespace {
HBITMAP picture(COLORREF colour) {
#ifdef TEST_BRAND_NULL_PICTURES
  (void)colour;
  return nullptr;
#else
  int width = 8, height = 4;
  if (const char *size = getenv("BRAND_PICTURE_SIZE")) sscanf(size, "%dx%d", &width, &height);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
#endif
}

__attribute__((constructor)) void loaded() {
  if (const char *log = getenv("BRAND_LOAD_LOG"))
    if (FILE *f = fopen(log, "a")) {
      fputs("load\n", f);
      fclose(f);
    }
}
} // namespace

extern "C" {
#ifdef TEST_BRAND_NUMBER
__attribute__((visibility("default"))) int GetAppBrand() { return TEST_BRAND_NUMBER; }
#endif
__attribute__((visibility("default"))) HBITMAP LoadSplashScreen() { return picture(RGB(200, 0, 0)); }
__attribute__((visibility("default"))) HBITMAP LoadAboutScreen() { return picture(RGB(0, 200, 0)); }
#ifndef TEST_BRAND_NO_BAND
__attribute__((visibility("default"))) HBITMAP LoadListBand() { return picture(RGB(0, 0, 200)); }
#endif
#ifndef TEST_BRAND_NO_BKDROP
__attribute__((visibility("default"))) HBITMAP LoadInfoDlgBkdrop() { return picture(RGB(0, 100, 100)); }
#endif
}
