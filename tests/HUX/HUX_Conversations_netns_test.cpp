// Two desktop clients, A and B, each the engine host with the real services and the stand-ins
// of its windows, in network namespaces of their own: sticky notes, chat with the whiteboard,
// file transfers and shared folders, printing and the shared calendar, from the command on
// one device to the pagers and windows on the other.
#include "CupsServer.h"
#include "EngineHost.h"
#include "ServiceDevices.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <regex>
#include <sstream>
#include <tuple>

namespace {

using testsupport::DeviceHost;
using testsupport::idOf;
using testsupport::lineMatching;

class TwoClients : public testsupport::ServiceDevices {
protected:
  TwoClients() : ServiceDevices(2) {}

  // Every client ends cleanly; under the sanitizer build of the host, without a fault or leak.
  void TearDown() override {
    bool sanitized = std::getenv("MARVANE_ENGINE_HOST_PROGRAM") != nullptr;
    for (auto &host : m_hosts) {
      host->stop();
      std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
      if (sanitized) {
        std::vector<std::string> lines = host->lines();
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bye")) << "the leak check ran";
      }
    }
  }

  DeviceHost &client(int index, const std::string &name, const std::string &preferences = std::string(),
                     const std::string &answers = std::string(), bool secure = false) {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(index);
    options.withProvider = secure;
    options.provider = DEVICE_HOST_PROVIDER;
    options.answers = answers;
    options.environment = {"TZ=UTC", "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=" + name + preferences};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &host = *m_hosts.back();
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << host.transcript() << host.errors();
    return host;
  }


  // The number in "(<n>)" of a window stand-in's line.
  static std::string keyOf(const std::string &line) {
    size_t open = line.find('('), close = line.find(')');
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                    : line.substr(open + 1, close - open - 1);
  }


