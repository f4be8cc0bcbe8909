// File transfer services of two devices in network namespaces: a desktop (narrow) and a
// handheld (wide) device host, each with the real membership and file transfer libraries on
// the real middleware. Files travel, clashes are settled, offers are answered or cancelled,
// and one device lists, fetches from and puts into the other's shared folder while its access
// list allows it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DeviceHost.h"
#include "NetnsBridge.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;
using testsupport::NetnsBridge;

// Both values are compared as text with words of the event lines, so they are the decimal forms of
// 0xFFFFFFFE and 0xFFFFFFFF. finishes() looks for NONE in the user field; LOCAL is the user in an
// error raised on the sender's own side.
const std::string NONE = "4294967294";
const std::string LOCAL = "4294967295";

// One parsed update event. Handles and index stay text, so "-1" and the large unsigned values need
// no conversion; status is a number because the tests compare sequences of it.
struct Update {
  std::string handle, user, recv, index, name, path;
  int status = -1;
};

// "fts event update <h> <user> <recv> <index> <status> <percent> <name>|<path>"
bool parseUpdate(const std::string &line, Update &update) {
  const std::string prefix = "fts event update ";
  // rfind with position 0 can match only at the start, so this is a prefix test that does not
  // search the rest of the line.
  if (line.rfind(prefix, 0) != 0)
    return false;
  // A file name may hold blanks and split into several words, so only the words up to the percent
  // are taken from here; name and path are cut from the raw line below.
  std::vector<std::string> words = DeviceHost::split(line.substr(prefix.size()), ' ');
  if (words.size() < 6)
    return false;
  update.handle = words[0];
  update.user = words[1];
  update.recv = words[2];
  update.index = words[3];
  update.status = std::stoi(words[4]);
  // The search starts at the percent: prefix, five words and their five blanks. For "fts event
  // update 1 7 8 0 10 100 a.txt|/t/a.txt" that is 17 + 6 + 5 = 28, the blank after "100" is at 31,
  // and the name begins at 32. This counts on exactly one blank between words.
  std::string rest = line.substr(line.find(' ', prefix.size() + words[0].size() + words[1].size() + words[2].size() +
                                                     words[3].size() + words[4].size() + 5) +
                                 1);
  // The first bar separates name and path. Without a bar, substr(0, npos) takes the whole rest as
  // the name and the path stays empty.
  size_t bar = rest.find('|');
  update.name = rest.substr(0, bar);
  update.path = bar == std::string::npos ? "" : rest.substr(bar + 1);
  return true;
}

