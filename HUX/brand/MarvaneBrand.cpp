// The desktop client's brand library (MarvaneBrand): the brand number the program checks at
// start, and the pictures the client shows for this brand: the splash screen, the About box,
// the user list's band and the backdrop of the information dialogs. Each picture is drawn
// when asked for and belongs to the caller; the GDI calls bind to the loading program's layer.
#include "win32_gdi.h"

#include <cstring>

namespace {

const int kBrandNumber = 1;
const char kProductName[] = "Marvane";
const char kTagLine[] = "Serverless workgroups on your local network";
const char kCopyright[] = "Copyright (C) 2026 Marvane Networks.";
const char kRights[] = "All rights reserved.";

// The brand's colours: a deep green accent over a light ground the client's black text reads on.
const COLORREF kAccent = RGB(0, 125, 0);
const COLORREF kGroundTop = RGB(255, 255, 255);
const COLORREF kGroundBottom = RGB(214, 232, 214);
const COLORREF kText = RGB(32, 32, 32);

class Canvas {
public:
  Canvas(int width, int height) : m_width(width), m_height(height) {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
    SetBkMode(m_dc, TRANSPARENT);
  }
  ~Canvas() {
    if (m_old != nullptr)
      SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
  }
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  // The bitmap leaves the canvas; the caller owns it. Nothing is drawn after this.
  HBITMAP take() {
    SelectObject(m_dc, m_old);
    m_old = nullptr;
    return m_bitmap;
  }

  void verticalGradient(COLORREF top, COLORREF bottom) {
    TRIVERTEX corners[2] = {};
    corners[0] = vertex(0, 0, top);
    corners[1] = vertex(m_width, m_height, bottom);
    GRADIENT_RECT mesh{0, 1};
    GradientFill(m_dc, corners, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
  }

  void fill(const RECT &area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(m_dc, &area, brush);
    DeleteObject(brush);
  }

  // One line of text at (x, y) in Tahoma of the pixel height and weight given.
  void text(int x, int y, const char *line, int height, int weight, COLORREF colour) {
    HFONT font =
        CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Tahoma");
    HGDIOBJ old = SelectObject(m_dc, font);
    SetTextColor(m_dc, colour);
    TextOutA(m_dc, x, y, line, int(std::strlen(line)));
    SelectObject(m_dc, old);
    DeleteObject(font);
  }

  int width() const { return m_width; }
  int height() const { return m_height; }

private:
  static TRIVERTEX vertex(int x, int y, COLORREF colour) {
    TRIVERTEX v{};
    v.x = x;
    v.y = y;
    v.Red = COLOR16(GetRValue(colour) << 8);
    v.Green = COLOR16(GetGValue(colour) << 8);
    v.Blue = COLOR16(GetBValue(colour) << 8);
    return v;
  }

  int m_width, m_height;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
};

// The accent stripe along the top, the product's name and tag line below it.
void drawTitle(Canvas &canvas, int nameHeight) {
  canvas.verticalGradient(kGroundTop, kGroundBottom);
  canvas.fill(RECT{0, 0, canvas.width(), 6}, kAccent);
  canvas.text(22, 20, kProductName, nameHeight, FW_BOLD, kAccent);
  canvas.text(24, 26 + nameHeight, kTagLine, 13, FW_NORMAL, kText);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int GetAppBrand() { return kBrandNumber; }

__attribute__((visibility("default"))) HBITMAP LoadSplashScreen() {
  Canvas canvas(400, 200);
  drawTitle(canvas, 40);
  canvas.text(24, 150, "Starting...", 13, FW_NORMAL, kText);
  canvas.text(24, 172, kCopyright, 11, FW_NORMAL, kText);
  return canvas.take();
}

// The About box draws the version in the lower left corner: the copyright lines stand above it.
__attribute__((visibility("default"))) HBITMAP LoadAboutScreen() {
  Canvas canvas(340, 170);
  drawTitle(canvas, 32);
  canvas.text(24, 104, kCopyright, 12, FW_NORMAL, kText);
  canvas.text(24, 122, kRights, 12, FW_NORMAL, kText);
  return canvas.take();
}

__attribute__((visibility("default"))) HBITMAP LoadListBand() {
  Canvas canvas(8, 64);
  canvas.verticalGradient(kGroundTop, kGroundBottom);
  return canvas.take();
}

__attribute__((visibility("default"))) HBITMAP LoadInfoDlgBkdrop() {
  Canvas canvas(320, 80);
  canvas.verticalGradient(kGroundTop, kGroundBottom);
  canvas.fill(RECT{0, 0, canvas.width(), 4}, kAccent);
  return canvas.take();
}
}
