// .bmp and .ico readers, packed DIBs and icons. Everything read here may come from a
// file someone else wrote: every size, count and offset is checked before use.
#include "gdi_internal.h"

#include "win32_error.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace gdi {
namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// Limits the stored width. parseDib allows twice this for the stored height, because an icon's
// height counts its mask rows as well.
constexpr int kMaxSide = 16384;

// Assembling single bytes works at any alignment and on any host byte order: 28 00 00 00 in hex
// reads as 40. The caller must have checked that the bytes exist.
uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
// The top byte is made unsigned before its shift, since shifting it as an int could run into the
// sign bit.
uint32_t rd32(const uint8_t *p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }

// Filled by parseDib and consumed by readPixels. iconFromDib also edits a copy of it to describe
// the mask that follows the colour rows.
struct DibInfo {
  int width = 0, height = 0; // height as stored (icons: twice the image)
  bool topDown = false;
  int bpp = 0;
  uint32_t compression = 0;
  std::vector<QRgb> palette;
  uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  // Counted from the DIB header, so in a packed DIB it is where the pixels start.
  size_t headerBytes = 0; // header, masks and colour table
  size_t stride = 0;
};

// Parses a DIB header and colour table; false when anything does not fit.
bool parseDib(const uint8_t *data, size_t size, DibInfo &info) {
  // Has to come first: the fixed fields read below reach up to byte 35.
  if (!data || size < 40) return false;
  uint32_t hsize = rd32(data);
  if (hsize < 40 || hsize > size) return false;
  int32_t w = int32_t(rd32(data + 4)), h = int32_t(rd32(data + 8));
  uint16_t planes = rd16(data + 12), bpp = rd16(data + 14);
  uint32_t compression = rd32(data + 16), clrUsed = rd32(data + 32);
  // INT32_MIN is refused before std::abs, which can't represent its positive value.
  if (w <= 0 || w > kMaxSide || h == 0 || h == INT32_MIN || std::abs(h) > 2 * kMaxSide || planes != 1) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && bpp == 32)) return false;
  info.width = w;
  info.height = std::abs(h);
  info.topDown = h < 0;
  info.bpp = bpp;
  info.compression = compression;
  size_t off = hsize;
  if (compression == BI_BITFIELDS) {
    // After a 40-byte header the masks are extra data, so the colour table or pixels move 12 bytes
    // on. Headers of 52 bytes or more hold the masks inside, at offset 40, and off stays put.
    if (hsize == 40) {
      if (size < off + 12) return false;
      for (int i = 0; i < 3; ++i) info.masks[i] = rd32(data + off + size_t(i) * 4);
      off += 12;
    } else if (hsize >= 52) {
      for (int i = 0; i < 3; ++i) info.masks[i] = rd32(data + 40 + size_t(i) * 4);
    }
  }
  if (bpp <= 8) {
    uint32_t maxColors = 1u << bpp;
    uint32_t n = clrUsed ? clrUsed : maxColors;
    // Caps the table at what the bit count can index, at most 256 entries, so the size sum below
    // can't overflow.
    if (n > maxColors) return false;
    if (size < off + size_t(n) * 4) return false;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t *q = data + off + size_t(i) * 4;
      info.palette.push_back(qRgb(q[2], q[1], q[0]));
    }
    off += size_t(n) * 4;
  }
  info.headerBytes = off;
  // Rows are padded to four bytes. Five pixels at 24 bits are 120 bits: (120 + 31) / 32 = 4 words,
  // so 16 bytes.
  info.stride = ((size_t(w) * bpp + 31) / 32) * 4;
  return true;
}

// Position of the lowest set bit: 0x0000FF00 gives 8. Zero is handled apart because the loop would
// never end on it.
int maskShift(uint32_t m) {
  if (!m) return 0;
  int s = 0;
  while (!(m & 1)) {
    m >>= 1;
    ++s;
  }
  return s;
}