// A file that cannot be opened reads as an empty string, just like an empty one, so the tests
// expect non-empty bytes to prove that a file arrived.
std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file. The temporary stream closes at the end of its statement, so the bytes
// are written out before the next host command can read them.
void write(const fs::path &path, const std::string &bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Fixture with a fresh pair of hosts for each test. Tests drive a host with text commands and
// judge it by its transcript; the static helpers rescan that transcript and keep no state of their
// own.
class FileDevices : public ::testing::Test {
protected:
  // A skip or a failed ASSERT in here keeps the test body from running, so the bodies may use m_a,
  // m_b and both peer handles unchecked. TearDown still runs, even with no host made.
  void SetUp() override {
    if (!m_bridge.ok())
      GTEST_SKIP() << m_bridge.why();
    // Anna mails through the test's stand-in for the mail program; Bert publishes an address.
    setenv("FTS_FAKE_MAIL_DIR", m_mail.str().c_str(), 1);
    m_a = &device(0, false, "Anna",
                  {"FTS/EmailOptionEnabled=1", "FTS/MailProgram=" FTS_TEST_DIR "/fake_sendmail.sh"});
    m_b = &device(1, true, "Bert", {"MMS/Email Address=bert@example.org"});
    // Each host has its own handle for the other, and a command needs the one known to the host it
    // is sent to. Both devices must be up before either wait can succeed.
    m_bertAtA = peerHandle(*m_a, "Bert");
    m_annaAtB = peerHandle(*m_b, "Anna");
    ASSERT_FALSE(m_bertAtA.empty()) << m_a->transcript();
    ASSERT_FALSE(m_annaAtB.empty()) << m_b->transcript();
    EXPECT_EQ("fts receivefolder 0x00000000", m_a->command("fts receivefolder " + m_intoA.str(), "fts receivefolder"));
    EXPECT_EQ("fts receivefolder 0x00000000", m_b->command("fts receivefolder " + m_intoB.str(), "fts receivefolder"));
  }

  void TearDown() override {
    // Members are destroyed in reverse order, which would remove the temporary folders before the
    // hosts. Clearing here ends the hosts while their folders still exist; m_a and m_b dangle
    // afterwards.
    m_hosts.clear();
    unsetenv("FTS_FAKE_MAIL_DIR");
  }

  // Brings one host up in a fixed order: preferences, start, registration, membership, then file
  // transfer. The checks are EXPECTs because a function that returns a value cannot use ASSERT, so
  // a failed step is reported and the next ones still run.
  DeviceHost &device(int index, bool handheld, const std::string &name, const std::vector<std::string> &preferences) {
    DeviceHost::Options options;
    options.netns = m_bridge.device(index);
    options.program = handheld ? DEVICE_HOST_PROGRAM_CE : DEVICE_HOST_PROGRAM;
    options.libraries = DeviceHost::split(handheld ? DEVICE_HOST_LIBS_CE : DEVICE_HOST_LIBS, '|');
    // a device the test stops must not be hung up with the test's group
    options.ownProcessGroup = true;
    // Holding hosts by unique_ptr keeps their addresses stable when the vector grows, so the
    // reference returned for the first device survives the creation of the second.
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &host = *m_hosts.back();
    EXPECT_EQ("pref ok", host.command("pref MMS/Friendly Name=" + name, "pref"));
    for (const std::string &preference : preferences)
      EXPECT_EQ("pref ok", host.command("pref " + preference, "pref"));
    EXPECT_EQ(0u, host.command("start", "start").rfind("started", 0)) << host.transcript();
    EXPECT_EQ("registered 1 0", host.command("register 1", "registered"));
    EXPECT_EQ("mms create 0x00000000", host.command("mms create", "mms create")) << host.errors();
    EXPECT_EQ("mms activate 0x00000000", host.command("mms activate", "mms activate"));
    EXPECT_EQ("fts create 0x00000000", host.command("fts create", "fts create")) << host.errors();
    return host;
  }

  // Waits for a membership update about the named peer and returns its handle, or an empty string
  // if none comes.
  static std::string peerHandle(DeviceHost &host, const std::string &name) {
    std::string handle;
    host.waitFor([&](const std::string &line) {
      // The name must end the line, right after " name=" (6 characters). The length check comes
      // first because the unsigned subtraction would wrap on a short line and compare would throw.
      if (line.rfind("mms event update ", 0) != 0 || line.size() < name.size() + 6 ||
          line.compare(line.size() - name.size() - 6, std::string::npos, " name=" + name) != 0)
        return false;
      handle = DeviceHost::split(line, ' ')[3];
      return true;
    });
    return handle;
  }

  // The handle of a command's answer "... handle=<h>".
  static std::string handleOf(const std::string &answer) { return DeviceHost::field(answer, "handle"); }

  // Reads the whole transcript again on each call and returns the matches in the order they were
  // logged. The handle is the one this host uses, not its peer's.
  static std::vector<Update> updates(DeviceHost &host, const std::string &handle) {
    std::vector<Update> found;
    for (const std::string &line : host.lines()) {
      Update update;
      if (parseUpdate(line, update) && update.handle == handle)
        found.push_back(update);
    }
    return found;
  }
  static std::vector<int> statuses(DeviceHost &host, const std::string &handle) {
    std::vector<int> found;
    for (const Update &update : updates(host, handle))
      found.push_back(update.status);
    return found;
  }
  // Also succeeds on a status logged before the call, so an event that beats the wait is not lost.
  // The user and index are ignored, which makes a wait for 10 looser than finishes().
  static bool waitStatus(DeviceHost &host, const std::string &handle, int status) {
    return host.until([&] {
      for (const Update &update : updates(host, handle))
        if (update.status == status)
          return true;
      return false;
    });
  }
  // Counts the updates that end the whole transfer: status 10 with no user and no file index. A
  // count rather than a flag lets the tests catch a second finish.
  static size_t finishes(DeviceHost &host, const std::string &handle) {
    size_t count = 0;
    for (const Update &update : updates(host, handle))
      count += update.status == 10 && update.user == NONE && update.index == "-1" ? 1 : 0;
    return count;
  }
  // The handle of the next offer the host is asked about ("query", "start" or "put").
  static std::string nextOffer(DeviceHost &host, const std::string &kind, size_t from) {
    std::string handle;
    // The search begins at line "from", which callers take before the command that causes the
    // offer: taken later it could miss the event, and without it an older offer would match.
    host.waitFor(
        [&](const std::string &line) {
          // The blank after the kind makes it match as a whole word.
          if (line.rfind("fts event " + kind + " ", 0) != 0)
            return false;
          handle = DeviceHost::split(line, ' ')[3];
          return true;
        },
        DeviceHost::WAIT_LIMIT, from);
    return handle;
  }

  // Declared before the hosts so that it is destroyed after them: their network namespaces come
  // from it.
  NetnsBridge m_bridge{2};
  std::vector<std::unique_ptr<DeviceHost>> m_hosts;
  // Borrowed pointers into m_hosts, null until SetUp has made the devices.
  DeviceHost *m_a = nullptr;
  DeviceHost *m_b = nullptr;
  std::string m_bertAtA, m_annaAtB;
  testsupport::TempDir m_files, m_intoA, m_intoB, m_shared, m_mail;
};

// Sends a folder and two files twice. The first round lands in an empty folder; the second meets
// its own earlier files.
TEST_F(FileDevices, AFolderTreeAndFilesArriveAndLaterClashesAreReplaced) {
  write(m_files / "Tree" / "Sub" / "in.txt", "inner bytes");
  write(m_files / "one.txt", std::string(100000, 'x'));
  write(m_files / "two.txt", "two");
  // The paths are joined by blanks in one command, so none of them may hold a blank.
  std::string paths = (m_files / "Tree").string() + " " + (m_files / "one.txt").string() + " " +
                      (m_files / "two.txt").string();

  size_t from = m_b->lineCount();
  std::string sent = m_a->command("fts send " + m_bertAtA + " " + paths, "fts send");
  // The first transfer of a fresh host has handle 1, so the sender's handle can be written out.
  // The receiver's is read from its offer.
  ASSERT_EQ("fts send 0x00000000 handle=1", sent) << m_a->transcript();
  std::string offer = nextOffer(*m_b, "query", from);
  ASSERT_FALSE(offer.empty()) << m_b->transcript();
  // Reply codes as these tests use them: 0 accepts and saves, 1 accepts by mail, 2 denies, 3
  // stands for a time-out.
  EXPECT_EQ("fts reply 0x00000000", m_b->command("fts reply " + offer + " 0", "fts reply"));
  // Both ends must report 10 before the files are read, otherwise the comparison could meet a
  // half-written file.
  ASSERT_TRUE(waitStatus(*m_b, offer, 10)) << m_b->transcript();
  ASSERT_TRUE(waitStatus(*m_a, "1", 10)) << m_a->transcript();
  EXPECT_EQ("inner bytes", contents(m_intoB / "Tree" / "Sub" / "in.txt"));
  EXPECT_EQ(std::string(100000, 'x'), contents(m_intoB / "one.txt"));
  EXPECT_EQ("two", contents(m_intoB / "two.txt"));
  EXPECT_EQ(1u, finishes(*m_a, "1"));
  EXPECT_EQ(1u, finishes(*m_b, offer));

  // Again with new bytes: the first clash asks, YESTOALL replaces it and the later ones.
  write(m_files / "Tree" / "Sub" / "in.txt", "inner again");
  // Nine bytes replace 100000, so a leftover tail of the old file would show in the comparison
  // below.
  write(m_files / "one.txt", "one again");
  write(m_files / "two.txt", "two again");
  from = m_b->lineCount();
  ASSERT_EQ("fts send 0x00000000 handle=2", m_a->command("fts send " + m_bertAtA + " " + paths, "fts send"));
  std::string again = nextOffer(*m_b, "query", from);
  m_b->command("fts reply " + again + " 0", "fts reply");
  // Status 13 is the question about an existing file; the transfer waits for an answer to it.
  ASSERT_TRUE(waitStatus(*m_b, again, 13)) << m_b->transcript();
  Update exist;
  for (const Update &update : updates(*m_b, again))
    if (update.status == 13)
      exist = update;
  // The tree was named first in the command, so its inner file is the first to clash. The update
  // carries the path of the file already there.
  EXPECT_EQ((m_intoB / "Tree" / "Sub" / "in.txt").string(), exist.path);
  // The old bytes must still be in place while the question is open.
  EXPECT_EQ("inner bytes", contents(m_intoB / "Tree" / "Sub" / "in.txt"));
  EXPECT_EQ("fts overwrite 0x00000000", m_b->command("fts overwrite " + again + " 1", "fts overwrite"));
  ASSERT_TRUE(waitStatus(*m_b, again, 10)) << m_b->transcript();
  ASSERT_TRUE(waitStatus(*m_a, "2", 10)) << m_a->transcript();
  EXPECT_EQ("inner again", contents(m_intoB / "Tree" / "Sub" / "in.txt"));
  EXPECT_EQ("one again", contents(m_intoB / "one.txt"));
  EXPECT_EQ("two again", contents(m_intoB / "two.txt"));
  std::vector<int> seen = statuses(*m_b, again);
  // Three files clash but a single question is allowed: the answer to the first has to cover
  // one.txt and two.txt.
  EXPECT_EQ(1, std::count(seen.begin(), seen.end(), 13)) << m_b->transcript();
  EXPECT_EQ(1u, finishes(*m_b, again));
  EXPECT_EQ(1u, finishes(*m_a, "2"));
}

// Anna's handles run through the whole test: 1 is sent, 2 is received, 3 to 6 are the cases of the
// table. A transfer added in between shifts the numbers after it.
TEST_F(FileDevices, AnswersCancelsAndHandlesAcrossSendingAndReceiving) {
  write(m_files / "a.txt", "aaa");
  write(m_intoB / "a.txt", "bert's own");
  std::string path = (m_files / "a.txt").string();

  // Save under another name.
  size_t from = m_b->lineCount();
  ASSERT_EQ("fts send 0x00000000 handle=1", m_a->command("fts send " + m_bertAtA + " " + path, "fts send"));
  std::string offer = nextOffer(*m_b, "query", from);
  m_b->command("fts reply " + offer + " 0", "fts reply");
  ASSERT_TRUE(waitStatus(*m_b, offer, 13)) << m_b->transcript();
  // Answers the clash with a new name instead of an overwrite, so both files must exist
  // afterwards.
  EXPECT_EQ("fts saveas 0x00000000", m_b->command("fts saveas " + offer + " renamed.txt", "fts saveas"));
  ASSERT_TRUE(waitStatus(*m_a, "1", 10)) << m_a->transcript();
  EXPECT_EQ("aaa", contents(m_intoB / "renamed.txt"));
  EXPECT_EQ("bert's own", contents(m_intoB / "a.txt"));

  // Handles are shared by sending and receiving: B offers to A, then A sends again.
  write(m_files / "b.txt", "bbb");
  // Anna is the receiver this time, so the mark is taken in her transcript.
  from = m_a->lineCount();
  m_b->command("fts send " + m_annaAtB + " " + (m_files / "b.txt").string(), "fts send");
  EXPECT_EQ("2", nextOffer(*m_a, "query", from)) << m_a->transcript();
  // Denied, so that the offer does not stay open during the cases below.
  EXPECT_EQ("fts reply 0x00000000", m_a->command("fts reply 2 2", "fts reply"));

  struct Case {
    const char *what;
    std::string answer; // B's command after the offer; empty: A cancels
    // -1 means that no particular status is checked, just the finish.
    int senderStatus;   // what A sees before its FINISH
  } cases[] = {{"deny", "2", 2}, {"time-out", "3", 3}, {"cancel at the sender", "", -1},
               {"cancel at the receiver", "cancel", 19}};
  int handle = 3;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string h = std::to_string(handle++);
    from = m_b->lineCount();
    ASSERT_EQ("fts send 0x00000000 handle=" + h, m_a->command("fts send " + m_bertAtA + " " + path, "fts send"));
    std::string incoming = nextOffer(*m_b, "query", from);
    ASSERT_FALSE(incoming.empty()) << m_b->transcript();
    if (c.answer.empty())
      m_a->command("fts cancel " + h, "fts cancel");
    else if (c.answer == "cancel")
      m_b->command("fts cancel " + incoming, "fts cancel");
    else
      m_b->command("fts reply " + incoming + " " + c.answer, "fts reply");
    // The sender has to finish in every case, whichever side ended the offer.
    ASSERT_TRUE(m_a->until([&] { return finishes(*m_a, h) == 1; })) << m_a->transcript();
    if (c.senderStatus >= 0) {
      EXPECT_TRUE(waitStatus(*m_a, h, c.senderStatus)) << m_a->transcript();
    }
    // Bert's own finish is awaited only for the two cancels; after a deny or time-out his updates
    // are not examined.
    if (c.answer.empty() || c.answer == "cancel") {
      EXPECT_TRUE(m_b->until([&] { return finishes(*m_b, incoming) == 1; })) << m_b->transcript();
    }
  }
  // Checked again after all cases: the wait above ends at the first finish, and a late duplicate
  // would raise the count to 2.
  for (int h = 3; h < handle; ++h)
    EXPECT_EQ(1u, finishes(*m_a, std::to_string(h)));

  // An unreadable file among others is reported here; the rest is sent.
  write(m_files / "locked.txt", "locked");
  // Mode 0 does not stop a process that may override file permissions, as root can; hence the
  // nodac command before the send.
  chmod((m_files / "locked.txt").c_str(), 0);
  EXPECT_EQ("fts nodac 0x00000000", m_a->command("fts nodac", "fts nodac"));
  from = m_b->lineCount();
  std::string answer = m_a->command("fts send " + m_bertAtA + " " + (m_files / "locked.txt").string() + " " + path,
                                    "fts send");
  EXPECT_EQ(0u, answer.rfind("fts send 0x00000000", 0)) << answer;
  // The error carries LOCAL where a peer's handle would stand, because the file failed on Anna's
  // own side.
  EXPECT_TRUE(m_a->waitForLine("fts event error 4 " + LOCAL + " 1 " + (m_files / "locked.txt").string()))
      << m_a->transcript();
  std::string last = nextOffer(*m_b, "query", from);
  EXPECT_FALSE(last.empty());
  // Bert has not answered, so the offer is expected to be his latest line still, and it must name
  // the readable file.
  EXPECT_NE(std::string::npos, m_b->lines().back().find("a.txt")) << m_b->transcript();
}

