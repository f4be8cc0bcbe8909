// marvane-desktop under a window manager (openbox), its device in a network namespace, with
// peers in others: what the user meets around pagers. A dialog opened from a pager takes the
// clicks made on it where it lies over another pager; an offer waits while its folder is being
// chosen, and a folder opened by a double click is the one chosen; the stack of pagers never lets
// one cover another as pagers come, grow and go; a menu shows above the pagers and takes the
// clicks made on it there, and stays above a pager that arrives while it is open (a context menu
// too); menus opened near the screen's corner stay on the screen; the hand shows over a chat
// transcript's link; the keyboard works after a window closed by the window manager's Alt+F4 whose
// Alt was let go first; a click on a pager leaves it in the stack; the keyboard comes back to the
// main window when a pager closes. Without Xvfb, xdotool or openbox the tests skip and say why.
#include "DesktopSession.h"
#include "ServiceDevices.h"
#include "XProperties.h"
// last: the X library's names are macros
#include "DisplayCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::DesktopSession;
using testsupport::DeviceHost;
using testsupport::VirtualDisplay;

// Where a file offer's buttons are: the middle of their row above the pager's bottom edge; the
// first (Accept), the second (Decline) and the third (Choose Destination) from its left edge.
constexpr int kPagerButtonsFromBottom = 16, kAcceptX = 40, kDeclineX = 120, kChooseDestinationX = 200;
// A sticky note's third button (Close), from the pager's left edge.
constexpr int kCloseX = 160;
// The overwrite question's Save As button: its middle from the pager's right edge; the Save As
// dialog's name box, from the dialog's bottom right corner.
constexpr int kSaveAsFromRight = 110, kFileNameFromRight = 214, kFileNameFromBottom = 54;
// The folder browser: its OK button's middle from the window's bottom right corner; the middle
// of its list's first row below the window's top, the rows' height and how many show whole.
constexpr int kOkFromRight = 121, kOkFromBottom = 23, kFirstRowY = 96, kRowHeight = 15, kRowsShown = 12;
// The main window's Actions title, and the first item of its menu (Send Sticky Note); the
// middle of its caption below its top.
constexpr int kActionsTitleX = 63, kMenuBarY = 34, kFirstItemY = 12, kMenuTextX = 40, kCaptionY = 10;
// A pager's ground left of its texts, from its left edge; the height of its header bar with the
// frame above it. A row of the main window's caption above its text, below the window's top.
constexpr int kGroundX = 4, kHeaderHeight = 20, kCaptionTopY = 6;
// The size of the session's screen.
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// The main window's first user's row (where the first peer shows), from its top left corner; in a
// menu, where its items' texts begin (right of their icons).
constexpr int kFirstUserX = 51, kFirstUserY = 107, kItemTextX = 30;
// The main window's File title, from its left edge.
constexpr int kFileTitleX = 20;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  bool overlaps(const Rect &o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};
std::ostream &operator<<(std::ostream &out, const Rect &r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

Rect rectOf(const VirtualDisplay &display, unsigned long window) {
  Rect r;
  if (!display.position(window, r.x, r.y) || !display.size(window, r.width, r.height))
    return Rect{};
  return r;
}

// The names a folder browser lists for a folder: its folders, in the order it sorts them.
std::vector<std::string> foldersIn(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    if (entry.is_directory() && entry.path().filename().string()[0] != '.')
      names.push_back(entry.path().filename().string());
  auto lower = [](std::string s) {
    for (char &c : s)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::sort(names.begin(), names.end(), [&](const std::string &a, const std::string &b) { return lower(a) < lower(b); });
  return names;
}

// The rows of a window's pixels below its caption drawn in the selection's colour (a strong
// blue) across most of `span` columns from `left`: the first and last such row, false when there
// are none.
bool selectedRows(const std::vector<uint32_t> &pixels, int width, int height, int left, int span, int &first, int &last) {
  first = last = -1;
  for (int row = kFirstRowY - kRowHeight; row < height; ++row) {
    int blue = 0;
    for (int column = left; column < std::min(width, left + span); ++column) {
      const uint32_t p = pixels[size_t(row) * size_t(width) + size_t(column)];
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (b > 100 && r < 90 && b > g + 40)
        ++blue;
    }
    if (blue * 2 > span) {
      first = first < 0 ? row : first;
      last = row;
    }
  }
  return first >= 0;
}

// The dark pixels of a window (text and lines on its light ground).
int darkPixels(const VirtualDisplay &display, unsigned long window) {
  const Rect r = rectOf(display, window);
  testsupport::XProperties x11(display.display());
  int dark = 0;
  for (uint32_t p : x11.pixels(r.x, r.y, r.width, r.height))
    dark += (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) < 3 * 80;
  return dark;
}

class DesktopPagers : public testsupport::ServiceDevices {
protected:
  DesktopPagers() : ServiceDevices(3) { m_secure = true; }

  void SetUp() override {
    ServiceDevices::SetUp();
    if (IsSkipped())
      return;
    std::string why = m_session.unavailable();
    if (why.empty() && std::system("command -v openbox >/dev/null 2>&1") != 0)
      why = "openbox is not installed: the pagers under a window manager are not tested";
    if (!why.empty())
      GTEST_SKIP() << why;
    DeviceHost::Options options;
    options.program = "/usr/bin/openbox";
    options.programName = "openbox";
    options.sharedHome = m_session.home().str();
    options.environment = {"DISPLAY=" + display().display()};
    options.arguments = {"--sm-disable"};
    m_manager = std::make_unique<DeviceHost>(options);
    m_managerProbe = std::make_unique<testsupport::XProperties>(display().display());
    ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return m_managerProbe->managerAnswers(); }, std::chrono::seconds(30)))
        << "openbox did not start";
  }
  void TearDown() override {
    m_session.stop();
    if (m_manager != nullptr)
      m_manager->killNow();
  }

  const VirtualDisplay &display() const { return m_session.display(); }

  // Anna's program in the first namespace, through its first run.
  void startAnna(const std::vector<std::string> &environment = {}) {
    m_session.start(m_session.installed(environment, {}, m_bridge.device(0)));
    m_main = m_session.firstRun("Anna Lind", "anna@example.org");
    ASSERT_NE(0u, m_main);
  }

  // The folder the program receives files in (made by its file transfer service at start).
  fs::path receiveFolder() const {
    fs::path found;
    VirtualDisplay::waitUntil(
        [&] {
          std::error_code error;
          for (auto it = fs::recursive_directory_iterator(m_session.home().path(),
                                                          fs::directory_options::skip_permission_denied, error);
               it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (it->is_directory(error) && name.size() > 15 && name.compare(name.size() - 15, 15, " Received Files") == 0)
              found = it->path();
          }
          return !found.empty();
        },
        std::chrono::seconds(30));
    return found;
  }

  // `peer` offers Anna a file: its pager, once it stands still (0 when none came).
  // The peer's handle of the offer in `handle`.
  unsigned long offer(DeviceHost &peer, const std::string &path, std::string *handle = nullptr) {
    const std::string anna = huidOf(peer, "Anna Lind");
    EXPECT_FALSE(anna.empty()) << peer.transcript();
    const std::vector<unsigned long> before = shownWindows();
    const std::string answer = peer.command("fts send " + anna + " " + path, "fts send");
    EXPECT_EQ(0u, answer.rfind("fts send 0x00000000", 0)) << answer;
    if (handle != nullptr)
      *handle = DeviceHost::field(answer, "handle");
    return stillNewWindow(before);
  }

  std::vector<unsigned long> shownWindows() const { return display().windowsNamed(".*"); }

  // A shown window that is not one of `before`, once it stands still; 0 when none came to rest.
  unsigned long stillNewWindow(const std::vector<unsigned long> &before) const {
    unsigned long window = 0;
    Rect last;
    const bool still = VirtualDisplay::waitUntil(
        [&] {
          unsigned long now = 0;
          for (unsigned long shown : shownWindows())
            if (std::find(before.begin(), before.end(), shown) == before.end())
              now = shown;
          const Rect r = rectOf(display(), now);
          const bool same = now != 0 && now == window && r.x == last.x && r.y == last.y && r.width == last.width &&
                            r.height == last.height;
          window = now;
          last = r;
          return same;
        },
        std::chrono::seconds(60));
    return still ? window : 0;
  }

  // The main window's Actions menu opened by a click on its title; 0 when it did not open.
  unsigned long openActions() const {
    const Rect main = rectOf(display(), m_main);
    const std::vector<unsigned long> menus = display().menusShown();
    EXPECT_TRUE(clickAt(main.x + kActionsTitleX, main.y + kMenuBarY));
    const unsigned long menu = display().waitForMenu(menus);
    EXPECT_NE(0u, menu) << "the Actions menu did not open";
    return menu;
  }

  // The context menu of the first peer in the main window's list, opened by a right click on the
  // row: once the peer shows there, the menu; 0 when no menu opened. The point clicked in `at`.
  unsigned long openPeerMenu(int &atX, int &atY) const {
    unsigned long menu = 0;
    VirtualDisplay::waitUntil(
        [&] {
          const Rect main = rectOf(display(), m_main);
          atX = main.x + kFirstUserX;
          atY = main.y + kFirstUserY;
          const std::vector<unsigned long> idle = display().menusShown();
          if (!display().xdotool("mousemove " + std::to_string(atX) + " " + std::to_string(atY) + " click 3"))
            return false;
          menu = display().waitForMenu(idle, std::chrono::seconds(2));
          return menu != 0;
        },
        std::chrono::seconds(120));
    EXPECT_NE(0u, menu) << "no context menu on the first peer's row";
    return menu;
  }

  // The middles of the lines of text a menu shows, from its top, once it is drawn.
  std::vector<int> menuLines(unsigned long menu) const {
    std::vector<int> lines, last;
    VirtualDisplay::waitUntil(
        [&] {
          last = lines;
          lines.clear();
          const Rect r = rectOf(display(), menu);
          const std::vector<uint32_t> pixels =
              testsupport::XProperties(display().display()).pixels(r.x, r.y, r.width, r.height);
          int start = -1;
          for (int row = 0; row <= r.height && !pixels.empty(); ++row) {
            bool text = false;
            for (int column = kItemTextX; row < r.height && column < r.width - 4 && !text; ++column) {
              const uint32_t p = pixels[size_t(row) * size_t(r.width) + size_t(column)];
              text = (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3 < 0xE0;
            }
            if (text && start < 0)
              start = row;
            else if (!text && start >= 0) {
              if (row - start >= 4) // a separator's thin line is no text
                lines.push_back((start + row) / 2);
              start = -1;
            }
          }
          return lines.size() >= 2 && lines == last;
        },
        std::chrono::seconds(20));
    return lines;
  }

  // The main window dragged by its caption so that its top left corner comes `dx`, `dy` from
  // where it stands; false when it did not get there.
  bool moveMain(int dx, int dy) const {
    const Rect home = rectOf(display(), m_main);
    const int grabX = home.x + home.width / 2, grabY = home.y + kCaptionY;
    std::string drag = "mousemove " + std::to_string(grabX) + " " + std::to_string(grabY) + " mousedown 1";
    for (int step = 1; step <= 8; ++step)
      drag += " sleep 0.05 mousemove " + std::to_string(grabX + dx * step / 8) + " " +
              std::to_string(grabY + dy * step / 8);
    return display().xdotool(drag + " sleep 0.2 mouseup 1") &&
           VirtualDisplay::waitUntil(
               [&] {
                 const Rect main = rectOf(display(), m_main);
                 return main.x == home.x + dx && main.y == home.y + dy;
               },
               std::chrono::seconds(30));
  }

  // Bo's sticky note to Anna: its pager, once it stands still (0 when none came).
  unsigned long note(DeviceHost &peer, const std::string &text) {
    const std::string anna = huidOf(peer, "Anna Lind");
    EXPECT_FALSE(anna.empty()) << peer.transcript();
    const std::vector<unsigned long> before = shownWindows();
    EXPECT_EQ("ims sendInstantMsg 0x00000000",
              peer.command("ims sendInstantMsg " + anna + " - - " + text, "ims sendInstantMsg"));
    return stillNewWindow(before);
  }

  // A click at a point of the screen.
  bool clickAt(int x, int y) const {
    return display().xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  // A click on a pager's button (its middle from the pager's left edge).
  bool clickPagerButton(unsigned long pager, int fromLeft) const {
    const Rect r = rectOf(display(), pager);
    return clickAt(r.x + fromLeft, r.y + r.height - kPagerButtonsFromBottom);
  }

  // The place of a window among the windows under the root, bottom to top (a managed window's
  // frame stands for it); -1 when it is not shown.
  long placeOf(unsigned long window) const {
    testsupport::XProperties x11(display().display());
    const std::vector<xcb_window_t> order = x11.windows();
    xcb_connection_t *c = xcb_connect(display().display().c_str(), nullptr);
    xcb_window_t at = xcb_window_t(window);
    long place = -1;
    for (int depth = 0; depth < 16 && place < 0; ++depth) {
      auto found = std::find(order.begin(), order.end(), at);
      if (found != order.end()) {
        place = long(found - order.begin());
        break;
      }
      xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr);
      if (tree == nullptr)
        break;
      at = tree->parent;
      std::free(tree);
    }
    xcb_disconnect(c);
    return place;
  }

  // No two of the windows overlap on the display; the rectangles read in the message.
  ::testing::AssertionResult noneOverlap(const std::vector<unsigned long> &windows) const {
    std::vector<Rect> rects;
    for (unsigned long w : windows)
      rects.push_back(rectOf(display(), w));
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j)
        if (rects[i].overlaps(rects[j]))
          return ::testing::AssertionFailure() << rects[i] << " overlaps " << rects[j];
    return ::testing::AssertionSuccess();
  }

  // A press and release on a pager's ground, left of its message text, halfway down.
  bool clickPagerGround(unsigned long pager) const {
    const Rect r = rectOf(display(), pager);
    return clickAt(r.x + kGroundX, r.y + r.height / 2);
  }

  // A pager's header bar as it shows: a button of its own comes there when it leaves the stack.
  std::vector<uint32_t> headerOf(unsigned long pager) const {
    const Rect r = rectOf(display(), pager);
    return testsupport::XProperties(display().display()).pixels(r.x, r.y, r.width, kHeaderHeight);
  }

  // The main window's caption drawn as the active window's: its left part in the active
  // caption's blue rather than the inactive one's grey.
  bool mainCaptionActive() const {
    const Rect main = rectOf(display(), m_main);
    const int from = main.x + 24, span = 100;
    int blue = 0;
    for (uint32_t p : testsupport::XProperties(display().display()).pixels(from, main.y + kCaptionTopY, span, 1)) {
      const int r = (p >> 16) & 255, b = p & 255;
      blue += b > r + 40;
    }
    return blue * 2 > span;
  }

  DesktopSession m_session;
  std::unique_ptr<DeviceHost> m_manager;
  std::unique_ptr<testsupport::XProperties> m_managerProbe;
  unsigned long m_main = 0;
};

