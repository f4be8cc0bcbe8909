// Handles, device contexts and their state, stock objects.
#include "gdi_internal.h"

#include "win32_error.h"

#include <QGuiApplication>

#include <cstdlib>
#include <sys/mman.h>
#include <unordered_set>

namespace gdi {

// Recursive because the API functions hold it while calling lookups and other API functions that
// take it again: SelectObject calls lookupAny, and SelectClipRgn for a region. The mutex is never
// deleted, so it still works while static objects are destroyed at exit.
std::recursive_mutex &lock() {
  static auto *m = new std::recursive_mutex;
  return *m;
}

namespace {
// The addresses of the objects that count as valid handles. Like the mutex, the set is never
// destroyed, so handles can still be checked during exit.
std::unordered_set<Object *> &live() {
  static auto *s = new std::unordered_set<Object *>;
  return *s;
}

// The stock flag makes DeleteObject report success without freeing the object, so the static
// pointers kept by the functions below stay valid for the life of the process.
template <typename T> T *makeStock(T *o) {
  o->stock = true;
  registerObject(o);
  return o;
}
} // namespace

// A new object's address is no handle until it is entered here: lookups answer null for it before
// that.
void registerObject(Object *o) {
  std::lock_guard<std::recursive_mutex> g(lock());
  live().insert(o);
}

// Only drops the address; the caller frees the object. DeleteDC and DeleteObject do both under one
// hold of the lock, with this step first, so no lookup made under the lock finds an object already
// freed.
void forgetObject(Object *o) {
  std::lock_guard<std::recursive_mutex> g(lock());
  live().erase(o);
}

// The value is only compared with the live addresses, never dereferenced, so a stale or made-up
// handle yields null instead of a bad read.
Object *lookupAny(HGDIOBJ h) {
  if (!h) return nullptr;
  std::lock_guard<std::recursive_mutex> g(lock());
  auto *o = static_cast<Object *>(h);
  return live().count(o) ? o : nullptr;
}

// A live handle of another kind is refused too: a bitmap passed where a DC is expected gives null,
// which is what makes the static_cast in as() valid.
Object *lookup(HGDIOBJ h, Kind kind) {
  Object *o = lookupAny(h);
  return o && o->kind == kind ? o : nullptr;
}

// The environment variable must be set before the application is constructed, since Qt picks its
// platform plugin then. A value already present is kept.
void ensureGui() {
  if (QCoreApplication::instance()) return;
  // Headless programs and tests draw without a display.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static because QGuiApplication keeps a reference to argc and uses argv for as long as it
  // lives, which here is until the process ends.
  static int argc = 1;
  static char name[] = "marvane";
  static char *argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

namespace {
// The size the screen is first made at; the display's own when the layer learns it before
// anything asks for the screen, so that its pixels are not written a first time for nothing.
QSize &firstScreenSize() {
  static QSize size(1024, 768);
  return size;
}

// Set when a display shows its own desktop (below).

bool &desktopElsewhere() {
  static bool elsewhere = false;
  return elsewhere;
}

// What munmap needs later. It travels with the image as the argument of its cleanup function,
// which frees it.
struct MappedPixels {
  void *start;
  size_t bytes;
};

// A screen whose memory the system supplies a page at a time, at its first write, black until
// then: where no window ever draws, no page is taken. A plain image when no memory is mapped.
QImage unwrittenScreen(QSize size) {
  // Four bytes a pixel with no padding, counted in wide types: 1024 by 768 gives 4096 bytes a line
  // and 3145728 in all.
  const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
  const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
  // An anonymous mapping reads as zeros, which Format_RGB32 shows as black, so no fill is needed;
  // a fill would write to each page and defeat the purpose.
  void *start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) {
    QImage plain(size, QImage::Format_RGB32);
    plain.fill(Qt::black);
    return plain;
  }
  auto *mapped = new MappedPixels{start, bytes};
  // The image uses the mapping in place and does not copy it. Qt runs the cleanup function once
  // the last QImage sharing these pixels is gone, so the mapping must not be released anywhere
  // else.
  return QImage(
      static_cast<uchar *>(start), size.width(), size.height(), bytesPerLine, QImage::Format_RGB32,
      [](void *info) {
        auto *pixels = static_cast<MappedPixels *>(info);
        munmap(pixels->start, pixels->bytes);
        delete pixels;
      },
      mapped);
}

QImage newScreen(QSize size) {
  if (desktopElsewhere()) return unwrittenScreen(size);
  QImage made(size, QImage::Format_RGB32);
  made.fill(toRgb(GetSysColor(COLOR_DESKTOP)));
  return made;
}
} // namespace

// Has an effect only before the first call of screen(), which reads the size once. Zero or
// negative sizes become 1.
void presetScreenSize(int cx, int cy) { firstScreenSize() = QSize(std::max(cx, 1), std::max(cy, 1)); }

void showDesktopElsewhere() { desktopElsewhere() = true; }

bool desktopShownElsewhere() { return desktopElsewhere(); }

// The QImage object keeps its address for good: setScreenSize assigns new pixels into it, so a DC
// whose target points here survives a size change.
QImage &screen() {
  static auto *img = new QImage(newScreen(firstScreenSize()));
  return *img;
}

// A new size discards the old picture. With the same size the desktop colour is painted over
// everything, except when the desktop is shown elsewhere: then the pixels stay as they were.
void setScreenSize(int cx, int cy) {
  std::lock_guard<std::recursive_mutex> g(lock());
  QImage &s = screen();
  // a screen of the same size keeps its pixels' memory: a new one is written page by page again
  if (s.width() != cx || s.height() != cy) s = newScreen(QSize(cx, cy));
  else if (!desktopElsewhere()) s.fill(toRgb(GetSysColor(COLOR_DESKTOP)));
}

// The weights add up to 100, so the limit 12800 is a brightness of 128. Grey 128 gives exactly
// 12800 and turns white, grey 127 gives 12700 and turns black; pure green (15045) is white, pure
// red (7650) black.
QRgb monoOf(COLORREF c) {
  int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
  return lum >= 12800 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

// The result never reaches outside the target image, even when the visible region does. The clip
// is kept relative to the DC, so it is moved by the origin first: with origin (100, 50), a clip
// starting at (0, 0) starts at (100, 50) in the target.
QRegion Dc::effectiveClip() const {
  if (!target) return QRegion();
  QRegion r = visibleAll ? QRegion(target->rect()) : (visible & QRegion(target->rect()));
  if (s.hasClip) r &= s.clip.translated(origin);
  return r;
}

// Must give the same answer as effectiveClip. Here the point is moved back by the origin instead
// of moving the whole clip region, which saves building a region for each pixel.
bool Dc::mayDraw(const QPoint &p) const {
  return target && target->rect().contains(p) && (visibleAll || visible.contains(p)) &&
         (!s.hasClip || s.clip.contains(p - origin));
}

// Does nothing for ordinary bitmaps or for sections of other depths than 32 bits, whose image is
// left as it is.
void Bitmap::pullDib() {
  if (!dibBits || dibBpp != 32) return;
  const int w = image.width(), h = image.height();
  auto *src = static_cast<const uint32_t *>(dibBits);
  for (int y = 0; y < h; ++y) {
    // A bottom-up section stores its last row first: with a height of 3, image row 0 comes from
    // memory row 2. Rows of 32-bit pixels need no padding, so the width is also the stride.
    const uint32_t *row = src + size_t(dibTopDown ? y : h - 1 - y) * w;
    auto *dst = reinterpret_cast<uint32_t *>(image.scanLine(y));
    // The top byte of a section's pixel is whatever the caller left there; the image needs it at
    // 0xFF.
    for (int x = 0; x < w; ++x) dst[x] = row[x] | 0xFF000000u;
  }
}

// The mirror of pullDib, with the same row order. It rewrites the whole section and sets the top
// byte of each pixel to zero, so a value the caller kept there does not survive.
void Bitmap::pushDib() {
  if (!dibBits || dibBpp != 32) return;
  const int w = image.width(), h = image.height();
  auto *dstBase = static_cast<uint32_t *>(dibBits);
  for (int y = 0; y < h; ++y) {
    uint32_t *row = dstBase + size_t(dibTopDown ? y : h - 1 - y) * w;
    const auto *src = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) row[x] = src[x] & 0x00FFFFFFu;
  }
}

// The one-pixel mono bitmap that a new memory DC starts with, shared by all of them.
Bitmap *defaultBitmap() {
  static Bitmap *b = [] {
    auto *bm = new Bitmap;
    bm->image = QImage(1, 1, QImage::Format_RGB32);
    bm->image.fill(qRgb(0, 0, 0));
    bm->bitsPixel = 1;
    return makeStock(bm);
  }();
  return b;
}

// All pens are made together on first use. The Pen defaults already describe a solid black pen, so
// index 1 needs no setup. The index is not checked and must be 0 to 4.
Pen *stockPen(int index) {
  static Pen *pens[5] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    for (auto *&p : pens) p = makeStock(new Pen);
    pens[0]->color = RGB(255, 255, 255);
    pens[2]->style = PS_NULL;
    pens[3]->dcPen = true;
  });
  return pens[index];
}

