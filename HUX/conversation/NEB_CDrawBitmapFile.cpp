/*
 * Turns an array of 32-bit pixels into the bytes of a complete Windows bitmap in memory. encode
 * builds the colour table, works out the row size, writes the headers and table, then packs one
 * row at a time into a line buffer and appends it. The file size, pixel offset and colour count in
 * the headers all derive from the same table and row size, so these must change together.
 */
#include "NEB_CDrawBitmapFile.h"

#include "NEB_CDrawWriter.h"

#include <algorithm>

int NEB_CDrawBitmapFile::normalizeBits(int requested, int screenBits) {
  // A request can give at most 24; 32 comes from the screen's depth alone. For example, 12 becomes
  // 16, and 0 on a 32-bit screen becomes 32.
  int bits = requested < 1 || requested > 24 ? screenBits : requested;
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  if (bits <= 16) return 16;
  if (bits <= 24) return 24;
  return 32;
}

std::vector<RGBQUAD> NEB_CDrawBitmapFile::colourTable(int bits, COLORREF background) {
  std::vector<RGBQUAD> table;
  if (bits >= 16) return table;
  const int capacity = 1 << bits;
  const int m = std::min(16, capacity);
  bool present = false;
  for (int i = 0; i < m; ++i) {
    const COLORREF c = kDrawPalette[i];
    table.push_back(RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0});
    present = present || c == background;
  }
  // At 1 and 4 bits the palette already fills the table, so a background outside it gets no entry
  // and is matched to the nearest colour. At 8 bits it becomes entry 17.
  if (!present && m < capacity) {
    // "none" gives black here: the page's own colour does not reach the table
    const COLORREF c = background == DC_COLOR_NONE ? 0 : background;
    table.push_back(RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0});
  }
  return table;
}

uint64_t NEB_CDrawBitmapFile::rowSize(int width, int bits) {
  if (width <= 0) return 0;
  // Rounds bits up to whole bytes, then bytes up to a multiple of 4: 5 pixels at 24 bits are 15
  // bytes, stored as 16.
  return ((uint64_t(width) * uint64_t(bits) + 7) / 8 + 3) / 4 * 4;
}

uint8_t NEB_CDrawBitmapFile::nearestIndex(const std::vector<RGBQUAD> &table, uint32_t pixel) {
  const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
  size_t best = 0;
  int bestDistance = INT32_MAX;
  for (size_t i = 0; i < table.size(); ++i) {
    const int dr = r - table[i].rgbRed, dg = g - table[i].rgbGreen, db = b - table[i].rgbBlue;
    const int distance = dr * dr + dg * dg + db * db;
    // Strictly less, so the first of several equally near entries wins. An empty table gives 0.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return uint8_t(best);
}

bool NEB_CDrawBitmapFile::encode(int width, int height, int bits, COLORREF background, int pixelsPerMetreX,
                                 int pixelsPerMetreY, const uint32_t *pixels, std::vector<uint8_t> *file) {
  // Refused before the output is touched, so on false the caller's vector keeps its content. The
  // limit also keeps the sizes within their 32-bit header fields: at up to 4 bytes a pixel the
  // image is at most 256 MiB.
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPixels) return false;
  const std::vector<RGBQUAD> table = colourTable(bits, background);
  const uint64_t row = rowSize(width, bits);
  const uint64_t image = row * uint64_t(height);
  const uint32_t tableBytes = uint32_t(table.size()) * 4;
  file->clear();
  file->reserve(size_t(14 + 40 + tableBytes + image));
  NEB_CDrawWriter out(*file);
  out.writeByte('B');
  out.writeByte('M');
  out.writeUInt32(uint32_t(image + 40 + tableBytes + 14));
  out.writeUInt16(0);
  out.writeUInt16(0);
  out.writeUInt32(14 + 40 + tableBytes);
  out.writeUInt32(40);
  out.writeInt32(width);
  out.writeInt32(height);
  out.writeUInt16(1);
  out.writeUInt16(uint16_t(bits));
  out.writeUInt32(BI_RGB);
  out.writeUInt32(uint32_t(image));
  out.writeInt32(pixelsPerMetreX);
  out.writeInt32(pixelsPerMetreY);
  // The count is needed because the 8-bit table holds 16 or 17 entries; a count of 0 would mean
  // the full 256.
  out.writeUInt32(uint32_t(table.size()));
  out.writeUInt32(0);
  for (const RGBQUAD &q : table) {
    out.writeByte(q.rgbBlue);
    out.writeByte(q.rgbGreen);
    out.writeByte(q.rgbRed);
    out.writeByte(0);
  }
  std::vector<uint8_t> line(static_cast<size_t>(row));
  // most pixels repeat the one before (the background): look each colour up once
  uint32_t lastPixel = 0xFFFFFFFFu;
  uint8_t lastIndex = 0;
  auto indexOf = [&](uint32_t p) {
    if (p != lastPixel) {
      lastPixel = p;
      lastIndex = nearestIndex(table, p);
    }
    return lastIndex;
  };
  for (int y = height - 1; y >= 0; --y) {
    // The packed depths below only OR bits in, so the last row's bits must go; this also zeroes
    // the padding and the fourth byte of 32-bit pixels.
    std::fill(line.begin(), line.end(), 0);
    const uint32_t *src = pixels + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = src[x] & 0xFFFFFF;
      switch (bits) {
      // The leftmost pixel takes the highest bit, and at 4 bits the high half of the byte.
      case 1: line[size_t(x) / 8] |= uint8_t(indexOf(p) << (7 - x % 8)); break;
      case 4: line[size_t(x) / 2] |= uint8_t(indexOf(p) << (x % 2 ? 0 : 4)); break;
      case 8: line[size_t(x)] = indexOf(p); break;
      case 16: {
        // Keeps the top five bits of each colour, the layout BI_RGB implies at 16 bits. 0xFF8000
        // gives red 31, green 16, blue 0, thus 0x7E00.
        const uint16_t v = uint16_t((p >> 19 & 0x1F) << 10 | (p >> 11 & 0x1F) << 5 | (p >> 3 & 0x1F));
        line[size_t(x) * 2] = uint8_t(v);
        line[size_t(x) * 2 + 1] = uint8_t(v >> 8);
        break;
      }
      default: {
        const size_t step = size_t(bits / 8);
        line[size_t(x) * step] = uint8_t(p);
        line[size_t(x) * step + 1] = uint8_t(p >> 8);
        line[size_t(x) * step + 2] = uint8_t(p >> 16);
        break;
      }
      }
    }
    out.writeBytes(line.data(), line.size());
  }
  return true;
}