// Two offers stand as pagers at the bottom right; Choose Destination on the newer opens the
// folder browser over both. A click on a folder row that lies over the older pager selects that
// folder in the browser, which keeps the focus and stays above the pagers; a click on OK ends it:
// the file arrives in the folder clicked.
TEST_F(DesktopPagers, ClicksOnTheFolderBrowserOverAPagerActInTheBrowser) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"fts create"});
  DeviceHost &cleo = device(2, "Cleo", {"fts create"});
  const fs::path received = receiveFolder();
  ASSERT_FALSE(received.empty()) << "no receive folder below " << m_session.home().str();
  // the browser lists the receive folder among its siblings: enough of them to reach the pagers
  for (int i = 1; i <= 14; ++i)
    fs::create_directories(received.parent_path() / ("Project " + std::string(i < 10 ? "0" : "") + std::to_string(i)));
  const std::vector<std::string> rows = foldersIn(received.parent_path());
  const long receivedRow =
      std::find(rows.begin(), rows.end(), received.filename().string()) - rows.begin();

  testsupport::TempDir files;
  const std::string offered = (files.path() / "budget-2027.bin").string();
  std::ofstream(offered) << "figures";
  const unsigned long older = offer(bo, offered);
  ASSERT_NE(0u, older) << m_session.program().errors();
  const unsigned long newer = offer(cleo, offered);
  ASSERT_NE(0u, newer) << m_session.program().errors();

  ASSERT_TRUE(clickPagerButton(newer, kChooseDestinationX));
  const unsigned long browser = display().waitForFocus("Browse for Folder");
  ASSERT_NE(0u, browser) << "no folder browser; the focus is on " << display().nameOf(display().focused());
  const Rect b = rectOf(display(), browser), olderRect = rectOf(display(), older);
  ASSERT_TRUE(b.overlaps(olderRect)) << "the browser " << b << " lies beside the older pager " << olderRect;
  ASSERT_EQ(0, receivedRow) << "the list starts elsewhere";

  // the first row other than the receive folder's whose middle lies over the older pager
  long chosenRow = -1;
  int clickX = 0, clickY = 0;
  for (long row = receivedRow + 1; row < long(rows.size()) && row < kRowsShown && chosenRow < 0; ++row) {
    const int y = b.y + kFirstRowY + int(row) * kRowHeight;
    for (int x = b.x + 20; x < b.x + 60 && chosenRow < 0; x += 10)
      if (olderRect.contains(x, y)) {
        chosenRow = row;
        clickX = x;
        clickY = y;
      }
  }
  ASSERT_LE(0, chosenRow) << "no folder row over the older pager " << olderRect << " in the browser " << b;
  ASSERT_TRUE(clickAt(clickX, clickY));
  // the click selected that row in the browser: it shows in blue, the pagers stayed behind
  int first = -1, last = -1;
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        pixels = testsupport::XProperties(display().display()).pixels(b.x, b.y, b.width, b.height);
        return selectedRows(pixels, b.width, b.height, 18, 44, first, last) &&
               first <= clickY - b.y && last >= clickY - b.y;
      },
      std::chrono::seconds(30)))
      << "the row clicked (" << clickX << "," << clickY << ") was not selected; the browser " << b << ", selected rows "
      << first << ".." << last << ", the older pager " << olderRect;
  EXPECT_EQ(browser, display().focused()) << "the focus went to " << display().nameOf(display().focused());
  for (unsigned long pager : {older, newer})
    EXPECT_GT(placeOf(browser), placeOf(pager)) << "a pager came above the browser";
  m_session.screenshot("d6-browser-over-the-pagers-after-a-click");

  ASSERT_TRUE(clickAt(b.x + b.width - kOkFromRight, b.y + b.height - kOkFromBottom));
  ASSERT_TRUE(display().waitUntilGone(browser)) << "OK left the browser open";
  const fs::path arrived = received.parent_path() / rows[size_t(chosenRow)] / "budget-2027.bin";
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        std::ifstream in(arrived);
        return std::string(std::istreambuf_iterator<char>(in), {}) == "figures";
      },
      std::chrono::seconds(60)))
      << arrived << " did not arrive\n" << m_session.program().errors();
}

