// The clipboard of the process: text in the two widths, bitmaps and any other format as the
// bytes of its global block. There is no display here to share it with (the display host
// bridges it); a handle set becomes the clipboard's to free.
#include "ctl_internal.h"

#include "win32_gdi.h"
#include "win32_system.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {
std::mutex &clipLock() {
  static auto *m = new std::mutex;
  return *m;
}
struct Clip {
  DWORD openedBy = 0; // thread that holds it open
  bool hasText = false;
  std::u16string text;
  HBITMAP bitmap = nullptr;
  std::map<UINT, std::vector<BYTE>> blobs;     // every other format, in the order of their ids
  std::map<UINT, HGLOBAL> handedOut;           // copies handed out, freed on change
  bool changed = false;                        // since it was opened: the display hears of it
};
std::mutex &bridgeLock() {
  static auto *m = new std::mutex;
  return *m;
}
win32ui::ClipboardBridge &bridge() {
  static auto *b = new win32ui::ClipboardBridge;
  return *b;
}
// Asks the display for what others copied; never under the clipboard's lock, as the display
// may answer others' requests for ours meanwhile.
void refreshFromDisplay() {
  std::function<void()> opening;
  {
    std::lock_guard<std::mutex> g(bridgeLock());
    opening = bridge().opening;
  }
  if (opening) opening();
}
void tellDisplay() {
  std::function<void()> changed;
  {
    std::lock_guard<std::mutex> g(bridgeLock());
    changed = bridge().changed;
  }
  if (changed) changed();
}
// A bitmap's pixels as a packed 32-bit DIB, rows from the bottom up.
std::vector<BYTE> packedBitmap(HBITMAP bitmap) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  if (!GetDIBits(nullptr, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS)) return {};
  LONG w = info.bmiHeader.biWidth, h = info.bmiHeader.biHeight;
  if (w <= 0 || h <= 0) return {};
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = DWORD(w * h * 4);
  std::vector<BYTE> out(sizeof(BITMAPINFOHEADER) + size_t(w) * size_t(h) * 4);
  if (GetDIBits(nullptr, bitmap, 0, UINT(h), out.data() + sizeof(BITMAPINFOHEADER), &info, DIB_RGB_COLORS) != h)
    return {};
  std::memcpy(out.data(), &info.bmiHeader, sizeof(BITMAPINFOHEADER));
  return out;
}

Clip &clip() {
  static auto *c = new Clip;
  return *c;
}

void dropHandle(Clip &c, UINT format) {
  auto it = c.handedOut.find(format);
  if (it == c.handedOut.end()) return;
  GlobalFree(it->second);
  c.handedOut.erase(it);
}
void dropTextHandles(Clip &c) {
  dropHandle(c, CF_TEXT);
  dropHandle(c, CF_UNICODETEXT);
}

HGLOBAL copyToHandle(const void *data, size_t bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, bytes ? bytes : 1);
  if (h && bytes) std::memcpy(h, data, bytes);
  return h;
}

// Text of a block, up to its terminator or its end when the block has no terminator.
template <class C> std::basic_string<C> textOf(HANDLE data) {
  const C *p = static_cast<const C *>(data);
  size_t size = GlobalSize(data);
  if (!size) return std::basic_string<C>(p); // not our global memory: trust the terminator
  size_t n = 0, max = size / sizeof(C);
  while (n < max && p[n]) ++n;
  return std::basic_string<C>(p, n);
}

bool isTextFormat(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }

bool available(const Clip &c, UINT format) {
  if (isTextFormat(format)) return c.hasText;
  if (format == CF_BITMAP) return c.bitmap != nullptr;
  return c.blobs.count(format) != 0;
}

std::vector<UINT> formats(const Clip &c) {
  std::vector<UINT> out;
  if (c.hasText) {
    out.push_back(CF_TEXT);
    out.push_back(CF_UNICODETEXT);
  }
  if (c.bitmap) out.push_back(CF_BITMAP);
  for (auto &b : c.blobs) out.push_back(b.first);
  return out;
}
} // namespace

