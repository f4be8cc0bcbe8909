/*
 * Turns the HTML view control's window messages into methods and watches vertical scrolling.
 * OnVScroll compares the position with the end of the range and stores the outcome in the flag
 * behind autoScroll.
 */
#include "CHtmlViewWnd.h"

#include "htmlview.h"

BEGIN_MESSAGE_MAP(CHtmlViewWnd, CWnd)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

namespace {
constexpr int kBottomSlack = 5;
}

bool &CHtmlViewWnd::autoScroll() {
  static bool follow = true;
  return follow;
}

BOOL CHtmlViewWnd::create(CWnd *parent, UINT id) {
  InitHtmlViewKit(AfxGetInstanceHandle());
  return CreateEx(WS_EX_CLIENTEDGE, TEXT(HTMLVIEW_CLASSA), TEXT(""), WS_CHILD | WS_VISIBLE,
                  CRect(0, 0, 1, 1), parent, id);
}

void CHtmlViewWnd::loadFile(const CString &path) {
  SendMessage(HTMLVIEW_LOADFILE, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(path)));
}

int CHtmlViewWnd::getScrollPosition() { return int(SendMessage(HTMLVIEW_GETVPOS, 0, 0)); }

void CHtmlViewWnd::setScrollPosition(int position) { SendMessage(HTMLVIEW_SETVPOS, WPARAM(position), 0); }

bool CHtmlViewWnd::scrollMaximum(int &maximum) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  if (!::GetScrollInfo(m_hWnd, SB_VERT, &info) || (info.nMin == 0 && info.nMax == 0))
    return false;
  maximum = info.nMax;
  return true;
}

void CHtmlViewWnd::OnVScroll(UINT code, UINT position, CScrollBar *bar) {
  // In a thumb drag the message itself carries the position. For other codes the control is asked,
  // and it answers with the position before the base class handles this message.
  int at = code == SB_THUMBPOSITION || code == SB_THUMBTRACK ? int(position) : getScrollPosition();
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  ::GetScrollInfo(m_hWnd, SB_VERT, &info);
  // The last reachable position: with nMax 999 and a page of 200 it is 800, so 795 and above count
  // as the bottom.
  const int limit = info.nMax - int(info.nPage) + 1;
  autoScroll() = at >= limit - kBottomSlack;
  CWnd::OnVScroll(code, position, bar);
}