// Reads rows [0, rows) of the pixels at bits into an RGB32 image (top row first).
bool readPixels(const DibInfo &info, const uint8_t *bits, size_t avail, int rows, QImage &out) {
  // Dividing avoids the overflow that rows * stride could cause. The last row needs its padding
  // too: 47 bytes at stride 16 hold 2 rows, not 3.
  if (rows <= 0 || info.stride == 0 || avail / info.stride < size_t(rows)) return false;
  out = QImage(info.width, rows, QImage::Format_RGB32);
  for (int r = 0; r < rows; ++r) {
    const uint8_t *row = bits + size_t(r) * info.stride;
    // Bottom-up data fills the image from below: with 3 rows, stored row 0 goes to y = 2.
    int y = info.topDown ? r : rows - 1 - r;
    auto *line = reinterpret_cast<uint32_t *>(out.scanLine(y));
    for (int x = 0; x < info.width; ++x) {
      QRgb c = 0;
      switch (info.bpp) {
      case 1: case 4: case 8: {
        int perByte = 8 / info.bpp;
        uint8_t byte = row[x / perByte];
        // The leftmost pixel is in the highest bits. At 4 bits, x = 2 uses byte 1 with shift 4 and
        // x = 3 the same byte with shift 0.
        int shift = 8 - info.bpp * (x % perByte + 1);
        unsigned idx = (byte >> shift) & ((1u << info.bpp) - 1);
        // an index past the colour table reads as black, as GDI does
        c = idx < info.palette.size() ? info.palette[idx] : qRgb(0, 0, 0);
        break;
      }
      case 24: c = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
      case 32: {
        uint32_t v = rd32(row + size_t(x) * 4);
        if (info.compression == BI_BITFIELDS) {
          auto chan = [&](uint32_t m) {
            // A missing mask makes the channel 0 and also keeps the division below away from a
            // zero maximum.
            if (!m) return 0;
            uint32_t bitsVal = (v & m) >> maskShift(m);
            uint32_t max = m >> maskShift(m);
            // Stretches the channel to 0-255 whatever its width: with a 5-bit mask 31 becomes 255
            // and 16 becomes 131.
            return int(bitsVal * 255 / max);
          };
          c = qRgb(chan(info.masks[0]), chan(info.masks[1]), chan(info.masks[2]));
        } else {
          c = qRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
        break;
      }
      }
      // Format_RGB32 expects 0xFF in the top byte, so a stored fourth byte is never taken as
      // alpha.
      line[x] = c | 0xFF000000u;
    }
  }
  return true;
}

// The order matters: only black followed by white counts as monochrome. A two-entry table in the
// reverse order, or with other colours, makes the caller keep the bitmap as 32-bit.
bool isMonoPalette(const DibInfo &info) {
  if (info.bpp != 1) return false;
  if (info.palette.size() < 2) return true;
  return (info.palette[0] & 0xFFFFFF) == 0 && (info.palette[1] & 0xFFFFFF) == 0xFFFFFF;
}
} // namespace

// Returns null without setting an error code, which is left to the caller. On success the bitmap
// is registered, and bitsEnd, if given, receives the address just past the last pixel row; on
// failure it is untouched. The public wrapper calls this with the GDI lock held.
Bitmap *bitmapFromPackedDib(const uint8_t *data, size_t size, const uint8_t **bitsEnd) {
  DibInfo info;
  if (!parseDib(data, size, info)) return nullptr;
  QImage img;
  // The subtraction can't wrap, because parseDib has checked that header, masks and table lie
  // within size.
  if (!readPixels(info, data + info.headerBytes, size - info.headerBytes, info.height, img)) return nullptr;
  auto *b = new Bitmap;
  b->image = img;
  b->bitsPixel = isMonoPalette(info) ? 1 : 32;
  if (bitsEnd) *bitsEnd = data + info.headerBytes + info.stride * size_t(info.height);
  registerObject(b);
  return b;
}

