// Two desktop clients, A and B, each the engine host with the real services and the stand-ins
// of its windows, in network namespaces of their own: sticky notes, chat with the whiteboard,
// file transfers and shared folders, printing and the shared calendar, from the command on
// one device to the pagers and windows on the other.
#include "CupsServer.h"
#include "EngineHost.h"
#include "PagerLines.h"
#include "ServiceDevices.h"
#include "TempDir.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

namespace {

using testsupport::DeviceHost;
using testsupport::idOf;
using testsupport::lineMatching;
using testsupport::pagerHolds;
using testsupport::pagerKeyOf;
using testsupport::waitForPager;
using testsupport::waitForPagerOf;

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
    // The sanitizer build of the host may start slowly on a loaded machine.
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1", std::chrono::seconds(60)))
        << host.transcript() << host.errors();
    return host;
  }


  // The number in "(<n>)" of a window stand-in's line.
  static std::string keyOf(const std::string &line) {
    size_t open = line.find('('), close = line.find(')');
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                    : line.substr(open + 1, close - open - 1);
  }

  // The host's pagers of a kind as "ui pagers" shows them, each its lines joined by newlines,
  // oldest first; asked again until `ready` holds for them.
  static std::vector<std::string> pagersOf(DeviceHost &host, int kind,
                                           const std::function<bool(const std::vector<std::string> &)> &ready) {
    std::vector<std::string> pagers;
    host.until([&] {
      pagers = testsupport::pagerBlocks(host, kind);
      return ready(pagers);
    });
    return pagers;
  }
  // The key of a pager's first line ("pager <kind> <key> ...").
  static std::string pagerKey(const std::string &pager) { return testsupport::pagerKeyOf(pager); }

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

  // The handle of the window with this title once it shows; empty when none comes.
  static std::string windowHandle(DeviceHost &host, const std::string &title) {
    std::string handle;
    host.until([&] {
      size_t from = host.lineCount();
      host.command("ui window " + title, "window done");
      std::vector<std::string> lines = host.lines();
      for (size_t at = from; at < lines.size() && handle.empty(); ++at)
        if (lines[at].rfind("window ", 0) == 0 && lines[at].size() > 7 && std::isdigit(lines[at][7]))
          std::istringstream(lines[at].substr(7)) >> handle;
      return !handle.empty();
    });
    return handle;
  }
  // Whether a visible window has this title; the window's lines are read to their end.
  static bool windowShown(DeviceHost &host, const std::string &title) {
    size_t from = host.lineCount();
    host.command("ui window " + title, "window done");
    std::vector<std::string> lines = host.lines();
    for (size_t at = from; at < lines.size(); ++at)
      if (lines[at] == "window none")
        return false;
    return true;
  }
  // The text a security prompt shows, its line breaks as '|'.
  static std::string promptText(DeviceHost &host, const std::string &handle) {
    std::string line = host.command("ui dialogtext " + handle, "dialogtext ");
    return line.size() > 11 ? line.substr(11) : std::string();
  }
  static std::string press(DeviceHost &host, const std::string &handle, int id) {
    return host.command("ui click " + handle + " " + std::to_string(id), "click ");
  }
  // The rows of a report list, each "row <column> | <column> ...".
  static std::vector<std::string> listRows(DeviceHost &host, const std::string &handle, int id) {
    size_t from = host.lineCount();
    host.command("ui rows " + handle + " " + std::to_string(id), "rows done");
    std::vector<std::string> rows, lines = host.lines();
    for (size_t at = from; at < lines.size(); ++at)
      if (lines[at].rfind("row ", 0) == 0)
        rows.push_back(lines[at]);
    return rows;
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
  EXPECT_EQ(1u, pagersOf(*m_b, 0, [](const std::vector<std::string> &p) { return p.size() == 1; }).size())
      << m_b->transcript() << m_a->transcript();
  EXPECT_EQ("note sent", m_a->command("note " + m_bertOnA + " " + picture.string() + " second note", "note"));
  std::vector<std::string> pagers =
      pagersOf(*m_b, 0, [](const std::vector<std::string> &p) { return p.size() == 2; });
  ASSERT_EQ(2u, pagers.size()) << m_b->transcript();
  // the note as it was written: its '^' shows, the sender's name in the caption
  EXPECT_NE(std::string::npos, pagers[0].find("pager message first ^^bnote")) << pagers[0];
  EXPECT_NE(std::string::npos, pagers[1].find("pager message second note")) << pagers[1];
  EXPECT_NE(std::string::npos, pagers[0].find("pager caption Sticky Note from Anna")) << pagers[0];
  EXPECT_NE(std::string::npos, pagers[0].find("pager button 2 1 Reply")) << pagers[0];
  // The picture arrived and shows.
  EXPECT_EQ(std::string::npos, pagers[0].find(" picture=0x0")) << pagers[0];
  // Oldest at the bottom of the stack.
  EXPECT_EQ("0", pagerKey(pagers[0]));
  EXPECT_GT(std::stoi(DeviceHost::field(pagers[0], "y")), std::stoi(DeviceHost::field(pagers[1], "y")));
}

