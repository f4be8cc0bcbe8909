// The handheld client's pictures, drawn at build time by marvane-scheme --handheld: placeholders
// of our own, each icon a framed square in a colour taken from its name, its background bitmaps
// (45 x 44, 8 bits a pixel) and its alert sound; the same bytes every build.
#include "scheme_handheld.h"
#include "scheme_bytes.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using scheme::put16;
using scheme::put32;
using scheme::write;

struct Size {
  int w, h;
};

uint32_t colourOf(const std::string &name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  // keep every channel away from white, so the pictures read as images on any face
  return ((h & 0x7F7F7F) + 0x202020) & 0xFFFFFF;
}

// The colour of a pixel of a framed square, or -1 outside it (transparent).
long pixelOf(int x, int y, int w, int h, uint32_t colour) {
  if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return -1;
  if (x == 1 || y == 1 || x == w - 2 || y == h - 2) return long((colour >> 1) & 0x7F7F7F);
  return long(colour);
}

// One icon image as a DIB: 32-bit colour rows bottom-up, then the AND mask (1: transparent).
std::string iconImage(int w, int h, uint32_t colour) {
  std::string dib;
  put32(dib, 40);
  put32(dib, uint32_t(w));
  put32(dib, uint32_t(h * 2));
  put16(dib, 1);
  put16(dib, 32);
  for (int i = 0; i < 6; ++i) put32(dib, 0);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      long p = pixelOf(x, y, w, h, colour);
      uint32_t rgb = p < 0 ? 0 : uint32_t(p);
      dib += char(rgb & 0xFF); // blue
      dib += char((rgb >> 8) & 0xFF);
      dib += char((rgb >> 16) & 0xFF);
      dib += char(p < 0 ? 0 : 0xFF);
    }
  const int stride = ((w + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::string row(size_t(stride), '\0');
    for (int x = 0; x < w; ++x)
      if (pixelOf(x, y, w, h, colour) < 0) row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
    dib += row;
  }
  return dib;
}

std::string iconFile(const std::string &name, const std::vector<Size> &sizes) {
  std::vector<std::string> images;
  for (const Size &s : sizes) images.push_back(iconImage(s.w, s.h, colourOf(name)));
  std::string out;
  put16(out, 0);
  put16(out, 1);
  put16(out, uint32_t(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    out += char(sizes[i].w);
    out += char(sizes[i].h);
    out += char(0);
    out += char(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, uint32_t(images[i].size()));
    put32(out, offset);
    offset += uint32_t(images[i].size());
  }
  for (const std::string &image : images) out += image;
  return out;
}

// An 8-bit bitmap file with a palette of two tones: a fine diagonal weave of the name's colour,
// lightened, over white, which tiles without seams.
std::string weaveBitmapFile(const std::string &name, int w, int h) {
  const uint32_t colour = colourOf(name);
  const uint32_t light = ((colour >> 2) & 0x3F3F3F) + 0xC0C0C0;
  const int stride = ((w + 3) / 4) * 4;
  std::string out = "BM";
  put32(out, uint32_t(14 + 40 + 256 * 4 + stride * h));
  put32(out, 0);
  put32(out, 14 + 40 + 256 * 4);
  put32(out, 40);
  put32(out, uint32_t(w));
  put32(out, uint32_t(h));
  put16(out, 1);
  put16(out, 8);
  put32(out, 0);
  put32(out, uint32_t(stride * h));
  put32(out, 0);
  put32(out, 0);
  put32(out, 256);
  put32(out, 0);
  for (int i = 0; i < 256; ++i) put32(out, i == 1 ? light : 0xFFFFFF);
  for (int y = h - 1; y >= 0; --y) {
    std::string row(size_t(stride), '\0');
    for (int x = 0; x < w; ++x) row[size_t(x)] = char((x + y) % 4 == 0 ? 1 : 0);
    out += row;
  }
  return out;
}

// A short chime: 16-bit mono PCM at 11025 Hz, a falling square tone with a linear fade (integer
// arithmetic only, so every build writes the same bytes).
std::string chimeFile() {
  const int rate = 11025, samples = rate / 5;
  std::string data;
  for (int i = 0; i < samples; ++i) {
    const int period = 12 + i / 600;
    const int level = 6000 * (samples - i) / samples;
    put16(data, uint32_t(uint16_t(int16_t((i / (period / 2)) % 2 ? level : -level))));
  }
  std::string out = "RIFF";
  put32(out, uint32_t(36 + data.size()));
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, uint32_t(rate));
  put32(out, uint32_t(rate * 2));
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, uint32_t(data.size()));
  return out + data;
}

struct HandheldIcon {
  int id;
  std::vector<Size> sizes;
};

// Every icon of the handheld client with the sizes it is loaded at: the image lists (32, 16, 12
// and 8 pixels), the application and tray icons, the caption band's close button and the
// message box's icons.
std::vector<HandheldIcon> handheldIcons() {
  std::vector<HandheldIcon> icons;
  auto add = [&icons](int id, Size size) {
    for (HandheldIcon &icon : icons)
      if (icon.id == id) {
        icon.sizes.push_back(size);
        return;
      }
    icons.push_back({id, {size}});
  };
  for (int id : {198, 196, 104, 202}) add(id, {32, 32});
  for (int id : {115, 138, 134, 133, 116, 113, 140, 136, 135, 117, 121, 122, 137, 144, 158, 159, 192, 196, 202, 224,
                 220, 223, 221, 222, 215, 238, 104, 154, 155, 156, 165, 166, 204, 205, 206, 207, 209})
    add(id, {16, 16});
  for (int id : {105, 108, 109, 107, 124, 111, 110, 112, 128, 127, 129, 130, 131, 132, 126, 143, 144, 146, 147, 148,
                 149, 152, 157, 159, 160, 163, 174, 192, 216, 217, 218, 219, 243, 200, 203, 161})
    add(id, {12, 12});
  for (int id : {240, 239, 241, 242}) add(id, {8, 8});
  return icons;
}

} // namespace

int drawHandheld(const std::string &resources, const std::string &scriptIn, const std::string &scriptOut) {
  bool ok = true;
  std::stringstream script;
  std::ifstream in(scriptIn);
  script << in.rdbuf() << "\n";
  ok &= bool(in);
  for (const HandheldIcon &icon : handheldIcons()) {
    const std::string file = "ce" + std::to_string(icon.id) + ".ico";
    ok &= write(resources + "/" + file, iconFile(file, icon.sizes));
    script << icon.id << " ICON \"" << file << "\"\n";
  }
  for (int id : {139, 208}) {
    const std::string file = "ce" + std::to_string(id) + ".bmp";
    ok &= write(resources + "/" + file, weaveBitmapFile(file, 45, 44));
    script << id << " BITMAP \"" << file << "\"\n";
  }
  ok &= write(resources + "/ce114.wav", chimeFile());
  script << "114 WAVE \"ce114.wav\"\n";
  return ok && write(scriptOut, script.str()) ? 0 : 1;
}

