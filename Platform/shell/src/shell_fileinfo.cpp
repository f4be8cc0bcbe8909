// File information: type names from our registry, and the type icons, drawn by us into the
// system image lists (one small, one large).
#include "shell_internal.h"
#include "shellapi.h"
#include "win32_registry.h"

#include <mutex>
#include <sys/stat.h>

using namespace shellimpl;

namespace {
// Answers shell queries about a path: display name, type text and icon. Both entry points convert
// the path to UTF-16 and go through fileInfo, which settles whether it is a folder, lets describe
// pick a kind and type text, and fills in what the flags ask for. The kind's number doubles as the
// icon index, because systemList adds the images in enum order. The two image lists are built on
// first use and shared from then on.
enum IconKind { File = 0, FolderClosed = 1, FolderOpen = 2, Document = 3, KindCount = 4 };

// One kind drawn at one size: a page (with lines for a document) or a folder.
HBITMAP drawKind(IconKind kind, int size, COLORREF key) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HBRUSH back = CreateSolidBrush(key);
  RECT all{0, 0, size, size};
  FillRect(dc, &all, back);
  DeleteObject(back);
  // Size 16 gives 1 and size 32 gives 2, so the folder body at 32 pixels runs from (2, 8) to (30,
  // 28). Below 16 the division gives 0 and the shapes collapse.
  const int u = size / 16; // one unit of the 16-pixel drawing
  HPEN outline = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
  HGDIOBJ oldPen = SelectObject(dc, outline);
  if (kind == FolderClosed || kind == FolderOpen) {
    HBRUSH yellow = CreateSolidBrush(kind == FolderOpen ? RGB(255, 236, 140) : RGB(240, 200, 80));
    HGDIOBJ oldBrush = SelectObject(dc, yellow);
    Rectangle(dc, 1 * u, 2 * u, 7 * u, 5 * u);   // the tab
    Rectangle(dc, 1 * u, 4 * u, 15 * u, 14 * u); // the body
    if (kind == FolderOpen) {
      POINT flap[] = {{3 * u, 7 * u}, {15 * u, 7 * u}, {13 * u, 14 * u}, {1 * u, 14 * u}};
      Polygon(dc, flap, 4);
    }
    SelectObject(dc, oldBrush);
    DeleteObject(yellow);
  } else {
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    POINT page[] = {{3 * u, 1 * u}, {10 * u, 1 * u}, {13 * u, 4 * u}, {13 * u, 15 * u}, {3 * u, 15 * u}};
    Polygon(dc, page, 5);
    MoveToEx(dc, 10 * u, 1 * u, nullptr);
    LineTo(dc, 10 * u, 4 * u);
    LineTo(dc, 13 * u, 4 * u);
    if (kind == Document) {
      HPEN lines = CreatePen(PS_SOLID, 1, RGB(0, 0, 160));
      SelectObject(dc, lines);
      for (int y = 6; y <= 12; y += 2) {
        MoveToEx(dc, 5 * u, y * u, nullptr);
        LineTo(dc, 11 * u, y * u);
      }
      SelectObject(dc, outline);
      DeleteObject(lines);
    }
    SelectObject(dc, oldBrush);
  }
  SelectObject(dc, oldPen);
  DeleteObject(outline);
  // The bitmap must leave the DC before it is returned: the caller passes it to an image list and
  // then deletes it.
  SelectObject(dc, oldBmp);
  DeleteDC(dc);
  return bmp;
}

HIMAGELIST systemList(bool small) {
  static std::mutex m;
  static HIMAGELIST lists[2] = {nullptr, nullptr};
  std::lock_guard<std::mutex> g(m);
  HIMAGELIST &list = lists[small ? 1 : 0];
  if (!list) {
    const int size = small ? 16 : 32;
    // No drawing colour in drawKind equals this one, so only the background turns transparent in
    // ImageList_AddMasked.
    const COLORREF key = RGB(255, 0, 255);
    list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, KindCount, 4);
    for (int k = 0; k < KindCount; ++k) {
      HBITMAP bmp = drawKind(IconKind(k), size, key);
      ImageList_AddMasked(list, bmp, key);
      DeleteObject(bmp);
    }
  }
  return list;
}

