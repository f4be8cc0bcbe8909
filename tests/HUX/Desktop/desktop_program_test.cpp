// marvane-desktop as users run it: installed in a folder of its own with its services
// registered, on a private X display, with the user's keys played through XTest. Its first run,
// its exit question and Generate New Certificate show as real windows; each step leaves a
// screenshot in build/screenshots. Without Xvfb or xdotool the tests skip and say why.
#include "DeviceHost.h"
#include "SessionBus.h"
#include "TempDir.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using testsupport::DeviceHost;
using testsupport::VirtualDisplay;

const char kFreePorts[] = "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n";
const char kProgramName[] = "Marvane Workgroup";
const char kNewCertificateCaption[] = "Generate Security Certificate";
const std::vector<std::string> kServices = {"LUM_MMS.so", "NEB_VREN.so", "LUM_IMS.so", "LUM_CHS.so",
                                            "LUM_FTS.so", "NEB_PSS.so",  "NEB_PDS.so", "NEB_WBS.so",
                                            "NEB_DBG.so", "NEB_PIM_OUTLOOK.so"};

std::string fileText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The subject of the device's own certificate ("local.cer" below the home), empty without one.
std::string certificateSubject(const std::filesystem::path &home) {
  namespace fs = std::filesystem;
  for (const auto &entry : fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied)) {
    if (entry.path().filename() != "local.cer")
      continue;
    const std::string bytes = fileText(entry.path());
    BIO *in = BIO_new_mem_buf(bytes.data(), int(bytes.size()));
    X509 *certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    if (certificate == nullptr) {
      const unsigned char *der = reinterpret_cast<const unsigned char *>(bytes.data());
      certificate = d2i_X509(nullptr, &der, long(bytes.size()));
    }
    if (certificate == nullptr)
      return "(unreadable " + entry.path().string() + ")";
    char line[512] = {};
    X509_NAME_oneline(X509_get_subject_name(certificate), line, sizeof line);
    X509_free(certificate);
    return line;
  }
  return std::string();
}

class DesktopProgram : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_display.ok())
      GTEST_SKIP() << m_display.why() << ": the program on a display is not tested";
    std::string why;
    if (!m_display.canType(why))
      GTEST_SKIP() << why;
  }

  // The program installed with its libraries and services, on the display.
  DeviceHost::Options installed(const std::vector<std::string> &environment = {},
                                const std::vector<std::string> &arguments = {}) {
    DeviceHost::Options options;
    options.program = DESKTOP_PROGRAM;
    options.programName = "marvane-desktop";
    options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
    options.withProvider = true;
    options.provider = PROVIDER_LIBRARY;
    options.providerName = "NEB_SEC_Rel.so";
    options.installFiles = {{"marvane.ini", kFreePorts}};
    options.installLinks = {{"scheme", std::string(SERVICE_LIBRARY_DIR) + "/scheme"}};
    options.sharedHome = m_home.str();
    options.registrar = REGSVR32_PROGRAM;
    options.servers = kServices;
    // Never the machine's own buses.
    options.environment = {"DISPLAY=" + m_display.display(), "QT_QPA_PLATFORM=xcb",
                           "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus",
                           "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/marvane-test-bus"};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.arguments = arguments;
    return options;
  }
  DeviceHost &start(const DeviceHost::Options &options) {
    m_program = std::make_unique<DeviceHost>(options);
    EXPECT_TRUE(m_program->registered());
    return *m_program;
  }
  DeviceHost &start() { return start(installed()); }

  void TearDown() override {
    if (m_program != nullptr)
      m_program->killNow();
  }

  void screenshot(const std::string &name) {
    EXPECT_TRUE(m_display.screenshot(std::filesystem::path(SCREENSHOT_DIR) / (name + ".png"))) << name;
  }

  // Types over whatever the focused box held.
  void replaceText(const std::string &text) {
    ASSERT_TRUE(m_display.key("ctrl+Home shift+ctrl+End"));
    ASSERT_TRUE(m_display.type(text));
  }

  // The first-run dialog answered with the name and e-mail, then the new certificate named after
  // the user: the main window has the focus afterwards (its id is returned). The dialog and the
  // main window share the program's name as caption: the dialog is the newer window.
  unsigned long firstRun(const std::string &name, const std::string &email, const std::string &shots) {
    unsigned long main = 0, dialog = 0;
    VirtualDisplay::waitUntil(
        [&] {
          std::vector<unsigned long> named = m_display.windowsNamed(kProgramName);
          if (named.size() < 2)
            return false;
          main = named.front();
          dialog = named.back();
          return m_display.focused() == dialog;
        },
        std::chrono::seconds(60));
    EXPECT_NE(0u, dialog) << "no first-run dialog\n" << m_program->errors();
    if (dialog == 0)
      return 0;
    replaceText(name);
    m_display.key("Tab");
    replaceText(email);
    if (!shots.empty())
      screenshot(shots + "-1-first-run");
    m_display.key("Return");
    unsigned long certificate = m_display.waitForFocus(kNewCertificateCaption);
    EXPECT_NE(0u, certificate) << "no certificate dialog\n" << m_program->errors();
    if (certificate == 0)
      return 0;
    replaceText(name);
    if (!shots.empty())
      screenshot(shots + "-2-new-certificate");
    m_display.key("Return");
    EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return m_display.focused() == main; }, std::chrono::seconds(60)))
        << "the main window did not come back\n" << m_program->errors();
    return main;
  }

  // The menu command reached with these keys from the main window: a new window takes the focus.
  // Alt alone enters the menu bar, then each letter is a mnemonic.
  unsigned long menuCommand(unsigned long main, const std::string &letters) {
    EXPECT_TRUE(m_display.key("alt"));
    EXPECT_TRUE(m_display.key(letters));
    return m_display.waitForFocusAway(main);
  }

  VirtualDisplay m_display{"1024x768x24"};
  testsupport::TempDir m_home;
  std::unique_ptr<DeviceHost> m_program;
};

