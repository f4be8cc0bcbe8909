// The handheld's transfer status page against a peer: device A is marvane_ce_host (the real frame,
// activity strip and handheld services) in one network namespace, device B the device host with
// the real file transfer and printer sharing services in another, B printing on a private print
// server. A's user commands go through its frame as the send and print panes hand them over; A's
// lines are read through the host's "transfers" lines.
#include "CeHost.h"
#include "CupsServer.h"
#include "ServiceDevices.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;

std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HandheldTransfers : public testsupport::ServiceDevices {
protected:
  HandheldTransfers() : ServiceDevices(2) {}

  DeviceHost &handheld() {
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::ceHostOptions({m_bridge.device(0), {}, {}})));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }
  // The id A's user list was handed for the online user called `name`; empty when none came.
  static std::string userId(DeviceHost &a, const std::string &name) {
    std::string id;
    a.waitFor([&](const std::string &line) {
      const std::string tail = " name=" + name;
      if (line.rfind("user id=", 0) != 0 || line.find(" status=3 ") == std::string::npos || line.size() <= tail.size() ||
          line.compare(line.size() - tail.size(), std::string::npos, tail) != 0)
        return false;
      id = line.substr(8, line.find(' ', 8) - 8);
      return true;
    });
    return id;
  }
  // A's transfer lines now: "<first>|<second>|<done>/<total>|<percent>|<status>|<countdown>".
  static std::vector<std::string> transfers(DeviceHost &a) {
    const size_t from = a.lineCount();
    a.send("transfers");
    std::vector<std::string> out;
    if (!a.waitFor([](const std::string &line) { return line == "transfers done"; }, DeviceHost::WAIT_LIMIT, from))
      return out;
    const std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size() && lines[i] != "transfers done"; ++i)
      if (lines[i].rfind("transfer ", 0) == 0) out.push_back(lines[i].substr(lines[i].find(' ', 9) + 1));
    return out;
  }
  // A's one transfer line once `wanted` holds for it; the last seen otherwise.
  static std::string lineWhen(DeviceHost &a, const std::function<bool(const std::string &)> &wanted) {
    std::string seen;
    a.until([&] {
      const std::vector<std::string> now = transfers(a);
      seen = now.empty() ? std::string() : now.front();
      return now.size() == 1 && wanted(seen);
    });
    return seen;
  }
  static bool ends(const std::string &line, const std::string &tail) {
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), std::string::npos, tail) == 0;
  }
  // The linger time passed on A's clock a second at a time, each tick seen through the countdown
  // of every lingering line (the layer's timer runs once A's queue is otherwise empty, and ticks
  // that find the last one still waiting are one); whether A's lines are gone then.
  static bool lingerOut(DeviceHost &a) {
    for (int left = 9; left >= 0; --left) {
      a.command("clock 1000", "clock");
      const bool ticked = a.until([&] {
        for (const std::string &line : transfers(a))
          if (line.substr(line.rfind('|') + 1) != std::to_string(left)) return false;
        return true;
      });
      if (!ticked) return false;
    }
    return transfers(a).empty();
  }
  // B's first event line that starts so, after `from`; its words.
  static std::vector<std::string> eventOf(DeviceHost &b, const std::string &start, size_t from = 0) {
    std::string found;
    b.waitFor(
        [&](const std::string &line) {
          if (line.rfind(start, 0) != 0) return false;
          found = line;
          return true;
        },
        DeviceHost::WAIT_LIMIT, from);
    return DeviceHost::split(found, ' ');
  }

  testsupport::TempDir m_files;
};

