// Folder shares served by a real Samba: the privileged service runs in a device namespace with a
// private smbd and a private view of the machine's accounts (so the peer account it makes is a
// real account there and nowhere else); a peer in a second namespace reaches the shares with
// smbclient under the credentials the service hands out. Also: the service's start brings Samba
// in line with the share store; a printer shared through a private print server in the device
// namespace takes the peer account's jobs from the peer namespace beside those of the device's
// own users.
#include "CupsServer.h"
#include "NetnsBridge.h"
#include "PrivateSystem.h"
#include "PwsBus.h"
#include "PwsClient.h"
#include "SambaServer.h"
#include "TempDir.h"

#include "win32_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using testsupport::NetnsBridge;
using testsupport::SambaServer;

const char kAccount[] = "ApprovedMarvaneUsers";
const char kOk[] = " call=0x00000000";

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class PwsSambaShares : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    if (!SambaServer::installed(why))
      GTEST_SKIP() << why;
    if (!m_bridge.ok())
      GTEST_SKIP() << m_bridge.why();
    if (!m_system.start(m_bridge.device(0), why))
      GTEST_SKIP() << why;
    auto serverAnswers = [this] {
      bool up = false;
      m_bridge.runInside(1, [&] { up = SambaServer::answers(NetnsBridge::address(0), 445); });
      return up;
    };
    ASSERT_TRUE(m_samba.start(m_system.launcher(), serverAnswers, why)) << why;
    std::filesystem::permissions(m_tree.path(), std::filesystem::perms(0755));
    testsupport::PwsBus::Options options;
    options.program = NEB_PWS_PROGRAM_PATH;
    options.home = m_home.str();
    options.launcher = m_system.launcher();
    options.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2", "MARVANE_SAMBA_CONFIG=" + m_samba.config()};
    m_bus = std::make_unique<testsupport::PwsBus>(options);
    ASSERT_TRUE(m_bus->start()) << m_bus->error();
  }

  // A client that stays (the password lives while a client does), with the account made.
  std::unique_ptr<testsupport::PwsClient> openClient() {
    auto client = std::make_unique<testsupport::PwsClient>(PWS_TEST_CLIENT_PATH, std::vector<std::string>{"createRMU"},
                                                           std::vector<std::string>{},
                                                           std::vector<std::string>{m_bus->addressVariable()});
    EXPECT_EQ(std::string("open=0x00000000") + kOk, client->firstLine());
    std::string credentials = client->call("getRMUCredentials");
    size_t bar = credentials.rfind('|');
    EXPECT_EQ(0u, credentials.rfind(std::string(kOk) + " out=", 0)) << credentials;
    m_password = bar == std::string::npos ? "" : credentials.substr(bar + 1);
    EXPECT_EQ(64u, m_password.size());
    return client;
  }

  std::filesystem::path folder(const std::string &name) {
    std::filesystem::path path = m_tree.path() / name;
    std::filesystem::create_directories(path);
    std::ofstream(path / "file.txt") << "text of " << name;
    return path;
  }

  // smbclient from the peer's namespace; its exit code, its output in `output`.
  int smb(const std::string &share, const std::string &user, const std::string &password, const std::string &commands,
          std::string &output) {
    std::vector<std::string> arguments = {"ip",
                                          "netns",
                                          "exec",
                                          m_bridge.device(1),
                                          "smbclient",
                                          "-s",
                                          m_samba.clientConfig(),
                                          "//" + NetnsBridge::address(0) + "/" + share,
                                          "-U",
                                          user,
                                          "-c",
                                          commands};
    return SambaServer::runWithInput(arguments, "", &output, {"PASSWD=" + password});
  }

  // What the peer fetched of the share's file.txt; empty when it could not.
  std::string fetch(const std::string &share, const std::string &user, const std::string &password) {
    std::filesystem::path copy = m_local.path() / ("fetched-" + std::to_string(++m_fetches));
    std::string output;
    smb(share, user, password, "get file.txt \"" + copy.string() + "\"", output);
    return readFile(copy);
  }

  // Whether the peer's upload landed in the folder.
  bool upload(const std::string &share, const std::filesystem::path &folderPath) {
    std::filesystem::path local = m_local.path() / "upload.txt";
    std::ofstream(local) << "from the peer";
    std::string output;
    smb(share, kAccount, m_password, "put \"" + local.string() + "\" upload.txt", output);
    return readFile(folderPath / "upload.txt") == "from the peer";
  }

  std::string sharesConfig() const { return (m_home.path() / "machine" / "samba" / "shares.conf").string(); }

  NetnsBridge m_bridge{2};
  testsupport::PrivateSystem m_system;
  SambaServer m_samba;
  testsupport::TempDir m_home, m_tree, m_local;
  std::unique_ptr<testsupport::PwsBus> m_bus;
  std::string m_password;
  int m_fetches = 0;
};

