// The desktop client's main window in one test process: the engine object with its window,
// the UI scheme and the real main window offscreen, driven through the window layer.
#pragma once

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CfrmMain.h"
#include "UiTest.h"
#include "win32_ui.h"

#include <gtest/gtest.h>

namespace maintest {

// A main window made as the engine's start-up makes it (instance, init, create), on a screen of
// 1024 x 768; TearDown destroys and releases it.
class MainWindowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    win32ui::setScreenSize(1024, 768);
    m_engine = CAppEngine::getInstance();
    ASSERT_NE(m_engine, nullptr);
    ASSERT_TRUE(m_engine->createEngineWindow());
    m_scheme = CUIScheme::getInstance();
  }
  void TearDown() override {
    destroyWindow();
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
  }

  // The start-up order of the engine: the object, its binding, the window.
  CfrmMain *createWindow(bool bind = true) {
    m_window = CfrmMain::getInstance();
    if (bind)
      m_window->init(m_engine, m_scheme);
    EXPECT_TRUE(m_window->create());
    uihost::pump();
    return m_window;
  }
  // As the engine lays the window out after creating it.
  void place(int width, int height, int tree, int groups, int groupWidth, bool users = true, bool showGroups = true) {
    m_window->setListOptions(users, showGroups);
    m_window->setSplitterPositions(10, 10, width, height, tree, groups, groupWidth);
    m_window->ShowWindow(SW_SHOW);
    uihost::pump();
  }
  void destroyWindow() {
    if (m_window == nullptr)
      return;
    if (m_window->GetSafeHwnd() != nullptr)
      m_window->DestroyWindow();
    CfrmMain::release();
    m_window = nullptr;
    uihost::pump();
  }
  // Resizes the window so that its client area has this size.
  void setClientSize(int cx, int cy) {
    RECT r{0, 0, cx, cy};
    ::AdjustWindowRectEx(&r, DWORD(m_window->GetStyle()), FALSE, DWORD(m_window->GetExStyle()));
    m_window->SetWindowPos(nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    uihost::pump();
  }
  RECT childRect(int id) const {
    RECT r{};
    HWND child = ::GetDlgItem(m_window->GetSafeHwnd(), id);
    if (child == nullptr || !::IsWindowVisible(child))
      return r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, m_window->GetSafeHwnd(), reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  int barHeights() {
    return m_window->menuBar().getBarSize().cy + m_window->buttonBar().getBarSize().cy +
           (m_window->toolBar().getButtonCount() > 0 ? m_window->toolBar().getBarSize().cy : 0);
  }

  CAppEngine *m_engine = nullptr;
  CUIScheme *m_scheme = nullptr;
  CfrmMain *m_window = nullptr;
};

} // namespace maintest