  // The chat window with this caption: its session and window handle (empty when none came).
  static std::pair<std::string, std::string> chatWindow(DeviceHost &host, const std::string &title) {
    std::pair<std::string, std::string> found;
    host.until([&] {
      std::string line = host.command("ui chat " + title, "chat ");
      if (line.empty() || line == "chat none")
        return false;
      std::istringstream in(line.substr(5));
      in >> found.first >> found.second;
      return true;
    });
    return found;
  }
  // The handle of the visible window with this caption, once it is open.
  static std::string windowHandle(DeviceHost &host, const std::string &title) {
    std::string handle;
    host.until([&] {
      std::string line = host.command("ui window " + title, "window ");
      if (line.empty() || line == "window none" || line == "window done")
        return false;
      handle = line.substr(7, line.find(' ', 7) - 7);
      return true;
    });
    return handle;
  }
  // The local user starts a chat with a peer and gives it this subject in the question.
  static void startChat(DeviceHost &host, const std::string &peer, const std::string &subject, std::string &session,
                        std::string &window) {
    size_t from = host.lineCount();
    host.send("action 5 " + peer + " 0 -2 -");
    std::string dialog = windowHandle(host, "Set Chat Subject");
    if (dialog.empty())
      return;
    host.command("ui type " + dialog + " 2159 " + subject, "type done");
    host.command("ui click " + dialog + " 1", "click");
    if (!host.waitFor([](const std::string &line) { return line == "action done 0"; }, DeviceHost::WAIT_LIMIT, from))
      return;
    std::tie(session, window) = chatWindow(host, "Chat - " + subject);
  }
  // Whether a chat window's participant list shows a row of exactly this text.
  static bool rowShown(DeviceHost &host, const std::string &window, const std::string &text) {
    return host.until([&] {
      size_t from = host.lineCount();
      host.command("ui rows " + window + " 2007", "rows done");
      std::vector<std::string> lines = host.lines();
      for (size_t at = from; at < lines.size(); ++at)
        if (lines[at].rfind("row " + text + " | ", 0) == 0)
          return true;
      return false;
    });
  }
  // Whether a live chat transcript of the device holds the text.
  static bool transcriptHolds(DeviceHost &host, const std::string &text) {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(host.home(), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->path().filename() != "Transcript.html")
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      if (std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  void pair(const std::string &preferencesOfA = std::string(), const std::string &answersOfA = std::string(),
            const std::string &preferencesOfB = std::string()) {
    m_a = &client(0, "Anna", preferencesOfA, answersOfA);
    m_b = &client(1, "Bert", preferencesOfB);
    m_bertOnA = idOf(*m_a, "Bert");
    m_annaOnB = idOf(*m_b, "Anna");
    ASSERT_FALSE(m_bertOnA.empty()) << m_a->transcript();
    ASSERT_FALSE(m_annaOnB.empty()) << m_b->transcript();
  }

  std::filesystem::path file(DeviceHost &host, const std::string &name, const std::string &contents) {
    std::filesystem::path path = host.home() / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  DeviceHost *m_a = nullptr;
  DeviceHost *m_b = nullptr;
  std::string m_bertOnA, m_annaOnB;
};

// A 2 x 2 picture as a bitmap file.
std::string bitmap() {
  std::string bytes = "BM";
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes += char((value >> (8 * i)) & 0xFF);
  };
  put(70, 4), put(0, 4), put(54, 4), put(40, 4), put(2, 4), put(2, 4), put(1, 2), put(24, 2), put(0, 4), put(16, 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  bytes += std::string(16, '\x7f');
  return bytes;
}

TEST_F(TwoClients, TwoStickyNotesWithAPictureGiveTwoPagersOldestFirst) {
  pair();
  std::filesystem::path picture = file(*m_a, "picture.bmp", bitmap());
  EXPECT_EQ("note sent", m_a->command("note " + m_bertOnA + " " + picture.string() + " first ^bnote", "note"));
  ASSERT_FALSE(lineMatching(*m_b, R"(gui CfrmPagerIMS\(0\)::setNoteText first \^bnote)").empty())
      << m_b->transcript() << m_a->transcript();
  EXPECT_EQ("note sent", m_a->command("note " + m_bertOnA + " " + picture.string() + " second note", "note"));
  ASSERT_FALSE(lineMatching(*m_b, R"(gui CfrmPagerIMS\(1\)::setNoteText second note)").empty()) << m_b->transcript();
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerIMS\\(0\\)::setCaption Sticky Note from Anna").empty());
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerIMS\\(0\\)::setSender " + m_annaOnB + " Anna").empty());
  // The picture arrived: the thumbnail or the image, a file that exists on B.
  std::string shown = lineMatching(*m_b, R"(gui CfrmPagerIMS\(0\)::set(First|Second)ButtonText .+)");
  ASSERT_FALSE(shown.empty()) << m_b->transcript();
  EXPECT_TRUE(std::filesystem::exists(shown.substr(shown.find("Text ") + 5))) << shown;
  // Oldest at the bottom of the stack.
  std::vector<std::string> pagers;
  m_b->command("pagers", "pagers done");
  for (const std::string &line : m_b->lines())
    if (line.rfind("pager CfrmPagerIMS", 0) == 0)
      pagers.push_back(line);
  ASSERT_EQ(2u, pagers.size()) << m_b->transcript();
  EXPECT_NE(std::string::npos, pagers[0].find(" id=0 "));
  EXPECT_GT(std::stoi(DeviceHost::field(pagers[0], "y")), std::stoi(DeviceHost::field(pagers[1], "y")));
}

// A asks for the subject, B accepts: what each says, shows and draws reaches the other's
// window; a second invitation that A withdraws before B answered ends as a notice on B's
// invitation pager, without a window.
TEST_F(TwoClients, AChatWithItsSubjectMessagesImagesStatusLinesAndWhiteboard) {
  pair();
  std::string onA, chatA;
  startChat(*m_a, m_bertOnA, "Plans", onA, chatA);
  ASSERT_FALSE(chatA.empty()) << m_a->transcript();
  EXPECT_TRUE(rowShown(*m_a, chatA, "Bert (Pending)")) << m_a->transcript();
  std::string invited = lineMatching(
      *m_b, R"(gui CfrmPagerChat\(\d+\)::setMessageText Re: \^BPlans\^B\|\^b\^BAnna\^B\^b invites you to chat\.  Do you accept\? \| -1 1)");
  ASSERT_FALSE(invited.empty()) << m_b->transcript();
  std::string onB = keyOf(invited);
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerChat\\(" + onB + "\\)::setCaption Chat Request").empty());
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerChat\\(" + onB + "\\)::startCountdown \\d+").empty());

  EXPECT_EQ("chataccept done", m_b->command("chataccept " + onB, "chataccept"));
  EXPECT_TRUE(m_a->until([&] { return transcriptHolds(*m_a, "* Bert has joined the chat. *"); })) << m_a->transcript();
  EXPECT_TRUE(rowShown(*m_a, chatA, "Bert"));
  std::string chatB = chatWindow(*m_b, "Chat").second;
  ASSERT_FALSE(chatB.empty()) << m_b->transcript();

  // A types through the window: B shows the text as A typed it.
  m_a->command("ui type " + chatA + " 2030 hello <b>there</b> & 1 < 2", "type done");
  EXPECT_EQ("click done", m_a->command("ui click " + chatA + " 2016", "click"));
  EXPECT_TRUE(m_b->until([&] { return transcriptHolds(*m_b, "hello &lt;b&gt;there&lt;/b&gt; &amp; 1 &lt; 2</FONT>"); }))
      << m_b->transcript();
  // B's engine sends raw markup, as a peer that keeps no rule might: A shows it as text, one link.
  m_b->command("chatsay " + onB + " x <b>y</b> www.a.com", "chatsay");
  EXPECT_TRUE(m_a->until([&] {
    return transcriptHolds(*m_a, "x &lt;b&gt;y&lt;/b&gt; <a href=www.a.com>www.a.com</a></FONT>");
  })) << m_a->transcript();
  m_b->command("chatstatus " + onB + " Bert is typing", "chatstatus");
  EXPECT_TRUE(m_a->until([&] { return transcriptHolds(*m_a, "<i>* Bert is typing *</i>"); }));
  // B types: A's row says so.
  m_b->command("ui type " + chatB + " 2030 abc", "type done");
  EXPECT_TRUE(m_a->until([&] { return rowShown(*m_a, chatA, "Bert (Typing)"); })) << m_a->transcript();
  std::filesystem::path picture = file(*m_a, "drawing.bmp", bitmap());
  m_a->command("chatimage " + onA + " " + picture.string() + " look", "chatimage");
  EXPECT_TRUE(m_b->until([&] { return transcriptHolds(*m_b, "</b>: look</FONT><br><img src=\""); }))
      << m_b->transcript();

  m_a->command("wbtool " + onA, "wbtool");
  std::string stroke = m_a->command("wbstroke " + onA + " 5 0102fe", "wbstroke");
  EXPECT_EQ(0u, stroke.rfind("wbstroke 0 0 page=", 0)) << stroke;
  EXPECT_FALSE(
      lineMatching(*m_b, "gui NEB_CWhiteboard::onEvent " + onB + " type=\\d+ user=" + m_annaOnB +
                             " page=\\d+ action=5 data=0102fe")
          .empty())
      << m_b->transcript();

  // B leaves: A says so and Send goes off.
  EXPECT_EQ("chatclose 1", m_b->command("chatclose " + onB, "chatclose"));
  EXPECT_TRUE(m_a->until([&] { return transcriptHolds(*m_a, "* Bert has left the chat. *"); })) << m_a->transcript();
  m_a->command("ui type " + chatA + " 2030 anyone?", "type done");
  size_t from = m_a->lineCount();
  m_a->command("ui window Chat - Plans", "window done");
  EXPECT_FALSE(lineMatching(*m_a, "control 2016 Button 0 1 Send", from).empty()) << m_a->transcript();

  // A second chat that A withdraws before B answers.
  size_t fromB = m_b->lineCount();
  std::string second, secondWindow;
  startChat(*m_a, m_bertOnA, "Later", second, secondWindow);
  ASSERT_FALSE(second.empty()) << m_a->transcript();
  std::string pending = keyOf(lineMatching(*m_b, R"(gui CfrmPagerChat\(\d+\)::setCaption Chat Request)", fromB));
  ASSERT_FALSE(pending.empty()) << m_b->transcript();
  EXPECT_EQ("chatclose 1", m_a->command("chatclose " + second, "chatclose"));
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerChat\\(" + pending + "\\)::setValue \\d+", fromB).empty())
      << m_b->transcript();
  EXPECT_EQ("chat none", m_b->command("ui chat Chat", "chat ")) << "no window on B";
}

// The status texts of the pager `key` (kind FTS) from `from` on, in order.
std::vector<std::string> statusTexts(DeviceHost &host, const std::string &pagerClass, const std::string &key,
                                     size_t from) {
  std::vector<std::string> texts;
  const std::string prefix = "gui " + pagerClass + "(" + key + ")::";
  std::vector<std::string> lines = host.lines();
  for (size_t at = from; at < lines.size(); ++at)
    if (lines[at].rfind(prefix, 0) == 0)
      texts.push_back(lines[at].substr(prefix.size()));
  return texts;
}

TEST_F(TwoClients, TwoFilesAnOverwriteQuestionAPeerCancelAndASharedFolder) {
  pair();
  std::filesystem::path one = file(*m_a, "one.txt", "12345"), two = file(*m_a, "two.bin", std::string(2048, 'b'));
  size_t fromA = m_a->lineCount();
  EXPECT_EQ("action done 0", m_a->command("action 7 " + m_bertOnA + " 0 -2 " + one.string() + "|" + two.string() +
                                              " for ^Byou",
                                          "action done"));
  std::string outgoing = keyOf(lineMatching(*m_a, R"(gui CfrmPagerFTS\(\d+\)::setCaption File Transfer Status)", fromA));
  ASSERT_FALSE(outgoing.empty()) << m_a->transcript();
  std::string offer = lineMatching(
      *m_b, R"(gui CfrmPagerFTS\(\d+\)::setMessageText \^bMessage: \^b\^ifor \^\^Byou\^i\|Anna has requested to send you the following items:\|1\. \^Bone\.txt \^B\(5 bytes\)\|2\. \^Btwo\.bin \^B\(2\.00 KB\) \| -1 1)");
  ASSERT_FALSE(offer.empty()) << m_b->transcript();
  std::string onB = keyOf(offer);
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerFTS\\(" + onB + "\\)::setCaption File transfer request from Anna").empty());
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerFTS\\(" + onB + "\\)::startCountdown \\d+").empty());
  std::string accepted = m_b->command("ftsreply " + onB + " 0", "ftsreply done");
  std::string folder = accepted.substr(std::string("ftsreply done ").size());
  ASSERT_TRUE(m_a->waitForLine("gui CfrmPagerFTS(" + outgoing + ")::finish", std::chrono::seconds(60)))
      << m_a->transcript();
  const std::string row = "setItemStatusText " + m_bertOnA + " ";
  std::string statuses;
  for (const std::string &call : statusTexts(*m_a, "CfrmPagerFTS", outgoing, fromA))
    if (call.rfind("setItemStatusText", 0) == 0 || call.rfind("completeItem", 0) == 0 || call == "finish")
      statuses += call + "\n";
  EXPECT_EQ(row + "Accepted\n" + row + "Transferring one.txt\n" + row + "one.txt complete\n" + row +
                "one.txt complete\ncompleteItem " + m_bertOnA + "\n" + row + "Transferring two.bin\n" + row +
                "two.bin complete\n" + row + "two.bin complete\ncompleteItem " + m_bertOnA + "\nfinish\n",
            statuses);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "two.bin")) << folder;

  // The same file again: B is asked whether it overwrites the one it has.
  size_t fromB = m_b->lineCount();
  m_a->command("action 7 " + m_bertOnA + " 0 -2 " + one.string(), "action done");
  std::string again = keyOf(lineMatching(*m_b, R"(gui CfrmPagerFTS\(\d+\)::setCaption File transfer request from Anna)", fromB));
  ASSERT_FALSE(again.empty()) << m_b->transcript();
  m_b->command("ftsreply " + again + " 0", "ftsreply done");
  std::string question = lineMatching(*m_b, "gui CfrmPagerOverwrite\\(" + again + "\\)::setMessageText one\\.txt already exists on your machine\\.  Would you like to overwrite it\\? \\(.*one\\.txt\\) \\| -1 1", fromB);
  EXPECT_FALSE(question.empty()) << m_b->transcript();
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerOverwrite\\(" + again + "\\)::setCaption File Transfer with: Anna", fromB).empty());
  m_b->command("overwrite " + again + " 0", "overwrite done");
  EXPECT_TRUE(m_b->waitForLine("gui CfrmPagerFTS(" + again + ")::finish", std::chrono::seconds(60))) << m_b->transcript();

  // A withdraws an offer B has not answered.
  fromA = m_a->lineCount();
  fromB = m_b->lineCount();
  m_a->command("action 7 " + m_bertOnA + " 0 -2 " + two.string(), "action done");
  std::string withdrawn = keyOf(lineMatching(*m_a, R"(gui CfrmPagerFTS\(\d+\)::setCaption File Transfer Status)", fromA));
  std::string waiting = keyOf(lineMatching(*m_b, R"(gui CfrmPagerFTS\(\d+\)::setCaption File transfer request from Anna)", fromB));
  ASSERT_FALSE(waiting.empty()) << m_b->transcript();
  m_a->command("ftscancel " + withdrawn, "ftscancel");
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerFTS\\(" + waiting + "\\)::setValue \\d+", fromB).empty()) << m_b->transcript();

  // B's shared folder as A browses it, and a download from it that starts accepted.
  std::filesystem::create_directories(m_b->home() / "Shared" / "docs");
  file(*m_b, "Shared/notes.txt", "shared notes");
  EXPECT_EQ("share done", m_b->command("share " + (m_b->home() / "Shared").string(), "share"));
  fromA = m_a->lineCount();
  m_a->command("action 3 " + m_bertOnA + " 0 -2 -", "action done");
  EXPECT_FALSE(lineMatching(*m_a, "gui CfrmSharedFiles\\(" + m_bertOnA + "\\)::create Bert", fromA).empty()) << m_a->transcript();
  m_a->command("sharedlist " + m_bertOnA + " ", "sharedlist");
  std::string listing = lineMatching(*m_a, "gui CfrmSharedFiles\\(" + m_bertOnA + "\\)::onFolderContents .*", fromA);
  ASSERT_FALSE(listing.empty()) << m_a->transcript() << m_b->transcript();
  EXPECT_NE(std::string::npos, listing.find("[notes.txt 12 0]")) << listing;
  EXPECT_NE(std::string::npos, listing.find("[docs ")) << listing;
  fromA = m_a->lineCount();
  m_a->command("sharedget " + m_bertOnA + " notes.txt", "sharedget");
  std::string download = keyOf(lineMatching(*m_a, R"(gui CfrmPagerFTS\(\d+\)::setCaption Receiving Shared Files from: Bert)", fromA));
  ASSERT_FALSE(download.empty()) << m_a->transcript();
  EXPECT_TRUE(m_a->waitForLine("gui CfrmPagerFTS(" + download + ")::finish", std::chrono::seconds(60))) << m_a->transcript();
}

// B shares the private print server's default queue and accepts print requests without asking.
TEST_F(TwoClients, TwoFilesPrintedOnThePeerAndAFileTypeItCannotPrint) {
  testsupport::CupsServer cups;
  std::string whyNot;
  if (!cups.start(whyNot))
    GTEST_SKIP() << "no private print server: " << whyNot;
  pair("", "", ";General/PSS_AutoAccept=1");
  ASSERT_EQ("printshare 1", m_b->command("printshare", "printshare"));
  std::filesystem::path first = file(*m_a, "first.txt", "first page\n"), second = file(*m_a, "a^Bb.txt", "second\n");
  size_t fromA = m_a->lineCount(), fromB = m_b->lineCount();
  m_a->command("action 9 " + m_bertOnA + " 0 -2 " + first.string() + "|" + second.string(), "action done");
  std::string onA = keyOf(lineMatching(*m_a, R"(gui CfrmPagerPSS\(\d+\)::setCaption Shared Printer Status)", fromA));
  std::string onB = keyOf(lineMatching(*m_b, R"(gui CfrmPagerPSS\(\d+\)::setCaption Shared Printer Status)", fromB));
  ASSERT_FALSE(onA.empty()) << m_a->transcript();
  ASSERT_FALSE(onB.empty()) << m_b->transcript();
  ASSERT_TRUE(cups.waitForCapturedJobs("Capture", 2)) << cups.logTail() << m_b->transcript();
  ASSERT_TRUE(m_a->waitForLine("gui CfrmPagerPSS(" + onA + ")::finish", std::chrono::seconds(60))) << m_a->transcript();
  ASSERT_TRUE(m_b->waitForLine("gui CfrmPagerPSS(" + onB + ")::finish", std::chrono::seconds(60))) << m_b->transcript();
  auto fileLines = [&](DeviceHost &host, const std::string &key, size_t from) {
    std::string lines;
    for (const std::string &call : statusTexts(host, "CfrmPagerPSS", key, from))
      if (call.rfind("addFileLine ", 0) == 0)
        lines += call.substr(12) + "\n";
    return lines;
  };
  // The peer's file name shows literally: its markup is doubled.
  const std::string golden = "^B File: first.txt ^B\n    Transferring...\n    Transfer Complete\n    Printing...\n"
                             "    Print Job Complete\n^B File: a^^Bb.txt ^B\n    Transferring...\n    Transfer Complete\n"
                             "    Printing...\n    Print Job Complete\n";
  EXPECT_EQ(golden, fileLines(*m_a, onA, fromA)) << m_a->transcript();
  EXPECT_EQ(golden, fileLines(*m_b, onB, fromB)) << m_b->transcript();
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerPSS\\(" + onB + "\\)::addItem Anna -2", fromB).empty());
  EXPECT_FALSE(lineMatching(*m_a, "gui CfrmPagerPSS\\(" + onA + "\\)::addItem Bert -2", fromA).empty());
  // FINISH completes the job's row right after finishing the pager.
  EXPECT_TRUE(m_b->waitForLine("gui CfrmPagerPSS(" + onB + ")::completeItem -2")) << m_b->transcript();

  fromA = m_a->lineCount();
  std::filesystem::path odd = file(*m_a, "picture.xyz", "not printable");
  m_a->command("action 9 " + m_bertOnA + " 0 -2 " + odd.string(), "action done");
  EXPECT_FALSE(lineMatching(*m_a,
                            R"(gui CfrmPagerError\(\d+\)::setMessageText One or more file types include in the request are not supported by .+\.  Please remove these files from the request and try again\. \| -1 1)",
                            fromA)
                   .empty())
      << m_a->transcript();
}

// B keeps one busy hour tomorrow in its calendar file; A opens the shared calendar with B.
TEST_F(TwoClients, TheCalendarOpenedWithThePeerGetsItsBusyTimes) {
  std::time_t tomorrow = std::time(nullptr) + 24 * 3600;
  std::tm day{};
  gmtime_r(&tomorrow, &day);
  char date[16], shown[16];
  std::strftime(date, sizeof date, "%Y%m%d", &day);
  std::strftime(shown, sizeof shown, "%Y-%m-%d", &day);
  pair("", "", ";PIM/CalendarFile={home}/calendar.ics");
  std::ofstream(m_b->home() / "calendar.ics", std::ios::binary)
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nBEGIN:VEVENT\r\nUID:busy-1\r\nSUMMARY:Review\r\n"
      << "DTSTART:" << date << "T100000\r\nDTEND:" << date << "T110000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  EXPECT_EQ("calshare 1", m_b->command("calshare", "calshare"));
  size_t fromA = m_a->lineCount();
  m_a->command("action 13 " + m_bertOnA + " 0 -2 -", "action done");
  EXPECT_FALSE(lineMatching(*m_a, "gui CCalendarManager::openCalendar 1 " + m_bertOnA + " Bert", fromA).empty())
      << m_a->transcript();
  std::string reply = lineMatching(*m_a, "gui CCalendarManager::onQueryReply " + m_bertOnA + " .*", fromA);
  ASSERT_FALSE(reply.empty()) << m_a->transcript() << m_b->transcript();
  EXPECT_NE(std::string::npos, reply.find(std::string("[") + shown + " 10:00-11:00 ")) << reply;
}

// A peer's name and file names are text, not markup: they show as they are in the pagers.
TEST_F(TwoClients, APeersNameAndFileNameShowLiterally) {
  m_a = &client(0, "Anna");
  m_b = &client(1, "^R^hx^h");
  std::string peer = idOf(*m_a, "^R^hx^h"), anna = idOf(*m_b, "Anna");
  ASSERT_FALSE(peer.empty() || anna.empty()) << m_a->transcript();
  size_t fromA = m_a->lineCount();
  m_b->command("note " + anna + " - hi", "note");
  EXPECT_FALSE(lineMatching(*m_a, R"(gui CfrmPagerIMS\(0\)::setCaption Sticky Note from \^R\^hx\^h)", fromA).empty())
      << m_a->transcript();
  EXPECT_FALSE(lineMatching(*m_a, R"(trace \S+ playing the notification sound .*)", fromA).empty());
  std::filesystem::path odd = file(*m_b, "a^Bb.txt", "odd");
  m_b->command("action 7 " + anna + " 0 -2 " + odd.string(), "action done");
  EXPECT_FALSE(lineMatching(*m_a,
                            R"(gui CfrmPagerFTS\(\d+\)::setMessageText \^\^R\^\^hx\^\^h has requested to send you the following item: \^Ba\^\^Bb\.txt \^B\(3 bytes\) \| -1 1)",
                            fromA)
                   .empty())
      << m_a->transcript();
}

// With security installed, an action naming a user not yet authenticated runs nothing: the
// user is asked to authenticate first, and Yes starts the authentication with that user.
TEST_F(TwoClients, AnActionOnAPeerNotYetAuthenticatedAsksToAuthenticateAndRunsNothing) {
  m_a = &client(0, "Anna", "", "CfrmNewCertificateDlg.user=Anna", true);
  m_b = &client(1, "Bert", "", "CfrmNewCertificateDlg.user=Bert", true);
  m_bertOnA = idOf(*m_a, "Bert");
  ASSERT_FALSE(m_bertOnA.empty()) << m_a->transcript();
  size_t fromA = m_a->lineCount(), fromB = m_b->lineCount();
  EXPECT_EQ("box queued", m_a->command("box 7", "box"));
  EXPECT_EQ("action done 0", m_a->command("action 5 " + m_bertOnA + "," + m_bertOnA + " 0 -2 - subject", "action done"));
  EXPECT_FALSE(lineMatching(*m_a,
                            "box Authentication Required \\| In order to continue, you will need to authenticate with "
                            "Bert\\.  Would you like to do that now\\? \\| \\d+ -> 7",
                            fromA)
                   .empty())
      << m_a->transcript();
  EXPECT_EQ("box queued", m_a->command("box 6", "box"));
  m_a->command("action 7 " + m_bertOnA + " 0 -2 " + file(*m_a, "x.txt", "x").string(), "action done");
  EXPECT_FALSE(lineMatching(*m_a, R"(trace \S+ user \d+ result 0 .*)", fromA).empty()) << m_a->transcript();
  EXPECT_EQ("chat none", m_a->command("ui chat Chat", "chat ")) << "no chat window";
  std::vector<std::string> lines = m_a->lines();
  for (size_t at = fromA; at < lines.size(); ++at)
    EXPECT_EQ(std::string::npos, lines[at].find("gui CfrmPagerFTS")) << lines[at];
  for (const std::string &line : m_b->lines())
    EXPECT_EQ(std::string::npos, line.find("gui CfrmPagerChat")) << line;
  (void)fromB;
}

// A asks to authenticate B before an action: A's pending pager, B's request with its
// countdown; B accepts, both compare the same key words crosswise and approve; both see the
// success and the action then runs.
TEST_F(TwoClients, AuthenticationWithKeyWordsComparedOnBothScreens) {
  m_a = &client(0, "Anna", "", "CfrmNewCertificateDlg.user=Anna", true);
  m_b = &client(1, "Bert", "", "CfrmNewCertificateDlg.user=Bert", true);
  m_bertOnA = idOf(*m_a, "Bert");
  ASSERT_FALSE(m_bertOnA.empty()) << m_a->transcript();
  for (const char *group : {"A", "B", "C"})
    EXPECT_EQ("groupmember 0", m_a->command(std::string("groupmember ") + group + " " + m_bertOnA, "groupmember"));
  EXPECT_EQ("box queued", m_a->command("box 6", "box"));
  EXPECT_EQ("action done 0", m_a->command("action 1 " + m_bertOnA + " 0 -2 - hello", "action done"));
  std::string pending = lineMatching(*m_a, R"(gui CfrmPagerSecurity\(\d+\)::setMessage Waiting for response from .*)");
  ASSERT_FALSE(pending.empty()) << m_a->transcript();
  std::string request = lineMatching(*m_b, R"(gui CfrmPagerSecurity\(\d+\)::startCountdown \d+)");
  ASSERT_FALSE(request.empty()) << m_b->transcript();
  EXPECT_EQ("secpager done 1", m_b->command("secpager " + keyOf(request) + " 2145", "secpager done"));
  std::string onA = lineMatching(*m_a, R"(gui NEB_CSecurityDialog::showPrompt kind=6 .* words=(\w+ \w+ \w+)\|(\w+ \w+ \w+) .*)");
  std::string onB = lineMatching(*m_b, R"(gui NEB_CSecurityDialog::showPrompt kind=6 .* words=(\w+ \w+ \w+)\|(\w+ \w+ \w+) .*)");
  ASSERT_FALSE(onA.empty()) << m_a->transcript();
  ASSERT_FALSE(onB.empty()) << m_b->transcript();
  auto words = [](const std::string &line) {
    std::string all = line.substr(line.find(" words=") + 7);
    all = all.substr(0, all.find(" peer="));
    return std::make_pair(all.substr(0, all.find('|')), all.substr(all.find('|') + 1));
  };
  // A's own words are B's peer words and the other way round.
  EXPECT_EQ(words(onA).first, words(onB).second);
  EXPECT_EQ(words(onA).second, words(onB).first);
  EXPECT_NE(words(onA).first, words(onA).second);
  size_t fromA = m_a->lineCount(), fromB = m_b->lineCount();
  EXPECT_EQ("secdialog done 1", m_a->command("secdialog 6 1", "secdialog done"));
  EXPECT_EQ("secdialog done 1", m_b->command("secdialog 6 1", "secdialog done"));
  EXPECT_FALSE(lineMatching(*m_a, R"(gui NEB_CSecurityDialog::showPrompt kind=9 .*)", fromA).empty()) << m_a->transcript();
  EXPECT_FALSE(lineMatching(*m_b, R"(gui NEB_CSecurityDialog::showPrompt kind=9 .*)", fromB).empty()) << m_b->transcript();
  fromA = m_a->lineCount();
  EXPECT_EQ("secdialog done 1", m_a->command("secdialog 9 1", "secdialog done"));
  EXPECT_EQ("secdialog done 1", m_b->command("secdialog 9 1", "secdialog done"));
  // A keeps B in its three groups (the question's Yes).
  EXPECT_FALSE(lineMatching(*m_a, R"(box .*groups: A, B, and C.* -> 6)", fromA).empty()) << m_a->transcript();
  // Authenticated now: the action given again runs.
  fromA = m_a->lineCount();
  EXPECT_EQ("action done 1", m_a->command("action 1 " + m_bertOnA + " 0 -2 - hello", "action done"));
  EXPECT_TRUE(m_a->until([&] { return m_a->command("ui window Sticky Note", "window ") != "window none"; }))
      << m_a->transcript();
}

// B declines A's request: A's pager says so. A cancels its next request while B's pager still
// shows: B's pager says the initiator cancelled, and no dialog opens on B. B lets the third
// one's countdown end: A's pager says it timed out.
TEST_F(TwoClients, AuthenticationDeclinedAndCancelledByTheInitiator) {
  m_a = &client(0, "Anna", "", "CfrmNewCertificateDlg.user=Anna", true);
  m_b = &client(1, "Bert", "", "CfrmNewCertificateDlg.user=Bert", true);
  m_bertOnA = idOf(*m_a, "Bert");
  ASSERT_FALSE(m_bertOnA.empty()) << m_a->transcript();
  auto ask = [&](size_t fromA, size_t fromB) {
    EXPECT_EQ("box queued", m_a->command("box 6", "box"));
    EXPECT_EQ("action done 0", m_a->command("action 1 " + m_bertOnA + " 0 -2 - hello", "action done"));
    std::string pending = lineMatching(*m_a, R"(gui CfrmPagerSecurity\(\d+\)::setMessage Waiting for response .*)", fromA);
    std::string request = lineMatching(*m_b, R"(gui CfrmPagerSecurity\(\d+\)::startCountdown \d+)", fromB);
    return std::make_pair(keyOf(pending), keyOf(request));
  };
  auto [first, firstOnB] = ask(0, 0);
  ASSERT_FALSE(first.empty() || firstOnB.empty()) << m_a->transcript() << m_b->transcript();
  EXPECT_EQ("secpager done 1", m_b->command("secpager " + firstOnB + " 2146", "secpager done"));
  EXPECT_FALSE(lineMatching(*m_a, "gui CfrmPagerSecurity\\(" + first + "\\)::showDenied").empty()) << m_a->transcript();

  size_t fromA = m_a->lineCount(), fromB = m_b->lineCount();
  auto [second, secondOnB] = ask(fromA, fromB);
  ASSERT_FALSE(second.empty() || secondOnB.empty()) << m_a->transcript() << m_b->transcript();
  EXPECT_NE(first, second);
  EXPECT_EQ("secpager done 1", m_a->command("secpager " + second + " 2153", "secpager done"));
  EXPECT_FALSE(lineMatching(*m_b, "gui CfrmPagerSecurity\\(" + secondOnB + "\\)::showCancelledByInitiator", fromB)
                   .empty())
      << m_b->transcript();
  EXPECT_EQ("secdialogs done", m_b->command("secdialogs", "secdialogs done"));
  for (const std::string &line : m_b->lines())
    EXPECT_EQ(std::string::npos, line.find("NEB_CSecurityDialog::showPrompt")) << line;

  // B lets the countdown end: its pager answers the timeout and A's pager says so.
  fromA = m_a->lineCount();
  fromB = m_b->lineCount();
  auto [third, thirdOnB] = ask(fromA, fromB);
  ASSERT_FALSE(third.empty() || thirdOnB.empty()) << m_a->transcript() << m_b->transcript();
  EXPECT_EQ("secpager done 1", m_b->command("secpager " + thirdOnB + " 2147", "secpager done"));
  EXPECT_FALSE(lineMatching(*m_a, "gui CfrmPagerSecurity\\(" + third + "\\)::showTimedOut", fromA).empty())
      << m_a->transcript();
}

// B's client ends while both compare key words: A's dialog gives way to the notice that the
// peer was lost.
TEST_F(TwoClients, AuthenticationEndsWhenThePeerLeaves) {
  m_a = &client(0, "Anna", "", "CfrmNewCertificateDlg.user=Anna", true);
  m_b = &client(1, "Bert", "", "CfrmNewCertificateDlg.user=Bert", true);
  m_bertOnA = idOf(*m_a, "Bert");
  ASSERT_FALSE(m_bertOnA.empty()) << m_a->transcript();
  EXPECT_EQ("box queued", m_a->command("box 6", "box"));
  EXPECT_EQ("action done 0", m_a->command("action 1 " + m_bertOnA + " 0 -2 - hello", "action done"));
  std::string request = lineMatching(*m_b, R"(gui CfrmPagerSecurity\(\d+\)::startCountdown \d+)");
  ASSERT_FALSE(request.empty()) << m_b->transcript();
  EXPECT_EQ("secpager done 1", m_b->command("secpager " + keyOf(request) + " 2145", "secpager done"));
  ASSERT_FALSE(lineMatching(*m_a, R"(gui NEB_CSecurityDialog::showPrompt kind=6 .*)").empty()) << m_a->transcript();
  size_t fromA = m_a->lineCount();
  m_b->stop();
  EXPECT_FALSE(lineMatching(*m_a, R"(gui NEB_CSecurityDialog::showPrompt kind=11 .*)", fromA).empty())
      << m_a->transcript();
}

// Without key words each side imports the other's exported certificate: a file that holds
// another certificate is refused (kind 5), Cancel goes back to the import demand, the peer's own
// certificate is accepted, and both end authenticated.
TEST_F(TwoClients, AuthenticationByImportingThePeersExportedCertificate) {
  const std::string importMode = ";Security/UseCodeWordAuth=0";
  m_a = &client(0, "Anna", importMode, "CfrmNewCertificateDlg.user=Anna", true);
  m_b = &client(1, "Bert", importMode, "CfrmNewCertificateDlg.user=Bert", true);
  m_bertOnA = idOf(*m_a, "Bert");
  ASSERT_FALSE(m_bertOnA.empty()) << m_a->transcript();
  testsupport::TempDir certificates;
  const std::string bert = certificates.str() + "/bert.cer", anna = certificates.str() + "/anna.cer";
  EXPECT_EQ("certexport 0", m_b->command("certexport " + bert, "certexport"));
  EXPECT_EQ("certexport 0", m_a->command("certexport " + anna, "certexport"));
  EXPECT_EQ("box queued", m_a->command("box 6", "box"));
  EXPECT_EQ("action done 0", m_a->command("action 1 " + m_bertOnA + " 0 -2 - hello", "action done"));
  std::string request = lineMatching(*m_b, R"(gui CfrmPagerSecurity\(\d+\)::startCountdown \d+)");
  ASSERT_FALSE(request.empty()) << m_b->transcript();
  EXPECT_EQ("secpager done 1", m_b->command("secpager " + keyOf(request) + " 2145", "secpager done"));
  ASSERT_FALSE(lineMatching(*m_a, R"(gui NEB_CSecurityDialog::showPrompt kind=14 .*)").empty()) << m_a->transcript();

  // A's own certificate is not B's.
  size_t fromA = m_a->lineCount();
  EXPECT_EQ("answertext queued", m_a->command("answertext NEB_COpenCertificateDlg path " + anna, "answertext"));
  EXPECT_EQ("answer queued", m_a->command("answer NEB_COpenCertificateDlg 1", "answer"));
  EXPECT_EQ("secdialog done 1", m_a->command("secdialog 14 1", "secdialog done"));
  EXPECT_FALSE(lineMatching(*m_a, R"(gui NEB_CSecurityDialog::showPrompt kind=5 .*)", fromA).empty())
      << m_a->transcript();

  fromA = m_a->lineCount();
  size_t fromB = m_b->lineCount();
  EXPECT_EQ("answertext queued", m_a->command("answertext NEB_COpenCertificateDlg path " + bert, "answertext"));
  EXPECT_EQ("answer queued", m_a->command("answer NEB_COpenCertificateDlg 1", "answer"));
  EXPECT_EQ("secdialog done 1", m_a->command("secdialog 5 1", "secdialog done"));
  ASSERT_FALSE(lineMatching(*m_b, R"(gui NEB_CSecurityDialog::showPrompt kind=14 .*)").empty()) << m_b->transcript();
  // Cancel in B's file dialog: back to the import demand (no choice was offered).
  size_t cancelled = m_b->lineCount();
  EXPECT_EQ("answer queued", m_b->command("answer NEB_COpenCertificateDlg 2", "answer"));
  EXPECT_EQ("secdialog done 1", m_b->command("secdialog 14 1", "secdialog done"));
  EXPECT_FALSE(lineMatching(*m_b, R"(gui NEB_CSecurityDialog::showPrompt kind=14 .*)", cancelled).empty())
      << m_b->transcript();
  EXPECT_EQ("answertext queued", m_b->command("answertext NEB_COpenCertificateDlg path " + anna, "answertext"));
  EXPECT_EQ("answer queued", m_b->command("answer NEB_COpenCertificateDlg 1", "answer"));
  EXPECT_EQ("secdialog done 1", m_b->command("secdialog 14 1", "secdialog done"));
  EXPECT_FALSE(lineMatching(*m_a, R"(gui NEB_CSecurityDialog::showPrompt kind=9 .*)", fromA).empty()) << m_a->transcript();
  EXPECT_FALSE(lineMatching(*m_b, R"(gui NEB_CSecurityDialog::showPrompt kind=9 .*)", fromB).empty()) << m_b->transcript();
}

} // namespace