std::string classText(const std::string &key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::string();
  char buf[512];
  DWORD size = sizeof buf, type = 0;
  LONG rc = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size);
  RegCloseKey(h);
  // A value over 512 bytes, one that is not a plain string and empty data all end as an empty
  // string.
  if (rc != ERROR_SUCCESS || type != REG_SZ || !size) return std::string();
  // The stored size usually counts the terminator, but registry strings may lack one; strnlen
  // handles both.
  return std::string(buf, strnlen(buf, size));
}

struct Info {
  IconKind kind = File;
  u16 display, type;
};

// What a name is: a folder, a document of a type our registry knows, or any other file.
Info describe(const u16 &path, bool folder, bool open) {
  Info info;
  std::string p = utf8(path);
  size_t slash = p.find_last_of('/');
  // "/a/notes.TXT" gives "notes.TXT"; the root is kept whole, since cutting after its slash would
  // leave nothing.
  std::string name = slash == std::string::npos || p.size() == 1 ? p : p.substr(slash + 1);
  info.display = win32::toUtf16(name);
  if (folder) {
    info.kind = open ? FolderOpen : FolderClosed;
    info.type = u"File Folder";
    return info;
  }
  size_t dot = name.find_last_of('.');
  // A leading dot does not start an extension: ".profile" is a plain File.
  if (dot == std::string::npos || dot == 0) {
    info.type = u"File";
    return info;
  }
  std::string ext = name.substr(dot);
  for (char &c : ext) c = char(tolower(static_cast<unsigned char>(c)));
  // Two lookups: the extension's key names a class, and that class's key holds the readable type.
  // If either is empty, the extension itself is used: "a.xyz" becomes "XYZ File".
  std::string cls = classText(ext);
  std::string typeName = cls.empty() ? std::string() : classText(cls);
  if (!typeName.empty()) {
    info.kind = Document;
    info.type = win32::toUtf16(typeName);
  } else {
    std::string upper = ext.substr(1);
    for (char &c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    info.type = win32::toUtf16(upper + " File");
  }
  return info;
}

template <class SFI> DWORD_PTR fileInfo(const u16 &path, DWORD attributes, SFI *sfi, UINT flags) {
  if (path.empty()) return 0;
  bool folder = false;
  if (flags & SHGFI_USEFILEATTRIBUTES) {
    folder = attributes & FILE_ATTRIBUTE_DIRECTORY; // the file need not exist
  } else {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder and a dangling one fails the
    // call.
    if (::stat(utf8(path).c_str(), &st) != 0) return 0;
    folder = S_ISDIR(st.st_mode);
  }
  Info info = describe(path, folder, flags & SHGFI_OPENICON);
  const bool small = flags & SHGFI_SMALLICON;
  if (sfi) {
    if (flags & SHGFI_DISPLAYNAME) copyField(sfi->szDisplayName, info.display);
    if (flags & SHGFI_TYPENAME) copyField(sfi->szTypeName, info.type);
    if (flags & (SHGFI_SYSICONINDEX | SHGFI_ICON)) sfi->iIcon = int(info.kind);
    // ImageList_GetIcon makes a new icon on each call, which the caller must destroy.
    if (flags & SHGFI_ICON) sfi->hIcon = ImageList_GetIcon(systemList(small), int(info.kind), 0);
    if (flags & SHGFI_ATTRIBUTES) sfi->dwAttributes = folder ? 0x20000000u /* SFGAO_FOLDER */ : 0;
  }
  // With this flag the result is the shared list itself, which callers must not destroy; otherwise
  // 1 just means success.
  if (flags & SHGFI_SYSICONINDEX) return reinterpret_cast<DWORD_PTR>(systemList(small));
  return 1;
}
} // namespace

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW *info, UINT, UINT flags) {
  return fileInfo(w(path), attributes, info, flags);
}
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA *info, UINT, UINT flags) {
  return fileInfo(w(path), attributes, info, flags);
}
