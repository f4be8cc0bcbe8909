// Resources: the block marvane-rc puts in a module's ".marvane_rsrc" section, found
// through the module's file; the library loader; version information. Module files and
// blocks may be damaged: every offset and size is checked.
#include "win32_res.h"
#include "wm_internal.h"

#include "win32_error.h"
#include "win32_system.h"

#include <QString>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {
using wm::u16;

// Finds resources in compiled blocks and hands out pointers into them, and supplies the library
// and version calls. A lookup goes from a module handle through moduleBlocks, which locates the
// section with findSection and splits it with sectionBlocks, to findInBlock, which matches type
// and name in a block's directory. Strings, icons, bitmaps and version data build on that. resLock
// guards the block cache, the built-in modules and the records behind HRSRC handles; it is not
// recursive, so helpers that take it must be called without it held.
uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t *p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)); }
uint64_t rd64(const uint8_t *p) { return uint64_t(rd32(p)) | (uint64_t(rd32(p + 4)) << 32); }

// Reads bytes of a file image: either a file or memory.
struct Source {
  virtual ~Source() = default;
  // All or nothing: false means the range is not fully available, and the contents of out must
  // then not be used.
  virtual bool read(uint64_t offset, size_t len, void *out) const = 0;
  virtual uint64_t size() const = 0;
};
struct MemorySource : Source {
  const uint8_t *p;
  size_t n;
  MemorySource(const void *data, size_t size) : p(static_cast<const uint8_t *>(data)), n(size) {}
  bool read(uint64_t off, size_t len, void *out) const override {
    // Compares len with what is left rather than adding it to off, since a huge offset from a
    // damaged file could make the sum wrap round.
    if (off > n || len > n - off) return false;
    memcpy(out, p + off, len);
    return true;
  }
  uint64_t size() const override { return n; }
};
struct FileSource : Source {
  int fd = -1;
  uint64_t n = 0;
  // Kept after opening because versionOfFile recognises an unchanged file by it.
  struct stat st {};
  explicit FileSource(const std::string &path) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // n stays 0 for anything but a regular file, so the bounds check in read then refuses every
    // non-empty read.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = uint64_t(st.st_size);
  }
  ~FileSource() override {
    if (fd >= 0) close(fd);
  }
  bool read(uint64_t off, size_t len, void *out) const override {
    if (fd < 0 || off > n || len > n - off) return false;
    // pread leaves the file position alone, so the order of reads does not matter. A short read,
    // as when the file has shrunk since, counts as failure.
    return pread(fd, out, len, off_t(off)) == ssize_t(len);
  }
  uint64_t size() const override { return n; }
};

// addr is where the section lies in a loaded module, relative to its load address; offset is where
// it lies in the file. moduleBlocks needs the first, the readers of file images the second.
struct Section {
  uint64_t addr = 0, offset = 0, size = 0;
};

// The ".marvane_rsrc" section of a 64-bit little-endian ELF image.
bool findSection(const Source &src, Section &out) {
  uint8_t eh[64];
  if (!src.read(0, sizeof eh, eh) || memcmp(eh, "\x7f" "ELF", 4) != 0 || eh[4] != 2 || eh[5] != 1) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return false;
  }
  uint64_t shoff = rd64(eh + 0x28);
  uint16_t shentsize = rd16(eh + 0x3A), shnum = rd16(eh + 0x3C), shstrndx = rd16(eh + 0x3E);
  // The header size is checked first because 64 bytes of each are read below. The product is
  // widened to 64 bits, and shoff is compared with the size before being subtracted from it.
  if (shentsize < 64 || shnum == 0 || shstrndx >= shnum || shoff > src.size() ||
      uint64_t(shnum) * shentsize > src.size() - shoff) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return false;
  }
  auto header = [&](uint16_t i, uint8_t *h) { return src.read(shoff + uint64_t(i) * shentsize, 64, h); };
  uint8_t strh[64];
  if (!header(shstrndx, strh)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return false;
  }
  // The section names live in a table of their own, which has to fit in the file before names are
  // read from it.
  uint64_t strOff = rd64(strh + 24), strSize = rd64(strh + 32);
  if (strOff > src.size() || strSize > src.size() - strOff) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return false;
  }
  static const char want[] = ".marvane_rsrc";
  for (uint16_t i = 0; i < shnum; ++i) {
    uint8_t h[64];
    if (!header(i, h)) break;
    uint32_t nameOff = rd32(h);
    // sizeof want is 14, the 13 characters and the terminator. Comparing the terminator too keeps
    // a longer name with the same beginning from matching.
    if (nameOff >= strSize || strSize - nameOff < sizeof want) continue;
    char name[sizeof want];
    if (!src.read(strOff + nameOff, sizeof want, name) || memcmp(name, want, sizeof want) != 0) continue;
    out.addr = rd64(h + 16);
    out.offset = rd64(h + 24);
    out.size = rd64(h + 32);
    // Checked once here so that callers can use offset and size without testing them against the
    // file again.
    if (out.offset > src.size() || out.size > src.size() - out.offset) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return false;
    }
    return true;
  }
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return false;
}

