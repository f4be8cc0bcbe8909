// The handheld's single-line edit.
#include "NEB_CLineEdit.h"

#include "sipapi.h"
#include "win32_error.h"
#include "wince.h"

#include <string>

LRESULT NEB_CLineEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_KEYDOWN:
    if (wParam != VK_RETURN) break;
    if (HWND parent = ::GetParent(m_hWnd)) ::SendMessage(parent, WM_KEYDOWN, VK_RETURN, lParam);
    return 1; // the edit never sees Enter
  case WM_KEYUP:
  case WM_CHAR:
    if (wParam == VK_RETURN) return 1;
    break;
  case WM_PASTE:
    pasteAsOneLine();
    return 1;
  case WM_LBUTTONDOWN: {
    // a tap means to type: the edit takes the focus, then the panel rises for it
    const LRESULT result = CEdit::DefWindowProc(message, wParam, lParam);
    SipShowIM(SIPF_ON);
    return result;
  }
  default:
    break;
  }
  return CEdit::DefWindowProc(message, wParam, lParam);
}

// A line feed becomes a blank; carriage returns, tabs and the other control characters go.
void NEB_CLineEdit::pasteAsOneLine() {
  if (::OpenClipboard(m_hWnd) != 1) return;
  HANDLE copy = GetClipboardDataAlloc(CF_UNICODETEXT);
  if (!copy) {
    ::CloseClipboard();
    return;
  }
  std::u16string line;
  for (const WCHAR *p = static_cast<const WCHAR *>(copy); *p; ++p) {
    if (*p == 10) line += u' ';
    else if (*p >= 32) line += *p;
  }
  ::SendMessage(m_hWnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
  LocalFree(copy);
  ::CloseClipboard();
}
