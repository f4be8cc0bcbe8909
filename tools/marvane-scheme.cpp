// Draws the desktop client's scheme pictures at build time: the icons of the "scheme" folder,
// main.bmp, and the program's icons 1 and 677 and bitmap 4; and the brand library's pictures
// from their own art. Each scheme picture is a freedesktop icon theme's scalable
// art (Tango's look) or the product's own logo, rendered by rsvg-convert at each size the scheme
// needs; switched-off devices and disabled links are the same art in
// grey, and the presence marks sit small in the corner of a clear icon, to lie over a user.
//
//   marvane-scheme <scheme folder> <resource folder> <strings script> <resource script out>
//                  <icon theme folder> <logo svg> <rsvg-convert>
//   marvane-scheme icon <icon out> <logo svg> <rsvg-convert>   the program's icon alone
//   marvane-scheme brand <folder out> <rsvg-convert> <name>=<svg>...
//     the brand library's pictures, each a 24-bit bitmap file at its art's size
//   marvane-scheme --handheld <resource folder> <resource script> <resource script out>
//     the handheld client's pictures (scheme_handheld.cpp)
//
// The resource script written is the strings script followed by the picture resources, named
// without their folder.
#include "scheme_handheld.h"
#include "scheme_bytes.h"

#include <png.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

using scheme::put16;
using scheme::put32;
using scheme::write;

struct Size {
  int w, h;
};

enum class Look {
  Plain,
  Grey,   // switched off or disabled
  Corner, // a mark in the lower right corner of a clear icon
};

struct SchemeIcon {
  const char *name;
  const char *art; // under the theme's scalable folder, without ".svg"; "logo": the product's own
  std::vector<Size> sizes;
  Look look = Look::Plain;
};

const std::vector<Size> k16 = {{16, 16}};

const SchemeIcon kIcons[] = {
    {"about.ico", "status/dialog-information", k16},
    {"accept.ico", "actions/list-add", k16},
    {"deny.ico", "actions/edit-delete", k16},
    {"cancel.ico", "actions/process-stop", k16},
    {"email.ico", "apps/internet-mail", k16},
    {"ok.ico", "actions/go-jump", k16},
    {"close.ico", "actions/system-log-out", k16},
    {"reply.ico", "actions/mail-reply-sender", k16},
    {"folder.ico", "places/folder", k16},
    {"file.ico", "mimetypes/text-x-generic", k16},
    {"folderup.ico", "actions/go-up", k16},
    {"folderopen.ico", "status/folder-open", k16},
    {"printer.ico", "devices/printer", k16},
    {"hyperlink.ico", "apps/internet-web-browser", k16},
    {"hyperlink-disabled.ico", "apps/internet-web-browser", k16, Look::Grey},
    {"Calendar.ico", "apps/office-calendar", k16},
    {"NetMeeting.ico", "apps/internet-group-chat", k16},
    {"creategroup.ico", "actions/address-book-new", k16},
    {"delgroup.ico", "actions/list-remove", k16},
    {"adduser.ico", "actions/contact-new", k16},
    {"removeuser.ico", "actions/edit-clear", k16},
    {"copy.ico", "actions/edit-copy", k16},
    {"paste.ico", "actions/edit-paste", k16},
    {"ics.ico", "places/network-server", k16},
    {"help.ico", "apps/help-browser", k16},
    {"save.ico", "actions/document-save", k16},
    {"desktopon.ico", "devices/computer", k16},
    {"desktopoff.ico", "devices/computer", k16, Look::Grey},
    {"portableon.ico", "devices/battery", k16},
    {"portableoff.ico", "devices/battery", k16, Look::Grey},
    {"tableton.ico", "devices/multimedia-player", k16},
    {"tabletoff.ico", "devices/multimedia-player", k16, Look::Grey},
    {"user.ico", "apps/config-users", k16},
    {"group.ico", "places/network-workgroup", k16},
    // presence: a clock for away, a stop sign for do not disturb, a pause sign for idle (told
    // apart by their shapes, in grey too)
    {"awayover.ico", "actions/appointment", k16, Look::Corner},
    {"dndover.ico", "actions/process-stop", k16, Look::Corner},
    {"idleover.ico", "actions/media-playback-pause", k16, Look::Corner},
    {"statusaway.ico", "actions/appointment", k16},
    {"statusdnd.ico", "actions/process-stop", k16},
    {"statusidle.ico", "actions/media-playback-pause", k16},
    {"tabletaway.ico", "actions/appointment", k16},
    {"tabletdnd.ico", "actions/process-stop", k16},
    {"tabletidle.ico", "actions/media-playback-pause", k16},
    {"sharedfolder.ico", "places/folder-remote", k16},
    {"sharedprinter.ico", "devices/printer-remote", k16},
    {"filter.ico", "actions/edit-find", k16},
    {"refresh.ico", "actions/view-refresh", k16},
    {"dbselect.ico", "mimetypes/x-office-address-book", k16},
    {"replicate.ico", "actions/mail-send-receive", k16},
    {"certificate.ico", "mimetypes/application-certificate", {{16, 16}, {32, 32}}},
    {"lock.ico", "actions/system-lock-screen", {{16, 16}, {32, 32}}},
    {"lockflag.ico", "actions/lock", {{8, 8}}},
    {"brokenlockflag.ico", "emblems/emblem-unreadable", {{8, 8}}},
    {"offlinelockflag.ico", "actions/lock", {{8, 8}}, Look::Grey},
    {"offlinebrokenlockflag.ico", "emblems/emblem-unreadable", {{8, 8}}, Look::Grey},
    {"text.ico", "apps/accessories-text-editor", k16},
    {"image.ico", "mimetypes/image-x-generic", k16},
    {"browseimage.ico", "actions/document-open", k16},
    {"recognize.ico", "actions/format-text-bold", k16},
    {"erase.ico", "actions/edit-clear", k16},
    {"userquestion.ico", "apps/help-browser", k16},
    {"userinformation.ico", "status/dialog-information", k16},
    {"userwarning.ico", "status/dialog-warning", k16},
    {"draw.ico", "categories/applications-graphics", k16},
    {"drawsend.ico", "actions/mail-forward", k16},
    {"arrowdown.ico", "actions/go-down", {{8, 16}}},
    {"ADHOC_Enabled.ico", "devices/network-wireless", k16},
    {"ADHOC_Disabled.ico", "devices/network-wireless", k16, Look::Grey},
    {"ICSCLIENT.ico", "places/network-workgroup", k16},
    {"ICSHOST.ico", "places/network-server", k16},
    {"doubleup.ico", "actions/go-top", {{12, 12}}},
    {"doubledown.ico", "actions/go-bottom", {{12, 12}}},
    {"snaptogrid.ico", "actions/view-fullscreen", {{12, 12}}},
    {"closebox.ico", "actions/process-stop", {{12, 12}}},
};