TEST_F(DesktopProgram, AFirstRunAsksForTheUserAndTheCertificateThenNamesThem) {
  DeviceHost &program = start();
  unsigned long main = firstRun("Anna Lind", "anna@example.org", "desktop");
  ASSERT_NE(0u, main);
  EXPECT_EQ(kProgramName, m_display.nameOf(main));
  screenshot("desktop-3-main-window");
  // Help, About: the brand's picture whole, with the version in its corner.
  const unsigned long about = menuCommand(main, "h a");
  ASSERT_NE(0u, about) << program.errors();
  EXPECT_EQ("About", m_display.nameOf(about));
  int width = 0, height = 0;
  ASSERT_TRUE(m_display.size(about, width, height));
  EXPECT_LE(340, width);
  EXPECT_LE(170, height);
  screenshot("desktop-4-about");
  ASSERT_TRUE(m_display.key("Escape"));
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return m_display.focused() == main; }, std::chrono::seconds(30)));
  EXPECT_NE(std::string::npos, certificateSubject(m_home.path()).find("Anna Lind")) << certificateSubject(m_home.path());
  // Standard output carries nothing of the program.
  EXPECT_TRUE(program.lines().empty()) << program.transcript();
}

// With a tool registered on the automation object the exit asks first; the box is a real one.
TEST_F(DesktopProgram, FileExitAsksWhileAToolIsInNoKeepsTheClientAndYesEndsIt) {
  testsupport::SessionBus bus(m_home.str());
  ASSERT_TRUE(bus.start()) << bus.error();
  {
    DeviceHost registration(installed({bus.addressVariable()}, {"-RegServer"}));
    ASSERT_TRUE(registration.waitForExit()) << registration.errors();
  }
  DeviceHost &program = start(installed({bus.addressVariable()}));
  const unsigned long main = firstRun("Anna Lind", "anna@example.org", "");
  ASSERT_NE(0u, main);

  DeviceHost::Options toolOptions;
  toolOptions.program = TOOL_PROGRAM;
  toolOptions.programName = "marvane_test_tool";
  toolOptions.linkLibrariesOf = SERVICE_LIBRARY_DIR;
  toolOptions.sharedHome = m_home.str();
  toolOptions.environment = {bus.addressVariable()};
  DeviceHost tool(toolOptions);
  ASSERT_TRUE(tool.waitForLine("ready")) << tool.errors();
  ASSERT_TRUE(tool.until([&] { return tool.command("connect", "connect ") == "connect 0x00000000"; }))
      << tool.transcript() << tool.errors();
  ASSERT_EQ(0u, tool.command("register Probe", "register ").rfind("register 0x00000000 ", 0)) << tool.transcript();

  unsigned long question = menuCommand(main, "f x");
  ASSERT_NE(0u, question) << "no exit question\n" << program.errors();
  EXPECT_EQ(kProgramName, m_display.nameOf(question));
  screenshot("desktop-5-exit-question");
  ASSERT_TRUE(m_display.key("n"));
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return m_display.focused() == main; }, std::chrono::seconds(30)));
  EXPECT_FALSE(program.waitForExit(std::chrono::seconds(2))) << "No ended the client";

  question = menuCommand(main, "f x");
  ASSERT_NE(0u, question) << "no exit question the second time\n" << program.errors();
  ASSERT_TRUE(m_display.key("y"));
  ASSERT_TRUE(program.waitForExit(std::chrono::seconds(60))) << program.errors();
  EXPECT_EQ(0, program.exitCode()) << program.errors();
  tool.killNow();
}

