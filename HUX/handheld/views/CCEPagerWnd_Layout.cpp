// The pager's text with the security warning, its layout and its double-buffered painting.
#include "CCEPagerWnd.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"

#include <algorithm>

namespace {
const COLORREF kCountdownColour = RGB(0, 130, 0);
const int kButtonGap = 5;
const int kMeasuringHeight = 0x4000;
} // namespace

CString CCEPagerWnd::fillWarningSlot(const CString &text, const CString &argument) {
  CString filled;
  bool slotFilled = false;
  for (int at = 0; at < text.GetLength(); ++at) {
    const TCHAR next = at + 1 < text.GetLength() ? text[at + 1] : TCHAR(0);
    if (text[at] == '%' && next == '%') {
      filled += TCHAR('%');
      ++at;
    } else if (text[at] == '%' && next == 's' && !slotFilled) {
      filled += argument;
      slotFilled = true;
      ++at;
    } else {
      filled += text[at];
    }
  }
  return filled;
}

// The stored text with the warning about its user in the slot: nothing for a user who is
// secure, or for no user.
CString CCEPagerWnd::buildDisplayText() const {
  CString warning;
  if (m_hUser != DWORD(-2)) {
    CCEUserDirectory &directory = CCEUserDirectory::instance();
    const int level = directory.getSecurityLevel(m_hUser);
    if (level == 1 || level == 2) {
      CString format;
      format.LoadString(level == 1 ? IDS_CE_NOT_SECURE_USER : IDS_CE_UNAUTHENTICATED_USER);
      const CString name = makeMarkupText(StripControlChars(directory.getDisplayName(m_hUser), FALSE), 0);
      warning = fillWarningSlot(format, name);
    }
  }
  return fillWarningSlot(m_strText, warning);
}

// Shows the display text when it changed; the pane pager tells the frame that its height may
// have changed.
void CCEPagerWnd::applyText() {
  const CString display = buildDisplayText();
  if (display == m_strDisplayText || !::IsWindow(m_text.m_hWnd)) return;
  m_strDisplayText = display;
  m_text.setText(display, FALSE);
  recalcLayout();
  Invalidate(FALSE);
  if (!isFloatingCopy() && m_pOwner != nullptr && ::IsWindow(m_pOwner->m_hWnd))
    m_pOwner->PostMessage(WM_PAGER_SIZECHANGE, 0, LPARAM(m_hWnd));
}

void CCEPagerWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (!m_bLayingOut) recalcLayout();
}

void CCEPagerWnd::recalcLayout() {
  if (!::IsWindow(m_hWnd) || !::IsWindow(m_text.m_hWnd) || m_bLayingOut) return;
  m_bLayingOut = true;
  ++m_nLayouts;
  CRect client;
  GetClientRect(&client);
  const int textLeft = m_ptIcon.x + m_szIcon.cx + m_nGap;
  const int textTop = m_ptIcon.y;
  const int textWidth = std::max(0, client.Width() - m_ptIcon.x - textLeft);
  // Measured at the width with room for the whole text, so that no scroll bar narrows it; the
  // view paints only at its place, never at the measuring height (a picture of that height).
  m_text.lockUpdate(TRUE);
  m_text.MoveWindow(textLeft, textTop, textWidth, kMeasuringHeight, FALSE);
  int textHeight = int(m_text.getIdealSize().cy);
  int buttonsHeight = 0;
  for (const auto &button : m_buttons) buttonsHeight = std::max(buttonsHeight, int(button->getPreferredSize().cy));
  const int buttonRow = m_buttons.empty() ? 0 : buttonsHeight + 4;
  const bool hasPicture = m_szPicture.cx != 0 || m_szPicture.cy != 0;
  const int pictureHeight = hasPicture ? m_szPicture.cy : 0;
  int total = textHeight + 1 + pictureHeight + 2 * m_ptIcon.y + buttonRow;
  const bool cut = m_nMaxHeight >= 0 && total > m_nMaxHeight;
  if (cut) {
    // Whole lines only; the rest of the text scrolls.
    const int line = std::max(1, m_text.getLineHeight());
    const int room = std::max(0, m_nMaxHeight - 2 * m_ptIcon.y - buttonRow - pictureHeight - 1);
    textHeight = std::max(line, room / line * line);
    total = textHeight + 1 + pictureHeight + 2 * m_ptIcon.y + buttonRow;
  }
  // A whole text gets one pixel more than it needs, so that the view shows it without a bar; a
  // cut one scrolls.
  m_text.MoveWindow(textLeft, textTop, textWidth, cut ? textHeight : textHeight + 1, TRUE);
  m_text.lockUpdate(FALSE);
  const int pictureTop = textTop + textHeight + 1;
  if (hasPicture)
    m_picture.MoveWindow((client.Width() - m_szPicture.cx) / 2, pictureTop, m_szPicture.cx, m_szPicture.cy, TRUE);
  m_picture.ShowWindow(hasPicture ? SW_SHOW : SW_HIDE);
  // The first button is rightmost.
  const int rowTop = pictureTop + pictureHeight + 2;
  int right = client.Width() - m_ptIcon.x;
  for (const auto &button : m_buttons) {
    const CSize size = button->getPreferredSize();
    right -= size.cx;
    button->MoveWindow(right, rowTop, size.cx, size.cy, TRUE);
    right -= kButtonGap;
  }
  const int countdownRight = m_buttons.empty() ? client.Width() - m_ptIcon.x : right + kButtonGap;
  m_rcCountdown = CRect(m_ptIcon.x, rowTop, std::max(int(m_ptIcon.x), countdownRight), rowTop + buttonsHeight);
  CRect window;
  GetWindowRect(&window);
  const int frameHeight = window.Height() - client.Height();
  if (window.Height() != total + frameHeight)
    SetWindowPos(nullptr, 0, 0, window.Width(), total + frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Invalidate(FALSE);
  m_bLayingOut = false;
}

BOOL CCEPagerWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CCEPagerWnd::OnPaint() {
  CPaintDC screen(this);
  CRect client;
  GetClientRect(&client);
  CDC buffer;
  buffer.CreateCompatibleDC(&screen);
  CBitmap picture;
  picture.CreateCompatibleBitmap(&screen, std::max(1, client.Width()), std::max(1, client.Height()));
  const HGDIOBJ oldPicture = buffer.SelectObject(picture.GetSafeHandle());
  paint(buffer, client);
  screen.BitBlt(0, 0, client.Width(), client.Height(), &buffer, 0, 0, SRCCOPY);
  buffer.SelectObject(oldPicture);
}

void CCEPagerWnd::paint(CDC &dc, const CRect &client) {
  dc.FillRect(&client, &m_brBackground);
  if (!isFloatingCopy()) {
    CRect edge = client;
    dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT);
  }
  CCEUIContext &context = CCEUIContext::instance();
  if (m_nIconVisible && context.m_pImageList12 != nullptr)
    context.m_pImageList12->Draw(&dc, m_nIcon, m_ptIcon, ILD_TRANSPARENT);
  if (m_nCountdown == 0) return;
  CString format, shown;
  format.LoadString(IDS_CE_PAGER_TIMEOUT);
  shown.Format(format, m_nCountdown / 2);
  const HGDIOBJ oldFont = dc.SelectObject(HGDIOBJ(context.m_hFontText));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kCountdownColour);
  CRect area = m_rcCountdown;
  dc.DrawText(shown, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  dc.SelectObject(oldFont);
}