// A file that is there already: Bo's offer of it waits as a pager, Cleo's accepted brings the
// overwrite question, whose Save As opens the file dialog over the pagers. The name typed at once
// replaces the one offered; a click in the name box lying over a pager keeps the focus in the
// dialog: the file is saved under the name typed.
TEST_F(DesktopPagers, ClicksOnSaveAsOverAnotherTransfersPagerActInTheDialog) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"fts create"});
  DeviceHost &cleo = device(2, "Cleo", {"fts create"});
  const fs::path received = receiveFolder();
  ASSERT_FALSE(received.empty()) << "no receive folder below " << m_session.home().str();
  std::ofstream(received / "report.txt") << "the old report";
  testsupport::TempDir boFiles, cleoFiles;
  std::ofstream(boFiles.path() / "report.txt") << "Bo's report";
  std::ofstream(cleoFiles.path() / "report.txt") << "Cleo's report";
  const unsigned long waiting = offer(bo, (boFiles.path() / "report.txt").string());
  ASSERT_NE(0u, waiting) << m_session.program().errors();
  const unsigned long accepted = offer(cleo, (cleoFiles.path() / "report.txt").string());
  ASSERT_NE(0u, accepted) << m_session.program().errors();
  const std::vector<unsigned long> before = shownWindows();
  ASSERT_TRUE(clickPagerButton(accepted, kAcceptX));
  const unsigned long question = stillNewWindow(before);
  ASSERT_NE(0u, question) << "no overwrite question\n" << m_session.program().errors();
  const Rect q = rectOf(display(), question);
  ASSERT_TRUE(clickAt(q.x + q.width - kSaveAsFromRight, q.y + q.height - kPagerButtonsFromBottom));
  const unsigned long dialog = display().waitForFocus("Save As");
  ASSERT_NE(0u, dialog) << "no Save As dialog; the focus is on " << display().nameOf(display().focused());
  const Rect d = rectOf(display(), dialog);
  const int nameX = d.x + d.width - kFileNameFromRight, nameY = d.y + d.height - kFileNameFromBottom;
  const Rect acceptedRect = rectOf(display(), accepted);
  ASSERT_TRUE(acceptedRect.contains(nameX, nameY)) << "the name box lies beside the pager " << acceptedRect;
  // the name offered is selected: the name typed replaces it
  ASSERT_TRUE(display().type("report-from-cleo.txt"));
  ASSERT_TRUE(clickAt(nameX, nameY));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(dialog, display().focused()) << "the focus went to " << display().nameOf(display().focused());
  EXPECT_GT(placeOf(dialog), placeOf(accepted)) << "the pager came above the dialog";
  m_session.screenshot("d6-save-as-over-a-pager");
  ASSERT_TRUE(display().key("Return"));
  ASSERT_TRUE(display().waitUntilGone(dialog)) << "Save left the dialog open";
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        std::ifstream in(received / "report-from-cleo.txt");
        return std::string(std::istreambuf_iterator<char>(in), {}) == "Cleo's report";
      },
      std::chrono::seconds(60)))
      << "the file was not saved under the name typed\n" << m_session.program().errors();
  std::ifstream old(received / "report.txt");
  EXPECT_EQ("the old report", std::string(std::istreambuf_iterator<char>(old), {}));
}

