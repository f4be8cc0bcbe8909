// A brand library for the tests, built in several forms: the brand it answers, and which
// exports it has, are set when it is compiled. Each load is written to the file named by
// BRAND_LOAD_LOG.
#include "win32_gdi.h"

#include <cstdio>
#include <cstdlib>

namespace {
HBITMAP picture(COLORREF colour) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(8, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT all{0, 0, 8, 4};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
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
__attribute__((visibility("default"))) HBITMAP LoadInfoDlgBkdrop() { return picture(RGB(0, 100, 100)); }
}
