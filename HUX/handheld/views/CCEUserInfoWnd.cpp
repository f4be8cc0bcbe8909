// The Info page.
#include "CCEUserInfoWnd.h"

CCEUserInfoWnd::CCEUserInfoWnd() = default;

CCEUserInfoWnd::~CCEUserInfoWnd() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCEUserInfoWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  const LPCTSTR windowClass = AfxRegisterWndClass(0);
  return CWnd::Create(windowClass, nullptr, style | WS_CHILD, rect, parent, id);
}
