// marvane-desktop as users run it, on a private X display with the user's keys played: its first
// run, the About box, the exit question, Generate New Certificate and the Security options, the
// sticky note, the chat window and the file dialog as real windows, Help and folders without an
// opener, the pointer's shapes as the display shows them, a broken install and a missing display. Each step leaves a screenshot in build/screenshots. Without Xvfb or xdotool
// the display tests skip and say why.
#include "DesktopSession.h"
#include "SessionBus.h"
#include "XProperties.h"
// last: the X library's names are macros
#include "DisplayCursor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using testsupport::DesktopSession;
using testsupport::DeviceHost;
using testsupport::VirtualDisplay;

// The options sheet, from its top left corner: its page list's Security row, the Security page's
// two radio buttons (the middle of their circles) and OK.
constexpr int kPageListX = 30, kSecurityRowY = 153, kRadioX = 192, kHighSecurityY = 147, kDynamicSecurityY = 230,
              kOkX = 198, kOkY = 404;

// The Sticky Note's Message field: a point in it, from the window's top left corner.
constexpr int kMessageX = 90, kMessageY = 160;

class DesktopProgram : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string why = m_session.unavailable();
    if (!why.empty())
      GTEST_SKIP() << why;
  }
  void TearDown() override { m_session.stop(); }

  const VirtualDisplay &display() const { return m_session.display(); }

  // A click at a point of a window, from its top left corner.
  bool clickIn(unsigned long window, int x, int y) const {
    int left = 0, top = 0;
    return display().position(window, left, top) &&
           display().xdotool("mousemove " + std::to_string(left + x) + " " + std::to_string(top + y) + " click 1");
  }
  // Whether the Security page's radio button on that row shows its dot (dark pixels in the middle
  // of its circle).
  bool radioChecked(unsigned long options, int y) const {
    int left = 0, top = 0;
    if (!display().position(options, left, top))
      return false;
    int dark = 0;
    for (uint32_t p : testsupport::XProperties(display().display()).pixels(left + kRadioX - 2, top + y - 2, 5, 5))
      dark += (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) < 3 * 80;
    return dark >= 4;
  }

  DesktopSession m_session;
};

// The certificate dialog offers the name the first-run dialog took: Enter alone makes the
// certificate in that name.
TEST_F(DesktopProgram, AFirstRunAsksForTheUserAndTheCertificateThenNamesThem) {
  DeviceHost &program = m_session.start(m_session.installed());
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org", "desktop", false);
  ASSERT_NE(0u, main);
  EXPECT_EQ(DesktopSession::kProgramName, display().nameOf(main));
  m_session.screenshot("desktop-3-main-window");
  EXPECT_NE(std::string::npos, m_session.certificateSubject().find("/CN=Anna Lind/")) << m_session.certificateSubject();

  // Help, About: the brand's picture whole, with the version in its corner.
  const unsigned long about = m_session.menuCommand(main, "h a");
  ASSERT_NE(0u, about) << program.errors();
  EXPECT_EQ("About", display().nameOf(about));
  int width = 0, height = 0;
  ASSERT_TRUE(display().size(about, width, height));
  EXPECT_LE(225, width);
  EXPECT_LE(151, height);
  m_session.screenshot("desktop-4-about");
  ASSERT_TRUE(display().key("Escape"));
  EXPECT_TRUE(m_session.focusReturnsTo(main));

  // Standard output carries nothing of the program.
  EXPECT_TRUE(program.lines().empty()) << program.transcript();
}

// With a tool registered on the automation object the exit asks first; the box is a real one.
TEST_F(DesktopProgram, FileExitAsksWhileAToolIsInNoKeepsTheClientAndYesEndsIt) {
  testsupport::SessionBus bus(m_session.home().str());
  ASSERT_TRUE(bus.start()) << bus.error();
  {
    DeviceHost registration(m_session.installed({bus.addressVariable()}, {"-RegServer"}));
    ASSERT_TRUE(registration.waitForExit()) << registration.errors();
  }
  DeviceHost &program = m_session.start(m_session.installed({bus.addressVariable()}));
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);

  std::unique_ptr<DeviceHost> tool = m_session.connectedTool(bus.addressVariable());
  ASSERT_NE(nullptr, tool);
  ASSERT_EQ(0u, tool->command("register Probe", "register ").rfind("register 0x00000000 ", 0)) << tool->transcript();

  unsigned long question = m_session.menuCommand(main, "f x");
  ASSERT_NE(0u, question) << "no exit question\n" << program.errors();
  EXPECT_EQ(DesktopSession::kProgramName, display().nameOf(question));
  m_session.screenshot("desktop-5-exit-question");
  ASSERT_TRUE(display().key("n"));
  EXPECT_TRUE(m_session.focusReturnsTo(main));
  EXPECT_FALSE(program.waitForExit(std::chrono::seconds(2))) << "No ended the client";

  question = m_session.menuCommand(main, "f x");
  ASSERT_NE(0u, question) << "no exit question the second time\n" << program.errors();
  ASSERT_TRUE(display().key("y"));
  ASSERT_TRUE(program.waitForExit(std::chrono::seconds(60))) << program.errors();
  EXPECT_EQ(0, program.exitCode()) << program.errors();
  tool->killNow();
}

