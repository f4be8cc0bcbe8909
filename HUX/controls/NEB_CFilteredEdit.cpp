// NEB_CFilteredEdit: the filters sit in front of the edit box's own handling.
#include "NEB_CFilteredEdit.h"

#include <windows.h>

#include <algorithm>

namespace {
// Letters of other scripts (bytes from 0x80 up) are kept: names in them must pass.
bool isShown(unsigned char c) { return c >= 0x80 || (c > 0x20 && c < 0x7F); }
} // namespace

LRESULT NEB_CFilteredEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CHAR:
    if (std::find(m_refusedChars.begin(), m_refusedChars.end(), UINT(wParam)) != m_refusedChars.end()) return 0;
    break;
  case WM_KEYDOWN:
    if (m_bForwardEnter && wParam == VK_RETURN)
      ::SendMessage(::GetParent(m_hWnd), WM_KEYDOWN, VK_RETURN, lParam); // repeat count and flags as they came
    if (std::find(m_refusedKeys.begin(), m_refusedKeys.end(), UINT(wParam)) != m_refusedKeys.end()) return 0;
    break;
  case WM_PASTE: {
    if (!::IsClipboardFormatAvailable(CF_TEXT) || !::OpenClipboard(m_hWnd)) return 1;
    HANDLE data = ::GetClipboardData(CF_TEXT);
    std::string text = data ? static_cast<const char *>(data) : "";
    ::CloseClipboard();
    if (!data) return 1;
    for (char &c : text)
      if (!isShown(static_cast<unsigned char>(c))) c = ' ';
#ifdef UNICODE
    std::u16string wide = win32::toUtf16(text);
    ::SendMessage(m_hWnd, EM_REPLACESEL, TRUE, LPARAM(wide.c_str()));
#else
    ::SendMessage(m_hWnd, EM_REPLACESEL, TRUE, LPARAM(text.c_str()));
#endif
    return 1;
  }
  default: break;
  }
  return CEdit::DefWindowProc(message, wParam, lParam);
}
