// The About box and the remote-connect dialogs as the main window's commands open them through
// the engine: over the main window, and only a confirmed address reaches the membership service.
// Tool programs' launch commands as the engine passes them to the main window.
#include "MainDialogsTest.h"
#include "MainWindowCommands.h"

#include "CAppPreferences.h"
#include "COutOfProcCommandInfo.h"
#include "frmRemoteAddUser.h"

#include "LUM_CApp.h"
#include "TempDir.h"
#include "win32_registry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using maintest::CommandsFixture;
using maintest::DialogScript;
using maintest::Lines;
using maintest::PeersFixture;

namespace {

class EngineDialogs : public PeersFixture {
protected:
  void command(UINT id) {
    m_window->SendMessage(WM_COMMAND, id, 0);
    pump();
  }
  // A step that notes whether the dialog is owned by the main window, then presses a button.
  DialogScript::Step closeOwned(const char *caption, int button, bool &owned) {
    return {caption, [this, button, &owned](HWND dialog) {
              owned = ::GetWindow(dialog, GW_OWNER) == m_window->GetSafeHwnd();
              ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            }};
  }
};

TEST_F(EngineDialogs, AboutAndLocalAddressesOpenOverTheWindow) {
  setPreference("General", "RemoteConnect", "1");
  CAppPreferences::release();
  ASSERT_TRUE(startClean());
  bool aboutOwned = false, addressesOwned = false;
  {
    DialogScript script({closeOwned("About", IDCANCEL, aboutOwned)});
    command(3117);
    EXPECT_TRUE(script.finished());
  }
  {
    DialogScript script({closeOwned("Local IP Addresses", IDOK, addressesOwned)});
    command(3209);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(aboutOwned);
  EXPECT_TRUE(addressesOwned);
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "About"));
}