// Manage, Security, Generate New Certificate: the question, then the dialog; Cancel changes nothing.
// Options, Security shows the mode stored: a click on it asks nothing, a click on the other asks
// for a restart and is stored by OK.
TEST_F(DesktopProgram, SecurityCommandsMakeCertificatesAndTheOptionsShowTheStoredMode) {
  DeviceHost &program = m_session.start(m_session.installed());
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return !m_session.certificateSubject().empty(); },
                                        std::chrono::seconds(30)));
  const std::string first = m_session.certificateSubject();

  unsigned long question = m_session.menuCommand(main, "m s g");
  ASSERT_NE(0u, question) << "no question\n" << program.errors();
  EXPECT_EQ("Generate New Certificate", display().nameOf(question));
  ASSERT_TRUE(display().key("y"));
  ASSERT_NE(0u, display().waitForFocus(DesktopSession::kNewCertificateCaption)) << program.errors();
  m_session.replaceText("Bo Berg");
  display().key("Tab");
  m_session.replaceText("bo-laptop");
  m_session.screenshot("desktop-6-generate-certificate");
  ASSERT_TRUE(display().key("Return"));
  EXPECT_TRUE(m_session.focusReturnsTo(main));
  std::string renewed;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] { return (renewed = m_session.certificateSubject()).find("/CN=Bo Berg/") != std::string::npos; },
      std::chrono::seconds(60)))
      << "before: " << first << ", after: " << renewed;
  EXPECT_NE(std::string::npos, renewed.find("/OU=bo-laptop/")) << renewed;

  question = m_session.menuCommand(main, "m s g");
  ASSERT_NE(0u, question) << program.errors();
  ASSERT_TRUE(display().key("y"));
  ASSERT_NE(0u, display().waitForFocus(DesktopSession::kNewCertificateCaption)) << program.errors();
  m_session.replaceText("Carl Cox");
  ASSERT_TRUE(display().key("Escape"));
  EXPECT_TRUE(m_session.focusReturnsTo(main));
  EXPECT_EQ(renewed, m_session.certificateSubject());


  // Options, Security: the mode stored shows checked, clicking it asks nothing; the other mode
  // asks for a restart, and after OK it is the one shown checked
  struct Mode {
    const char *name;
    int other;
  };
  const Mode modes[] = {{"Dynamic Security", kHighSecurityY}, {"High Security", kDynamicSecurityY}};
  int modeY = kDynamicSecurityY;
  for (const Mode &mode : modes) {
    SCOPED_TRACE(mode.name);
    const unsigned long options = m_session.menuCommand(main, "m o");
    ASSERT_NE(0u, options) << program.errors();
    ASSERT_TRUE(clickIn(options, kPageListX, kSecurityRowY));
    EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return radioChecked(options, modeY); }, std::chrono::seconds(20)))
        << "the stored mode is not shown checked";
    EXPECT_FALSE(radioChecked(options, mode.other));
    m_session.screenshot(std::string("desktop-16-security-") + (modeY == kHighSecurityY ? "high" : "dynamic"));
    ASSERT_TRUE(clickIn(options, kRadioX, modeY));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(options, display().focused()) << "the mode in force asked: " << display().nameOf(display().focused());
    ASSERT_TRUE(clickIn(options, kRadioX, mode.other));
    const unsigned long restart = display().waitForFocus("Enable Security");
    ASSERT_NE(0u, restart) << "no restart question; the focus is on " << display().nameOf(display().focused());
    ASSERT_TRUE(display().key("Return"));
    ASSERT_TRUE(m_session.focusReturnsTo(options));
    EXPECT_TRUE(radioChecked(options, mode.other));
    ASSERT_TRUE(clickIn(options, kOkX, kOkY));
    ASSERT_TRUE(display().waitUntilGone(options)) << "OK left the options open";
    ASSERT_TRUE(m_session.focusReturnsTo(main));
    modeY = mode.other;
  }
}

