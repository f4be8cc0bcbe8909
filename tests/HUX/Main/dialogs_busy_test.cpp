// The windows that show that something is going on: the busy window's endless bar on the test
// clock, the shutdown window without an owner, the progress window driven by its owner.
#include "CfrmProgress.h"
#include "CfrmShutdown.h"
#include "CfrmStaticText.h"
#include "GuiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class BusyWindows : public guitest::GuiTest {};

std::string textOf(HWND window) {
  char text[256] = {};
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

// Every 200 ms the bar moves on by 5; after 100 it starts again at 0.
TEST_F(BusyWindows, TheBusyBarRunsAndStartsAgain) {
  HWND owner = guitest::makeParent(400, 300);
  auto window = std::make_unique<CfrmStaticText>(CWnd::FromHandle(owner), "Printing", "Sending the job...");
  ASSERT_TRUE(::IsWindow(window->m_hWnd));
  window->ShowWindow(SW_SHOW);
  uihost::pump();
  EXPECT_EQ(textOf(window->m_hWnd), "Printing");
  EXPECT_EQ(textOf(window->m_cMessage.m_hWnd), "Sending the job...");
  EXPECT_EQ(::GetWindow(window->m_hWnd, GW_OWNER), owner);
  std::vector<int> positions{window->m_cProgress.GetPos()};
  for (int tick = 0; tick < 23; ++tick) {
    uitest::Clock::advance(CfrmStaticText::TIMER_PERIOD);
    uihost::pump();
    positions.push_back(window->m_cProgress.GetPos());
  }
  std::vector<int> expected;
  for (int p = 0; p <= 100; p += 5)
    expected.push_back(p);
  expected.push_back(0);
  expected.push_back(5);
  expected.push_back(10);
  EXPECT_EQ(positions, expected);
  const uihost::Image shot = uihost::captureWindow(window->m_hWnd);
  window->DestroyWindow();
  uitest::Clock::advance(1000); // no timer of a window that is gone
  uihost::pump();
  DestroyWindow(owner);
  uitest::expectGolden(shot, "dialog_busy", true);
}

// The shutdown window has no owner, so it shows although the main window is hidden already.
TEST_F(BusyWindows, TheShutdownWindowShowsWithoutAnOwner) {
  HWND main = guitest::makeParent(300, 200);
  ::ShowWindow(main, SW_HIDE);
  CfrmShutdown window("Shutting down...", "Marvane Workgroup");
  ASSERT_TRUE(window.Create(CfrmShutdown::IDD, nullptr));
  window.CenterWindow();
  window.ShowWindow(SW_SHOW);
  uihost::pump();
  EXPECT_EQ(::GetWindow(window.m_hWnd, GW_OWNER), nullptr);
  EXPECT_TRUE(::IsWindowVisible(window.m_hWnd));
  EXPECT_FALSE(::IsWindowVisible(main));
  EXPECT_EQ(textOf(::GetDlgItem(window.m_hWnd, 2066)), "Shutting down...");
  EXPECT_EQ(textOf(::GetDlgItem(window.m_hWnd, 2067)), "Marvane Workgroup");
  EXPECT_EQ(::GetWindowLong(window.m_hWnd, GWL_STYLE) & WS_CAPTION, 0);
  const uihost::Image shot = uihost::captureWindow(window.m_hWnd);
  window.DestroyWindow();
  DestroyWindow(main);
  uitest::expectGolden(shot, "dialog_shutdown", true);
}

// The progress window is made at once and its owner drives its two controls.
TEST_F(BusyWindows, TheProgressWindowIsDrivenByItsOwner) {
  HWND owner = guitest::makeParent(400, 300);
  auto *window = new CfrmProgress(CWnd::FromHandle(owner));
  ASSERT_TRUE(::IsWindow(window->m_hWnd));
  EXPECT_EQ(::GetWindow(window->m_hWnd, GW_OWNER), owner);
  EXPECT_EQ(textOf(window->m_cMessage.m_hWnd), "<Insert Message Here>");
  window->m_cMessage.SetWindowText("Retrieving the folder listing...");
  window->m_cProgress.SetRange32(0, 40);
  window->m_cProgress.SetPos(30);
  window->ShowWindow(SW_SHOW);
  uihost::pump();
  EXPECT_EQ(window->m_cProgress.GetPos(), 30);
  EXPECT_EQ(::GetWindowLong(window->m_hWnd, GWL_STYLE) & WS_CAPTION, 0);
  const uihost::Image shot = uihost::captureWindow(window->m_hWnd);
  window->DestroyWindow();
  delete window;
  DestroyWindow(owner);
  uitest::expectGolden(shot, "dialog_progress", true);
}

} // namespace