// A name inside a block: 16-bit length, then the characters.
bool blockName(const uint8_t *b, size_t size, uint32_t ref, u16 &out) {
  // The top bit only marks the reference as a name; the rest is an offset from the block's start.
  // 0x80000040 has its length at 0x40 and its characters from 0x42.
  uint32_t at = ref & 0x7FFFFFFFu;
  if (at > size || size - at < 2) return false;
  uint16_t len = rd16(b + at);
  // len counts 16-bit units, so the bytes needed are twice that, and the two bytes of the length
  // itself are already spent.
  if (size_t(len) * 2 > size - at - 2) return false;
  out.clear();
  for (uint16_t i = 0; i < len; ++i) out.push_back(char16_t(rd16(b + at + 2 + size_t(i) * 2)));
  return true;
}

// Compares a directory reference with what the caller asked for. A small integer matches a numeric
// reference only. A string matches a named one, or a numeric one if written with a number sign.
bool matches(const uint8_t *b, size_t size, uint32_t ref, const void *want, bool wide) {
  if (IS_INTRESOURCE(want)) return !(ref & 0x80000000u) && ref == uint32_t(reinterpret_cast<uintptr_t>(want));
  if (!(ref & 0x80000000u)) {
    // "#123" names a number
    u16 s = wide ? wm::fromW(static_cast<LPCWSTR>(want)) : wm::fromA(static_cast<LPCSTR>(want));
    if (s.size() > 1 && s[0] == u'#') return QString::fromUtf16(s.data() + 1, qsizetype(s.size() - 1)).toUInt() == ref;
    return false;
  }
  u16 name;
  if (!blockName(b, size, ref, name)) return false;
  u16 s = wide ? wm::fromW(static_cast<LPCWSTR>(want)) : wm::fromA(static_cast<LPCSTR>(want));
  // Only the wanted name is folded, so names in a block have to be stored folded already or they
  // will not be found.
  return wm::fold(s) == name;
}

struct Block {
  const uint8_t *data = nullptr;
  size_t size = 0;
};

// Checks the header and that the directory fits: 12 bytes, then 24 per entry, so 60 bytes can hold
// two. Dividing avoids overflow from a huge count. The data ranges of the entries are not covered;
// users of an entry test those themselves.
bool validBlock(const uint8_t *b, size_t size) {
  if (!b || size < 12 || memcmp(b, "MRSC", 4) != 0 || rd32(b + 4) != 1) return false;
  uint32_t count = rd32(b + 8);
  return count <= (size - 12) / 24;
}

// Allocated and never destroyed, so it can still be locked while static objects are being torn
// down at exit. The deques below are made the same way.
std::mutex &resLock() {
  static auto *m = new std::mutex;
  return *m;
}

HMODULE mainModule() {
  static HMODULE h = static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
  return h;
}

const char kMsimg32Tag = 0;
// The address of the tag serves as a unique handle. It is not a handle from dlopen, so it has to
// be recognised before a handle reaches dlsym, dlinfo or dlclose.
HMODULE msimg32() { return reinterpret_cast<HMODULE>(const_cast<char *>(&kMsimg32Tag)); }

// Modules that other layers of ours answer (the handheld shell's library): a name without
// ".dll", in lower case, and the resolver of its entry points. The record's address is the
// module handle.
struct BuiltinModule {
  std::string name;
  win32ui::ModuleResolver resolve;
};
// A deque because adding at its end does not move the records already there, and their addresses
// are in use as module handles.
std::deque<BuiltinModule> &builtinModules() {
  static auto *d = new std::deque<BuiltinModule>;
  return *d;
}
// Expects lower case and takes off one ".dll", so "shell.dll" and "shell" find the same record.
BuiltinModule *builtinByName(const std::string &lowerName) {
  std::string stem = lowerName.size() > 4 && lowerName.substr(lowerName.size() - 4) == ".dll"
                         ? lowerName.substr(0, lowerName.size() - 4)
                         : lowerName;
  std::lock_guard<std::mutex> g(resLock());
  for (BuiltinModule &m : builtinModules())
    if (m.name == stem) return &m;
  return nullptr;
}
// Compares addresses without reading through the handle, so handles of other kinds can be passed
// in.
BuiltinModule *builtinByHandle(HMODULE h) {
  std::lock_guard<std::mutex> g(resLock());
  for (BuiltinModule &m : builtinModules())
    if (reinterpret_cast<HMODULE>(&m) == h) return &m;
  return nullptr;
}