// An offer that waits five seconds for an answer, from a sender that waits five more for a
// quiet peer: Choose Destination's browser held open three times as long, then a folder opened
// there by a double click, whose own folders then lie under the pointer. The offer was not given
// up, and the folder opened is the one chosen: the file arrives in it.
TEST_F(DesktopPagers, AnOfferWaitsWhileTheUserChoosesItsFolder) {
  m_preferences = {"VREN/FileTransferTimeout=5"};
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"fts create", "fts timeout 5"});
  const fs::path received = receiveFolder();
  ASSERT_FALSE(received.empty()) << "no receive folder below " << m_session.home().str();
  const fs::path zebra = received.parent_path() / "Zebra Project";
  for (int i = 1; i <= kRowsShown; ++i)
    fs::create_directories(zebra / ("Part " + std::string(i < 10 ? "0" : "") + std::to_string(i)));
  const std::vector<std::string> rows = foldersIn(received.parent_path());
  const long receivedRow = std::find(rows.begin(), rows.end(), received.filename().string()) - rows.begin();
  ASSERT_LT(receivedRow + 1, long(rows.size()));
  ASSERT_EQ("Zebra Project", rows[size_t(receivedRow + 1)]);

  testsupport::TempDir files;
  const std::string offered = (files.path() / "slides.txt").string();
  std::ofstream(offered) << "slides";
  const unsigned long pager = offer(bo, offered);
  ASSERT_NE(0u, pager) << m_session.program().errors();
  ASSERT_TRUE(clickPagerButton(pager, kChooseDestinationX));
  const unsigned long browser = display().waitForFocus("Browse for Folder");
  ASSERT_NE(0u, browser) << "no folder browser; the focus is on " << display().nameOf(display().focused());
  // held open three times as long as the sender would wait for an answer
  std::this_thread::sleep_for(std::chrono::seconds(30));

  // the row below the receive folder's opened by a double click; no row of the folder opened
  // is selected, though one lies under the pointer
  const Rect b = rectOf(display(), browser);
  const int rowY = b.y + kFirstRowY + int(receivedRow + 1) * kRowHeight;
  ASSERT_TRUE(display().xdotool("mousemove " + std::to_string(b.x + 40) + " " + std::to_string(rowY) +
                                " click --repeat 2 --delay 120 1"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int first = -1, last = -1;
  const std::vector<uint32_t> pixels = testsupport::XProperties(display().display()).pixels(b.x, b.y, b.width, b.height);
  EXPECT_FALSE(selectedRows(pixels, b.width, b.height, 18, 44, first, last))
      << "rows " << first << ".." << last << " selected after the double click";
  m_session.screenshot("d6-browser-after-a-double-click");
  ASSERT_TRUE(clickAt(b.x + b.width - kOkFromRight, b.y + b.height - kOkFromBottom));
  ASSERT_TRUE(display().waitUntilGone(browser)) << "OK left the browser open";
  const fs::path arrived = zebra / "slides.txt";
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        std::ifstream in(arrived);
        return std::string(std::istreambuf_iterator<char>(in), {}) == "slides";
      },
      std::chrono::seconds(60)))
      << arrived << " did not arrive\n" << bo.transcript();
}

// Three offers stand as pagers; one accepted grows with its progress, one declined goes: at
// every step no two pagers overlap on the display.
TEST_F(DesktopPagers, PagersThatComeGrowAndGoNeverCoverEachOther) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"fts create"});
  DeviceHost &cleo = device(2, "Cleo", {"fts create"});
  testsupport::TempDir files;
  const std::string offered = (files.path() / "minutes.txt").string();
  std::ofstream(offered) << "minutes of the meeting";
  std::vector<unsigned long> pagers;
  std::string newest;
  for (DeviceHost *peer : {&bo, &cleo, &bo}) {
    const unsigned long pager = offer(*peer, offered, &newest);
    ASSERT_NE(0u, pager) << m_session.program().errors();
    pagers.push_back(pager);
    EXPECT_TRUE(noneOverlap(pagers)) << pagers.size() << " pagers";
  }
  // the middle one accepted: it grows by its progress row and the summary
  const Rect before = rectOf(display(), pagers[1]);
  ASSERT_TRUE(clickPagerButton(pagers[1], kAcceptX));
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        const Rect now = rectOf(display(), pagers[1]);
        return now.height > before.height && noneOverlap(pagers);
      },
      std::chrono::seconds(60)))
      << "after the growth: " << noneOverlap(pagers).message();
  m_session.screenshot("d6-three-pagers");
  // the oldest declined: it goes, the others stand clear of each other
  ASSERT_TRUE(clickPagerButton(pagers[0], kDeclineX));
  ASSERT_TRUE(display().waitUntilGone(pagers[0])) << "Decline left the pager";
  pagers.erase(pagers.begin());
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return noneOverlap(pagers); }, std::chrono::seconds(30)))
      << noneOverlap(pagers).message();
  m_session.screenshot("d6-pagers-after-one-went");
  // the newest, cancelled by its sender, says so and stands clear of the other
  ASSERT_FALSE(newest.empty());
  EXPECT_EQ("fts cancel 0x00000000", bo.command("fts cancel " + newest, "fts cancel"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return noneOverlap(pagers); }, std::chrono::seconds(30)))
      << noneOverlap(pagers).message();
}