// Accepts either a PNG, recognised by its signature, or a DIB with colour rows followed by mask
// rows. Both end up as a colour image and a mask of equal size, white in the mask meaning
// transparent. The caller sets icon kind and hot spot afterwards.
Icon *iconFromDib(const uint8_t *data, size_t size) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data && size >= 8 && memcmp(data, png, 8) == 0) {
    QImage img;
    if (!img.loadFromData(data, int(std::min<size_t>(size, INT32_MAX)), "PNG") || img.width() > kMaxSide) return nullptr;
    img = img.convertToFormat(QImage::Format_ARGB32);
    auto *icon = new Icon;
    icon->color = QImage(img.size(), QImage::Format_RGB32);
    icon->mask = QImage(img.size(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        QRgb p = img.pixel(x, y);
        // The mask knows only on and off, so partial alpha is cut at the middle: 127 turns
        // transparent, 128 opaque.
        bool opaque = qAlpha(p) >= 128;
        // Transparent pixels must be black here: DrawIconEx XORs the colour over the masked
        // destination, and any other value would tint the background.
        icon->color.setPixel(x, y, opaque ? (p | 0xFF000000u) : qRgb(0, 0, 0));
        icon->mask.setPixel(x, y, opaque ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
      }
    registerObject(icon);
    return icon;
  }
  DibInfo info;
  // The stored height covers both halves, so it has to be even: 64 means 32 colour rows and 32
  // mask rows.
  if (!parseDib(data, size, info) || info.height < 2 || info.height % 2) return nullptr;
  int h = info.height / 2;
  QImage color;
  size_t xorBytes = info.stride * size_t(h);
  if (!readPixels(info, data + info.headerBytes, size - info.headerBytes, h, color)) return nullptr;
  // the AND mask: one bit a pixel after the colour bits
  DibInfo maskInfo = info;
  // Width and row order carry over from the colour half; depth, palette and stride are replaced.
  maskInfo.bpp = 1;
  maskInfo.compression = BI_RGB;
  maskInfo.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
  // Mask rows have their own padding: 32 pixels take 4 bytes, 48 take 8.
  maskInfo.stride = ((size_t(info.width) + 31) / 32) * 4;
  QImage mask;
  size_t maskAt = info.headerBytes + xorBytes;
  if (maskAt > size || !readPixels(maskInfo, data + maskAt, size - maskAt, h, mask)) return nullptr;
  auto *icon = new Icon;
  icon->color = color;
  icon->mask = mask;
  registerObject(icon);
  return icon;
}

// Flattens an icon to one image with alpha, or a null image for an unknown handle. Alpha can't
// express inverting the background, so wherever the mask is white the pixel becomes fully
// transparent, whatever its colour.
QImage pictureOf(HICON icon) {
  std::lock_guard<std::recursive_mutex> g(lock());
  auto *i = static_cast<Icon *>(lookup(icon, Kind::Icon));
  if (!i || i->color.isNull()) return QImage();
  QImage out = i->color.convertToFormat(QImage::Format_ARGB32);
  if (i->mask.size() == out.size())
    for (int y = 0; y < out.height(); ++y) {
      auto *line = reinterpret_cast<uint32_t *>(out.scanLine(y));
      // Reads one 32-bit value per pixel, so masks have to be stored in a 32-bit format.
      const auto *mask = reinterpret_cast<const uint32_t *>(i->mask.constScanLine(y));
      for (int x = 0; x < out.width(); ++x)
        line[x] = (mask[x] & 0xFFFFFF) ? 0 : (line[x] | 0xFF000000u);
    }
  return out;
}

} // namespace gdi

using namespace gdi;

namespace {
// A file that can't be opened, is over 64 MiB or is empty gives the same empty array. The callers
// report all three as ERROR_FILE_NOT_FOUND.
QByteArray readFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024 * 1024) return QByteArray();
  return f.readAll();
}

HICON iconOf(Icon *i) { return reinterpret_cast<HICON>(i); }
} // namespace

HBITMAP CreateBitmapFromPackedDIB(const void *data, size_t size) {
  Guard g(gdi::lock());
  Bitmap *b = bitmapFromPackedDib(static_cast<const uint8_t *>(data), size);
  if (!b) SetLastError(ERROR_INVALID_DATA);
  return reinterpret_cast<HBITMAP>(b);
}

