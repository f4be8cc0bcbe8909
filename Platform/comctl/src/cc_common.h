// What the small common controls share.
#pragma once

#include "commctrl.h"

#include "win32_string.h"

#include <string>

namespace cc {
using u16 = std::u16string;

template <class T> T *stateOf(HWND h) { return reinterpret_cast<T *>(GetWindowLongPtrW(h, 0)); }
inline int xOf(LPARAM lp) { return short(LOWORD(lp)); }
inline int yOf(LPARAM lp) { return short(HIWORD(lp)); }
inline DWORD styleOf(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
inline RECT clientOf(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  return r;
}

// WM_NOTIFY with just a header to the parent; answers the parent's result.
inline LRESULT notifyCode(HWND h, UINT code) {
  NMHDR hdr{h, UINT_PTR(GetDlgCtrlID(h)), code};
  return SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(hdr.idFrom), reinterpret_cast<LPARAM>(&hdr));
}

// Creates the state on WM_NCCREATE and frees it on WM_NCDESTROY; null otherwise when absent.
template <class T> T *lifecycle(HWND h, UINT m) {
  T *s = stateOf<T>(h);
  if (!s && m == WM_NCCREATE) {
    s = new T;
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s));
  } else if (s && m == WM_NCDESTROY) {
    SetWindowLongPtrW(h, 0, 0);
    delete s;
    return nullptr;
  }
  return s;
}

LRESULT progressProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT tabProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT upDownProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT trackbarProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT tooltipProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT toolbarProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT dateTimeProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
} // namespace cc
