// The whiteboard of a chat between three desktop clients, each the engine host with the real chat
// window and whiteboard over the real chat and whiteboard services, in network namespaces of
// their own. Strokes drawn with the mouse on one canvas reach the others as the peer's actions;
// a participant invited later is handed the whole board; a removed page goes for everyone, an
// undone stroke only for the one who undid it.
#include "EngineHost.h"
#include "ServiceDevices.h"
#include "TempDir.h"

#include <algorithm>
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
using testsupport::idOf;

// Commands of the whiteboard's menu, as the chat window hands them to its current tool.
const std::string NEW_PAGE = "3290", REMOVE_PAGE = "3291", NEXT_PAGE = "3292";
// The canvas inside the whiteboard session window; the chat window's Add Users button.
const std::string CANVAS = "10000", ADD_USERS = "2017";
// The Yes of a message box; Accept on the chat invitation pager (kind 1).
const std::string YES = "6", ACCEPT = "0";

// One action of a canvas page as "ui board" prints it.
struct BoardAction {
  int page = -1;
  int id = 0;
  std::string owner;
  bool received = false;
  bool hidden = false;
  std::string points; // "x,y x,y ...", as the canvas holds them
};

struct Board {
  bool shown = false;
  int pages = 0;
  int current = -1;
  int width = 0, height = 0; // the canvas's client area
  std::string label;
  std::vector<BoardAction> actions;

  const BoardAction *find(int page, int id) const {
    for (const BoardAction &action : actions)
      if (action.page == page && action.id == id)
        return &action;
    return nullptr;
  }
  std::vector<BoardAction> on(int page) const {
    std::vector<BoardAction> out;
    std::copy_if(actions.begin(), actions.end(), std::back_inserter(out),
                 [&](const BoardAction &action) { return action.page == page; });
    return out;
  }
};

// "x1,y1 x2,y2 ..." in the opposite order.
std::string reversed(const std::string &points) {
  std::vector<std::string> each = DeviceHost::split(points, ' ');
  std::reverse(each.begin(), each.end());
  std::string out;
  for (const std::string &point : each)
    out += (out.empty() ? "" : " ") + point;
  return out;
}