// Indexes 0 to 5 follow the Win32 numbers from WHITE_BRUSH to NULL_BRUSH, which GetStockObject
// passes straight through; 6 is the DC brush. The index is not checked.
Brush *stockBrush(int index) {
  static Brush *brushes[7] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    const COLORREF colors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                RGB(0, 0, 0)};
    for (int i = 0; i < 7; ++i) brushes[i] = makeStock(new Brush);
    for (int i = 0; i < 5; ++i) brushes[i]->color = colors[i];
    brushes[5]->style = BS_NULL;
    brushes[6]->dcBrush = true;
  });
  return brushes[index];
}

// The DC only points at the target, which stays the caller's and must outlive it. No bitmap is
// selected and the font stays null, which the getters answer with the default font.
HDC createTargetDC(QImage *target, QPoint origin, const QRegion &visible) {
  auto *d = new Dc;
  d->target = target;
  d->origin = origin;
  d->visible = visible;
  d->visibleAll = false;
  d->s.pen = stockPen(1);
  d->s.brush = stockBrush(0);
  registerObject(d);
  return reinterpret_cast<HDC>(d);
}

// Moves an existing DC without touching its selected objects or colours. Its clip is relative to
// the origin, so it moves along. An unknown handle is ignored.
void setDCVisible(HDC hdc, QPoint origin, const QRegion &visible) {
  std::lock_guard<std::recursive_mutex> g(lock());
  if (Dc *d = dc(hdc)) {
    d->origin = origin;
    d->visible = visible;
    d->visibleAll = false;
  }
}

} // namespace gdi