// A turned ink services on and writes a sticky note by hand: the strokes written in the note's
// handwriting area reach B as the note's picture, beside the typed text.
TEST_F(TwoClients, AStickyNoteWrittenByHandArrivesAsItsPicture) {
  pair(";General/EnableInkServices=1");
  EXPECT_EQ("action done 1", m_a->command("action 1 " + m_bertOnA + " 0 -2 - by hand", "action done"));
  const std::string note = windowHandle(*m_a, "Sticky Note");
  ASSERT_FALSE(note.empty()) << m_a->transcript();
  EXPECT_EQ("click done", m_a->command("ui click " + note + " 2012", "click ")) << "the ink pane toggle";
  EXPECT_EQ("stroke done", m_a->command("ui stroke " + note + " 1001 10 10 40 30 70 12", "stroke "));
  EXPECT_EQ("stroke done", m_a->command("ui stroke " + note + " 1001 20 35 20 45", "stroke "));
  EXPECT_EQ("click done", m_a->command("ui click " + note + " 2006", "click ")) << "Send";
  std::vector<std::string> pagers =
      pagersOf(*m_b, 0, [](const std::vector<std::string> &p) { return p.size() == 1; });
  ASSERT_EQ(1u, pagers.size()) << m_b->transcript() << m_a->transcript();
  EXPECT_NE(std::string::npos, pagers[0].find("pager message by hand")) << pagers[0];
  EXPECT_EQ(std::string::npos, pagers[0].find(" picture=0x0")) << "the handwriting arrived as the picture\n"
                                                                 << pagers[0];
}

