// The options sheet's sharing pages between devices in network namespaces: A is the client as
// scripts/run.sh starts it (the engine host with its real sheet and picker), B and C device hosts
// with the services that ask A for something. What A's pages store decides what A serves.
#include "CupsServer.h"
#include "EngineHost.h"
#include "PagerLines.h"
#include "ServiceDevices.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;

// The controls the pages' templates and the picker number.
enum {
  ID_CALENDAR_ENABLE = 2541, ID_CALENDAR_LISTED = 2544, ID_CALENDAR_ADD = 2545, ID_CALENDAR_LIST = 2547,
  ID_PRINTER_LISTED = 2527, ID_PRINTER_ADD = 2528, ID_PRINTER_LIST = 2530,
  ID_FTS_FOLDER = 2603, ID_SHARE_ENABLE = 2501, ID_SHARE_FOLDER = 2503,
  ID_HISTORY_CHATS = 2612, ID_HISTORY_FOLDER = 2614,
  ID_PAGES_ADD = 2622, ID_PAGES_UP = 2625, ID_PAGES_LIST = 2628,
  ID_PICKER_LIST = 2014, ID_WEB_NAME = 2301, ID_WEB_ADDRESS = 2310
};
enum { PRINT_ACL = 3, PRINT_PRINTING = 12, PRINT_COMPLETE = 13, PRINT_FINISH = 16 };

const std::string kWeek = "2026-07-13T00:00:00 2026-07-19T23:59:00";

class OptionsDevices : public testsupport::ServiceDevices {
protected:
  explicit OptionsDevices(int devices = 3) : ServiceDevices(devices) {}

  void TearDown() override {
    for (auto &host : m_hosts) {
      host->stop();
      const std::string errors = host->errors();
      EXPECT_EQ(std::string::npos, errors.find("Sanitizer")) << errors;
    }
  }

