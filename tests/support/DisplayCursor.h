// The pointer's shape as the X server shows it (the XFIXES extension's cursor image): which of the
// standard shapes it is, told by the name the server keeps for it, or else by its picture, which
// must be one of the frames of that shape in the display's cursor theme (an animated wait cursor
// has no name). Only what the server shows counts: nothing is asked of the program.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

class DisplayCursor {
public:
  // The standard shapes, each with the names themes give it.
  enum Shape { Unknown, Arrow, Wait, IBeam, Hand };

  explicit DisplayCursor(const std::string &display) : m_display(XOpenDisplay(display.c_str())) {
    int event = 0, error = 0;
    m_fixes = m_display != nullptr && XFixesQueryExtension(m_display, &event, &error);
  }
  ~DisplayCursor() {
    if (m_display != nullptr) XCloseDisplay(m_display);
  }
  DisplayCursor(const DisplayCursor &) = delete;
  DisplayCursor &operator=(const DisplayCursor &) = delete;

  // Empty when the server's cursor can be read; else why not.
  std::string unavailable() const {
    if (m_display == nullptr) return "the display cannot be opened";
    if (!m_fixes) return "the display has no XFIXES extension: its cursor cannot be read";
    // without a theme the toolkit shows the server's own cursors, which carry no names
    if (themeFile("left_ptr").empty() || themeFile("watch").empty())
      return "no cursor theme is installed (adwaita-icon-theme): the shapes cannot be told apart";
    return {};
  }

  // The shape shown now, and its name or size in `seen`.
  Shape shown(std::string *seen = nullptr) {
    if (!m_fixes) return Unknown;
    XFixesCursorImage *image = XFixesGetCursorImage(m_display);
    if (image == nullptr) return Unknown;
    std::string name;
    if (image->atom != None) {
      char *text = XGetAtomName(m_display, image->atom);
      if (text != nullptr) name = text;
      XFree(text);
    }
    Shape shape = Unknown;
    for (const Names &n : kNames)
      for (const char *candidate : n.names)
        if (candidate != nullptr && name == candidate) shape = n.shape;
    if (shape == Unknown && name.empty()) {
      std::vector<uint32_t> pixels(size_t(image->width) * image->height);
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(image->pixels[i]);
      for (const Names &n : kNames)
        for (const char *candidate : n.names)
          if (candidate != nullptr && shape == Unknown && themeHas(candidate, image->width, image->height, pixels))
            shape = n.shape;
    }
    if (seen != nullptr)
      *seen = name.empty() ? "unnamed " + std::to_string(image->width) + "x" + std::to_string(image->height) : name;
    XFree(image);
    return shape;
  }

  static const char *nameOf(Shape shape) {
    switch (shape) {
    case Arrow: return "arrow";
    case Wait: return "wait";
    case IBeam: return "I-beam";
    case Hand: return "hand";
    default: return "unknown";
    }
  }

private:
  struct Names {
    Shape shape;
    const char *names[3];
  };
  static constexpr Names kNames[] = {{Arrow, {"left_ptr", "default", "arrow"}},
                                     {Wait, {"wait", "watch", nullptr}},
                                     {IBeam, {"text", "xterm", "ibeam"}},
                                     {Hand, {"pointer", "hand2", "pointing_hand"}}};

  // The file of the named cursor in the display's cursor theme; empty when the theme lacks it.
  std::string themeFile(const std::string &name) const {
    const char *env = std::getenv("XCURSOR_THEME");
    const char *resource = m_display != nullptr ? XGetDefault(m_display, "Xcursor", "theme") : nullptr;
    std::string theme = env != nullptr && *env ? env : resource != nullptr && *resource ? resource : "default";
    // a theme inherits from the first theme its index names
    for (int depth = 0; depth < 8 && !theme.empty(); ++depth) {
      const std::string folder = "/usr/share/icons/" + theme;
      if (std::ifstream(folder + "/cursors/" + name)) return folder + "/cursors/" + name;
      std::ifstream index(folder + "/index.theme");
      std::string line, next;
      while (std::getline(index, line))
        if (line.rfind("Inherits=", 0) == 0) next = line.substr(9, line.find(',') == std::string::npos ? std::string::npos : line.find(',') - 9);
      theme = next;
    }
    return {};
  }

  // Whether the display's cursor theme draws the named cursor, in one of its frames, as `pixels`.
  bool themeHas(const std::string &name, unsigned width, unsigned height, const std::vector<uint32_t> &pixels) const {
    const std::string path = themeFile(name);
    if (path.empty()) return false;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    return framesMatch(bytes, width, height, pixels);
  }

  // The frames of an Xcursor file: a table of chunks; an image chunk is nine 32-bit words (its
  // header) and its ARGB pixels.
  static bool framesMatch(const std::string &bytes, unsigned width, unsigned height, const std::vector<uint32_t> &pixels) {
    auto word = [&](size_t at) -> uint32_t {
      if (at + 4 > bytes.size()) return 0;
      uint32_t v = 0;
      std::memcpy(&v, bytes.data() + at, 4);
      return v;
    };
    if (bytes.compare(0, 4, "Xcur") != 0) return false;
    const uint32_t header = word(4), count = word(12);
    for (uint32_t i = 0; i < count && i < 4096; ++i) {
      const size_t entry = header + size_t(i) * 12;
      if (word(entry) != 0xfffd0002u) continue; // an image
      const size_t chunk = word(entry + 8);
      if (word(chunk + 16) != width || word(chunk + 20) != height) continue;
      const size_t start = chunk + 36;
      if (start + pixels.size() * 4 > bytes.size()) continue;
      if (std::memcmp(bytes.data() + start, pixels.data(), pixels.size() * 4) == 0) return true;
    }
    return false;
  }

  Display *m_display;
  bool m_fixes = false;
};

} // namespace testsupport