// RGBA pixels, rows top to bottom.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  uint32_t &at(int x, int y) { return argb[size_t(y) * size_t(w) + size_t(x)]; }
};

struct Tools {
  std::string theme, logo, rsvg, work;
};

std::string sourceOf(const Tools &t, const std::string &art) {
  return art == "logo" ? t.logo : t.theme + "/scalable/" + art + ".svg";
}

bool run(const std::vector<std::string> &words) {
  std::vector<char *> argv;
  std::vector<std::string> copy = words;
  for (std::string &w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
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
  out.argb.assign(size_t(out.w) * size_t(out.h), 0);
  bool ok = png_image_finish_read(&image, nullptr, out.argb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// The art at side x side pixels.
bool render(const Tools &t, const std::string &art, int side, Picture &out) {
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
  const uint32_t v = 96 + lum * 5 / 8;
  return (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
}

// One picture of w x h: the art drawn as the look asks, centred.
bool picture(const Tools &t, const SchemeIcon &icon, Size size, Picture &out) {
  const int side = icon.look == Look::Corner ? size.w * 5 / 8 : std::min(size.w, size.h);
  Picture art;
  if (!render(t, icon.art, side, art)) return false;
  out.w = size.w;
  out.h = size.h;
  out.argb.assign(size_t(size.w) * size_t(size.h), 0);
  const int left = icon.look == Look::Corner ? size.w - side : (size.w - side) / 2;
  const int top = icon.look == Look::Corner ? size.h - side : (size.h - side) / 2;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint32_t p = art.at(x, y);
      out.at(left + x, top + y) = icon.look == Look::Grey ? grey(p) : p;
    }
  return true;
}

bool opaque(uint32_t p) { return (p >> 24) >= 128; }

// One icon image as a DIB: 32-bit colour rows bottom-up, then the AND mask (1: transparent).
std::string iconImage(Picture &p) {
  std::string dib;
  put32(dib, 40);
  put32(dib, uint32_t(p.w));
  put32(dib, uint32_t(p.h * 2));
  put16(dib, 1);
  put16(dib, 32);
  for (int i = 0; i < 6; ++i) put32(dib, 0);
  for (int y = p.h - 1; y >= 0; --y)
    for (int x = 0; x < p.w; ++x) {
      const uint32_t c = opaque(p.at(x, y)) ? p.at(x, y) : 0;
      dib += char(c & 0xFF);
      dib += char((c >> 8) & 0xFF);
      dib += char((c >> 16) & 0xFF);
      dib += char((c >> 24) & 0xFF);
    }
  const int stride = ((p.w + 31) / 32) * 4;
  for (int y = p.h - 1; y >= 0; --y) {
    std::string row(size_t(stride), '\0');
    for (int x = 0; x < p.w; ++x)
      if (!opaque(p.at(x, y))) row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
    dib += row;
  }
  return dib;
}

bool iconFile(const Tools &t, const SchemeIcon &icon, std::string &out) {
  std::vector<std::string> images;
  for (const Size &s : icon.sizes) {
    Picture p;
    if (!picture(t, icon, s, p)) return false;
    images.push_back(iconImage(p));
  }
  put16(out, 0);
  put16(out, 1);
  put16(out, uint32_t(images.size()));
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

// A 24-bit bitmap file, uncompressed, bottom up: the picture laid over a ground of that grey.
std::string bitmapOf(Picture &p, uint32_t ground) {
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

// A 24-bit bitmap file: the logo in the middle of a light ground.
bool bitmapFile(const Tools &t, int w, int h, std::string &out) {
  const SchemeIcon logo{"bitmap", "logo", {{w, h}}};
  Picture p;
  if (!picture(t, logo, Size{w, h}, p)) return false;
  out = bitmapOf(p, 0xF0);
  return true;
}

bool writeIcon(const Tools &t, const SchemeIcon &icon, const std::string &path) {
  std::string bytes;
  return iconFile(t, icon, bytes) && write(path, bytes);
}

bool writeBitmap(const Tools &t, int w, int h, const std::string &path) {
  std::string bytes;
  return bitmapFile(t, w, h, bytes) && write(path, bytes);
}

// A whole picture at the size its art gives.
bool renderWhole(const std::string &rsvg, const std::string &svg, const std::string &work, Picture &out) {
  const std::string png = work + ".png";
  if (!run({rsvg, "-o", png, svg})) {
    std::cerr << "marvane-scheme: rsvg-convert could not render " << svg << "\n";
    return false;
  }
  bool ok = readPng(png, out);
  std::remove(png.c_str());
  return ok;
}

// The brand library's pictures: each "name=art.svg" drawn at the art's own size into
// "name.bmp" in the folder, the art laid over white.
bool writeBrand(const std::string &folder, const std::string &rsvg, const std::vector<std::string> &pictures) {
  for (const std::string &named : pictures) {
    const size_t equals = named.find('=');
    if (equals == std::string::npos) {
      std::cerr << "marvane-scheme: a brand picture is named as name=art.svg, not " << named << "\n";
      return false;
    }
    const std::string out = folder + "/" + named.substr(0, equals) + ".bmp";
    Picture p;
    if (!renderWhole(rsvg, named.substr(equals + 1), out, p) || !write(out, bitmapOf(p, 0xFF))) return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 5 && std::string(argv[1]) == "--handheld")
    return drawHandheld(argv[2], argv[3], argv[4]);
  if (argc == 5 && std::string(argv[1]) == "icon") {
    const std::string out = argv[2];
    const Tools tools{std::string(), argv[3], argv[4], out.substr(0, out.find_last_of('/'))};
    return writeIcon(tools, SchemeIcon{"application", "logo", {{32, 32}, {16, 16}}}, out) ? 0 : 1;
  }
  if (argc >= 5 && std::string(argv[1]) == "brand")
    return writeBrand(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc)) ? 0 : 1;
  if (argc != 8) {
    std::cerr << "usage: marvane-scheme <scheme folder> <resource folder> <strings script> <resource script out> "
                 "<icon theme folder> <logo svg> <rsvg-convert>\n"
                 "       marvane-scheme --handheld <resource folder> <resource script> <resource script out>\n";
    return 2;
  }
  const std::string scheme = argv[1], resources = argv[2];
  const Tools tools{argv[5], argv[6], argv[7], resources};
  bool ok = true;
  for (const SchemeIcon &icon : kIcons) ok = ok && writeIcon(tools, icon, scheme + "/" + icon.name);
  ok = ok && writeBitmap(tools, 64, 48, scheme + "/main.bmp");
  ok = ok && writeIcon(tools, SchemeIcon{"application", "logo", {{32, 32}, {16, 16}}}, resources + "/icon1.ico");
  ok = ok && writeIcon(tools, SchemeIcon{"icon677", "logo", {{32, 32}}}, resources + "/icon677.ico");
  ok = ok && writeBitmap(tools, 32, 32, resources + "/bitmap4.bmp");
  std::ifstream strings(argv[3]);
  std::stringstream script;
  // the pictures are named without their folder: the resource compiler is given it
  script << strings.rdbuf() << "\n1 ICON \"icon1.ico\"\n677 ICON \"icon677.ico\"\n4 BITMAP \"bitmap4.bmp\"\n";
  ok = ok && bool(strings) && write(argv[4], script.str());
  return ok ? 0 : 1;
}