BOOL OpenClipboard(HWND) {
  refreshFromDisplay();
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  if (c.openedBy && c.openedBy != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.openedBy = GetCurrentThreadId();
  return TRUE;
}

BOOL CloseClipboard() {
  bool changed;
  {
    std::lock_guard<std::mutex> g(clipLock());
    if (clip().openedBy != GetCurrentThreadId()) return FALSE;
    clip().openedBy = 0;
    changed = clip().changed;
    clip().changed = false;
  }
  if (changed) tellDisplay();
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  if (c.openedBy != GetCurrentThreadId()) return FALSE;
  for (auto &h : c.handedOut) GlobalFree(h.second);
  c.handedOut.clear();
  c.hasText = false;
  c.text.clear();
  if (c.bitmap) DeleteObject(c.bitmap);
  c.bitmap = nullptr;
  c.blobs.clear();
  c.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!format || !data) { // no delayed rendering: there is no other process to render for
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  if (c.openedBy != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  c.changed = true;
  if (isTextFormat(format)) {
    dropTextHandles(c);
    if (format == CF_UNICODETEXT) c.text = textOf<char16_t>(data);
    else c.text = wm::fromA(textOf<char>(data).c_str());
    c.hasText = true;
    GlobalFree(data); // the clipboard owns it now; what it hands out are its own copies
    return data;
  }
  if (format == CF_BITMAP) {
    if (c.bitmap && c.bitmap != data) DeleteObject(c.bitmap);
    c.bitmap = static_cast<HBITMAP>(data);
    return data;
  }
  size_t size = GlobalSize(data);
  if (!size) { // only global memory says how many bytes it holds
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dropHandle(c, format);
  const BYTE *p = static_cast<const BYTE *>(data);
  c.blobs[format].assign(p, p + size);
  GlobalFree(data);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  if (c.openedBy != GetCurrentThreadId() || !available(c, format)) return nullptr;
  if (format == CF_BITMAP) return c.bitmap;
  auto it = c.handedOut.find(format);
  if (it != c.handedOut.end()) return it->second;
  HGLOBAL h = nullptr;
  if (format == CF_UNICODETEXT) h = copyToHandle(c.text.c_str(), (c.text.size() + 1) * sizeof(char16_t));
  else if (format == CF_TEXT) {
    std::string a = wm::toA(c.text);
    h = copyToHandle(a.c_str(), a.size() + 1);
  } else {
    const std::vector<BYTE> &b = c.blobs[format];
    h = copyToHandle(b.data(), b.size());
  }
  if (h) c.handedOut[format] = h;
  return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  refreshFromDisplay();
  std::lock_guard<std::mutex> g(clipLock());
  return available(clip(), format);
}

int CountClipboardFormats() {
  refreshFromDisplay();
  std::lock_guard<std::mutex> g(clipLock());
  return int(formats(clip()).size());
}

UINT EnumClipboardFormats(UINT format) {
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  SetLastError(ERROR_SUCCESS);
  if (c.openedBy != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  std::vector<UINT> all = formats(c);
  if (!format) return all.empty() ? 0 : all.front();
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i] == format) return all[i + 1];
  return 0;
}

UINT RegisterClipboardFormatW(LPCWSTR name) { return RegisterWindowMessageW(name); }
UINT RegisterClipboardFormatA(LPCSTR name) { return RegisterWindowMessageA(name); }

int GetClipboardFormatNameW(UINT format, LPWSTR buf, int count) {
  std::u16string name = wm::registeredName(format);
  if (name.empty() || !buf || count <= 0) return 0;
  return wm::copyOut(name, buf, count);
}
int GetClipboardFormatNameA(UINT format, LPSTR buf, int count) {
  std::u16string name = wm::registeredName(format);
  if (name.empty() || !buf || count <= 0) return 0;
  return wm::copyOut(name, buf, count);
}

LPVOID GlobalLock(HGLOBAL mem) { return mem; } // clipboard memory is fixed
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }

namespace win32ui {
std::u16string clipboardText() {
  refreshFromDisplay();
  std::lock_guard<std::mutex> g(clipLock());
  return clip().hasText ? clip().text : std::u16string();
}
void setClipboardText(const std::u16string &text) {
  {
    std::lock_guard<std::mutex> g(clipLock());
    dropTextHandles(clip());
    clip().text = text;
    clip().hasText = true;
  }
  tellDisplay();
}

void setClipboardBridge(ClipboardBridge b) {
  std::lock_guard<std::mutex> g(bridgeLock());
  bridge() = std::move(b);
}

ClipboardContents clipboardContents() {
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  ClipboardContents out;
  out.hasText = c.hasText;
  out.text = c.text;
  out.formats = c.blobs;
  if (c.bitmap) out.bitmap = packedBitmap(c.bitmap);
  return out;
}

bool takeClipboard(const ClipboardContents &contents) {
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  if (c.openedBy) return false; // a thread of ours is reading or writing it: the next open takes it in
  for (auto &h : c.handedOut) GlobalFree(h.second);
  c.handedOut.clear();
  if (c.bitmap) DeleteObject(c.bitmap);
  c.bitmap = nullptr;
  c.hasText = contents.hasText;
  c.text = contents.text;
  c.blobs = contents.formats;
  c.blobs.erase(CF_TEXT);
  c.blobs.erase(CF_UNICODETEXT);
  c.blobs.erase(CF_BITMAP);
  if (!contents.bitmap.empty()) c.bitmap = CreateBitmapFromPackedDIB(contents.bitmap.data(), contents.bitmap.size());
  return true;
}
} // namespace win32ui
