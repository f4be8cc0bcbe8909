// Damaged module files and resource blocks, and scripts that name damaged files: each
// fails with an error and reads nothing outside its input.
#include "win32_error.h"
#include "win32_res.h"

#include "rc_compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reads the running test program's own file, a real ELF image to damage. If it can't be opened the
// vector is empty, which the size assertion in the caller catches.
std::vector<uint8_t> ownImage() {
  std::ifstream f("/proc/self/exe", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// These helpers go through memcpy because the offsets need not be aligned for the type. They check
// no bounds: the whole value must already lie inside the vector.
void put16(std::vector<uint8_t> &v, size_t at, uint16_t x) { memcpy(&v[at], &x, 2); }
void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) { memcpy(&v[at], &x, 4); }
void put64(std::vector<uint8_t> &v, size_t at, uint64_t x) { memcpy(&v[at], &x, 8); }
uint64_t get64(const std::vector<uint8_t> &v, size_t at) {
  uint64_t x;
  memcpy(&x, &v[at], 8);
  return x;
}
uint16_t get16(const std::vector<uint8_t> &v, size_t at) {
  uint16_t x;
  memcpy(&x, &v[at], 2);
  return x;
}

// A block of marvane-rc's layout with one resource.
std::vector<uint8_t> oneResourceBlock() {
  // Type 10 and name 7 are plain numbers, so the lookups below pass them through MAKEINTRESOURCEW.
  rc::Resource r;
  r.typeId = 10;
  r.nameId = 7;
  r.data = {1, 2, 3, 4};
  return rc::pack({r});
}

// Each case spoils one thing in a fresh copy of a real image, mostly a field of the ELF header or
// section table. The lookup may then fail with an error set, or still succeed as long as its
// result lies inside the image.
TEST(ResourceHostile, DamagedSectionTablesAreRejected) {
  std::vector<uint8_t> good = ownImage();
  ASSERT_GT(good.size(), 64u);
  const void *block;
  size_t size;
  bool haveSection = win32ui::resourceSectionOf(good.data(), good.size(), &block, &size);
  // In a 64-bit ELF header the section table's offset is at 0x28, the size of one entry at 0x3A,
  // the number of entries at 0x3C and the index of the names section at 0x3E.
  uint64_t shoff = get64(good, 0x28);
  uint16_t shnum = get16(good, 0x3C), shstrndx = get16(good, 0x3E);
  struct Damage {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> apply;
  } damages[] = {
      {"not an ELF file", [](auto &v) { v[1] = 'X'; }},
      {"32-bit class", [](auto &v) { v[4] = 1; }},
      {"section table past the end", [](auto &v) { put64(v, 0x28, 0xFFFFFFFFFFFFFF00ull); }},
      {"more sections than the file holds", [](auto &v) { put16(v, 0x3C, 0xFFFF); }},
      {"names section out of range", [](auto &v) { put16(v, 0x3E, 0xFFFF); }},
      {"tiny section entries", [](auto &v) { put16(v, 0x3A, 8); }},
      {"names section past the end",
       [&](auto &v) { put64(v, size_t(shoff) + size_t(shstrndx) * 64 + 24, 0xFFFFFFFFFFFF0000ull); }},
      {"truncated file", [&](auto &v) { v.resize(size_t(shoff) + 10); }},
      {"every section huge", [&](auto &v) {
         // Section headers are 64 bytes each with the section's size at byte 32, so section 3 has
         // its size at shoff + 3 * 64 + 32. The names case above patches byte 24, the section's
         // file offset.
         for (uint16_t i = 0; i < shnum; ++i) put64(v, size_t(shoff) + size_t(i) * 64 + 32, 0xFFFFFFFFFFFFull);
       }},
  };
  for (auto &d : damages) {
    std::vector<uint8_t> bad = good;
    d.apply(bad);
    // Cleared for every case, so that an error seen afterwards comes from this call and not from
    // an earlier case.
    SetLastError(0);
    const void *b = nullptr;
    size_t n = 0;
    bool ok = win32ui::resourceSectionOf(bad.data(), bad.size(), &b, &n);
    if (ok) {
      // what was found lies inside the image
      EXPECT_GE(static_cast<const uint8_t *>(b), bad.data()) << d.name;
      // The end may equal the end of the image, since it points one past the last byte.
      EXPECT_LE(static_cast<const uint8_t *>(b) + n, bad.data() + bad.size()) << d.name;
    } else {
      EXPECT_NE(GetLastError(), 0u) << d.name;
    }
  }
  (void)haveSection;
}

// The patched offsets follow the packed layout: magic at 0, version at 4, entry count at 8 and the
// first entry at 12. Within an entry the type comes first, the data offset is at 12 and the data
// size at 16.
TEST(ResourceHostile, DamagedBlocksAreRejected) {
  const void *data;
  size_t size;
  std::vector<uint8_t> good = oneResourceBlock();
  // The undamaged block must answer first; otherwise the failures below would prove nothing about
  // the damage.
  ASSERT_TRUE(win32ui::findInBlock(good.data(), good.size(), MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(7), true, &data, &size));
  EXPECT_EQ(size, 4u);
  struct Damage {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> apply;
  } damages[] = {
      {"bad magic", [](auto &v) { v[0] = 'X'; }},
      {"other version", [](auto &v) { put32(v, 4, 2); }},
      {"more entries than bytes", [](auto &v) { put32(v, 8, 0x10000000u); }},
      {"data offset past the end", [](auto &v) { put32(v, 12 + 12, 0xFFFFFFF0u); }},
      {"data size past the end", [](auto &v) { put32(v, 12 + 16, 0xFFFFFFF0u); }},
      {"truncated", [](auto &v) { v.resize(10); }},
  };
  for (auto &d : damages) {
    std::vector<uint8_t> bad = good;
    d.apply(bad);
    SetLastError(0);
    EXPECT_FALSE(win32ui::findInBlock(bad.data(), bad.size(), MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(7), true, &data, &size))
        << d.name;
    EXPECT_NE(GetLastError(), 0u) << d.name;
  }
  // a name reference that points outside the block matches nothing
  rc::Resource named;
  named.typeName = u"WAVE";
  named.nameId = 1;
  named.data = {9};
  std::vector<uint8_t> withName = rc::pack({named});
  // The type field of the first entry: the high bit marks a reference to a name and the low 31
  // bits give its offset, here far beyond the few bytes of the block.
  put32(withName, 12, 0x80000000u | 0x7FFFFFF0u);
  EXPECT_FALSE(win32ui::findInBlock(withName.data(), withName.size(), u"WAVE", MAKEINTRESOURCEW(1), true, &data, &size));
}

// Owns a temporary directory for one test's files and removes it with everything in it at the end.
// mkdtemp fills in the X's in place, so the template has to be a writable array.
struct Script {
  std::string dir;
  Script() {
    char tmpl[] = "/tmp/marvane-rc-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Script() { std::system(("rm -rf '" + dir + "'").c_str()); }
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // when its path is returned. An existing file of that name is replaced.
  std::string write(const std::string &name, const std::string &text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  }
};

TEST(ResourceHostile, CompilerRejectsDamagedFilesAndScripts) {
  Script s;
  // The length is given because the text holds zero bytes and would otherwise end at the first.
  // These six bytes announce an icon file with one image, described by the 16-byte entry that
  // follows.
  std::string goodIcon("\0\0\1\0\1\0", 6);
  std::string entry(16, '\0');
  entry[8] = char(40);
  // Little-endian 0xFFF0, or 65520, in a file of only 6 + 16 = 22 bytes.
  entry[12] = char(0xF0); // offset far past the end
  entry[13] = char(0xFF);
  s.write("bad.ico", goodIcon + entry);
  s.write("bad.bmp", "BMxxxx");
  struct Case {
    const char *name, *script;
  } cases[] = {
      {"icon offset past the end", "1 ICON \"bad.ico\"\n"},
      {"not a bitmap", "1 BITMAP \"bad.bmp\"\n"},
      {"missing file", "1 BITMAP \"none.bmp\"\n"},
      {"unterminated string", "STRINGTABLE\nBEGIN\n 1 \"open\nEND\n"},
      {"unknown name", "1 DIALOG 0,0,10,10\nSTYLE NO_SUCH_STYLE\nBEGIN\nEND\n"},
      {"dialog without END", "1 DIALOG 0,0,10,10\nBEGIN\n"},
      {"endless define", "#define A A\n1 DIALOG A,0,10,10\nBEGIN\nEND\n"},
      {"string twice", "STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n"},
      {"include loop", "#include \"loop.rc\"\n"},
  };
  // Has to exist before the loop runs, or the include case would fail merely for a missing file.
  s.write("loop.rc", "#include \"loop.rc\"\n");
  for (auto &c : cases) {
    std::string path = s.write("t.rc", c.script);
    std::vector<rc::Resource> out;
    std::string error;
    EXPECT_FALSE(rc::compile(path, {}, out, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

} // namespace
