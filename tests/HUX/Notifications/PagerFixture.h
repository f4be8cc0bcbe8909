// The notification windows as the engine's pager manager shows them, on a 1024 x 768 screen
// with the layer's clock in the test's hands: the engine window and its managers over a
// facade whose members and answers the test sets; shell requests the pagers post are taken
// from the engine's queue before it acts on them.
#pragma once

#include "CAppEngine.h"
#include "CPagerManager.h"
#include "CUIScheme.h"
#include "CfrmPagerKinds.h"
#include "HUX_FakeFacade.h"
#include "HUX_TestDevice.h"
#include "PagerQueue.h"
#include "UiTest.h"
#include "win32_msgboxdisplay.h"
#include "win32_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pagertest {

const UINT kBob = 7, kCarl = 8, kDora = 9;

// A .bmp file header with the size given (and pixels when the size is sane).
inline std::string writeBitmap(const std::string &path, int width, int height, bool pixels = true) {
  const long long absHeight = height < 0 ? -(long long)height : height;
  const long long rowSize = ((width > 0 ? width : 1) * 24LL + 31) / 32 * 4;
  const long long imageSize = pixels && width > 0 && absHeight <= 4096 ? rowSize * absHeight : 0;
  std::vector<unsigned char> bytes(size_t(54 + imageSize), 0);
  auto put32 = [&](size_t at, long long value) {
    for (int i = 0; i < 4; ++i)
      bytes[at + size_t(i)] = static_cast<unsigned char>((static_cast<unsigned long long>(value) >> (8 * i)) & 0xFF);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54 + imageSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, imageSize);
  for (long long i = 54; i < 54 + imageSize; ++i)
    bytes[size_t(i)] = static_cast<unsigned char>(i * 7);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

class PagerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    win32ui::setScreenSize(1024, 768);
    RECT none{0, 0, 0, 0};
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &none, 0);
    uitest::Clock::install();
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT) {
      m_boxes.push_back(caption + " | " + text);
      return IDOK;
    });
    m_facade = installFacade();
    m_facade->member(kBob, "Bob", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_AUTHENTICATED);
    m_facade->member(kCarl, "Carl", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_NONSECURE);
    m_facade->member(kDora, "A&B", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED);
    m_engine = CAppEngine::getInstance();
    ASSERT_TRUE(m_engine->createEngineWindow());
    m_engine->createServices();
    pump();
    m_boxes.clear();
    m_facade->calls.clear();
    m_pagers = m_engine->getPagerManager();
    ASSERT_NE(nullptr, m_pagers);
    m_shellOpen = ::RegisterWindowMessageA("WM_NEB_SHELLOPEN");
    m_folder = std::filesystem::temp_directory_path() /
               ("marvane-pagers-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override {
    takeShellOpens();
    m_engine->destroyOpenWindows();
    m_engine->destroyServices();
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
    huxtest::quietBoxes();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  // The facade the engine is made with; a fixture whose kinds answer other services puts its own.
  virtual huxtest::FakeFacade *installFacade() { return huxtest::FakeFacade::install(); }
  // Every message in the queue, except the shell requests to the engine, which stay.
  void pump() { pagertest::pumpKeepingShellOpens(m_shellOpen); }
  // The targets posted for the shell since the last call, taken from the engine's queue.
  std::vector<std::string> takeShellOpens() { return pagertest::takeShellOpensOf(m_engine->GetSafeHwnd(), m_shellOpen); }
  // Seconds on the layer's clock, the timers due run.
  void advance(DWORD ms) { pagertest::advanceKeepingShellOpens(ms, m_shellOpen); }
  std::string path(const std::string &name) const { return (m_folder / name).string(); }
  static RECT rectOf(CfrmPager *pager) {
    RECT rect{};
    GetWindowRect(pager->GetSafeHwnd(), &rect);
    return rect;
  }
  static std::string text(const CString &value) { return static_cast<LPCTSTR>(value); }
  static std::vector<std::string> buttons(CfrmPager *pager) {
    std::vector<std::string> out;
    for (int i = 0; i < pager->getButtonCount(); ++i) {
      CString label;
      pager->getButton(i)->GetWindowText(label);
      out.push_back(std::to_string(pager->getButton(i)->GetDlgCtrlID()) + ":" + static_cast<LPCTSTR>(label) +
                    (pager->getButton(i)->IsWindowEnabled() ? "" : "(off)"));
    }
    return out;
  }
  // A button press as the button reports it: a posted command.
  void press(CfrmPager *pager, UINT id) {
    for (int i = 0; i < pager->getButtonCount(); ++i)
      if (UINT(pager->getButton(i)->GetDlgCtrlID()) == id) {
        pager->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(pager->getButton(i)->GetSafeHwnd()));
        break;
      }
    pump();
  }
  bool queued(CfrmPager *pager) const { return m_pagers->isQueued(pager); }
  int callsStarting(const std::string &start) const {
    int n = 0;
    for (const std::string &call : m_facade->calls)
      if (call.rfind(start, 0) == 0)
        ++n;
    return n;
  }

  CAppEngine *m_engine = nullptr;
  CPagerManager *m_pagers = nullptr;
  huxtest::FakeFacade *m_facade = nullptr;
  UINT m_shellOpen = 0;
  std::vector<std::string> m_boxes;
  std::filesystem::path m_folder;
};

} // namespace pagertest