// A sends two files to B, who accepts: A's line counts through both files to "Transfer Complete"
// and goes once the transaction has ended; B holds both files as they were.
TEST_F(HandheldTransfers, TwoFilesSentToBStepToCompleteAndTheLineGoesAtTheEnd) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  const std::string bruno = userId(a, "Bruno");
  ASSERT_FALSE(bruno.empty()) << a.transcript() << a.errors();
  const fs::path incoming = b.home() / "incoming";
  fs::create_directories(incoming);
  EXPECT_EQ(0u, b.command("fts receivefolder " + incoming.string(), "fts receivefolder").find("fts receivefolder 0x00000000"));
  std::string bytes(90000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 + 5);
  const fs::path first = m_files.path() / "first.bin", second = m_files.path() / "second.txt";
  std::ofstream(first, std::ios::binary) << bytes;
  std::ofstream(second, std::ios::binary) << "the second file\n";
  EXPECT_EQ("usercommand done", a.command("usercommand send " + bruno + " " + first.string() + "|" + second.string(),
                                          "usercommand"));
  EXPECT_TRUE(ends(lineWhen(a, [](const std::string &) { return true; }), "|0/2|0||0"))
      << "a line as the transfer starts";
  const std::vector<std::string> query = eventOf(b, "fts event query ");
  ASSERT_GT(query.size(), 3u) << b.transcript();
  EXPECT_EQ(0u, b.command("fts reply " + query[3] + " 0", "fts reply").find("fts reply 0x00000000"));
  const std::string complete = lineWhen(a, [](const std::string &line) {
    return line.find("|2/2|") != std::string::npos && line.find("|Transfer Complete|") != std::string::npos;
  });
  EXPECT_EQ("second.txt|to %s|2/2|", complete.substr(0, complete.find("|2/2|") + 5)) << a.transcript();
  EXPECT_TRUE(a.until([&] {
    const std::vector<std::string> now = transfers(a);
    return now.size() == 1 && ends(now.front(), "|Transfer Complete|10");
  })) << "the transaction's end starts the linger";
  EXPECT_TRUE(lingerOut(a)) << a.transcript();
  EXPECT_EQ(bytes, contents(incoming / "first.bin"));
  EXPECT_EQ("the second file\n", contents(incoming / "second.txt"));
}

// A prints a text file on B, who accepts: A's line reaches "Print Job Complete" and the print
// server's capture holds the file; B denies the next job: "Host Denied Request".
TEST_F(HandheldTransfers, AJobPrintedOnBCompletesAndADeniedOneSaysSo) {
  testsupport::CupsServer cups;
  std::string whyNot;
  if (!cups.start(whyNot)) GTEST_SKIP() << "no private print server: " << whyNot;
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"pss create", "pss enableWith"});
  const std::string bruno = userId(a, "Bruno");
  ASSERT_FALSE(bruno.empty()) << a.transcript() << a.errors();
  const std::string text = "a page from the handheld\n";
  const fs::path page = m_files.path() / "page.txt";
  std::ofstream(page, std::ios::binary) << text;
  const size_t before = b.lineCount();
  EXPECT_EQ("usercommand done", a.command("usercommand print " + bruno + " " + page.string(), "usercommand"));
  const std::vector<std::string> request = eventOf(b, "pss event request ", before);
  ASSERT_GT(request.size(), 3u) << b.transcript();
  EXPECT_EQ(0u, b.command("pss replyRequest " + request[3] + " 0", "pss replyRequest").find("pss replyRequest 0x00000000"));
  const std::string printed = lineWhen(a, [](const std::string &line) { return line.find("|Print Job Complete|") != std::string::npos; });
  EXPECT_NE(std::string::npos, printed.find("|Printing File on %s|1/1|")) << printed << a.transcript();
  ASSERT_TRUE(cups.waitForCapturedJobs("Capture", 1)) << cups.logTail();
  EXPECT_EQ(text, contents(cups.capturedJobs("Capture").front()));
  EXPECT_TRUE(a.until([&] { return ends(transfers(a).front(), "|10"); })) << "the job's end";
  EXPECT_TRUE(lingerOut(a)) << a.transcript();

  const size_t second = b.lineCount();
  EXPECT_EQ("usercommand done", a.command("usercommand print " + bruno + " " + page.string(), "usercommand"));
  const std::vector<std::string> next = eventOf(b, "pss event request ", second);
  ASSERT_GT(next.size(), 3u) << b.transcript();
  EXPECT_EQ(0u, b.command("pss replyRequest " + next[3] + " 1", "pss replyRequest").find("pss replyRequest 0x00000000"));
  const std::string denied = lineWhen(a, [](const std::string &line) { return line.find("|Host Denied Request|") != std::string::npos; });
  EXPECT_EQ("Starting Transaction...|with %s|0/1|0|Host Denied Request|", denied.substr(0, denied.rfind('|') + 1));
  EXPECT_EQ(1u, cups.capturedJobs("Capture").size()) << "nothing printed for it";
}