// The extent of a valid block: its directory and the data its entries name.
size_t blockExtent(const uint8_t *b, size_t size) {
  uint32_t count = rd32(b + 8);
  size_t end = 12 + size_t(count) * 24;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *e = b + 12 + size_t(i) * 24;
    size_t off = rd32(e + 12), len = rd32(e + 16);
    // An entry pointing outside the block is left out, so a damaged one cannot push the end past
    // the section.
    if (off <= size && len <= size - off) end = std::max(end, off + len);
  }
  return std::min(end, size);
}

// The blocks of a resource section's bytes. A program that links several compiled scripts
// holds one block of each, one after the other (16-aligned).
std::vector<Block> sectionBlocks(const uint8_t *mem, size_t size) {
  // Each block is given the whole rest of the section as its size, not just its own extent; the
  // extent only serves to find the next one. A header that fails validBlock ends the walk, keeping
  // the blocks before it.
  std::vector<Block> blocks;
  size_t at = 0;
  while (at + 12 <= size && validBlock(mem + at, size - at)) {
    const size_t rest = size - at;
    blocks.push_back(Block{mem + at, rest});
    // Rounds up to the next multiple of 16: an extent of 100 moves on by 112.
    at += (blockExtent(mem + at, rest) + 15) & ~size_t(15);
    while (at + 12 <= size && memcmp(mem + at, "MRSC", 4) != 0) at += 16; // padding
  }
  return blocks;
}

// The blocks of a loaded module, found through its file's section table.
std::vector<Block> moduleBlocks(HMODULE module) {
  static std::map<HMODULE, std::vector<Block>> cache;
  if (!module) module = mainModule();
  // Asked before the lock is taken, because builtinByHandle locks the same mutex and would
  // deadlock.
  if (builtinByHandle(module)) return {}; // answered by code, no file behind it
  std::lock_guard<std::mutex> g(resLock());
  auto it = cache.find(module);
  if (it != cache.end()) return it->second;
  std::vector<Block> blocks;
  link_map *map = nullptr;
  if (module != msimg32() && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map) {
    // The main program has an empty name in the link map, so its file is reached through /proc.
    std::string path = (map->l_name && *map->l_name) ? map->l_name : "/proc/self/exe";
    FileSource file(path);
    Section s;
    // The file gives only the section's position; the blocks themselves are read from the loaded
    // image, so resource pointers last as long as the module stays loaded.
    if (findSection(file, s) && s.size >= 12)
      blocks = sectionBlocks(reinterpret_cast<const uint8_t *>(map->l_addr + s.addr), size_t(s.size));
  }
  // An empty result is kept as well, so a module without resources has its file examined only
  // once.
  cache[module] = blocks;
  return blocks;
}

// The record behind an HRSRC handle. It does not own the data, which lies in the module's image.
struct ResInfo {
  const uint8_t *data;
  size_t size;
};
std::deque<ResInfo> &resInfos() {
  static auto *d = new std::deque<ResInfo>;
  return *d;
}