// A turned ink services on: in a chat, the ink pane comes from the View menu (the window grows
// by its rows), strokes make something to send, Erase All Ink takes them away, transcription
// says this machine has no recognizer, and handwriting sent arrives at B as the picture of A's
// line. Hidden again, the pane and its rows go.
TEST_F(TwoClients, AChatsInkPaneFromTheMenuErasedAndSentAsAPicture) {
  pair(";General/EnableInkServices=1");
  std::string onA, chatA;
  startChat(*m_a, m_bertOnA, "Ink", onA, chatA);
  ASSERT_FALSE(chatA.empty()) << m_a->transcript();
  std::vector<std::string> invitations =
      pagersOf(*m_b, 1, [](const std::vector<std::string> &p) { return p.size() == 1; });
  ASSERT_EQ(1u, invitations.size()) << m_b->transcript();
  EXPECT_EQ("chataccept done", m_b->command("chataccept " + pagerKey(invitations[0]), "chataccept"));
  ASSERT_TRUE(m_a->until([&] { return transcriptHolds(*m_a, "* Bert has joined the chat. *"); }))
      << m_a->transcript();
  // The window's height, whether the ink area (1001) is visible and whether Send (2016) is enabled.
  auto window = [&](int &height) {
    const size_t from = m_a->lineCount();
    m_a->command("ui window Chat - Ink", "window done");
    const std::vector<std::string> place = DeviceHost::split(lineMatching(*m_a, "window " + chatA + " .*", from), ' ');
    height = place.size() == 6 ? std::stoi(place[5]) : -1;
    std::map<std::string, std::string> controls;
    const std::vector<std::string> lines = m_a->lines();
    for (size_t at = from; at < lines.size(); ++at) {
      const std::vector<std::string> words = DeviceHost::split(lines[at], ' ');
      if (words.size() >= 5 && words[0] == "control" && (words[1] == "1001" || words[1] == "2016"))
        controls[words[1]] = words[1] + " " + (words[1] == "1001" ? words[4] : words[3]) + ";";
    }
    std::string seen;
    for (const auto &control : controls)
      seen += control.second;
    return seen;
  };
  int before = 0, height = 0;
  EXPECT_EQ("1001 0;2016 0;", window(before)) << m_a->transcript();
  EXPECT_EQ("chatmenu 1 0", m_a->command("ui chatmenu " + chatA + " 3193", "chatmenu"));
  EXPECT_EQ("check 0", m_a->command("ui check " + chatA + " 2175", "check"));

  EXPECT_EQ("click command", m_a->command("ui click " + chatA + " 3193", "click")) << "View, Ink Text Pane";
  EXPECT_EQ("1001 1;2016 0;", window(height)) << m_a->transcript();
  EXPECT_EQ(before + 90, height);
  EXPECT_EQ("chatmenu 1 1", m_a->command("ui chatmenu " + chatA + " 3193", "chatmenu"));
  EXPECT_EQ("check 1", m_a->command("ui check " + chatA + " 2175", "check"));

  EXPECT_EQ("stroke done", m_a->command("ui stroke " + chatA + " 1001 10 10 40 30 70 12", "stroke "));
  EXPECT_EQ("1001 1;2016 1;", window(height)) << "the strokes can be sent, nothing typed";
  EXPECT_EQ("click done", m_a->command("ui click " + chatA + " 2093", "click ")) << "Erase All Ink";
  EXPECT_EQ("1001 1;2016 0;", window(height)) << "nothing left to send";

  EXPECT_EQ("click done", m_a->command("ui click " + chatA + " 2178", "click ")) << "Enable/Disable Ink Transcription";
  EXPECT_TRUE(m_a->until([&] {
    return transcriptHolds(*m_a, "Handwriting recognition is not available on this computer.  Ink is sent as a picture.");
  })) << m_a->transcript();
  EXPECT_EQ("check 0", m_a->command("ui check " + chatA + " 2178", "check"));

  EXPECT_EQ("stroke done", m_a->command("ui stroke " + chatA + " 1001 10 10 40 30 70 12", "stroke "));
  EXPECT_EQ("stroke done", m_a->command("ui stroke " + chatA + " 1001 20 35 20 45", "stroke "));
  EXPECT_EQ("type done", m_a->command("ui type " + chatA + " 2030 by hand", "type done"));
  EXPECT_EQ("click done", m_a->command("ui click " + chatA + " 2016", "click")) << "Send";
  EXPECT_TRUE(m_b->until([&] { return transcriptHolds(*m_b, "</b>: by hand</FONT><br><img src=\""); }))
      << m_b->transcript();
  // B's copy of the picture: a bitmap of the handwriting.
  std::string bytes;
  EXPECT_TRUE(m_b->until([&] {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(m_b->home(), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!std::regex_match(it->path().filename().string(), std::regex("NEB[0-9A-F]{4}\\.bmp")))
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return bytes.size() > 54 && bytes.rfind("BM", 0) == 0;
  })) << bytes.size() << " bytes\n" << m_b->transcript();
  EXPECT_TRUE(transcriptHolds(*m_a, "</b>: by hand</FONT><br><img src=\"")) << "shown on A as well";

  EXPECT_EQ("click command", m_a->command("ui click " + chatA + " 3193", "click"));
  EXPECT_EQ("1001 0;2016 0;", window(height)) << m_a->transcript();
  EXPECT_EQ(before, height);
  EXPECT_EQ("chatmenu 1 0", m_a->command("ui chatmenu " + chatA + " 3193", "chatmenu"));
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
  std::vector<std::string> invitations =
      pagersOf(*m_b, 1, [](const std::vector<std::string> &p) { return p.size() == 1; });
  ASSERT_EQ(1u, invitations.size()) << m_b->transcript();
  const std::string &invited = invitations[0];
  EXPECT_NE(std::string::npos,
            invited.find("pager message Re: ^BPlans^B|^b^BAnna^B^b invites you to chat.  Do you accept?"))
      << invited;
  std::string onB = pagerKey(invited);
  EXPECT_NE(std::string::npos, invited.find("pager caption Chat Request")) << invited;
  EXPECT_NE(std::string::npos, invited.find("pager countdown Timeout:")) << invited;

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
    return transcriptHolds(*m_a, "x &lt;b&gt;y&lt;/b&gt; <a href=\"www.a.com\">www.a.com</a></FONT>");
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

  // A's engine adds the whiteboard and draws on a page of its own: B's chat window opens the
  // whiteboard tab, whose page indicator reads "1/1" (the stroke's raw bytes are no record B's
  // canvas takes).
  m_a->command("wbtool " + onA, "wbtool");
  std::string stroke = m_a->command("wbstroke " + onA + " 5 0102fe", "wbstroke");
  EXPECT_EQ(0u, stroke.rfind("wbstroke 0 0 page=", 0)) << stroke;
  EXPECT_TRUE(m_b->until([&] { return m_b->command("ui text " + chatB + " 10002", "text") == "text 1/1"; }))
      << m_b->transcript();

  // B leaves: A says so and Send goes off.
  EXPECT_EQ("chatclose 1", m_b->command("chatclose " + onB, "chatclose"));
  EXPECT_TRUE(m_a->until([&] { return transcriptHolds(*m_a, "* Bert has left the chat. *"); })) << m_a->transcript();
  m_a->command("ui type " + chatA + " 2030 anyone?", "type done");
  size_t from = m_a->lineCount();
  m_a->command("ui window Chat - Plans", "window done");
  EXPECT_FALSE(lineMatching(*m_a, "control 2016 Button 0 1 Send", from).empty()) << m_a->transcript();

  // A second chat that A withdraws before B answers.
  std::string second, secondWindow;
  startChat(*m_a, m_bertOnA, "Later", second, secondWindow);
  ASSERT_FALSE(second.empty()) << m_a->transcript();
  std::vector<std::string> waiting =
      pagersOf(*m_b, 1, [](const std::vector<std::string> &p) { return p.size() == 1; });
  ASSERT_EQ(1u, waiting.size()) << m_b->transcript();
  EXPECT_EQ("chatclose 1", m_a->command("chatclose " + second, "chatclose"));
  std::vector<std::string> cancelled = pagersOf(*m_b, 1, [](const std::vector<std::string> &p) {
    return p.size() == 1 && p[0].find("The initiator cancelled the chat request.") != std::string::npos;
  });
  ASSERT_EQ(1u, cancelled.size()) << m_b->transcript();
  EXPECT_NE(std::string::npos, cancelled[0].find("pager message The initiator cancelled the chat request."))
      << cancelled[0];
  EXPECT_NE(std::string::npos, cancelled[0].find("pager button 1 1 Close")) << cancelled[0];
  EXPECT_EQ("chat none", m_b->command("ui chat Chat", "chat ")) << "no window on B";
}