// The windows a user meets first, each shown on the display with the focus: the sticky note and
// the chat window (no one chosen yet), then Export My Certificate's file dialog, which saves the
// certificate under the name typed.
TEST_F(DesktopProgram, TheStickyNoteChatAndFileDialogShowOnTheDisplay) {
  DeviceHost &program = m_session.start(m_session.installed());
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return !m_session.certificateSubject().empty(); },
                                        std::chrono::seconds(30)));

  struct Step {
    const char *letters, *shot;
  };
  // Actions: Send Sticky Note is the first item, Chat has its letter
  for (const Step &step : {Step{"a Return", "desktop-9-sticky-note"}, Step{"a c", "desktop-10-chat"}}) {
    SCOPED_TRACE(step.shot);
    unsigned long window = m_session.menuCommand(main, step.letters);
    ASSERT_NE(0u, window) << program.errors();
    if (display().nameOf(window) == "Set Chat Subject") { // the chat asks for its subject first
      m_session.replaceText("Lunch, plans");
      ASSERT_TRUE(display().key("Return"));
      // the question is the main window's: the focus may pass by it on the way to the chat
      window = display().waitForFocusAway({window, main});
      ASSERT_NE(0u, window) << program.errors();
    }
    EXPECT_EQ(1u, display().windowsNamed(display().nameOf(window)).size()) << "not on show: " << display().nameOf(window);
    int width = 0, height = 0;
    ASSERT_TRUE(display().size(window, width, height));
    EXPECT_LE(200, width);
    EXPECT_LE(150, height);
    m_session.screenshot(step.shot);
    ASSERT_TRUE(display().key("alt+F4"));
    EXPECT_TRUE(m_session.focusReturnsTo(main));
  }

  const unsigned long dialog = m_session.menuCommand(main, "m s e");
  ASSERT_NE(0u, dialog) << program.errors();
  EXPECT_EQ("Export My Certificate", display().nameOf(dialog));
  EXPECT_EQ(1u, display().windowsNamed("Export My Certificate").size());
  m_session.replaceText("exported");
  m_session.screenshot("desktop-11-file-dialog");
  ASSERT_TRUE(display().key("Return"));
  // the dialog may hand the focus back to the main window before the word comes
  const unsigned long done = display().waitForFocusAway({dialog, main});
  EXPECT_EQ("Export My Certificate", display().nameOf(done)) << "no word that the export was done";
  ASSERT_TRUE(display().key("Return"));
  EXPECT_TRUE(m_session.focusReturnsTo(main));
  std::filesystem::path exported;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(
           m_session.home().path(), std::filesystem::directory_options::skip_permission_denied))
    if (entry.path().filename() == "exported.cer")
      exported = entry.path();
  std::string listing;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(
           m_session.home().path(), std::filesystem::directory_options::skip_permission_denied))
    listing += entry.path().string() + "\n";
  ASSERT_FALSE(exported.empty()) << "no exported.cer below the home\n" << listing << program.errors();
  EXPECT_GT(std::filesystem::file_size(exported), 0u);
}