HRSRC findResource(HMODULE module, const void *type, const void *name, bool wide) {
  // Blocks are asked in link order and the first match wins.
  const std::vector<Block> blocks = moduleBlocks(module);
  const void *data = nullptr;
  size_t size = 0;
  bool found = false;
  for (const Block &b : blocks)
    if ((found = win32ui::findInBlock(b.data, b.size, type, name, wide, &data, &size))) break;
  if (!found) {
    // Replaces the error findInBlock left: no blocks at all is told apart from blocks that lack
    // the name.
    SetLastError(blocks.empty() ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(resLock());
  resInfos().push_back(ResInfo{static_cast<const uint8_t *>(data), size});
  // The handle is the record's address. Records are not removed and a deque does not move them
  // when it grows, so the handle stays usable.
  return reinterpret_cast<HRSRC>(&resInfos().back());
}

// The text of string `index` (0-15) in one bundle of a string table.
bool stringInBundle(const uint8_t *data, size_t size, UINT index, const uint8_t **text, size_t *len) {
  // Walks the length-prefixed strings in order, as there is no index. With lengths 3 and 0 before
  // it, string 2 has its length at offset 10 and its text at 12. off never passes size, which
  // keeps the subtractions from wrapping.
  size_t off = 0;
  for (UINT i = 0; i < 16; ++i) {
    if (size - off < 2) return false;
    uint16_t n = rd16(data + off);
    off += 2;
    if (size_t(n) * 2 > size - off) return false;
    if (i == index) {
      *text = data + off;
      *len = n;
      // An empty slot counts as missing, which lets findString go on to the next block.
      return n > 0;
    }
    off += size_t(n) * 2;
  }
  return false;
}

// The text of a string id: a pointer into the block and its length. A program that links
// several compiled scripts may hold a bundle of the same sixteen ids in more than one of
// them, each with its own strings: every block's bundle is asked in link order.
bool findString(HINSTANCE inst, UINT id, const uint8_t **text, size_t *len) {
  const std::vector<Block> blocks = moduleBlocks(inst);
  bool bundleFound = false;
  for (const Block &b : blocks) {
    const void *data = nullptr;
    size_t size = 0;
    // Sixteen ids share a bundle and bundles are numbered from 1: id 1000 is in bundle 63, at
    // position 8.
    if (!win32ui::findInBlock(b.data, b.size, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW((id >> 4) + 1), true, &data,
                              &size))
      continue;
    bundleFound = true;
    if (stringInBundle(static_cast<const uint8_t *>(data), size, id & 15, text, len)) return true;
  }
  if (!bundleFound) SetLastError(blocks.empty() ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
  return false;
}

// len counts 16-bit units. They are put together from bytes, so the source need not be aligned.
u16 stringAt(const uint8_t *p, size_t len) {
  u16 s;
  for (size_t i = 0; i < len; ++i) s.push_back(char16_t(rd16(p + i * 2)));
  return s;
}

// Picks the group entry nearest to the wanted size and makes the icon or cursor from its image.
// For an icon group with several entries, the pictures of its members are attached to the result
// as a family.
HICON iconFromGroup(HINSTANCE inst, const void *name, bool wide, int cx, int cy, bool icon) {
  HRSRC g = findResource(inst, MAKEINTRESOURCEW(icon ? 14 : 12), name, wide);
  if (!g) return nullptr;
  auto *grp = reinterpret_cast<ResInfo *>(g);
  if (grp->size < 6 || rd16(grp->data + 2) != (icon ? 1 : 2)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  size_t count = rd16(grp->data + 4);
  // The group has 6 bytes of header and 14 per entry; dividing what is left keeps the loops below
  // inside the data.
  if (count == 0 || count > (grp->size - 6) / 14) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  size_t best = 0;
  long bestScore = -1;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *e = grp->data + 6 + i * 14;
    // The size is stored in one byte, where 0 stands for 256.
    int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    long score = std::labs(long(w - cx)) + std::labs(long(h - cy));
    // The score adds the differences in width and height. For 32 x 32, entries of 16 and 48 both
    // score 32 and the earlier one stays, since only a smaller score replaces it.
    if (bestScore < 0 || score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  auto imageAt = [&](size_t entry) -> HICON {
    // A group entry holds no picture, only the id of a separate resource, in its last two bytes.
    uint16_t id = rd16(grp->data + 6 + entry * 14 + 12);
    HRSRC img = findResource(inst, MAKEINTRESOURCEW(icon ? 3 : 1), MAKEINTRESOURCEW(id), true);
    if (!img) return nullptr;
    auto *info = reinterpret_cast<ResInfo *>(img);
    return CreateIconFromResourceEx(info->data, DWORD(info->size), icon, 0x30000, cx, cy, 0);
  };
  HICON made = imageAt(best);
  if (made && icon && count > 1) {
    std::vector<QImage> family;
    for (size_t i = 0; i < count; ++i) {
      HICON member = i == best ? made : imageAt(i);
      QImage picture = gdi::pictureOf(member);
      if (!picture.isNull()) family.push_back(std::move(picture));
      // The member icons were made just for their pictures. The one to be returned must not be
      // destroyed with them.
      if (member && member != made) DestroyIcon(member);
    }
    std::lock_guard<std::recursive_mutex> g(gdi::lock());
    // The lookup and the change happen under one lock, so the object cannot be altered between
    // them by other code that takes it.
    if (auto *i = static_cast<gdi::Icon *>(gdi::lookup(made, gdi::Kind::Icon))) i->family = std::move(family);
  }
  return made;
}

std::string folderOfProgram() {
  char buf[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, size_t(n));
  return p.substr(0, p.find_last_of('/'));
}

// Resolves a library name. Modules answered in code are compared by file name alone and come
// before the disk, whatever folder was given. An absolute path is opened as it stands; for any
// other name the folder part is dropped and the program's own folder is searched.
HMODULE loadLibrary(const std::string &nameIn) {
  std::string name = nameIn;
  for (char &c : name)
    if (c == '\\') c = '/';
  std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  std::string lower = QString::fromStdString(base).toLower().toStdString();
  if (lower == "uxtheme.dll" || lower == "uxtheme") {
    SetLastError(ERROR_MOD_NOT_FOUND); // no visual styles: the classic look runs
    return nullptr;
  }
  if (lower == "msimg32.dll" || lower == "msimg32") return msimg32();
  if (BuiltinModule *m = builtinByName(lower)) return reinterpret_cast<HMODULE>(m);
  if (name.find('/') != std::string::npos && name[0] == '/') {
    void *h = dlopen(name.c_str(), RTLD_NOW);
    if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(h);
  }
  std::string stem = lower.size() > 4 && lower.substr(lower.size() - 4) == ".dll" ? lower.substr(0, lower.size() - 4) : lower;
  // "Foo.DLL" looks for foo.dll, foo.so and libfoo.so, ignoring the case of the names on disk. The
  // first match in directory order is taken, and if it fails to load no other is tried.
  std::vector<std::string> wanted{lower, stem + ".so", "lib" + stem + ".so"};
  std::string folder = folderOfProgram();
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string f = QString::fromUtf8(e->d_name).toLower().toStdString();
      for (const std::string &w : wanted)
        if (f == w) {
          // Built before closedir, since the entry's name belongs to the directory stream.
          std::string path = folder + "/" + e->d_name;
          closedir(d);
          void *h = dlopen(path.c_str(), RTLD_NOW);
          if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
          return static_cast<HMODULE>(h);
        }
    }
    closedir(d);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// Version blocks: nodes of length, value length, type, key, value and children.
struct VNode {
  const uint8_t *p;
  size_t len;
  const uint8_t *value;
  size_t valueBytes;
  uint16_t valueLength;
  u16 key;
  const uint8_t *children;
  const uint8_t *end;
};

// Reads the node at p, which must end by limit, and returns false if its lengths do not fit. base
// is the start of the whole block, from which alignment is counted.
bool parseNode(const uint8_t *base, const uint8_t *p, const uint8_t *limit, VNode &n) {
  if (limit - p < 6) return false;
  size_t len = rd16(p);
  // The minimum of 6 also ensures that a walk over children moves forward with each node.
  if (len < 6 || size_t(limit - p) < len) return false;
  n.p = p;
  n.len = len;
  n.end = p + len;
  n.valueLength = rd16(p + 2);
  uint16_t type = rd16(p + 4);
  const uint8_t *q = p + 6;
  n.key.clear();
  for (;;) {
    if (n.end - q < 2) return false;
    uint16_t c = rd16(q);
    q += 2;
    if (!c) break;
    n.key.push_back(char16_t(c));
  }
  // Rounds the offset from the block's start, not the address, up to a multiple of 4: offset 38
  // becomes 40. The buffer itself may thus lie at any address.
  auto align = [&](const uint8_t *x) { return base + ((size_t(x - base) + 3) & ~size_t(3)); };
  q = align(q);
  // The last node may end without its padding, so an aligned position past the end is brought back
  // to it.
  if (q > n.end) q = n.end;
  n.value = q;
  // Text values give their length in characters, others in bytes: a text length of 5 means 10
  // bytes.
  n.valueBytes = type == 1 ? size_t(n.valueLength) * 2 : n.valueLength;
  if (size_t(n.end - q) < n.valueBytes) return false;
  n.children = align(q + n.valueBytes);
  if (n.children > n.end) n.children = n.end;
  return true;
}

// Follows a path of keys separated by backslashes down from the root, ignoring case. A path of
// backslashes alone names the root's own value. The block's size is taken from its first word, so
// the caller's buffer must really hold that much.
bool findVersionValue(const uint8_t *block, const u16 &path, const uint8_t **value, size_t *valueLength,
                      size_t *valueBytes) {
  VNode n;
  size_t total = rd16(block);
  if (!parseNode(block, block, block + total, n)) return false;
  size_t i = 0;
  while (i < path.size() && path[i] == u'\\') ++i;
  while (i < path.size()) {
    size_t j = path.find(u'\\', i);
    if (j == u16::npos) j = path.size();
    u16 part = wm::fold(path.substr(i, j - i));
    i = j;
    while (i < path.size() && path[i] == u'\\') ++i;
    const uint8_t *c = n.children;
    bool found = false;
    while (c + 6 <= n.end) {
      VNode child;
      // A damaged child ends the search, because its length is needed to find the next one.
      if (!parseNode(block, c, n.end, child)) return false;
      if (wm::fold(child.key) == part) {
        n = child;
        found = true;
        break;
      }
      // Siblings start at multiples of 4 from the block's start, so the padding after a child is
      // stepped over.
      c = block + ((size_t(child.end - block) + 3) & ~size_t(3));
    }
    if (!found) return false;
  }
  *value = n.value;
  *valueLength = n.valueLength;
  *valueBytes = n.valueBytes;
  return true;
}

std::vector<uint8_t> readVersionOfFile(const FileSource &file) {
  Section s;
  if (!findSection(file, s)) return {};
  // The size comes from the file and decides the allocation below, so it is limited to 16 MiB.
  if (s.size > (16u << 20)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return {};
  }
  // read over, not cleared first: a cleared copy of the section cost a start its pages twice
  std::unique_ptr<uint8_t[]> blk(new uint8_t[size_t(s.size)]);
  if (!file.read(s.offset, size_t(s.size), blk.get())) return {};
  // the version may sit in any of the file's blocks, not only in the first script's
  const void *data = nullptr;
  size_t size = 0;
  bool found = false;
  for (const Block &b : sectionBlocks(blk.get(), size_t(s.size)))
    if ((found = win32ui::findInBlock(b.data, b.size, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), true, &data, &size)))
      break;
  // The first word of version data is its own length; it must not claim more than the resource
  // holds, since findVersionValue relies on it.
  if (!found || size < 6 || rd16(static_cast<const uint8_t *>(data)) > size) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return {};
  }
  auto *p = static_cast<const uint8_t *>(data);
  // Copied out because the section's buffer is freed on return.
  return std::vector<uint8_t>(p, p + size);
}

// The version of the file last asked about is kept while the file stays the same (the same
// file, size and modification time): callers ask for the size first and then for the block.
std::vector<uint8_t> versionOfFile(const std::string &path) {
  FileSource file(path);
  if (file.fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  struct Kept {
    dev_t device = 0;
    ino_t inode = 0;
    // -1 is no real file size, so the initial record matches nothing.
    off_t size = -1;
    timespec modified{};
    std::vector<uint8_t> version;
  };
  static std::mutex keptLock;
  static Kept kept;
  const auto same = [&](const Kept &k) {
    return k.device == file.st.st_dev && k.inode == file.st.st_ino && k.size == file.st.st_size &&
           k.modified.tv_sec == file.st.st_mtim.tv_sec && k.modified.tv_nsec == file.st.st_mtim.tv_nsec;
  };
  {
    std::lock_guard<std::mutex> g(keptLock);
    // n is above 0 only if fstat succeeded on a regular file, so the fields compared here are
    // filled in.
    if (file.n > 0 && same(kept)) return kept.version;
  }
  // Read without the lock, so a slow file does not hold up other threads. Two of them may read the
  // same file, and the later result is kept.
  std::vector<uint8_t> version = readVersionOfFile(file);
  // A failure is not kept, so the next call reads again and sets the last error anew.
  if (!version.empty()) {
    std::lock_guard<std::mutex> g(keptLock);
    kept = Kept{file.st.st_dev, file.st.st_ino, file.st.st_size, file.st.st_mtim, version};
  }
  return version;
}
} // namespace

namespace win32ui {
// The first registration of a name wins, so handles already given out keep their meaning. Names go
// in without ".dll", because builtinByName takes that off before comparing.
void registerBuiltinModule(const char *name, ModuleResolver resolve) {
  std::string lower = QString::fromUtf8(name).toLower().toStdString();
  std::lock_guard<std::mutex> g(resLock());
  for (const BuiltinModule &m : builtinModules())
    if (m.name == lower) return;
  builtinModules().push_back(BuiltinModule{lower, std::move(resolve)});
}

// For a file image held in memory but not loaded, hence the file offset and not the address. The
// block returned points into the caller's image.
bool resourceSectionOf(const void *image, size_t size, const void **block, size_t *blockSize) {
  MemorySource src(image, size);
  Section s;
  if (!findSection(src, s)) return false;
  *block = static_cast<const uint8_t *>(image) + s.offset;
  *blockSize = size_t(s.size);
  return true;
}

// Scans the directory in order and takes the first entry whose type and name both match. The data
// pointer leads into the block and is not a copy.
bool findInBlock(const void *blockIn, size_t size, const void *type, const void *name, bool wide, const void **data,
                 size_t *dataSize) {
  auto *b = static_cast<const uint8_t *>(blockIn);
  if (!validBlock(b, size)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  uint32_t count = rd32(b + 8);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *e = b + 12 + size_t(i) * 24;
    if (!matches(b, size, rd32(e), type, wide) || !matches(b, size, rd32(e + 4), name, wide)) continue;
    uint32_t off = rd32(e + 12), len = rd32(e + 16);
    // A matching entry with a bad range fails the call; later entries are not tried in its place.
    if (off > size || len > size - off) {
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    *data = b + off;
    *dataSize = len;
    return true;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return false;
}
} // namespace win32ui

// The dialog manager and the cursor/icon calls reach resources through these.
bool findResourceData(HINSTANCE inst, const void *type, const void *name, bool wide, const uint8_t **data,
                      size_t *size) {
  HRSRC r = findResource(inst, type, name, wide);
  if (!r) return false;
  auto *info = reinterpret_cast<ResInfo *>(r);
  *data = info->data;
  *size = info->size;
  return true;
}

HICON loadIconResource(HINSTANCE inst, const void *name, bool wide, bool icon) {
  return iconFromGroup(inst, name, wide, 32, 32, icon);
}

// Loads nothing. A null name gives the main program; otherwise the modules answered in code are
// asked.
HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return mainModule();
  std::string n = QString::fromUtf8(name).toLower().toStdString();
  if (n == "msimg32.dll" || n == "msimg32") return msimg32();
  if (BuiltinModule *m = builtinByName(n)) return reinterpret_cast<HMODULE>(m);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return mainModule();
  return GetModuleHandleA(wm::toA(wm::fromW(name)).c_str());
}
HMODULE LoadLibraryA(LPCSTR name) { return name ? loadLibrary(name) : nullptr; }
HMODULE LoadLibraryW(LPCWSTR name) { return name ? loadLibrary(wm::toA(wm::fromW(name))) : nullptr; }
BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  // These handles are not counted by the loader here, so freeing them succeeds and changes
  // nothing.
  if (module == msimg32() || module == mainModule() || builtinByHandle(module)) return TRUE;
  return dlclose(module) == 0;
}
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Built-in modules come before the test for numeric names, so their resolver receives ordinals
  // too.
  if (BuiltinModule *m = module ? builtinByHandle(module) : nullptr) {
    FARPROC p = name ? m->resolve(name) : nullptr;
    if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
    return p;
  }
  // dlsym needs a string, so an ordinal cannot be passed on to it.
  if (!module || !name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (module == msimg32()) {
    if (strcmp(name, "GradientFill") == 0) return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GradientFill));
    if (strcmp(name, "TransparentBlt") == 0) return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&TransparentBlt));
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void *p = dlsym(module, name);
  if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(p);
}

