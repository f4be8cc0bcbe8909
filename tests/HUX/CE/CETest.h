// Tests of the handheld library's windows: the handheld screen with the shell's windows (task
// bar, input-panel button) made afresh for every test, the panel down.
#pragma once

#include "GuiTest.h"
#include "sipapi.h"
#include "wince.h"

namespace cetest {

class CETest : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    wince::startShell();
    uihost::pump();
  }
  void TearDown() override {
    SipShowIM(SIPF_OFF);
    guitest::GuiTest::TearDown();
  }
  static bool panelUp() {
    SIPINFO si{};
    si.cbSize = sizeof si;
    return SipGetInfo(&si) && (si.fdwFlags & SIPF_ON);
  }
  static RECT windowRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
  }
};

inline std::string str(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

} // namespace cetest