// Without a program that opens pages or folders (the desktop's opener, as a machine without a
// browser or file manager has it, finds none) Help Topics, Open My Received Files and Open My
// Shared Folder say so in a box instead of doing nothing, the folders' boxes named after the
// folder; Online Tutorial without a web site says that the page is not available.
TEST_F(DesktopProgram, HelpAndFoldersWithoutAnOpenerSaySoInABox) {
  testsupport::TempDir bin;
  const std::filesystem::path opener = bin.path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const char *path = getenv("PATH");
  DeviceHost::Options options =
      m_session.installed({"PATH=" + bin.str() + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
  options.installFiles.push_back({"help.htm", "<html><body>Help</body></html>"});
  // a shared folder kept from an earlier session
  testsupport::TempDir shared;
  for (auto &file : options.installFiles)
    if (file.first == "marvane.ini")
      file.second += "[General]\nSharedFolder=" + shared.str() + "\n[/General]\n";
  DeviceHost &program = m_session.start(options);
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  const std::string receivedEnd = " Received Files";
  struct Case {
    const char *letters;
    std::string caption;
    const char *shot;
  } cases[] = {{"h h", "Error opening help file", "desktop-12-help-without-browser"},
               {"h t", "Page Not Available", "desktop-13-tutorial-without-web-site"},
               {"f r", receivedEnd, "desktop-14-received-files-without-opener"},
               {"f f", shared.str(), "desktop-15-shared-folder-without-opener"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.letters);
    const unsigned long box = m_session.menuCommand(main, c.letters);
    ASSERT_NE(0u, box) << program.errors();
    const std::string caption = display().nameOf(box);
    if (c.caption == receivedEnd) // the receive folder below the device's home
      EXPECT_TRUE(caption.size() > receivedEnd.size() && caption[0] == '/' &&
                  caption.compare(caption.size() - receivedEnd.size(), receivedEnd.size(), receivedEnd) == 0)
          << caption;
    else
      EXPECT_EQ(c.caption, caption);
    m_session.screenshot(c.shot);
    ASSERT_TRUE(display().key("Return"));
    EXPECT_TRUE(m_session.focusReturnsTo(main));
  }
}

// A folder opener repeated while the first still decides: the desktop's opener takes seconds to
// find that nothing opens folders here, and Open My Shared Folder is given three times meanwhile.
// One opener starts, and one box names the folder once it has given up.
TEST_F(DesktopProgram, TheFolderOpenerRepeatedStartsOneOpenerAndOneBoxNamesTheFolder) {
  testsupport::TempDir bin, shared;
  const std::filesystem::path started = bin.path() / "started";
  const std::filesystem::path opener = bin.path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << started.string()
                        << "'\nsleep 5\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const char *path = getenv("PATH");
  DeviceHost::Options options =
      m_session.installed({"PATH=" + bin.str() + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
  for (auto &file : options.installFiles)
    if (file.first == "marvane.ini")
      file.second += "[General]\nSharedFolder=" + shared.str() + "\n[/General]\n";
  DeviceHost &program = m_session.start(options);
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  for (int click = 0; click < 3; ++click) {
    ASSERT_TRUE(display().key("alt"));
    ASSERT_TRUE(display().key("f f"));
  }
  const unsigned long box = display().waitForFocus(shared.str());
  ASSERT_NE(0u, box) << "no box named after the folder; the focus is on " << display().nameOf(display().focused())
                     << "\n" << program.errors();
  m_session.screenshot("desktop-16-shared-folder-opener-repeated");
  ASSERT_TRUE(display().key("Return"));
  ASSERT_TRUE(m_session.focusReturnsTo(main));
  // no other box comes, and the opener ran once
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_TRUE(display().windowsNamed(shared.str()).empty()) << "a second box";
  EXPECT_EQ(main, display().focused()) << display().nameOf(display().focused());
  std::ifstream record(started);
  EXPECT_EQ(shared.str() + "\n", std::string(std::istreambuf_iterator<char>(record), {}));
}

// The pointer's shape as the display shows it, not as the program believes it: the arrow over the
// main window; the wait cursor there while the desktop's opener decides on Open My Shared Folder
// (it takes seconds to give up here), without the pointer moving and as it moves; the arrow again
// once the opener gave up and its box is answered; the I-beam over the Sticky Note's text field.
TEST_F(DesktopProgram, TheDisplayShowsTheWaitCursor) {
  testsupport::TempDir bin, shared;
  const std::filesystem::path opener = bin.path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nsleep 4\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const char *path = getenv("PATH");
  DeviceHost::Options options =
      m_session.installed({"PATH=" + bin.str() + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
  for (auto &file : options.installFiles)
    if (file.first == "marvane.ini")
      file.second += "[General]\nSharedFolder=" + shared.str() + "\n[/General]\n";
  DeviceHost &program = m_session.start(options);
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  testsupport::DisplayCursor cursor(display().display());
  if (!cursor.unavailable().empty())
    GTEST_SKIP() << cursor.unavailable();
  using Shape = testsupport::DisplayCursor::Shape;
  std::string seen;
  auto shows = [&](Shape shape) {
    return VirtualDisplay::waitUntil([&] { return cursor.shown(&seen) == shape; }, std::chrono::seconds(3));
  };
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(display().position(main, x, y) && display().size(main, width, height));
  const std::string inMain = std::to_string(x + width / 2) + " " + std::to_string(y + height / 2);
  const std::string besideIt = std::to_string(x + width / 2 + 3) + " " + std::to_string(y + height / 2 + 3);
  ASSERT_TRUE(display().xdotool("mousemove " + inMain));
  EXPECT_TRUE(shows(Shape::Arrow)) << "over the main window the display shows " << seen;

  ASSERT_TRUE(display().key("alt"));
  ASSERT_TRUE(display().key("f f"));
  EXPECT_TRUE(shows(Shape::Wait)) << "while the opener decides the display shows " << seen;
  m_session.screenshot("desktop-17-wait-cursor");
  ASSERT_TRUE(display().xdotool("mousemove " + besideIt));
  EXPECT_TRUE(shows(Shape::Wait)) << "moved while the opener decides, the display shows " << seen;
  const unsigned long box = display().waitForFocus(shared.str());
  ASSERT_NE(0u, box) << "no box named after the folder; the focus is on " << display().nameOf(display().focused())
                     << "\n" << program.errors();
  ASSERT_TRUE(display().key("Return"));
  ASSERT_TRUE(m_session.focusReturnsTo(main));
  ASSERT_TRUE(display().xdotool("mousemove " + inMain));
  EXPECT_TRUE(shows(Shape::Arrow)) << "after the opener the display shows " << seen;

  // Actions: Send Sticky Note is the first item
  const unsigned long note = m_session.menuCommand(main, "a Return");
  ASSERT_NE(0u, note) << program.errors();
  ASSERT_TRUE(display().position(note, x, y));
  ASSERT_TRUE(display().xdotool("mousemove " + std::to_string(x + kMessageX) + " " + std::to_string(y + kMessageY)));
  EXPECT_TRUE(shows(Shape::IBeam)) << "over the Sticky Note's text the display shows " << seen;
  ASSERT_TRUE(display().key("alt+F4"));
  EXPECT_TRUE(m_session.focusReturnsTo(main));
}

// A broken install: the brand library is missing. The program says so in a box and ends.
TEST_F(DesktopProgram, WithoutItsBrandLibraryTheProgramSaysSoAndEnds) {
  DeviceHost::Options options = m_session.installed();
  options.leftOut = {"MarvaneBrand.so"};
  DeviceHost &program = m_session.start(options);
  ASSERT_NE(0u, display().waitForFocus(DesktopSession::kProgramName)) << program.errors();
  m_session.screenshot("desktop-7-no-brand-library");
  ASSERT_TRUE(display().key("Return"));
  ASSERT_TRUE(program.waitForExit(std::chrono::seconds(60))) << program.errors();
}

// The X server dies under the running client: the client ends as at the end of the session, so
// the main window's place is kept, says so in one line on the standard error and ends with 1,
// never with an abort.
TEST_F(DesktopProgram, WhenItsDisplayGoesAwayItSavesAsAtTheSessionsEndAndSaysSo) {
  DeviceHost &program = m_session.start(m_session.installed());
  const unsigned long main = m_session.firstRun("Anna Lind", "anna@example.org");
  ASSERT_NE(0u, main);
  int x = 0, y = 0;
  ASSERT_TRUE(display().position(main, x, y));
  EXPECT_NE(std::to_string(x), m_session.storedPreference("MainWndLeft")) << "kept before the end";

  m_session.endDisplay();
  ASSERT_TRUE(program.waitForExit(std::chrono::seconds(60))) << program.errors();
  EXPECT_EQ(1, program.exitCode()) << program.errors();
  const std::string errors = program.errors();
  const std::string line = "the X display " + display().display() + " went away; the client ended as at the end of the session\n";
  EXPECT_NE(std::string::npos, errors.find(line)) << errors;
  EXPECT_EQ(errors.find(line), errors.rfind(line)) << errors;
  EXPECT_EQ(std::string::npos, errors.find("terminate called")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("X11 connection broke")) << errors;
  EXPECT_EQ(std::to_string(x), m_session.storedPreference("MainWndLeft"));
  EXPECT_EQ(std::to_string(y), m_session.storedPreference("MainWndTop"));
}

// No display at all: a clear line on the standard error and exit code 1, never a crash.
TEST(DesktopProgramWithoutDisplay, SaysSoOnTheStandardErrorAndEndsWithOne) {
  testsupport::TempDir home;
  DeviceHost::Options options;
  options.program = DESKTOP_PROGRAM;
  options.programName = "marvane-desktop";
  options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
  options.sharedHome = home.str();
  options.environment = {"DISPLAY=", "QT_QPA_PLATFORM="};
  DeviceHost program(options);
  ASSERT_TRUE(program.waitForExit(std::chrono::seconds(60)));
  EXPECT_EQ(1, program.exitCode());
  EXPECT_NE(std::string::npos, program.errors().find("no display")) << program.errors();
  EXPECT_TRUE(program.lines().empty()) << program.transcript();
}

} // namespace