// Bert accepts with reply 1, and the sending side does the mailing: Anna's host runs the mail
// program with the address from Bert's preferences.
TEST_F(FileDevices, AnOfferAcceptedByMailIsMailedToTheReceiversAddress) {
  write(m_files / "report.txt", "report bytes");
  size_t from = m_b->lineCount();
  ASSERT_EQ("fts send 0x00000000 handle=1",
            m_a->command("fts send " + m_bertAtA + " " + (m_files / "report.txt").string(), "fts send"));
  std::string offer = nextOffer(*m_b, "query", from);
  EXPECT_EQ("fts reply 0x00000000", m_b->command("fts reply " + offer + " 1", "fts reply"));
  ASSERT_TRUE(m_a->until([&] { return finishes(*m_a, "1") == 1; })) << m_a->transcript();
  // The complete sequence is compared, so an extra, missing or reordered update fails.
  EXPECT_EQ((std::vector<int>{1, 11, 12, 10}), statuses(*m_a, "1")) << m_a->transcript();
  // Nothing is transferred to Bert's device, so his offer gets no update, not even a finish.
  EXPECT_TRUE(statuses(*m_b, offer).empty());
  EXPECT_EQ("[\"-i\", \"bert@example.org\"]", contents(m_mail / "args-1.json"));
  // quoted: the checkout's path may hold a blank
  std::string command = "python3 '" FTS_TEST_DIR "/read_mail.py' '" + (m_mail / "mail-1.eml").string() + "'";
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  char buffer[512];
  // fgets returns at most 511 characters at a time, and appending joins longer lines again. If
  // popen failed, the output stays empty and the expectations below report it.
  while (pipe != nullptr && fgets(buffer, sizeof(buffer), pipe) != nullptr)
    output += buffer;
  if (pipe != nullptr)
    pclose(pipe);
  EXPECT_NE(std::string::npos, output.find("To: bert@example.org\n")) << output;
  EXPECT_NE(std::string::npos, output.find("Attachment: report.txt ")) << output;
}

