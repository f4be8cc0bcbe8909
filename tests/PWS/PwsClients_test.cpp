// The service process with its clients on a private bus: one service object shared by every
// client, the password it keeps while any client lives, the end of a local server with its last
// client (also one that was killed), a run as the system service that outlives its clients, the
// trace log, and what callers under another user may not do.
#include "ComTestSupport.h"
#include "DeviceHome.h"
#include "PwsBus.h"
#include "PwsClient.h"
#include "SambaPlaceholders.h"
#include "TempDir.h"

#include "win32_account.h"
#include "win32_share.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <chrono>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <thread>

namespace {

// Runs the service program on a private bus, with accounts, Samba programs and a home of the
// test's own, and judges it by client output, the trace log, share files and access lists. A test
// calls startBus() itself before it starts clients, since the allowed group differs between tests.
// PwsClient objects stand for clients that stay connected, while comtest::run() returns the output
// of one that has already finished. The refusal tests build on the same fixture and add callers
// with another uid. A file that can't be opened reads as empty text here.
std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t countOf(const std::string &text, const std::string &part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The password in a getRMUCredentials answer (" call=0x00000000 out=<user>|<password>").
std::string passwordIn(const std::string &line) {
  size_t bar = line.rfind('|');
  // On a line with several answers the last bar belongs to the last one. A line without a bar
  // gives a text in parentheses, so a failed call can't pass for an empty password, which one test
  // expects.
  return bar == std::string::npos ? std::string("(no answer: " + line + ")") : line.substr(bar + 1);
}

// Creates the key if it is absent and opens it otherwise. A failed assertion leaves only this
// helper; the calling test goes on.
void setMachineString(const std::string &path, const char *name, const std::string &value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // The size of a REG_SZ value includes the closing zero, so "0" is stored as two bytes.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), DWORD(value.size() + 1));
  RegCloseKey(key);
}

class PwsClients : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder has to come first, because opening an output stream creates a file but no missing
    // folders. The account files start out empty.
    std::filesystem::create_directories(m_accounts.path() / "etc");
    for (const char *file : {"passwd", "group", "shadow", "gshadow"})
      std::ofstream(m_accounts.path() / "etc" / file);
  }

