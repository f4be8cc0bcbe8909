// The main window: creation and teardown, layout and size limits, bars, the custom tool bar
// and input, through the real window layer.
#include "MainWindowFixture.h"

#include "CAppPreferences.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "NEBCmdBar32.h"
#include "TempDir.h"

#include <fstream>
#include <string>
#include <vector>

using maintest::MainWindowFixture;

namespace {

std::string className(HWND h) {
  char name[128] = {};
  ::GetClassNameA(h, name, sizeof(name));
  return name;
}

TEST_F(MainWindowFixture, StartUpCreatesTheChildrenInOrderWithTheirIds) {
  createWindow();
  std::vector<int> ids;
  for (HWND child = ::GetWindow(m_window->GetSafeHwnd(), GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT))
    ids.push_back(::GetDlgCtrlID(child));
  // The lists' windows come before the bars' contents; the tooltips are not children.
  EXPECT_EQ(ids, (std::vector<int>{2381, 2382, 2386, 2010, 2011, 2012, 2164, 2271, 2272, 2270}));
  EXPECT_EQ(CWnd::FromHandle(::GetDlgItem(m_window->GetSafeHwnd(), 2010)), m_window->userTree());
  EXPECT_EQ(m_window->userTree()->kind(), 1);
  EXPECT_EQ(m_window->groupList()->listKind(), 2);
  EXPECT_EQ(m_window->memberList()->listKind(), 3);
  EXPECT_EQ(className(::GetDlgItem(m_window->GetSafeHwnd(), 2381)), NEBCMDBAR32_CLASS);
  EXPECT_TRUE(m_window->userTree()->GetExStyle() & WS_EX_STATICEDGE);
  EXPECT_EQ(m_window->nameButtonId() >= 0, true);
  EXPECT_EQ(CfrmMain::getInstance(), m_window); // one main window per process
}

} // namespace