// These two take the name before the type while the Ex forms take the type first; findResource
// wants the type first.
HRSRC FindResourceA(HMODULE m, LPCSTR name, LPCSTR type) { return findResource(m, type, name, false); }
HRSRC FindResourceW(HMODULE m, LPCWSTR name, LPCWSTR type) { return findResource(m, type, name, true); }
HRSRC FindResourceExA(HMODULE m, LPCSTR type, LPCSTR name, WORD) { return findResource(m, type, name, false); }
HRSRC FindResourceExW(HMODULE m, LPCWSTR type, LPCWSTR name, WORD) { return findResource(m, type, name, true); }
// Loading only hands out the pointer from the record. The data stays in the module, so
// LockResource can return it as it is and FreeResource has nothing to do.
HGLOBAL LoadResource(HMODULE, HRSRC res) {
  return res ? const_cast<uint8_t *>(reinterpret_cast<ResInfo *>(res)->data) : nullptr;
}
LPVOID LockResource(HGLOBAL data) { return data; }
DWORD SizeofResource(HMODULE, HRSRC res) { return res ? DWORD(reinterpret_cast<ResInfo *>(res)->size) : 0; }
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE inst, UINT id, LPWSTR buffer, int max) {
  if (!buffer) return 0;
  const uint8_t *text = nullptr;
  size_t len = 0;
  if (!findString(inst, id, &text, &len)) {
    // With max 0 the buffer is really a pointer variable, so a failed lookup leaves it alone.
    if (max > 0) buffer[0] = 0;
    return 0;
  }
  if (max == 0) {
    // a pointer to the text itself, which is not terminated
    *reinterpret_cast<const WCHAR **>(buffer) = reinterpret_cast<const WCHAR *>(text);
    return int(len);
  }
  return wm::copyOut(stringAt(text, len), buffer, max);
}

