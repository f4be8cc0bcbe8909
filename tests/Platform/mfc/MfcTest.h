// Tests of the class layer: the offscreen screen and clock of the window-layer tests,
// message boxes answered by a hook, and temporary objects dropped after each test.
#pragma once

#include "DlgBuilder.h"
#include "UiTest.h"
#include "afxwin.h"
#include "win32_system.h"

#include <string>
#include <vector>

inline void keyDownUp(BYTE vk) {
  keybd_event(vk, 0, 0, 0);
  keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
}

// The texts (UTF-8) of the message boxes shown, each answered with IDOK.
inline std::vector<std::string> &shownBoxes() {
  static std::vector<std::string> b;
  return b;
}

class MfcTest : public uitest::UiTest {
protected:
  void SetUp() override {
    shownBoxes().clear();
    win32::setMessageBoxHook([](const std::string &, const std::string &text, UINT) {
      shownBoxes().push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    win32::setMessageBoxHook(nullptr);
    uitest::UiTest::TearDown();
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
  }
};
