// The stand-in windows: plain child windows of a class of their own that log the client's
// registered messages they receive.
#include "CeFake.h"

#include "CCEMainFrame.h"
#include "CEMessages.h"

#include "win32_string.h"

#include <map>

namespace {

// What a live placeholder handle maps to: the role that prefixes its log entries and the CWnd
// attached to it, which is borrowed, not owned.
struct Placed {
  std::string role;
  CWnd *object;
};
std::map<HWND, Placed> &placed() {
  static std::map<HWND, Placed> s_placed;
  return s_placed;
}

// Handles missing from the map, as during CreateWindowEx before the entry is added, get default
// handling only.
LRESULT placeholderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto found = placed().find(window);
  if (found != placed().end()) {
    // RegisterWindowMessage hands out ids from 0xC000 up, so 0x0111 (WM_COMMAND) is not logged.
    if (message >= 0xC000) {
      cefake::record(found->second.role + " " + cefake::messageName(message));
    }
    // WM_NCDESTROY is a window's last message; detaching here keeps the CWnd from holding a dead
    // handle, and erasing frees the handle value for reuse.
    if (message == WM_NCDESTROY) {
      found->second.object->Detach();
      placed().erase(found);
    }
  }
  return ::DefWindowProc(window, message, wParam, lParam);
}

BOOL createPlaceholder(CWnd *object, const std::string &role, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = placeholderProc;
  windowClass.hInstance = AfxGetInstanceHandle();
  windowClass.lpszClassName = TEXT("CeFakePlaceholder");
  // AfxRegisterClass succeeds when the class is already registered, so each placeholder may repeat
  // this.
  AfxRegisterClass(&windowClass);
  HWND window = ::CreateWindowEx(0, TEXT("CeFakePlaceholder"), nullptr, style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                                 reinterpret_cast<HMENU>(uintptr_t(id)), AfxGetInstanceHandle(), nullptr);
  if (window == nullptr) return FALSE;
  placed()[window] = Placed{role, object};
  return object->Attach(window);
}

} // namespace

BOOL cefake::createPlaceholderView(CWnd *object, const std::string &role, DWORD style, const RECT &rect, CWnd *parent,
                                   UINT id) {
  return createPlaceholder(object, role, style, rect, parent, id);
}