// Three offers wait as pagers at the bottom right, the main window moved under them. Its Actions
// menu opens over the pagers: above them on the display, every pixel of it as it shows where no
// pager is. A click on its first item (Send Sticky Note) where it lies over a pager's Decline
// runs the item, and the offer still waits; once the menu is gone the same spot declines it.
TEST_F(DesktopPagers, MenusShowAboveThePagersAndTakeTheClicksMadeOnThem) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"fts create"});
  DeviceHost &cleo = device(2, "Cleo", {"fts create"});
  testsupport::TempDir files;
  const std::string offered = (files.path() / "agenda.txt").string();
  std::ofstream(offered) << "agenda";

  // The menu where no pager is: its place beside the main window, and its pixels.
  const unsigned long alone = openActions();
  ASSERT_NE(0u, alone);
  // drawn before it is read
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Rect home = rectOf(display(), m_main), first = rectOf(display(), alone);
  const std::vector<uint32_t> drawn =
      testsupport::XProperties(display().display()).pixels(first.x, first.y, first.width, first.height);
  ASSERT_FALSE(drawn.empty());
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().waitUntilGone(alone));

  // three offers: the uppermost pager's Decline lies high enough for the whole menu below it
  std::vector<unsigned long> pagers;
  for (DeviceHost *peer : {&bo, &cleo, &bo}) {
    pagers.push_back(offer(*peer, offered));
    ASSERT_NE(0u, pagers.back()) << m_session.program().errors();
  }
  // the uppermost pager's Decline: the menu's first item goes there, the menu reaching to its left
  const unsigned long upper = *std::min_element(pagers.begin(), pagers.end(), [&](unsigned long a, unsigned long b) {
    return rectOf(display(), a).y < rectOf(display(), b).y;
  });
  const Rect u = rectOf(display(), upper);
  const int declineX = u.x + kDeclineX, declineY = u.y + u.height - kPagerButtonsFromBottom;
  const int menuX = declineX - first.width + 30, menuY = declineY - kFirstItemY;
  // dragged by its caption
  const int grabX = home.x + home.width / 2, grabY = home.y + kCaptionY;
  const int dropX = grabX + menuX - first.x, dropY = grabY + menuY - first.y;
  std::string drag = "mousemove " + std::to_string(grabX) + " " + std::to_string(grabY) + " mousedown 1";
  for (int step = 1; step <= 8; ++step)
    drag += " sleep 0.05 mousemove " + std::to_string(grabX + (dropX - grabX) * step / 8) + " " +
            std::to_string(grabY + (dropY - grabY) * step / 8);
  ASSERT_TRUE(display().xdotool(drag + " sleep 0.2 mouseup 1"));
  ASSERT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        const Rect main = rectOf(display(), m_main);
        return main.x + first.x - home.x == menuX && main.y + first.y - home.y == menuY;
      },
      std::chrono::seconds(30)))
      << "the main window stands at " << rectOf(display(), m_main);

  const unsigned long menu = openActions();
  ASSERT_NE(0u, menu);
  const Rect m = rectOf(display(), menu);
  ASSERT_TRUE(m.contains(declineX, declineY)) << "the menu " << m << " lies beside the Decline of " << u;
  ASSERT_LE(m.y + m.height, kScreenHeight) << "the menu " << m << " reaches below the screen";
  ASSERT_EQ(first.width, m.width);
  ASSERT_EQ(first.height, m.height);
  for (unsigned long pager : pagers) {
    if (rectOf(display(), pager).overlaps(m)) {
      EXPECT_GT(placeOf(menu), placeOf(pager)) << "a pager is above the menu";
    }
  }
  std::vector<uint32_t> shown;
  size_t same = 0;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        shown = testsupport::XProperties(display().display()).pixels(m.x, m.y, m.width, m.height);
        same = 0;
        for (size_t i = 0; i < shown.size() && i < drawn.size(); ++i)
          same += shown[i] == drawn[i];
        return same == drawn.size();
      },
      std::chrono::seconds(10)))
      << (drawn.size() - same) << " of the menu's " << drawn.size() << " pixels show something else";
  m_session.screenshot("d7-menu-over-the-pagers");

  ASSERT_TRUE(clickAt(declineX, declineY));
  const unsigned long note = display().waitForFocusAway(m_main);
  ASSERT_NE(0u, note) << "Send Sticky Note did not run; the focus is on " << display().nameOf(display().focused());
  EXPECT_NE(upper, note);
  m_session.screenshot("d7-sticky-note-from-the-menu-over-a-pager");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(testsupport::XProperties(display().display()).viewable(xcb_window_t(upper)))
      << "the click declined the offer under the menu";
  ASSERT_TRUE(display().key("alt+F4"));
  ASSERT_TRUE(display().waitUntilGone(note)) << "Alt+F4 left the Sticky Note open";
  ASSERT_TRUE(m_session.focusReturnsTo(m_main));

  // no menu: the pager takes the click on its Decline, the main window under it hears nothing
  ASSERT_TRUE(display().menusShown().empty());
  ASSERT_TRUE(clickAt(declineX, declineY));
  EXPECT_TRUE(display().waitUntilGone(upper)) << "Decline left the pager";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(m_main, display().focused()) << "the focus went to " << display().nameOf(display().focused());
  EXPECT_TRUE(display().menusShown().empty());
}

// Two sticky notes from Bo stand as pagers; the main window is moved so that its Actions menu's
// first item (Send Sticky Note) will lie over the Close of a third pager, and the menu is opened.
// The third note's pager arrives while the menu is open: the menu stays above it on the display,
// every pixel of it as it showed before, and the pager shows where the menu leaves it. A click on
// the first item there runs the item and the pager stays; once the menu is gone, a click on the
// same spot is the pager's: its Close closes it.
TEST_F(DesktopPagers, APagerArrivingWhileAMenuIsOpenStaysBelowTheMenu) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"ims create"});

  // The menu where no pager is: its size and its pixels.
  const unsigned long alone = openActions();
  ASSERT_NE(0u, alone);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Rect first = rectOf(display(), alone);
  const std::vector<uint32_t> drawn =
      testsupport::XProperties(display().display()).pixels(first.x, first.y, first.width, first.height);
  ASSERT_FALSE(drawn.empty());
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().waitUntilGone(alone));

  // two pagers stack up from the bottom: the third comes as far above the second
  const unsigned long lower = note(bo, "First note");
  ASSERT_NE(0u, lower) << m_session.program().errors();
  const unsigned long middle = note(bo, "Second note");
  ASSERT_NE(0u, middle) << m_session.program().errors();
  const Rect l = rectOf(display(), lower), mid = rectOf(display(), middle);
  ASSERT_LT(mid.y, l.y);
  Rect coming = mid;
  coming.y = mid.y - (l.y - mid.y);
  const int closeX = coming.x + kCloseX, closeY = coming.y + coming.height - kPagerButtonsFromBottom;
  // the menu's right edge just right of the Close, the whole menu on the screen
  const int menuX = closeX - first.width + 12, menuY = closeY - kFirstItemY;
  ASSERT_TRUE(moveMain(menuX - first.x, menuY - first.y)) << "the main window stands at " << rectOf(display(), m_main);

  const unsigned long menu = openActions();
  ASSERT_NE(0u, menu);
  const Rect m = rectOf(display(), menu);
  ASSERT_TRUE(m.contains(closeX, closeY)) << "the menu " << m << " lies beside the coming pager's Close " << closeX
                                          << "," << closeY;
  ASSERT_LE(m.x + m.width, kScreenWidth) << "the menu " << m << " reaches beyond the screen";
  ASSERT_LE(m.y + m.height, kScreenHeight) << "the menu " << m << " reaches below the screen";
  ASSERT_EQ(first.width, m.width);
  ASSERT_EQ(first.height, m.height);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const unsigned long upper = note(bo, "Third note");
  ASSERT_NE(0u, upper) << "no pager while the menu is open\n" << m_session.program().errors();
  const Rect u = rectOf(display(), upper);
  ASSERT_TRUE(u.contains(closeX, closeY)) << "the third pager " << u << " came elsewhere than " << coming;
  ASSERT_FALSE(display().menusShown().empty()) << "the pager closed the menu";
  EXPECT_GT(placeOf(menu), placeOf(upper)) << "the new pager is above the menu";
  std::vector<uint32_t> shown;
  size_t same = 0;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        shown = testsupport::XProperties(display().display()).pixels(m.x, m.y, m.width, m.height);
        same = 0;
        for (size_t i = 0; i < shown.size() && i < drawn.size(); ++i)
          same += shown[i] == drawn[i];
        return same == drawn.size();
      },
      std::chrono::seconds(10)))
      << (drawn.size() - same) << " of the menu's " << drawn.size() << " pixels show something else";
  m_session.screenshot("d8-menu-over-a-pager-that-came-while-it-was-open");

  // where the user sees the menu: its item
  ASSERT_TRUE(clickAt(closeX, closeY));
  const unsigned long stickyNote = display().waitForFocusAway(m_main);
  ASSERT_NE(0u, stickyNote) << "Send Sticky Note did not run; the focus is on "
                            << display().nameOf(display().focused());
  EXPECT_NE(upper, stickyNote);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(testsupport::XProperties(display().display()).viewable(xcb_window_t(upper)))
      << "the click on the menu closed the pager under it";
  ASSERT_TRUE(display().key("alt+F4"));
  ASSERT_TRUE(display().waitUntilGone(stickyNote)) << "Alt+F4 left the Sticky Note open";
  ASSERT_TRUE(m_session.focusReturnsTo(m_main));

  // where the user sees the pager: its Close
  ASSERT_TRUE(display().menusShown().empty());
  ASSERT_TRUE(clickAt(closeX, closeY));
  EXPECT_TRUE(display().waitUntilGone(upper)) << "Close left the pager";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(m_main, display().focused()) << "the focus went to " << display().nameOf(display().focused());
  EXPECT_TRUE(display().menusShown().empty());
}

