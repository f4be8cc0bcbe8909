// The GDI's objects. Qt stays inside the window layer's libraries: only their sources
// include this header.
#pragma once

#include "win32_gdi.h"

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QRegion>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gdi {

enum class Kind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Font = OBJ_FONT, Bitmap = OBJ_BITMAP, Region = OBJ_REGION,
                  Dc = OBJ_DC, Icon = 100 };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  int selections = 0; // DCs that hold it selected: deleting it then fails, as in GDI
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  QImage image;   // Format_RGB32; a mono bitmap holds only black and white
  int bitsPixel = 32;
  void *dibBits = nullptr; // DIB section memory the caller writes (32 bits, bottom-up or top-down)
  bool dibTopDown = false;
  int dibBpp = 32;
  std::vector<uint8_t> dibStore;
  std::vector<uint32_t> palette; // DIB sections of 1..8 bits
  bool mono() const { return bitsPixel == 1; }
  // A DIB section's memory is the truth: the image is refreshed from it before reads and
  // written back after drawing.
  void pullDib();
  void pushDib();
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  DWORD style = PS_SOLID; // full style including type, caps and joins
  int width = 1;
  COLORREF color = 0;
  bool dcPen = false;
  std::vector<DWORD> userStyle;
  bool geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  QImage pattern;       // BS_PATTERN
  bool patternMono = false;
  bool dcBrush = false;
};

struct Region : Object {
  Region() : Object(Kind::Region) {}
  QRegion rgn;
};

struct FontFace;
struct SpareFace {
  std::shared_ptr<const FontFace> face;
  QRawFont raw;
};
struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTW lf{};
  std::shared_ptr<const FontFace> face; // resolved file and metrics
  QRawFont raw;
  // characters the face lacks: DejaVu at the same size and weight, then fonts fontconfig finds
  std::vector<SpareFace> spares;
  bool bold = false;       // drawn from a bold file or overstruck
  bool fakeBold = false;   // a face without a bold file: overstruck, one pixel wider a glyph
  bool strokeBold = false; // a bold face whose small sizes come out with one-pixel stems
  int ppem = 0;
  int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0, aveCharWidth = 0, maxCharWidth = 0;
};

struct Icon : Object {
  Icon() : Object(Kind::Icon) {}
  QImage color; // RGB32
  QImage mask;  // RGB32, white where the screen shows through
  bool hasColor = true;
  int xHot = 0, yHot = 0;
  bool isIcon = true;
  // Every image of the icon group it was loaded from, each with its mask as transparency
  // (ARGB32): a display that shows the icon at another size takes the nearest one.
  std::vector<QImage> family;
};

struct DcState {
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  UINT textAlign = 0;
  int polyFill = ALTERNATE;
  int stretchMode = STRETCH_ANDSCANS;
  POINT brushOrg{0, 0};
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT curPos{0, 0};
  COLORREF dcBrushColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  Pen *pen = nullptr;
  Brush *brush = nullptr;
  Font *font = nullptr;
  Bitmap *bitmap = nullptr;
  bool hasClip = false;
  QRegion clip; // device coordinates (relative to the DC's origin)
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  bool memory = false;
  QImage *target = nullptr;   // what it draws into
  QPoint origin;              // the DC's (0,0) in the target
  QRegion visible;            // target coordinates; the DC may draw only here
  bool visibleAll = true;     // a memory DC sees the whole bitmap
  DcState s;
  std::vector<DcState> saved;
  // Called when the DC is released (window DCs); the window manager's bookkeeping.
  void *owner = nullptr;

  bool mono() const { return s.bitmap && s.bitmap->mono(); }
  // The region a drawing call may touch, in target coordinates.
  QRegion effectiveClip() const;
  // Whether a target point lies in that region, without making it (one pixel at a time).
  bool mayDraw(const QPoint &p) const;
  QPoint toDevice(int x, int y) const {
    return QPoint(x - s.windowOrg.x + s.viewportOrg.x, y - s.windowOrg.y + s.viewportOrg.y);
  }
  QPoint toTarget(int x, int y) const { return toDevice(x, y) + origin; }
};

// Handle table: handles are the objects' addresses, checked against the live set.
std::recursive_mutex &lock();
void registerObject(Object *o);
void forgetObject(Object *o);
Bitmap *defaultBitmap();
Pen *stockPen(int index);
Brush *stockBrush(int index);
Object *lookup(HGDIOBJ h, Kind kind);
Object *lookupAny(HGDIOBJ h);
template <typename T> T *as(HGDIOBJ h, Kind k) { return static_cast<T *>(lookup(h, k)); }
inline Dc *dc(HDC h) { return as<Dc>(h, Kind::Dc); }
// An icon's picture with its mask as transparency (ARGB32); null for no icon.
QImage pictureOf(HICON icon);

// Makes the Qt application (offscreen) when nobody did, for fonts and text.
void ensureGui();

// Window manager entry points.
HDC createTargetDC(QImage *target, QPoint origin, const QRegion &visible);
void setDCVisible(HDC hdc, QPoint origin, const QRegion &visible);
QImage &screen();
void setScreenSize(int cx, int cy);
// The screen's size when it is made, if it is not made yet (the display's, known early).
void presetScreenSize(int cx, int cy);
// On a display that shows every top-level window in a window of its own and its own desktop,
// the screen's pixels outside the windows are never seen: the screen is then made without
// them (black, and its memory taken only where windows draw), and the desktop is not painted
// into it. Called before the screen is made.
void showDesktopElsewhere();
bool desktopShownElsewhere();

// Colours.
inline QRgb toRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF toColorref(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }
QRgb monoOf(COLORREF c); // nearest of black and white

// Raster work.
uint32_t rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d);
uint32_t rop2(int code, uint32_t p, uint32_t d);
// Fills a region (target coordinates) with the DC's brush (or the given one) under a rop3.
void patFill(Dc *d, const QRegion &area, Brush *brush, uint8_t rop);
// Paints the pixels of a mask (target coordinates, true where set) with a colour by rop2.
void penPaint(Dc *d, const std::vector<QPoint> &pixels, COLORREF color);
// A brush pixel, or kNoPixel where a hatch leaves the background alone (real pixels
// always carry alpha 0xFF).
constexpr QRgb kNoPixel = 0;
QRgb brushPixel(Dc *d, Brush *b, int tx, int ty);
// Text.
Font *defaultFont();
Font *stockFont(int index);
int textWidth(Font *f, const QString &s);
void drawTextRun(Dc *d, int x, int y, const QString &s, const RECT *clip, const INT *dx);
QString fromA(LPCSTR s, int count);
QString fromW(LPCWSTR s, int count);

// Image loaders shared with the resource runtime.
Bitmap *bitmapFromPackedDib(const uint8_t *data, size_t size, const uint8_t **bitsEnd = nullptr);
Icon *iconFromDib(const uint8_t *data, size_t size);

} // namespace gdi
