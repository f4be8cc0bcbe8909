// "Create Support File" with the diagnostic program's stand-in as a second process: the
// questions before it starts, the command line it gets whatever the chosen path holds, and its
// answer through the user's window session.
#include "MainDialogsTest.h"

#include "CAppEngine.h"
#include "MmsPeerInfo.h"
#include "TempDir.h"
#include "win32_system.h"

#include <commdlg.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char **environ;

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

// Another program of the same user posts and sends each of the client's own messages, with
// parameters that look like addresses, to every window of the client: the window layer refuses
// them all, and the client goes on. Only the declared ones (another copy's number question, the
// diagnostic program's report) are taken.
TEST_F(SupportFile, AnotherProgramsMessagesAreRefusedAndTheClientLives) {
  setPreference("CHS", "CHS_PromptForSubject", "0"); // the chat opens without asking for a subject
  ASSERT_TRUE(begin());
  mmstest::PeerInfo info;
  info.friendly = "Ann";
  info.serviceVersions[LUM_VREN_EServiceIds_CHS] = {1, 0};
  const LUM_VREN_HUid ann = peer(info);
  ASSERT_TRUE(waitForUser(ann));
  CUserInfoList users;
  CUserInfo user;
  user.m_nUserId = int(ann);
  user.m_strName = "Ann";
  users.AddTail(user);
  m_engine->startChat(users, -2, CString(), 0, 0);
  pump();
  HWND chat = ::FindWindowA(nullptr, "Chat");
  ASSERT_NE(nullptr, chat);

  std::vector<std::string> names;
  for (int row = 0; row < EEngineMessage_COUNT; ++row)
    if (std::string(CAppEngine::messageName(row)) != "WM_QUILLFEN_CHECK")
      names.push_back(CAppEngine::messageName(row));
  for (const char *name : {"WM_HUXLST_DROPFILES", "WM_HUX_DROPVCARD", "WM_NEB_FILTERSHOWMENU", "WM_NEB_HYPERLINK",
                           "WM_NEB_MAXNETWORKLENGTH", "WM_NEB_NETWORKCHANGE", "WM_NEB_NETWORKCOMMAND",
                           "WM_DRAWFRM_CLOSE", "WM_DRAWFRM_CONTENT", "WM_DRAWFRM_SEND", "WM_BEGINSTROKE",
                           "WM_ENDSTROKE", "WM_CALVIEWER_COMMAND", "WM_CERTVIEWER_COMMAND", "WM_SECURITYDLG_COMMAND",
                           "WM_SECURITYPAGER_COMMAND", "_NEB_WM_LEKILLFOCUS", "_NEB_WM_MCLEKEYSTROKES",
                           "_NEB_WM_MCLEKILLFOCUS"})
    names.push_back(name);

  const std::string output = (m_folder.path() / "flood.txt").string();
  std::vector<std::string> arguments{WM_SESSION_PEER_PATH, "flood", std::to_string(::getpid())};
  arguments.insert(arguments.end(), names.begin(), names.end());
  arguments.push_back("WM_QUILLFEN_CHECK");
  std::vector<char *> argv;
  for (std::string &argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ));
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  // the sends wait for this thread's windows: serve them until the program ends (each send a
  // round trip, slow under the sanitizers on a busy machine)
  EXPECT_TRUE(pumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(120)));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  pump();

  std::ifstream in(output);
  std::string name, last;
  size_t windows = 0;
  int posted = 0, answered = 0, refused = 0, lines = 0;
  while (in >> name && name != "done") {
    ASSERT_TRUE(in >> windows >> posted >> answered >> refused);
    EXPECT_GE(windows, 3u) << "the engine, main and chat windows";
    if (name == "WM_QUILLFEN_CHECK") {
      EXPECT_EQ(int(windows), answered) << "another copy may still ask for this copy's number";
    } else {
      EXPECT_EQ(0, posted) << name;
      EXPECT_EQ(0, answered) << name;
      EXPECT_EQ(int(2 * windows), refused) << name;
    }
    ++lines;
  }
  EXPECT_EQ(int(names.size()) + 1, lines);
  EXPECT_TRUE(::IsWindow(chat));
  EXPECT_TRUE(::IsWindow(m_window->GetSafeHwnd()));
  EXPECT_TRUE(boxes().empty());
  section("CHS").deletePreference("CHS_PromptForSubject");
}

} // namespace