// The same for a context menu: two sticky notes from Bo stand as pagers, and the main window is
// moved so that the second item of Bo's context menu will lie over the Close of a third pager.
// The menu is opened with a right click on Bo's row; the third note's pager arrives while it is
// open. The menu stays above the pager, every pixel of it as it showed before; a click where it
// shows runs its item and leaves the pager; once the menu is gone, the same spot is the pager's
// Close.
TEST_F(DesktopPagers, AContextMenuStaysAboveAnArrivingPager) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"ims create"});

  // The menu where no pager is: its place beside the point clicked, its size, lines and pixels.
  int atX = 0, atY = 0;
  const unsigned long alone = openPeerMenu(atX, atY);
  ASSERT_NE(0u, alone);
  const std::vector<int> lines = menuLines(alone);
  ASSERT_GE(lines.size(), 2u);
  const Rect first = rectOf(display(), alone);
  const std::vector<uint32_t> drawn =
      testsupport::XProperties(display().display()).pixels(first.x, first.y, first.width, first.height);
  ASSERT_FALSE(drawn.empty());
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().waitUntilGone(alone));

  const unsigned long lower = note(bo, "First note");
  ASSERT_NE(0u, lower) << m_session.program().errors();
  const unsigned long middle = note(bo, "Second note");
  ASSERT_NE(0u, middle) << m_session.program().errors();
  const Rect l = rectOf(display(), lower), mid = rectOf(display(), middle);
  ASSERT_LT(mid.y, l.y);
  Rect coming = mid;
  coming.y = mid.y - (l.y - mid.y);
  const int closeX = coming.x + kCloseX, closeY = coming.y + coming.height - kPagerButtonsFromBottom;
  // the menu's right edge just right of the Close, its second item's text on it
  const int menuX = closeX - first.width + 12, menuY = closeY - lines[1];
  ASSERT_TRUE(moveMain(menuX - first.x, menuY - first.y)) << "the main window stands at " << rectOf(display(), m_main);

  const unsigned long menu = openPeerMenu(atX, atY);
  ASSERT_NE(0u, menu);
  const Rect m = rectOf(display(), menu);
  ASSERT_TRUE(m.contains(closeX, closeY)) << "the menu " << m << " lies beside the coming pager's Close " << closeX
                                          << "," << closeY;
  ASSERT_EQ(first.width, m.width);
  ASSERT_EQ(first.height, m.height);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const unsigned long upper = note(bo, "Third note");
  ASSERT_NE(0u, upper) << "no pager while the menu is open\n" << m_session.program().errors();
  const Rect u = rectOf(display(), upper);
  ASSERT_TRUE(u.contains(closeX, closeY)) << "the third pager " << u << " came elsewhere than " << coming;
  ASSERT_FALSE(display().menusShown().empty()) << "the pager closed the menu";
  EXPECT_GT(placeOf(menu), placeOf(upper)) << "the new pager is above the menu";
  std::vector<uint32_t> shown;
  size_t same = 0;
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        shown = testsupport::XProperties(display().display()).pixels(m.x, m.y, m.width, m.height);
        same = 0;
        for (size_t i = 0; i < shown.size() && i < drawn.size(); ++i)
          same += shown[i] == drawn[i];
        return same == drawn.size();
      },
      std::chrono::seconds(10)))
      << (drawn.size() - same) << " of the menu's " << drawn.size() << " pixels show something else";
  m_session.screenshot("d9-context-menu-over-a-pager-that-came-while-it-was-open");

  // where the user sees the menu: its item, which opens a window of its own
  ASSERT_TRUE(clickAt(closeX, closeY));
  const unsigned long opened = display().waitForFocusAway(m_main);
  ASSERT_NE(0u, opened) << "the menu's item did not run; the focus is on " << display().nameOf(display().focused());
  EXPECT_NE(upper, opened);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(testsupport::XProperties(display().display()).viewable(xcb_window_t(upper)))
      << "the click on the menu closed the pager under it";
  // Bo is not authenticated: an item for him asks first (No ends the question)
  const bool question = display().nameOf(opened) == "Authentication Required";
  ASSERT_TRUE(display().key(question ? "n" : "alt+F4"));
  ASSERT_TRUE(display().waitUntilGone(opened)) << display().nameOf(opened) << " stayed open";
  ASSERT_TRUE(m_session.focusReturnsTo(m_main));

  // where the user sees the pager: its Close
  ASSERT_TRUE(display().menusShown().empty());
  ASSERT_TRUE(clickAt(closeX, closeY));
  EXPECT_TRUE(display().waitUntilGone(upper)) << "Close left the pager";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(display().menusShown().empty());
}