  // A, the client, with these preferences ("Section/Key=Value;...") stored before it starts; in
  // the home of an earlier A when `home` names it (the same device started again).
  DeviceHost &client(const std::string &preferences, const std::string &home = std::string()) {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(0);
    options.sharedHome = home;
    options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna;MMS/Email Address=anna@example.org;"
                           "CHS/CHS_PromptForSubject=0" +
                           (preferences.empty() ? "" : ";" + preferences)};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }

  // The id under which A's engine knows the present user `name`, as its picker lists it.
  static std::string userId(DeviceHost &a, const std::string &name) {
    EXPECT_EQ("pick asked", a.command("ui pick 1025 0 0 1", "pick asked"));
    std::string id;
    a.until([&] {
      const size_t from = a.lineCount();
      a.command("ui dialog", "dialog done");
      for (const std::string &line : linesStarting(a, "row " + name + " | ", from))
        id = line.substr(line.rfind(' ') + 1);
      return !id.empty();
    });
    EXPECT_EQ("close asked", a.command("ui close", "close"));
    EXPECT_TRUE(a.waitForLine("pick done 0")) << a.transcript();
    return id;
  }

  // The lines from `from` on that begin with `prefix`.
  static std::vector<std::string> linesStarting(DeviceHost &host, const std::string &prefix, size_t from) {
    std::vector<std::string> found;
    const std::vector<std::string> lines = host.lines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0)
        found.push_back(lines[i]);
    return found;
  }

  // The handle of the visible window with this caption, once it is there.
  static std::string windowHandle(DeviceHost &host, const std::string &caption) {
    std::string handle;
    host.until([&] {
      const size_t from = host.lineCount();
      host.command("ui window " + caption, "window done");
      for (const std::string &line : linesStarting(host, "window ", from))
        if (line.size() > 7 && std::isdigit(static_cast<unsigned char>(line[7])))
          std::istringstream(line.substr(7)) >> handle;
      return !handle.empty();
    });
    return handle;
  }

  // The texts of a list's rows in the window (or in a page it holds), in their order.
  static std::vector<std::string> rowTexts(DeviceHost &host, const std::string &window, int id) {
    const size_t from = host.lineCount();
    host.command("ui rows " + window + " " + std::to_string(id), "rows done");
    std::vector<std::string> texts;
    for (const std::string &line : linesStarting(host, "row ", from))
      texts.push_back(line.substr(4, line.find(" | ") - 4));
    return texts;
  }

  // The texts of a tree's nodes in pre-order ("row <depth> <text> | ...").
  static std::vector<std::string> nodeTexts(DeviceHost &host, const std::string &window, int id) {
    std::vector<std::string> texts;
    for (const std::string &row : rowTexts(host, window, id))
      texts.push_back(row.substr(row.find(' ') + 1));
    return texts;
  }

  // Opens A's sheet on this page; its window's handle.
  static std::string openSheet(DeviceHost &a, const std::string &page) {
    EXPECT_EQ("options asked", a.command("ui options", "options asked"));
    EXPECT_TRUE(a.waitForLine("options open")) << a.transcript();
    EXPECT_EQ("page done", a.command("ui page " + page, "page done"));
    const std::string caption = a.command("ui dialog", "dialog ").substr(7);
    return windowHandle(a, caption);
  }
  static void showPage(DeviceHost &a, const std::string &page) {
    EXPECT_EQ("page done", a.command("ui page " + page, "page done"));
  }
  // Whether the page shown has this control checked.
  static bool checkedOnPage(DeviceHost &a, const std::string &page, int id) {
    const size_t from = a.lineCount();
    a.command("ui page " + page, "page done");
    return !linesStarting(a, "control " + std::to_string(id) + " 1", from).empty();
  }
  static void click(DeviceHost &a, int id) { EXPECT_EQ("click done", a.command("ui click " + std::to_string(id), "click ")); }
  static void set(DeviceHost &a, int id, const std::string &text) {
    EXPECT_EQ("set done", a.command("ui set " + std::to_string(id) + " " + text, "set done"));
  }
  static void ok(DeviceHost &a) {
    const size_t from = a.lineCount();
    EXPECT_EQ("ok asked", a.command("ui ok", "ok asked"));
    EXPECT_FALSE(testsupport::lineMatching(a, "options done", from).empty()) << a.transcript();
  }

  // The page's Add button opens the picker; the row named `name` is chosen and OK pressed.
  static void addThroughPicker(DeviceHost &a, int addId, const std::string &name) {
    const size_t from = a.lineCount();
    a.send("ui click " + std::to_string(addId));
    const std::string picker = windowHandle(a, "Add User or Group");
    ASSERT_FALSE(picker.empty()) << a.transcript();
    std::vector<std::string> offered;
    ASSERT_TRUE(a.until([&] {
      offered = rowTexts(a, picker, ID_PICKER_LIST);
      return std::find(offered.begin(), offered.end(), name) != offered.end();
    })) << ::testing::PrintToString(offered);
    const auto row = std::find(offered.begin(), offered.end(), name) - offered.begin();
    EXPECT_EQ("select done", a.command("ui select " + picker + " " + std::to_string(ID_PICKER_LIST) + " " +
                                           std::to_string(row),
                                       "select "));
    EXPECT_EQ("press posted", a.command("ui press 1 Add User or Group", "press "));
    EXPECT_FALSE(testsupport::lineMatching(a, "click done", from).empty()) << a.transcript();
  }

  // The page's Add button opens the web page dialog, filled in and confirmed.
  static void addWebPage(DeviceHost &a, const std::string &name, const std::string &address) {
    const size_t from = a.lineCount();
    a.send("ui click " + std::to_string(ID_PAGES_ADD));
    const std::string dialog = windowHandle(a, "Add Shared Web Page");
    ASSERT_FALSE(dialog.empty()) << a.transcript();
    // the address is typed after the one the dialog offers, "http://localhost/"
    a.command("ui type " + dialog + " " + std::to_string(ID_WEB_NAME) + " " + name, "type ");
    a.command("ui type " + dialog + " " + std::to_string(ID_WEB_ADDRESS) + " " + address, "type ");
    const size_t shown = a.lineCount();
    a.command("ui window Add Shared Web Page", "window done");
    EXPECT_FALSE(linesStarting(a, "control " + std::to_string(ID_WEB_NAME) + " Edit 1 1 " + name, shown).empty())
        << a.transcript();
    EXPECT_EQ("press posted", a.command("ui press 1 Add Shared Web Page", "press "));
    EXPECT_FALSE(testsupport::lineMatching(a, "click done", from).empty()) << a.transcript();
  }

  // B's or C's print request to A: its id.
  static std::string printRequest(DeviceHost &host, const std::string &peer, const fs::path &file) {
    const std::string answer = host.command("pss sendRequest " + peer + " " + file.string(), "pss sendRequest");
    EXPECT_EQ(0u, answer.rfind("pss sendRequest 0x00000000 ", 0)) << answer;
    return answer.substr(answer.rfind(' ') + 1);
  }
};