using namespace gdi;

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// The target points into the bitmap's own image. The raised selection count keeps that pointer
// valid, since DeleteObject refuses a bitmap that is still selected. Selecting the same bitmap
// again leaves its count unchanged.
void selectBitmap(Dc *d, Bitmap *b) {
  if (d->s.bitmap) d->s.bitmap->selections--;
  d->s.bitmap = b;
  b->selections++;
  d->target = &b->image;
  d->visibleAll = true;
}

// Each DcState, current or saved, accounts for one selection of each object it points to. This
// gives them back when a state is dropped; retain takes them when a state is copied.
void release(DcState &st) {
  if (st.bitmap) st.bitmap->selections--;
  if (st.pen) st.pen->selections--;
  if (st.brush) st.brush->selections--;
  if (st.font) st.font->selections--;
}

void retain(DcState &st) {
  if (st.bitmap) st.bitmap->selections++;
  if (st.pen) st.pen->selections++;
  if (st.brush) st.brush->selections++;
  if (st.font) st.font->selections++;
}
} // namespace

// The DC passed in is not consulted. Until a real bitmap is selected, the new DC draws into a
// single mono pixel, and GetDeviceCaps reports 1 bit a pixel.
HDC CreateCompatibleDC(HDC) {
  Guard g(gdi::lock());
  auto *d = new Dc;
  d->memory = true;
  d->s.pen = stockPen(1);
  d->s.brush = stockBrush(0);
  registerObject(d);
  selectBitmap(d, defaultBitmap());
  return reinterpret_cast<HDC>(d);
}

// Saved states hold selections as well, so they are released too; otherwise objects selected when
// SaveDC was called could never be deleted. The objects themselves are not freed.
BOOL DeleteDC(HDC hdc) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return FALSE;
  release(d->s);
  for (auto &st : d->saved) release(st);
  forgetObject(d);
  delete d;
  return TRUE;
}