// Menus opened near the screen's bottom right corner stay on the screen, as the system's popup
// menus do: the main window moved so that Bo's row lies 80 pixels from the right and 30 from the bottom,
// Bo's context menu opens left of and above the point clicked; the Actions menu, its title near
// the corner too, drops up from the menu bar and left as far as it must; the File menu's submenu
// opens on its left. Each shows whole, and its last line of text can be reached.
TEST_F(DesktopPagers, AMenuNearTheScreenEdgeStaysOnScreen) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  device(1, "Bo", {"ims create"});
  int atX = 0, atY = 0;
  const unsigned long probe = openPeerMenu(atX, atY);
  ASSERT_NE(0u, probe);
  const Rect usual = rectOf(display(), probe);
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().waitUntilGone(probe));

  // (the caption is dragged by its middle, which stays on the screen)
  const int rowX = kScreenWidth - 80, rowY = kScreenHeight - 30;
  ASSERT_TRUE(moveMain(rowX - atX, rowY - atY)) << "the main window stands at " << rectOf(display(), m_main);
  const unsigned long context = openPeerMenu(atX, atY);
  ASSERT_NE(0u, context);
  const std::vector<int> lines = menuLines(context);
  const Rect c = rectOf(display(), context);
  EXPECT_EQ(usual.width, c.width);
  EXPECT_EQ(usual.height, c.height);
  EXPECT_GE(c.x, 0);
  EXPECT_GE(c.y, 0);
  EXPECT_LE(c.x + c.width, kScreenWidth) << "the context menu " << c << " runs off the right";
  EXPECT_LE(c.y + c.height, kScreenHeight) << "the context menu " << c << " runs off the bottom";
  EXPECT_LE(c.x + c.width, atX + 1) << "the context menu " << c << " is not left of " << atX << "," << atY;
  EXPECT_LE(c.y + c.height, atY + 1) << "the context menu " << c << " is not above " << atX << "," << atY;
  EXPECT_GE(lines.size(), 2u);
  m_session.screenshot("d10-context-menu-near-the-screens-corner");
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().waitUntilGone(context));

  const unsigned long actions = openActions();
  ASSERT_NE(0u, actions);
  const Rect a = rectOf(display(), actions), main = rectOf(display(), m_main);
  EXPECT_GE(a.x, 0);
  EXPECT_GE(a.y, 0);
  EXPECT_LE(a.x + a.width, kScreenWidth) << "the Actions menu " << a << " runs off the right";
  EXPECT_LE(a.y + a.height, kScreenHeight) << "the Actions menu " << a << " runs off the bottom";
  EXPECT_LE(a.y + a.height, main.y + kMenuBarY) << "the Actions menu " << a << " covers its title";
  m_session.screenshot("d10-actions-menu-near-the-screens-corner");
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().waitUntilGone(actions));

  // the File menu's first item, My Status, opens its submenu beside the menu's left edge
  const std::vector<unsigned long> none = display().menusShown();
  ASSERT_TRUE(clickAt(main.x + kFileTitleX, main.y + kMenuBarY));
  const unsigned long file = display().waitForMenu(none);
  ASSERT_NE(0u, file) << "the File menu did not open";
  const std::vector<unsigned long> one = display().menusShown();
  ASSERT_TRUE(display().key("Down"));
  ASSERT_TRUE(display().key("Right"));
  const unsigned long status = display().waitForMenu(one);
  ASSERT_NE(0u, status) << "My Status did not open";
  const Rect f = rectOf(display(), file), st = rectOf(display(), status);
  EXPECT_GE(st.x, 0);
  EXPECT_LE(st.x + st.width, f.x + 8) << "the submenu " << st << " is not left of the File menu " << f;
  EXPECT_LE(st.y + st.height, kScreenHeight) << "the submenu " << st << " runs off the bottom";
  m_session.screenshot("d10-submenu-near-the-screens-corner");
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().key("Escape"));
  ASSERT_TRUE(display().waitUntilGone(file));
}

// Bo invites Anna to a chat; she accepts on its pager, and Bo's line with a web address comes to
// her chat window, the address a link in its transcript. The pointer over the link: the display
// shows the hand.
TEST_F(DesktopPagers, TheDisplayShowsTheHandOverAChatTranscriptsLink) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"chs create"});
  testsupport::DisplayCursor cursor(display().display());
  if (!cursor.unavailable().empty())
    GTEST_SKIP() << cursor.unavailable();
  const std::string anna = huidOf(bo, "Anna Lind");
  ASSERT_FALSE(anna.empty()) << bo.transcript();
  std::vector<unsigned long> before = shownWindows();
  const std::string created = bo.command("chs createNewSession " + anna + " Lunch", "chs createNewSession");
  ASSERT_EQ(0u, created.rfind("chs createNewSession 0x00000000 ", 0)) << created;
  const std::string session = created.substr(created.rfind(' ') + 1);
  const unsigned long invitation = stillNewWindow(before);
  ASSERT_NE(0u, invitation) << "no invitation\n" << m_session.program().errors();
  before = shownWindows();
  const size_t joinedFrom = bo.lineCount();
  ASSERT_TRUE(clickPagerButton(invitation, kAcceptX));
  const unsigned long chat = stillNewWindow(before);
  ASSERT_NE(0u, chat) << "no chat window after Accept\n" << m_session.program().errors();
  // Bo's session counts Anna in once her answer is there
  ASSERT_TRUE(bo.waitFor(
      [&](const std::string &line) { return line.rfind("chs event status " + session + " " + anna + " ", 0) == 0; },
      DeviceHost::WAIT_LIMIT, joinedFrom))
      << bo.transcript();
  EXPECT_EQ("chs sendMessage 0x00000000",
            bo.command("chs sendMessage " + session + " see www.example.org today", "chs sendMessage"));

  // the link: the transcript's blue letters
  Rect c, link;
  ASSERT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        c = rectOf(display(), chat);
        const std::vector<uint32_t> pixels =
            testsupport::XProperties(display().display()).pixels(c.x, c.y, c.width, c.height);
        int left = c.width, top = c.height, right = -1, bottom = -1;
        for (int y = 0; y < c.height && !pixels.empty(); ++y)
          for (int x = 0; x < c.width; ++x)
            if ((pixels[size_t(y) * size_t(c.width) + size_t(x)] & 0xFFFFFF) == 0x0000FF) {
              left = std::min(left, x);
              right = std::max(right, x);
              top = std::min(top, y);
              bottom = std::max(bottom, y);
            }
        link = Rect{c.x + left, c.y + top, right - left + 1, bottom - top + 1};
        return right >= 0 && right - left > 40;
      },
      std::chrono::seconds(30)))
      << "no link shows in the chat window " << c;
  m_session.screenshot("d11-chat-with-a-link");
  std::string seen;
  ASSERT_TRUE(display().xdotool("mousemove " + std::to_string(link.x + link.width / 2) + " " +
                                std::to_string(link.y + link.height / 2)));
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] { return cursor.shown(&seen) == testsupport::DisplayCursor::Hand; }, std::chrono::seconds(3)))
      << "over the link " << link << " the display shows " << seen;
}

