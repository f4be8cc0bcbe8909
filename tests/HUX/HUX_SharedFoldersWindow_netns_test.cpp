// The shared-folder browser and the printer window between devices in network namespaces: A is
// the desktop client (the engine host with the real windows); B a device that shares a folder
// tree with its file transfer service, or a desktop client that shares a printer of the test's
// own print server. What the user does in A's windows reaches B's folder and printer.
#include "CupsServer.h"
#include "EngineHost.h"
#include "PagerLines.h"
#include "ServiceDevices.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;

std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path &path, const std::string &bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class SharedFoldersWindows : public testsupport::ServiceDevices {
protected:
  SharedFoldersWindows() : ServiceDevices(2) {}

  // Every host ends cleanly; under the sanitizer build of the engine host, without a fault or leak.
  void TearDown() override {
    for (auto &host : m_hosts) {
      host->stop();
      std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    }
  }

  DeviceHost &client(int index, const std::string &name, const std::string &preferences = std::string()) {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(index);
    options.provider = DEVICE_HOST_PROVIDER;
    options.environment = {"TZ=UTC", "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=" + name + preferences};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &host = *m_hosts.back();
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << host.transcript() << host.errors();
    return host;
  }

  // The rows of a control as "ui rows" prints them, without their "row " prefix.
  static std::vector<std::string> rows(DeviceHost &host, const std::string &window, int control) {
    const size_t from = host.lineCount();
    host.command("ui rows " + window + " " + std::to_string(control), "rows done");
    std::vector<std::string> found;
    const std::vector<std::string> lines = host.lines();
    for (size_t at = from; at < lines.size(); ++at)
      if (lines[at].rfind("row ", 0) == 0)
        found.push_back(lines[at].substr(4));
    return found;
  }

  // Waits until the file list shows exactly these names (the first of each row's columns).
  static bool listShows(DeviceHost &host, const std::string &window, const std::vector<std::string> &wanted) {
    return host.until([&] {
      std::vector<std::string> names;
      for (const std::string &row : rows(host, window, 2701))
        names.push_back(row.substr(0, row.find(" | ")));
      return names == wanted;
    });
  }

  // Files below the device's home with this name and these bytes.
  static int copiesOf(DeviceHost &host, const std::string &name, const std::string &bytes, const fs::path &besides) {
    int found = 0;
    std::error_code error;
    for (const auto &entry : fs::recursive_directory_iterator(host.home(), error))
      if (entry.is_regular_file(error) && entry.path().filename() == name &&
          entry.path().parent_path() != besides && contents(entry.path()) == bytes)
        ++found;
    return found;
  }
};

