// The shell extensions the handheld imports by ordinal from "aygshell.dll": the input-panel
// preference (21), the dialog set-up (56) and the window set-up call (69).
#include "wince_internal.h"

#include "win32_error.h"

#include "aygshell.h"
#include "win32_res.h"

namespace {
using namespace wince;

BOOL sipPreference(HWND hwnd, SIPSTATE state) {
  if (hwnd && !IsWindow(hwnd)) return FALSE;
  switch (state) {
  case SIP_UP: return SipShowIM(SIPF_ON);
  case SIP_DOWN:
  case SIP_FORCEDOWN: return SipShowIM(SIPF_OFF);
  case SIP_UNCHANGED: return TRUE;
  default: return FALSE;
  }
}

// Full screen: the whole screen; screen-sized: the part the task bar and the panel (or the
// bottom row) leave. The window's WM_SIZE tells it.
BOOL initDialog(PSHINITDLGINFO info) {
  if (!info || !IsWindow(info->hDlg)) return FALSE;
  if (!(info->dwMask & SHIDIM_FLAGS)) return TRUE;
  RECT r{};
  if (info->dwFlags & SHIDIF_SIZEDLGFULLSCREEN) r = detail::screenRect();
  else if (info->dwFlags & SHIDIF_SIZEDLG) r = detail::visibleDesktop(detail::panelUp());
  else return TRUE;
  return SetWindowPos(info->hDlg, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      SWP_NOZORDER | SWP_NOACTIVATE);
}

// Callers give a window just set up and the value 2; nothing here needs changing for it.
BOOL windowSetup(HWND hwnd, DWORD) { return hwnd && IsWindow(hwnd) ? TRUE : FALSE; }

template <typename F> FARPROC entry(F *f) { return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f)); }

FARPROC resolve(LPCSTR nameOrOrdinal) {
  if (!IS_INTRESOURCE(nameOrOrdinal)) return nullptr; // the system imports these by ordinal only
  switch (WORD(reinterpret_cast<ULONG_PTR>(nameOrOrdinal))) {
  case AYGSHELL_SIP_PREFERENCE: return entry(&sipPreference);
  case AYGSHELL_INIT_DIALOG: return entry(&initDialog);
  case AYGSHELL_WINDOW_SETUP: return entry(&windowSetup);
  default: return nullptr;
  }
}

// Any program that links the handheld shell finds the module, started or not.
const bool registered = (wince::detail::registerAygshell(), true);
} // namespace

void wince::detail::registerAygshell() { win32ui::registerBuiltinModule("aygshell", resolve); }