// The copy shares the object pointers, so they are counted again. The result is the new depth, 1
// for the first save, and RestoreDC takes that number; 0 means failure.
int SaveDC(HDC hdc) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return 0;
  d->saved.push_back(d->s);
  retain(d->saved.back());
  return int(d->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return FALSE;
  int n = int(d->saved.size());
  // Negative numbers count back from the newest state, positive ones are SaveDC's results. With
  // three saved, -1 gives index 2 and 1 gives index 0; 0 gives -1 and is refused.
  int index = saved < 0 ? n + saved : saved - 1;
  if (index < 0 || index >= n) return FALSE;
  // The restored entry hands its selections over to the current state, so it is neither retained
  // nor released. Only the entries above it are released, and then it is dropped with them:
  // restoring 1 of 3 releases the second and third and empties the stack.
  release(d->s);
  d->s = d->saved[size_t(index)];
  for (int i = index + 1; i < n; ++i) release(d->saved[size_t(i)]);
  d->saved.resize(size_t(index));
  // The restored state may hold another bitmap than the one drawn into until now. A window DC
  // keeps its target.
  if (d->memory && d->s.bitmap) d->target = &d->s.bitmap->image;
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  Object *o = lookupAny(obj);
  if (!d || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  switch (o->kind) {
  case Kind::Pen: {
    Pen *old = d->s.pen;
    if (old) old->selections--;
    d->s.pen = static_cast<Pen *>(o);
    o->selections++;
    return old;
  }
  case Kind::Brush: {
    Brush *old = d->s.brush;
    if (old) old->selections--;
    d->s.brush = static_cast<Brush *>(o);
    o->selections++;
    return old;
  }
  case Kind::Font: {
    // A DC that never had a font selected reports the default one, so the caller gets a real
    // handle to select back later.
    Font *old = d->s.font ? d->s.font : defaultFont();
    if (d->s.font) d->s.font->selections--;
    d->s.font = static_cast<Font *>(o);
    o->selections++;
    return old;
  }
  case Kind::Bitmap: {
    if (!d->memory) return nullptr;
    auto *b = static_cast<Bitmap *>(o);
    if (b->selections > 0 && b != d->s.bitmap) return nullptr; // one DC at a time
    Bitmap *old = d->s.bitmap;
    selectBitmap(d, b);
    return old;
  }
  // The result is the region type as a number, not a handle to an earlier object, so it must not
  // be selected back.
  case Kind::Region: {
    int type = SelectClipRgn(hdc, static_cast<HRGN>(obj));
    return reinterpret_cast<HGDIOBJ>(intptr_t(type));
  }
  default:
    return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return nullptr;
  switch (type) {
  case OBJ_PEN: return d->s.pen;
  case OBJ_BRUSH: return d->s.brush;
  case OBJ_FONT: return d->s.font ? d->s.font : defaultFont();
  case OBJ_BITMAP: return d->s.bitmap;
  default: return nullptr;
  }
}

// DCs and icons are refused: a DC goes through DeleteDC, which also gives back its selections.
BOOL DeleteObject(HGDIOBJ obj) {
  Guard g(gdi::lock());
  Object *o = lookupAny(obj);
  if (!o || o->kind == Kind::Dc || o->kind == Kind::Icon) return FALSE;
  // Tested before the selection count, so that count plays no part for stock objects.
  if (o->stock) return TRUE;
  if (o->selections > 0) return FALSE;
  forgetObject(o);
  delete o;
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  switch (index) {
  case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case NULL_BRUSH:
    return stockBrush(index);
  case DC_BRUSH: return stockBrush(6);
  case WHITE_PEN: return stockPen(0);
  case BLACK_PEN: return stockPen(1);
  case NULL_PEN: return stockPen(2);
  case DC_PEN: return stockPen(3);
  case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case ANSI_VAR_FONT: case SYSTEM_FONT: case DEVICE_DEFAULT_FONT:
  case SYSTEM_FIXED_FONT: case DEFAULT_GUI_FONT:
    return stockFont(index);
  default:
    return nullptr;
  }
}

// The Kind values are the OBJ_ constants, so most kinds convert directly. Memory DCs and geometric
// pens have types of their own, and an icon is no GDI object, hence 0.
DWORD GetObjectType(HGDIOBJ obj) {
  Object *o = lookupAny(obj);
  if (!o) return 0;
  if (o->kind == Kind::Dc) return static_cast<Dc *>(o)->memory ? OBJ_MEMDC : OBJ_DC;
  if (o->kind == Kind::Pen && static_cast<Pen *>(o)->geometric()) return OBJ_EXTPEN;
  return o->kind == Kind::Icon ? 0 : DWORD(o->kind);
}

namespace {
// A null buffer asks for the size needed. Bitmaps, pens and brushes need room for the whole
// structure or give 0, while fonts fill as much as fits. Other kinds give 0.
int getObject(HGDIOBJ obj, int size, LPVOID out, bool wide) {
  Guard g(gdi::lock());
  Object *o = lookupAny(obj);
  if (!o) return 0;
  switch (o->kind) {
  case Kind::Bitmap: {
    auto *b = static_cast<Bitmap *>(o);
    if (!out) return int(sizeof(BITMAP));
    if (size < int(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = b->image.width();
    bm.bmHeight = b->image.height();
    bm.bmPlanes = 1;
    bm.bmBitsPixel = WORD(b->bitsPixel);
    // Rows are rounded up to whole 16-bit words: a mono bitmap 17 pixels wide has (17 + 15) / 16 =
    // 2 words, so 4 bytes.
    bm.bmWidthBytes = ((bm.bmWidth * b->bitsPixel + 15) / 16) * 2;
    bm.bmBits = b->dibBits;
    memcpy(out, &bm, sizeof bm);
    return int(sizeof bm);
  }
  case Kind::Pen: {
    auto *p = static_cast<Pen *>(o);
    if (!out) return int(sizeof(LOGPEN));
    if (size < int(sizeof(LOGPEN))) return 0;
    LOGPEN lp{UINT(p->style & PS_STYLE_MASK), POINT{p->width, 0}, p->color};
    memcpy(out, &lp, sizeof lp);
    return int(sizeof lp);
  }
  case Kind::Brush: {
    auto *b = static_cast<Brush *>(o);
    if (!out) return int(sizeof(LOGBRUSH));
    if (size < int(sizeof(LOGBRUSH))) return 0;
    LOGBRUSH lb{b->style, b->color, ULONG_PTR(b->hatch)};
    memcpy(out, &lb, sizeof lb);
    return int(sizeof lb);
  }
  case Kind::Font: {
    auto *f = static_cast<Font *>(o);
    if (wide) {
      if (!out) return int(sizeof(LOGFONTW));
      int n = std::min<int>(size, int(sizeof(LOGFONTW)));
      memcpy(out, &f->lf, size_t(n));
      return n;
    }
    LOGFONTA a{};
    // The two LOGFONT structures are laid out alike up to the face name, so only the name needs
    // converting.
    memcpy(&a, &f->lf, offsetof(LOGFONTA, lfFaceName));
    QByteArray face = QString::fromUtf16(f->lf.lfFaceName).toUtf8();
    // The structure starts zeroed and the last byte is never written, so a name that is cut still
    // ends in a null.
    strncpy(a.lfFaceName, face.constData(), LF_FACESIZE - 1);
    if (!out) return int(sizeof a);
    int n = std::min<int>(size, int(sizeof a));
    memcpy(out, &a, size_t(n));
    return n;
  }
  default:
    return 0;
  }
}
} // namespace

int GetObjectA(HGDIOBJ obj, int size, LPVOID out) { return getObject(obj, size, out, false); }
int GetObjectW(HGDIOBJ obj, int size, LPVOID out) { return getObject(obj, size, out, true); }

// A window DC reports the whole screen's size, not its window's; a memory DC reports its bitmap's.
int GetDeviceCaps(HDC hdc, int index) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return 0;
  switch (index) {
  case HORZRES: return d->memory ? d->target->width() : screen().width();
  case VERTRES: return d->memory ? d->target->height() : screen().height();
  case BITSPIXEL: return d->mono() ? 1 : 32;
  case PLANES: return 1;
  case LOGPIXELSX: case LOGPIXELSY: return 96;
  default: return 0;
  }
}

// Makes a setter that returns the previous value and a getter, both answering with the fail value
// for a bad handle. Values are stored unchecked.
#define DC_FIELD(getter, setter, type, field, fail)                                                                \
  type setter(HDC hdc, type v) {                                                                                   \
    Guard g(gdi::lock());                                                                                          \
    Dc *d = dc(hdc);                                                                                               \
    if (!d) return fail;                                                                                           \
    type old = d->s.field;                                                                                         \
    d->s.field = v;                                                                                                \
    return old;                                                                                                    \
  }                                                                                                                \
  type getter(HDC hdc) {                                                                                           \
    Guard g(gdi::lock());                                                                                          \
    Dc *d = dc(hdc);                                                                                               \
    return d ? d->s.field : fail;                                                                                  \
  }

// The fail value must differ from real ones where it can: 0 is black as a colour and the default
// as a text alignment, so these use CLR_INVALID and GDI_ERROR.
DC_FIELD(GetTextColor, SetTextColor, COLORREF, textColor, CLR_INVALID)
DC_FIELD(GetBkColor, SetBkColor, COLORREF, bkColor, CLR_INVALID)
DC_FIELD(GetBkMode, SetBkMode, int, bkMode, 0)
DC_FIELD(GetROP2, SetROP2, int, rop2, 0)
DC_FIELD(GetTextAlign, SetTextAlign, UINT, textAlign, GDI_ERROR)

int SetPolyFillMode(HDC hdc, int mode) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return 0;
  int old = d->s.polyFill;
  d->s.polyFill = mode;
  return old;
}

int SetStretchBltMode(HDC hdc, int mode) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return 0;
  int old = d->s.stretchMode;
  d->s.stretchMode = mode;
  return old;
}

// The colour lives in the DC because the stock DC brush is one shared object: two DCs can hold it
// with different colours.
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->s.dcBrushColor;
  d->s.dcBrushColor = color;
  return old;
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->s.dcPenColor;
  d->s.dcPenColor = color;
  return old;
}