TEST_F(FileDevices, SharedFolderListingFetchAndPut) {
  // Each name has 36 characters, so 200 of them make 7200 characters of names, enough that the
  // listing does not fit one message.
  for (int i = 0; i < 200; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "shared-file-with-a-long-name-%03d.txt", i);
    write(m_shared / "Big" / name, "x");
  }
  write(m_shared / "good.txt", "good bytes");
  fs::create_directories(m_shared / "In");
  EXPECT_EQ("fts sharedfolder 0x00000000", m_b->command("fts sharedfolder " + m_shared.str(), "fts sharedfolder"));
  EXPECT_EQ("fts sharing 0x00000000", m_b->command("fts sharing 1", "fts sharing"));
  // Shared with Anna alone, through the list the folder-sharing page edits.
  EXPECT_EQ("fts everyone 0x00000000", m_b->command("fts everyone 0", "fts everyone"));
  // An entry is "u" with a user's handle or "g" with a group's name. The handle is the one Bert's
  // host has for Anna.
  EXPECT_EQ("fts acl 0x00000000", m_b->command("fts acl u" + m_annaAtB, "fts acl"));
  EXPECT_EQ("fts getacl 0x00000000 1 u" + m_annaAtB, m_b->command("fts getacl", "fts getacl"));

  // Three messages to a peer of version 2.0: two parts, then the reply.
  EXPECT_EQ("fts list 0x00000000", m_a->command("fts list " + m_bertAtA + " 0 \\Big", "fts list"));
  // The list event closes the listing, so the progress events can be counted once it is there.
  ASSERT_TRUE(m_a->until([&] { return m_a->count("fts event list ") == 1; })) << m_a->transcript();
  EXPECT_EQ(2u, m_a->count("fts event progress " + m_bertAtA + " "));
  std::string list;
  for (const std::string &line : m_a->lines())
    if (line.rfind("fts event list ", 0) == 0)
      list = line;
  // The first number after the handle is the result: 0 here, and 1, 2 or 5 in the failures further
  // down. The third is the number of entries, 200.
  EXPECT_EQ(0u, list.find("fts event list " + m_bertAtA + " 0 0 200 \\Big shared-file")) << list;

  // A fetch: the missing file is reported, the good one arrives as a fetch.
  size_t from = m_a->lineCount();
  m_a->command("fts get " + m_bertAtA + " \\missing.txt \\good.txt", "fts get");
  EXPECT_TRUE(m_a->waitForLine("fts event error 3 " + m_bertAtA + " 0 \\missing.txt")) << m_a->transcript();
  // A file Anna fetched herself is announced to her as "start" instead of "query", yet it still
  // needs her reply before it arrives.
  std::string fetch = nextOffer(*m_a, "start", from);
  ASSERT_FALSE(fetch.empty()) << m_a->transcript();
  m_a->command("fts reply " + fetch + " 0", "fts reply");
  ASSERT_TRUE(waitStatus(*m_a, fetch, 10)) << m_a->transcript();
  EXPECT_EQ("good bytes", contents(m_intoA / "good.txt"));

  // A put: refused while the folder is not writeable, then it lands.
  write(m_files / "put.txt", "put bytes");
  std::string put = m_a->command("fts put " + m_bertAtA + " \\In " + (m_files / "put.txt").string(), "fts put");
  // The handle is read from the answer because the fetch before has already used up a number.
  std::string refused = handleOf(put);
  ASSERT_TRUE(m_a->until([&] { return finishes(*m_a, refused) == 1; })) << m_a->transcript();
  // 21 is the refusal and 10 the finish that follows it; Bert is never asked.
  EXPECT_EQ((std::vector<int>{21, 10}), statuses(*m_a, refused));
  m_b->command("fts writeable 1", "fts writeable");
  from = m_b->lineCount();
  std::string accepted = handleOf(m_a->command("fts put " + m_bertAtA + " \\In " + (m_files / "put.txt").string(),
                                               "fts put"));
  // A put reaches Bert as its own kind of offer, and the file goes to the named shared subfolder,
  // not to his receive folder.
  std::string incoming = nextOffer(*m_b, "put", from);
  ASSERT_FALSE(incoming.empty()) << m_b->transcript();
  m_b->command("fts reply " + incoming + " 0", "fts reply");
  ASSERT_TRUE(waitStatus(*m_a, accepted, 10)) << m_a->transcript();
  ASSERT_TRUE(waitStatus(*m_b, incoming, 10)) << m_b->transcript();
  EXPECT_EQ("put bytes", contents(m_shared / "In" / "put.txt"));

  // Anna taken off the list: her next listing and fetch are refused.
  EXPECT_EQ("fts acl 0x00000000", m_b->command("fts acl gFriends", "fts acl"));
  // The new list replaces the old one instead of adding to it, so Anna's entry is gone.
  EXPECT_EQ("fts getacl 0x00000000 1 gFriends", m_b->command("fts getacl", "fts getacl"));
  from = m_a->lineCount();
  m_a->command("fts list " + m_bertAtA + " 0 \\", "fts list");
  // a refusal answers as a missing folder does, naming none
  EXPECT_TRUE(m_a->waitFor([&](const std::string &line) { return line == "fts event list " + m_bertAtA + " 1 0 0  "; },
                           DeviceHost::WAIT_LIMIT, from))
      << m_a->transcript();
  from = m_a->lineCount();
  m_a->command("fts get " + m_bertAtA + " \\good.txt", "fts get");
  EXPECT_TRUE(m_a->waitFor(
      [&](const std::string &line) { return line.rfind("fts event list " + m_bertAtA + " 2 0 0 ", 0) == 0; },
      DeviceHost::WAIT_LIMIT, from))
      << m_a->transcript();
  // Counted over Bert's whole transcript; the earlier fetch logged its "start" at Anna.
  EXPECT_EQ(0u, m_b->count("fts event start ")) << "no file was offered";

  // Bert ends while Anna's listing is on its way to him: she hears that it will not come.
  ASSERT_TRUE(m_b->stopAllThreads()) << "Bert's threads stop";
  from = m_a->lineCount();
  EXPECT_EQ("fts list 0x00000000", m_a->command("fts list " + m_bertAtA + " 0 \\", "fts list"));
  m_b->killNow();
  EXPECT_TRUE(m_a->waitFor([&](const std::string &line) { return line == "fts event list " + m_bertAtA + " 5 0 0  "; },
                           DeviceHost::WAIT_LIMIT, from))
      << m_a->transcript();
}

} // namespace