int LoadStringA(HINSTANCE inst, UINT id, LPSTR buffer, int max) {
  if (!buffer || max <= 0) return 0;
  const uint8_t *text = nullptr;
  size_t len = 0;
  if (!findString(inst, id, &text, &len)) {
    buffer[0] = 0;
    return 0;
  }
  return wm::copyOut(stringAt(text, len), buffer, max);
}

HBITMAP LoadBitmapW(HINSTANCE inst, LPCWSTR name) {
  HRSRC r = findResource(inst, MAKEINTRESOURCEW(2), name, true);
  if (!r) return nullptr;
  auto *info = reinterpret_cast<ResInfo *>(r);
  return CreateBitmapFromPackedDIB(info->data, info->size);
}
HBITMAP LoadBitmapA(HINSTANCE inst, LPCSTR name) {
  // Has its own lookup because the name is narrow and matches must be told how to read it.
  HRSRC r = findResource(inst, MAKEINTRESOURCEA(2), name, false);
  if (!r) return nullptr;
  auto *info = reinterpret_cast<ResInfo *>(r);
  return CreateBitmapFromPackedDIB(info->data, info->size);
}

namespace {
HANDLE loadImage(HINSTANCE inst, const void *name, bool wide, UINT type, int cx, int cy, UINT flags) {
  // With this flag the name is a path and inst is not used. Other names are looked up as
  // resources.
  if (flags & LR_LOADFROMFILE) {
    std::string path = wide ? wm::toA(wm::fromW(static_cast<LPCWSTR>(name))) : std::string(static_cast<LPCSTR>(name));
    if (type == IMAGE_BITMAP) return LoadBitmapFromFileA(path.c_str());
    return LoadIconFromFileA(path.c_str(), cx, cy);
  }
  if (type == IMAGE_BITMAP)
    return wide ? LoadBitmapW(inst, static_cast<LPCWSTR>(name)) : LoadBitmapA(inst, static_cast<LPCSTR>(name));
  // A size of 0 means the system's size for that kind of image, filled in before the nearest group
  // entry is chosen.
  if (!cx) cx = GetSystemMetrics(type == IMAGE_ICON ? SM_CXICON : SM_CXCURSOR);
  if (!cy) cy = GetSystemMetrics(type == IMAGE_ICON ? SM_CYICON : SM_CYCURSOR);
  return iconFromGroup(inst, name, wide, cx, cy, type == IMAGE_ICON);
}
} // namespace

