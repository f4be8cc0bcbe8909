// NEB_CEntryEdit: what cannot be typed in a plain ASCII field never reaches the box.
#include "NEB_CEntryEdit.h"

#include <windows.h>

LRESULT NEB_CEntryEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CHAR:
    // the copy, paste, cut and backspace controls pass with the printable characters
    if ((wParam >= 32 && wParam <= 126) || wParam == 3 || wParam == 8 || wParam == 22 || wParam == 24) break;
    ::MessageBeep(MB_ICONEXCLAMATION);
    return 0;
  case WM_PASTE: {
    if (!::OpenClipboard(m_hWnd)) return 0;
    HANDLE data = ::GetClipboardData(CF_TEXT);
    CString kept;
    if (data) {
      for (const unsigned char *p = static_cast<const unsigned char *>(data); *p; ++p)
        if (*p >= 32 && *p <= 126) kept += TCHAR(*p);
    }
    ::CloseClipboard();
    if (data) ::SendMessage(m_hWnd, EM_REPLACESEL, TRUE, LPARAM(static_cast<LPCTSTR>(kept)));
    return 0;
  }
  default: break;
  }
  return CEdit::DefWindowProc(message, wParam, lParam);
}