// The first file under the device's home whose name matches and whose bytes are these.
std::filesystem::path fileWith(DeviceHost &host, const std::string &namePattern, const std::string &bytes) {
  std::error_code ignored;
  const std::regex name(namePattern);
  for (auto it = std::filesystem::recursive_directory_iterator(host.home(), ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_regular_file(ignored) || !std::regex_match(it->path().filename().string(), name))
      continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), {}) == bytes)
      return it->path();
  }
  return {};
}

TEST_F(TwoClients, ChatImagesAndFilesDroppedOnTheChatWindowAndASavedTranscriptWithItsImages) {
  pair();
  std::string onA, chatA;
  startChat(*m_a, m_bertOnA, "Pics", onA, chatA);
  ASSERT_FALSE(chatA.empty()) << m_a->transcript();
  std::vector<std::string> invitations =
      pagersOf(*m_b, 1, [](const std::vector<std::string> &p) { return p.size() == 1; });
  ASSERT_EQ(1u, invitations.size()) << m_b->transcript();
  const std::string onB = pagerKey(invitations[0]);
  EXPECT_EQ("chataccept done", m_b->command("chataccept " + onB, "chataccept"));
  ASSERT_TRUE(m_a->until([&] { return transcriptHolds(*m_a, "* Bert has joined the chat. *"); }))
      << m_a->transcript();

  // One image dropped on A's window: B shows it, a file of the same bytes.
  const std::filesystem::path picture = file(*m_a, "PHOTO.BMP", bitmap());
  EXPECT_EQ("drop done 1", m_a->command("ui drop " + chatA + " " + picture.string(), "drop done"));
  EXPECT_TRUE(m_b->until([&] { return transcriptHolds(*m_b, "</b>: </FONT><br><img src=\""); })) << m_b->transcript();
  EXPECT_TRUE(m_b->until([&] { return !fileWith(*m_b, "NEB[0-9A-F]{4}\\.(BMP|bmp)", bitmap()).empty(); }))
      << m_b->transcript();

  // Two files dropped: one offer of both to B, announced in both chats.
  const std::filesystem::path one = file(*m_a, "one.txt", "12345"), two = file(*m_a, "two.bin", "bb");
  EXPECT_EQ("drop done 2", m_a->command("ui drop " + chatA + " " + one.string() + " " + two.string(), "drop done"));
  EXPECT_FALSE(waitForPager(*m_b, 2, [](const std::string &pager) {
                 return pagerHolds(pager, "Anna has requested to send you the following items:|1. ^Bone.txt ^B(5 bytes)|"
                                          "2. ^Btwo.bin ^B");
               }).empty())
      << m_b->transcript();
  EXPECT_TRUE(m_a->until([&] { return transcriptHolds(*m_a, "* Anna requests to send one.txt and two.bin. *"); }))
      << m_a->transcript();
  EXPECT_TRUE(m_b->until([&] { return transcriptHolds(*m_b, "* Anna requests to send one.txt and two.bin. *"); }))
      << m_b->transcript();

  // B sends an image; A saves the transcript: B's image lies beside it.
  const std::string drawing = bitmap() + "B";
  const std::filesystem::path fromBert = file(*m_b, "bert.bmp", drawing);
  m_b->command("chatimage " + onB + " " + fromBert.string() + " mine", "chatimage");
  ASSERT_TRUE(m_a->until([&] { return transcriptHolds(*m_a, "</b>: mine</FONT><br><img src=\""); }))
      << m_a->transcript();
  const std::filesystem::path saved = m_a->home() / "saved";
  std::filesystem::create_directories(saved);
  m_a->command("ui answer file " + (saved / "talk").string(), "answer");
  m_a->command("ui click " + chatA + " 3125", "click");
  ASSERT_TRUE(m_a->until([&] { return std::filesystem::exists(saved / "talk.html"); })) << m_a->transcript();
  std::ifstream document(saved / "talk.html", std::ios::binary);
  const std::string html(std::istreambuf_iterator<char>(document), {});
  EXPECT_EQ(0u, html.find("<html>"));
  EXPECT_NE(std::string::npos, html.find("mine</FONT><br><img src=\""));
  bool beside = false;
  for (const auto &entry : std::filesystem::directory_iterator(saved)) {
    std::ifstream in(entry.path(), std::ios::binary);
    beside = beside || std::string(std::istreambuf_iterator<char>(in), {}) == drawing;
  }
  EXPECT_TRUE(beside) << "B's image beside the saved transcript";
}

