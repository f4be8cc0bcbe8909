// The frame's panes: where the user list, the lower area, the current pager floater and its
// two buttons go for each state, the floater list's order of succession, and a frame started
// minimised.
#include "CEFrameTest.h"

#include "CCEPagerWnd.h"
#include "CCESendFilesWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCEUserDirectory.h"
#include "CCEUserListWnd.h"
#include "shellapi.h"

namespace {

using cetest::CEFrameTest;
using cetest::str;

RECT inClient(HWND frame, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

struct Layout {
  std::string list, strip, floater;
  bool listShown, buttonsShown;
};

class CEFrameLayout : public CEFrameTest {
protected:
  Layout layout() {
    Layout out;
    out.listShown = IsWindowVisible(m_frame->m_pUserList->m_hWnd) != FALSE;
    out.list = out.listShown ? str(inClient(m_hwnd, m_frame->m_pUserList->m_hWnd)) : "hidden";
    out.strip = str(inClient(m_hwnd, m_frame->m_pActivityStrip->m_hWnd));
    CCEPagerWnd *current = m_frame->getCurrentPager();
    out.floater = current ? str(inClient(m_hwnd, current->m_hWnd)) : "none";
    out.buttonsShown = IsWindowVisible(m_frame->m_btnPrevPager.m_hWnd) && IsWindowVisible(m_frame->m_btnNextPager.m_hWnd);
    return out;
  }
  // A pager of that many lines of text, made current.
  CCEPagerWnd *addPager(int key, int lines = 1) {
    CCEPagerWnd *pager = m_frame->createPager(1, DWORD(key), 0);
    CString text(TEXT("a"));
    for (int line = 1; line < lines; ++line) text += TEXT("\na");
    pager->setText(text, 0);
    m_frame->addPager(pager, FALSE, TRUE);
    return pager;
  }
  static int heightOf(CWnd *window) {
    RECT r{};
    window->GetWindowRect(&r);
    return r.bottom - r.top;
  }
  std::string rect(int l, int t, int r, int b) { return str(RECT{l, t, r, b}); }
};

TEST_F(CEFrameLayout, PanesForEachState) {
  ASSERT_NE(nullptr, createFrame());
  RECT client{};
  GetClientRect(m_hwnd, &client);
  const int w = client.right, h = client.bottom;
  ASSERT_EQ(240, w);

  // no floater: the strip the bottom 145 pixels, the list above it
  Layout none = layout();
  EXPECT_EQ(rect(3, 3, w - 3, h - 3 - 145 - 3), none.list);
  EXPECT_EQ(rect(3, h - 3 - 145, w - 3, h - 3), none.strip);
  EXPECT_EQ("none", none.floater);
  EXPECT_FALSE(none.buttonsShown);

  // one floater of its own height: the strip 125 high, the floater 3 above it, the list above
  // the floater
  const int ph = heightOf(addPager(1));
  ASSERT_GT(ph, 6);
  ASSERT_LE(ph, 55);
  const int stripTop = h - 3 - 125;
  Layout one = layout();
  EXPECT_EQ(rect(3, stripTop, w - 3, h - 3), one.strip);
  EXPECT_EQ(rect(3, stripTop - 3 - ph, w - 3, stripTop - 3), one.floater);
  EXPECT_EQ(rect(3, 3, w - 3, stripTop - 3 - ph - 3), one.list);
  EXPECT_FALSE(one.buttonsShown);

  // two: the newest current, narrower, the two buttons at its right, "next" off at the last
  addPager(2);
  Layout two = layout();
  EXPECT_EQ(rect(3, stripTop - 3 - ph, w - 3 - 16 - 3, stripTop - 3), two.floater);
  EXPECT_TRUE(two.buttonsShown);
  EXPECT_TRUE(IsWindowEnabled(m_frame->m_btnPrevPager.m_hWnd));
  EXPECT_FALSE(IsWindowEnabled(m_frame->m_btnNextPager.m_hWnd));
  EXPECT_EQ(rect(w - 3 - 16, stripTop - 3 - ph, w - 3, stripTop - 3 - ph + 16),
            str(inClient(m_hwnd, m_frame->m_btnPrevPager.m_hWnd)));
  m_frame->cyclePager(TRUE);
  EXPECT_FALSE(IsWindowEnabled(m_frame->m_btnPrevPager.m_hWnd));
  EXPECT_TRUE(IsWindowEnabled(m_frame->m_btnNextPager.m_hWnd));
}

TEST_F(CEFrameLayout, ATallFloaterTakesTheListsPlace) {
  ASSERT_NE(nullptr, createFrame());
  RECT client{};
  GetClientRect(m_hwnd, &client);
  const int ph = heightOf(addPager(1, 6));
  ASSERT_GT(ph, 55);
  Layout tall = layout();
  EXPECT_FALSE(tall.listShown);
  EXPECT_EQ(rect(3, 3, client.right - 3, 3 + ph), tall.floater);
  EXPECT_EQ(rect(3, 3 + ph + 3, client.right - 3, client.bottom - 3), tall.strip);
}

// The frame keeps above the panel while it is up, so that a pane's input line and buttons stay in
// sight. Beside the activity strip the list and the strip's tabs stay where they were and the
// strip ends above the panel; a name being typed keeps the list, the area growing by the panel's
// height; a feature pane takes the list's place. The panes lay out again as the panel goes up and
// again as it goes down.
TEST_F(CEFrameLayout, WithThePanelUpTheTabsStayAndAFeaturePaneTakesTheListsPlace) {
  ASSERT_NE(nullptr, createFrame());
  RECT whole{};
  GetClientRect(m_hwnd, &whole);
  const Layout before = layout();
  SipShowIM(SIPF_ON);
  RECT client{}, frame{};
  GetClientRect(m_hwnd, &client);
  GetWindowRect(m_hwnd, &frame);
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  ASSERT_TRUE(SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON));
  EXPECT_LE(frame.bottom, sip.rcSipRect.top) << "the frame reaches under the panel";
  Layout up = layout();
  EXPECT_TRUE(up.listShown);
  EXPECT_EQ(before.list, up.list);
  EXPECT_EQ(rect(3, whole.bottom - 3 - 145, client.right - 3, client.bottom - 3), up.strip)
      << "the tabs stay, the strip ends above the panel";

  // a name being typed (here in the filter dialog) keeps the list, the area growing by the
  // panel's height
  CCEUserDirectory::instance().setFilterDialogOpen(TRUE);
  m_frame->layoutPanes();
  Layout editing = layout();
  CCEUserDirectory::instance().setFilterDialogOpen(FALSE);
  EXPECT_TRUE(editing.listShown);
  const int grown = client.bottom + wince::kPanelHeight;
  EXPECT_EQ(rect(3, grown - 3 - 145, client.right - 3, grown - 3), editing.strip);

  // a feature pane: the list gives way, the pane from the top down to the panel
  m_frame->showView(CCEMainFrame::EView_SendFiles);
  SipShowIM(SIPF_ON);
  EXPECT_FALSE(IsWindowVisible(m_frame->m_pUserList->m_hWnd));
  EXPECT_EQ(rect(3, 3, client.right - 3, client.bottom - 3),
            str(inClient(m_hwnd, m_frame->m_pSendFiles->m_hWnd)));
  m_frame->showView(CCEMainFrame::EView_ActivityStrip);

  SipShowIM(SIPF_OFF);
  GetClientRect(m_hwnd, &client);
  EXPECT_EQ(str(whole), str(client)) << "the frame takes the whole work area back";
  Layout down = layout();
  EXPECT_TRUE(down.listShown);
  EXPECT_EQ(before.list, down.list);
  EXPECT_EQ(before.strip, down.strip);
}

// Removing the only floater leaves none; removing the current first of several makes the last
// one current.
TEST_F(CEFrameLayout, RemovingFloatersPassesTheTurn) {
  ASSERT_NE(nullptr, createFrame());
  CCEPagerWnd *only = addPager(1);
  m_frame->removePager(only);
  EXPECT_EQ(nullptr, m_frame->getCurrentPager());
  EXPECT_TRUE(CCEMainFrame::pagers().empty());

  CCEPagerWnd *first = addPager(1);
  addPager(2);
  CCEPagerWnd *last = addPager(3);
  m_frame->cyclePager(FALSE); // after the last comes the first
  ASSERT_EQ(first, m_frame->getCurrentPager());
  const HWND firstWindow = first->m_hWnd;
  m_frame->removePager(first);
  EXPECT_EQ(last, m_frame->getCurrentPager());
  EXPECT_EQ(2u, CCEMainFrame::pagers().size());
  EXPECT_FALSE(IsWindow(firstWindow));
  EXPECT_EQ(last, m_frame->findPager(1, 3));
  EXPECT_EQ(nullptr, m_frame->findPager(1, 1));
}

// A floater that arrives while another is current waits behind it unless it is made current;
// with "Page Outside App" off no floating copy shows.
TEST_F(CEFrameLayout, FloatingCopiesFollowThePreference) {
  setGeneral(TEXT("Page Outside App"), TEXT("0"));
  ASSERT_NE(nullptr, createFrame());
  SetFocus(nullptr);
  CCEPagerWnd *first = addPager(1);
  CCEPagerWnd *waiting = m_frame->createPager(1, 2, 0);
  m_frame->addPager(waiting, FALSE, FALSE);
  EXPECT_EQ(first, m_frame->getCurrentPager());
  EXPECT_EQ(nullptr, first->floatingCopy());
  EXPECT_EQ(nullptr, waiting->floatingCopy());
}

TEST_F(CEFrameLayout, StartedMinimisedTheFrameIsHiddenWithoutCommandBar) {
  setGeneral(TEXT("StartMinFlag"), TEXT("1"));
  ASSERT_NE(nullptr, createFrame());
  EXPECT_FALSE(IsWindowVisible(m_hwnd));
  EXPECT_EQ(nullptr, m_frame->m_wndCommandBar.GetSafeHwnd());
  EXPECT_NE(m_hwnd, GetForegroundWindow());
  // shown for the first time, it gets its command bar
  m_frame->bringToFront();
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
  EXPECT_NE(nullptr, m_frame->m_wndCommandBar.GetSafeHwnd());
}

TEST_F(CEFrameLayout, StartedNormallyTheFrameShowsWithItsCommandBarOnTheWorkArea) {
  ASSERT_NE(nullptr, createFrame());
  EXPECT_TRUE(IsWindowVisible(m_hwnd));
  ASSERT_NE(nullptr, m_frame->m_wndCommandBar.GetSafeHwnd());
  RECT frame{}, bar{}, taskBar{}, sipButton{};
  GetWindowRect(m_hwnd, &frame);
  GetWindowRect(m_frame->m_wndCommandBar.m_hWnd, &bar);
  GetWindowRect(wince::taskBar(), &taskBar);
  GetWindowRect(wince::sipButton(), &sipButton);
  EXPECT_EQ(taskBar.bottom, frame.top);
  EXPECT_EQ(sipButton.top - 1, frame.bottom);
  // the bar in the bottom row, left of the panel button
  EXPECT_EQ(sipButton.left, bar.right);
  EXPECT_EQ(sipButton.top, bar.top);
  CMenu *menuBar = m_frame->m_wndCommandBar.GetMenu();
  ASSERT_NE(nullptr, menuBar);
  EXPECT_EQ(4, menuBar->GetMenuItemCount());
}

} // namespace

