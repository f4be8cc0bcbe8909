// The desktop client's brand library (MarvaneBrand): the brand number the program checks at
// start, and the pictures the client shows for this brand: the splash screen, the About box,
// the user list's band and the backdrop of the information dialogs. The splash and About
// pictures are the brand's art, drawn at build time; the band and the backdrop are drawn when
// asked for. Each picture belongs to the caller; the GDI calls bind to the loading program's
// layer.
#include "BrandPictures.h"
#include "win32_gdi.h"

namespace {

const int kBrandNumber = 1;

// The brand's colours (also those of its art): a deep green accent over a light ground the
// client's black text reads on.
const COLORREF kAccent = RGB(0, 125, 0);
const COLORREF kGroundTop = RGB(255, 255, 255);
const COLORREF kGroundBottom = RGB(214, 232, 214);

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

HBITMAP bitmapOf(const BrandPicture &picture) {
  return CreateBitmap(picture.width, picture.height, 1, 24, picture.rows);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int GetAppBrand() { return kBrandNumber; }

__attribute__((visibility("default"))) HBITMAP LoadSplashScreen() { return bitmapOf(kSplashPicture); }

// The About box draws the version in the lower left corner: its art leaves that free.
__attribute__((visibility("default"))) HBITMAP LoadAboutScreen() { return bitmapOf(kAboutPicture); }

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