TEST_F(PwsSambaShares, ThePeerAccountReadsAReadOnlyShareWritesAReadWriteOneAndNobodyElseGetsIn) {
  std::filesystem::path docs = folder("docs");
  std::unique_ptr<testsupport::PwsClient> client = openClient();
  ASSERT_EQ(kOk, client->call("shareFolder Docs " + docs.string()));
  EXPECT_EQ("", fetch("Docs", kAccount, m_password)) << "a share whose list names no one is not available";
  ASSERT_EQ(kOk, client->call("addRMUToSharedFolderACL Docs " + docs.string() + " 0 0"));

  std::string listing;
  EXPECT_EQ(0, smb("Docs", kAccount, m_password, "ls", listing)) << listing << m_samba.logTail();
  EXPECT_NE(std::string::npos, listing.find("file.txt")) << listing;
  EXPECT_EQ("text of docs", fetch("Docs", kAccount, m_password)) << m_samba.logTail();
  EXPECT_FALSE(upload("Docs", docs)) << "read only";
  EXPECT_EQ("", fetch("Docs", kAccount, "0123456789abcdef")) << "a wrong password";

  ASSERT_EQ(kOk, client->call("modifySharedFolderACL Docs " + docs.string() + " 1"));
  EXPECT_TRUE(upload("Docs", docs)) << "read and write";

  // Another local user with a Samba password of its own, and the file readable by everyone:
  // only the share's list keeps it out.
  std::vector<std::string> useradd = m_system.launcher();
  for (const char *word : {"useradd", "--system", "-M", "-s", "/usr/sbin/nologin", "otherlocal"})
    useradd.push_back(word);
  ASSERT_EQ(0, SambaServer::runWithInput(useradd, ""));
  ASSERT_TRUE(m_samba.setPassword("otherlocal", "Other-Password-1"));
  EXPECT_EQ("", fetch("Docs", "otherlocal", "Other-Password-1"));
  EXPECT_EQ("text of docs", fetch("Docs", kAccount, m_password)) << "while the account still gets in";

  ASSERT_EQ(kOk, client->call("removeSharedFolder Docs"));
  EXPECT_EQ("", fetch("Docs", kAccount, m_password)) << "a removed share";
  EXPECT_EQ(std::string::npos, readFile(sharesConfig()).find("[Docs]"));

  ASSERT_EQ(kOk, client->call("removeRMU"));
  std::vector<std::string> list = m_system.launcher();
  for (const std::string &word : {std::string("pdbedit"), std::string("-s"), m_samba.config(), std::string("-L")})
    list.push_back(word);
  std::string users;
  ASSERT_EQ(0, SambaServer::runWithInput(list, "", &users)) << users;
  EXPECT_EQ(std::string::npos, users.find(kAccount)) << "the account leaves Samba's database with it: " << users;
  EXPECT_NE(std::string::npos, users.find("otherlocal")) << users;
  client->finish();
}

TEST_F(PwsSambaShares, AtStartADamagedConfigurationIsKeptAsideAndAShareWithoutItsFolderIsLeftOut) {
  m_bus->onDevice([] {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Marvane Networks\\Marvane\\PWS", 0, nullptr,
                                             0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    for (auto [name, value] : {std::pair{"LogFileEnabled", "1"}, std::pair{"LogFileTraceMask", "400000"}})
      RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), DWORD(strlen(value) + 1));
    RegCloseKey(key);
  });
  std::filesystem::path docs = folder("docs"), gone = folder("gone");
  {
    std::unique_ptr<testsupport::PwsClient> client = openClient();
    for (const auto &[name, path] : {std::pair{"Docs", docs}, std::pair{"Gone", gone}}) {
      ASSERT_EQ(kOk, client->call(std::string("shareFolder ") + name + " " + path.string()));
      ASSERT_EQ(kOk, client->call(std::string("addRMUToSharedFolderACL ") + name + " " + path.string() + " 0 0"));
    }
    EXPECT_EQ("text of gone", fetch("Gone", kAccount, m_password));
    client->finish();
  }
  for (int i = 0; i < 600 && m_bus->serverPid() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(0, m_bus->serverPid()) << "the local server ends with its last client";

  // Cut short, as by a crash in the middle of a write of another program, and the folder gone.
  std::string whole = readFile(sharesConfig());
  std::string damaged = whole.substr(0, whole.find("[Gone]") + 4);
  std::ofstream(sharesConfig(), std::ios::trunc) << damaged;
  std::filesystem::remove_all(gone);

  std::unique_ptr<testsupport::PwsClient> client = openClient();
  EXPECT_EQ("text of docs", fetch("Docs", kAccount, m_password)) << "the other share comes back";
  EXPECT_EQ("", fetch("Gone", kAccount, m_password));
  EXPECT_FALSE(std::filesystem::exists(gone)) << "never made anew";
  std::string config = readFile(sharesConfig());
  EXPECT_NE(std::string::npos, config.find("[Docs]")) << config;
  EXPECT_EQ(std::string::npos, config.find("[Gone]")) << config;

  std::vector<std::string> aside;
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(sharesConfig()).parent_path()))
    if (entry.path().filename().string().rfind("shares.conf.damaged-", 0) == 0)
      aside.push_back(entry.path().string());
  ASSERT_EQ(1u, aside.size());
  EXPECT_EQ(damaged, readFile(aside[0])) << "kept as it was found";
  std::string log = readFile(m_home.path() / "machine" / "ZIVEVE.log");
  EXPECT_NE(std::string::npos, log.find("was damaged: kept as " + aside[0])) << log;
  EXPECT_NE(std::string::npos, log.find("The folder of the share \"Gone\" is gone")) << log;
  client->finish();
}