namespace {

// The notification icon: the frame's icon and title as tip, cut to 63 units between characters.
TEST_F(CEFrameLayout, TheTrayIconCarriesTheTitleCutBetweenCharacters) {
  ASSERT_NE(nullptr, createFrame());
  bool found = false;
  for (const shell::TrayIcon &icon : shell::trayIcons())
    if (icon.hwnd == m_hwnd && icon.id == 1028) {
      found = true;
      EXPECT_EQ(u"Marvane", icon.tip);
      EXPECT_EQ(WM_TASKBARNOTIFY, icon.callbackMessage);
    }
  EXPECT_TRUE(found);
  const std::u16string pair = u"\U0001F600";
  const struct {
    std::u16string title, tip;
  } cases[] = {{u"Marvane", u"Marvane"},
               {std::u16string(63, u'a'), std::u16string(63, u'a')},
               {std::u16string(70, u'a'), std::u16string(63, u'a')},
               {std::u16string(62, u'a') + pair + u"b", std::u16string(62, u'a')},
               {std::u16string(61, u'a') + pair + u"b", std::u16string(61, u'a') + pair}};
  for (const auto &c : cases)
    EXPECT_EQ(c.tip, std::u16string(static_cast<LPCTSTR>(CCEMainFrame::trayTip(CString(c.title.c_str())))))
        << c.title.size();
  const HWND frame = m_hwnd;
  destroyFrame();
  for (const shell::TrayIcon &icon : shell::trayIcons()) EXPECT_NE(frame, icon.hwnd) << "removed at shutdown";
}

} // namespace

namespace {

// Every half second the frame timer steps the countdown of every floater, current or not; it
// stops with the frame.
TEST_F(CEFrameLayout, TheFrameTimerStepsEveryFloater) {
  ASSERT_NE(nullptr, createFrame());
  CCEPagerWnd *first = addPager(1);
  CCEPagerWnd *second = addPager(2);
  first->setCountdown(10);
  second->setCountdown(10);
  uitest::Clock::advance(499);
  uihost::pump();
  EXPECT_EQ(10, first->getCountdown());
  uitest::Clock::advance(1);
  uihost::pump();
  uitest::Clock::advance(500);
  uihost::pump();
  EXPECT_EQ(9, first->getCountdown());
  EXPECT_EQ(9, second->getCountdown());
  // the pagers go with the frame, and its timer with them
  destroyFrame();
  uitest::Clock::advance(1000);
  uihost::pump();
  EXPECT_TRUE(CCEMainFrame::pagers().empty());
}

} // namespace
