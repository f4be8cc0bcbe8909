// Tests of the handheld library's windows: the handheld screen with the shell's windows (task
// bar, input-panel button) made afresh for every test, the panel down.
#pragma once

#include "GuiTest.h"
#include "sipapi.h"
#include "wince.h"

#include <cstdlib>
#include <string>

namespace cetest {

// An environment variable set for a scope and put back as it was.
class EnvScope {
public:
  EnvScope(const char *name, const char *value) : name_(name) {
    if (const char *old = getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~EnvScope() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  EnvScope(const EnvScope &) = delete;
  EnvScope &operator=(const EnvScope &) = delete;

private:
  std::string name_, old_;
  bool had_ = false;
};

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
