// The support file: the question, the save dialog and the diagnostic tool (the stand-in, in a
// process of its own) with its report back to the frame's window; the local addresses' dialog;
// the companions' arguments.
#include "CEFrameCommandsTest.h"

#include "CEResource.h"
#include "GUI_Shared.h"
#include "TempDir.h"
#include "win32_process.h"

#include <chrono>
#include <thread>

namespace {

using cetest::CEFrameCommands;
using cetest::WindowScript;
using cetest::box;
using cetest::postButton;
using cetest::Lines;
using cetest::w;
using guitest::u8;
namespace fs = std::filesystem;

CCEUIContext &context() { return CCEUIContext::instance(); }

// The path reaches the tool as the same one argument whatever it holds.
TEST(CEQuotedArgument, ThePathComesBackWhole) {
  for (const char *path : {"/a b/c.txt", "/say \"hi\"/x.txt", "/ends in\\", "/two\\\\\"q", "plain"}) {
    const std::string line = "tool -getinfo " + u8(quotedArgument(w(path))) + " -reportwnd 0000ABCD";
    EXPECT_EQ((std::vector<std::string>{"tool", "-getinfo", path, "-reportwnd", "0000ABCD"}),
              win32::splitCommandLine(line))
        << path;
  }
}

class CESupportFile : public CEFrameCommands {
protected:
  void SetUp() override {
    CEFrameCommands::SetUp();
    // The stand-in answers through the user's window session in this device's home; a session
    // never listens to the machine's own bus.
    if (const char *mode = std::getenv("MARVANE_WINDOW_SESSION")) m_sessionMode = mode;
    unsetenv("MARVANE_WINDOW_SESSION");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (m_folder.path() / "no-bus").string()).c_str(), 1);
    setenv("MARVANE_DIAGNOSTIC_RECORD", record().c_str(), 1);
    CCEUIContext::setProgramFolderForTests(w(m_folder.str().c_str()));
    // joined before the frame's window exists, so that its handle is one the session knows
    destroyFrame();
    ASSERT_TRUE(win32ui::joinSession());
    RegisterAppMessages(); // the tool's report may come in from the session
    ASSERT_NE(nullptr, createFrame());
  }
  void TearDown() override {
    unsetenv("MARVANE_DIAGNOSTIC_RECORD");
    unsetenv("MARVANE_DIAGNOSTIC_REPLY");
    if (!m_sessionMode.empty()) setenv("MARVANE_WINDOW_SESSION", m_sessionMode.c_str(), 1);
    CEFrameCommands::TearDown();
  }
  fs::path record() const { return m_folder.path() / "arguments.txt"; }
  void installTool() { fs::create_symlink(DIAGNOSTIC_STUB_PROGRAM, m_folder.path() / "marvane-diagnostic"); }
  Lines recorded() {
    Lines lines;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string handleText() const {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(reinterpret_cast<uintptr_t>(m_hwnd)));
    return text;
  }
  static WindowScript::Step save(const char *name, int button = IDOK) {
    return {nullptr, TEXT("Save Support File"), [name, button](HWND dialog) {
              if (button == IDOK) SetWindowText(GetDlgItem(dialog, 1006), w(name));
              postButton(dialog, button);
            }};
  }

  testsupport::TempDir m_folder;
  std::string m_sessionMode;
};