HBITMAP LoadBitmapFromMemory(const void *data, size_t size) {
  auto *p = static_cast<const uint8_t *>(data);
  if (!p || size < 14 + 40 || p[0] != 'B' || p[1] != 'M') {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  uint32_t offBits = rd32(p + 10);
  Guard g(gdi::lock());
  DibInfo info;
  // offBits counts from the start of the file but headerBytes from the DIB header, hence the extra
  // 14. A full 8-bit table needs at least 14 + 40 + 1024 = 1078. A gap before the pixels is
  // accepted.
  if (!parseDib(p + 14, size - 14, info) || offBits < 14 + info.headerBytes || offBits > size) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  QImage img;
  if (!readPixels(info, p + offBits, size - offBits, info.height, img)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto *b = new Bitmap;
  b->image = img;
  b->bitsPixel = isMonoPalette(info) ? 1 : 32;
  registerObject(b);
  return reinterpret_cast<HBITMAP>(b);
}

HBITMAP LoadBitmapFromFileA(LPCSTR path) {
  QByteArray data = readFile(fromA(path, -1));
  if (data.isEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return LoadBitmapFromMemory(data.constData(), size_t(data.size()));
}

HBITMAP LoadBitmapFromFileW(LPCWSTR path) {
  // The bytes need a named variable: constData points into them and must stay valid during the
  // call.
  QByteArray u = fromW(path, -1).toUtf8();
  return LoadBitmapFromFileA(u.constData());
}

// The requested size is ignored, so the image keeps its stored size and scaling is left to
// drawing.
HICON CreateIconFromResourceEx(const BYTE *bits, DWORD size, BOOL icon, DWORD, int, int, UINT) {
  Guard g(gdi::lock());
  const uint8_t *p = bits;
  size_t n = size;
  int xHot = 0, yHot = 0;
  if (!icon) { // cursors start with their hot spot
    if (!p || n < 4) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    xHot = rd16(p);
    yHot = rd16(p + 2);
    p += 4;
    n -= 4;
  }
  Icon *i = iconFromDib(p, n);
  if (!i) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The icon is already registered at this point; the lock held since the start keeps other
  // callers that take it from seeing the fields half set.
  i->isIcon = icon;
  i->xHot = xHot;
  i->yHot = yHot;
  return iconOf(i);
}

HICON LoadIconFromMemory(const void *data, size_t size, int cx, int cy) {
  auto *p = static_cast<const uint8_t *>(data);
  if (!p || size < 6 || rd16(p) != 0 || (rd16(p + 2) != 1 && rd16(p + 2) != 2)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  size_t count = rd16(p + 4);
  // The directory is 6 bytes plus 16 for each entry. The count is a 16-bit number, so the product
  // can't overflow.
  if (count == 0 || 6 + count * 16 > size) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // the entry nearest in size; 0 asks for the first
  size_t best = 0;
  long bestScore = -1;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *e = p + 6 + i * 16;
    // A side is stored in one byte, where 0 stands for 256.
    int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    // For 32 x 32, entries of 16, 48 and 32 score 32, 32 and 0, so the third wins. On a tie the
    // earlier entry stays. With no size asked the index is the score, which picks the first.
    long score = (cx || cy) ? std::labs(long(w - cx)) + std::labs(long(h - cy)) : long(i);
    if (bestScore < 0 || score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  const uint8_t *e = p + 6 + best * 16;
  uint32_t bytes = rd32(e + 8), offset = rd32(e + 12);
  // The image must start after the directory. Checking offset first makes size - offset valid, and
  // comparing bytes with that avoids a sum that could wrap.
  if (offset < 6 + count * 16 || offset > size || bytes > size - offset) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return CreateIconFromResourceEx(p + offset, bytes, TRUE, 0x30000, cx, cy, 0);
}

HICON LoadIconFromFileA(LPCSTR path, int cx, int cy) {
  QByteArray data = readFile(fromA(path, -1));
  if (data.isEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return LoadIconFromMemory(data.constData(), size_t(data.size()), cx, cy);
}

HICON LoadIconFromFileW(LPCWSTR path, int cx, int cy) {
  QByteArray u = fromW(path, -1).toUtf8();
  return LoadIconFromFileA(u.constData(), cx, cy);
}

// Copies the pixels, so the caller keeps both bitmaps and may delete them. The mask is required,
// the colour bitmap optional.
HICON CreateIconIndirect(ICONINFO *info) {
  Guard g(gdi::lock());
  if (!info) return nullptr;
  Bitmap *mask = as<Bitmap>(info->hbmMask, Kind::Bitmap);
  Bitmap *color = as<Bitmap>(info->hbmColor, Kind::Bitmap);
  if (!mask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // a DIB section's caller may have written its bits directly
  if (mask->dibBits) mask->pullDib();
  if (color && color->dibBits) color->pullDib();
  auto *i = new Icon;
  if (color) {
    i->color = color->image.copy();
    // Cut to the colour bitmap's size, since DrawIconEx reads both images at the same coordinates.
    i->mask = mask->image.copy(0, 0, color->image.width(), color->image.height());
  } else {
    // a monochrome icon: the mask holds the AND half above the XOR half
    int h = mask->image.height() / 2;
    // A 32 x 64 mask gives rows 0-31 as the AND half and 32-63 as the XOR half, for a 32 x 32
    // icon.
    i->mask = mask->image.copy(0, 0, mask->image.width(), h);
    i->color = mask->image.copy(0, h, mask->image.width(), h);
    i->hasColor = false;
  }
  i->isIcon = info->fIcon;
  i->xHot = int(info->xHotspot);
  i->yHot = int(info->yHotspot);
  registerObject(i);
  return iconOf(i);
}

BOOL GetIconInfo(HICON icon, ICONINFO *info) {
  Guard g(gdi::lock());
  Icon *i = as<Icon>(icon, Kind::Icon);
  if (!i || !info) return FALSE;
  auto *mask = new Bitmap;
  mask->image = i->mask.copy();
  mask->bitsPixel = 1;
  registerObject(mask);
  auto *color = new Bitmap;
  color->image = i->color.copy();
  registerObject(color);
  info->fIcon = i->isIcon;
  // Icons report their centre, 16 for a width of 32; cursors report the stored hot spot.
  info->xHotspot = DWORD(i->isIcon ? i->color.width() / 2 : i->xHot);
  info->yHotspot = DWORD(i->isIcon ? i->color.height() / 2 : i->yHot);
  info->hbmMask = reinterpret_cast<HBITMAP>(mask);
  info->hbmColor = reinterpret_cast<HBITMAP>(color);
  return TRUE;
}

BOOL DestroyIcon(HICON icon) {
  Guard g(gdi::lock());
  Icon *i = as<Icon>(icon, Kind::Icon);
  if (!i) return FALSE;
  // Stock icons are shared, so this reports success and leaves them alive.
  if (i->stock) return TRUE;
  // Unregistering comes before the delete so that the handle no longer leads to freed memory.
  forgetObject(i);
  delete i;
  return TRUE;
}

HICON CopyIcon(HICON icon) {
  Guard g(gdi::lock());
  Icon *i = as<Icon>(icon, Kind::Icon);
  if (!i) return nullptr;
  auto *c = new Icon(*i);
  // The copy belongs to the caller even if the source was a stock icon. With the flag left set,
  // DestroyIcon would never free it.
  c->stock = false;
  registerObject(c);
  return iconOf(c);
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  Guard g(gdi::lock());
  Dc *d = dc(hdc);
  Icon *i = as<Icon>(icon, Kind::Icon);
  if (!d || !i || !d->target) return FALSE;
  if (!(flags & DI_NORMAL)) flags = DI_NORMAL;
  int w = cx ? cx : i->color.width(), h = cy ? cy : i->color.height();
  if (w <= 0 || h <= 0) return FALSE;
  // Brings in what the caller wrote straight to a DIB section, as the blend below reads the
  // destination. The matching push after the loop makes the result visible through the caller's
  // pointer.
  if (d->s.bitmap && d->s.bitmap->dibBits) d->s.bitmap->pullDib();
  QRegion clip = d->effectiveClip();
  QPoint org = d->toTarget(x, y);
  for (int j = 0; j < h; ++j)
    for (int k = 0; k < w; ++k) {
      QPoint t(org.x() + k, org.y() + j);
      if (!clip.contains(t)) continue;
      // Nearest-pixel scaling. Drawing 32 pixels at 64 wide maps k = 63 to 31; since k stays below
      // w, the result stays inside the image.
      int sx = k * i->color.width() / w, sy = j * i->color.height() / h;
      uint32_t dst = d->target->pixel(t) & 0xFFFFFF;
      uint32_t m = i->mask.pixel(sx, sy) & 0xFFFFFF, c = i->color.pixel(sx, sy) & 0xFFFFFF;
      if (d->mono()) c = monoOf(toColorref(c)) & 0xFFFFFF;
      uint32_t out = dst;
      // A black mask clears the destination so the colour replaces it. A white mask with black
      // leaves it alone, and a white mask with white inverts it: 0x112233 becomes 0xEEDDCC.
      if ((flags & DI_NORMAL) == DI_NORMAL) out = (dst & m) ^ c;
      else if (flags & DI_MASK) out = dst & m;
      else out = c;
      d->target->setPixel(t, out | 0xFF000000u);
    }
  if (d->s.bitmap && d->s.bitmap->dibBits) d->s.bitmap->pushDib();
  return TRUE;
}

// Zero for width and height means the icon's own size.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
