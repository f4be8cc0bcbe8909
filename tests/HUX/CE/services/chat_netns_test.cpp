// A chat between the handheld and a peer in network namespaces: the handheld A is
// marvane_ce_host (the real frame, chat page and chat service), the peer B the device host with
// the real chat service. A starts the chat as its user does (B chosen in the user list, the Chat
// command, the subject typed into the dialog that asks for it); what A shows is read from its
// chat page, what B gets from B's chat service events.
#include "CeHost.h"
#include "CeStylus.h"
#include "ServiceDevices.h"
#include "TempDir.h"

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

// A chat page as its reader sees it: the transcript's lines and links, the participants' rows.
struct ChatPage {
  struct Link {
    int first = 0, last = 0, x = 0, y = 0;
    std::string text;
  };
  std::string view; // the transcript's window
  std::vector<std::string> lines;
  std::vector<Link> links;

  bool shows(const std::string &line) const {
    for (const std::string &shown : lines)
      if (trimmed(shown) == line) return true;
    return false;
  }
  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
  }
  std::string text() const {
    std::string all;
    for (const std::string &line : lines) all += line + "\n";
    return all;
  }
};

class HandheldChat : public testsupport::ServiceDevices {
protected:
  HandheldChat() : ServiceDevices(2) {}

  // A called Alma, its opener a recording stand-in on its PATH that writes each address it is
  // handed into `opened`; an address naming "unreachable" it refuses, once a file "release" is in
  // its folder.
  DeviceHost &handheld(const std::filesystem::path &openerFolder, const std::filesystem::path &opened) {
    const std::string release = (openerFolder / "release").string();
    std::ofstream(openerFolder / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n"
                                             << "case \"$1\" in *unreachable*)\n  while [ ! -e '" << release
                                             << "' ]; do sleep 0.1; done\n  exit 4;;\nesac\n";
    std::filesystem::permissions(openerFolder / "xdg-open", std::filesystem::perms::owner_all);
    const char *path = std::getenv("PATH");
    DeviceHost::Options options = testsupport::ceHostOptions(
        {m_bridge.device(0), {"PATH=" + openerFolder.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}, {}});
    options.installFiles = {{"marvane.ini", "[MMS]\nFriendly Name=Alma\n[/MMS]\n"}};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }

  // The texts of the rows of a list control.
  static std::vector<std::string> rowTexts(DeviceHost &a, const std::string &window, int id) {
    std::vector<std::string> rows;
    for (const std::string &line : a.answerLines("ui rows " + window + " " + std::to_string(id), "rows done"))
      if (line.rfind("row ", 0) == 0) rows.push_back(line.substr(4, line.find(" | ") - 4));
    return rows;
  }

  static ChatPage chatPage(DeviceHost &a, const std::string &pane) {
    ChatPage page;
    for (const std::string &line : a.answerLines("ui transcript " + pane, "transcript done")) {
      if (line.rfind("shown ", 0) == 0) {
        page.lines.push_back(line.substr(6));
      } else if (line.rfind("link ", 0) == 0) {
        std::istringstream in(line.substr(5));
        ChatPage::Link link;
        in >> link.first >> link.last >> link.x >> link.y;
        std::getline(in >> std::ws, link.text);
        page.links.push_back(link);
      } else if (line.rfind("transcript ", 0) == 0) {
        page.view = line.substr(11);
      }
    }
    return page;
  }

  // The chat page once `wanted` holds for it; the last one read otherwise.
  static ChatPage chatPageWhen(DeviceHost &a, const std::string &pane,
                               const std::function<bool(const ChatPage &)> &wanted) {
    ChatPage page;
    a.until([&] {
      page = chatPage(a, pane);
      return wanted(page);
    });
    return page;
  }

  // The participants' rows of A's chat page once `wanted` holds for them; the last read otherwise.
  static std::vector<std::string> usersWhen(DeviceHost &a, const std::string &pane,
                                            const std::function<bool(const std::vector<std::string> &)> &wanted) {
    std::vector<std::string> rows;
    a.until([&] {
      rows = rowTexts(a, pane, 1000);
      return wanted(rows);
    });
    return rows;
  }

  // The stylus on the button near its left end (the buttons are 18 high and wider than 6): it
  // reaches the button only where nothing covers it.
  static std::string tapButton(DeviceHost &a, const std::string &window, int id) {
    const std::string button = a.command("ui control " + window + " " + std::to_string(id), "control").substr(8);
    return a.command("ui tap " + button + " 5 9", "tap");
  }

  static bool sendEnabled(DeviceHost &a, const std::string &pane) {
    return a.command("ui enabled " + pane + " 1014", "enabled") == "enabled 1";
  }

  // The first line of B's from `from` on that begins so; empty when none came.
  static std::string bLine(DeviceHost &b, const std::string &start, size_t from) {
    return lineStarting(b, start, from);
  }
};

// The line after its first `count` words.
std::string afterWords(const std::string &line, int count) {
  size_t at = 0;
  for (int word = 0; word < count && at != std::string::npos; ++word) at = line.find(' ', at == 0 ? 0 : at + 1);
  return at == std::string::npos ? std::string() : line.substr(at + 1);
}

std::string bytesOf(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The path a file: address names, its %XX escapes decoded.
std::string pathOfFileUrl(const std::string &url) {
  std::string path;
  for (size_t at = 5; at < url.size(); ++at) {
    if (url[at] == '%' && at + 2 < url.size()) {
      path += char(std::stoi(url.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else {
      path += url[at];
    }
  }
  return path;
}

// A starts the chat with its subject and B accepts; lines both ways keep their text (B's
// entities decoded and its text's link marked on A, A's special characters sent as entities);
// B typing and B's picture show on A, and a tap on the picture's link hands A's copy of it to
// the opener; B leaving ends the chat on A's page with Send disabled.
TEST_F(HandheldChat, AChatWithBFromTheInvitationToBLeaving) {
  testsupport::TempDir opener;
  const std::filesystem::path opened = opener.path() / "opened.txt";
  DeviceHost &a = handheld(opener.path(), opened);
  DeviceHost &b = device(1, "Bruno", {"chs create"});
  const std::string almaOnB = huidOf(b, "Alma");
  ASSERT_FALSE(almaOnB.empty()) << b.transcript();
  const std::string frame = testsupport::windowHandle(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();

  // B chosen in A's user list with the stylus
  const std::string userList = a.command("ui control " + frame + " 1001 1000", "control").substr(8);
  ASSERT_NE("none", userList);
  int bRow = -1;
  ASSERT_TRUE(a.until([&] {
    const std::vector<std::string> rows = rowTexts(a, userList, 0);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == "Bruno") bRow = int(i);
    return bRow >= 0;
  })) << a.transcript();
  ASSERT_EQ("taprow done", a.command("ui taprow " + userList + " " + std::to_string(bRow), "taprow"));

  // Chat: the subject dialog comes up in front (the command answers once it has closed)
  const size_t chatFrom = a.lineCount(), invitedFrom = b.lineCount();
  a.send("ui click " + frame + " 10009");
  std::string dialog;
  ASSERT_TRUE(a.until([&] {
    const std::string active = a.command("ui active", "active");
    dialog = active != "active none" ? active.substr(7) : std::string();
    return dialog != frame && !dialog.empty() && a.command("ui text " + dialog + " 1213", "text") != "text none";
  })) << a.transcript();
  EXPECT_EQ("type done", a.command("ui type " + dialog + " 1213 Lunch & <plans>", "type"));
  EXPECT_EQ("tap done", tapButton(a, dialog, 1)); // OK
  ASSERT_TRUE(
      a.waitFor([](const std::string &line) { return line == "click command"; }, DeviceHost::WAIT_LIMIT, chatFrom))
      << a.transcript();

  const std::string invitation = bLine(b, "chs event invitation ", invitedFrom);
  ASSERT_FALSE(invitation.empty()) << b.transcript() << "\n--- A\n" << a.transcript();
  const std::vector<std::string> invited = DeviceHost::split(invitation, ' ');
  ASSERT_GE(invited.size(), 8u) << invitation;
  EXPECT_EQ(almaOnB, invited[4]) << invitation;
  EXPECT_EQ("Lunch & <plans>", afterWords(invitation, 7)) << invitation;
  const std::string session = invited[3];

  const std::string strip = a.command("ui pane 1002", "pane").substr(5);
  const std::string pane = a.command("ui control " + strip + " 1002", "control").substr(8);
  ASSERT_NE("none", pane) << a.transcript();
  // the page of the new session, B invited and not yet answering
  const ChatPage joining =
      chatPageWhen(a, pane, [](const ChatPage &page) { return page.shows("* Joining Chat... *"); });
  EXPECT_TRUE(joining.shows("* Joining Chat... *")) << joining.text();
  EXPECT_EQ(std::vector<std::string>{"Bruno (Pending)"}, rowTexts(a, pane, 1000));

  // B accepts: joined, no longer pending
  const size_t acceptedFrom = b.lineCount();
  EXPECT_EQ("chs respondToInvitation 0x00000000",
            b.command("chs respondToInvitation " + session + " 0", "chs respondToInvitation"));
  const ChatPage joined =
      chatPageWhen(a, pane, [](const ChatPage &page) { return page.shows("* Bruno has joined the chat. *"); });
  EXPECT_TRUE(joined.shows("* Bruno has joined the chat. *")) << joined.text();
  EXPECT_EQ(std::vector<std::string>{"Bruno"}, usersWhen(a, pane, [](const std::vector<std::string> &rows) {
              return rows == std::vector<std::string>{"Bruno"};
            }));

  // B's session counts A in only once A's answer to the acceptance is there: a line B sent before
  // would go to nobody
  ASSERT_FALSE(bLine(b, "chs event status " + session + " " + almaOnB + " ", acceptedFrom).empty()) << b.transcript();

  // B's line: the entities decoded, the '^' its own, one link for the address
  EXPECT_EQ("chs sendMessage 0x00000000",
            b.command("chs sendMessage " + session + " a &lt;b&gt; ^b www.a.com", "chs sendMessage"));
  const ChatPage received =
      chatPageWhen(a, pane, [](const ChatPage &page) { return page.shows("Bruno: a <b> ^b www.a.com"); });
  EXPECT_TRUE(received.shows("Bruno: a <b> ^b www.a.com")) << received.text();
  ASSERT_EQ(1u, received.links.size()) << received.text();
  EXPECT_EQ("www.a.com", received.links[0].text);

  // A's line: typed, sent, shown as typed; B's event holds the entities
  size_t from = b.lineCount();
  EXPECT_EQ("type done", a.command("ui type " + pane + " 1002 1 < 2 & 3", "type"));
  EXPECT_FALSE(bLine(b, "chs event status " + session + " " + almaOnB + " 6", from).empty()) << "A's typing reaches B";
  EXPECT_TRUE(sendEnabled(a, pane));
  EXPECT_EQ("tap done", tapButton(a, pane, 1014)); // Send, above the input panel the page raised
  EXPECT_EQ("chs event message " + session + " " + almaOnB + " 1 &lt; 2 &amp; 3",
            bLine(b, "chs event message " + session + " ", from))
      << b.transcript();
  const ChatPage sent = chatPageWhen(a, pane, [](const ChatPage &page) { return page.shows("Alma: 1 < 2 & 3"); });
  EXPECT_TRUE(sent.shows("Alma: 1 < 2 & 3")) << sent.text();
  EXPECT_EQ(1u, sent.links.size()) << sent.text();

  // B typing, then B's picture: "[Image 1]", a link of its own
  EXPECT_EQ("chs setPresence 0x00000000", b.command("chs setPresence " + session + " 0", "chs setPresence"));
  EXPECT_EQ(std::vector<std::string>{"Bruno (Typing)"}, usersWhen(a, pane, [](const std::vector<std::string> &rows) {
              return rows == std::vector<std::string>{"Bruno (Typing)"};
            }));
  const std::filesystem::path picture = b.home() / "harbour.bmp";
  {
    std::string bytes = "BM";
    for (int i = 0; i < 300; ++i) bytes += char(i * 7 + 1);
    std::ofstream(picture, std::ios::binary) << bytes;
  }
  EXPECT_EQ("chs sendImage 0x00000000",
            b.command("chs sendImage " + session + " " + picture.string(), "chs sendImage"));
  const ChatPage withPicture =
      chatPageWhen(a, pane, [](const ChatPage &page) { return page.shows("Bruno: [Image 1]"); });
  EXPECT_TRUE(withPicture.shows("Bruno: [Image 1]")) << withPicture.text();
  ASSERT_EQ(2u, withPicture.links.size()) << withPicture.text();
  const ChatPage::Link image = withPicture.links[1];
  EXPECT_EQ("[Image 1]", image.text);

  // the tap on it hands the file: address of A's copy to the opener
  EXPECT_EQ(
      "tap done",
      a.command("ui tap " + withPicture.view + " " + std::to_string(image.x) + " " + std::to_string(image.y), "tap"));
  std::string url;
  EXPECT_TRUE(a.until([&] {
    std::ifstream in(opened);
    return static_cast<bool>(std::getline(in, url)) && !url.empty();
  })) << a.transcript()
      << a.errors();
  ASSERT_EQ(0u, url.find("file:")) << url;
  const std::string copy = pathOfFileUrl(url);
  EXPECT_TRUE(copy.rfind(a.home().string(), 0) == 0) << copy << " is not A's";
  EXPECT_EQ(bytesOf(picture), bytesOf(copy)) << url;

  // B leaves: the line, B's row gone, and Send stays off with text in the input
  EXPECT_EQ("type done", a.command("ui type " + pane + " 1002 anyone?", "type"));
  EXPECT_TRUE(sendEnabled(a, pane));
  EXPECT_EQ("chs exitSession 0x00000000", b.command("chs exitSession " + session, "chs exitSession"));
  const ChatPage left =
      chatPageWhen(a, pane, [](const ChatPage &page) { return page.shows("* Bruno has left the chat. *"); });
  EXPECT_TRUE(left.shows("* Bruno has left the chat. *")) << left.text();
  EXPECT_TRUE(usersWhen(a, pane, [](const std::vector<std::string> &rows) { return rows.empty(); }).empty());
  EXPECT_FALSE(sendEnabled(a, pane));
  EXPECT_TRUE(left.shows("Bruno: a <b> ^b www.a.com")) << "the page keeps its lines";
}

// How many open boxes of the client begin so ("<caption>|<text>").
int boxesSaying(DeviceHost &a, const std::string &start) {
  int count = 0;
  for (const std::string &line : a.answerLines("ui boxes", "boxes done")) {
    const size_t caption = line.find(' ', 7);
    if (line.rfind("msgbox ", 0) == 0 && caption != std::string::npos && line.compare(caption + 1, start.size(), start) == 0)
      ++count;
  }
  return count;
}

// The lines of a file.
std::vector<std::string> linesOf(const std::filesystem::path &file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// B invites A; A's user, with the stylus alone, accepts on the band, taps the input line (the
// panel rises), types on the panel and taps its Enter: the line reaches B and the input empties.
// Three quick taps on B's link to a site the opener refuses start the opener once, and its
// failure shows one box.
TEST_F(HandheldChat, ALineTypedAndSentWithTheInputPanelsEnterReachesB) {
  testsupport::TempDir opener;
  const std::filesystem::path opened = opener.path() / "opened.txt";
  DeviceHost &a = handheld(opener.path(), opened);
  DeviceHost &b = device(1, "Bruno", {"chs create"});
  const std::string almaOnB = huidOf(b, "Alma");
  ASSERT_FALSE(almaOnB.empty()) << b.transcript();
  const std::string frame = testsupport::windowHandle(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();
  const std::string created = b.command("chs createNewSession " + almaOnB + " Lunch", "chs createNewSession");
  ASSERT_EQ(0u, created.find("chs createNewSession 0x00000000 ")) << created;
  const std::string session = DeviceHost::split(created, ' ').at(3);

  const std::string invitation = testsupport::waitForCePager(a, 8);
  ASSERT_FALSE(invitation.empty()) << a.transcript() << a.errors();
  ASSERT_EQ("tap done", testsupport::tapOn(a, DeviceHost::split(invitation, ' ')[3], 1050)); // Accept
  const std::string strip = a.command("ui pane 1002", "pane").substr(5);
  const std::string pane = a.command("ui control " + strip + " 1002", "control").substr(8);
  ASSERT_NE("none", pane) << a.transcript();
  chatPageWhen(a, pane, [](const ChatPage &page) { return !page.lines.empty(); });

  const size_t from = b.lineCount();
  EXPECT_EQ("tap done", testsupport::tapOn(a, pane, 1002)); // the input line
  EXPECT_TRUE(a.until([&] { return a.command("ui sip", "sip") == "sip up"; })) << "the tap raised no panel";
  const int frameTop = 26;
  ASSERT_TRUE(testsupport::typeOnPanel(a, frame, frameTop, "see you at noon"));
  EXPECT_TRUE(a.until([&] { return a.command("ui text " + pane + " 1002", "text") == "text see you at noon"; }))
      << a.command("ui text " + pane + " 1002", "text");
  ASSERT_TRUE(testsupport::typeOnPanel(a, frame, frameTop, "\r"));
  EXPECT_EQ("chs event message " + session + " " + almaOnB + " see you at noon",
            bLine(b, "chs event message " + session + " ", from))
      << b.transcript() << "\n--- A\n" << a.transcript();
  const ChatPage sent = chatPageWhen(a, pane, [](const ChatPage &page) { return page.shows("Alma: see you at noon"); });
  EXPECT_TRUE(sent.shows("Alma: see you at noon")) << sent.text();
  EXPECT_TRUE(a.until([&] {
    const std::string input = a.command("ui text " + pane + " 1002", "text");
    return input == "text " || input == "text";
  })) << "the line stayed in the input";
  if (const char *shots = std::getenv("MARVANE_SHOTS_DIR"); shots != nullptr && *shots != 0)
    a.command("ui screen " + (std::filesystem::path(shots) / "hh3-chat-panel-enter.png").string(), "screen");

  // the panel lowered with its button in the task bar's corner, so that the transcript shows
  EXPECT_EQ("tap done", a.command("ui tap " + frame + " 227 " + std::to_string(307 - frameTop), "tap"));
  EXPECT_TRUE(a.until([&] { return a.command("ui sip", "sip") == "sip down"; })) << "the panel stayed up";
  EXPECT_EQ("chs sendMessage 0x00000000",
            b.command("chs sendMessage " + session + " try www.unreachable.example", "chs sendMessage"));
  const ChatPage linked = chatPageWhen(a, pane, [](const ChatPage &page) {
    return !page.links.empty() && page.links.back().text == "www.unreachable.example" && page.links.back().y > 0;
  });
  ASSERT_FALSE(linked.links.empty()) << linked.text();
  const ChatPage::Link link = linked.links.back();
  ASSERT_EQ("www.unreachable.example", link.text) << linked.text();
  for (int tap = 0; tap < 3; ++tap)
    EXPECT_EQ("tap done", a.command("ui tap " + linked.view + " " + std::to_string(link.x) + " " +
                                        std::to_string(link.y), "tap"));
  EXPECT_EQ("pump done", a.command("ui pump", "pump")); // the three taps handled
  EXPECT_TRUE(a.until([&] { return linesOf(opened).size() == 1; })) << "the opener never started";
  EXPECT_EQ("cursor wait", a.command("ui cursor", "cursor")) << "no sign while the opener decides";
  std::ofstream(opener.path() / "release").put('\n');
  // its failure: one box, and the wait cursor gone
  const std::string failed = "Marvane|The web browser could not be started.";
  const std::string box = testsupport::waitForBox(a, failed);
  ASSERT_FALSE(box.empty()) << a.transcript();
  EXPECT_EQ(1, boxesSaying(a, failed)) << "one box for the one start";
  EXPECT_EQ("cursor other", a.command("ui cursor", "cursor")) << "the wait cursor outlasted the opener";
  // answered, the box goes; a tap on the link then starts the opener again, and its failure is
  // told again
  EXPECT_EQ("tap done", testsupport::tapOn(a, DeviceHost::split(box, ' ')[1], 1)); // OK
  EXPECT_TRUE(a.until([&] { return boxesSaying(a, failed) == 0; })) << "the box stayed";
  EXPECT_EQ("tap done", a.command("ui tap " + linked.view + " " + std::to_string(link.x) + " " +
                                      std::to_string(link.y), "tap"));
  EXPECT_FALSE(testsupport::waitForBox(a, failed).empty()) << "the next start's failure was not told";
  EXPECT_EQ((std::vector<std::string>{"http://www.unreachable.example/", "http://www.unreachable.example/"}),
            linesOf(opened))
      << "three taps, one start; the tap after its box, another";
}

} // namespace