// A lets only C at its calendar and its printer, choosing C in the picker: B is refused by both
// services, C is served; with the sheet open, C's new name reaches A's printer list (the folder
// page keeps no list: the file transfer service stores none).
TEST_F(OptionsDevices, OnlyTheListedPeerIsServed) {
  testsupport::CupsServer cups;
  std::string whyNot;
  if (!cups.start(whyNot))
    GTEST_SKIP() << "no private print server: " << whyNot;
  DeviceHost &a = client("PIM/CalendarFile={home}/calendar.ics;General/PSS_AutoAccept=1");
  DeviceHost &b = device(1, "Bert", {"pds create", "pss create"});
  DeviceHost &c = device(2, "Carl", {"pds create", "pss create"});
  ASSERT_EQ("printshare 1", a.command("printshare", "printshare"));
  const std::string annaAtB = huidOf(b, "Anna"), annaAtC = huidOf(c, "Anna");
  ASSERT_FALSE(annaAtB.empty() || annaAtC.empty()) << b.transcript() << c.transcript();
  ASSERT_FALSE(userId(a, "Carl").empty()) << a.transcript();

  openSheet(a, "Calendar");
  if (!checkedOnPage(a, "Calendar", ID_CALENDAR_ENABLE))
    click(a, ID_CALENDAR_ENABLE);
  click(a, ID_CALENDAR_LISTED);
  addThroughPicker(a, ID_CALENDAR_ADD, "Carl");
  showPage(a, "Printer Sharing");
  click(a, ID_PRINTER_LISTED);
  addThroughPicker(a, ID_PRINTER_ADD, "Carl");
  ok(a);

  // free/busy: B refused for the access list, C answered
  for (DeviceHost *peer : {&b, &c}) {
    const std::string anna = peer == &b ? annaAtB : annaAtC;
    EXPECT_EQ("pds startNewCalendarSession 0x00000000",
              peer->command("pds startNewCalendarSession " + anna, "pds startNewCalendarSession"));
    EXPECT_TRUE(peer->waitForLine("pds event start 0")) << peer->transcript();
    EXPECT_EQ("pds requestFreeBusyTime 0x00000000",
              peer->command("pds requestFreeBusyTime " + kWeek, "pds requestFreeBusyTime"));
  }
  EXPECT_TRUE(b.waitForLine("pds event failed " + annaAtB + " 1")) << b.transcript() << a.transcript();
  EXPECT_FALSE(testsupport::lineMatching(c, "pds event reply " + annaAtC + " .*").empty()) << c.transcript();
  EXPECT_EQ(0u, b.count("pds event reply " + annaAtB));
  EXPECT_EQ(0u, c.count("pds event failed " + annaAtC));

  // printing: B's request refused for the access list, C's printed on A's default queue
  const fs::path fromB = b.home() / "bert.txt", fromC = c.home() / "carl.txt";
  std::ofstream(fromB) << "from bert\n";
  std::ofstream(fromC) << "from carl\n";
  const std::string refused = printRequest(b, annaAtB, fromB);
  const std::string printed = printRequest(c, annaAtC, fromC);
  EXPECT_FALSE(testsupport::lineMatching(b, "pss event status " + refused + " " + std::to_string(PRINT_ACL) + " .*")
                   .empty())
      << b.transcript();
  EXPECT_FALSE(
      testsupport::lineMatching(c, "pss event status " + printed + " " + std::to_string(PRINT_FINISH) + " .*").empty())
      << c.transcript() << a.transcript();
  EXPECT_TRUE(cups.waitForCapturedJobs("Capture", 1)) << cups.logTail() << a.transcript();
  EXPECT_FALSE(testsupport::lineMatching(c, "pss event status " + printed + " " + std::to_string(PRINT_COMPLETE) + " .*")
                   .empty())
      << c.transcript();
  EXPECT_EQ(0u, b.count("pss event status " + refused + " " + std::to_string(PRINT_COMPLETE) + " "));
  EXPECT_EQ(0u, b.count("pss event status " + refused + " " + std::to_string(PRINT_PRINTING) + " "));

  // C renames itself while A's sheet shows the printer list (the calendar page made before)
  const std::string sheet = openSheet(a, "Calendar");
  ASSERT_FALSE(sheet.empty()) << a.transcript();
  EXPECT_EQ((std::vector<std::string>{"Carl"}), rowTexts(a, sheet, ID_CALENDAR_LIST));
  showPage(a, "Printer Sharing");
  EXPECT_EQ((std::vector<std::string>{"Carl"}), rowTexts(a, sheet, ID_PRINTER_LIST));
  EXPECT_EQ("mms setUserFriendlyName 0x00000000", c.command("mms setUserFriendlyName Ćelia", "mms setUserFriendlyName"));
  std::vector<std::string> listed;
  EXPECT_TRUE(a.until([&] {
    listed = rowTexts(a, sheet, ID_PRINTER_LIST);
    return listed == std::vector<std::string>{"Ćelia"};
  })) << ::testing::PrintToString(listed) << a.transcript();
  // the calendar page keeps the name it showed
  showPage(a, "Calendar");
  EXPECT_EQ((std::vector<std::string>{"Carl"}), rowTexts(a, sheet, ID_CALENDAR_LIST));
  ok(a);
}

