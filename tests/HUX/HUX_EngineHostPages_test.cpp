// The program's web pages: their host comes from config.xml beside the program, and the
// update check at start-up opens the update page there through the desktop's opener.
#include "EngineHost.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using testsupport::DeviceHost;
using testsupport::EngineHostOptions;

std::string contents(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EngineHostPages, TheUpdateCheckOpensTheUpdatePageOnTheConfiguredHost) {
  testsupport::TempDir folder;
  std::filesystem::path record = folder.path() / "opened.txt", opener = folder.path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string()
                        << "'; done\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);

  EngineHostOptions engine;
  // Free ports; the update check switched on without its question; the status dialog says Yes.
  engine.ini = "[VREN]\nTCPPort=0\nUDPPort=0\n[/VREN]\n[General]\nDUC=0\nCheckUpdateOnStartup=1\n"
               "PromptUpdateOnStartup=0\n[/General]\n";
  engine.answers = "CfrmInternetConnect=6";
  engine.provider = ENGINE_HOST_PROVIDER;
  engine.environment = {"PATH=" + folder.str() + ":" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
  DeviceHost::Options options = testsupport::engineHostOptions(engine);
  options.installFiles.push_back(
      {"config.xml", "<?xml version='1.0'?>\n<Config>\n\t<WebHost>https://pages.example.org</WebHost>\n</Config>\n"});
  DeviceHost host(options);
  ASSERT_TRUE(host.waitFor([](const std::string &line) { return line == "gui CfrmMain::OnDiscoveryActive 1"; }))
      << host.transcript();
  ASSERT_TRUE(host.waitFor([](const std::string &line) {
    return line.rfind("gui CfrmInternetConnect::checkConnection", 0) == 0;
  })) << host.transcript();
  // Product, version, system and brand codes of the stand-ins: 0001 1001 0501 0000.
  EXPECT_TRUE(host.until([&] {
    return contents(record) == "https://pages.example.org/online/update.asp?ID=0001100105010000\n";
  })) << contents(record);
}

} // namespace