TEST_F(TwoClients, TwoFilesAnOverwriteQuestionAPeerCancelAndASharedFolder) {
  pair();
  std::filesystem::path one = file(*m_a, "one.txt", "12345"), two = file(*m_a, "two.bin", std::string(2048, 'b'));
  EXPECT_EQ("action done 0", m_a->command("action 7 " + m_bertOnA + " 0 -2 " + one.string() + "|" + two.string() +
                                              " for ^Byou",
                                          "action done"));
  const std::string outgoing = pagerKeyOf(waitForPager(
      *m_a, 2, [](const std::string &pager) { return pagerHolds(pager, "pager caption File Transfer Status"); }));
  ASSERT_FALSE(outgoing.empty()) << m_a->transcript();
  const std::string offer = waitForPager(*m_b, 2, [](const std::string &pager) {
    return pagerHolds(pager, "pager message ^bMessage: ^b^ifor ^^Byou^i|Anna has requested to send you the following "
                             "items:|1. ^Bone.txt ^B(5 bytes)|2. ^Btwo.bin ^B(2.00 KB)\n");
  });
  ASSERT_FALSE(offer.empty()) << m_b->transcript();
  const std::string onB = pagerKeyOf(offer);
  EXPECT_TRUE(pagerHolds(offer, "pager caption File transfer request from Anna\n")) << offer;
  EXPECT_TRUE(pagerHolds(offer, " state=3 awaiting=1 ")) << offer;
  EXPECT_FALSE(pagerHolds(offer, " countdown=0 ")) << "the countdown runs: " << offer;
  // B presses Accept: the files go to B's receive folder.
  EXPECT_EQ("pagerclick posted", m_b->command("ui pagerclick 2 " + onB + " 0", "pagerclick"));
  const std::string sent = waitForPagerOf(*m_a, 2, outgoing, [](const std::string &pager) {
    return pagerHolds(pager, " state=2 awaiting=0 ");
  });
  EXPECT_TRUE(pagerHolds(sent, " state=2 awaiting=0 ")) << sent << m_a->transcript();
  EXPECT_TRUE(pagerHolds(sent, "pager row " + m_bertOnA + " 0 100 2/2 | Transaction Complete | Bert")) << sent;
  const std::string received = waitForPagerOf(*m_b, 2, onB, [](const std::string &pager) {
    return pagerHolds(pager, " state=6 awaiting=0 ");
  });
  EXPECT_TRUE(pagerHolds(received, "pager detail The following items were received: ^hone.txt^h, ^htwo.bin^h\n"))
      << received << m_b->transcript();
  EXPECT_FALSE(fileWith(*m_b, "two\\.bin", std::string(2048, 'b')).empty()) << m_b->transcript();

  // The same file again: B is asked whether it overwrites the one it has, and says Yes.
  m_a->command("action 7 " + m_bertOnA + " 0 -2 " + one.string(), "action done");
  const std::string again = pagerKeyOf(waitForPager(*m_b, 2, [&](const std::string &pager) {
    return pagerKeyOf(pager) != onB && pagerHolds(pager, "pager caption File transfer request from Anna\n");
  }));
  ASSERT_FALSE(again.empty()) << m_b->transcript();
  EXPECT_EQ("pagerclick posted", m_b->command("ui pagerclick 2 " + again + " 0", "pagerclick"));
  const std::string question = waitForPagerOf(*m_b, 4, again, [](const std::string &) { return true; });
  EXPECT_TRUE(std::regex_search(question, std::regex("pager message one\\.txt already exists on your machine\\.  Would "
                                                     "you like to overwrite it\\? \\(.*one\\.txt\\)\n")))
      << question << m_b->transcript();
  EXPECT_TRUE(pagerHolds(question, "pager caption File Transfer with: Anna\n")) << question;
  EXPECT_EQ("pagerclick posted", m_b->command("ui pagerclick 4 " + again + " 0", "pagerclick"));
  const std::string overwritten = waitForPagerOf(*m_b, 2, again, [](const std::string &pager) {
    return pagerHolds(pager, " state=6 awaiting=0 ");
  });
  EXPECT_TRUE(pagerHolds(overwritten, "pager detail The following item was received: ^hone.txt^h\n"))
      << overwritten << m_b->transcript();

  // A withdraws an offer B has not answered: A presses Cancel on its pager.
  m_a->command("action 7 " + m_bertOnA + " 0 -2 " + two.string(), "action done");
  const std::string withdrawn = pagerKeyOf(waitForPager(*m_a, 2, [](const std::string &pager) {
    return pagerHolds(pager, "pager caption File Transfer Status\n") && pagerHolds(pager, " state=0 ");
  }));
  const std::string waiting = pagerKeyOf(waitForPager(*m_b, 2, [](const std::string &pager) {
    return pagerHolds(pager, " state=3 awaiting=1 ");
  }));
  ASSERT_FALSE(withdrawn.empty()) << m_a->transcript();
  ASSERT_FALSE(waiting.empty()) << m_b->transcript();
  EXPECT_EQ("pagerclick posted", m_a->command("ui pagerclick 2 " + withdrawn + " 1", "pagerclick"));
  const std::string cancelled = waitForPagerOf(*m_b, 2, waiting, [](const std::string &pager) {
    return pagerHolds(pager, "pager caption Transaction Cancelled\n");
  });
  EXPECT_TRUE(pagerHolds(cancelled, "pager caption Transaction Cancelled\n")) << cancelled << m_b->transcript();
  EXPECT_TRUE(pagerHolds(cancelled, "pager button 1 1 Close")) << cancelled;

  // B's shared folder as A browses it in the browser, and a download from it that starts accepted.
  std::filesystem::create_directories(m_b->home() / "Shared" / "docs");
  file(*m_b, "Shared/notes.txt", "shared notes");
  EXPECT_EQ("share done", m_b->command("share " + (m_b->home() / "Shared").string(), "share"));
  m_a->command("action 3 " + m_bertOnA + " 0 -2 -", "action done");
  const std::string browser = testsupport::engineWindow(*m_a, "Shared Folders");
  ASSERT_FALSE(browser.empty()) << m_a->transcript();
  // The names of the root listing's rows, folders first.
  std::vector<std::string> rows;
  ASSERT_TRUE(m_a->until([&] {
    const size_t from = m_a->lineCount();
    m_a->command("ui rows " + browser + " 2701", "rows done");
    rows.clear();
    const std::vector<std::string> lines = m_a->lines();
    for (size_t at = from; at < lines.size(); ++at)
      if (lines[at].rfind("row ", 0) == 0)
        rows.push_back(lines[at].substr(4, lines[at].find(" | ") - 4));
    return rows.size() == 2;
  })) << m_a->transcript() << m_b->transcript();
  EXPECT_EQ((std::vector<std::string>{"docs", "notes.txt"}), rows);
  EXPECT_EQ("select done", m_a->command("ui select " + browser + " 2701 1", "select done"));
  EXPECT_EQ("click done", m_a->command("ui click " + browser + " 2703", "click "));
  const std::string download = waitForPager(*m_a, 2, [](const std::string &pager) {
    return pagerHolds(pager, "pager caption Receiving Shared Files from: Bert\n") &&
           pagerHolds(pager, " state=6 awaiting=0 ");
  });
  EXPECT_TRUE(pagerHolds(download, "pager detail The following item was received: ^hnotes.txt^h\n"))
      << download << m_a->transcript();
}

