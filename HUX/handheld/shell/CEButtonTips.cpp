// The tips of a window's picture-only buttons.
#include "CEButtonTips.h"

void CEButtonTips::add(CWnd &button, UINT textId) {
  if (!::IsWindow(button.m_hWnd)) return;
  if (!::IsWindow(m_tips.m_hWnd) && !m_tips.Create(button.GetParent(), 0)) return;
  CString text;
  text.LoadString(textId);
  m_tips.addTool(&button, 0, text);
  // A disabled button gets no input: the stylus held on it reaches its parent, whose input the
  // tips see too (through a tool of no area), and the button's tip shows all the same.
  if (CWnd *parent = button.GetParent(); parent != nullptr && m_watchedParents.insert(parent->m_hWnd).second) {
    TOOLINFO watch{};
    watch.cbSize = sizeof watch;
    watch.uFlags = TTF_SUBCLASS;
    watch.hwnd = parent->m_hWnd;
    watch.uId = kParentWatch;
    watch.lpszText = const_cast<LPTSTR>(TEXT(""));
    m_tips.SendMessage(TTM_ADDTOOL, 0, LPARAM(&watch));
  }
}