std::string contents(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WhiteboardOfThree : public testsupport::ServiceDevices {
protected:
  WhiteboardOfThree() : ServiceDevices(3) {}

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
      if (sanitized) {
        const std::vector<std::string> lines = host->lines();
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "bye")) << "the leak check ran";
      }
    }
  }

  DeviceHost &client(int index, const std::string &name) {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(index);
    options.provider = DEVICE_HOST_PROVIDER;
    options.environment = {"TZ=UTC",
                           "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=" + name + ";CHS/CHS_PromptForSubject=0"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &host = *m_hosts.back();
    // The sanitizer build of the host may start slowly on a loaded machine.
    EXPECT_TRUE(host.waitForLine("gui CfrmMain::OnDiscoveryActive 1", std::chrono::seconds(60)))
        << host.transcript() << host.errors();
    return host;
  }

  // The handle of the device's chat window (it has no subject), once it shows; empty when none came.
  static std::string chatWindow(DeviceHost &host) {
    std::string window;
    host.until([&] {
      const std::string line = host.command("ui chat Chat", "chat ");
      if (line.empty() || line == "chat none")
        return false;
      std::string session;
      std::istringstream(line.substr(5)) >> session >> window;
      return true;
    });
    return window;
  }

  // The key of the device's chat invitation pager once it shows; empty when none came.
  static std::string invitation(DeviceHost &host) {
    std::string key;
    host.until([&] {
      const size_t from = host.lineCount();
      host.command("ui pagers", "pagers shown");
      const std::vector<std::string> lines = host.lines();
      for (size_t at = from; at < lines.size() && key.empty(); ++at)
        if (lines[at].rfind("pager 1 ", 0) == 0)
          key = DeviceHost::split(lines[at], ' ')[2];
      return !key.empty();
    });
    return key;
  }

  // The user accepts the invitation on its pager; the chat window's handle, empty when none came.
  static std::string accept(DeviceHost &host) {
    const std::string key = invitation(host);
    if (key.empty())
      return std::string();
    EXPECT_EQ("pagerclick posted", host.command("ui pagerclick 1 " + key + " " + ACCEPT, "pagerclick"));
    return chatWindow(host);
  }

  // The whiteboard of the chat window as "ui board" prints it.
  static Board board(DeviceHost &host, const std::string &window) {
    const size_t from = host.lineCount();
    host.command("ui board " + window, "board done");
    const std::vector<std::string> lines = host.lines();
    Board out;
    char separator = 0;
    for (size_t at = from; at < lines.size(); ++at) {
      const std::string &line = lines[at];
      if (line == "board done")
        break;
      if (line.rfind("board action ", 0) == 0) {
        BoardAction action;
        std::istringstream(line.substr(13)) >> action.page >> action.id;
        action.owner = DeviceHost::field(line, "owner");
        action.received = DeviceHost::field(line, "received") == "1";
        action.hidden = DeviceHost::field(line, "hidden") == "1";
        const size_t points = line.find(" points=");
        action.points = points == std::string::npos ? std::string() : line.substr(points + 8);
        out.actions.push_back(action);
      } else if (line.rfind("board ", 0) == 0 && line.rfind("board page ", 0) != 0 && line != "board none") {
        out.shown = true;
        out.pages = std::atoi(DeviceHost::field(line, "pages").c_str());
        out.current = std::atoi(DeviceHost::field(line, "current").c_str());
        out.label = DeviceHost::field(line, "label");
        std::istringstream(DeviceHost::field(line, "size")) >> out.width >> separator >> out.height;
      }
    }
    return out;
  }

  // The board once `ready` holds for it (the last one read when it never did).
  static Board boardWhen(DeviceHost &host, const std::string &window, const std::function<bool(const Board &)> &ready) {
    Board last;
    host.until([&] {
      last = board(host, window);
      return ready(last);
    });
    return last;
  }

  // A drag with the left button through these client points of the canvas.
  static void draw(DeviceHost &host, const std::string &window, const std::string &points) {
    EXPECT_EQ("stroke done", host.command("ui stroke " + window + " " + CANVAS + " " + points, "stroke"));
  }

  // The user picks a command of the whiteboard's menu in the chat window.
  static void choose(DeviceHost &host, const std::string &window, const std::string &command) {
    EXPECT_EQ("click command", host.command("ui click " + window + " " + command, "click"));
  }

  // The canvas's picture on the screen, asked again until the two devices show the same one
  // that differs from `other` (the page before); empty when they never did.
  std::string samePicture(DeviceHost &first, const std::string &firstWindow, DeviceHost &second,
                          const std::string &secondWindow, const std::string &name, const std::string &other) {
    std::string picture;
    first.until([&] {
      const std::filesystem::path one = m_pictures.path() / (name + "-1.png"),
                                  two = m_pictures.path() / (name + "-2.png");
      if (first.command("ui snapshot " + firstWindow + " " + CANVAS + " " + one.string(), "snapshot") !=
              "snapshot saved" ||
          second.command("ui snapshot " + secondWindow + " " + CANVAS + " " + two.string(), "snapshot") !=
              "snapshot saved")
        return false;
      picture = contents(one);
      return !picture.empty() && picture == contents(two) && picture != other;
    });
    return picture;
  }

  testsupport::TempDir m_pictures;
};

