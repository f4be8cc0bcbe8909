// A 32-bit memory canvas for GDI tests.
#pragma once

#include "win32_gdi.h"
#include "win32_error.h"

#include <cstdlib>
#include <vector>

// Owns a memory DC with a filled 32-bit bitmap selected into it, so tests can draw without a
// window and read pixels back through at() or, row by row from the top, pixels().
struct GdiCanvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  int cx, cy;
  GdiCanvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : cx(w), cy(h) {
    // Qt reads this when its application object is created, so it is set ahead of the first GDI
    // call here.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bmp);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~GdiCanvas() {
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  std::vector<COLORREF> pixels() const {
    std::vector<COLORREF> v;
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x) v.push_back(at(x, y));
    return v;
  }
};
