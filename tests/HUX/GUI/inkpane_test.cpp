// The ink pane on a system without a pen-ink platform: a plain edit box that passes keys,
// focus moves and changes on to its parent.
#include "CAppPreferences.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "NEB_CInkTextInput.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Checks the ink pane where no pen-ink platform is present and an edit box does the work. An owner
// window writes the commands, keys and focus moves it receives into a shared log, which the tests
// clear before the step they want to see. The fixture first makes a home folder, then initializes
// the application object, writes the ink setting to the registry and reloads the preferences, so
// that the setting is on when a pane is created.
struct InkLog {
  std::vector<std::string> entries;
};
InkLog &inkLog() {
  static InkLog l;
  return l;
}

// Logs what the pane passes on. A command is written as control id and notification code. The
// answer 7 to a key press is an unusual value, so a test can tell that it came from here.
LRESULT inkOwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case WM_COMMAND:
    inkLog().entries.push_back("command " + std::to_string(LOWORD(wp)) + "/" + std::to_string(HIWORD(wp)));
    return 0;
  case WM_KEYDOWN: inkLog().entries.push_back("keydown " + std::to_string(wp)); return 7;
  case WM_KEYUP: inkLog().entries.push_back("keyup " + std::to_string(wp)); return 0;
  case WM_NEXTDLGCTL: inkLog().entries.push_back("nextdlgctl"); return 0;
  default: return DefWindowProc(h, m, wp, lp);
  }
}

class InkPane : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    // the user turned ink services on, in a device folder of the test's own
    char folder[] = "/tmp/inkpane-XXXXXX";
    // mkdtemp replaces the X letters in the array itself, so the name is usable only after this
    // call.
    ASSERT_TRUE(mkdtemp(folder));
    home = folder;
    setenv("MARVANE_HOME", folder, 1);
    LUM_CApp::getInstance()->initialize();
    // The instance number has to match the 71 in the registry path below, or the setting would be
    // written where the preferences do not look.
    LUM_CApp::getInstance()->setAppInstance(71);
    LUM_CString company;
    LUM_CApp::getInstance()->getCompanyName(company);
    const std::string path = std::string("Software\\") + static_cast<const TCHAR *>(company) + "\\Marvane71\\General";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "EnableInkServices", 0, REG_SZ, reinterpret_cast<const BYTE *>("1"), 2);
    RegCloseKey(key);
    // Preferences loaded earlier would not know the new value. After the release, the next
    // getInstance builds them again from the registry.
    CAppPreferences::release();
    ASSERT_TRUE(CAppPreferences::getInstance()->getEnableInkServices());
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = inkOwnerProc;
      wc.lpszClassName = TEXT("InkTestOwner");
      return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    inkLog().entries.clear();
    owner = CreateWindowEx(0, TEXT("InkTestOwner"), TEXT("O"), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
    SetActiveWindow(owner);
  }
  void TearDown() override {
    guitest::GuiTest::TearDown();
    // The preferences and the instance number outlive the test, so both are reset before the home
    // folder is deleted.
    CAppPreferences::release();
    LUM_CApp::getInstance()->setAppInstance(0);
    unsetenv("MARVANE_HOME");
    std::filesystem::remove_all(home);
  }
  HWND owner = nullptr;
  std::string home;
};

TEST_F(InkPane, APlainEditBoxWithoutThePlatform) {
  NEB_CInkTextInput pane;
  ASSERT_TRUE(pane.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 110), CWnd::FromHandle(owner), 44));
  EXPECT_EQ(pane.isInkAvailable(), 0);
  // The setting is on, yet without the platform ink mode cannot be switched on. The other ink
  // calls must still be harmless to make and report 0 where they return something.
  EXPECT_EQ(pane.setInkMode(1), 0);
  EXPECT_EQ(pane.getInkMode(), 0);
  EXPECT_EQ(pane.hasInk(), 0);
  EXPECT_EQ(pane.saveInkAsBitmap(TEXT("/nonexistent/ink.bmp"), 8, 0xFF000000u), 0);
  pane.clearInk();
  pane.setAutoRecognize(1);
  pane.recognizeInk();
  EXPECT_EQ(pane.GetExStyle() & (WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE), DWORD(WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE));
  // the edit box fills the pane
  HWND edit = GetDlgItem(pane.m_hWnd, NEB_CInkTextInput::ID_EDIT);
  ASSERT_TRUE(edit);
  const DWORD wanted = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL;
  EXPECT_EQ(DWORD(GetWindowLong(edit, GWL_STYLE)) & wanted, wanted);
  RECT c{}, e{};
  pane.GetClientRect(&c);
  GetWindowRect(edit, &e);
  EXPECT_EQ(e.right - e.left, c.right);
  EXPECT_EQ(e.bottom - e.top, c.bottom);
  // the focus goes on to the edit box; typing there is relayed as the pane's change
  pane.SetFocus();
  EXPECT_EQ(GetFocus(), edit);
  inkLog().entries.clear();
  // The key is sent without Shift, so the box receives a small h.
  uitest::Input::key('H');
  CString text;
  pane.getWindowText(text);
  EXPECT_EQ(guitest::u8(text), "h");
  // The change arrives under the pane's id 44, not under that of the inner edit box, and exactly
  // once.
  EXPECT_EQ(inkLog().entries, std::vector<std::string>{"command 44/" + std::to_string(EN_CHANGE)});
  // With the limit at 2, "ab" fills the box and the typed c is refused.
  pane.setLimitText(2);
  pane.setWindowText(TEXT("ab"));
  inkLog().entries.clear();
  uitest::Input::key('C');
  pane.getWindowText(text);
  EXPECT_EQ(guitest::u8(text), "ab");
}

TEST_F(InkPane, KeysAndFocusMovesReachTheParent) {
  NEB_CInkTextInput pane;
  ASSERT_TRUE(pane.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 110), CWnd::FromHandle(owner), 44));
  inkLog().entries.clear();
  // The owner's 7 comes back through the pane, so the pane returns the parent's answer and not one
  // of its own.
  EXPECT_EQ(pane.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0), 7);
  pane.SendMessage(WM_KEYUP, VK_ESCAPE, 0);
  pane.SendMessage(WM_NEXTDLGCTL, 0, 0);
  EXPECT_EQ(inkLog().entries, (std::vector<std::string>{"keydown 27", "keyup 27", "nextdlgctl"}));
  // Enter in the edit box goes to the parent when asked
  pane.setForwardEnter(true);
  SetFocus(GetDlgItem(pane.m_hWnd, NEB_CInkTextInput::ID_EDIT));
  inkLog().entries.clear();
  uitest::Input::key(VK_RETURN);
  ASSERT_FALSE(inkLog().entries.empty());
  // Only the first entry is compared, because the release of the key may add more after it.
  EXPECT_EQ(inkLog().entries.front(), "keydown 13");
}

} // namespace
