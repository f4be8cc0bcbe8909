// Pictures drawn from scalable art at build time: rendering an icon theme's or the product's own
// SVG art with rsvg-convert at a size, the looks the schemes give it (grey, a mark in a corner, a
// mark over another picture, pressed), and writing the result as an icon or bitmap file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scheme {

struct Size {
  int w, h;
};

enum class Look {
  Plain,
  Grey,    // switched off or disabled
  Corner,  // a mark in the lower right corner of a clear icon
  Badge,   // the base art whole, the mark in its lower right corner
  Pressed, // the art a pixel smaller and a pixel lower and to the right, as a button held down
};

// One icon: `art` is under the theme's scalable folder without ".svg", "logo" for the product's
// logo, or "own/<name>" for the product's own art beside the logo; `base` is the art under a badge.
struct Icon {
  std::string art;
  std::vector<Size> sizes;
  Look look = Look::Plain;
  std::string base = std::string();
};

// 0xAARRGGBB pixels, rows top to bottom.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  uint32_t &at(int x, int y) { return argb[size_t(y) * size_t(w) + size_t(x)]; }
};

struct Tools {
  std::string theme, logo, rsvg, work;
};

bool picture(const Tools &t, const Icon &icon, Size size, Picture &out);
// The icon file with one image a size, in the order given.
bool iconFile(const Tools &t, const Icon &icon, std::string &out);
bool writeIcon(const Tools &t, const Icon &icon, const std::string &path);
// A 24-bit bitmap file, uncompressed, bottom up: the picture laid over a ground of that grey.
std::string bitmapOf(Picture &p, uint32_t ground);
// A whole SVG at the size its art gives.
bool renderWhole(const std::string &rsvg, const std::string &svg, const std::string &work, Picture &out);

} // namespace scheme