// Manage, Security, Generate New Certificate: the question, then the dialog; Cancel changes nothing.
TEST_F(DesktopProgram, GenerateNewCertificateMakesOneWithTheTypedNamesAndCancelKeepsTheOld) {
  start();
  const unsigned long main = firstRun("Anna Lind", "anna@example.org", "");
  ASSERT_NE(0u, main);
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return !certificateSubject(m_home.path()).empty(); },
                                        std::chrono::seconds(30)));
  const std::string first = certificateSubject(m_home.path());

  unsigned long question = menuCommand(main, "m s g");
  ASSERT_NE(0u, question) << "no question\n" << m_program->errors();
  EXPECT_EQ("Generate New Certificate", m_display.nameOf(question));
  ASSERT_TRUE(m_display.key("y"));
  unsigned long dialog = m_display.waitForFocus(kNewCertificateCaption);
  ASSERT_NE(0u, dialog) << m_program->errors();
  replaceText("Bo Berg");
  m_display.key("Tab");
  replaceText("bo-laptop");
  screenshot("desktop-6-generate-certificate");
  ASSERT_TRUE(m_display.key("Return"));
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return m_display.focused() == main; }, std::chrono::seconds(60)));
  std::string renewed;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] { return (renewed = certificateSubject(m_home.path())).find("Bo Berg") != std::string::npos; },
      std::chrono::seconds(60)))
      << "before: " << first << ", after: " << renewed;
  EXPECT_NE(std::string::npos, renewed.find("bo-laptop")) << renewed;

  question = menuCommand(main, "m s g");
  ASSERT_NE(0u, question) << m_program->errors();
  ASSERT_TRUE(m_display.key("y"));
  dialog = m_display.waitForFocus(kNewCertificateCaption);
  ASSERT_NE(0u, dialog) << m_program->errors();
  replaceText("Carl Cox");
  ASSERT_TRUE(m_display.key("Escape"));
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return m_display.focused() == main; }, std::chrono::seconds(60)));
  EXPECT_EQ(renewed, certificateSubject(m_home.path()));
}

// A broken install: the brand library is missing. The program says so in a box and ends.
TEST_F(DesktopProgram, WithoutItsBrandLibraryTheProgramSaysSoAndEnds) {
  DeviceHost::Options options = installed();
  options.leftOut = {"MarvaneBrand.so"};
  DeviceHost &program = start(options);
  const unsigned long box = m_display.waitForFocus(kProgramName);
  ASSERT_NE(0u, box) << program.errors();
  screenshot("desktop-7-no-brand-library");
  ASSERT_TRUE(m_display.key("Return"));
  ASSERT_TRUE(program.waitForExit(std::chrono::seconds(60))) << program.errors();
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
