// marvane-desktop as a user meets it: the program installed in a folder of its own with its
// services registered into the device's hive (as the installer does), on a private X display,
// with the user's keys played through XTest; each step can leave a screenshot in
// build/screenshots. The including test defines DESKTOP_PROGRAM, SERVICE_LIBRARY_DIR,
// PROVIDER_LIBRARY, REGSVR32_PROGRAM, TOOL_PROGRAM and SCREENSHOT_DIR.
#pragma once

#include "DeviceHost.h"
#include "TempDir.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class DesktopSession {
public:
  static constexpr const char *kProgramName = "Marvane Workgroup";
  static constexpr const char *kNewCertificateCaption = "Generate Security Certificate";

  // Why the program cannot be shown here (no Xvfb, no xdotool); empty when it can.
  std::string unavailable() const {
    if (!m_display.ok())
      return m_display.why() + ": the program on a display is not tested";
    std::string why;
    return m_display.canType(why) ? std::string() : why;
  }

  // The program installed with its libraries and services, on the display, in `netns` (empty:
  // the test's own namespace).
  DeviceHost::Options installed(const std::vector<std::string> &environment = {},
                                const std::vector<std::string> &arguments = {},
                                const std::string &netns = std::string()) const {
    DeviceHost::Options options;
    options.program = DESKTOP_PROGRAM;
    options.programName = "marvane-desktop";
    options.netns = netns;
    options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
    options.withProvider = true;
    options.provider = PROVIDER_LIBRARY;
    options.providerName = "NEB_SEC_Rel.so";
    // Without a namespace of its own the device keeps off the machine's ports.
    if (netns.empty())
      options.installFiles = {{"marvane.ini", "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n"}};
    options.installLinks = {{"scheme", std::string(SERVICE_LIBRARY_DIR) + "/scheme"}};
    options.sharedHome = m_home.str();
    options.registrar = REGSVR32_PROGRAM;
    options.servers = {"LUM_MMS.so", "NEB_VREN.so", "LUM_IMS.so", "LUM_CHS.so", "LUM_FTS.so",
                       "NEB_PSS.so", "NEB_PDS.so",  "NEB_WBS.so", "NEB_DBG.so", "NEB_PIM_OUTLOOK.so"};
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
  DeviceHost &program() { return *m_program; }
  void stop() {
    if (m_program != nullptr)
      m_program->killNow();
  }

  // A tool program on the device's session bus (`busVariable`), connected to the client's
  // automation object; null, with the failure reported, when it could not connect.
  std::unique_ptr<DeviceHost> connectedTool(const std::string &busVariable, const std::string &netns = "") const {
    DeviceHost::Options options;
    options.program = TOOL_PROGRAM;
    options.programName = "marvane_test_tool";
    options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
    options.netns = netns;
    options.sharedHome = m_home.str();
    options.environment = {busVariable};
    auto tool = std::make_unique<DeviceHost>(options);
    const bool ready = tool->waitForLine("ready");
    const bool connected =
        ready && tool->until([&] { return tool->command("connect", "connect ") == "connect 0x00000000"; });
    EXPECT_TRUE(connected) << tool->transcript() << tool->errors();
    return connected ? std::move(tool) : nullptr;
  }

  const VirtualDisplay &display() const { return m_display; }
  // The X server goes away under the program.
  void endDisplay() { m_display.end(); }
  const TempDir &home() const { return m_home; }

  void screenshot(const std::string &name) const {
    EXPECT_TRUE(m_display.screenshot(std::filesystem::path(SCREENSHOT_DIR) / (name + ".png"))) << name;
  }

  // Types over whatever the focused box held.
  void replaceText(const std::string &text) const {
    EXPECT_TRUE(m_display.key("ctrl+Home shift+ctrl+End"));
    EXPECT_TRUE(m_display.type(text));
  }

  // The first-run dialog answered with the name and e-mail, then the new certificate named after
  // the user (typed again, or as the dialog offers it when `retype` is false): the main window has
  // the focus afterwards (its id is returned, 0 when it failed). The dialog and the main window
  // share the program's name as caption: the dialog is the newer.
  unsigned long firstRun(const std::string &name, const std::string &email, const std::string &shots = "",
                         bool retype = true) {
    unsigned long main = 0, dialog = 0;
    const bool asked = VirtualDisplay::waitUntil(
        [&] {
          std::vector<unsigned long> named = m_display.windowsNamed(kProgramName);
          if (named.size() < 2)
            return false;
          main = named.front();
          dialog = named.back();
          return m_display.focused() == dialog;
        },
        std::chrono::seconds(60));
    // the keys go where the focus is: never typed into another window
    EXPECT_TRUE(asked) << "no first-run dialog with the focus (" << dialog << "); the focus is on "
                       << m_display.nameOf(m_display.focused()) << "\n" << m_program->errors();
    if (!asked)
      return 0;
    replaceText(name);
    m_display.key("Tab");
    replaceText(email);
    if (!shots.empty())
      screenshot(shots + "-1-first-run");
    m_display.key("Return");
    const unsigned long certificate = m_display.waitForFocus(kNewCertificateCaption);
    EXPECT_NE(0u, certificate) << "no certificate dialog\n" << m_program->errors();
    if (certificate == 0)
      return 0;
    if (retype)
      replaceText(name);
    if (!shots.empty())
      screenshot(shots + "-2-new-certificate");
    m_display.key("Return");
    // the dialog, owned by the main window, stays above it until it is gone
    const bool back = VirtualDisplay::waitUntil(
        [&] { return m_display.focused() == main && m_display.windowsNamed(kNewCertificateCaption).empty(); },
        std::chrono::seconds(60));
    EXPECT_TRUE(back) << "the main window did not come back\n" << m_program->errors();
    return back ? main : 0;
  }

  // A menu command from the main window: Alt alone enters the menu bar, then each letter is a
  // mnemonic; the window it opens takes the focus (returned, 0 when none came).
  unsigned long menuCommand(unsigned long main, const std::string &letters) const {
    EXPECT_TRUE(m_display.key("alt"));
    EXPECT_TRUE(m_display.key(letters));
    const unsigned long window = m_display.waitForFocusAway(main);
    if (window == 0) { // what the screen showed instead
      const unsigned long focus = m_display.focused();
      ADD_FAILURE() << "menu keys \"" << letters << "\" opened nothing; the focus is on " << focus << " \""
                    << m_display.nameOf(focus) << "\"";
      screenshot("failed-menu-command");
    }
    return window;
  }
  bool focusReturnsTo(unsigned long window) const {
    return VirtualDisplay::waitUntil([&] { return m_display.focused() == window; }, std::chrono::seconds(60));
  }

  // The subject of the device's own certificate ("local.cer" below the home), empty without one.
  std::string certificateSubject() const {
    namespace fs = std::filesystem;
    for (const auto &entry :
         fs::recursive_directory_iterator(m_home.path(), fs::directory_options::skip_permission_denied)) {
      if (entry.path().filename() == "local.cer")
        return subjectOf(entry.path());
    }
    return std::string();
  }

  // The subjects of the peers' certificates the device keeps as trusted ("Trusted Peers" below
  // the home), in no particular order.
  std::vector<std::string> trustedPeers() const {
    namespace fs = std::filesystem;
    std::vector<std::string> subjects;
    for (const auto &entry :
         fs::recursive_directory_iterator(m_home.path(), fs::directory_options::skip_permission_denied)) {
      if (entry.is_regular_file() && entry.path().parent_path().filename() == "Trusted Peers")
        subjects.push_back(subjectOf(entry.path()));
    }
    return subjects;
  }

  // A value of the user's preferences as the program stored it in the device's user hive; empty
  // when it is not there.
  std::string storedPreference(const std::string &name) const {
    namespace fs = std::filesystem;
    for (const auto &entry :
         fs::recursive_directory_iterator(m_home.path(), fs::directory_options::skip_permission_denied)) {
      if (entry.path().filename() != "registry.db" || entry.path().parent_path().filename() != "marvane")
        continue;
      const std::string found = valueIn(entry.path(), name);
      if (!found.empty())
        return found;
    }
    return std::string();
  }

private:
  static std::string valueIn(const std::filesystem::path &hive, const std::string &name) {
    sqlite3 *db = nullptr;
    std::string value;
    if (sqlite3_open_v2(hive.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt *query = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT data FROM vals WHERE name = ?", -1, &query, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(query, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        // text values are stored as UTF-16 with their terminator; the ones looked at are ASCII
        if (sqlite3_step(query) == SQLITE_ROW) {
          const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(query, 0));
          for (int at = 0; at + 1 < sqlite3_column_bytes(query, 0) && (bytes[at] | bytes[at + 1]) != 0; at += 2)
            value += bytes[at + 1] == 0 && bytes[at] < 0x80 ? char(bytes[at]) : '?';
        }
      }
      sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return value;
  }
  static std::string subjectOf(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    BIO *memory = BIO_new_mem_buf(bytes.data(), int(bytes.size()));
    X509 *certificate = PEM_read_bio_X509(memory, nullptr, nullptr, nullptr);
    BIO_free(memory);
    if (certificate == nullptr) {
      const unsigned char *der = reinterpret_cast<const unsigned char *>(bytes.data());
      certificate = d2i_X509(nullptr, &der, long(bytes.size()));
    }
    if (certificate == nullptr)
      return "(unreadable " + file.string() + ")";
    char line[512] = {};
    X509_NAME_oneline(X509_get_subject_name(certificate), line, sizeof line);
    X509_free(certificate);
    return line;
  }

  VirtualDisplay m_display{"1024x768x24"};
  TempDir m_home;
  std::unique_ptr<DeviceHost> m_program;
};

} // namespace testsupport
