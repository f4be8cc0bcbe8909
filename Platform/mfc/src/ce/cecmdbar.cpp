// The handheld's command bar as a class of the class layer: a window of the shell's command
// bar calls, attached for the bar's lifetime.
#include "afxext.h"

CCeCommandBar::~CCeCommandBar() {
  if (m_hWnd && ::IsWindow(m_hWnd)) CommandBar_Destroy(m_hWnd);
  Detach();
}

BOOL CCeCommandBar::Create(CWnd *parent, DWORD style, UINT id) {
  if (!parent || m_hWnd) return FALSE;
  HWND bar = CommandBar_CreateEx(AfxGetInstanceHandle(), parent->GetSafeHwnd(), int(id), style);
  return bar && Attach(bar);
}

CMenu *CCeCommandBar::InsertMenuBar(UINT menuId, int button) {
  if (!m_hWnd || !CommandBar_InsertMenubar(m_hWnd, AfxGetResourceHandle(), WORD(menuId), WORD(button))) return nullptr;
  return GetMenu(-1);
}

CMenu *CCeCommandBar::GetMenu(int button) const {
  HMENU m = m_hWnd ? CommandBar_GetMenu(m_hWnd, WORD(button)) : nullptr;
  return m ? CMenu::FromHandle(m) : nullptr;
}

BOOL CCeCommandBar::Show(BOOL show) { return m_hWnd && CommandBar_Show(m_hWnd, show); }
int CCeCommandBar::Height() const { return m_hWnd ? CommandBar_Height(m_hWnd) : 0; }
void CCeCommandBar::SetBarStyle(DWORD style) {
  if (m_hWnd) CommandBar_SetStyle(m_hWnd, style);
}
DWORD CCeCommandBar::GetBarStyle() const { return m_hWnd ? CommandBar_GetStyle(m_hWnd) : 0; }
