// Pictures drawn from scalable art at build time (scheme_picture.h).
#include "scheme_picture.h"
#include "scheme_bytes.h"

#include <png.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

// Turns SVG art into Windows icon and bitmap bytes by running an external renderer and reading
// back the PNG it leaves. For an icon, picture composes the layers for one size on a transparent
// canvas, iconImage encodes that canvas, and iconFile joins the encoded sizes behind a directory.
// renderWhole instead keeps the art's own dimensions, and bitmapOf flattens a picture onto a grey
// ground. Pixels travel between these steps as 0xAARRGGBB words with colour not multiplied by
// alpha. Failures come back as false, and writeIcon writes nothing unless each size was drawn.
extern char **environ;

namespace scheme {

namespace {

std::string folderOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Art under "own/" sits beside the logo file: "own/marvane-check" becomes marvane-check.svg in the
// logo's folder. Other names go through the theme's scalable folder.
std::string sourceOf(const Tools &t, const std::string &art) {
  if (art == "logo") return t.logo;
  if (art.rfind("own/", 0) == 0) return folderOf(t.logo) + "/" + art.substr(4) + ".svg";
  return t.theme + "/scalable/" + art + ".svg";
}

bool run(const std::vector<std::string> &words) {
  std::vector<char *> argv;
  std::vector<std::string> copy = words;
  for (std::string &w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first word must be a path to the program. The argv
  // pointers point into copy, which must stay unchanged until the spawn returns.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool readPng(const std::string &path, Picture &out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA; // little-endian 0xAARRGGBB words
  out.w = int(image.width);
  out.h = int(image.height);
  // The buffer must have its full size before the second libpng call, which writes straight into
  // it.
  out.argb.assign(size_t(out.w) * size_t(out.h), 0);
  bool ok = png_image_finish_read(&image, nullptr, out.argb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// The art at side x side pixels.
bool render(const Tools &t, const std::string &art, int side, Picture &out) {
  // The same name serves each render, so renders sharing a work folder must run one after another.
  const std::string png = t.work + "/art.png";
  const std::string size = std::to_string(side);
  if (!run({t.rsvg, "-w", size, "-h", size, "-o", png, sourceOf(t, art)})) {
    std::cerr << "marvane-scheme: rsvg-convert could not render " << sourceOf(t, art) << "\n";
    return false;
  }
  bool ok = readPng(png, out);
  std::remove(png.c_str());
  return ok;
}

uint32_t grey(uint32_t p) {
  const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  // lighter than the art, as a disabled picture is
  const uint32_t lum = (r * 30 + g * 59 + b * 11) / 100;
  // Maps brightness 0..255 onto 96..255: black becomes 96, and white stays 255 (96 + 159). Alpha
  // is kept, so the outline does not change.
  const uint32_t v = 96 + lum * 5 / 8;
  return (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
}

// `top` laid over `under`, both 0xAARRGGBB.
uint32_t blend(uint32_t under, uint32_t top) {
  const uint32_t a = top >> 24, ua = under >> 24;
  if (a == 255 || ua == 0) return top;
  if (a == 0) return under;
  // The early returns leave a between 1 and 254, so outA is at least 1 and the division below
  // cannot be by zero.
  const uint32_t outA = a + ua * (255 - a) / 255;
  uint32_t out = outA << 24;
  for (int shift : {0, 8, 16}) {
    const uint32_t c = ((top >> shift) & 0xFF) * a + ((under >> shift) & 0xFF) * ua * (255 - a) / 255;
    // The clamp matters because outA is rounded down separately: with both alphas 1 and both
    // channels 255, c is 509 and outA is 1.
    out |= std::min<uint32_t>(255, c / outA) << shift;
  }
  return out;
}

// Lays `art` over `out` with its top left corner at (left, top), as the look asks.
void place(const Picture &art, Look look, int left, int top, Picture &out) {
  for (int y = 0; y < art.h; ++y)
    for (int x = 0; x < art.w; ++x) {
      const uint32_t p = art.argb[size_t(y) * size_t(art.w) + size_t(x)];
      uint32_t &target = out.at(left + x, top + y);
      target = blend(target, look == Look::Grey ? grey(p) : p);
    }
}

int sideOf(const Icon &icon, Size size) {
  const int side = std::min(size.w, size.h);
  // A mark takes five eighths of the width: 10 pixels of 16, which picture then places at offset
  // 6.
  if (icon.look == Look::Corner || icon.look == Look::Badge) return size.w * 5 / 8;
  return icon.look == Look::Pressed ? side - 1 : side;
}

bool opaque(uint32_t p) { return (p >> 24) >= 128; }

// One icon image as a DIB: 32-bit colour rows bottom-up, then the AND mask (1: transparent).
std::string iconImage(Picture &p) {
  std::string dib;
  put32(dib, 40);
  put32(dib, uint32_t(p.w));
  // The icon format counts the colour rows and the mask rows together, hence twice the height.
  put32(dib, uint32_t(p.h * 2));
  put16(dib, 1);
  put16(dib, 32);
  for (int i = 0; i < 6; ++i) put32(dib, 0);
  for (int y = p.h - 1; y >= 0; --y)
    for (int x = 0; x < p.w; ++x) {
      // Pixels below half alpha are cleared to zero, matching the mask bit set for them below; the
      // others keep their partial alpha.
      const uint32_t c = opaque(p.at(x, y)) ? p.at(x, y) : 0;
      dib += char(c & 0xFF);
      dib += char((c >> 8) & 0xFF);
      dib += char((c >> 16) & 0xFF);
      dib += char((c >> 24) & 0xFF);
    }
  // Mask rows hold one bit a pixel, padded to 4 bytes: a width of 12 takes 4 bytes, 48 takes 8.
  const int stride = ((p.w + 31) / 32) * 4;
  for (int y = p.h - 1; y >= 0; --y) {
    std::string row(size_t(stride), '\0');
    for (int x = 0; x < p.w; ++x)
      if (!opaque(p.at(x, y))) row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
    dib += row;
  }
  return dib;
}

} // namespace

bool picture(const Tools &t, const Icon &icon, Size size, Picture &out) {
  out.w = size.w;
  out.h = size.h;
  out.argb.assign(size_t(size.w) * size_t(size.h), 0);
  const int full = std::min(size.w, size.h);
  if (icon.look == Look::Badge) {
    Picture base;
    if (!render(t, icon.base, full, base)) return false;
    place(base, Look::Plain, (size.w - full) / 2, (size.h - full) / 2, out);
  }
  const int side = sideOf(icon, size);
  Picture art;
  if (!render(t, icon.art, side, art)) return false;
  const bool corner = icon.look == Look::Corner || icon.look == Look::Badge;
  const int shift = icon.look == Look::Pressed ? 1 : 0;
  // Pressed art is one pixel smaller and shifted by one, so it still fits: at 12 pixels, side 11
  // starts at 1 and ends at the edge.
  const int left = corner ? size.w - side : (size.w - side) / 2 + shift;
  const int top = corner ? size.h - side : (size.h - side) / 2 + shift;
  place(art, icon.look, left, top, out);
  return true;
}

// Appends to out, which must arrive empty because the stored offsets count from the start of the
// file.
bool iconFile(const Tools &t, const Icon &icon, std::string &out) {
  std::vector<std::string> images;
  for (const Size &s : icon.sizes) {
    Picture p;
    if (!picture(t, icon, s, p)) return false;
    images.push_back(iconImage(p));
  }
  put16(out, 0);
  put16(out, 1);
  put16(out, uint32_t(images.size()));
  // Image data follows the 6-byte header and 16 bytes per entry. With sizes 32 and 16, the first
  // image starts at 38, takes 4264 bytes (40 + 4096 + 128), and the second starts at 4302.
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    out += char(icon.sizes[i].w);
    out += char(icon.sizes[i].h);
    out += char(0);
    out += char(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, uint32_t(images[i].size()));
    put32(out, offset);
    offset += uint32_t(images[i].size());
  }
  for (const std::string &image : images) out += image;
  return true;
}

bool writeIcon(const Tools &t, const Icon &icon, const std::string &path) {
  std::string bytes;
  return iconFile(t, icon, bytes) && write(path, bytes);
}

std::string bitmapOf(Picture &p, uint32_t ground) {
  // Rows of 3-byte pixels are padded to a multiple of 4: a width of 45 gives 135 bytes, stored as
  // 136.
  const int stride = ((p.w * 3 + 3) / 4) * 4;
  std::string out = "BM";
  put32(out, uint32_t(14 + 40 + stride * p.h));
  put32(out, 0);
  put32(out, 14 + 40);
  put32(out, 40);
  put32(out, uint32_t(p.w));
  put32(out, uint32_t(p.h));
  put16(out, 1);
  put16(out, 24);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  for (int y = p.h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < p.w; ++x) {
      // the art's edge blends into the ground
      const uint32_t c = p.at(x, y), a = c >> 24;
      for (int shift : {0, 8, 16}) row += char((((c >> shift) & 0xFF) * a + ground * (255 - a)) / 255);
    }
    row.resize(size_t(stride), '\0');
    out += row;
  }
  return out;
}

bool renderWhole(const std::string &rsvg, const std::string &svg, const std::string &work, Picture &out) {
  // work is a file name to extend, not a folder as in Tools.
  const std::string png = work + ".png";
  if (!run({rsvg, "-o", png, svg})) {
    std::cerr << "marvane-scheme: rsvg-convert could not render " << svg << "\n";
    return false;
  }
  bool ok = readPng(png, out);
  std::remove(png.c_str());
  return ok;
}

} // namespace scheme
