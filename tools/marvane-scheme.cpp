// Draws the desktop client's scheme pictures at build time: the icons of the "scheme" folder,
// main.bmp, and the program's icons 1 and 677 and bitmap 4. Placeholders of our own: each
// picture is a framed square in a colour taken from its name, the same bytes every build.
//
//   marvane-scheme <scheme folder> <resource folder> <strings script> <resource script out>
//
// The resource script written is the strings script followed by the picture resources, named
// without their folder.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Size {
  int w, h;
};

struct SchemeIcon {
  const char *name;
  std::vector<Size> sizes;
};

const SchemeIcon kIcons[] = {
    {"about.ico", {{16, 16}}}, {"accept.ico", {{16, 16}}}, {"deny.ico", {{16, 16}}}, {"cancel.ico", {{16, 16}}},
    {"email.ico", {{16, 16}}}, {"ok.ico", {{16, 16}}}, {"close.ico", {{16, 16}}}, {"reply.ico", {{16, 16}}},
    {"folder.ico", {{16, 16}}}, {"file.ico", {{16, 16}}}, {"folderup.ico", {{16, 16}}},
    {"folderopen.ico", {{16, 16}}}, {"printer.ico", {{16, 16}}}, {"hyperlink.ico", {{16, 16}}},
    {"hyperlink-disabled.ico", {{16, 16}}}, {"Calendar.ico", {{16, 16}}}, {"NetMeeting.ico", {{16, 16}}},
    {"creategroup.ico", {{16, 16}}}, {"delgroup.ico", {{16, 16}}}, {"adduser.ico", {{16, 16}}},
    {"removeuser.ico", {{16, 16}}}, {"copy.ico", {{16, 16}}}, {"paste.ico", {{16, 16}}}, {"ics.ico", {{16, 16}}},
    {"help.ico", {{16, 16}}}, {"save.ico", {{16, 16}}}, {"desktopon.ico", {{16, 16}}},
    {"desktopoff.ico", {{16, 16}}}, {"portableon.ico", {{16, 16}}}, {"portableoff.ico", {{16, 16}}},
    {"tableton.ico", {{16, 16}}}, {"tabletoff.ico", {{16, 16}}}, {"user.ico", {{16, 16}}},
    {"group.ico", {{16, 16}}}, {"awayover.ico", {{16, 16}}}, {"dndover.ico", {{16, 16}}},
    {"idleover.ico", {{16, 16}}}, {"statusaway.ico", {{16, 16}}}, {"statusdnd.ico", {{16, 16}}},
    {"statusidle.ico", {{16, 16}}}, {"tabletaway.ico", {{16, 16}}}, {"tabletdnd.ico", {{16, 16}}},
    {"tabletidle.ico", {{16, 16}}}, {"sharedfolder.ico", {{16, 16}}}, {"sharedprinter.ico", {{16, 16}}},
    {"filter.ico", {{16, 16}}}, {"refresh.ico", {{16, 16}}}, {"dbselect.ico", {{16, 16}}},
    {"replicate.ico", {{16, 16}}}, {"certificate.ico", {{16, 16}, {32, 32}}}, {"lock.ico", {{16, 16}, {32, 32}}},
    {"lockflag.ico", {{8, 8}}}, {"brokenlockflag.ico", {{8, 8}}}, {"offlinelockflag.ico", {{8, 8}}},
    {"offlinebrokenlockflag.ico", {{8, 8}}}, {"text.ico", {{16, 16}}}, {"image.ico", {{16, 16}}},
    {"browseimage.ico", {{16, 16}}}, {"recognize.ico", {{16, 16}}}, {"erase.ico", {{16, 16}}},
    {"userquestion.ico", {{16, 16}}}, {"userinformation.ico", {{16, 16}}}, {"userwarning.ico", {{16, 16}}},
    {"draw.ico", {{16, 16}}}, {"drawsend.ico", {{16, 16}}}, {"arrowdown.ico", {{8, 16}}},
    {"ADHOC_Enabled.ico", {{16, 16}}}, {"ADHOC_Disabled.ico", {{16, 16}}}, {"ICSCLIENT.ico", {{16, 16}}},
    {"ICSHOST.ico", {{16, 16}}}, {"doubleup.ico", {{12, 12}}}, {"doubledown.ico", {{12, 12}}},
    {"snaptogrid.ico", {{12, 12}}}, {"closebox.ico", {{12, 12}}},
};

uint32_t colourOf(const std::string &name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  // keep every channel away from white, so the pictures read as images on any face
  return ((h & 0x7F7F7F) + 0x202020) & 0xFFFFFF;
}

void put16(std::string &s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void put32(std::string &s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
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

// A 24-bit bitmap file: a band of the name's colour over a lighter ground.
std::string bitmapFile(const std::string &name, int w, int h) {
  const uint32_t colour = colourOf(name);
  const int stride = ((w * 3 + 3) / 4) * 4;
  std::string out = "BM";
  put32(out, uint32_t(14 + 40 + stride * h));
  put32(out, 0);
  put32(out, 14 + 40);
  put32(out, 40);
  put32(out, uint32_t(w));
  put32(out, uint32_t(h));
  put16(out, 1);
  put16(out, 24);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const uint32_t rgb = (y >= h / 3 && y < 2 * h / 3) ? colour : 0xF0F0F0;
      row += char(rgb & 0xFF);
      row += char((rgb >> 8) & 0xFF);
      row += char((rgb >> 16) & 0xFF);
    }
    row.resize(size_t(stride), '\0');
    out += row;
  }
  return out;
}

bool write(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) std::cerr << "marvane-scheme: cannot write " << path << "\n";
  return bool(out);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::cerr << "usage: marvane-scheme <scheme folder> <resource folder> <strings script> <resource script out>\n";
    return 2;
  }
  const std::string scheme = argv[1], resources = argv[2];
  bool ok = true;
  for (const SchemeIcon &icon : kIcons) ok &= write(scheme + "/" + icon.name, iconFile(icon.name, icon.sizes));
  ok &= write(scheme + "/main.bmp", bitmapFile("main.bmp", 64, 48));
  ok &= write(resources + "/icon1.ico", iconFile("application", {{32, 32}, {16, 16}}));
  ok &= write(resources + "/icon677.ico", iconFile("icon677", {{32, 32}}));
  ok &= write(resources + "/bitmap4.bmp", bitmapFile("bitmap4", 32, 32));
  std::ifstream strings(argv[3]);
  std::stringstream script;
  // the pictures are named without their folder: the resource compiler is given it
  script << strings.rdbuf() << "\n1 ICON \"icon1.ico\"\n677 ICON \"icon677.ico\"\n4 BITMAP \"bitmap4.bmp\"\n";
  ok &= bool(strings) && write(argv[4], script.str());
  return ok ? 0 : 1;
}