  // An empty group leaves the bus option at an empty name; the refusal tests pass the group whose
  // members may call.
  void startBus(const std::string &group = "") {
    testsupport::PwsBus::Options options;
    options.program = NEB_PWS_PROGRAM_PATH;
    options.home = m_home.str();
    options.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2", "MARVANE_ACCOUNT_ROOT=" + m_accounts.str(),
                           "MARVANE_SAMBA_PROGRAMS=" + m_samba.folder()};
    options.allowedGroup = group;
    m_bus = std::make_unique<testsupport::PwsBus>(options);
    ASSERT_TRUE(m_bus->start()) << m_bus->error();
    // The scope needs the bus's address, so it can only follow a successful start.
    m_scope.emplace(m_bus->address());
    // Gives the test's own side the account root that the server has, so that a lookup made here
    // finds the accounts the server created.
    m_home.set("MARVANE_ACCOUNT_ROOT", m_accounts.str());
  }

  // Whether the server on the bus ended within the wait limit.
  bool serverEnds() {
    // 600 rounds of 100 ms make about a minute. A process id of 0 means that the bus has no
    // server.
    for (int i = 0; i < 600; ++i) {
      if (m_bus->serverPid() == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::filesystem::path traceLog() const { return m_home.machineDir() / "ZIVEVE.log"; }

  testsupport::DeviceHome m_home;
  testsupport::TempDir m_accounts;
  testsupport::SambaPlaceholders m_samba;
  // Members are destroyed in reverse order: first the scope, then the bus, and only then the
  // folders its server works in.
  std::unique_ptr<testsupport::PwsBus> m_bus;
  std::optional<testsupport::PwsBus::Scope> m_scope;
};

TEST_F(PwsClients, ThePasswordLivesWhileAnyClientLivesAndTheServerEndsWithTheLastOne) {
  if (geteuid() != 0)
    GTEST_SKIP() << "useradd needs root, also on an account root of the test's own";
  startBus();
  testsupport::PwsClient a(PWS_TEST_CLIENT_PATH, {"createRMU", "getRMUCredentials"});
  std::string created = a.firstLine();
  // Position 0 means the line starts with this text: the open result, then createRMU and
  // getRMUCredentials, with the credentials behind "out=".
  ASSERT_EQ(0u, created.find("open=0x00000000 call=0x00000000 call=0x00000000 out=")) << created;
  const std::string password = passwordIn(created);
  ASSERT_EQ(64u, password.size()) << created;
  const pid_t server = m_bus->serverPid();
  ASSERT_GT(server, 0);

  testsupport::PwsClient b(PWS_TEST_CLIENT_PATH, {"getRMUCredentials"});
  EXPECT_EQ(password, passwordIn(b.firstLine())) << "the second client reads the same password";
  a.finish();
  EXPECT_EQ(password, passwordIn(b.call("getRMUCredentials"))) << "the first client's going keeps it";

  testsupport::PwsClient c(PWS_TEST_CLIENT_PATH, {"getRMUCredentials"});
  EXPECT_EQ(password, passwordIn(c.firstLine()));
  c.kill();
  EXPECT_EQ(password, passwordIn(b.call("getRMUCredentials"))) << "a killed client releases only itself";
  // The unchanged process id shows that the password survived in one process and was not handed on
  // by a restarted one.
  EXPECT_EQ(server, m_bus->serverPid()) << "one server for every client";

  // A killed client can't release anything itself, so the server has to notice that it is gone.
  b.kill();
  EXPECT_TRUE(serverEnds()) << "a killed last client counts as gone";
  testsupport::PwsClient d(PWS_TEST_CLIENT_PATH, {"getRMUCredentials"});
  // Empty here means a credentials answer with nothing after its bar; the server that held the
  // password has ended.
  EXPECT_EQ("", passwordIn(d.firstLine())) << "a new server knows no password";
}

TEST_F(PwsClients, ClientsOneAfterTheOtherEachReachAServerWhileTheLastOneEnds) {
  startBus();
  // Each client is the only one while it runs, so its exit sets off the server's end. The next
  // starts without a pause and may meet a server that is just ending.
  for (int i = 0; i < 20; ++i) {
    comtest::ProgramResult client = comtest::run({PWS_TEST_CLIENT_PATH, "proxy", "isIpsecActive"});
    EXPECT_EQ("open=0x00000000 call=0x00000000 out=0\n", client.output) << "client " << i;
  }
}

TEST_F(PwsClients, ASecondTraceRequestKeepsTheFirstMaskUntilTheLastClientHasGone) {
  startBus();
  testsupport::PwsClient a(PWS_TEST_CLIENT_PATH, {"setPwsPrefs", "1", "0x400000", "0", "0"});
  ASSERT_EQ("open=0x00000000 call=0x00000000", a.firstLine());
  // The second client asks for 0x80 alone, which lacks the bit 0x400000 set by the first. "Adding
  // RMU" can thus be logged for its createRMU only if the first mask still holds.
  testsupport::PwsClient b(PWS_TEST_CLIENT_PATH, {"setPwsPrefs", "1", "0x80", "0", "0", "createRMU"});
  ASSERT_EQ("open=0x00000000 call=0x00000000 call=0x00000000", b.firstLine());
  std::string log = readFile(traceLog());
  EXPECT_EQ(1u, countOf(log, "Adding RMU")) << "the account's bit of the first mask is still on:\n" << log;
  struct stat info {};
  ASSERT_EQ(0, stat(traceLog().c_str(), &info));
  // The mask 0777 removes the file type bits, leaving the permissions: read and write for the
  // owner alone.
  EXPECT_EQ(0600u, info.st_mode & 0777);
  a.finish();
  b.finish();
  // The mask lasts as long as the server, so both clients must be gone and the process ended
  // before another mask can take effect.
  ASSERT_TRUE(serverEnds());

  comtest::ProgramResult later =
      comtest::run({PWS_TEST_CLIENT_PATH, "proxy", "setPwsPrefs", "1", "0x80", "0", "0", "createRMU"});
  EXPECT_EQ("open=0x00000000 call=0x00000000 call=0x00000000\n", later.output);
  log = readFile(traceLog());
  // The count stays at one: the earlier line is still in the log, and the new server, with mask
  // 0x80, adds no second one for its createRMU.
  EXPECT_EQ(1u, countOf(log, "Adding RMU")) << "the next first client's mask holds:\n" << log;
}

TEST_F(PwsClients, AServiceRunOutlivesItsClientsUntilStoppedAndALocalServerEndsWithItsLast) {
  startBus();
  // Outliving the clients takes both conditions, registration with -Service and an INVOCATION_ID;
  // the other two rows leave out one each. systemd sets that variable for the services it starts.
  const struct {
    const char *registration;
    const char *invocation; // INVOCATION_ID of the run; "" for none
    bool outlivesClients;
    const char *printed;
  } runs[] = {
      {"-Service", "4f1a", true, "Service started\nService stopped\n"},
      {"-Service", "", false, "Service started\n"},
      {"-RegServer", "4f1a", false, "Service started\n"},
  };
  for (const auto &run : runs) {
    SCOPED_TRACE(std::string(run.registration) + " " + run.invocation);
    ASSERT_EQ(0, comtest::run({NEB_PWS_PROGRAM_PATH, run.registration}).exitCode);
    // Has to be set before the spawn, which passes on this process's environment. It is unset
    // right after, so the client started later doesn't inherit it.
    m_home.set("INVOCATION_ID", run.invocation);
    int out[2];
    ASSERT_EQ(0, pipe(out));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end becomes the server's standard output, and the read end is closed in the
    // child, which has no use for it.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = NEB_PWS_PROGRAM_PATH;
    char *argv[] = {program.data(), nullptr};
    pid_t server = -1;
    ASSERT_EQ(0, posix_spawn(&server, argv[0], &actions, nullptr, argv, environ));
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, or reading the output would wait for an
    // end of file that can't come.
    close(out[1]);
    m_home.unset("INVOCATION_ID");
    // Waits for this very process id, not just for some server on the bus, for up to about a
    // minute.
    for (int i = 0; i < 600 && m_bus->serverPid() != server; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(server, m_bus->serverPid()) << "started by hand, it serves the bus";

    comtest::ProgramResult client = comtest::run({PWS_TEST_CLIENT_PATH, "proxy", "isIpsecActive"});
    EXPECT_EQ("open=0x00000000 call=0x00000000 out=0\n", client.output);
    if (run.outlivesClients) {
      // Gives a server that would end with its last client the time to do so; checked at once, it
      // might merely not have ended yet.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(server, m_bus->serverPid()) << "a service lives on without clients";
      kill(server, SIGTERM);
    }
    int status = -1;
    // For the two local runs no signal is sent: the wait returns because the only client has left.
    // A server that stayed would hang the test here.
    ASSERT_EQ(server, waitpid(server, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Read after the exit, so the text is complete; "Service stopped" appears only in the run
    // ended by SIGTERM.
    EXPECT_EQ(run.printed, comtest::readAll(out[0]));
    close(out[0]);
  }
}

// The log needs both values: a missing mask, "0" or an empty text keeps it closed, while "yes"
// enables it like "1". The mask is hexadecimal text without a prefix: "400000" lacks bit 0x80,
// whereas the decimal number 400000 (0x61A80) would have it.
TEST(PwsTracePreferences, TheLogOpensOnlyWhenEnabledWithAMask) {
  const struct {
    const char *enabled; // nullptr: value absent
    const char *mask;
    bool opened;
    bool processTraced; // bit 0x80 in the mask
  } cases[] = {
      {nullptr, nullptr, false, false}, {"1", nullptr, false, false},   {"0", "FFFFFFFF", false, false},
      {"", "FFFFFFFF", false, false},   {"1", "FFFFFFFF", true, true}, {"yes", "400000", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.enabled ? c.enabled : "(none)") + " " + (c.mask ? c.mask : "(none)"));
    // A fresh home for each row keeps the values and the log of the row before out of this one.
    testsupport::DeviceHome home;
    const std::string key = "Software\\Marvane Networks\\Marvane\\PWS";
    if (c.enabled)
      setMachineString(key, "LogFileEnabled", c.enabled);
    if (c.mask)
      setMachineString(key, "LogFileTraceMask", c.mask);
    // The registration run is enough to show the effect, as it reads the values and traces without
    // a bus or a client.
    ASSERT_EQ(0, comtest::run({NEB_PWS_PROGRAM_PATH, "-RegServer"}).exitCode);
    std::filesystem::path log = home.machineDir() / "ZIVEVE.log";
    EXPECT_EQ(c.opened, std::filesystem::exists(log));
    std::string text = readFile(log);
    EXPECT_EQ(c.processTraced, text.find("RegisterServer") != std::string::npos) << text;
  }
}

// The named-user entries of a file's access list.
int namedEntries(const std::filesystem::path &path) {
  // The result is -1 when the list can't be read, which differs from 0 for a file with no named
  // users.
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!acl)
    return -1;
  int users = 0;
  acl_entry_t entry;
  // acl_get_entry returns 1 for each entry it delivers, 0 at the end and -1 on an error, so the
  // loop stops on both of the latter.
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_get_tag_type(entry, &tag);
    // Named users carry ACL_USER; the owner's entry has the tag ACL_USER_OBJ. A file with ordinary
    // permissions alone therefore counts 0.
    users += tag == ACL_USER;
  }
  acl_free(acl);
  return users;
}

// Callers under another user: run as 'nobody', inside or outside the allowed group.
class PwsRefusals : public PwsClients {
protected:
  void SetUp() override {
    PwsClients::SetUp();
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to run a caller under another uid";
    m_nobody = getpwnam("nobody");
    if (!m_nobody)
      GTEST_SKIP() << "no user 'nobody' on this machine";
    // 'nobody' runs a copy of the client: it may not be able to enter the checkout (a clone
    // under /root).
    m_client.emplace(PWS_TEST_CLIENT_PATH);
    ASSERT_TRUE(m_client->ok()) << "the client could not be copied";
  }

  // Each call starts a separate client process and waits for its output. The text for a failed
  // start equals no expected answer, so it can't pass as a refusal.
  std::string asNobody(std::vector<std::string> calls) {
    calls.insert(calls.begin(), {m_client->program(), "proxy"});
    std::optional<comtest::ProgramResult> result =
        comtest::runAs(m_nobody->pw_uid, m_nobody->pw_gid, calls, {m_client->libraryPath()});
    return result ? result->output : "(could not run)";
  }

  // Points into storage of the C library: it is not to be freed, and another user lookup in this
  // process may overwrite it.
  struct passwd *m_nobody = nullptr;
  std::optional<comtest::ProgramCopy> m_client;
};

TEST_F(PwsRefusals, FoldersThatAreNotTheCallersHiddenNamesAndOutsidersAreRefusedAndChangeNothing) {
  struct group *primary = getgrgid(m_nobody->pw_gid);
  ASSERT_NE(nullptr, primary);
  // The caller's primary group is the allowed one, so the bus lets 'nobody' in and the refusals
  // below come from the methods themselves.
  startBus(primary->gr_name);
  testsupport::TempDir folders;
  const std::filesystem::path own = folders.path() / "own";
  const std::filesystem::path roots = folders.path() / "roots";
  std::filesystem::create_directories(own);
  std::filesystem::create_directories(roots);
  ASSERT_EQ(0, chown(own.c_str(), m_nobody->pw_uid, m_nobody->pw_gid));
  const std::filesystem::path toEtc = own / "etc";
  // The link lies in the caller's own folder but leads out of it, so a check of the link's
  // location alone would accept it.
  std::filesystem::create_directory_symlink("/etc", toEtc);
  // The account exists before the refused calls, so none of them can fail merely for want of it.
  ASSERT_EQ("open=0x00000000 call=0x00000000\n", asNobody({"createRMU"}));

  const struct {
    const char *what;
    std::vector<std::string> call;
  } refused[] = {
      {"another user's folder", {"shareFolder", "Docs", roots.string()}},
      {"a link to /etc", {"shareFolder", "Docs", toEtc.string()}},
      {"a hidden share name", {"shareFolder", "x$", own.string()}},
      {"entries on another user's folder", {"addRMUToSharedFolderACL", "Docs", roots.string(), "1", "0"}},
      {"entries through a link to /etc", {"addRMUToSharedFolderACL", "Docs", toEtc.string(), "1", "0"}},
      {"changed entries on another user's folder", {"modifySharedFolderACL", "Docs", roots.string(), "2"}},
  };
  // The open result is a success and only the call fails, which tells these refusals from the one
  // by the bus further down.
  for (const auto &c : refused)
    EXPECT_EQ("open=0x00000000 call=0x8004077A\n", asNobody(c.call)) << c.what;
  EXPECT_EQ("open=0x00000000 call=0x00000000\n", asNobody({"shareFolder", "Mine", own.string()}))
      << "the caller's own folder";
  std::ofstream(own / "mine.txt") << "m";
  ASSERT_EQ(0, chown((own / "mine.txt").c_str(), m_nobody->pw_uid, m_nobody->pw_gid));
  // Left to root although it lies in the caller's folder. Both files must exist before the next
  // call, which gives entries to what it finds there.
  std::ofstream(own / "roots.txt") << "r";
  EXPECT_EQ("open=0x00000000 call=0x00000000\n", asNobody({"addRMUToSharedFolderACL", "Mine", own.string(), "0", "0"}));
  EXPECT_EQ("open=0x00000000 call=0x00000000\n",
            comtest::run({PWS_TEST_CLIENT_PATH, "proxy", "shareFolder", "Root", roots.string()}).output)
      << "root may share any folder";
  EXPECT_EQ("open=0x00000000 call=0x8004077A\n", asNobody({"removeSharedFolder", "Root"}))
      << "a share of another user cannot be removed";

  // Outside the allowed group: the bus refuses the caller.
  m_bus.reset();
  m_scope.reset();
  // The group is fixed when a bus starts, so a new one is needed. The home stays the same, and
  // with it the shares made so far.
  startBus("root");
  // Here the open already fails with 0x80070005, access denied, and the call after it has no
  // service object to reach.
  EXPECT_EQ("open=0x80070005 call=0x80004005\n", asNobody({"shareFolder", "Nope", own.string()}));

  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(m_home.machineDir() / "shares"))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order. The names are the share names in lower case:
  // "Mine" gives "mine.share", while "Docs", "x$" and "Nope" left nothing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"mine.share", "root.share"}), names);
  for (const auto &p : {roots, std::filesystem::path("/etc"), std::filesystem::path("/etc/passwd")})
    EXPECT_EQ(0, namedEntries(p)) << p << " holds no named entry";
  EXPECT_EQ(1, namedEntries(own / "mine.txt")) << "the caller's file is shared";
  EXPECT_EQ(0, namedEntries(own / "roots.txt")) << "what is not the caller's stays as it was";
}

// The share store's files and every named entry below the folders: what a refused call must
// leave as it was.
std::string sharingState(const std::filesystem::path &machine, const std::vector<std::filesystem::path> &folders) {
  std::string state;
  for (const char *kind : {"shares", "printers"}) {
    // Iterating over a missing folder would throw, so it is skipped and adds nothing to the text.
    if (!std::filesystem::exists(machine / kind))
      continue;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(machine / kind))
      files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto &file : files)
      state += file.filename().string() + ":\n" + readFile(file);
  }
  // Lists only what lies below each folder, not the folder itself; the test creates a "sub" in
  // both so that there is something to compare.
  for (const auto &folder : folders)
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
      state += entry.path().string() + " " + std::to_string(namedEntries(entry.path())) + "\n";
  return state;
}

