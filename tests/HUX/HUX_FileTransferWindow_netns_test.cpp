// The File Transfer window between two devices in network namespaces: A is the desktop client
// (the engine host, whose File Transfer window is the real one), B a device with the membership
// and file transfer services. What the user does in A's window reaches B as one offer.
#include "EngineHost.h"
#include "ServiceDevices.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

class TransferWindow : public testsupport::ServiceDevices {
protected:
  TransferWindow() : ServiceDevices(2) {}

  // Every host ends cleanly; under the sanitizer build of the engine host, without a fault or leak.
  void TearDown() override {
    for (auto &host : m_hosts) {
      host->stop();
      std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    }
  }

  DeviceHost &client(int index, const std::string &name) {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(index);
    options.provider = DEVICE_HOST_PROVIDER;
    options.environment = {"TZ=UTC", "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=" + name};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &host = *m_hosts.back();
    // The sanitizer build of the host may start slowly on a loaded machine.
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1", std::chrono::seconds(60)))
        << host.transcript() << host.errors();
    return host;
  }

  static std::filesystem::path file(DeviceHost &host, const std::string &name, const std::string &contents) {
    std::filesystem::path path = host.home() / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  // count files of 40-character names in a folder of the host's home.
  static std::vector<std::filesystem::path> manyFiles(DeviceHost &host, const std::string &folder, int count) {
    std::filesystem::create_directories(host.home() / folder);
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < count; ++i) {
      std::string name = "item-" + std::to_string(100000 + i) + "-";
      name += std::string(40 - 4 - name.size(), 'n') + ".txt";
      paths.push_back(file(host, folder + "/" + name, "x"));
    }
    return paths;
  }

  // The window for Bert with these files dropped on it, Send pressed.
  void sendFromWindow(DeviceHost &anna, const std::string &bertOnAnna,
                      const std::vector<std::filesystem::path> &paths) {
    ASSERT_EQ("action done 1", anna.command("action 2 " + bertOnAnna + " 0 0 -", "action done"));
    const std::string window = testsupport::engineWindow(anna, "File Transfer");
    ASSERT_FALSE(window.empty()) << anna.transcript();
    std::string drop = "ui drop " + window;
    for (const auto &path : paths)
      drop += " " + path.string();
    ASSERT_EQ("drop done " + std::to_string(paths.size()), anna.command(drop, "drop done"));
    ASSERT_EQ("click done", anna.command("ui click " + window + " 2405", "click "));
  }

};

TEST_F(TransferWindow, TwoFilesAndAMessageFromTheWindowMakeOnePeerOffer) {
  DeviceHost &bert = device(1, "Bert", {"fts create"});
  DeviceHost &anna = client(0, "Anna");
  const std::string bertOnAnna = testsupport::idOf(anna, "Bert");
  ASSERT_FALSE(bertOnAnna.empty()) << anna.transcript();
  const std::filesystem::path one = file(anna, "one.txt", "12345"), two = file(anna, "two.bin", std::string(2048, 'b'));

  // The send-files action with Bert chosen opens the window.
  EXPECT_EQ("action done 1", anna.command("action 2 " + bertOnAnna + " 0 0 -", "action done"));
  const std::string window = testsupport::engineWindow(anna, "File Transfer");
  ASSERT_FALSE(window.empty()) << anna.transcript();
  EXPECT_EQ("click disabled", anna.command("ui click " + window + " 2405", "click ")) << "no files yet";
  EXPECT_EQ("drop done 2", anna.command("ui drop " + window + " " + one.string() + " " + two.string(), "drop done"));
  size_t from = anna.lineCount();
  anna.command("ui rows " + window + " 2409", "rows done");
  std::vector<std::string> rows;
  std::vector<std::string> lines = anna.lines();
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind("row ", 0) == 0)
      rows.push_back(lines[i].substr(4, lines[i].find(" | ") - 4));
  EXPECT_EQ((std::vector<std::string>{"one.txt", "two.bin"}), rows) << anna.transcript();
  EXPECT_EQ("type done", anna.command("ui type " + window + " 2407 Two files for you", "type done"));

  const size_t fromBert = bert.lineCount();
  EXPECT_EQ("click done", anna.command("ui click " + window + " 2405", "click "));
  const std::string offer = lineStarting(bert, "fts event query ", fromBert);
  ASSERT_FALSE(offer.empty()) << bert.transcript() << anna.transcript();
  const std::string listed = " one.txt,two.bin | Two files for you";
  EXPECT_EQ(offer.size() - listed.size(), offer.rfind(listed)) << offer;
  // Sent: the window closed.
  EXPECT_TRUE(anna.until([&] { return anna.command("ui window File Transfer", "window ") == "window none"; }))
      << anna.transcript();
}

// An offer is one message and must fit one 12,000-byte frame. 1,000 items with 40-character
// names do not: the sender is told the limit and nothing reaches the peer, whose next offer is
// the one that fits (200 such items), whole.
TEST_F(TransferWindow, AnOfferTooLongForOneMessageIsRefusedWithTheLimitAndOneThatFitsArrivesWhole) {
  DeviceHost &bert = device(1, "Bert", {"fts create"});
  DeviceHost &anna = client(0, "Anna");
  const std::string bertOnAnna = testsupport::idOf(anna, "Bert");
  ASSERT_FALSE(bertOnAnna.empty()) << anna.transcript();

  const size_t fromBert = bert.lineCount(), fromAnna = anna.lineCount();
  sendFromWindow(anna, bertOnAnna, manyFiles(anna, "many", 1000));
  EXPECT_FALSE(testsupport::lineMatching(anna,
                                         "gui CfrmPagerError\\(\\d+\\)::setMessageText Too many items to send at once: "
                                         ".*12,000 bytes.*Nothing was sent.*",
                                         fromAnna)
                   .empty())
      << anna.transcript();

  const std::vector<std::filesystem::path> fitting = manyFiles(anna, "fitting", 200);
  sendFromWindow(anna, bertOnAnna, fitting);
  const std::string offer = lineStarting(bert, "fts event query ", fromBert);
  ASSERT_FALSE(offer.empty()) << bert.transcript() << anna.transcript();
  // "fts event query <h> <sender> <auth> <timeout> <name>,... | <message>"
  const std::vector<std::string> words = DeviceHost::split(offer.substr(0, offer.find(" | ")), ' ');
  ASSERT_EQ(8u, words.size()) << offer;
  const std::string &listed = words[7];
  EXPECT_EQ(fitting.size(), size_t(std::count(listed.begin(), listed.end(), ',')) + 1) << offer;
  EXPECT_NE(std::string::npos, listed.find(fitting.front().filename().string())) << offer;
  EXPECT_NE(std::string::npos, listed.find(fitting.back().filename().string())) << offer;
}

} // namespace
