// The file transfer, overwrite question and printer pagers between two devices in network
// namespaces: A is the desktop client (the engine host with the real pagers), B a device with
// the membership, file transfer and printer sharing services. What B offers, sends, cancels or
// asks to print shows in A's pagers; what A chooses there (buttons, its folder browser, its
// Save As dialog, the summary's links) reaches B's services, A's files and A's desktop opener
// (a recording stand-in on A's PATH).
#include "CupsServer.h"
#include "EngineHost.h"
#include "ServiceDevices.h"
#include "TempDir.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// Bytes that differ along the file, so that a chunk out of place shows.
std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = char((i * 131 + i / 4093) & 0xFF);
  return bytes;
}

// Print request statuses as B's service reports them.
const std::string PRINT_TIMEOUT = "2", PRINT_FINISH = "16";

class TransferPagers : public testsupport::ServiceDevices {
protected:
  TransferPagers() : ServiceDevices(2) {
    // B shares no printer, but asks A's: the printer sharing service beside B's program.
    m_moreLibraries.push_back(std::string(SERVICE_LIBRARY_DIR) + "/NEB_PSS.so");
  }

  // Every host ends cleanly; under the sanitizer build of the engine host, without a fault or leak.
  void TearDown() override {
    const bool sanitized = std::getenv("MARVANE_ENGINE_HOST_PROGRAM") != nullptr;
    for (auto &host : m_hosts) {
      // Quitting and the leak check of the sanitizer build take a while on a loaded machine.
      host->send("quit");
      host->waitForExit(std::chrono::seconds(120));
      host->stop();
      const std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
      if (sanitized && host.get() == m_a) {
        const std::vector<std::string> lines = host->lines();
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bye")) << "the leak check ran";
      }
    }
  }