// A draws on the board of a chat it started as a whiteboard session; B sees A's strokes as A's
// actions, C (invited later) is handed the same board, B's page removal reaches A and C, and
// A's undo stays A's own.
TEST_F(WhiteboardOfThree, StrokesPagesTheHandOverAndAnUndoThatStaysLocal) {
  DeviceHost &anna = client(0, "Anna");
  DeviceHost &bert = client(1, "Bert");
  DeviceHost &cleo = client(2, "Cleo");
  const std::string bertOnA = idOf(anna, "Bert"), cleoOnA = idOf(anna, "Cleo");
  const std::string annaOnB = idOf(bert, "Anna"), annaOnC = idOf(cleo, "Anna");
  ASSERT_FALSE(bertOnA.empty() || cleoOnA.empty()) << anna.transcript();
  ASSERT_FALSE(annaOnB.empty()) << bert.transcript();
  ASSERT_FALSE(annaOnC.empty()) << cleo.transcript();

  // A starts a chat with B as a whiteboard session: A's whiteboard opens on one page.
  EXPECT_EQ(0u, anna.command("action 6 " + bertOnA + " 0 -2 -", "action done").rfind("action done", 0));
  const std::string chatA = chatWindow(anna);
  ASSERT_FALSE(chatA.empty()) << anna.transcript();
  Board onA = boardWhen(anna, chatA, [](const Board &b) { return b.shown; });
  EXPECT_EQ(1, onA.pages);
  EXPECT_EQ("1/1", onA.label);
  // The strokes below stay inside the canvas: a drag that left it would end elsewhere.
  EXPECT_GT(onA.width, 190);
  EXPECT_GT(onA.height, 95);

  // B accepts: the whiteboard comes with the chat, on one page.
  const std::string chatB = accept(bert);
  ASSERT_FALSE(chatB.empty()) << bert.transcript();
  Board onB = boardWhen(bert, chatB, [](const Board &b) { return b.shown; });
  EXPECT_EQ(1, onB.pages) << bert.transcript();
  EXPECT_EQ("1/1", onB.label);

  // A draws three strokes, adds a page and draws one more there.
  const std::vector<std::string> strokes = {"20 30 60 50 100 40", "30 80 90 90", "120 20 140 60 160 30 180 70",
                                            "40 40 80 20"};
  for (size_t i = 0; i < 3; ++i)
    draw(anna, chatA, strokes[i]);
  onA = boardWhen(anna, chatA, [](const Board &b) { return b.on(0).size() == 3; });
  ASSERT_EQ(3u, onA.on(0).size()) << anna.transcript();
  choose(anna, chatA, NEW_PAGE);
  onA = boardWhen(anna, chatA, [](const Board &b) { return b.pages == 2; });
  EXPECT_EQ(1, onA.current);
  EXPECT_EQ("2/2", onA.label);
  draw(anna, chatA, strokes[3]);
  onA = boardWhen(anna, chatA, [](const Board &b) { return b.on(1).size() == 1; });
  ASSERT_EQ(4u, onA.actions.size()) << anna.transcript();
  // A's own actions: numbered in drawing order, the points as the mouse went.
  for (size_t i = 0; i < onA.actions.size(); ++i) {
    const BoardAction &own = onA.actions[i];
    EXPECT_EQ(int(i) + 1, own.id);
    EXPECT_FALSE(own.received);
    EXPECT_FALSE(own.hidden);
    std::vector<std::string> words = DeviceHost::split(strokes[i], ' ');
    std::string points;
    for (size_t at = 0; at + 1 < words.size(); at += 2)
      points += (points.empty() ? "" : " ") + words[at] + "," + words[at + 1];
    EXPECT_EQ(points, own.points) << "stroke " << i;
  }

  // B's board: two pages holding A's actions, received from A with their points last first.
  auto sameAsA = [&](const Board &b) { return b.pages == 2 && b.on(0).size() == 3 && b.on(1).size() == 1; };
  onB = boardWhen(bert, chatB, sameAsA);
  ASSERT_TRUE(sameAsA(onB)) << bert.transcript();
  EXPECT_EQ(0, onB.current) << "a page a peer adds is not selected";
  EXPECT_EQ("1/2", onB.label);
  for (size_t i = 0; i < onB.actions.size(); ++i) {
    const BoardAction &theirs = onB.actions[i];
    EXPECT_EQ(onA.actions[i].page, theirs.page);
    EXPECT_EQ(onA.actions[i].id, theirs.id);
    EXPECT_EQ(annaOnB, theirs.owner);
    EXPECT_TRUE(theirs.received);
    EXPECT_FALSE(theirs.hidden);
    EXPECT_EQ(reversed(onA.actions[i].points), theirs.points);
  }

  // A invites C; C accepts and is handed the same board.
  EXPECT_EQ("answer queued", anna.command("answer CfrmUserSelect 1", "answer"));
  EXPECT_EQ("answertext queued", anna.command("answertext CfrmUserSelect users " + cleoOnA, "answertext"));
  EXPECT_EQ("click done", anna.command("ui click " + chatA + " " + ADD_USERS, "click"));
  const std::string chatC = accept(cleo);
  ASSERT_FALSE(chatC.empty()) << cleo.transcript() << anna.transcript();
  Board onC = boardWhen(cleo, chatC, sameAsA);
  ASSERT_TRUE(sameAsA(onC)) << cleo.transcript();
  EXPECT_EQ(0, onC.current);
  EXPECT_EQ("1/2", onC.label);
  // The hand-over brings each page's actions newest first (the order the synchronisation
  // delivers them in), so they are matched by page and id.
  for (const BoardAction &handed : onC.actions) {
    const BoardAction *same = onB.find(handed.page, handed.id);
    ASSERT_NE(nullptr, same) << "action " << handed.id << " on page " << handed.page;
    EXPECT_EQ(annaOnC, handed.owner);
    EXPECT_TRUE(handed.received);
    EXPECT_FALSE(handed.hidden);
    EXPECT_EQ(same->points, handed.points);
  }
  // C's canvas shows what B's shows, page by page.
  const std::string firstPage = samePicture(bert, chatB, cleo, chatC, "page1", std::string());
  EXPECT_FALSE(firstPage.empty()) << "C's first page as B's";
  choose(bert, chatB, NEXT_PAGE);
  choose(cleo, chatC, NEXT_PAGE);
  EXPECT_EQ(1, boardWhen(bert, chatB, [](const Board &b) { return b.current == 1; }).current);
  EXPECT_EQ(1, boardWhen(cleo, chatC, [](const Board &b) { return b.current == 1; }).current);
  EXPECT_FALSE(samePicture(bert, chatB, cleo, chatC, "page2", firstPage).empty()) << "C's second page as B's";

  // B removes page 2 (the page it shows): A and C, both on that page, are left with page 1.
  EXPECT_EQ("box queued", bert.command("box " + YES, "box"));
  choose(bert, chatB, REMOVE_PAGE);
  auto firstPageOnly = [](const Board &b) { return b.pages == 1 && b.current == 0 && b.label == "1/1"; };
  EXPECT_TRUE(firstPageOnly(boardWhen(bert, chatB, firstPageOnly))) << bert.transcript();
  onA = boardWhen(anna, chatA, firstPageOnly);
  EXPECT_TRUE(firstPageOnly(onA)) << anna.transcript();
  EXPECT_EQ(3u, onA.on(0).size());
  onC = boardWhen(cleo, chatC, firstPageOnly);
  EXPECT_TRUE(firstPageOnly(onC)) << cleo.transcript();
  EXPECT_EQ(3u, onC.on(0).size());

  // A undoes its last stroke with Ctrl+Z on the canvas: hidden on A only.
  EXPECT_EQ("key done", anna.command("ui key " + chatA + " " + CANVAS + " ctrl+z", "key"));
  onA = boardWhen(anna, chatA, [](const Board &b) { return b.on(0).size() == 3 && b.on(0)[2].hidden; });
  ASSERT_EQ(3u, onA.on(0).size());
  EXPECT_TRUE(onA.on(0)[2].hidden) << anna.transcript();
  EXPECT_FALSE(onA.on(0)[1].hidden);
  // A stroke after it reaches B and C behind anything the undo could have sent: the undone
  // stroke still shows there.
  draw(anna, chatA, "50 60 70 80");
  onA = boardWhen(anna, chatA, [](const Board &b) { return b.find(0, 5) != nullptr; });
  ASSERT_NE(nullptr, onA.find(0, 5)) << anna.transcript();
  EXPECT_EQ(nullptr, onA.find(0, 3)) << "a new stroke drops the undone one";
  for (auto [host, window] : {std::make_pair(&bert, chatB), std::make_pair(&cleo, chatC)}) {
    const Board seen = boardWhen(*host, window, [](const Board &b) { return b.find(0, 5) != nullptr; });
    ASSERT_NE(nullptr, seen.find(0, 5)) << host->transcript();
    EXPECT_EQ(4u, seen.on(0).size());
    for (const BoardAction &action : seen.on(0))
      EXPECT_FALSE(action.hidden) << "action " << action.id;
  }
}

} // namespace
