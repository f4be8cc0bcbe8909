// What the frame gives a pager: its text, icon, picture, buttons, blink and countdown, kept for
// the window that draws them.
#include "CCEPagerWnd.h"

#include <algorithm>

void CCEPagerWnd::setText(const CString &text, int icon) {
  m_strText = text;
  m_nIcon = icon;
}

void CCEPagerWnd::setImage(const CString &path) {
  if (!path.IsEmpty()) m_strImage = path;
}

void CCEPagerWnd::setButtons(const CPagerButton *buttons, int count) {
  m_aButtons.assign(buttons, buttons + count);
  m_aDisabled.clear();
}

void CCEPagerWnd::setFlashing(int on) { m_nFlashing = on; }

void CCEPagerWnd::setCountdown(int seconds) { m_nCountdown = seconds * 2; }

void CCEPagerWnd::enableButton(UINT id, BOOL enable) {
  m_aDisabled.erase(std::remove(m_aDisabled.begin(), m_aDisabled.end(), id), m_aDisabled.end());
  if (!enable) m_aDisabled.push_back(id);
}

BOOL CCEPagerWnd::isButtonEnabled(UINT id) const {
  return std::find(m_aDisabled.begin(), m_aDisabled.end(), id) == m_aDisabled.end();
}

int CCEPagerWnd::setMaxHeight(int pixels) {
  const int previous = m_nMaxHeight;
  m_nMaxHeight = pixels;
  return previous;
}
