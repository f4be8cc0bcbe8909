// "Create Support File" with the diagnostic program's stand-in as a second process: the
// questions before it starts, the command line it gets whatever the chosen path holds, and its
// answer through the user's window session.
#include "MainDialogsTest.h"

#include "TempDir.h"
#include "win32_system.h"

#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <vector>

using maintest::DialogScript;
using maintest::PeersFixture;

namespace {

namespace fs = std::filesystem;

class SupportFile : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    // The stand-in answers through the user's window session in this device's home; a session
    // never listens to the machine's own bus.
    if (const char *mode = std::getenv("MARVANE_WINDOW_SESSION"))
      m_sessionMode = mode;
    unsetenv("MARVANE_WINDOW_SESSION");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (m_folder.path() / "no-bus").string()).c_str(), 1);
    setenv("MARVANE_DIAGNOSTIC_RECORD", record().c_str(), 1);
    CfrmMain::setProgramFolderForTests(CString(m_folder.str().c_str()));
  }
  void TearDown() override {
    CfrmMain::setProgramFolderForTests(CString());
    unsetenv("MARVANE_DIAGNOSTIC_RECORD");
    unsetenv("MARVANE_DIAGNOSTIC_REPLY");
    if (!m_sessionMode.empty())
      setenv("MARVANE_WINDOW_SESSION", m_sessionMode.c_str(), 1);
    PeersFixture::TearDown();
  }

  bool begin() {
    // Joined before the window exists, so that its handle is one the session knows.
    return win32ui::joinSession() && startClean();
  }
  fs::path record() const { return m_folder.path() / "arguments.txt"; }
  void installTool() { fs::create_symlink(DIAGNOSTIC_STUB_PROGRAM, m_folder.path() / "marvane-diagnostic"); }
  std::vector<std::string> arguments() const {
    std::vector<std::string> lines;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  // The entry's state as the window's update handler leaves it.
  bool commandEnabled() {
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuA(menu, MF_STRING, 3228, "Create Support File");
    m_window->updateMenuItems(menu);
    const UINT state = ::GetMenuState(menu, 3228, MF_BYCOMMAND);
    ::DestroyMenu(menu);
    return (state & (MF_GRAYED | MF_DISABLED)) == 0;
  }
  std::string handleText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(reinterpret_cast<uintptr_t>(m_window->GetSafeHwnd())));
    return text;
  }
  // The command with the question answered Yes and the save dialog answered by `save`.
  void run(std::function<void(HWND)> save) {
    m_yesNoAnswer = IDYES;
    DialogScript script({{"Save Support File", save}});
    m_window->SendMessage(WM_COMMAND, 3228, 0);
    EXPECT_TRUE(script.finished());
  }

  testsupport::TempDir m_folder;
  std::string m_sessionMode;
};

std::string documents() {
  char path[MAX_PATH] = {};
  return ::SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE) ? path : "";
}

// Without the program the entry is disabled; No and a cancelled save dialog start nothing.
TEST_F(SupportFile, NothingStartsWithoutTheUsersYes) {
  ASSERT_TRUE(begin());
  EXPECT_FALSE(commandEnabled());
  installTool();
  EXPECT_TRUE(commandEnabled());

  m_yesNoAnswer = IDNO;
  m_window->SendMessage(WM_COMMAND, 3228, 0);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Create Support File", boxes()[0].caption);
  EXPECT_EQ(0u, boxes()[0].text.find("This option allows you to create a file which a support representative"));
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes()[0].type & (MB_TYPEMASK | MB_ICONMASK));

  std::string folder, name;
  run([&](HWND dialog) {
    char text[MAX_PATH] = {};
    ::SendMessageA(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(text));
    folder = text;
    ::GetDlgItemTextA(dialog, edt1, text, MAX_PATH);
    name = text;
    ::PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(documents(), folder);
  EXPECT_EQ("support.txt", name);
  pump();
  EXPECT_FALSE(fs::exists(record()));
}

// The chosen path reaches the program as one argument exactly as it stands; the program's answer
// comes back as the window's message box.
TEST_F(SupportFile, TheProgramGetsThePathAndItsAnswerShows) {
  ASSERT_TRUE(begin());
  installTool();
  const fs::path folder = m_folder.path() / "my files";
  fs::create_directories(folder);
  const std::string chosen = (folder / "say \"hi\"\\.txt").string();
  const struct {
    const char *reply;
    const char *text;
    UINT icon;
  } cases[] = {{"1", "The Support Information File was successfully created.", MB_ICONINFORMATION},
               {"0", "An error occurred while attempting to create the Support Information File.", MB_ICONERROR}};
  for (const auto &c : cases) {
    fs::remove(record());
    clearBoxes();
    setenv("MARVANE_DIAGNOSTIC_REPLY", c.reply, 1);
    run([&](HWND dialog) {
      ::SetDlgItemTextA(dialog, edt1, chosen.c_str());
      ::PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(pumpUntil([&] { return boxes().size() == 2; })) << c.reply;
    EXPECT_EQ((std::vector<std::string>{"-getinfo", chosen, "-reportwnd", handleText()}), arguments());
    ASSERT_EQ(2u, boxes().size());
    EXPECT_EQ("Support File", boxes()[1].caption);
    EXPECT_EQ(c.text, boxes()[1].text);
    EXPECT_EQ(c.icon, boxes()[1].type & MB_ICONMASK) << c.reply;
  }
}

} // namespace