// Unregistered (the package removed), the service withdraws its shares: smbd serves the folder
// no more, the main configuration is as it was before the first share, the share file is gone.
// The share store stays, and registering the service again serves the share again.
TEST_F(PwsSambaShares, UnregisteringWithdrawsTheSharesAndTheInclude) {
  const std::string before = readFile(m_samba.config());
  std::filesystem::path docs = folder("docs");
  std::unique_ptr<testsupport::PwsClient> client = openClient();
  ASSERT_EQ(kOk, client->call("shareFolder Docs " + docs.string()));
  ASSERT_EQ(kOk, client->call("addRMUToSharedFolderACL Docs " + docs.string() + " 0 0"));
  ASSERT_EQ("text of docs", fetch("Docs", kAccount, m_password));
  ASSERT_NE(before, readFile(m_samba.config())) << "the include line is there";

  ASSERT_EQ(0, m_bus->runOnDevice({NEB_PWS_PROGRAM_PATH, "-UnregServer"}));
  EXPECT_EQ("", fetch("Docs", kAccount, m_password)) << "still served";
  EXPECT_EQ(before, readFile(m_samba.config()));
  EXPECT_FALSE(std::filesystem::exists(sharesConfig()));

  ASSERT_EQ(0, m_bus->runOnDevice({NEB_PWS_PROGRAM_PATH, "-RegServer"}));
  EXPECT_EQ("text of docs", fetch("Docs", kAccount, m_password)) << "served again";
  client->finish();
}

// lp from the peer's namespace to the device's print server; whether the server took the job.
bool printFromPeer(const NetnsBridge &bridge, const std::string &user, const std::string &file) {
  std::string output;
  return SambaServer::runWithInput({"ip", "netns", "exec", bridge.device(1), "lp", "-h", NetnsBridge::address(0) + ":631",
                                    "-U", user, "-d", "Capture", file},
                                   "", &output) == 0;
}

// lp on the device through the print server's socket, as one of the machine's own users.
bool printLocally(const testsupport::CupsServer &cups, const std::string &user, const std::string &file) {
  std::string output;
  return SambaServer::runWithInput({"lp", "-h", cups.socketPath(), "-U", user, "-d", "Capture", file}, "", &output) ==
         0;
}