TEST_F(PwsRefusals, EachShareMethodOnAnotherUsersShareIsRefusedAndOnTheCallersOwnAllowed) {
  struct group *primary = getgrgid(m_nobody->pw_gid);
  ASSERT_NE(nullptr, primary);
  startBus(primary->gr_name);
  testsupport::TempDir folders;
  const std::filesystem::path own = folders.path() / "own", roots = folders.path() / "roots";
  std::filesystem::create_directories(own / "sub");
  std::filesystem::create_directories(roots / "sub");
  for (const auto &p : {own, own / "sub"})
    ASSERT_EQ(0, chown(p.c_str(), m_nobody->pw_uid, m_nobody->pw_gid));
  // Two printers for two roles: root shares LaserJet, while InkJet stays unshared until the caller
  // shares it near the end.
  for (const char *printer : {"LaserJet", "InkJet"}) {
    win32::shares::PrinterRecord record;
    record.name = printer;
    ASSERT_EQ(ERROR_SUCCESS, win32::shares::setPrinter(record));
  }
  auto asRoot = [](std::vector<std::string> calls) {
    calls.insert(calls.begin(), {PWS_TEST_CLIENT_PATH, "proxy"});
    return comtest::run(calls).output;
  };
  const std::string ok = "open=0x00000000 call=0x00000000\n", refused = "open=0x00000000 call=0x8004077A\n";
  // Six results: the open and five calls, among them entries for the account on root's folder and
  // printer, so that the refused removals have something to remove.
  ASSERT_EQ("open=0x00000000 call=0x00000000 call=0x00000000 call=0x00000000 call=0x00000000 call=0x00000000\n",
            asRoot({"createRMU", "shareFolder", "Root", roots.string(), "addRMUToSharedFolderACL", "Root",
                    roots.string(), "1", "1", "sharePrinter", "Laser", "LaserJet", "addRMUToSharedPrinterACL",
                    "LaserJet"}));
  ASSERT_EQ(ok, asNobody({"shareFolder", "Mine", own.string()}));
  // Taken once all setup is done; every later difference then comes from a call that should have
  // been refused.
  const std::string before = sharingState(m_home.machineDir(), {own, roots});

  // Several rows name root's share but pass the caller's own folder: owning the folder must not be
  // enough. A share that does not exist gets the same answer as one of another user.
  const struct {
    const char *what;
    std::vector<std::string> call;
  } others[] = {
      {"root's share through the caller's folder", {"addRMUToSharedFolderACL", "Root", own.string(), "2", "1"}},
      {"root's share with its folder", {"addRMUToSharedFolderACL", "Root", roots.string(), "2", "1"}},
      {"entries out of root's share", {"removeRMUFromSharedFolderACL", "Root", own.string()}},
      {"root's share changed", {"modifySharedFolderACL", "Root", own.string(), "2"}},
      {"root's share removed", {"removeSharedFolder", "Root"}},
      {"a share that does not exist", {"addRMUToSharedFolderACL", "Nothing", own.string(), "2", "1"}},
      {"root's printer share opened", {"addRMUToSharedPrinterACL", "LaserJet"}},
      {"root's printer share closed", {"removeRMUFromSharedPrinterACL", "LaserJet"}},
      {"root's printer share removed", {"removeSharedPrinter", "Laser", "LaserJet"}},
      {"a printer nobody shares", {"addRMUToSharedPrinterACL", "InkJet"}},
  };
  for (const auto &c : others) {
    EXPECT_EQ(refused, asNobody(c.call)) << c.what;
    // Compared after each call, so a change is reported with the call that made it.
    EXPECT_EQ(before, sharingState(m_home.machineDir(), {own, roots})) << c.what << " changed something";
  }

  // The caller's own shares: every method goes through.
  uid_t account = 0;
  bool found = false;
  // The lookup can succeed without finding the account, so both its result and `found` are checked
  // before the id is used.
  ASSERT_TRUE(win32::account::find("ApprovedMarvaneUsers", found, account) && found);
  auto ownEntries = [&] { return namedEntries(own / "sub"); };
  EXPECT_EQ(ok, asNobody({"addRMUToSharedFolderACL", "Mine", own.string(), "0", "0"}));
  EXPECT_EQ(1, ownEntries());
  EXPECT_EQ(ok, asNobody({"modifySharedFolderACL", "Mine", own.string(), "1"}));
  EXPECT_EQ(ok, asNobody({"removeRMUFromSharedFolderACL", "Mine", own.string()}));
  // The count on "sub" goes from 0 to 1 with the added entry and back to 0, so removal reaches
  // below the shared folder as well.
  EXPECT_EQ(0, ownEntries());
  EXPECT_EQ(ok, asNobody({"sharePrinter", "Ink", "InkJet"}));
  EXPECT_EQ(ok, asNobody({"addRMUToSharedPrinterACL", "InkJet"}));
  win32::shares::PrinterRecord ink;
  ASSERT_EQ(ERROR_SUCCESS, win32::shares::getPrinter("InkJet", ink));
  // Sharing made the caller the printer's owner, which is what lets the following calls through.
  EXPECT_EQ(m_nobody->pw_uid, ink.owner);
  ASSERT_EQ(1u, ink.access.entries.size());
  // The trustee is stored by number: an account with uid 1001 would read "user:1001".
  EXPECT_EQ("user:" + std::to_string(account), ink.access.entries[0].trustee);
  // The entry is taken away before the share, because the call names a printer that must still be
  // shared.
  EXPECT_EQ(ok, asNobody({"removeRMUFromSharedPrinterACL", "InkJet"}));
  EXPECT_EQ(ok, asNobody({"removeSharedPrinter", "Ink", "InkJet"}));
  EXPECT_EQ(ok, asNobody({"removeSharedFolder", "Mine"}));
  EXPECT_EQ(ok, asRoot({"removeRMUFromSharedPrinterACL", "LaserJet"})) << "root may act on any share";
}

} // namespace
