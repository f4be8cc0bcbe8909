// The clipboard of the process: text in the two widths. There is no display to share it
// with, so it lives here; a handle set becomes the clipboard's to free.
#include "ctl_internal.h"

#include "win32_system.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex &clipLock() {
  static auto *m = new std::mutex;
  return *m;
}
struct Clip {
  DWORD openedBy = 0; // thread that holds it open
  bool has = false;
  std::u16string text;
  HGLOBAL wideHandle = nullptr, narrowHandle = nullptr; // copies handed out, freed on change
};
Clip &clip() {
  static auto *c = new Clip;
  return *c;
}

void dropHandles(Clip &c) {
  if (c.wideHandle) GlobalFree(c.wideHandle);
  if (c.narrowHandle) GlobalFree(c.narrowHandle);
  c.wideHandle = c.narrowHandle = nullptr;
}

HGLOBAL copyToHandle(const void *data, size_t bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, bytes);
  if (h) std::memcpy(h, data, bytes);
  return h;
}
} // namespace

BOOL OpenClipboard(HWND) {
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
  std::lock_guard<std::mutex> g(clipLock());
  if (clip().openedBy != GetCurrentThreadId()) return FALSE;
  clip().openedBy = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  if (c.openedBy != GetCurrentThreadId()) return FALSE;
  dropHandles(c);
  c.has = false;
  c.text.clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if ((format != CF_TEXT && format != CF_UNICODETEXT) || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  if (c.openedBy != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  dropHandles(c);
  if (format == CF_UNICODETEXT) c.text = wm::fromW(static_cast<LPCWSTR>(data));
  else c.text = wm::fromA(static_cast<LPCSTR>(data));
  c.has = true;
  GlobalFree(data); // the clipboard owns it now; what it hands out are its own copies
  return data;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard<std::mutex> g(clipLock());
  Clip &c = clip();
  if (c.openedBy != GetCurrentThreadId() || !c.has) return nullptr;
  if (format == CF_UNICODETEXT) {
    if (!c.wideHandle) c.wideHandle = copyToHandle(c.text.c_str(), (c.text.size() + 1) * sizeof(char16_t));
    return c.wideHandle;
  }
  if (format == CF_TEXT) {
    std::string a = wm::toA(c.text);
    if (!c.narrowHandle) c.narrowHandle = copyToHandle(a.c_str(), a.size() + 1);
    return c.narrowHandle;
  }
  return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard<std::mutex> g(clipLock());
  return clip().has && (format == CF_TEXT || format == CF_UNICODETEXT);
}

LPVOID GlobalLock(HGLOBAL mem) { return mem; } // clipboard memory is fixed
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }

namespace win32ui {
std::u16string clipboardText() {
  std::lock_guard<std::mutex> g(clipLock());
  return clip().has ? clip().text : std::u16string();
}
void setClipboardText(const std::u16string &text) {
  std::lock_guard<std::mutex> g(clipLock());
  dropHandles(clip());
  clip().text = text;
  clip().has = true;
}
} // namespace win32ui
