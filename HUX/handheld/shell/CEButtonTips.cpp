// The tips of a window's picture-only buttons.
#include "CEButtonTips.h"

void CEButtonTips::add(CWnd &button, UINT textId) {
  if (!::IsWindow(button.m_hWnd)) return;
  if (!::IsWindow(m_tips.m_hWnd) && !m_tips.Create(button.GetParent(), 0)) return;
  CString text;
  text.LoadString(textId);
  m_tips.addTool(&button, 0, text);
}