class OptionsTwoDevices : public OptionsDevices {
protected:
  OptionsTwoDevices() : OptionsDevices(2) {}
};

// A adds "Wiki" after "Docs" and moves it first: B lists A's pages in that order. A's new receive
// folder takes B's file; A's history with chats on writes the chat with B into the chosen folder.
// A shares a folder: after A starts again, with the options left alone, B is told that A shares,
// lists the folder and fetches from it; A's page still names the folder.
TEST_F(OptionsTwoDevices, WebPagesReceiveFolderHistoryAndTheSharedFolderReachThePeer) {
  DeviceHost &a = client("MMS/TLE=1");
  DeviceHost &b = device(1, "Bert", {"fts create", "chs create"});
  const std::string annaAtB = huidOf(b, "Anna");
  ASSERT_FALSE(annaAtB.empty()) << b.transcript();
  const std::string bertAtA = userId(a, "Bert");
  ASSERT_FALSE(bertAtA.empty()) << a.transcript();

  // the web pages, in the page's order
  const std::string sheet = openSheet(a, "Shared Web Pages");
  addWebPage(a, "Docs", "docs");
  addWebPage(a, "Wiki", "wiki");
  std::vector<std::string> shown = nodeTexts(a, sheet, ID_PAGES_LIST);
  ASSERT_EQ((std::vector<std::string>{"Docs", "Wiki"}), shown) << a.transcript();
  EXPECT_EQ("select done", a.command("ui select " + sheet + " " + std::to_string(ID_PAGES_LIST) + " 1", "select "));
  click(a, ID_PAGES_UP);
  EXPECT_EQ((std::vector<std::string>{"Wiki", "Docs"}), nodeTexts(a, sheet, ID_PAGES_LIST));

  // a new receive folder and the chats' history in a folder of their own
  const fs::path incoming = a.home() / "Incoming", history = a.home() / "Kept";
  fs::create_directories(incoming);
  fs::create_directories(history);
  showPage(a, "File Transfer");
  set(a, ID_FTS_FOLDER, incoming.string());
  showPage(a, "History");
  if (!checkedOnPage(a, "History", ID_HISTORY_CHATS))
    click(a, ID_HISTORY_CHATS);
  set(a, ID_HISTORY_FOLDER, history.string());
  ok(a);

  std::string pages;
  EXPECT_TRUE(b.until([&] {
    pages = b.command("mms rscPeerPages " + annaAtB, "mms rscPeerPages");
    // A's "localhost" reaches B as A's address
    const std::string at = "http://" + testsupport::NetnsBridge::address(0);
    return pages == "mms rscPeerPages 0x00000000 2 Wiki=" + at + "/wiki Docs=" + at + "/docs";
  })) << pages;

  // B's file lands in the new folder
  const fs::path sent = b.home() / "notes.txt";
  std::ofstream(sent) << "for anna\n";
  EXPECT_EQ(0u, b.command("fts send " + annaAtB + " " + sent.string(), "fts send").rfind("fts send 0x00000000", 0));
  const std::string offer = testsupport::waitForPager(a, 2, [](const std::string &pager) {
    return testsupport::pagerHolds(pager, "pager caption File transfer request from Bert\n");
  });
  ASSERT_FALSE(offer.empty()) << a.transcript();
  // Accept pressed: the file goes to the receive folder the options named
  EXPECT_EQ("pagerclick posted", a.command("ui pagerclick 2 " + testsupport::pagerKeyOf(offer) + " 0", "pagerclick"));
  EXPECT_TRUE(a.until([&] {
    std::ifstream in(incoming / "notes.txt");
    return std::string(std::istreambuf_iterator<char>(in), {}) == "for anna\n";
  })) << a.transcript() << b.transcript();

  // a chat with B is kept in the chosen folder
  EXPECT_EQ("action done 0", a.command("action 5 " + bertAtA + " 0 -2 -", "action done"));
  EXPECT_FALSE(testsupport::lineMatching(b, R"(chs event invitation .*)").empty()) << b.transcript();
  EXPECT_TRUE(a.until([&] {
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(history / "Chats", error))
      if (entry.path().extension() == ".xml" && fs::file_size(entry.path(), error) > 0)
        return true;
    return false;
  })) << a.transcript();

  // the shared folder, chosen once, lasts A's restart
  const fs::path shared = a.home() / "Shared Plans";
  fs::create_directories(shared);
  std::ofstream(shared / "plan.txt") << "the plan\n";
  openSheet(a, "Folder Sharing");
  if (!checkedOnPage(a, "Folder Sharing", ID_SHARE_ENABLE))
    click(a, ID_SHARE_ENABLE);
  set(a, ID_SHARE_FOLDER, shared.string());
  ok(a);
  a.stop();
  const size_t restarted = b.lineCount();
  DeviceHost &again = client("", a.homeFolder());
  // Nobody touches the options: B is told that A shares, lists the folder and fetches from it.
  EXPECT_TRUE(b.until(
      [&] {
        const std::vector<std::string> updates = linesStarting(b, "mms event update " + annaAtB + " ", restarted);
        return !updates.empty() && updates.back().find(" files=1 ") != std::string::npos;
      },
      std::chrono::seconds(60)))
      << "B does not see A's shared folder\n" << b.transcript();
  std::string listed;
  EXPECT_TRUE(b.until(
      [&] {
        const size_t from = b.lineCount();
        // asked again until A, started again, is back on B's list: a request B sends while
        // A's first run is still ending is never answered, so each waits a while, not long
        if (b.command("fts list " + annaAtB + " 0", "fts list") != "fts list 0x00000000")
          return false;
        listed = lineStarting(b, "fts event list " + annaAtB + " ", from, std::chrono::seconds(3));
        return listed.find(" plan.txt") != std::string::npos;
      },
      std::chrono::seconds(60)))
      << listed << "\n"
      << again.transcript();
  EXPECT_EQ(0u, listed.rfind("fts event list " + annaAtB + " 0 ", 0)) << listed;
  const fs::path fetched = b.home() / "Fetched";
  fs::create_directories(fetched);
  EXPECT_EQ("fts receivefolder 0x00000000", b.command("fts receivefolder " + fetched.string(), "fts receivefolder"));
  const size_t asked = b.lineCount();
  b.command("fts get " + annaAtB + " \\plan.txt", "fts get");
  const std::string start = lineStarting(b, "fts event start ", asked, std::chrono::seconds(60));
  ASSERT_FALSE(start.empty()) << b.transcript() << again.transcript();
  const std::string fetch = start.substr(16, start.find(' ', 16) - 16);
  b.command("fts reply " + fetch + " 0", "fts reply");
  EXPECT_TRUE(b.until([&] {
    std::ifstream in(fetched / "plan.txt");
    return std::string(std::istreambuf_iterator<char>(in), {}) == "the plan\n";
  })) << b.transcript() << again.transcript();

  // the page still names the folder
  openSheet(again, "Folder Sharing");
  const size_t page = again.lineCount();
  showPage(again, "Folder Sharing");
  EXPECT_FALSE(linesStarting(again, "control " + std::to_string(ID_SHARE_ENABLE) + " 1", page).empty())
      << again.transcript();
  EXPECT_EQ((std::vector<std::string>{"control " + std::to_string(ID_SHARE_FOLDER) + " 0 " + shared.string()}),
            linesStarting(again, "control " + std::to_string(ID_SHARE_FOLDER) + " ", page));
}

} // namespace