// A browses B's tree: the root's rows, a subfolder opened and left; two files fetched arrive in
// A's receive folder byte for byte; a file dropped on a folder of the tree lands in that folder.
TEST_F(SharedFoldersWindows, BrowseFetchAndPutIntoAFolderOfTheTree) {
  DeviceHost &bert = device(1, "Bert", {"fts create"});
  const fs::path shared = bert.home() / "Shared";
  const std::string blank = "bytes of a name with blanks\n", cyrillic = "отчёт за март\n";
  write(shared / "deep" / "inner" / "leaf.txt", "leaf");
  write(shared / "deep" / "deep.txt", "deep");
  write(shared / "with blank.txt", blank);
  write(shared / "Отчёт.txt", cyrillic);
  EXPECT_EQ("fts sharedfolder 0x00000000", bert.command("fts sharedfolder " + shared.string(), "fts sharedfolder"));
  EXPECT_EQ("fts sharing 0x00000000", bert.command("fts sharing 1", "fts sharing"));
  EXPECT_EQ("fts writeable 0x00000000", bert.command("fts writeable 1", "fts writeable"));
  DeviceHost &anna = client(0, "Anna");
  const std::string bertOnAnna = testsupport::idOf(anna, "Bert");
  ASSERT_FALSE(bertOnAnna.empty()) << anna.transcript();

  anna.command("action 3 " + bertOnAnna + " 0 -2 -", "action done");
  const std::string window = testsupport::engineWindow(anna, "Shared Folders");
  ASSERT_FALSE(window.empty()) << anna.transcript();
  ASSERT_TRUE(listShows(anna, window, {"deep", "with blank.txt", "Отчёт.txt"}))
      << anna.transcript() << bert.transcript();

  // deep opened: its rows; Up goes back to the root.
  EXPECT_EQ("select done", anna.command("ui select " + window + " 2701 0", "select done"));
  EXPECT_EQ("Open Folder", anna.command("ui text " + window + " 2703", "text ").substr(5));
  EXPECT_EQ("click done", anna.command("ui click " + window + " 2703", "click "));
  ASSERT_TRUE(listShows(anna, window, {"inner", "deep.txt"})) << anna.transcript();
  EXPECT_EQ("click done", anna.command("ui click " + window + " 2707", "click "));
  ASSERT_TRUE(listShows(anna, window, {"deep", "with blank.txt", "Отчёт.txt"})) << anna.transcript();

  // Two files fetched: both arrive whole.
  EXPECT_EQ("select done", anna.command("ui select " + window + " 2701 1 2", "select done"));
  EXPECT_EQ("click done", anna.command("ui click " + window + " 2703", "click "));
  // the download's pager, finished
  const std::string fetched = testsupport::waitForPager(anna, 2, [](const std::string &pager) {
    return testsupport::pagerHolds(pager, "pager caption Receiving Shared Files from: Bert\n") &&
           testsupport::pagerHolds(pager, " state=6 awaiting=0 ");
  });
  ASSERT_FALSE(fetched.empty()) << anna.transcript() << bert.transcript();
  EXPECT_EQ(1, copiesOf(anna, "with blank.txt", blank, fs::path())) << anna.transcript();
  EXPECT_EQ(1, copiesOf(anna, "Отчёт.txt", cyrillic, fs::path())) << anna.transcript();

  // A file dropped on the tree's folder "deep" is offered to B as a put into \deep\ and lands there.
  const fs::path dropped = anna.home() / "outgoing" / "put-here.txt";
  write(dropped, "put bytes");
  std::string deepAt;
  for (const std::string &row : rows(anna, window, 2705))
    if (row.rfind("1 deep | \\deep\\ ", 0) == 0)
      deepAt = row.substr(std::string("1 deep | \\deep\\ 0 ").size());
  ASSERT_FALSE(deepAt.empty()) << anna.transcript();
  const size_t putFrom = bert.lineCount();
  EXPECT_EQ("dragdrop 1", anna.command("ui dragdrop " + window + " 2705 " + deepAt + " " + dropped.string(),
                                       "dragdrop "));
  std::string put;
  bert.waitFor(
      [&](const std::string &line) {
        if (line.rfind("fts event put ", 0) != 0)
          return false;
        put = DeviceHost::split(line, ' ')[3];
        return line.find(" \\deep\\ ") != std::string::npos;
      },
      DeviceHost::WAIT_LIMIT, putFrom);
  ASSERT_FALSE(put.empty()) << bert.transcript() << anna.transcript();
  EXPECT_EQ("fts reply 0x00000000", bert.command("fts reply " + put + " 0", "fts reply"));
  EXPECT_TRUE(bert.until([&] { return contents(shared / "deep" / "put-here.txt") == "put bytes"; }))
      << bert.transcript() << anna.transcript();
}

// B shares the private print server's default queue and accepts print requests without asking;
// two text files chosen in A's printer window both reach the server.
TEST_F(SharedFoldersWindows, ThePrinterWindowPrintsTwoFilesOnThePeer) {
  testsupport::CupsServer cups;
  std::string whyNot;
  if (!cups.start(whyNot))
    GTEST_SKIP() << "no private print server: " << whyNot;
  DeviceHost &anna = client(0, "Anna");
  DeviceHost &bert = client(1, "Bert", ";General/PSS_AutoAccept=1");
  ASSERT_EQ("printshare 1", bert.command("printshare", "printshare"));
  const std::string bertOnAnna = testsupport::idOf(anna, "Bert");
  ASSERT_FALSE(bertOnAnna.empty()) << anna.transcript();
  const fs::path first = anna.home() / "first.txt", second = anna.home() / "second.txt";
  write(first, "first page\n");
  write(second, "second page\n");

  anna.command("action 4 " + bertOnAnna + " 0 -2 -", "action done");
  const std::string window = testsupport::engineWindow(anna, "Printer Sharing");
  ASSERT_FALSE(window.empty()) << anna.transcript();
  EXPECT_EQ("click disabled", anna.command("ui click " + window + " 2723", "click ")) << "no files yet";
  EXPECT_EQ("drop done 2",
            anna.command("ui drop " + window + " " + first.string() + " " + second.string(), "drop done"));
  EXPECT_EQ("click done", anna.command("ui click " + window + " 2723", "click "));
  ASSERT_TRUE(cups.waitForCapturedJobs("Capture", 2)) << cups.logTail() << bert.transcript() << anna.transcript();
  EXPECT_TRUE(anna.until([&] { return anna.command("ui window Printer Sharing", "window ") == "window none"; }));
}

} // namespace