// B shares the private print server's default queue and accepts print requests without asking.
TEST_F(TwoClients, TwoFilesPrintedOnThePeerAndAFileTypeItCannotPrint) {
  testsupport::CupsServer cups;
  std::string whyNot;
  if (!cups.start(whyNot))
    GTEST_SKIP() << "no private print server: " << whyNot;
  pair("", "", ";General/PSS_AutoAccept=1");
  ASSERT_EQ("printshare 1", m_b->command("printshare", "printshare"));
  // A sends once it has heard that B shares a printer (0x20), as a user who sees it would.
  ASSERT_TRUE(m_a->until([&] { return m_a->command("caps " + m_bertOnA + " 32", "caps ") == "caps 1"; }))
      << m_a->transcript();
  std::filesystem::path first = file(*m_a, "first.txt", "first page\n"), second = file(*m_a, "a^Bb.txt", "second\n");
  m_a->command("action 9 " + m_bertOnA + " 0 -2 " + first.string() + "|" + second.string(), "action done");
  const std::string onA = pagerKeyOf(waitForPager(
      *m_a, 6, [](const std::string &pager) { return pagerHolds(pager, "pager caption Shared Printer Status\n"); }));
  const std::string onB = pagerKeyOf(waitForPager(
      *m_b, 6, [](const std::string &pager) { return pagerHolds(pager, "pager caption Shared Printer Status\n"); }));
  ASSERT_FALSE(onA.empty()) << m_a->transcript();
  ASSERT_FALSE(onB.empty()) << m_b->transcript();
  ASSERT_TRUE(cups.waitForCapturedJobs("Capture", 2)) << cups.logTail() << m_b->transcript();
  // The peer's file name shows literally: its markup is doubled. Each side's job ends: no answer
  // awaited, its row complete.
  const std::string golden = "pager detail ^B File: first.txt ^B|    Transferring...|    Transfer Complete|"
                             "    Printing...|    Print Job Complete|^B File: a^^Bb.txt ^B|    Transferring...|"
                             "    Transfer Complete|    Printing...|    Print Job Complete|\n";
  const auto ended = [&](const std::string &pager) {
    return pagerHolds(pager, " awaiting=0 ") && pagerHolds(pager, golden);
  };
  const std::string printedOnA = waitForPagerOf(*m_a, 6, onA, ended);
  const std::string printedOnB = waitForPagerOf(*m_b, 6, onB, ended);
  EXPECT_TRUE(ended(printedOnA)) << printedOnA << m_a->transcript();
  EXPECT_TRUE(ended(printedOnB)) << printedOnB << m_b->transcript();
  EXPECT_TRUE(pagerHolds(printedOnB, "pager row -2 0 100 2/2 | Transaction Complete | Anna")) << printedOnB;
  EXPECT_TRUE(pagerHolds(printedOnA, "pager row -2 0 100 2/2 | Transaction Complete | Bert")) << printedOnA;

  size_t fromA = m_a->lineCount();
  std::filesystem::path odd = file(*m_a, "picture.xyz", "not printable");
  m_a->command("action 9 " + m_bertOnA + " 0 -2 " + odd.string(), "action done");
  EXPECT_FALSE(lineMatching(*m_a,
                            R"(gui CfrmPagerError\(\d+\)::setMessageText One or more file types include in the request are not supported by .+\.  Please remove these files from the request and try again\. \| -1 1)",
                            fromA)
                   .empty())
      << m_a->transcript();
}