TEST_F(CESupportFile, NoOrACancelledDialogStartNothingAndNoToolDisablesIt) {
  EXPECT_FALSE(state(ID_CE_CREATE_SUPPORT_FILE).enabled);
  installTool();
  EXPECT_TRUE(state(ID_CE_CREATE_SUPPORT_FILE).enabled);
  std::string question;
  {
    WindowScript script({box(TEXT("Create Support File"), IDNO, &question)});
    command(ID_CE_CREATE_SUPPORT_FILE);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ(0u, question.find("This option allows you to create a file which a support representative"));
  EXPECT_EQ(nullptr, FindWindow(nullptr, TEXT("Save Support File"))) << "No opens no dialog";
  {
    WindowScript script({box(TEXT("Create Support File"), IDYES), save("", IDCANCEL)});
    command(ID_CE_CREATE_SUPPORT_FILE);
    EXPECT_TRUE(script.finished());
  }
  for (int i = 0; i < 50; ++i) uihost::pump();
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(CESupportFile, TheToolGetsThePathAndItsAnswerShows) {
  installTool();
  const struct {
    const char *reply;
    const char *text;
  } cases[] = {{"1", "The Support Information File was successfully created."},
               {"0", "An error occurred while attempting to create the Support Information File."}};
  for (const auto &c : cases) {
    setenv("MARVANE_DIAGNOSTIC_REPLY", c.reply, 1);
    fs::remove(record());
    std::string report;
    WindowScript script({box(TEXT("Create Support File"), IDYES), save("my support"),
                         box(TEXT("Support File"), IDOK, &report)});
    command(ID_CE_CREATE_SUPPORT_FILE);
    EXPECT_TRUE(script.runOut()) << c.reply;
    EXPECT_EQ((Lines{"-getinfo", (home.documentsDir() / "my support.txt").string(), "-reportwnd", handleText()}),
              recorded());
    EXPECT_EQ(c.text, report);
  }
}

// -- companions and the local addresses

TEST_F(CEFrameCommands, CompanionsGetOneArgumentEach) {
  const fs::path viewer = recordingProgram("viewer.sh"), explorer = recordingProgram("explorer.sh");
  registerHandler("file", viewer);
  registerHandler("Folder", explorer);
  const fs::path help = installHelp();
  EXPECT_TRUE(state(10046).enabled);
  command(10046);
  EXPECT_EQ(u8(MakeFileUrl(w(help.string().c_str()))) + "\n", arguments(viewer));
  // the same address again once the first viewer has ended: asked while it still decided, it
  // would not start twice
  for (int i = 0; i < 2000 && OpenersDeciding(); ++i) {
    uihost::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(OpenersDeciding());
  send(WM_HELP, 0);
  EXPECT_EQ(u8(MakeFileUrl(w(help.string().c_str()))) + "\n", arguments(viewer));

  const fs::path received = home.path() / "my files; rm -rf x";
  fs::create_directories(received);
  m_fakes->receiveFolder = win32::toUtf16(received.string());
  command(ID_CE_OPEN_RECEIVED_FILES);
  EXPECT_EQ(received.string() + "\n", arguments(explorer));
  // a folder the service cannot give: nothing starts
  m_fakes->receiveFolder.clear();
  command(ID_CE_OPEN_RECEIVED_FILES);
  EXPECT_EQ("", arguments(explorer, 300));

  command(ID_CE_OPEN_LOG_FOLDER);
  EXPECT_EQ(u8(context().getLogFolder()) + "\n", arguments(explorer));
}

TEST_F(CEFrameCommands, ACompanionThatCannotStartShowsTheBox) {
  const fs::path help = installHelp();
  registerHandler("file", home.path() / "missing-viewer");
  std::string shown;
  WindowScript script({box(TEXT("Marvane"), IDOK, &shown)});
  command(10046);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ("The help viewer could not be started.", shown);
}

// The desktop's opener that gives up only after seconds (no program for the folder): the command
// returns at once, the window goes on, and the box comes once the opener has ended with its
// failure.
TEST_F(CEFrameCommands, AnOpenerThatFailsAfterSecondsShowsTheBox) {
  const fs::path bin = home.path() / "bin", ended = home.path() / "opener-ended";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nsleep 4\ntouch '" << ended.string() << "'\nexit 3\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char *path = std::getenv("PATH");
  const std::string savedPath = path != nullptr ? path : "/usr/bin:/bin";
  ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
  const fs::path received = home.path() / "received";
  fs::create_directories(received);
  m_fakes->receiveFolder = win32::toUtf16(received.string());

  std::string shown;
  WindowScript script({box(TEXT("Marvane"), IDOK, &shown)});
  command(ID_CE_OPEN_RECEIVED_FILES);
  EXPECT_FALSE(fs::exists(ended)) << "the window waited for the opener";
  EXPECT_FALSE(script.finished()) << "the box came before the opener ended";
  EXPECT_TRUE(script.runOut(std::chrono::seconds(60)));
  EXPECT_TRUE(fs::exists(ended));
  EXPECT_EQ("The file manager could not be started.", shown);
  ::setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(CEFrameCommands, TheLocalAddressesOrTheLineForNone) {
  context().m_bRemoteConnect = true;
  const struct {
    std::vector<std::u16string> addresses;
    Lines shown;
  } cases[] = {{{}, {"No IP Address Found"}}, {{u"10.0.0.7", u"fe80::1"}, {"10.0.0.7", "fe80::1"}}};
  for (const auto &c : cases) {
    m_fakes->localAddresses = c.addresses;
    Lines shown;
    WindowScript script({{nullptr, TEXT("Local IP Address"), [&](HWND dialog) {
                            HWND list = GetDlgItem(dialog, IDC_CE_ADDRESS_LIST);
                            for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
                              TCHAR text[160] = {};
                              SendMessage(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
                              shown.push_back(u8(CString(text)));
                            }
                            postButton(dialog, IDOK);
                          }}});
    command(ID_CE_DISPLAY_IP_ADDRESS);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(c.shown, shown);
  }
}

} // namespace