  // A (Anna, the engine host, whose desktop opener records what it is given) and B (Bert, with
  // the services `services` names), each knowing the other; `beforeB` runs on A before B starts,
  // so that B's first news of A already tells it.
  void pair(const std::vector<std::string> &services, const std::function<void()> &beforeB = nullptr) {
    std::ofstream(m_opener.path() / "xdg-open") << "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' "
                                                   "[%s]' \"$a\"; done; printf '\\n'; } >> '"
                                                << openedFile().string() << "'\n";
    fs::permissions(m_opener.path() / "xdg-open", fs::perms::owner_all);
    const char *path = std::getenv("PATH");
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(0);
    options.environment = {"TZ=UTC", "PATH=" + m_opener.str() + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
                           "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    m_a = m_hosts.back().get();
    // The sanitizer build of the host may start slowly on a loaded machine.
    ASSERT_TRUE(m_a->waitForLine("gui CfrmMain::OnDiscoveryActive 1", std::chrono::seconds(60)))
        << m_a->transcript() << m_a->errors();
    if (beforeB != nullptr)
      beforeB();
    m_b = &device(1, "Bert", services);
    m_bertOnA = testsupport::idOf(*m_a, "Bert");
    m_annaOnB = huidOf(*m_b, "Anna");
    ASSERT_FALSE(m_bertOnA.empty()) << m_a->transcript();
    ASSERT_FALSE(m_annaOnB.empty()) << m_b->transcript();
  }

  fs::path openedFile() const { return m_opener.path() / "opened.txt"; }
  // What A's desktop opener was given, one line per call: "<count> [<argument>]...".
  // The opener writes a line in pieces: one it is still writing is left out until its end comes.
  std::vector<std::string> opened() const { return DeviceHost::completeLines(contents(openedFile())); }

  fs::path fileOfB(const std::string &name, const std::string &bytes) {
    const fs::path path = m_b->home() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A's pagers as "ui pagers" shows them, oldest first: each its lines joined by newlines;
  // asked again until `ready` holds for them.
  std::vector<std::string> pagers(const std::function<bool(const std::vector<std::string> &)> &ready) {
    std::vector<std::string> found;
    m_a->until(
        [&] {
          found.clear();
          const size_t from = m_a->lineCount();
          m_a->command("ui pagers", "pagers shown");
          const std::vector<std::string> lines = m_a->lines();
          for (size_t at = from; at < lines.size() && lines[at] != "pagers shown"; ++at) {
            if (lines[at].rfind("pager ", 0) != 0 || lines[at] == "pager end")
              continue;
            if (std::isdigit(static_cast<unsigned char>(lines[at][6])))
              found.push_back(lines[at]);
            else if (!found.empty())
              found.back() += "\n" + lines[at];
          }
          return ready(found);
        },
        std::chrono::seconds(60));
    return found;
  }
  static bool ofKind(const std::string &pager, int kind) {
    return pager.rfind("pager " + std::to_string(kind) + " ", 0) == 0;
  }
  // A's pager of this kind for which `ready` holds, once there is one (the newest such);
  // empty when none came.
  std::string pagerOf(int kind, const std::function<bool(const std::string &)> &ready = nullptr) {
    std::string chosen;
    pagers([&](const std::vector<std::string> &all) {
      chosen.clear();
      for (const std::string &pager : all)
        if (ofKind(pager, kind) && (ready == nullptr || ready(pager)))
          chosen = pager;
      return !chosen.empty();
    });
    return chosen;
  }
  // The pager with this key, once `ready` holds for it; empty when it did not.
  std::string pagerWithKey(const std::string &key, const std::function<bool(const std::string &)> &ready) {
    std::string chosen;
    pagers([&](const std::vector<std::string> &all) {
      chosen.clear();
      for (const std::string &pager : all)
        if (keyOf(pager) == key && ready(pager))
          chosen = pager;
      return !chosen.empty();
    });
    return chosen;
  }
  bool noPagers() {
    return pagers([](const std::vector<std::string> &all) { return all.empty(); }).empty();
  }
  // The key of a pager's first line ("pager <kind> <key> ...").
  static std::string keyOf(const std::string &pager) {
    std::istringstream in(pager);
    std::string word, kind, key;
    in >> word >> kind >> key;
    return key;
  }
  static bool shows(const std::string &pager, const std::string &line) {
    for (const std::string &each : DeviceHost::split(pager, '\n'))
      if (each == line)
        return true;
    return false;
  }
  // The pager's lines that begin with prefix.
  static std::vector<std::string> linesOf(const std::string &pager, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &each : DeviceHost::split(pager, '\n'))
      if (each.rfind(prefix, 0) == 0)
        found.push_back(each);
    return found;
  }
  // The status of the pager's row `id` ("pager row <id> <active> <pos> <counter> | <status> | <label>").
  static std::string rowStatus(const std::string &pager, const std::string &id) {
    for (const std::string &row : linesOf(pager, "pager row " + id + " ")) {
      const size_t first = row.find(" | ");
      const size_t second = first == std::string::npos ? first : row.find(" | ", first + 3);
      if (second != std::string::npos)
        return row.substr(first + 3, second - first - 3);
    }
    return std::string();
  }
  std::string click(const std::string &pager, const std::string &target) {
    std::istringstream in(pager);
    std::string word, kind;
    in >> word >> kind;
    return m_a->command("ui pagerclick " + kind + " " + keyOf(pager) + " " + target, "pagerclick");
  }
  // A's next folder browser chooses `folder`; then the pager's Choose Destination is pressed.
  void chooseDestination(const std::string &offer, const fs::path &folder) {
    EXPECT_EQ("answer queued", m_a->command("ui answer folder " + folder.string(), "answer"));
    EXPECT_EQ("pagerclick posted", click(offer, "2"));
  }

  // The device's sending limited to this rate (its own namespace's link only).
  bool slowDown(int index, const std::string &rate) {
    const std::string command = "tc -n " + m_bridge.device(index) +
                                " qdisc add dev eth0 root tbf rate " + rate + " burst 16kb latency 500ms";
    return std::system(command.c_str()) == 0;
  }

  // B offers A these files: the transaction's handle at B.
  std::string offer(const std::vector<fs::path> &files) {
    std::string command = "fts send " + m_annaOnB;
    for (const fs::path &file : files)
      command += " " + file.string();
    const std::string answer = m_b->command(command, "fts send");
    EXPECT_EQ(0u, answer.rfind("fts send 0x00000000 handle=", 0)) << answer;
    return DeviceHost::field(answer, "handle");
  }

  testsupport::TempDir m_opener;
  DeviceHost *m_a = nullptr;
  DeviceHost *m_b = nullptr;
  std::string m_bertOnA, m_annaOnB;
};

// B offers two files: A's pager lists them with their sizes; A chooses a folder in the pager's
// browser (which opens at the receive folder), and both land there byte for byte; the summary
// links them, and a link opens its file. B offers the first again with other contents, A takes
// it into the same folder: the overwrite question comes, and Save As "copy" keeps both files.
TEST_F(TransferPagers, TwoFilesIntoAChosenFolderThenACopyBesideTheFirst) {
  pair({"fts create"});
  const std::string first = "12345", second(2048, 'b');
  const fs::path one = fileOfB("one.txt", first), two = fileOfB("two.dat", second);
  offer({one, two});
  const std::string request = pagerOf(2);
  ASSERT_FALSE(request.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(request, "pager caption File transfer request from Bert")) << request;
  EXPECT_NE(std::string::npos,
            request.find("Bert has requested to send you the following items:|1. ^Bone.txt ^B(5 bytes)|2. "
                         "^Btwo.dat ^B(2.00 KB)"))
      << request;
  EXPECT_EQ((std::vector<std::string>{"pager button 0 1 Accept", "pager button 1 1 Decline",
                                      "pager button 2 1 Choose Destination"}),
            linesOf(request, "pager button "))
      << "B has no e-mail: three buttons";
  EXPECT_NE(std::string::npos, request.find(" state=3 awaiting=1 ")) << request;

  const fs::path chosen = m_a->home() / "Chosen";
  fs::create_directories(chosen);
  const size_t from = m_a->lineCount();
  chooseDestination(request, chosen);
  const std::string browser = testsupport::lineMatching(*m_a, "folder dialog .*", from);
  EXPECT_EQ(0u, browser.rfind("folder dialog Choose Destination | /", 0)) << browser;
  const std::string receiveFolder = browser.substr(browser.find(" | ") + 3);
  EXPECT_NE(chosen.string(), receiveFolder) << "the browser opens at the receive folder";
  EXPECT_TRUE(m_a->waitForLine("folder answered " + chosen.string())) << m_a->transcript();

  const std::string summary =
      pagerWithKey(keyOf(request), [](const std::string &p) { return p.find(" state=6 ") != std::string::npos; });
  ASSERT_FALSE(summary.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(summary, "pager info 1 File Destination: " + chosen.string())) << summary;
  EXPECT_TRUE(shows(summary, "pager caption File Transfer Status")) << summary;
  EXPECT_TRUE(shows(summary, "pager detail The following items were received: ^hone.txt^h, ^htwo.dat^h")) << summary;
  EXPECT_EQ((std::vector<std::string>{"pager button 1 1 Close"}), linesOf(summary, "pager button ")) << summary;
  EXPECT_EQ("Transaction Complete", rowStatus(summary, m_bertOnA)) << summary;
  EXPECT_EQ(first, contents(chosen / "one.txt"));
  EXPECT_EQ(second, contents(chosen / "two.dat"));
  EXPECT_FALSE(fs::exists(fs::path(receiveFolder) / "one.txt")) << "nothing in the receive folder";

  // The second link opens the second file, a plain data file (one the desktop would run opens its folder).
  EXPECT_EQ("pagerlink done", m_a->command("ui pagerlink 2 " + keyOf(summary) + " 1 detail", "pagerlink"));
  ASSERT_TRUE(m_a->until([&] { return opened().size() == 1; })) << contents(openedFile()) << m_a->transcript();
  EXPECT_EQ("1 [" + (chosen / "two.dat").string() + "]", opened()[0]);
  EXPECT_EQ("pagerclick posted", click(summary, "1"));
  EXPECT_TRUE(noPagers()) << m_a->transcript();

  // one.txt again, with other contents, into the same folder.
  const std::string newer = "newer contents";
  fileOfB("one.txt", newer);
  offer({one});
  const std::string again = pagerOf(2, [](const std::string &p) { return p.find(" state=3 ") != std::string::npos; });
  ASSERT_FALSE(again.empty()) << m_a->transcript();
  chooseDestination(again, chosen);
  const std::string question = pagerOf(4);
  ASSERT_FALSE(question.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(question, "pager caption File Transfer with: Bert")) << question;
  EXPECT_TRUE(shows(question, "pager message one.txt already exists on your machine.  Would you like to overwrite "
                              "it? (" + (chosen / "one.txt").string() + ")"))
      << question;
  EXPECT_EQ((std::vector<std::string>{"pager button 0 1 Yes", "pager button 1 1 Yes To All", "pager button 4 1 No",
                                      "pager button 2 1 Save As", "pager button 3 1 Cancel"}),
            linesOf(question, "pager button "))
      << question;

  const size_t beforeSaveAs = m_a->lineCount();
  EXPECT_EQ("answer queued", m_a->command("ui answer file copy", "answer"));
  EXPECT_EQ("pagerclick posted", click(question, "2"));
  const std::string dialog = testsupport::lineMatching(*m_a, "file dialog .*", beforeSaveAs);
  EXPECT_NE(std::string::npos, dialog.find(" | one.txt")) << "the dialog starts with the name: " << dialog;
  EXPECT_NE(std::string::npos, dialog.find(" | " + chosen.string())) << "in the folder: " << dialog;
  const std::string done =
      pagerWithKey(keyOf(again), [](const std::string &p) { return p.find(" state=6 ") != std::string::npos; });
  ASSERT_FALSE(done.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(done, "pager detail The following item was received: ^hcopy.txt^h")) << done;
  EXPECT_EQ(first, contents(chosen / "one.txt")) << "the first file kept";
  EXPECT_EQ(newer, contents(chosen / "copy.txt")) << "the new one beside it";
  EXPECT_EQ(1u, pagers([](const std::vector<std::string> &all) { return all.size() == 1; }).size())
      << "the question closed";
}

// B cancels its 20 MB file while A receives it: A's row says so. A's own file to B, which B
// declines: A's row says "Denied".
TEST_F(TransferPagers, ThePeerCancelsDuringATransferAndDeclinesAFile) {
  pair({"fts create"});
  // On the bridge 20 MB take a moment only: B's link is slowed to 8 Mbit/s (some 20 s for the
  // file), so that the cancel surely comes while the file travels.
  if (!slowDown(1, "8mbit"))
    GTEST_SKIP() << "no traffic shaping (tc qdisc tbf) in the namespace: the cancel could not come while the file travels";
  const fs::path big = fileOfB("big.bin", patterned(20u << 20));
  const std::string sent = offer({big});
  const std::string request = pagerOf(2);
  ASSERT_FALSE(request.empty()) << m_a->transcript();
  EXPECT_EQ("pagerclick posted", click(request, "0"));
  // Under way: the row names the file.
  const std::string running = pagerWithKey(keyOf(request), [&](const std::string &p) {
    return rowStatus(p, m_bertOnA) == "Transferring big.bin";
  });
  ASSERT_FALSE(running.empty()) << m_a->transcript();
  EXPECT_EQ("fts cancel 0x00000000", m_b->command("fts cancel " + sent, "fts cancel"));
  // The row ends at B's word; the transfer's end follows and leaves the pager with Close.
  const std::string cancelled = pagerWithKey(keyOf(request), [&](const std::string &p) {
    return rowStatus(p, m_bertOnA) == "User Cancelled" && p.find(" state=6 ") != std::string::npos;
  });
  ASSERT_FALSE(cancelled.empty()) << m_a->transcript();
  EXPECT_NE(std::string::npos, cancelled.find(" awaiting=0 ")) << cancelled;
  EXPECT_EQ((std::vector<std::string>{"pager button 1 1 Close"}), linesOf(cancelled, "pager button ")) << cancelled;
  EXPECT_TRUE(shows(cancelled, "pager detail No items were received.")) << cancelled;
  EXPECT_EQ("pagerclick posted", click(cancelled, "1"));
  EXPECT_TRUE(noPagers()) << m_a->transcript();

  // A sends B a file; B declines.
  const fs::path note = m_a->home() / "note.txt";
  std::ofstream(note) << "for bert\n";
  const size_t fromB = m_b->lineCount();
  EXPECT_EQ("action done 0", m_a->command("action 7 " + m_bertOnA + " 0 -2 " + note.string(), "action done"));
  const std::string sending = pagerOf(2);
  ASSERT_FALSE(sending.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(sending, "pager caption File Transfer Status")) << sending;
  EXPECT_EQ((std::vector<std::string>{"pager button 1 1 Cancel"}), linesOf(sending, "pager button ")) << sending;
  const std::string query = testsupport::lineMatching(*m_b, "fts event query .*", fromB);
  ASSERT_FALSE(query.empty()) << m_b->transcript();
  const std::string incoming = DeviceHost::split(query, ' ').at(3);
  EXPECT_EQ("fts reply 0x00000000", m_b->command("fts reply " + incoming + " 2", "fts reply"));
  // The row ends with B's refusal, and the transfer's end leaves Close.
  const std::string denied = pagerWithKey(keyOf(sending), [&](const std::string &p) {
    return rowStatus(p, m_bertOnA) == "Denied" && shows(p, "pager button 1 1 Close");
  });
  ASSERT_FALSE(denied.empty()) << m_a->transcript();
  EXPECT_NE(std::string::npos, denied.find(" awaiting=0 ")) << denied;
  EXPECT_FALSE(shows(denied, "pager button 1 1 Cancel")) << denied;
  EXPECT_FALSE(fs::exists(m_b->home() / "note.txt.part"));
}

// B goes while A's file waits for B's answer or travels to B: A's row ends on the lost
// connection, and the transfer's end leaves the pager with Close. B killed is a device that
// vanishes; B quitting is a user who closes the program.
struct LeavingCase {
  const char *name;
  bool accepted; // B accepts first, and leaves while the file travels
  bool killed;   // else B quits
  const char *row; // A's row at the end
};

class PeerLeaving : public TransferPagers, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(PeerLeaving, ASendersRowEndsOnTheLossWhenTheReceiverGoes) {
  const LeavingCase &c = GetParam();
  pair({"fts create"});
  // A's link slowed to 8 Mbit/s: the 20 MB file takes some 20 s, so B surely leaves while it
  // travels.
  if (c.accepted && !slowDown(0, "8mbit"))
    GTEST_SKIP() << "no traffic shaping (tc qdisc tbf) in the namespace: B could not leave while the file travels";
  const fs::path file = m_a->home() / "big.bin";
  std::ofstream(file, std::ios::binary) << patterned(c.accepted ? 20u << 20 : 1000);
  const size_t fromB = m_b->lineCount();
  EXPECT_EQ("action done 0", m_a->command("action 7 " + m_bertOnA + " 0 -2 " + file.string(), "action done"));
  const std::string sending = pagerOf(2);
  ASSERT_FALSE(sending.empty()) << m_a->transcript();
  const std::string query = testsupport::lineMatching(*m_b, "fts event query .*", fromB);
  ASSERT_FALSE(query.empty()) << m_b->transcript();
  if (c.accepted) {
    const std::string incoming = DeviceHost::split(query, ' ').at(3);
    EXPECT_EQ("fts reply 0x00000000", m_b->command("fts reply " + incoming + " 0", "fts reply"));
    const std::string running = pagerWithKey(keyOf(sending), [&](const std::string &p) {
      return rowStatus(p, m_bertOnA) == "Transferring big.bin";
    });
    ASSERT_FALSE(running.empty()) << m_a->transcript();
  }
  if (c.killed)
    m_b->killNow();
  else
    m_b->stop();
  const std::string ended = pagerWithKey(keyOf(sending), [&](const std::string &p) {
    return shows(p, "pager button 1 1 Close");
  });
  ASSERT_FALSE(ended.empty()) << m_a->transcript();
  EXPECT_EQ(c.row, rowStatus(ended, m_bertOnA)) << ended;
  EXPECT_NE(std::string::npos, ended.find(" awaiting=0 ")) << ended;
  EXPECT_FALSE(shows(ended, "pager button 1 1 Cancel")) << ended;
}

INSTANTIATE_TEST_SUITE_P(
    Receiver, PeerLeaving,
    ::testing::Values(LeavingCase{"KilledWhileTheOfferWaits", false, true, "Connection Lost"},
                      LeavingCase{"QuitsWhileTheOfferWaits", false, false, "Connection Lost"},
                      LeavingCase{"KilledWhileTheFileTravels", true, true, "Connection Lost"},
                      LeavingCase{"QuitsWhileTheFileTravels", true, false, "Connection Lost"}),
    [](const ::testing::TestParamInfo<LeavingCase> &info) { return std::string(info.param.name); });

// A shares a queue of its private print server. B asks to print two text files: A's pager names
// B and the files; Accept prints both at the queue's backend and the pager completes with the
// file lines. B's next request, left unanswered, runs out: B reads the time-out once.
TEST_F(TransferPagers, APrintRequestAcceptedAndOneLeftToTimeOut) {
  testsupport::CupsServer cups;
  std::string whyNot;
  if (!cups.start(whyNot))
    GTEST_SKIP() << "no private print server: " << whyNot;
  // A shares its printer before B hears of A: B knows it from the start.
  pair({"pss create"}, [&] { EXPECT_EQ("printshare 1", m_a->command("printshare", "printshare")); });
  const std::string firstText = "first page\n", secondText = "second page\n";
  const fs::path first = fileOfB("first.txt", firstText), second = fileOfB("second.txt", secondText);
  const std::string asked =
      m_b->command("pss sendRequest " + m_annaOnB + " " + first.string() + " " + second.string(), "pss sendRequest");
  ASSERT_EQ(0u, asked.rfind("pss sendRequest 0x00000000 ", 0)) << asked;
  const std::string printed = asked.substr(asked.rfind(' ') + 1);

  const std::string request = pagerOf(6);
  ASSERT_FALSE(request.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(request, "pager caption Print request from Bert")) << request;
  EXPECT_TRUE(shows(request, "pager message Bert has requested to print the following files:|     first.txt|     "
                             "second.txt"))
      << request;
  EXPECT_EQ((std::vector<std::string>{"pager button 0 1 Accept", "pager button 1 1 Decline"}),
            linesOf(request, "pager button "))
      << request;
  EXPECT_GT(std::stoi(DeviceHost::field(request, "countdown")), 0) << request;

  EXPECT_EQ("pagerclick posted", click(request, "0"));
  ASSERT_TRUE(cups.waitForCapturedJobs("Capture", 2)) << cups.logTail() << m_a->transcript();
  const std::vector<std::string> jobs = cups.capturedJobs("Capture");
  ASSERT_EQ(2u, jobs.size());
  EXPECT_EQ(firstText, contents(jobs[0]));
  EXPECT_EQ(secondText, contents(jobs[1]));
  EXPECT_FALSE(testsupport::lineMatching(*m_b, "pss event status " + printed + " " + PRINT_FINISH + " .*").empty())
      << m_b->transcript();
  const std::string complete = pagerWithKey(keyOf(request), [](const std::string &p) {
    return p.find(" state=6 ") != std::string::npos && rowStatus(p, "-2") == "Transaction Complete";
  });
  ASSERT_FALSE(complete.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(complete, "pager caption Shared Printer Status")) << complete;
  EXPECT_TRUE(shows(complete, "pager detail ^B File: first.txt ^B|    Transferring...|    Transfer Complete|    "
                              "Printing...|    Print Job Complete|^B File: second.txt ^B|    Transferring...|    "
                              "Transfer Complete|    Printing...|    Print Job Complete|"))
      << complete;
  EXPECT_EQ((std::vector<std::string>{"pager button 1 1 Close"}), linesOf(complete, "pager button ")) << complete;
  EXPECT_EQ("pagerclick posted", click(complete, "1"));
  EXPECT_TRUE(noPagers()) << m_a->transcript();

  // A request of three seconds, left to run out.
  EXPECT_EQ("pss setTimeoutValue 0x00000000", m_b->command("pss setTimeoutValue 3", "pss setTimeoutValue"));
  const std::string late = m_b->command("pss sendRequest " + m_annaOnB + " " + first.string(), "pss sendRequest");
  ASSERT_EQ(0u, late.rfind("pss sendRequest 0x00000000 ", 0)) << late;
  const std::string waited = late.substr(late.rfind(' ') + 1);
  const std::string waiting = pagerOf(6);
  ASSERT_FALSE(waiting.empty()) << m_a->transcript();
  EXPECT_LE(std::stoi(DeviceHost::field(waiting, "countdown")), 3) << waiting;
  const std::string timeOut = "pss event status " + waited + " " + PRINT_TIMEOUT + " ";
  EXPECT_FALSE(testsupport::lineMatching(*m_b, timeOut + ".*").empty()) << m_b->transcript();
  const std::string ended = pagerWithKey(keyOf(waiting), [](const std::string &p) {
    return shows(p, "pager caption Request Timed Out");
  });
  ASSERT_FALSE(ended.empty()) << m_a->transcript();
  EXPECT_EQ((std::vector<std::string>{"pager button 1 1 Close"}), linesOf(ended, "pager button ")) << ended;
  EXPECT_EQ(1u, m_b->count(timeOut)) << m_b->transcript();
  EXPECT_EQ(2u, cups.capturedJobs("Capture").size()) << "nothing printed for it";
}

} // namespace