// A queue without user lists of its own stays open to the machine's users while it is shared,
// and the peer prints on it too; while the share's access list does not admit the peer account,
// that account alone is refused. Unshared, the queue has no lists again and the peer's jobs are
// refused. Only the jobs taken reach the printer.
TEST(PwsPrinterShares, AQueueWithoutListsTakesTheMachinesUsersAndThePeerWhileSharedAndHasNoListsAfter) {
  NetnsBridge bridge(2);
  if (!bridge.ok())
    GTEST_SKIP() << bridge.why();
  testsupport::CupsServer cups;
  std::string why;
  if (!cups.start(why, bridge.device(0)))
    GTEST_SKIP() << why;
  testsupport::TempDir home, documents;
  testsupport::PwsBus::Options options;
  options.program = NEB_PWS_PROGRAM_PATH;
  options.home = home.str();
  options.netns = bridge.device(0);
  options.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2", "CUPS_SERVER=" + cups.socketPath()};
  testsupport::PwsBus bus(options);
  ASSERT_TRUE(bus.start()) << bus.error();
  const std::string fromPeer = (documents.path() / "peer.txt").string();
  const std::string fromUser = (documents.path() / "user.txt").string();
  std::ofstream(fromPeer) << "a page from the peer";
  std::ofstream(fromUser) << "a page from a user of the machine";
  ASSERT_EQ("all", cups.users("Capture")) << "no lists of its own";

  EXPECT_FALSE(printFromPeer(bridge, kAccount, fromPeer)) << "not shared yet";
  testsupport::PwsClient client(PWS_TEST_CLIENT_PATH, {"sharePrinter", "Capture", "Capture"}, {},
                                {bus.addressVariable()});
  ASSERT_EQ(std::string("open=0x00000000") + kOk, client.firstLine());
  EXPECT_EQ("all", cups.users("Capture")) << "shared, still open to everyone";
  EXPECT_TRUE(printLocally(cups, "daemon", fromUser)) << cups.logTail();
  EXPECT_TRUE(printFromPeer(bridge, kAccount, fromPeer)) << cups.logTail();
  ASSERT_TRUE(cups.waitForCapturedJobs("Capture", 2)) << cups.logTail();

  // The share's access list without the peer account's entry.
  ASSERT_EQ(kOk, client.call("removeRMUFromSharedPrinterACL Capture"));
  EXPECT_EQ(std::string("denied: ") + kAccount, cups.users("Capture"));
  EXPECT_FALSE(printFromPeer(bridge, kAccount, fromPeer)) << "the peer account alone is refused";
  EXPECT_TRUE(printLocally(cups, "daemon", fromUser)) << cups.logTail();
  ASSERT_TRUE(cups.waitForCapturedJobs("Capture", 3)) << cups.logTail();

  ASSERT_EQ(kOk, client.call("removeSharedPrinter Capture Capture"));
  EXPECT_EQ("all", cups.users("Capture")) << "no lists again";
  EXPECT_FALSE(printFromPeer(bridge, kAccount, fromPeer)) << "unshared";
  EXPECT_TRUE(printLocally(cups, "daemon", fromUser)) << cups.logTail();
  ASSERT_TRUE(cups.waitForCapturedJobs("Capture", 4)) << cups.logTail();
  const std::vector<std::string> jobs = cups.capturedJobs("Capture");
  ASSERT_EQ(4u, jobs.size()) << "the refused jobs never reached the printer";
  std::vector<std::string> pages;
  for (const std::string &job : jobs)
    pages.push_back(readFile(job));
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(pages, (std::vector<std::string>{"a page from a user of the machine", "a page from a user of the machine",
                                             "a page from a user of the machine", "a page from the peer"}));
  client.finish();
}

// Unregistered (the package removed), the service takes its shared printer back from the network
// and gives the queue its own user list back; registered again, it shares it again. While shared,
// the user the queue's own list names still prints.
TEST(PwsPrinterShares, UnregisteringTakesTheSharedPrinterBack) {
  NetnsBridge bridge(2);
  if (!bridge.ok())
    GTEST_SKIP() << bridge.why();
  testsupport::CupsServer cups;
  std::string why;
  if (!cups.start(why, bridge.device(0)))
    GTEST_SKIP() << why;
  testsupport::TempDir home, documents;
  testsupport::PwsBus::Options options;
  options.program = NEB_PWS_PROGRAM_PATH;
  options.home = home.str();
  options.netns = bridge.device(0);
  options.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2", "CUPS_SERVER=" + cups.socketPath()};
  testsupport::PwsBus bus(options);
  ASSERT_TRUE(bus.start()) << bus.error();
  const std::string document = (documents.path() / "page.txt").string();
  std::ofstream(document) << "a page from the peer";
  // root and lp; from the network root is taken as no one (the server's remote root name).
  ASSERT_TRUE(cups.setUsers("Capture", "allow:root,lp"));
  testsupport::PwsClient client(PWS_TEST_CLIENT_PATH, {"sharePrinter", "Capture", "Capture"}, {},
                                {bus.addressVariable()});
  ASSERT_EQ(std::string("open=0x00000000") + kOk, client.firstLine());
  ASSERT_TRUE(printFromPeer(bridge, kAccount, document)) << cups.logTail();
  EXPECT_TRUE(printFromPeer(bridge, "lp", document)) << "the queue's own user, while shared\n" << cups.logTail();
  EXPECT_FALSE(printFromPeer(bridge, "someoneelse", document));

  ASSERT_EQ(0, bus.runOnDevice({NEB_PWS_PROGRAM_PATH, "-UnregServer"}));
  EXPECT_FALSE(printFromPeer(bridge, kAccount, document)) << "still shared";
  EXPECT_EQ("allowed: lp root", cups.users("Capture")) << "the queue's own list, as it was";
  ASSERT_EQ(0, bus.runOnDevice({NEB_PWS_PROGRAM_PATH, "-RegServer"}));
  EXPECT_TRUE(printFromPeer(bridge, kAccount, document)) << cups.logTail();
  EXPECT_EQ(std::string("allowed: ") + kAccount + " lp root", cups.users("Capture"));
  ASSERT_EQ(kOk, client.call("removeSharedPrinter Capture Capture"));
  EXPECT_EQ("allowed: lp root", cups.users("Capture"));
  client.finish();
}

} // namespace