HANDLE LoadImageW(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  return loadImage(inst, name, true, type, cx, cy, flags);
}
HANDLE LoadImageA(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  return loadImage(inst, name, false, type, cx, cy, flags);
}

DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  if (!path) return 0;
  // Reads the whole version to learn its size; the copy kept by versionOfFile then serves the
  // following request for the block.
  return DWORD(versionOfFile(path).size());
}
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  if (!path) return 0;
  return DWORD(versionOfFile(wm::toA(wm::fromW(path))).size());
}
BOOL GetFileVersionInfoA(LPCSTR path, DWORD, DWORD len, LPVOID data) {
  if (!path || !data) return FALSE;
  std::vector<uint8_t> v = versionOfFile(path);
  if (v.empty()) return FALSE;
  size_t n = std::min<size_t>(len, v.size());
  memcpy(data, v.data(), n);
  // findVersionValue takes the block's size from its first word, so after cutting, say, 900 bytes
  // to 600 that word has to say 600 or a query would read past the buffer.
  if (n < v.size() && n >= 2) {
    // a shortened copy says how much of it there is
    static_cast<uint8_t *>(data)[0] = uint8_t(n);
    static_cast<uint8_t *>(data)[1] = uint8_t(n >> 8);
  }
  return TRUE;
}
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD h, DWORD len, LPVOID data) {
  if (!path) return FALSE;
  return GetFileVersionInfoA(wm::toA(wm::fromW(path)).c_str(), h, len, data);
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR sub, LPVOID *buffer, UINT *len) {
  if (!block || !sub || !buffer) return FALSE;
  const uint8_t *value;
  size_t valueLength, valueBytes;
  if (!findVersionValue(static_cast<const uint8_t *>(block), wm::fromW(sub), &value, &valueLength, &valueBytes))
    return FALSE;
  *buffer = const_cast<uint8_t *>(value);
  // The length is in the node's own units, characters for text and bytes otherwise. The value
  // itself points into the caller's block.
  if (len) *len = UINT(valueLength);
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR sub, LPVOID *buffer, UINT *len) {
  if (!block || !sub || !buffer) return FALSE;
  u16 path = wm::fromA(sub);
  const uint8_t *value;
  size_t valueLength, valueBytes;
  if (!findVersionValue(static_cast<const uint8_t *>(block), path, &value, &valueLength, &valueBytes)) return FALSE;
  bool isString = path.find(u"StringFileInfo") != u16::npos || path.find(u"STRINGFILEINFO") != u16::npos;
  // Binary values such as the root's need no conversion and are returned in place.
  if (!isString) {
    *buffer = const_cast<uint8_t *>(value);
    if (len) *len = UINT(valueLength);
    return TRUE;
  }
  // narrow text is kept beside the block for as long as the process runs
  static std::mutex m;
  static std::map<const void *, std::string> texts;
  std::lock_guard<std::mutex> g(m);
  // The stored length includes the terminator, which is dropped here and counted again below: 6
  // units for "1.2.3" give 5 characters and a reported length of 6.
  u16 s = stringAt(value, valueLength ? valueLength - 1 : 0);
  // Keyed by the value's address. Map entries do not move when others are added, so pointers given
  // out for other values remain usable; asking for the same address again rewrites its text.
  std::string &slot = texts[value];
  slot = wm::toA(s);
  *buffer = slot.data();
  if (len) *len = UINT(slot.size() + 1);
  return TRUE;
}