// A Sticky Note closed by the window manager's Alt+F4, where Alt is let go before F4: the next
// Sticky Note, opened with the mouse, takes the letters typed.
TEST_F(DesktopPagers, AfterAltF4WithAltLetGoFirstTypedLettersReachTheNextWindow) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  auto openStickyNote = [&] {
    const unsigned long menu = openActions();
    if (menu == 0)
      return 0ul;
    const Rect m = rectOf(display(), menu);
    EXPECT_TRUE(clickAt(m.x + kMenuTextX, m.y + kFirstItemY));
    const unsigned long note = display().waitForFocusAway(m_main);
    EXPECT_NE(0u, note) << "no Sticky Note; the focus is on " << display().nameOf(display().focused());
    return note;
  };
  const unsigned long first = openStickyNote();
  ASSERT_NE(0u, first);
  ASSERT_TRUE(display().xdotool("keydown alt sleep 0.1 keydown F4 sleep 0.1 keyup alt sleep 0.1 keyup F4"));
  ASSERT_TRUE(display().waitUntilGone(first)) << "Alt+F4 left the Sticky Note open";
  ASSERT_TRUE(m_session.focusReturnsTo(m_main));

  const unsigned long note = openStickyNote();
  ASSERT_NE(0u, note);
  // the caret blinks: what the letters draw is far more than it
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int blank = darkPixels(display(), note);
  ASSERT_TRUE(display().type("Lunch at noon"));
  EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return darkPixels(display(), note) > blank + 60; },
                                        std::chrono::seconds(20)))
      << "the letters typed did not appear";
  m_session.screenshot("d6-sticky-note-after-alt-f4");
}

// A click on a note's ground is no drag: the note keeps its place in the stack (no button to
// dock it again comes to its header) and the next note stacks above it, clear of it. A click on
// that one leaves it in the stack too: when the first closes, it moves down into its place. A
// real drag takes a note out of the stack: it stays where it was let go, and the next note comes
// clear of it.
TEST_F(DesktopPagers, AClickOnAPagerIsNotADrag) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"ims create"});
  const unsigned long first = note(bo, "First note");
  ASSERT_NE(0u, first) << m_session.program().errors();
  const Rect f = rectOf(display(), first);
  // drawn before it is read
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<uint32_t> header = headerOf(first);
  ASSERT_TRUE(clickPagerGround(first));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Rect clicked = rectOf(display(), first);
  EXPECT_EQ(f.x, clicked.x);
  EXPECT_EQ(f.y, clicked.y);
  EXPECT_TRUE(header == headerOf(first)) << "the click changed the header: the note left the stack";

  const unsigned long second = note(bo, "Second note");
  ASSERT_NE(0u, second) << m_session.program().errors();
  const Rect s = rectOf(display(), second);
  EXPECT_TRUE(noneOverlap({first, second})) << noneOverlap({first, second}).message();
  EXPECT_EQ(f.y - 3, s.y + s.height) << "the second " << s << " is not stacked above the first " << f;
  EXPECT_EQ(f.x + f.width, s.x + s.width);
  EXPECT_TRUE(testsupport::XProperties(display().display()).viewable(xcb_window_t(first)));
  m_session.screenshot("d9-a-note-after-a-click-on-the-first");

  ASSERT_TRUE(clickPagerGround(second));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(clickPagerButton(first, kCloseX));
  ASSERT_TRUE(display().waitUntilGone(first)) << "Close left the note";
  EXPECT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        const Rect now = rectOf(display(), second);
        return now.y + now.height == f.y + f.height;
      },
      std::chrono::seconds(20)))
      << "the clicked note stands at " << rectOf(display(), second) << ", not down where the first stood " << f;

  // dragged for real, a little: it stays where it was let go, and the next note comes clear of it
  const Rect home = rectOf(display(), second);
  const int grabX = home.x + kGroundX, grabY = home.y + home.height / 2, dx = -60, dy = -40;
  std::string drag = "mousemove " + std::to_string(grabX) + " " + std::to_string(grabY) + " mousedown 1";
  for (int step = 1; step <= 6; ++step)
    drag += " sleep 0.05 mousemove " + std::to_string(grabX + dx * step / 6) + " " +
            std::to_string(grabY + dy * step / 6);
  ASSERT_TRUE(display().xdotool(drag + " sleep 0.2 mouseup 1"));
  ASSERT_TRUE(VirtualDisplay::waitUntil(
      [&] {
        const Rect now = rectOf(display(), second);
        return now.x == home.x + dx && now.y == home.y + dy;
      },
      std::chrono::seconds(20)))
      << "the dragged note stands at " << rectOf(display(), second) << ", from " << home;
  const unsigned long third = note(bo, "Third note");
  ASSERT_NE(0u, third) << m_session.program().errors();
  EXPECT_TRUE(noneOverlap({second, third})) << noneOverlap({second, third}).message();
  const Rect dragged = rectOf(display(), second);
  EXPECT_EQ(home.x + dx, dragged.x) << "the dragged note went back into the stack";
  EXPECT_EQ(home.y + dy, dragged.y) << "the dragged note went back into the stack";
  m_session.screenshot("d9-a-note-after-one-was-dragged");
}

// A note taken into the user's hand (a click on it) and closed with its Close button gives the
// keyboard back to the main window: its caption is drawn active again and Alt+M opens its Manage
// menu. So also when the note was closed without a click on it before.
TEST_F(DesktopPagers, TheKeyboardComesBackWhenAPagerCloses) {
  ASSERT_NO_FATAL_FAILURE(startAnna());
  DeviceHost &bo = device(1, "Bo", {"ims create"});
  ASSERT_TRUE(VirtualDisplay::waitUntil([&] { return mainCaptionActive(); }, std::chrono::seconds(20)))
      << "the main window's caption is not drawn active at the start";
  for (const bool clickedFirst : {true, false}) {
    SCOPED_TRACE(clickedFirst ? "clicked before it closed" : "closed at once");
    const unsigned long pager = note(bo, clickedFirst ? "Lunch at noon?" : "Or at one?");
    ASSERT_NE(0u, pager) << m_session.program().errors();
    if (clickedFirst) {
      ASSERT_TRUE(clickPagerGround(pager));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(clickPagerButton(pager, kCloseX));
    ASSERT_TRUE(display().waitUntilGone(pager)) << "Close left the note";
    EXPECT_TRUE(VirtualDisplay::waitUntil([&] { return mainCaptionActive(); }, std::chrono::seconds(20)))
        << "the main window's caption is drawn inactive";
    EXPECT_TRUE(m_session.focusReturnsTo(m_main)) << "the focus is on " << display().nameOf(display().focused());
    m_session.screenshot(clickedFirst ? "d9-main-after-a-clicked-note-closed" : "d9-main-after-a-note-closed");
    const std::vector<unsigned long> menus = display().menusShown();
    ASSERT_TRUE(display().key("alt+m"));
    const unsigned long menu = display().waitForMenu(menus);
    ASSERT_NE(0u, menu) << "Alt+M opened no menu";
    const Rect main = rectOf(display(), m_main), m = rectOf(display(), menu);
    EXPECT_TRUE(m.y > main.y && m.y < main.y + kMenuBarY + 20 && m.x > main.x && m.x < main.x + main.width)
        << "the menu " << m << " is not the main window's " << main;
    ASSERT_TRUE(display().key("Escape"));
    ASSERT_TRUE(display().waitUntilGone(menu));
  }
}

} // namespace
