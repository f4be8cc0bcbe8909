// The frame's pager floaters: the process-wide list in arrival order, the current one shown
// above the lower area, and the floating copy shown while the focus is outside the program.
#include "CCEMainFrame.h"

#include "CCEPagerWnd.h"
#include "CCEUIContext.h"
#include "CEMessages.h"

#include <algorithm>

namespace {
// The setting is read anew on each call, so a change applies from the next pager that becomes
// current.
bool pageOutsideApp() { return CCEMainFrame::generalFlag(TEXT("Page Outside App"), TEXT("1")); }
} // namespace

// The list holds bare pointers and is handed out by reference: addPager appends to it, and
// removePager erases the entry and deletes the object.
std::vector<CCEPagerWnd *> &CCEMainFrame::pagers() {
  static std::vector<CCEPagerWnd *> list;
  return list;
}

// The new pager is not in the list yet. The caller owns it until addPager takes it, and gets null
// when the window can't be created, the object being freed here.
CCEPagerWnd *CCEMainFrame::createPager(int kind, DWORD value1, DWORD value2) {
  auto pager = std::make_unique<CCEPagerWnd>(kind, value1, value2, s_frameTimerId);
  CRect client;
  GetClientRect(&client);
  if (!pager->Create(WS_CHILD, client, this, 0)) return nullptr;
  return pager.release();
}

void CCEMainFrame::addPager(CCEPagerWnd *pager, BOOL notify, BOOL makeCurrent) {
  if (pager == nullptr) return;
  // With no current pager the new one becomes current even when makeCurrent is FALSE.
  bool current = true;
  if (m_pCurrentPager != nullptr) {
    current = makeCurrent != FALSE;
    if (current) m_pCurrentPager->hidePager();
  }
  pagers().push_back(pager);
  // A size of one right after the append means the list was empty, so the frame timer starts with
  // the first pager and removePager stops it with the last.
  if (pagers().size() == 1) runFrameTimer(true);
  if (current) {
    m_pCurrentPager = pager;
    if (pageOutsideApp() && !isFocusInOwnWindow()) pager->showFloatingCopy();
  }
  notifyViews(WM_APP_CANCELALLFLOATERS, 0, 0);
  layoutPanes();
  if (notify) notifyUser();
}

void CCEMainFrame::removePager(CCEPagerWnd *pager) {
  std::vector<CCEPagerWnd *> &list = pagers();
  const auto found = std::find(list.begin(), list.end(), pager);
  if (found == list.end()) return;
  const size_t index = size_t(found - list.begin());
  if (pager == m_pCurrentPager) {
    pager->hidePager();
    m_pCurrentPager = nullptr;
    if (list.size() > 1) {
      // The neighbour is picked while the leaving pager is still listed. In A, B, C removing B
      // shows A, and removing A wraps round to C.
      m_pCurrentPager = index == 0 ? list.back() : list[index - 1];
      if (pageOutsideApp() && !isFocusInOwnWindow()) m_pCurrentPager->showFloatingCopy();
    }
  }
  // The entry goes before the object is deleted, so the list never holds a freed pointer. The
  // caller's own pointer is dead on return.
  list.erase(list.begin() + std::ptrdiff_t(index));
  if (list.empty()) runFrameTimer(false);
  layoutPanes();
  Invalidate();
  UpdateWindow();
  pager->DestroyWindow();
  delete pager;
}

void CCEMainFrame::cyclePager(BOOL backwards) {
  const std::vector<CCEPagerWnd *> &list = pagers();
  if (m_pCurrentPager == nullptr || list.size() < 2) return;
  const auto found = std::find(list.begin(), list.end(), m_pCurrentPager);
  if (found == list.end()) return;
  const size_t index = size_t(found - list.begin());
  // The index is unsigned, so stepping back from 0 needs its own case. With three pagers, 0
  // backwards gives 2, and 2 forwards gives 3 % 3 = 0.
  const size_t next = backwards ? (index == 0 ? list.size() - 1 : index - 1) : (index + 1) % list.size();
  m_pCurrentPager->hidePager();
  m_pCurrentPager = list[next];
  layoutPanes();
}

CCEPagerWnd *CCEMainFrame::findPager(int kind, DWORD key) const {
  // The search runs in arrival order, so the oldest pager wins when several share kind and key.
  for (CCEPagerWnd *pager : pagers())
    if (pager->getKind() == kind && pager->getKey() == key) return pager;
  return nullptr;
}