// B keeps one busy hour today in its calendar file; A opens the shared calendar with B and its
// calendar window shows the hour in B's row.
TEST_F(TwoClients, TheCalendarOpenedWithThePeerGetsItsBusyTimes) {
  std::time_t now = std::time(nullptr);
  std::tm day{};
  gmtime_r(&now, &day);
  char date[16], shown[16];
  std::strftime(date, sizeof date, "%Y%m%d", &day);
  std::strftime(shown, sizeof shown, "%Y-%m-%d", &day);
  pair(";PIM/CalendarFile={home}/calendar.ics", "", ";PIM/CalendarFile={home}/calendar.ics");
  std::ofstream(m_b->home() / "calendar.ics", std::ios::binary)
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nBEGIN:VEVENT\r\nUID:busy-1\r\nSUMMARY:Review\r\n"
      << "DTSTART:" << date << "T100000\r\nDTEND:" << date << "T110000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  EXPECT_EQ("calshare 1", m_b->command("calshare", "calshare"));
  m_a->command("action 13 " + m_bertOnA + " 0 -2 -", "action done");
  const std::string window = testsupport::engineWindow(*m_a, "Calendar");
  ASSERT_FALSE(window.empty()) << m_a->transcript();
  const std::string wanted = "row " + m_bertOnA + " 2 " + shown + "T10:00 " + shown + "T11:00";
  EXPECT_TRUE(m_a->until([&] {
    size_t from = m_a->lineCount();
    m_a->command("ui rows " + window + " 3200", "rows done");
    std::vector<std::string> lines = m_a->lines();
    return std::find(lines.begin() + long(from), lines.end(), wanted) != lines.end();
  })) << m_a->transcript() << m_b->transcript();
}