// Cancel adds nothing; OK hands the address typed to the membership service as it stands.
TEST_F(EngineDialogs, AddRemoteDeviceHandsTheConfirmedAddressOn) {
  setPreference("General", "RemoteConnect", "1");
  CAppPreferences::release();
  ASSERT_TRUE(startClean());
  const auto type = [](const char *address, int button) {
    return maintest::on<frmRemoteAddUser>("Add Remote Device", [address, button](frmRemoteAddUser &dialog) {
      ::SetDlgItemTextA(dialog.m_hWnd, 2159, address);
      ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
  };
  {
    DialogScript script({type("10.1.2.3", IDCANCEL)});
    command(3207);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(m_fake->remotePeersAdded().empty());
  {
    DialogScript script({type("192.168.7.9", IDOK)});
    command(3207);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(pumpUntil([&] { return !m_fake->remotePeersAdded().empty(); }));
  EXPECT_EQ(std::vector<std::string>{"192.168.7.9"}, m_fake->remotePeersAdded());
}

// ---- launch commands ----

class LaunchCommands : public CommandsFixture {
protected:
  // The record as the automation object posts it; the engine deletes it after the window's turn.
  void launch(int command, std::vector<int> ids, int count) {
    auto *record = new COutOfProcCommandInfo;
    record->m_nCommand = command;
    record->m_nValues = count;
    if (!ids.empty()) {
      record->m_pValues = new int[ids.size()];
      std::copy(ids.begin(), ids.end(), record->m_pValues);
    }
    m_engine->SendMessage(::RegisterWindowMessageA("WM_LAUNCH_COMMAND"), WPARAM(record), 0);
    pump();
  }
};

// The users listed and able to take the action; every user of the tree for a negative count,
// nobody for 0; an unknown command does nothing.
TEST_F(LaunchCommands, EachCommandTakesTheListedUsersThatQualify) {
  ASSERT_TRUE(startClean());
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  const int dan = addPeer("Dan", LUM_MMS_EUserStatus_DND);
  const int bea = addPeer("Bea", LUM_MMS_EUserStatus_ONLINE);
  takeActions();
  const struct {
    int command;
    std::vector<int> ids;
    int count;
    Lines actions;
  } cases[] = {
      {1, {ann, dan}, 2, {"1 users=Ann"}},
      {2, {bea}, 1, {"5 users=Bea"}},
      {3, {ann, bea}, 2, {"6 users=Ann,Bea"}},
      {4, {dan}, 1, {"2 users="}},
      {5, {}, 0, {"10 users="}},
      {1, {}, -1, {"1 users=Ann,Bea"}},
      {9, {ann}, 1, {}},
      {-1, {ann}, 1, {}},
  };
  for (const auto &c : cases) {
    launch(c.command, c.ids, c.count);
    Lines actions = takeActions();
    // the tree's order is not the order of arrival
    for (std::string &line : actions) {
      const size_t at = line.find("users=") + 6;
      Lines names;
      std::string rest = line.substr(at), name;
      std::istringstream in(rest);
      while (std::getline(in, name, ','))
        names.push_back(name);
      std::sort(names.begin(), names.end());
      line.erase(at);
      for (size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? "" : ",") + names[i];
    }
    EXPECT_EQ(c.actions, actions) << c.command << " count " << c.count;
  }
}

// Authentication with nobody of the list left asks the picker as "Authenticate User..." does.
TEST_F(LaunchCommands, AuthenticationWithNobodyLeftAsksThePicker) {
  m_fake->provider = true;
  ASSERT_TRUE(startClean());
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  bool asked = false;
  DialogScript script({{"Authenticate User", [&](HWND dialog) {
                          asked = true;
                          ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                        }}});
  launch(0, {ann + 1000}, 1);
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(asked);
  EXPECT_TRUE(takeActions().empty());
}

// ---- local help pages ----

namespace fs = std::filesystem;

// The page beside the program, as an installation has it; written whole under a name of its own
// first, so that test programs running side by side never see half a page, and kept.
fs::path pageBesideTheProgram(const char *name) {
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppPath(folder, false);
  const fs::path page = fs::path(static_cast<const char *>(folder)) / name;
  if (!fs::exists(page)) {
    const fs::path part = page.string() + "." + std::to_string(::getpid());
    std::ofstream(part) << "<html></html>";
    fs::rename(part, page);
  }
  return page;
}

void setUserClass(const char *keyName, const std::string &value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), DWORD(value.size() + 1));
  RegCloseKey(key);
}

// The quick reference and the privacy policy open in the browser at once: no internet check,
// no window of the program's own.
TEST_F(EngineDialogs, LocalPagesOpenWithoutAnInternetCheck) {
  ASSERT_TRUE(startClean());
  testsupport::TempDir temp;
  const fs::path browser = temp.path() / "browser";
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.$$.out\"\n";
  fs::permissions(browser, fs::perms::owner_all);
  setUserClass("Software\\Classes\\.htm", "htmlfile");
  setUserClass("Software\\Classes\\htmlfile\\shell\\open\\command", "\"" + browser.string() + "\" \"%1\"");
  const struct {
    UINT command;
    const char *page;
  } cases[] = {{3223, "Quick Reference Guide for Desktop.htm"}, {3218, "PrivacyPolicy.htm"}};
  for (const auto &c : cases) {
    const fs::path page = pageBesideTheProgram(c.page);
    for (const auto &entry : fs::directory_iterator(temp.path()))
      if (entry.path().extension() == ".out")
        fs::remove(entry.path());
    clearBoxes();
    command(c.command);
    fs::path out;
    EXPECT_TRUE(pumpUntil([&] {
      for (const auto &entry : fs::directory_iterator(temp.path()))
        if (entry.path().extension() == ".out")
          out = entry.path();
      return !out.empty();
    }));
    std::ifstream in(out);
    std::string argument;
    std::getline(in, argument);
    std::string address = "file:///" + page.string().substr(1);
    for (size_t at = address.find(' '); at != std::string::npos; at = address.find(' '))
      address.replace(at, 1, "%20");
    EXPECT_EQ(address, argument) << c.command;
    EXPECT_TRUE(boxes().empty());
  }
}

// Where no program opens pages (no browser set, no desktop opener on the path), a box says so
// and names the page.
TEST_F(EngineDialogs, ALocalPageWithNoOpenerSaysSo) {
  ASSERT_TRUE(startClean());
  const fs::path page = pageBesideTheProgram("Quick Reference Guide for Desktop.htm");
  setUserClass("Software\\Classes\\.htm", ""); // no browser of the user's
  testsupport::TempDir empty;
  const char *was = std::getenv("PATH");
  const std::string path = was ? was : "";
  setenv("PATH", empty.str().c_str(), 1);
  clearBoxes();
  auto helpBox = [&]() -> std::string {
    for (const auto &box : boxes())
      if (box.caption == "Error opening help file") return box.text;
    return std::string();
  };
  command(3223);
  const bool told = pumpUntil([&] { return !helpBox().empty(); });
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(told);
  EXPECT_EQ(helpBox(), "No program is installed that opens the help file: " + page.string());
}

} // namespace