namespace {
// The member pointer chooses which point of the state to change. The old value is stored before
// the change, also for a relative move, and may be null when the caller does not want it.
BOOL setPoint(HDC hdc, POINT DcState::*field, int x, int y, LPPOINT old, bool relative) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d) return FALSE;
  if (old) *old = d->s.*field;
  if (relative) {
    (d->s.*field).x += x;
    (d->s.*field).y += y;
  } else {
    d->s.*field = POINT{x, y};
  }
  return TRUE;
}
BOOL getPoint(HDC hdc, POINT DcState::*field, LPPOINT out) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !out) return FALSE;
  *out = d->s.*field;
  return TRUE;
}
} // namespace

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) { return setPoint(hdc, &DcState::brushOrg, x, y, old, false); }
BOOL GetBrushOrgEx(HDC hdc, LPPOINT org) { return getPoint(hdc, &DcState::brushOrg, org); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return setPoint(hdc, &DcState::viewportOrg, x, y, old, false);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT org) { return getPoint(hdc, &DcState::viewportOrg, org); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return setPoint(hdc, &DcState::viewportOrg, dx, dy, old, true);
}
// The window origin is subtracted and the viewport origin added in toDevice: with window origin 10
// and viewport origin 100, x = 15 lands at 105.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return setPoint(hdc, &DcState::windowOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC hdc, LPPOINT org) { return getPoint(hdc, &DcState::windowOrg, org); }
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) { return setPoint(hdc, &DcState::curPos, x, y, old, false); }
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt) { return getPoint(hdc, &DcState::curPos, pt); }

BOOL GetDCOrgEx(HDC hdc, LPPOINT org) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  if (!d || !org) return FALSE;
  *org = POINT{d->origin.x(), d->origin.y()};
  return TRUE;
}

// Brush origins are absolute in the pattern: nothing to reset.
BOOL UnrealizeObject(HGDIOBJ obj) { return lookupAny(obj) ? TRUE : FALSE; }

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // The product is formed in 64 bits, so it cannot overflow before the division brings it back
  // into range.
  long long v = (long long)number * numerator;
  // rounds half away from zero
  long long half = std::llabs((long long)denominator) / 2;
  bool negative = (v < 0) != (denominator < 0);
  // Works on absolute values and puts the sign back afterwards: for -7 * 1 / 2, half is 1, (7 + 1)
  // / 2 = 4, and the result is -4.
  long long q = (std::llabs(v) + half) / std::llabs((long long)denominator);
  long long r = negative ? -q : q;
  // A quotient that does not fit an int gives -1, as does a zero denominator, so a caller cannot
  // tell these from a true result of -1.
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return int(r);
}
