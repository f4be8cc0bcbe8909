// The sticky-note and chat invitation pagers between two devices in network namespaces: A is
// the desktop client (the engine host with the real pagers), B a device with the membership,
// sticky-note and chat services. What B sends shows in A's pagers; what A presses there
// reaches B's services, and links and pictures reach A's desktop opener (a recording stand-in
// on A's PATH).
#include "EngineHost.h"
#include "ServiceDevices.h"
#include "TempDir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DeviceHost;

// A width x height 24-bit bitmap file's bytes, bottom-up.
std::string bitmap(int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::string bytes = "BM";
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes += char((value >> (8 * i)) & 0xFF);
  };
  put(uint32_t(54 + stride * height), 4), put(0, 4), put(54, 4), put(40, 4), put(uint32_t(width), 4);
  put(uint32_t(height), 4), put(1, 2), put(24, 2), put(0, 4), put(uint32_t(stride * height), 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  for (int i = 0; i < stride * height; ++i)
    bytes += char(i * 7);
  return bytes;
}

std::string contents(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Chat user statuses as B's service reports them.
const std::string ACCEPTED = "2", DENIED = "3", TIMED_OUT = "4";

class PagersWithPeer : public testsupport::ServiceDevices {
protected:
  PagersWithPeer() : ServiceDevices(2) {}

  // Every host ends cleanly; under the sanitizer build of the engine host, without a fault or leak.
  void TearDown() override {
    const bool sanitized = std::getenv("MARVANE_ENGINE_HOST_PROGRAM") != nullptr;
    for (auto &host : m_hosts) {
      // Quitting and the leak check of the sanitizer build take a while on a loaded machine.
      host->send("quit");
      host->waitForExit(std::chrono::seconds(120));
      host->stop();
      std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
      if (sanitized && host.get() == m_a) {
        std::vector<std::string> lines = host->lines();
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bye")) << "the leak check ran";
      }
    }
  }

  // A (Anna, the engine host, whose desktop opener records what it is given) and B (Bert), each
  // knowing the other.
  void pair() {
    std::ofstream(m_opener.path() / "xdg-open") << "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' "
                                                   "[%s]' \"$a\"; done; printf '\\n'; } >> '"
                                                << openedFile().string() << "'\n";
    std::filesystem::permissions(m_opener.path() / "xdg-open", std::filesystem::perms::owner_all);
    const char *path = std::getenv("PATH");
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(0);
    options.environment = {"TZ=UTC", "PATH=" + m_opener.str() + ":" + (path != nullptr ? path : "/usr/bin:/bin"),
                           "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna;CHS/CHS_PromptForSubject=0"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    m_a = m_hosts.back().get();
    // The sanitizer build of the host may start slowly on a loaded machine.
    ASSERT_TRUE(m_a->waitForLine("gui CfrmMain::OnDiscoveryActive 1", std::chrono::seconds(60)))
        << m_a->transcript() << m_a->errors();
    m_b = &device(1, "Bert", {"ims create", "chs create"});
    m_bertOnA = testsupport::idOf(*m_a, "Bert");
    m_annaOnB = huidOf(*m_b, "Anna");
    ASSERT_FALSE(m_bertOnA.empty()) << m_a->transcript();
    ASSERT_FALSE(m_annaOnB.empty()) << m_b->transcript();
  }

  std::filesystem::path openedFile() const { return m_opener.path() / "opened.txt"; }
  // What A's desktop opener was given, one line per call: "<count> [<argument>]...".
  // The opener writes a line in pieces: one it is still writing is left out until its end comes.
  std::vector<std::string> opened() const { return DeviceHost::completeLines(contents(openedFile())); }
  bool openedBecomes(size_t calls) {
    return m_a->until([&] { return opened().size() == calls; });
  }

  // A's pagers as "ui pagers" shows them, oldest first: each its lines joined by newlines;
  // asked again until `ready` holds for them.
  std::vector<std::string> pagers(const std::function<bool(const std::vector<std::string> &)> &ready) {
    std::vector<std::string> found;
    m_a->until([&] {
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
    });
    return found;
  }
  // The one pager of this kind, once there is exactly one (and `ready` holds for it); empty
  // when it never came.
  std::string onlyPager(int kind, const std::function<bool(const std::string &)> &ready = nullptr) {
    std::vector<std::string> shown = pagers([&](const std::vector<std::string> &all) {
      return all.size() == 1 && all[0].rfind("pager " + std::to_string(kind) + " ", 0) == 0 &&
             (ready == nullptr || ready(all[0]));
    });
    return shown.size() == 1 ? shown[0] : std::string();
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
  std::string click(int kind, const std::string &pager, const std::string &target) {
    return m_a->command("ui pagerclick " + std::to_string(kind) + " " + keyOf(pager) + " " + target, "pagerclick");
  }

  // The handle of A's visible window with this title; empty when none came.
  std::string windowOf(const std::string &title) { return testsupport::engineWindow(*m_a, title); }

  // B invites A with this subject: the session's handle at B.
  std::string invite(const std::string &subject, int seconds) {
    EXPECT_EQ("chs setChatInviteTimeout 0x00000000",
              m_b->command("chs setChatInviteTimeout " + std::to_string(seconds), "chs setChatInviteTimeout"));
    const std::string made = m_b->command("chs createNewSession " + m_annaOnB + " " + subject, "chs createNewSession");
    std::vector<std::string> words = DeviceHost::split(made, ' ');
    EXPECT_EQ(4u, words.size()) << made;
    EXPECT_EQ("0x00000000", words.size() == 4 ? words[2] : "") << made;
    return words.size() == 4 ? words[3] : std::string();
  }
  // B's status line of A in that session, once it came: "chs event status <h> <anna> <status>".
  std::string statusAtB(const std::string &session, const std::string &status) {
    const std::string line = "chs event status " + session + " " + m_annaOnB + " " + status;
    return m_b->waitForLine(line) ? line : std::string();
  }
  // How often B read that status of A in that session.
  size_t statusesAtB(const std::string &session, const std::string &status) {
    const std::string line = "chs event status " + session + " " + m_annaOnB + " " + status;
    std::vector<std::string> lines = m_b->lines();
    return size_t(std::count(lines.begin(), lines.end(), line));
  }

  testsupport::TempDir m_opener;
  DeviceHost *m_a = nullptr;
  DeviceHost *m_b = nullptr;
  std::string m_bertOnA, m_annaOnB;
};

// B's note with a picture, its thumbnail and three addresses: A's pager shows the thumbnail and
// the addresses as links; the links open the addresses as a browser reads them ("ftp." words as
// web addresses), but for the one with user information before its host, which opens nothing and
// says so in a box; the picture opens the received image (one argument each), and Reply opens
// the sticky-note window to B, whose note reaches B.
TEST_F(PagersWithPeer, ANoteShowsItsPictureAndLinkWhichOpenAndReplyReachesTheSender) {
  pair();
  const std::filesystem::path image = m_b->home() / "photo.bmp", thumbnail = m_b->home() / "small.bmp";
  std::ofstream(image, std::ios::binary) << bitmap(90, 60);
  std::ofstream(thumbnail, std::ios::binary) << bitmap(45, 30);
  EXPECT_EQ("ims sendInstantMsg 0x00000000",
            m_b->command("ims sendInstantMsg " + m_annaOnB + " " + image.string() + " " + thumbnail.string() +
                             " see www.x.org or ftp.b.org, not www.bank.example@evil.example/a://b",
                         "ims sendInstantMsg"));
  const std::string note = onlyPager(0);
  ASSERT_FALSE(note.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(note, "pager caption Sticky Note from Bert")) << note;
  EXPECT_TRUE(shows(note, "pager message see ^hwww.x.org^h or ^hftp.b.org^h, not ^hwww.bank.example@evil.example/a://b^h"))
      << note;
  // the thumbnail, not the image, in its frame
  EXPECT_NE(std::string::npos, note.find(" picture=47x32 ")) << note;
  for (const char *button : {"pager button 2 1 Reply", "pager button 3 1 Chat", "pager button 1 1 Close"})
    EXPECT_TRUE(shows(note, button)) << note;

  // The links and the picture go to the opener; the pager stays.
  EXPECT_EQ("pagerlink done", m_a->command("ui pagerlink 0 " + keyOf(note) + " 0", "pagerlink"));
  ASSERT_TRUE(openedBecomes(1)) << contents(openedFile()) << m_a->transcript();
  EXPECT_EQ("1 [http://www.x.org/]", opened()[0]);
  EXPECT_EQ("pagerlink done", m_a->command("ui pagerlink 0 " + keyOf(note) + " 1", "pagerlink"));
  ASSERT_TRUE(openedBecomes(2)) << contents(openedFile()) << m_a->transcript();
  EXPECT_EQ("1 [http://ftp.b.org/]", opened()[1]);
  // the link with user information opens nothing and says why
  const size_t beforeBox = m_a->lineCount();
  EXPECT_EQ("pagerlink done", m_a->command("ui pagerlink 0 " + keyOf(note) + " 2", "pagerlink"));
  EXPECT_FALSE(lineStarting(*m_a, "box Link Not Opened | This link was not opened:|www.bank.example@evil.example/a://b|"
                                  "It names a user before its host",
                            beforeBox)
                   .empty())
      << m_a->transcript();
  EXPECT_EQ("pagerclick done", click(0, note, "picture"));
  ASSERT_TRUE(openedBecomes(3)) << contents(openedFile()) << m_a->transcript();
  const std::string picture = opened()[2];
  ASSERT_EQ(0u, picture.rfind("1 [/", 0)) << picture << ": the link with user information opened something";
  const std::string received = picture.substr(3, picture.size() - 4);
  EXPECT_EQ(".bmp", std::filesystem::path(received).extension()) << received;
  EXPECT_EQ(contents(image), contents(received)) << "the image itself, not the thumbnail";
  EXPECT_FALSE(onlyPager(0).empty());

  // Reply: the pager closes, the sticky-note window opens, and what A sends reaches B from A.
  EXPECT_EQ("pagerclick posted", click(0, note, "2"));
  EXPECT_TRUE(noPagers()) << m_a->transcript();
  const std::string window = windowOf("Sticky Note");
  ASSERT_FALSE(window.empty()) << m_a->transcript();
  EXPECT_EQ("type done", m_a->command("ui type " + window + " 2007 Nice picture", "type"));
  const size_t fromB = m_b->lineCount();
  EXPECT_EQ("click done", m_a->command("ui click " + window + " 2006", "click"));
  ASSERT_TRUE(m_b->waitFor([](const std::string &line) { return line == "ims event arrived"; },
                           DeviceHost::WAIT_LIMIT, fromB))
      << m_b->transcript() << m_a->transcript();
  EXPECT_EQ("ims next 0x00000000 sender=" + m_annaOnB + " auth=1 image= thumbnail= text=Nice picture",
            m_b->command("ims next", "ims next"));
  EXPECT_EQ(3u, opened().size()) << "nothing else was opened";
}

// Chat on a note starts a chat with its sender at once (no subject asked): B is invited by A
// and A's chat window opens; Close only closes. Each closes the note's pager.
TEST_F(PagersWithPeer, ANotesChatInvitesTheSenderAndCloseOnlyCloses) {
  pair();
  EXPECT_EQ("ims sendInstantMsg 0x00000000",
            m_b->command("ims sendInstantMsg " + m_annaOnB + " - - shall we talk?", "ims sendInstantMsg"));
  std::string note = onlyPager(0);
  ASSERT_FALSE(note.empty()) << m_a->transcript();
  EXPECT_NE(std::string::npos, note.find(" picture=0x0 ")) << note;
  size_t fromB = m_b->lineCount();
  EXPECT_EQ("pagerclick posted", click(0, note, "3"));
  const std::string invitation = lineStarting(*m_b, "chs event invitation ", fromB);
  ASSERT_FALSE(invitation.empty()) << m_b->transcript() << m_a->transcript();
  EXPECT_EQ(m_annaOnB, DeviceHost::split(invitation, ' ').at(4)) << invitation;
  EXPECT_TRUE(noPagers()) << m_a->transcript();
  EXPECT_TRUE(m_a->until([&] { return m_a->command("ui chat Chat", "chat ") != "chat none"; })) << m_a->transcript();

  EXPECT_EQ("ims sendInstantMsg 0x00000000",
            m_b->command("ims sendInstantMsg " + m_annaOnB + " - - never mind", "ims sendInstantMsg"));
  note = onlyPager(0, [](const std::string &pager) { return shows(pager, "pager message never mind"); });
  ASSERT_FALSE(note.empty()) << m_a->transcript();
  EXPECT_EQ("pagerclick posted", click(0, note, "1"));
  EXPECT_TRUE(noPagers()) << m_a->transcript();
  EXPECT_EQ("window none", testsupport::windowAnswer(*m_a, "Sticky Note")) << m_a->transcript();
  EXPECT_EQ(1u, m_b->count("chs event invitation ")) << "one invitation only";
}

// B invites A with subject "Plan": A's pager shows the subject and counts down B's time-out;
// Accept answers B and opens A's chat window "Chat - Plan". The next invitation A declines: B
// reads the refusal and A opens no window.
TEST_F(PagersWithPeer, AcceptedAndDeclinedInvitationsAnswerTheInviter) {
  pair();
  const std::string plan = invite("Plan", 45);
  ASSERT_FALSE(plan.empty());
  const std::string pager = onlyPager(1);
  ASSERT_FALSE(pager.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(pager, "pager caption Chat Request")) << pager;
  EXPECT_TRUE(shows(pager, "pager message Re: ^BPlan^B|^b^BBert^B^b invites you to chat.  Do you accept?")) << pager;
  EXPECT_TRUE(shows(pager, "pager button 0 1 Accept")) << pager;
  EXPECT_TRUE(shows(pager, "pager button 1 1 Decline")) << pager;
  EXPECT_NE(std::string::npos, pager.find(" awaiting=1 ")) << pager;
  // B's time-out, counting down.
  const int first = std::stoi(DeviceHost::field(pager, "countdown"));
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 45);
  EXPECT_TRUE(shows(pager, "pager countdown Timeout:" + std::to_string(first))) << pager;
  EXPECT_FALSE(onlyPager(1, [&](const std::string &now) {
                 return std::stoi(DeviceHost::field(now, "countdown")) < first;
               }).empty())
      << m_a->transcript();

  EXPECT_EQ("pagerclick posted", click(1, pager, "0"));
  EXPECT_FALSE(statusAtB(plan, ACCEPTED).empty()) << m_b->transcript() << m_a->transcript();
  // A's chat window of that session, with B's subject.
  std::string chat;
  EXPECT_TRUE(m_a->until([&] {
    chat = m_a->command("ui chat Chat - Plan", "chat ");
    return chat != "chat none";
  })) << m_a->transcript();
  EXPECT_EQ(0u, chat.rfind("chat " + keyOf(pager) + " ", 0)) << chat;
  EXPECT_TRUE(noPagers()) << m_a->transcript();

  const std::string lunch = invite("Lunch", 45);
  const std::string declined = onlyPager(1);
  ASSERT_FALSE(declined.empty()) << m_a->transcript();
  EXPECT_NE(keyOf(pager), keyOf(declined));
  EXPECT_EQ("pagerclick posted", click(1, declined, "1"));
  EXPECT_FALSE(statusAtB(lunch, DENIED).empty()) << m_b->transcript() << m_a->transcript();
  EXPECT_TRUE(noPagers()) << m_a->transcript();
  EXPECT_EQ("chat none", m_a->command("ui chat Chat - Lunch", "chat ")) << m_a->transcript();
  EXPECT_EQ(1u, statusesAtB(plan, ACCEPTED)) << m_b->transcript();
  EXPECT_EQ(0u, statusesAtB(plan, DENIED)) << m_b->transcript();
  EXPECT_EQ(1u, statusesAtB(lunch, DENIED)) << m_b->transcript();
}

// An invitation left to run out answers B "timed out" once and leaves a notice with Close; one
// that B withdraws says so with Close. A later accepted invitation, behind those answers on the
// same connection, shows nothing more came for the first.
TEST_F(PagersWithPeer, AnInvitationRunsOutOnceAndOneTheInviterWithdrawsSaysSo) {
  pair();
  const std::string runOut = invite("Plan", 2);
  ASSERT_FALSE(runOut.empty());
  EXPECT_FALSE(statusAtB(runOut, TIMED_OUT).empty()) << m_b->transcript() << m_a->transcript();
  std::string pager = onlyPager(1, [](const std::string &p) { return shows(p, "pager caption Chat Request Timed Out"); });
  ASSERT_FALSE(pager.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(pager, "pager button 1 1 Close")) << pager;
  EXPECT_FALSE(shows(pager, "pager button 0 1 Accept")) << pager;
  EXPECT_TRUE(shows(pager, "pager countdown ")) << pager;
  EXPECT_NE(std::string::npos, pager.find(" awaiting=0 ")) << pager;
  EXPECT_EQ("pagerclick posted", click(1, pager, "1"));
  EXPECT_TRUE(noPagers()) << m_a->transcript();

  const std::string withdrawn = invite("Later", 45);
  ASSERT_FALSE(onlyPager(1).empty()) << m_a->transcript();
  EXPECT_EQ("chs exitSession 0x00000000", m_b->command("chs exitSession " + withdrawn, "chs exitSession"));
  pager = onlyPager(1, [](const std::string &p) {
    return shows(p, "pager message The initiator cancelled the chat request.");
  });
  ASSERT_FALSE(pager.empty()) << m_a->transcript();
  EXPECT_TRUE(shows(pager, "pager button 1 1 Close")) << pager;
  EXPECT_FALSE(shows(pager, "pager button 0 1 Accept")) << pager;
  EXPECT_TRUE(shows(pager, "pager countdown ")) << pager;
  EXPECT_EQ("pagerclick posted", click(1, pager, "1"));
  EXPECT_TRUE(noPagers()) << m_a->transcript();
  EXPECT_EQ("chat none", m_a->command("ui chat Chat - Later", "chat ")) << "no window";

  const std::string last = invite("Last", 45);
  const std::string accepted = onlyPager(1);
  ASSERT_FALSE(accepted.empty()) << m_a->transcript();
  EXPECT_EQ("pagerclick posted", click(1, accepted, "0"));
  EXPECT_FALSE(statusAtB(last, ACCEPTED).empty()) << m_b->transcript();
  EXPECT_EQ(1u, statusesAtB(runOut, TIMED_OUT)) << m_b->transcript();
  for (const std::string &status : {ACCEPTED, DENIED})
    EXPECT_EQ(0u, statusesAtB(runOut, status) + statusesAtB(withdrawn, status)) << m_b->transcript();
}

} // namespace