// A peer's name and file names are text, not markup: they show as they are in the pagers.
TEST_F(TwoClients, APeersNameAndFileNameShowLiterally) {
  m_a = &client(0, "Anna");
  m_b = &client(1, "^R^hx^h");
  std::string peer = idOf(*m_a, "^R^hx^h"), anna = idOf(*m_b, "Anna");
  ASSERT_FALSE(peer.empty() || anna.empty()) << m_a->transcript();
  size_t fromA = m_a->lineCount();
  m_b->command("note " + anna + " - hi", "note");
  std::vector<std::string> notes = pagersOf(*m_a, 0, [](const std::vector<std::string> &p) { return p.size() == 1; });
  ASSERT_EQ(1u, notes.size()) << m_a->transcript();
  EXPECT_NE(std::string::npos, notes[0].find("pager caption Sticky Note from ^R^hx^h")) << notes[0];
  EXPECT_FALSE(lineMatching(*m_a, R"(trace \S+ playing the notification sound .*)", fromA).empty());
  std::filesystem::path odd = file(*m_b, "a^Bb.txt", "odd");
  m_b->command("action 7 " + anna + " 0 -2 " + odd.string(), "action done");
  EXPECT_FALSE(waitForPager(*m_a, 2, [](const std::string &pager) {
                 return pagerHolds(pager, "pager message ^^R^^hx^^h has requested to send you the following item: "
                                          "^Ba^^Bb.txt ^B(3 bytes)\n");
               }).empty())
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
  EXPECT_TRUE(testsupport::pagerBlocks(*m_a, 2).empty()) << "no transfer started";
  EXPECT_TRUE(pagersOf(*m_b, 1, [](const std::vector<std::string> &) { return true; }).empty())
      << "no invitation reached B";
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
  // Both screens show both lists of key words, in the same order: the initiator's first.
  const std::string onA = windowHandle(*m_a, "Bert Certificate"), onB = windowHandle(*m_b, "Anna Certificate");
  ASSERT_FALSE(onA.empty()) << m_a->transcript();
  ASSERT_FALSE(onB.empty()) << m_b->transcript();
  auto words = [](const std::string &text) {
    size_t at = text.find("Keywords: ");
    return at == std::string::npos ? std::string() : text.substr(at + 10);
  };
  const std::string wordsOnA = words(promptText(*m_a, onA)), wordsOnB = words(promptText(*m_b, onB));
  std::smatch lists;
  ASSERT_TRUE(std::regex_match(wordsOnA, lists, std::regex(R"((\w+ \w+ \w+) (\w+ \w+ \w+))"))) << wordsOnA;
  EXPECT_NE(lists[1].str(), lists[2].str());
  EXPECT_EQ(wordsOnA, wordsOnB);
  EXPECT_NE(std::string::npos, promptText(*m_a, onA).find("Certificate Name: Bert|")) << promptText(*m_a, onA);
  EXPECT_EQ("click done", press(*m_a, onA, 1));
  EXPECT_EQ("click done", press(*m_b, onB, 1));
  const std::string doneOnA = windowHandle(*m_a, "Authentication Successful");
  const std::string doneOnB = windowHandle(*m_b, "Authentication Successful");
  ASSERT_FALSE(doneOnA.empty()) << m_a->transcript();
  ASSERT_FALSE(doneOnB.empty()) << m_b->transcript();
  EXPECT_EQ("You have successfully authenticated with Bert.", promptText(*m_a, doneOnA));
  EXPECT_EQ("You have successfully authenticated with Anna.", promptText(*m_b, doneOnB));
  size_t fromA = m_a->lineCount();
  EXPECT_EQ("click done", press(*m_a, doneOnA, 1));
  EXPECT_EQ("click done", press(*m_b, doneOnB, 1));
  // A keeps B in its three groups (the question's Yes).
  EXPECT_FALSE(lineMatching(*m_a, R"(box .*groups: A, B, and C.* -> 6)", fromA).empty()) << m_a->transcript();
  EXPECT_TRUE(m_a->until([&] { return !windowShown(*m_a, "Authentication Successful"); }));
  // Authenticated now: the action given again runs.
  fromA = m_a->lineCount();
  EXPECT_EQ("action done 1", m_a->command("action 1 " + m_bertOnA + " 0 -2 - hello", "action done"));
  EXPECT_FALSE(testsupport::engineWindow(*m_a, "Sticky Note").empty()) << m_a->transcript();

  // A's browser lists B's certificate; removing it asks first and tells that B, still
  // connected, stays authenticated until the program restarts.
  EXPECT_EQ("certviewer 1", m_a->command("certviewer", "certviewer "));
  const std::string browser = windowHandle(*m_a, "Security Certificate Browser");
  ASSERT_FALSE(browser.empty()) << m_a->transcript();
  std::vector<std::string> rows = listRows(*m_a, browser, 2148);
  ASSERT_EQ(1u, rows.size()) << m_a->transcript();
  EXPECT_TRUE(std::regex_match(rows[0], std::regex(R"(row  \| Bert \| \S+ \| [0-9A-F]{4}(-[0-9A-F]{4}){7} \| .+)")))
      << rows[0];
  EXPECT_EQ("click disabled", press(*m_a, browser, 2141));
  EXPECT_EQ("select done", m_a->command("ui select " + browser + " 2148 0", "select "));
  fromA = m_a->lineCount();
  EXPECT_EQ("click done", press(*m_a, browser, 2141));
  EXPECT_FALSE(lineMatching(*m_a, R"(box Remove Certificate \| Are you sure that you want to remove the certificate of Bert\? \| \d+ -> 6)",
                            fromA)
                   .empty())
      << m_a->transcript();
  EXPECT_FALSE(lineMatching(*m_a, R"(box Authentication Status \| Bert will remain authenticated until .+ is restarted\. \| \d+ -> 1)",
                            fromA)
                   .empty())
      << m_a->transcript();
  EXPECT_TRUE(m_a->until([&] { return listRows(*m_a, browser, 2148).empty(); })) << m_a->transcript();
  EXPECT_EQ("click done", press(*m_a, browser, 2142));
  EXPECT_TRUE(m_a->until([&] { return !windowShown(*m_a, "Security Certificate Browser"); }));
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
  for (const char *title : {"Authentication Cancelled", "Authentication in Progress", "Authentication Successful"})
    EXPECT_FALSE(windowShown(*m_b, title)) << title;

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
  ASSERT_FALSE(windowHandle(*m_a, "Bert Certificate").empty()) << m_a->transcript();
  m_b->stop();
  const std::string lost = windowHandle(*m_a, "Authentication Cancelled");
  ASSERT_FALSE(lost.empty()) << m_a->transcript();
  EXPECT_EQ("Lost contact with Bert.", promptText(*m_a, lost));
  EXPECT_FALSE(windowShown(*m_a, "Bert Certificate"));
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
  const std::string demandOnA = windowHandle(*m_a, "Authentication Required");
  ASSERT_FALSE(demandOnA.empty()) << m_a->transcript();
  EXPECT_NE(std::string::npos, promptText(*m_a, demandOnA).find("User Bert is not authenticated."));

  // A's own certificate is not B's.
  size_t fromA = m_a->lineCount();
  EXPECT_EQ("answer queued", m_a->command("ui answer file " + anna, "answer"));
  EXPECT_EQ("click done", press(*m_a, demandOnA, 1));
  EXPECT_FALSE(lineMatching(*m_a, "file dialog Locate Certificate \\| .*", fromA).empty()) << m_a->transcript();
  const std::string mismatch = windowHandle(*m_a, "Certificate Match Failed");
  ASSERT_FALSE(mismatch.empty()) << m_a->transcript();

  fromA = m_a->lineCount();
  size_t fromB = m_b->lineCount();
  EXPECT_EQ("answer queued", m_a->command("ui answer file " + bert, "answer"));
  EXPECT_EQ("click done", press(*m_a, mismatch, 1));
  const std::string demandOnB = windowHandle(*m_b, "Authentication Required");
  ASSERT_FALSE(demandOnB.empty()) << m_b->transcript();
  // Cancel in B's file dialog: back to the import demand (no choice was offered).
  size_t cancelled = m_b->lineCount();
  EXPECT_EQ("answer queued", m_b->command("ui answer file cancel", "answer"));
  EXPECT_EQ("click done", press(*m_b, demandOnB, 1));
  ASSERT_TRUE(m_b->waitFor([](const std::string &line) { return line == "file answered cancel"; },
                           std::chrono::seconds(60), cancelled))
      << m_b->transcript();
  const std::string againOnB = windowHandle(*m_b, "Authentication Required");
  ASSERT_FALSE(againOnB.empty()) << m_b->transcript();
  EXPECT_EQ("answer queued", m_b->command("ui answer file " + anna, "answer"));
  EXPECT_EQ("click done", press(*m_b, againOnB, 1));
  const std::string doneOnA = windowHandle(*m_a, "Authentication Successful");
  const std::string doneOnB = windowHandle(*m_b, "Authentication Successful");
  EXPECT_FALSE(doneOnA.empty()) << m_a->transcript();
  EXPECT_FALSE(doneOnB.empty()) << m_b->transcript();
  (void)fromA;
  (void)fromB;
}

} // namespace

