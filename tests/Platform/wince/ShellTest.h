// Tests of the handheld shell: the handheld screen with the shell's windows made afresh for
// every test (the window tests' tear-down destroys every top-level window), the panel down.
#pragma once

#include "CtlHarness.h"
#include "aygshell.h"
#include "cecmdbar.h"
#include "sipapi.h"
#include "wince.h"
#include "win32_res.h"

#include <string>
#include <vector>

class ShellTest : public ctltest::CtlTest {
protected:
  void SetUp() override {
    ctltest::CtlTest::SetUp();
    wince::startShell();
    uihost::pump();
  }
public:
  // For window procedures of the tests, which run outside the fixture.
  static BOOL initDialogFor(HWND h, DWORD flags);
  static BOOL preference(HWND h, SIPSTATE s);

protected:
  static SIPINFO sipInfo() {
    SIPINFO si{};
    si.cbSize = sizeof(si);
    EXPECT_TRUE(SipGetInfo(&si));
    return si;
  }
  // The shell's calls as the system reaches them: by ordinal from "aygshell.dll".
  static FARPROC ordinal(int n) {
    HMODULE m = LoadLibraryW(u"aygshell.dll");
    return m ? GetProcAddress(m, reinterpret_cast<LPCSTR>(MAKEINTRESOURCEW(n))) : nullptr;
  }
  static BOOL sipPreference(HWND h, SIPSTATE s) {
    return reinterpret_cast<SHSIPPREFERENCEPROC>(reinterpret_cast<void (*)()>(ordinal(AYGSHELL_SIP_PREFERENCE)))(h, s);
  }
  static BOOL initDialog(HWND h, DWORD flags) {
    SHINITDLGINFO info{SHIDIM_FLAGS, h, flags};
    return reinterpret_cast<SHINITDIALOGPROC>(reinterpret_cast<void (*)()>(ordinal(AYGSHELL_INIT_DIALOG)))(&info);
  }
};

inline RECT rectOf(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}
inline std::string str(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}