// A sends two files, the first gone since it was chosen: the service offers B only the one there,
// which arrives whole, and A's line ends complete with the count of the files chosen.
TEST_F(HandheldTransfers, AFileGoneSinceItWasChosenFailsAndTheOtherStillArrives) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  const std::string bruno = userId(a, "Bruno");
  ASSERT_FALSE(bruno.empty()) << a.transcript() << a.errors();
  const fs::path incoming = b.home() / "incoming";
  fs::create_directories(incoming);
  b.command("fts receivefolder " + incoming.string(), "fts receivefolder");
  const fs::path gone = m_files.path() / "gone.txt", kept = m_files.path() / "kept.txt";
  std::ofstream(gone, std::ios::binary) << "deleted\n";
  std::ofstream(kept, std::ios::binary) << "still here\n";
  fs::remove(gone);
  EXPECT_EQ("usercommand done", a.command("usercommand send " + bruno + " " + gone.string() + "|" + kept.string(),
                                          "usercommand"));
  const std::vector<std::string> query = eventOf(b, "fts event query ");
  ASSERT_GT(query.size(), 7u) << b.transcript() << a.transcript();
  EXPECT_EQ("kept.txt", query[7]) << "only the file that is there is offered";
  b.command("fts reply " + query[3] + " 0", "fts reply");
  EXPECT_TRUE(b.until([&] { return contents(incoming / "kept.txt") == "still here\n"; })) << b.transcript();
  const std::string last = lineWhen(a, [](const std::string &line) { return ends(line, "|10"); });
  EXPECT_EQ("kept.txt|to %s|1/2|100|Transfer Complete|10", last) << a.transcript();
  EXPECT_FALSE(fs::exists(incoming / "gone.txt"));
}

// B offers a file A never asked for: A shows the request as a kind-0 pager, lists no transfer and
// receives nothing until the user answers.
TEST_F(HandheldTransfers, AFileBOffersUnaskedIsARequestAndNothingArrives) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  ASSERT_FALSE(userId(a, "Bruno").empty()) << a.transcript() << a.errors();
  std::string onB;
  b.waitFor([&](const std::string &line) {
    if (line.rfind("mms event update ", 0) != 0 || DeviceHost::field(line, "device") != "1") return false;
    onB = DeviceHost::split(line, ' ')[3];
    return true;
  });
  ASSERT_FALSE(onB.empty()) << b.transcript();
  const fs::path offered = m_files.path() / "offered.txt";
  std::ofstream(offered, std::ios::binary) << "unasked\n";
  const std::string sent = b.command("fts send " + onB + " " + offered.string(), "fts send");
  ASSERT_EQ(0u, sent.find("fts send 0x00000000 handle=")) << sent;
  std::string pager;
  EXPECT_TRUE(a.until([&] {
    const size_t from = a.lineCount();
    a.send("ui pagers");
    a.command("clock 0", "clock");
    const std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind("pager 0 ", 0) == 0) pager = lines[i];
    return !pager.empty();
  })) << a.transcript();
  EXPECT_TRUE(transfers(a).empty());
  for (const auto &entry : fs::recursive_directory_iterator(a.home()))
    EXPECT_NE("offered.txt", entry.path().filename().string()) << entry.path();
}

} // namespace
