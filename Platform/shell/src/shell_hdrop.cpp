// Dropped files: the drop block behind an HDROP and the calls that read it.
#include "shell_internal.h"
#include "shellapi.h"
#include "win32_globalmem.h"

#include <cstring>
#include <memory>

using namespace shellimpl;

HDROP shell::makeDrop(const std::vector<std::u16string> &files, POINT pt, bool nonClient) {
  size_t chars = 1;
  for (const auto &f : files) chars += f.size() + 1;
  size_t bytes = sizeof(DROPFILES) + chars * sizeof(char16_t);
  auto *block = static_cast<BYTE *>(GlobalAlloc(GPTR, bytes));
  if (!block) return nullptr;
  auto *header = reinterpret_cast<DROPFILES *>(block);
  header->pFiles = sizeof(DROPFILES);
  header->pt = pt;
  header->fNC = nonClient;
  header->fWide = TRUE;
  char16_t *p = reinterpret_cast<char16_t *>(block + sizeof(DROPFILES));
  for (const auto &f : files) {
    std::memcpy(p, f.data(), f.size() * sizeof(char16_t));
    p += f.size() + 1; // the block is zeroed: the terminators are there
  }
  return reinterpret_cast<HDROP>(block);
}

namespace {
// Reads the names of a block, never past its end; a block from elsewhere (no size known)
// is trusted up to its final terminator.
template <class C> bool readNames(const BYTE *start, size_t size, std::vector<u16> &out) {
  const C *p = reinterpret_cast<const C *>(start);
  const size_t max = size / sizeof(C);
  size_t i = 0;
  for (;;) {
    if (size && i >= max) return false;
    if (!p[i]) return true;
    size_t from = i;
    while ((!size || i < max) && p[i]) ++i;
    if (size && i >= max) return false;
    std::basic_string<C> name(p + from, i - from);
    if constexpr (sizeof(C) == 1) out.push_back(win32::toUtf16(name));
    else out.push_back(u16(name.begin(), name.end()));
    ++i;
  }
}
} // namespace

bool shell::dropFiles(HDROP drop, std::vector<std::u16string> &files) {
  files.clear();
  if (!drop) return false;
  const BYTE *block = reinterpret_cast<const BYTE *>(drop);
  size_t size = GlobalSize(drop);
  if (size && size < sizeof(DROPFILES)) return false;
  const auto *header = reinterpret_cast<const DROPFILES *>(block);
  if (header->pFiles < sizeof(DROPFILES) || (size && header->pFiles > size)) return false;
  size_t rest = size ? size - header->pFiles : 0;
  bool ok = header->fWide ? readNames<char16_t>(block + header->pFiles, rest, files)
                          : readNames<char>(block + header->pFiles, rest, files);
  if (!ok) files.clear();
  return ok;
}

namespace {
// The names of a drop block, read once and kept beside it, with the header they were read
// under: a header written anew is read anew (a drop's names are not written after it is made).
struct DropIndex : win32::GlobalCompanion {
  DWORD from = 0;
  BOOL wide = FALSE;
  std::vector<u16> files;
};

std::shared_ptr<const DropIndex> indexOf(HDROP drop) {
  if (!drop) return nullptr;
  const auto *header = reinterpret_cast<const DROPFILES *>(drop);
  const size_t size = GlobalSize(drop);
  if (size >= sizeof(DROPFILES)) {
    auto kept = std::dynamic_pointer_cast<const DropIndex>(win32::globalCompanion(drop));
    if (kept && kept->from == header->pFiles && kept->wide == header->fWide) return kept;
  }
  auto index = std::make_shared<DropIndex>();
  if (!shell::dropFiles(drop, index->files)) return nullptr; // a damaged block keeps nothing
  index->from = header->pFiles;
  index->wide = header->fWide;
  win32::setGlobalCompanion(drop, index); // memory from elsewhere keeps none: it is read each time
  return index;
}

template <class C> UINT queryFile(HDROP drop, UINT index, C *buf, UINT count) {
  const std::shared_ptr<const DropIndex> names = indexOf(drop);
  if (!names) return 0;
  const std::vector<u16> &files = names->files;
  if (index == 0xFFFFFFFFu) return UINT(files.size());
  if (index >= files.size()) return 0;
  const u16 &name = files[index];
  if (!buf) {
    if constexpr (sizeof(C) == 1) return UINT(utf8(name).size());
    else return UINT(name.size());
  }
  return copyCut(name, buf, count);
}
} // namespace

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT count) { return queryFile(drop, index, file, count); }
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT count) { return queryFile(drop, index, file, count); }

BOOL DragQueryPoint(HDROP drop, POINT *pt) {
  if (!drop || !pt) return FALSE;
  size_t size = GlobalSize(drop);
  if (size && size < sizeof(DROPFILES)) return FALSE;
  const auto *header = reinterpret_cast<const DROPFILES *>(drop);
  *pt = header->pt;
  return !header->fNC; // true when the drop was in the client area
}

void DragFinish(HDROP drop) {
  if (drop) GlobalFree(drop);
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~LONG_PTR(WS_EX_ACCEPTFILES)));
}
