// The handheld client against peers: device A is marvane_ce_host (the real frame, handheld
// services and middleware over the stand-ins of its later windows) in one network namespace,
// device B the device host with the real services in another, device C the desktop client
// (the engine host). What B does reaches A's user list as the frame hands it on; C lists A as a
// handheld. The user list's rows, A's screen and A's transfer lines through the host's lines. For authentication,
// A is marvane_ce_secure_host: the same host with the real security manager, its prompts and the
// certificate browser. With discovery off on both, A is marvane_ce_commands_host (the frame's real
// commands) and adds B by its address.
#include "CeHost.h"
#include "CeStylus.h"
#include "CupsServer.h"
#ifdef ENGINE_HOST_PROGRAM
#include "EngineHost.h"
#endif
#include "ServiceDevices.h"
#include "TempDir.h"
#include "UiTest.h"
#include "ui_host.h"

#include <algorithm>
#include <pwd.h>
#include <unistd.h>
#include <cups/cups.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::DeviceHost;
using testsupport::answerFirstStart;
using testsupport::menuItem;
using testsupport::menuItems;
using testsupport::tapBar;
using testsupport::tapMenu;
using testsupport::tapOn;
using testsupport::waitForCePager;
using testsupport::waitForBox;
using testsupport::waitForPrompt;

class HandheldWithPeers : public testsupport::ServiceDevices {
protected:
  explicit HandheldWithPeers(int devices = 2) : ServiceDevices(devices) {}

  // With a certificate name, the handheld has security and its own certificate.
  DeviceHost &handheld(const std::string &certificate = {}, const std::vector<std::string> &environment = {}) {
    m_hosts.push_back(std::make_unique<DeviceHost>(
        testsupport::ceHostOptions({m_bridge.device(0), environment, certificate})));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }

  // Whether the user list was handed the user called `name` with that status.
  static bool userArrives(DeviceHost &a, const std::string &name, int status, size_t from = 0) {
    return a.waitFor(
        [&](const std::string &line) {
          const std::string tail = " name=" + name;
          return line.rfind("user ", 0) == 0 && line.find(" status=" + std::to_string(status) + " ") != std::string::npos &&
                 line.size() > tail.size() && line.compare(line.size() - tail.size(), std::string::npos, tail) == 0;
        },
        DeviceHost::WAIT_LIMIT, from);
  }
};

TEST_F(HandheldWithPeers, APeersNameArrivesIntactAndItsDepartureAsOffline) {
  DeviceHost &a = handheld();
  const std::string name = "Bérénice Øster ☃";
  DeviceHost &b = device(1, name, {});
  ASSERT_TRUE(userArrives(a, name, 3)) << a.transcript() << a.errors();
  const size_t from = a.lineCount();
  b.stop();
  EXPECT_TRUE(userArrives(a, name, 2, from)) << a.transcript();
}

// Whether "control <id>" of the window's lines says it is visible.
// Whether a control of that id shows: the activity strip's pages hold controls whose ids repeat
// the frame's panes' (they show only on their tab).
bool controlVisible(const std::vector<std::string> &window, int id) {
  bool found = false;
  for (const std::string &line : window) {
    std::istringstream in(line);
    std::string kind, className;
    int control = 0, enabled = 0, visible = 0;
    if (in >> kind >> control >> className >> enabled >> visible && kind == "control" && control == id) {
      if (visible == 1) return true;
      found = true;
    }
  }
  if (!found) ADD_FAILURE() << "no control " << id;
  return false;
}

// The frame's lower pane through the host's lines: a feature view replaces the activity strip
// and keeps the input panel; any other index brings the strip back and forces the panel down.
TEST_F(HandheldWithPeers, TheFramesViewsAndInputPanelThroughTheHostsLines) {
  DeviceHost &a = handheld();
  const int activityStrip = 1002, sharedFolders = 1005, calendar = 1008;
  std::vector<std::string> frame = testsupport::windowLines(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();
  EXPECT_EQ(frame.front().substr(frame.front().size() - 13), " 0 26 240 267") << frame.front();
  EXPECT_TRUE(controlVisible(frame, activityStrip));
  EXPECT_FALSE(controlVisible(frame, sharedFolders));

  EXPECT_EQ(a.command("ui sip up", "sip"), "sip up");
  EXPECT_EQ(a.command("ui view 1", "view"), "view done");
  frame = testsupport::windowLines(a, "Marvane");
  EXPECT_TRUE(controlVisible(frame, sharedFolders));
  EXPECT_FALSE(controlVisible(frame, activityStrip));
  EXPECT_FALSE(controlVisible(frame, calendar));
  EXPECT_EQ(a.command("ui sip", "sip"), "sip up");

  EXPECT_EQ(a.command("ui view 7", "view"), "view done");
  frame = testsupport::windowLines(a, "Marvane");
  EXPECT_TRUE(controlVisible(frame, activityStrip));
  EXPECT_FALSE(controlVisible(frame, sharedFolders));
  EXPECT_EQ(a.command("ui sip", "sip"), "sip down");

  // Lines the host does not have say so and change nothing.
  EXPECT_EQ(a.command("ui answer file /tmp/x", "error"), "error unknown answer file");
  EXPECT_EQ(a.command("ui bogus", "error"), "error unknown command ui bogus");
  EXPECT_EQ(a.command("ui click 12345 1", "click"), "click none");
}

// The handheld's screen as the host's "ui screen" gives it, once `shows` holds for it and two
// pictures in a row agree (the windows have painted); the last picture when that never came.
uihost::Image screenWhen(DeviceHost &a, const std::string &file,
                         const std::function<bool(const uihost::Image &)> &shows = [](const uihost::Image &) { return true; }) {
  uihost::Image last, now;
  a.until([&] {
    if (a.command("ui screen " + file, "screen") != "screen saved" || !uihost::loadPng(file, now)) return false;
    const bool settled = now == last && shows(now);
    last = now;
    return settled;
  });
  return now;
}

bool sameIn(const uihost::Image &a, const uihost::Image &b, const RECT &area) {
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

// The stylus through the host's lines, at points of the frame's client area (the command bar,
// the task bar and the input panel lie outside it, at negative or large points): a hold on the
// command bar's first button opens its menu, which stays open after the lift until a tap beside
// it; a tap on the frame's icon in the task bar opens the icon's menu; on the input panel a tap
// on Shift chooses the capitals and a tap on a letter types it and takes them away.
TEST_F(HandheldWithPeers, TheStylusHoldsAndTapsTheBarsAndThePanelThroughTheHostsLines) {
  DeviceHost &a = handheld();
  const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
  ASSERT_FALSE(frameLines.empty()) << a.transcript();
  const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
  const int frameTop = 26;
  auto at = [&](int x, int screenY) { return frame + " " + std::to_string(x) + " " + std::to_string(screenY - frameTop); };
  testsupport::TempDir pictures;
  const std::string file = (pictures.path() / "screen.png").string();
  const uihost::Image start = screenWhen(a, file);
  ASSERT_EQ(240, start.width);

  const RECT aboveTheBar{0, 150, 120, 320 - 26};
  const size_t held = a.lineCount();
  a.send("ui hold " + at(12, 320 - 13));
  EXPECT_FALSE(sameIn(start, screenWhen(a, file, [&](const uihost::Image &now) { return !sameIn(start, now, aboveTheBar); }),
                      aboveTheBar))
      << "the hold opened no menu above the command bar";
  EXPECT_EQ(a.command("ui tap " + at(200, 100), "tap"), "tap done");
  EXPECT_TRUE(a.waitFor([](const std::string &line) { return line == "hold done"; }, DeviceHost::WAIT_LIMIT, held));
  EXPECT_TRUE(sameIn(start, screenWhen(a, file, [&](const uihost::Image &now) { return sameIn(start, now, aboveTheBar); }),
                     aboveTheBar))
      << "the tap beside the menu left it open";

  const RECT besideThePanelButton{120, 26, 240, 320 - 26};
  EXPECT_EQ(a.command("ui tap " + at(240 - 12, 13), "tap"), "tap done");
  EXPECT_FALSE(sameIn(start,
                      screenWhen(a, file, [&](const uihost::Image &now) { return !sameIn(start, now, besideThePanelButton); }),
                      besideThePanelButton))
      << "the tap on the icon opened no menu";
  EXPECT_EQ(a.command("ui tap " + at(20, 100), "tap"), "tap done");
  screenWhen(a, file, [&](const uihost::Image &now) { return sameIn(start, now, besideThePanelButton); });

  const RECT panel{0, 320 - 26 - 80, 240, 320 - 26};
  const int bottomKeyRow = 320 - 26 - 10, shiftKey = 12, zKey = 40;
  EXPECT_EQ(a.command("ui sip up", "sip"), "sip up");
  const uihost::Image lowerCase = screenWhen(a, file, [&](const uihost::Image &now) { return !sameIn(start, now, panel); });
  EXPECT_EQ(a.command("ui tap " + at(shiftKey, bottomKeyRow), "tap"), "tap done");
  EXPECT_FALSE(sameIn(lowerCase, screenWhen(a, file, [&](const uihost::Image &now) { return !sameIn(lowerCase, now, panel); }),
                      panel))
      << "Shift chose nothing";
  EXPECT_EQ(a.command("ui tap " + at(zKey, bottomKeyRow), "tap"), "tap done");
  EXPECT_TRUE(sameIn(lowerCase, screenWhen(a, file, [&](const uihost::Image &now) { return sameIn(lowerCase, now, panel); }),
                     panel))
      << "the letter left the capitals";
}

// The huid B knows the handheld by.
std::string handheldOnB(DeviceHost &b) {
  std::string huid;
  b.waitFor([&](const std::string &line) {
    if (line.rfind("mms event update ", 0) != 0 || DeviceHost::field(line, "device") != "1") return false;
    huid = DeviceHost::split(line, ' ')[3];
    return true;
  });
  return huid;
}

// A's transfer lines now, from the host's "transfers" row:
// "<first>|<second>|<done>/<total>|<percent>|<status>|<countdown>".
std::vector<std::string> transferLines(DeviceHost &a) {
  std::vector<std::string> out;
  for (const std::string &line : a.answerLines("transfers", "transfers done"))
    if (line.rfind("transfer ", 0) == 0) out.push_back(line.substr(line.find(' ', 9) + 1));
  return out;
}

bool endsWith(const std::string &line, const std::string &tail) {
  return line.size() >= tail.size() && line.compare(line.size() - tail.size(), std::string::npos, tail) == 0;
}

// A's one transfer line once `wanted` holds for it; the last seen otherwise.
std::string transferLineWhen(DeviceHost &a, const std::function<bool(const std::string &)> &wanted) {
  std::string seen;
  a.until([&] {
    const std::vector<std::string> now = transferLines(a);
    seen = now.empty() ? std::string() : now.front();
    return now.size() == 1 && wanted(seen);
  });
  return seen;
}

// The linger time passed on A's clock a second at a time, each tick seen through the countdown
// of every lingering line (the layer's timer runs once A's queue is otherwise empty, and ticks
// that find the last one still waiting are one); whether A's lines are gone then.
bool lingerOut(DeviceHost &a) {
  for (int left = 9; left >= 0; --left) {
    a.command("clock 1000", "clock");
    const bool ticked = a.until([&] {
      for (const std::string &line : transferLines(a))
        if (line.substr(line.rfind('|') + 1) != std::to_string(left)) return false;
      return true;
    });
    if (!ticked) return false;
  }
  return transferLines(a).empty();
}

// B's sticky note reaches A as a kind-10 pager with B's name and text; A's chat reply (1058)
// reaches B as an invitation.
TEST_F(HandheldWithPeers, AStickyNoteFromBAndAChatAsTheReply) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"ims create", "chs create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  EXPECT_EQ("ims sendInstantMsg 0x00000000", b.command("ims sendInstantMsg " + huid + " - - 50%s off", "ims sendInstantMsg"));
  const std::string pager = waitForCePager(a, 10);
  ASSERT_FALSE(pager.empty()) << a.transcript() << a.errors();
  EXPECT_NE(std::string::npos, pager.find("^bSticky Note from ^BBruno^B:^b\\n")) << pager;
  EXPECT_NE(std::string::npos, pager.find("\\n50%%s off")) << pager;
  const std::string window = DeviceHost::split(pager, ' ')[3];
  EXPECT_EQ("pager pressed", a.command("ui pager " + window + " 1058", "pager"));
  EXPECT_TRUE(b.waitFor([](const std::string &line) { return line.rfind("chs event invitation ", 0) == 0; }))
      << b.transcript() << "\n--- A\n" << a.transcript();
}

// A .bmp file of 24-bit pixels, all of one grey.
void writePicture(const std::filesystem::path &path, int width, int height) {
  const uint32_t row = (uint32_t(width) * 3 + 3) & ~3u, data = row * uint32_t(height);
  unsigned char h[54] = {'B', 'M'};
  auto put = [&h](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = (unsigned char)(v >> (8 * i));
  };
  put(2, 54 + data);
  put(10, 54);
  put(14, 40);
  put(18, uint32_t(width));
  put(22, uint32_t(height));
  h[26] = 1;
  h[28] = 24;
  put(34, data);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(h), sizeof h);
  out << std::string(data, '\x60');
}

// B's note with a picture: A's pager shows the text and the picture, and a tap on the picture
// hands the picture's file: address to A's opener (a recording stand-in on A's PATH).
TEST_F(HandheldWithPeers, ANoteWithAPictureFromBAndATapOnThePicture) {
  testsupport::TempDir opener;
  const std::filesystem::path opened = opener.path() / "opened.txt";
  std::ofstream(opener.path() / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  std::filesystem::permissions(opener.path() / "xdg-open", std::filesystem::perms::owner_all);
  const char *path = std::getenv("PATH");
  DeviceHost &a = handheld({}, {"PATH=" + opener.str() + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
  DeviceHost &b = device(1, "Bruno", {"ims create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  const std::filesystem::path picture = opener.path() / "harbour.bmp";
  writePicture(picture, 600, 100);
  EXPECT_EQ("ims sendInstantMsg 0x00000000",
            b.command("ims sendInstantMsg " + huid + " " + picture.string() + " - The harbour", "ims sendInstantMsg"));
  const std::string pager = waitForCePager(a, 10);
  ASSERT_FALSE(pager.empty()) << a.transcript() << a.errors();
  EXPECT_NE(std::string::npos, pager.find("The harbour")) << pager;
  const std::vector<std::string> fields = DeviceHost::split(pager, ' ');
  // 600 x 100 at a quarter, with the preview's frame
  const std::string shown = fields[6];
  ASSERT_EQ(0u, shown.find("picture=15")) << pager;
  const std::string middle = shown.substr(shown.find('@') + 1);
  const std::string x = middle.substr(0, middle.find(',')), y = middle.substr(middle.find(',') + 1);
  EXPECT_EQ("tap done", a.command("ui tap " + fields[3] + " " + x + " " + y, "tap"));
  std::string line;
  EXPECT_TRUE(a.until([&] {
    std::ifstream in(opened);
    return static_cast<bool>(std::getline(in, line)) && !line.empty();
  })) << a.transcript() << a.errors();
  // the address names A's copy of B's picture
  ASSERT_EQ(0u, line.find("file:")) << line;
  std::string received;
  for (size_t at = 5; at < line.size(); ++at) {
    if (line[at] == '%' && at + 2 < line.size()) {
      received += char(std::stoi(line.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else {
      received += line[at];
    }
  }
  const auto bytesOf = [](const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(bytesOf(picture), bytesOf(received)) << line;
}

// Broadcast on A's sticky-note pane lists B; a note written there reaches B with A's text byte for
// byte; B turning DND leaves A's list.
TEST_F(HandheldWithPeers, ANoteWrittenOnTheHandheldReachesBAndBroadcastFollowsB) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"ims create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  EXPECT_EQ("view done", a.command("ui view 3", "view"));
  const std::string pane = a.command("ui pane 1006", "pane");
  ASSERT_NE("pane none", pane);
  const std::string hwnd = DeviceHost::split(pane, ' ')[1];
  const auto listsBruno = [&] {
    const size_t from = a.lineCount();
    a.command("ui rows " + hwnd + " 1000", "rows done");
    const std::vector<std::string> lines = a.lines();
    for (size_t at = from; at < lines.size() && lines[at] != "rows done"; ++at)
      if (lines[at].rfind("row Bruno | ", 0) == 0) return true;
    return false;
  };
  EXPECT_EQ("click done", a.command("ui click " + hwnd + " 1269", "click"));
  ASSERT_TRUE(a.until(listsBruno)) << a.transcript();
  const std::string text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80 100% ^b";
  EXPECT_EQ("type done", a.command("ui type " + hwnd + " 1002 " + text, "type"));
  EXPECT_EQ("click done", a.command("ui click " + hwnd + " 1023", "click"));
  ASSERT_TRUE(b.waitForLine("ims event arrived")) << b.transcript() << "\n--- A\n" << a.transcript();
  const std::string note = b.command("ims next", "ims next");
  const std::string tail = " text=" + text;
  ASSERT_GT(note.size(), tail.size()) << note;
  EXPECT_EQ(tail, note.substr(note.size() - tail.size())) << note;

  // Broadcast again: B is listed until it turns DND.
  EXPECT_EQ("view done", a.command("ui view 3", "view"));
  EXPECT_EQ("click done", a.command("ui click " + hwnd + " 1269", "click"));
  ASSERT_TRUE(a.until(listsBruno)) << a.transcript();
  EXPECT_EQ("mms setUserDND 0x00000000", b.command("mms setUserDND 1", "mms setUserDND"));
  EXPECT_TRUE(a.until([&] { return !listsBruno(); })) << a.transcript();
}

// B's invitation is a kind-8 pager counting down B's time-out; when it runs out B hears TIMED_OUT.
TEST_F(HandheldWithPeers, AChatInvitationFromBThatRunsOut) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"chs create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  EXPECT_EQ("chs setChatInviteTimeout 0x00000000", b.command("chs setChatInviteTimeout 42", "chs setChatInviteTimeout"));
  const std::string session = b.command("chs createNewSession " + huid + " Lunch", "chs createNewSession");
  ASSERT_EQ(0u, session.find("chs createNewSession 0x00000000 ")) << session;
  const std::string pager = waitForCePager(a, 8);
  ASSERT_FALSE(pager.empty()) << a.transcript() << a.errors();
  const std::vector<std::string> fields = DeviceHost::split(pager, ' ');
  EXPECT_EQ("42", fields[5]) << pager;
  EXPECT_NE(std::string::npos, pager.find("Re: ^BLunch^B\\n^b^BBruno^B^b invites you to chat.")) << pager;
  EXPECT_EQ("pager pressed", a.command("ui pager " + fields[3] + " timeout", "pager"));
  const std::string timedOut = " 4"; // the chat service's TIMED_OUT
  EXPECT_TRUE(b.waitFor([&](const std::string &line) {
    return line.rfind("chs event status ", 0) == 0 && line.size() > timedOut.size() &&
           line.compare(line.size() - timedOut.size(), std::string::npos, timedOut) == 0;
  })) << b.transcript() << "\n--- A\n" << a.transcript();
}

// B offers two files; A accepts: the pager goes, B hears FINISH, and the files arrive at A
// byte for byte.
TEST_F(HandheldWithPeers, TwoFilesFromBAcceptedOnTheHandheld) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  const std::filesystem::path files = b.home() / "outgoing";
  std::filesystem::create_directories(files);
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 3);
  std::ofstream(files / "first.bin", std::ios::binary) << bytes;
  std::ofstream(files / "second_50%.txt", std::ios::binary) << "second";
  const std::string sent = b.command("fts send " + huid + " " + (files / "first.bin").string() + " " +
                                         (files / "second_50%.txt").string(), "fts send");
  ASSERT_EQ(0u, sent.find("fts send 0x00000000 handle=")) << sent << b.transcript();
  const std::string handle = sent.substr(sent.find('=') + 1);
  const std::string pager = waitForCePager(a, 0);
  ASSERT_FALSE(pager.empty()) << a.transcript() << a.errors();
  EXPECT_NE(std::string::npos, pager.find("^Bfirst.bin^B and ^Bsecond_50%%.txt^B")) << pager;
  EXPECT_EQ("pager pressed", a.command("ui pager " + DeviceHost::split(pager, ' ')[3] + " 1050", "pager"));
  EXPECT_TRUE(b.waitFor([&](const std::string &line) {
    const std::vector<std::string> words = DeviceHost::split(line, ' ');
    return line.rfind("fts event update " + handle + " ", 0) == 0 && words.size() > 7 && words[7] == "10";
  })) << b.transcript();
  EXPECT_TRUE(waitForCePager(a, 0, false).empty());
  // The received copies, wherever the handheld's receive folder is inside its home.
  std::map<std::string, std::string> received;
  EXPECT_TRUE(a.until([&] {
    received.clear();
    for (const auto &entry : std::filesystem::recursive_directory_iterator(a.home()))
      if (entry.is_regular_file() &&
          (entry.path().filename() == "first.bin" || entry.path().filename() == "second_50%.txt")) {
        std::ifstream in(entry.path(), std::ios::binary);
        received[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    return received.size() == 2 && received["first.bin"].size() == bytes.size();
  })) << a.transcript();
  EXPECT_EQ(bytes, received["first.bin"]);
  EXPECT_EQ("second", received["second_50%.txt"]);
}

// A's handle of the user called `name`, from the lines of its user list; empty when none came.
std::string userIdOn(DeviceHost &a, const std::string &name) {
  for (const std::string &line : a.lines())
    if (line.rfind("user id=", 0) == 0 && line.size() > name.size() + 6 &&
        line.compare(line.size() - name.size() - 6, std::string::npos, " name=" + name) == 0)
      return DeviceHost::field(line, "id");
  return std::string();
}

// The texts of the rows of the control of that id in the pane, through "ui rows".
std::vector<std::string> paneRows(DeviceHost &a, const std::string &pane, int id) {
  const size_t from = a.lineCount();
  a.send("ui rows " + pane + " " + std::to_string(id));
  std::vector<std::string> rows;
  if (!a.waitFor([](const std::string &line) { return line == "rows done"; }, DeviceHost::WAIT_LIMIT, from)) return rows;
  const std::vector<std::string> all = a.lines();
  for (size_t i = from; i < all.size() && all[i] != "rows done"; ++i)
    if (all[i].rfind("row ", 0) == 0) rows.push_back(all[i].substr(4, all[i].find(" | ") - 4));
  return rows;
}

// The rows of the pane's list once they are these.
bool paneShows(DeviceHost &a, const std::string &pane, int id, const std::vector<std::string> &rows) {
  return a.until([&] { return paneRows(a, pane, id) == rows; });
}

// B shares a folder with two files and a subfolder (its files written here).
std::string shareBsFolder(DeviceHost &b, const std::string &innerBytes) {
  const std::filesystem::path shared = b.home() / "shared";
  std::filesystem::create_directories(shared / "Sub");
  std::ofstream(shared / "Sub" / "inner.bin", std::ios::binary) << innerBytes;
  std::ofstream(shared / "alpha.txt", std::ios::binary) << "alpha";
  std::ofstream(shared / "beta.txt", std::ios::binary) << "beta";
  for (const std::string &setting : {"sharedfolder " + shared.string(), std::string("sharing 1"),
                                     std::string("writeable 1"), std::string("everyone 1")}) {
    const std::string answer = b.command("fts " + setting, "fts " + DeviceHost::split(setting, ' ')[0]);
    if (answer.find(" 0x00000000") == std::string::npos) return answer;
  }
  return std::string();
}

// A opens B's shared folders as its menu does, enters the subfolder with a tap on its row and
// Open, and gets the file there; the pane's handle (its "pane" line without the word).
std::string getInnerFile(DeviceHost &a, const std::string &bruno) {
  EXPECT_EQ("open done", a.command("ui open 4 " + bruno, "open"));
  const std::string pane = a.command("ui pane 1005", "pane").substr(5);
  const std::vector<std::string> root = {"Sub", "alpha.txt", "beta.txt"};
  std::vector<std::string> order;
  EXPECT_TRUE(a.until([&] {
    order = paneRows(a, pane, 1001);
    std::vector<std::string> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    return sorted == root;
  })) << a.transcript() << a.errors();
  const auto sub = std::find(order.begin(), order.end(), "Sub");
  if (sub == order.end()) return pane;
  const std::string list = a.command("ui control " + pane + " 1001", "control").substr(8);
  EXPECT_EQ("taprow done", a.command("ui taprow " + list + " " + std::to_string(sub - order.begin()), "taprow"));
  EXPECT_EQ("text &Open", a.command("ui text " + pane + " 1042", "text"));
  EXPECT_EQ("click done", a.command("ui click " + pane + " 1042", "click"));
  EXPECT_TRUE(paneShows(a, pane, 1001, {"inner.bin"})) << a.transcript();
  EXPECT_EQ("taprow done", a.command("ui taprow " + list + " 0", "taprow"));
  EXPECT_EQ("text &Get Files", a.command("ui text " + pane + " 1042", "text"));
  EXPECT_EQ("click done", a.command("ui click " + pane + " 1042", "click"));
  return pane;
}

// A's get names the file in B's subfolder: B offers it back and the offer reaches A's frame as
// the start of one file from B.
TEST_F(HandheldWithPeers, AsGetFromBsSharedSubfolderComesBackAsBsOffer) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  ASSERT_EQ("", shareBsFolder(b, "inner bytes")) << b.transcript();
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string bruno = userIdOn(a, "Bruno");
  ASSERT_FALSE(bruno.empty()) << a.transcript();
  const size_t before = a.lineCount();
  getInnerFile(a, bruno);
  EXPECT_TRUE(a.waitFor(
      [&](const std::string &line) {
        const std::vector<std::string> words = DeviceHost::split(line, ' ');
        return line.rfind("fts start ", 0) == 0 && words.size() == 5 && words[3] == bruno && words[4] == "1";
      },
      DeviceHost::WAIT_LIMIT, before))
      << a.transcript() << "\n--- B\n" << b.transcript();
}

// The whole get: the transfer status window accepts B's offer, A's frame takes the transfer's
// FINISH and the file lands in A's receive folder byte for byte.
TEST_F(HandheldWithPeers, AGetsAFileFromBsSharedSubfolder) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  std::string bytes(90000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 + 5);
  ASSERT_EQ("", shareBsFolder(b, bytes)) << b.transcript();
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string bruno = userIdOn(a, "Bruno");
  ASSERT_FALSE(bruno.empty()) << a.transcript();
  const size_t before = a.lineCount();
  getInnerFile(a, bruno);
  EXPECT_TRUE(a.waitFor(
      [](const std::string &line) {
        const std::vector<std::string> words = DeviceHost::split(line, ' ');
        return line.rfind("fts status ", 0) == 0 && words.size() == 4 && words[3] == "10";
      },
      DeviceHost::WAIT_LIMIT, before))
      << a.transcript() << "\n--- B\n" << b.transcript();
  std::string received;
  EXPECT_TRUE(a.until([&] {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(a.home()))
      if (entry.is_regular_file() && entry.path().filename() == "inner.bin") {
        std::ifstream in(entry.path(), std::ios::binary);
        received = std::string(std::istreambuf_iterator<char>(in), {});
        if (received.size() == bytes.size()) return true;
      }
    return false;
  })) << a.transcript();
  EXPECT_TRUE(bytes == received) << received.size() << " bytes received of " << bytes.size();
}

// A puts a file into B's subfolder through the pane's file dialog: B is asked for that folder,
// accepts, and has the file byte for byte.
TEST_F(HandheldWithPeers, APutsAFileIntoBsSharedSubfolder) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  ASSERT_EQ("", shareBsFolder(b, "inner bytes")) << b.transcript();
  std::string bytes(60000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 11 + 1);
  std::filesystem::create_directories(a.home() / "Documents");
  std::ofstream(a.home() / "Documents" / "gift.bin", std::ios::binary) << bytes;
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string bruno = userIdOn(a, "Bruno");
  ASSERT_FALSE(bruno.empty()) << a.transcript();
  EXPECT_EQ("open done", a.command("ui open 4 " + bruno, "open"));
  const std::string pane = a.command("ui pane 1005", "pane").substr(5);
  std::vector<std::string> order;
  ASSERT_TRUE(a.until([&] {
    order = paneRows(a, pane, 1001);
    return std::find(order.begin(), order.end(), "Sub") != order.end();
  })) << a.transcript();
  const std::string list = a.command("ui control " + pane + " 1001", "control").substr(8);
  const auto sub = std::find(order.begin(), order.end(), "Sub");
  EXPECT_EQ("taprow done", a.command("ui taprow " + list + " " + std::to_string(sub - order.begin()), "taprow"));
  EXPECT_EQ("click done", a.command("ui click " + pane + " 1042", "click"));
  ASSERT_TRUE(paneShows(a, pane, 1001, {"inner.bin"})) << a.transcript();

  // Put opens the file dialog, the active window while it runs (its modal loop takes these lines),
  // its OK button captioned "&Put".
  const size_t beforeClick = a.lineCount();
  a.send("ui click " + pane + " 1182");
  std::string dialog;
  ASSERT_TRUE(a.until([&] {
    const std::string active = a.command("ui active", "active").substr(7);
    if (a.command("ui text " + active + " 1", "text") == "text &Put") dialog = active;
    return !dialog.empty();
  })) << a.transcript();
  a.command("ui type " + dialog + " 1006 gift.bin", "type");
  const size_t beforeOk = b.lineCount();
  a.command("ui click " + dialog + " 1", "click");
  EXPECT_TRUE(a.waitFor([](const std::string &line) { return line == "click done"; }, DeviceHost::WAIT_LIMIT,
                        beforeClick));
  std::string incoming;
  ASSERT_TRUE(b.waitFor(
      [&](const std::string &line) {
        if (line.rfind("fts event put ", 0) != 0) return false;
        const std::vector<std::string> words = DeviceHost::split(line, ' ');
        if (words.size() < 7 || words[5] != "\\Sub\\" || words[6] != "gift.bin") return false;
        incoming = words[3];
        return true;
      },
      DeviceHost::WAIT_LIMIT, beforeOk))
      << b.transcript() << "\n--- A\n" << a.transcript();
  b.command("fts reply " + incoming + " 0", "fts reply");
  const std::filesystem::path landed = b.home() / "shared" / "Sub" / "gift.bin";
  std::string received;
  EXPECT_TRUE(b.until([&] {
    std::ifstream in(landed, std::ios::binary);
    received = std::string(std::istreambuf_iterator<char>(in), {});
    return received.size() == bytes.size();
  })) << b.transcript();
  EXPECT_TRUE(bytes == received) << received.size() << " bytes at B of " << bytes.size();
}

// B's web pages in A's pane: B withdraws its page and A's list empties; B shares another and it
// appears.
TEST_F(HandheldWithPeers, BsWebPagesFollowIntoAsPane) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {});
  ASSERT_EQ(0u, b.command("mms rscUpdateWeb Recipes=http://bruno.example/recipes", "mms rscUpdateWeb").find("mms rscUpdateWeb 0x0"));
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string bruno = userIdOn(a, "Bruno");
  ASSERT_FALSE(bruno.empty()) << a.transcript();
  EXPECT_EQ("open done", a.command("ui open 16 " + bruno, "open"));
  const std::string pane = a.command("ui pane 1009", "pane").substr(5);
  // the pages reach A's resource manager with B's presence, before or after the pane opened
  EXPECT_TRUE(paneShows(a, pane, 1001, {"Recipes"})) << a.transcript();
  ASSERT_EQ(0u, b.command("mms rscUpdateWeb", "mms rscUpdateWeb").find("mms rscUpdateWeb 0x0"));
  EXPECT_TRUE(paneShows(a, pane, 1001, {})) << a.transcript();
  ASSERT_EQ(0u, b.command("mms rscUpdateWeb Club news=https://club.example/", "mms rscUpdateWeb").find("mms rscUpdateWeb 0x0"));
  EXPECT_TRUE(paneShows(a, pane, 1001, {"Club news"})) << a.transcript();
}

// The files of `names` (in A's documents folder) sent to B through A's send-files pane: B chosen
// in the user list with the stylus, the pane opened by the menu command, the files typed into
// the file dialog Add Files opens, then Send. The pane's handle, empty when a step failed.
std::string sendThroughThePane(DeviceHost &a, const std::vector<std::string> &names) {
  const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
  if (frameLines.empty()) return {};
  const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
  const std::string list = a.command("ui control " + frame + " 1001 1000", "control").substr(8);
  if (list == "none" || a.command("ui tap " + list + " 40 8", "tap") != "tap done") return {};
  a.command("ui click " + frame + " 10010", "click");
  const std::string pane = a.command("ui pane 1003", "pane").substr(5);
  if (pane == "none") return {};
  a.send("ui click " + pane + " 1021"); // the dialog's own loop runs the next lines
  std::string dialog;
  a.until([&] {
    const std::string active = a.command("ui active", "active");
    dialog = active.substr(7);
    return active != "active none" && a.command("ui text " + dialog + " 1006", "text") != "text none";
  });
  std::string typed;
  for (const std::string &name : names) typed += "\"" + name + "\" ";
  if (a.command("ui type " + dialog + " 1006 " + typed, "type") != "type done") return {};
  a.command("ui click " + dialog + " 1", "click");
  if (!a.waitForLine("click done")) return {};
  if (a.command("ui click " + pane + " 1023", "click") != "click done") return {};
  return pane;
}

// Files written for a test: each name with its bytes, in A's documents folder.
std::map<std::string, std::string> writeFiles(const std::filesystem::path &folder,
                                              const std::map<std::string, size_t> &sizes) {
  std::filesystem::create_directories(folder);
  std::map<std::string, std::string> written;
  for (const auto &[name, size] : sizes) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 + name.size());
    std::ofstream(folder / name, std::ios::binary) << bytes;
    written[name] = bytes;
  }
  return written;
}

// What B received of these names under its receive folder.
std::map<std::string, std::string> receivedAt(const std::filesystem::path &folder, const std::vector<std::string> &names) {
  std::map<std::string, std::string> found;
  if (!std::filesystem::exists(folder)) return found;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    for (const std::string &name : names)
      if (entry.is_regular_file() && entry.path().filename() == name) {
        std::ifstream in(entry.path(), std::ios::binary);
        found[name] = std::string(std::istreambuf_iterator<char>(in), {});
      }
  return found;
}

// B's offer from A, answered: "<handle> <names>" of B's query line, empty when none came.
std::string acceptAtB(DeviceHost &b, const std::filesystem::path &folder, size_t from) {
  std::string query;
  b.waitFor(
      [&](const std::string &line) {
        if (line.rfind("fts event query ", 0) != 0) return false;
        query = line;
        return true;
      },
      DeviceHost::WAIT_LIMIT, from);
  if (query.empty()) return {};
  const std::string handle = DeviceHost::split(query, ' ')[3];
  b.command("fts reply " + handle + " 0 " + folder.string(), "fts reply");
  return query;
}

// A sends two files to B through its send-files pane; B accepts and holds them byte for byte,
// and A's line counts through them to "Transfer Complete" and goes after the transaction. Then a
// file deleted after it was chosen, with another: only the other is offered and arrives, A names
// the gone one in a pager and its line ends on the error, and A's pane keeps both for a retry.
TEST_F(HandheldWithPeers, FilesSentThroughTheHandheldsPane) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  ASSERT_FALSE(handheldOnB(b).empty()) << b.transcript();
  const std::filesystem::path documents = a.home() / "Documents";
  const std::filesystem::path inbox = b.home() / "inbox";
  std::filesystem::create_directories(inbox);
  const auto sent = writeFiles(documents, {{"plan.bin", 90000}, {"notes 50%.txt", 12}});

  size_t from = b.lineCount();
  const std::string pane = sendThroughThePane(a, {"plan.bin", "notes 50%.txt"});
  ASSERT_FALSE(pane.empty()) << a.transcript() << a.errors();
  EXPECT_TRUE(endsWith(transferLineWhen(a, [](const std::string &) { return true; }), "|0/2|0||0"))
      << "a line as the transfer starts";
  const std::string query = acceptAtB(b, inbox, from);
  ASSERT_FALSE(query.empty()) << b.transcript() << "\n--- A\n" << a.transcript();
  EXPECT_NE(std::string::npos, query.find("plan.bin")) << query;
  // A's line counts through both files to the end, then lingers and goes
  const std::string complete = transferLineWhen(a, [](const std::string &line) {
    return line.find("|2/2|") != std::string::npos && line.find("|Transfer Complete|") != std::string::npos;
  });
  EXPECT_NE(std::string::npos, complete.find("|to %s|2/2|")) << complete << a.transcript();
  EXPECT_TRUE(a.until([&] {
    const std::vector<std::string> now = transferLines(a);
    return now.size() == 1 && endsWith(now.front(), "|Transfer Complete|10");
  })) << "the transaction's end starts the linger";
  EXPECT_TRUE(lingerOut(a)) << a.transcript();
  std::map<std::string, std::string> got;
  EXPECT_TRUE(b.until([&] {
    got = receivedAt(inbox, {"plan.bin", "notes 50%.txt"});
    return got.size() == 2 && got["plan.bin"].size() == sent.at("plan.bin").size();
  })) << b.transcript();
  EXPECT_EQ(sent.at("plan.bin"), got["plan.bin"]);
  EXPECT_EQ(sent.at("notes 50%.txt"), got["notes 50%.txt"]);

  // the first file goes after it was chosen, before Send
  const auto second = writeFiles(documents, {{"gone.txt", 10}, {"kept.txt", 20}});
  const std::filesystem::path later = b.home() / "later";
  std::filesystem::create_directories(later);
  from = b.lineCount();
  const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
  ASSERT_FALSE(frameLines.empty());
  const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
  // B is still chosen in the list
  a.command("ui click " + frame + " 10010", "click");
  a.send("ui click " + pane + " 1021");
  std::string dialog;
  ASSERT_TRUE(a.until([&] {
    const std::string active = a.command("ui active", "active");
    dialog = active.substr(7);
    return active != "active none" && a.command("ui text " + dialog + " 1006", "text") != "text none";
  })) << a.transcript();
  ASSERT_EQ("type done", a.command("ui type " + dialog + " 1006 \"gone.txt\" \"kept.txt\"", "type"));
  a.command("ui click " + dialog + " 1", "click");
  ASSERT_TRUE(a.waitForLine("click done"));
  std::filesystem::remove(documents / "gone.txt");
  ASSERT_EQ("click done", a.command("ui click " + pane + " 1023", "click"));
  const std::string offer = acceptAtB(b, later, from);
  ASSERT_FALSE(offer.empty()) << b.transcript() << "\n--- A\n" << a.transcript();
  EXPECT_NE(std::string::npos, offer.find("kept.txt")) << offer;
  EXPECT_EQ(std::string::npos, offer.find("gone.txt")) << "only the file that is there is offered: " << offer;
  EXPECT_TRUE(b.until([&] { return receivedAt(later, {"kept.txt"})["kept.txt"] == second.at("kept.txt"); }))
      << b.transcript();
  EXPECT_TRUE(receivedAt(later, {"gone.txt"}).empty());
  // the service's failure: a pager naming the file, and the line ends on the error, not complete
  const std::string failure = waitForCePager(a, 3);
  EXPECT_NE(std::string::npos, failure.find("gone.txt")) << failure << a.transcript();
  const std::string ended = transferLineWhen(a, [](const std::string &line) { return endsWith(line, "|10"); });
  EXPECT_EQ(0u, ended.find("kept.txt|to %s|1/2|")) << ended << a.transcript();
  EXPECT_TRUE(endsWith(ended, "|Error In Transfer|10")) << ended;
  EXPECT_TRUE(lingerOut(a)) << a.transcript();
  // the pane keeps both files for a retry
  const size_t rowsFrom = a.lineCount();
  a.command("ui rows " + pane + " 1001", "rows done");
  std::string rows;
  const std::vector<std::string> lines = a.lines();
  for (size_t at = rowsFrom; at < lines.size() && lines[at] != "rows done"; ++at) rows += lines[at] + "\n";
  EXPECT_NE(std::string::npos, rows.find("row gone.txt")) << rows;
  EXPECT_NE(std::string::npos, rows.find("row kept.txt")) << rows;
}

// B goes while A's offer waits for B's answer: A's line ends on the lost connection and lingers
// out as any ended line. B killed is a device that vanishes; B quitting is a user who closes
// the program.
class HandheldSenderPeerLeaving : public HandheldWithPeers, public ::testing::WithParamInterface<bool> {};

TEST_P(HandheldSenderPeerLeaving, ALineToAPeerThatGoesEndsOnTheLostConnection) {
  const bool killed = GetParam();
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  ASSERT_FALSE(handheldOnB(b).empty()) << b.transcript();
  writeFiles(a.home() / "Documents", {{"plan.bin", 9000}});
  const size_t from = b.lineCount();
  ASSERT_FALSE(sendThroughThePane(a, {"plan.bin"}).empty()) << a.transcript() << a.errors();
  ASSERT_FALSE(lineStarting(b, "fts event query ", from).empty()) << b.transcript();
  if (killed)
    b.killNow();
  else
    b.stop();
  const std::string ended = transferLineWhen(a, [](const std::string &line) { return endsWith(line, "|10"); });
  EXPECT_TRUE(endsWith(ended, "|Lost Connection with User|10")) << ended << a.transcript();
  EXPECT_TRUE(lingerOut(a)) << a.transcript();
}

INSTANTIATE_TEST_SUITE_P(Receiver, HandheldSenderPeerLeaving, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Killed" : "Quits"; });

// A prints on B's printer through its print-files pane, B sharing its printer over a private
// print server: B accepts the first job, whose text the capture backend holds byte for byte and
// whose line on A reaches "Print Job Complete" and goes; B denies the second, which prints nothing
// and whose line says "Host Denied Request".
class HandheldPrinting : public HandheldWithPeers {
protected:
  void SetUp() override {
    HandheldWithPeers::SetUp();
    if (IsSkipped()) return;
    std::string whyNot;
    if (!m_cups.start(whyNot)) GTEST_SKIP() << "no private print server: " << whyNot;
    // this thread may have asked an earlier test's server
    cupsSetServer(nullptr);
  }
  // B's id of the print request that arrived after line `from`.
  static std::string requestAtB(DeviceHost &b, size_t from) {
    std::string id;
    b.waitFor(
        [&](const std::string &line) {
          if (line.rfind("pss event request ", 0) != 0) return false;
          id = DeviceHost::split(line, ' ')[3];
          return true;
        },
        DeviceHost::WAIT_LIMIT, from);
    return id;
  }
  // The print-files pane opened for B (chosen in the list), the file typed into the dialog Add
  // Files opens, then Print; false when a step failed.
  static bool printThroughThePane(DeviceHost &a, const std::string &name, bool chooseB) {
    const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
    if (frameLines.empty()) return false;
    const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
    if (chooseB) {
      const std::string list = a.command("ui control " + frame + " 1001 1000", "control").substr(8);
      if (list == "none" || a.command("ui tap " + list + " 40 8", "tap") != "tap done") return false;
    }
    a.command("ui click " + frame + " 10045", "click");
    const std::string pane = a.command("ui pane 1004", "pane").substr(5);
    if (pane == "none") return false;
    a.send("ui click " + pane + " 1021");
    std::string dialog;
    a.until([&] {
      const std::string active = a.command("ui active", "active");
      dialog = active.substr(7);
      return active != "active none" && a.command("ui text " + dialog + " 1006", "text") != "text none";
    });
    if (a.command("ui type " + dialog + " 1006 \"" + name + "\"", "type") != "type done") return false;
    a.command("ui click " + dialog + " 1", "click");
    if (!a.waitForLine("click done")) return false;
    return a.command("ui click " + pane + " 1180", "click") == "click done";
  }

  testsupport::CupsServer m_cups;
};

TEST_F(HandheldPrinting, AJobAcceptedPrintsAndADeniedOneDoesNot) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"pss create", "pss enableWith"});
  ASSERT_TRUE(a.waitFor([](const std::string &line) {
    return line.rfind("user ", 0) == 0 && line.find(" status=3 ") != std::string::npos &&
           line.size() > 11 && line.compare(line.size() - 11, std::string::npos, " name=Bruno") == 0;
  })) << a.transcript() << a.errors();
  const std::filesystem::path documents = a.home() / "Documents";
  std::filesystem::create_directories(documents);
  const std::string text = "A page to print, 100% plain.\n" + std::string(40000, 'x') + "\n";
  std::ofstream(documents / "page.txt", std::ios::binary) << text;
  std::ofstream(documents / "second.txt", std::ios::binary) << "not to be printed\n";

  size_t from = b.lineCount();
  ASSERT_TRUE(printThroughThePane(a, "page.txt", true)) << a.transcript() << a.errors();
  const std::string first = requestAtB(b, from);
  ASSERT_FALSE(first.empty()) << b.transcript() << "\n--- A\n" << a.transcript();
  EXPECT_EQ("pss replyRequest 0x00000000", b.command("pss replyRequest " + first + " 0", "pss replyRequest"));
  ASSERT_TRUE(m_cups.waitForCapturedJobs("Capture", 1)) << m_cups.logTail() << b.transcript();
  std::vector<std::string> captured = m_cups.capturedJobs("Capture");
  ASSERT_EQ(1u, captured.size());
  std::ifstream in(captured[0], std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == text);
  EXPECT_TRUE(b.waitFor([&](const std::string &line) { return line.rfind("pss event status " + first + " 16 ", 0) == 0; }))
      << b.transcript();
  const std::string printed =
      transferLineWhen(a, [](const std::string &line) { return line.find("|Print Job Complete|") != std::string::npos; });
  EXPECT_NE(std::string::npos, printed.find("|Printing File on %s|1/1|")) << printed << a.transcript();
  EXPECT_TRUE(a.until([&] {
    const std::vector<std::string> now = transferLines(a);
    return now.size() == 1 && endsWith(now.front(), "|Print Job Complete|10");
  })) << "the job's end starts the linger";
  EXPECT_TRUE(lingerOut(a)) << a.transcript();

  from = b.lineCount();
  ASSERT_TRUE(printThroughThePane(a, "second.txt", false)) << a.transcript() << a.errors();
  const std::string second = requestAtB(b, from);
  ASSERT_FALSE(second.empty()) << b.transcript();
  EXPECT_EQ("pss replyRequest 0x00000000", b.command("pss replyRequest " + second + " 1", "pss replyRequest"));
  EXPECT_TRUE(b.waitFor([&](const std::string &line) { return line.rfind("pss event status " + second + " 16 ", 0) == 0; }))
      << b.transcript();
  const std::string denied =
      transferLineWhen(a, [](const std::string &line) { return line.find("|Host Denied Request|") != std::string::npos; });
  EXPECT_EQ("Starting Transaction...|with %s|0/1|0|Host Denied Request|", denied.substr(0, denied.rfind('|') + 1))
      << a.transcript();
  EXPECT_EQ(1u, m_cups.capturedJobs("Capture").size());
}

// B offers a file A never asked for: A shows the offer as a kind-0 pager (a request, never the
// start of a transfer), nothing arrives while it waits, and after A declines B's transfer ends
// with nothing received at A.
TEST_F(HandheldWithPeers, AnUnaskedOfferIsARequestAndNothingArrives) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  const std::filesystem::path files = b.home() / "outgoing";
  std::filesystem::create_directories(files);
  std::ofstream(files / "unasked.bin", std::ios::binary) << std::string(5000, 'u');
  const std::string sent = b.command("fts send " + huid + " " + (files / "unasked.bin").string(), "fts send");
  ASSERT_EQ(0u, sent.find("fts send 0x00000000 handle=")) << sent << b.transcript();
  const std::string handle = sent.substr(sent.find('=') + 1);
  const std::string pager = waitForCePager(a, 0);
  ASSERT_FALSE(pager.empty()) << a.transcript() << a.errors();
  const auto receivedAtA = [&] {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(a.home()))
      if (entry.path().filename() == "unasked.bin") return true;
    return false;
  };
  EXPECT_FALSE(receivedAtA());
  EXPECT_TRUE(transferLines(a).empty()) << "no transfer line for a request";
  EXPECT_EQ("pager pressed", a.command("ui pager " + DeviceHost::split(pager, ' ')[3] + " 1051", "pager"));
  EXPECT_TRUE(b.waitFor([&](const std::string &line) {
    const std::vector<std::string> words = DeviceHost::split(line, ' ');
    return line.rfind("fts event update " + handle + " ", 0) == 0 && words.size() > 7 && words[7] == "10";
  })) << b.transcript();
  EXPECT_TRUE(waitForCePager(a, 0, false).empty());
  EXPECT_FALSE(receivedAtA());
}

// A's user list through the host's lines: A and B run the security provider, each with its own
// certificate; C runs none. B arrives not authenticated (italic), shows its DND icon, C shows the
// marker of a peer without security and stays enabled in its room "Lab" while A is in the public
// room, and B's row goes when B leaves while C's stays its one row. A's screen with both rows
// against a golden picture.
class HandheldUserList : public HandheldWithPeers {
protected:
  HandheldUserList() : HandheldWithPeers(3) { m_secure = true; }

  DeviceHost &secureHandheld() {
    DeviceHost::Options options = testsupport::ceHostOptions({m_bridge.device(0), {}, {}});
    options.withProvider = true;
    options.provider = CE_PROVIDER_LIBRARY;
    options.providerName = "NEB_SEC_RelCE.so";
    options.installFiles = {{"marvane.ini", "[MMS]\nFriendly Name=Pat Pocket\n[/MMS]\n"}};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    std::string made;
    a.until([&] { return (made = a.command("gencert Pat pocket 365", "gencert")) != "gencert none"; });
    EXPECT_EQ("gencert 0x00000000", made) << a.errors();
    return a;
  }

  // A's user list: "<name> <image> <state image> <state>" per row, as "ui rows" gives them.
  static std::vector<std::string> userRows(DeviceHost &a, const std::string &frame) {
    const size_t from = a.lineCount();
    a.send("ui rows " + frame + " 1000");
    std::vector<std::string> rows;
    if (!a.waitFor([](const std::string &line) { return line == "rows done"; }, DeviceHost::WAIT_LIMIT, from))
      return rows;
    const std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size() && lines[i] != "rows done"; ++i)
      if (lines[i].rfind("row ", 0) == 0) {
        std::string row = lines[i].substr(4);
        const size_t bar = row.find(" | ");
        if (bar != std::string::npos) row.replace(bar, 3, " ");
        rows.push_back(row);
      }
    return rows;
  }
  // The row of the user called `name` once `wanted` holds for it (or for its absence, an
  // empty row); the last row seen otherwise.
  static std::string rowWhen(DeviceHost &a, const std::string &frame, const std::string &name,
                             const std::function<bool(const std::string &)> &wanted) {
    std::string found;
    a.until([&] {
      found.clear();
      for (const std::string &row : userRows(a, frame))
        if (row.rfind(name + " ", 0) == 0) found = row;
      return wanted(found);
    });
    return found;
  }
  static unsigned stateOf(const std::string &row) {
    const std::vector<std::string> words = DeviceHost::split(row, ' ');
    return words.size() >= 4 ? unsigned(std::stoul(words[3], nullptr, 16)) : 0;
  }
  static int wordOf(const std::string &row, size_t index) {
    const std::vector<std::string> words = DeviceHost::split(row, ' ');
    return words.size() > index ? std::atoi(words[index].c_str()) : -99;
  }
};

TEST_F(HandheldUserList, PeersArriveChangeAndLeaveInTheList) {
  DeviceHost &a = secureHandheld();
  const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
  ASSERT_FALSE(frameLines.empty()) << a.transcript();
  const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
  const int dnd = 3, noSecurityMarker = 1;
  const unsigned italic = 0x08, disabled = 0x40;

  DeviceHost &b = device(1, "Björk", {});
  std::string row = rowWhen(a, frame, "Björk", [](const std::string &r) { return !r.empty(); });
  ASSERT_FALSE(row.empty()) << a.transcript() << a.errors();
  EXPECT_EQ(0, wordOf(row, 1)) << row << ": online";
  EXPECT_NE(0u, stateOf(row) & italic) << row << ": not authenticated";

  EXPECT_EQ("mms setUserDND 0x00000000", b.command("mms setUserDND 1", "mms setUserDND"));
  row = rowWhen(a, frame, "Björk", [&](const std::string &r) { return wordOf(r, 1) == dnd; });
  EXPECT_EQ(dnd, wordOf(row, 1)) << row;

  m_secure = false;
  DeviceHost &c = device(2, "Carla", {});
  EXPECT_EQ("mms setCurrentNetwork 0x00000000", c.command("mms setCurrentNetwork Lab", "mms setCurrentNetwork"));
  ASSERT_FALSE(huidOf(b, "Carla").empty()) << b.transcript();
  row = rowWhen(a, frame, "Carla", [&](const std::string &r) { return wordOf(r, 2) == noSecurityMarker; });
  EXPECT_EQ(noSecurityMarker, wordOf(row, 2)) << row << "\n" << a.transcript();
  EXPECT_EQ(0u, stateOf(row) & (disabled | italic)) << row << ": everybody is in A's public room";

  testsupport::TempDir pictures;
  const std::string file = (pictures.path() / "screen.png").string();
  uitest::expectGolden(screenWhen(a, file), "handheld_userlist_peers", true);

  b.stop();
  row = rowWhen(a, frame, "Björk", [](const std::string &r) { return r.empty(); });
  EXPECT_TRUE(row.empty()) << row;
  // the row below B's keeps its place: C's next change changes it, and it stays the one row
  EXPECT_EQ("mms setUserAway 0x00000000", c.command("mms setUserAway 1", "mms setUserAway"));
  const int away = 2;
  row = rowWhen(a, frame, "Carla", [&](const std::string &r) { return wordOf(r, 1) == away; });
  EXPECT_EQ(away, wordOf(row, 1)) << row;
  EXPECT_EQ(1u, userRows(a, frame).size());
}

// Both devices with security: B asks A to authenticate, A's request pager counts down B's
// time-out and is declined; B hears DENIED and the pager goes.
TEST_F(HandheldWithPeers, AnAuthenticationRequestFromBDeclined) {
  m_secure = true;
  DeviceHost &a = handheld("Alma");
  DeviceHost &b = device(1, "Bruno", {});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  const std::vector<std::string> started =
      DeviceHost::split(b.command("mms startAuthentication " + huid, "mms startAuthentication"), ' ');
  ASSERT_EQ(4u, started.size()) << b.transcript();
  ASSERT_EQ("0x00000000", started[2]) << b.transcript();
  const std::string pager = waitForCePager(a, 18);
  ASSERT_FALSE(pager.empty()) << a.transcript() << a.errors();
  const std::vector<std::string> fields = DeviceHost::split(pager, ' ');
  EXPECT_NE("0", fields[5]) << pager;
  EXPECT_NE(std::string::npos, pager.find("^b^BBruno^B^b wishes to authenticate with you.  Do you accept?")) << pager;
  EXPECT_EQ("pager pressed", a.command("ui pager " + fields[3] + " 1051", "pager"));
  const std::string denied = "mms event authstatus " + huid + " " + started[3] + " 1 0";
  EXPECT_TRUE(b.waitFor([&](const std::string &line) { return line == denied; }))
      << b.transcript() << "\n--- A\n" << a.transcript();
  EXPECT_TRUE(waitForCePager(a, 18, false).empty());
}

#ifdef CE_SECURE_HOST_PROGRAM
// The handheld with its provider, its own certificate and the real security windows.
class HandheldSecurity : public HandheldWithPeers {
protected:
  HandheldSecurity() { m_secure = true; }

  DeviceHost &secureHandheld(const std::string &certificate) {
    DeviceHost::Options options = testsupport::ceHostOptions({m_bridge.device(0), {}, certificate});
    options.program = CE_SECURE_HOST_PROGRAM;
    options.programName = "marvane_ce_secure_host";
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }

  // The id A's frame gives the user called `name`, from the lines of its user list.
  static std::string userId(DeviceHost &a, const std::string &name) {
    for (const std::string &line : a.lines())
      if (line.rfind("user id=", 0) == 0 && line.size() > name.size() &&
          line.compare(line.size() - name.size() - 6, std::string::npos, " name=" + name) == 0)
        return DeviceHost::field(line, "id");
    return {};
  }
};

// B starts an authentication with A and A accepts the request's pager: B's transaction, empty
// when that failed.
std::string acceptedFromB(DeviceHost &a, DeviceHost &b, const std::string &huid) {
  const std::vector<std::string> started =
      DeviceHost::split(b.command("mms startAuthentication " + huid, "mms startAuthentication"), ' ');
  if (started.size() != 4u || started[2] != "0x00000000") return {};
  const std::string pager = waitForCePager(a, 18);
  if (pager.empty() || a.command("ui pager " + DeviceHost::split(pager, ' ')[3] + " 1050", "pager") != "pager pressed")
    return {};
  return started[3];
}

// B asks the handheld to authenticate; A accepts the request, its key-word prompt shows B's
// words in B's order, both approve and A says so; B's record on A reads AUTHENTICATED. Removing
// B's certificate in A's browser while B is connected tells that B stays authenticated.
TEST_F(HandheldSecurity, AnAuthenticationFromBWithKeyWordsAndBsCertificateRemoved) {
  DeviceHost &a = secureHandheld("Alma");
  DeviceHost &b = device(1, "Bruno", {});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string brunoOnA = userId(a, "Bruno");
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  const std::string atB = acceptedFromB(a, b, huid);
  ASSERT_FALSE(atB.empty()) << a.transcript() << a.errors() << "\n--- B\n" << b.transcript();
  const std::vector<std::string> keyWords = waitForPrompt(a, 8); // VerifyCodeword
  ASSERT_EQ(8u, keyWords.size()) << a.transcript() << a.errors();
  const std::vector<std::string> numbers =
      DeviceHost::split(b.command("mms deriveDynamicFingerprints " + atB, "mms deriveDynamicFingerprints"), ' ');
  ASSERT_EQ(9u, numbers.size()) << b.transcript();
  const std::string bsWords =
      a.command("keywords " + numbers[3] + " " + numbers[4] + " " + numbers[5], "keywords").substr(9);
  const std::string asWords =
      a.command("keywords " + numbers[6] + " " + numbers[7] + " " + numbers[8], "keywords").substr(9);
  ASSERT_EQ(3u, DeviceHost::split(bsWords, ' ').size()) << bsWords;
  EXPECT_EQ(bsWords, keyWords[6]) << keyWords[7];
  EXPECT_EQ(asWords, keyWords[5]) << keyWords[7];
  EXPECT_NE(std::string::npos, keyWords[7].find(bsWords)) << keyWords[7];

  EXPECT_EQ("click done", a.command("ui click " + keyWords[1] + " 1", "click"));
  EXPECT_EQ("mms controlAuthentication 0x00000000",
            b.command("mms controlAuthentication " + atB + " 4 0", "mms controlAuthentication"));
  EXPECT_TRUE(b.waitForLine("mms event authstatus " + huid + " " + atB + " 1 9")) << b.transcript();
  const std::vector<std::string> success = waitForPrompt(a, 11); // AuthSuccessful
  ASSERT_FALSE(success.empty()) << a.transcript() << a.errors();
  EXPECT_NE(std::string::npos, success[7].find("^b^BBruno^B^b")) << success[7];
  EXPECT_NE(std::string::npos, a.command("userinfo " + brunoOnA, "userinfo").find("Security Status = AUTHENTICATED"))
      << a.transcript();
  EXPECT_EQ("click done", a.command("ui click " + success[1] + " 1", "click"));
  EXPECT_TRUE(a.until([&] {
    const size_t from = a.lineCount();
    a.send("ui prompts");
    return a.waitFor([](const std::string &line) { return line.rfind("prompt", 0) == 0; }, DeviceHost::WAIT_LIMIT, from) &&
           a.lines()[from] == "prompts done";
  })) << a.transcript();

  // the browser (view 4) lists B's certificate; it is selected with the stylus and removed
  EXPECT_EQ("view done", a.command("ui view 4", "view"));
  const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
  ASSERT_FALSE(frameLines.empty()) << a.transcript();
  const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
  const std::string browser = a.command("ui control " + frame + " 1007", "control").substr(8);
  const std::string list = a.command("ui control " + frame + " 1007 1001", "control").substr(8);
  ASSERT_NE("none", list);
  EXPECT_EQ("click done", a.command("ui click " + browser + " 1191", "click"));
  EXPECT_EQ("tap done", a.command("ui tap " + list + " 40 8", "tap"));
  EXPECT_EQ("text &Remove", a.command("ui text " + browser + " 1193", "text"));
  a.send("ui click " + browser + " 1193");
  const std::string question = waitForBox(a, "Remove Certificate|");
  ASSERT_FALSE(question.empty()) << a.transcript() << a.errors();
  EXPECT_NE(std::string::npos, question.find("the certificate of Bruno?")) << question;
  EXPECT_EQ("click done", a.command("ui click " + DeviceHost::split(question, ' ')[1] + " 6", "click")); // Yes
  const std::string notice = waitForBox(a, "Authentication Status|");
  ASSERT_FALSE(notice.empty()) << a.transcript() << a.errors();
  EXPECT_NE(std::string::npos, notice.find("|^b^BBruno^B^b will remain authenticated until ")) << notice;
  EXPECT_EQ("click done", a.command("ui click " + DeviceHost::split(notice, ' ')[1] + " 1", "click")); // OK
  EXPECT_NE(std::string::npos, b.command("mms getTrustedCertificateInfos", "mms getTrustedCertificateInfos").find(" 1 "))
      << "B keeps A's certificate";
}

// After an authentication B leaves; removing its certificate then tells nothing (B will
// authenticate again when it comes back), and the browser's list is empty.
TEST_F(HandheldSecurity, AnOfflinePeersCertificateRemovedWithoutNotice) {
  DeviceHost &a = secureHandheld("Alma");
  DeviceHost &b = device(1, "Bruno", {});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  const std::string atB = acceptedFromB(a, b, huid);
  ASSERT_FALSE(atB.empty()) << a.transcript() << a.errors() << "\n--- B\n" << b.transcript();
  const std::vector<std::string> keyWords = waitForPrompt(a, 8);
  ASSERT_EQ(8u, keyWords.size()) << a.transcript();
  EXPECT_EQ("click done", a.command("ui click " + keyWords[1] + " 1", "click"));
  EXPECT_EQ("mms controlAuthentication 0x00000000",
            b.command("mms controlAuthentication " + atB + " 4 0", "mms controlAuthentication"));
  const std::vector<std::string> success = waitForPrompt(a, 11);
  ASSERT_FALSE(success.empty()) << a.transcript() << a.errors();
  EXPECT_EQ("click done", a.command("ui click " + success[1] + " 1", "click"));
  size_t from = a.lineCount();
  EXPECT_EQ("mms deactivate 0x00000000", b.command("mms deactivate", "mms deactivate"));
  ASSERT_TRUE(userArrives(a, "Bruno", 2, from)) << a.transcript();

  EXPECT_EQ("view done", a.command("ui view 4", "view"));
  const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
  ASSERT_FALSE(frameLines.empty()) << a.transcript();
  const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
  const std::string browser = a.command("ui control " + frame + " 1007", "control").substr(8);
  const std::string list = a.command("ui control " + frame + " 1007 1001", "control").substr(8);
  ASSERT_NE("none", list);
  EXPECT_EQ("click done", a.command("ui click " + browser + " 1191", "click"));
  EXPECT_EQ("tap done", a.command("ui tap " + list + " 40 8", "tap"));
  from = a.lineCount();
  a.send("ui click " + browser + " 1193");
  const std::string question = waitForBox(a, "Remove Certificate|");
  ASSERT_FALSE(question.empty()) << a.transcript() << a.errors();
  a.send("ui click " + DeviceHost::split(question, ' ')[1] + " 6");
  // the Yes, then the Remove button's own click once the removal is over
  size_t clicks = 0;
  EXPECT_TRUE(a.waitFor([&](const std::string &line) { return line == "click done" && ++clicks == 2; },
                        DeviceHost::WAIT_LIMIT, from))
      << a.transcript();
  from = a.lineCount();
  a.send("ui boxes");
  a.send("ui rows " + browser + " 1001");
  ASSERT_TRUE(a.waitFor([](const std::string &line) { return line == "rows done"; }, DeviceHost::WAIT_LIMIT, from));
  for (size_t i = from; i < a.lines().size(); ++i) {
    EXPECT_NE(0u, a.lines()[i].rfind("msgbox ", 0)) << "no notice: " << a.lines()[i];
    EXPECT_NE(0u, a.lines()[i].rfind("row ", 0)) << a.lines()[i];
  }
}

// B leaves while A's key-word prompt is open: the prompt gives way to the one of the status the
// service reports (the peer went offline), and nothing waits for B.
TEST_F(HandheldSecurity, APeerLeavingDuringTheKeyWordPromptEndsIt) {
  DeviceHost &a = secureHandheld("Alma");
  DeviceHost &b = device(1, "Bruno", {});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  ASSERT_FALSE(acceptedFromB(a, b, huid).empty()) << a.transcript() << a.errors() << "\n--- B\n" << b.transcript();
  ASSERT_EQ(8u, waitForPrompt(a, 8).size()) << a.transcript();
  EXPECT_EQ("mms deactivate 0x00000000", b.command("mms deactivate", "mms deactivate"));
  const std::vector<std::string> offline = waitForPrompt(a, 13); // AuthPeerOffline
  ASSERT_FALSE(offline.empty()) << a.transcript() << a.errors();
  EXPECT_NE(std::string::npos, offline[7].find("^b^BBruno^B^b")) << offline[7];
  const size_t from = a.lineCount();
  a.send("ui prompts");
  ASSERT_TRUE(a.waitFor([](const std::string &line) { return line == "prompts done"; }, DeviceHost::WAIT_LIMIT, from));
  for (size_t i = from; i < a.lines().size(); ++i) EXPECT_EQ(std::string::npos, a.lines()[i].find(" 8 ")) << a.lines()[i];
}
#endif

#ifdef CE_COMMANDS_HOST_PROGRAM
// Discovery off on both devices (no datagrams: neither announces itself nor hears the other).
// A runs the frame's real commands with remote connect on and reaches B only by the address
// typed into Add Remote User.
class HandheldRemoteConnect : public HandheldWithPeers {
protected:
  HandheldRemoteConnect() {
    m_preferences = {"VREN/IAmHereEnabled=0", "VREN/MulticastEnabled=0", "VREN/BroadcastEnabled=0"};
  }

  DeviceHost &remoteConnectHandheld() {
    DeviceHost::Options options = testsupport::ceHostOptions({m_bridge.device(0), {}, {}});
    options.program = CE_COMMANDS_HOST_PROGRAM;
    options.programName = "marvane_ce_commands_host";
    options.installFiles = {{"marvane.ini", "[General]\nDFE=1\n[/General]\n[VREN]\nIAmHereEnabled=0\n"
                                            "MulticastEnabled=0\nBroadcastEnabled=0\n[/VREN]\n"}};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }

  // Manage > Add Remote Device on A's frame, the address typed and OK pressed; false when a step
  // failed.
  static bool addRemoteDevice(DeviceHost &a, const std::string &address) {
    const std::string frame = testsupport::windowHandle(a, "Marvane");
    if (frame.empty()) return false;
    const size_t from = a.lineCount();
    a.send("ui click " + frame + " 10087"); // answers once the dialog has closed
    const std::string dialog = testsupport::windowHandle(a, "Add Remote User");
    if (dialog.empty()) return false;
    return a.command("ui type " + dialog + " 1017 " + address, "type") == "type done" &&
           a.command("ui click " + dialog + " 1", "click") == "click done" &&
           a.waitFor([](const std::string &line) { return line == "click command"; }, DeviceHost::WAIT_LIMIT, from);
  }

  // The client's open boxes as "ui boxes" lists them (for a failure's message).
  static std::string openBoxes(DeviceHost &a) {
    const size_t from = a.lineCount();
    a.send("ui boxes");
    a.waitFor([](const std::string &line) { return line == "boxes done"; }, DeviceHost::WAIT_LIMIT, from);
    std::string text = "open boxes:\n";
    const std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size() && lines[i] != "boxes done"; ++i) text += lines[i] + "\n";
    return text;
  }

  // The open box of the client that shows `text`: its handle; empty when none came.
  static std::string boxShowing(DeviceHost &a, const std::string &text) {
    std::string handle;
    a.until([&] {
      const size_t from = a.lineCount();
      a.send("ui boxes");
      a.waitFor([](const std::string &line) { return line == "boxes done"; }, DeviceHost::WAIT_LIMIT, from);
      const std::vector<std::string> lines = a.lines();
      for (size_t i = from; i < lines.size() && lines[i] != "boxes done"; ++i)
        if (lines[i].rfind("msgbox ", 0) == 0 && lines[i].size() > text.size() &&
            lines[i].compare(lines[i].size() - text.size() - 1, std::string::npos, "|" + text) == 0)
          handle = DeviceHost::split(lines[i], ' ')[1];
      return !handle.empty();
    });
    return handle;
  }
};

// B is found by its address and appears in A's list; without the address it never would. The
// address is typed as soon as A's frame is up, often before A's membership service is activated
// (at the frame's first idle moment): it has to wait for networking, not be lost.
TEST_F(HandheldRemoteConnect, ADeviceAddedByItsAddressAppearsInTheList) {
  DeviceHost &a = remoteConnectHandheld();
  DeviceHost &b = device(1, "Bert", {});
  // B's presence started without datagrams: it takes connections from now on
  ASSERT_EQ(0u, b.command("announce", "announced").rfind("announced 0", 0)) << b.transcript();
  ASSERT_TRUE(addRemoteDevice(a, testsupport::NetnsBridge::address(1))) << a.transcript() << a.errors();
  EXPECT_TRUE(userArrives(a, "Bert", 3)) << b.command("peers", "peers") << "\n" << a.transcript() << a.errors() << openBoxes(a) << "\n--- B\n"
                                         << b.transcript() << b.errors();
}

// An address where no device answers: the connection fails and A says so in its box.
TEST_F(HandheldRemoteConnect, AnUnusedAddressShowsTheConnectionFailure) {
  DeviceHost &a = remoteConnectHandheld();
  device(1, "Bert", {});
  ASSERT_TRUE(addRemoteDevice(a, "10.77.0.200")) << a.transcript() << a.errors();
  const std::string box = boxShowing(a, "Can not connect to remote IP Address.");
  ASSERT_FALSE(box.empty()) << a.transcript() << a.errors();
  EXPECT_EQ("click done", a.command("ui click " + box + " 1", "click"));
  for (const std::string &line : a.lines()) EXPECT_EQ(std::string::npos, line.find(" name=Bert")) << line;
}
#endif

// ---- the handheld as its user works it, with the stylus

// The file of that name anywhere below the folder; empty when there is none.
std::filesystem::path fileBelow(const std::filesystem::path &folder, const std::string &name) {
  std::error_code error;
  for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
       !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
    if (entry->is_regular_file() && entry->path().filename() == name) return entry->path();
  return {};
}

std::string bytesOf(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// B offers a file and A's user answers on the offer's band with the stylus: a tap on Accept
// takes it, and its bytes land in A's received files in the documents folder, which here lies
// apart from the device's home as the launcher keeps the user's own documents; B's next offer,
// answered by a tap on Decline, ends at B and nothing of it arrives.
TEST_F(HandheldWithPeers, FileOffersAnsweredByTapsOnTheBandsButtons) {
  testsupport::TempDir documents;
  DeviceHost &a = handheld({}, {"MARVANE_DOCUMENTS_DIR=" + documents.str()});
  DeviceHost &b = device(1, "Bruno", {"fts create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string huid = handheldOnB(b);
  ASSERT_FALSE(huid.empty()) << b.transcript();
  const std::filesystem::path files = b.home() / "outgoing";
  std::filesystem::create_directories(files);
  std::string bytes(50000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 + 1);
  std::ofstream(files / "taken.bin", std::ios::binary) << bytes;
  std::ofstream(files / "refused.bin", std::ios::binary) << "refused";
  auto offer = [&](const std::string &name) {
    const std::string sent = b.command("fts send " + huid + " " + (files / name).string(), "fts send");
    EXPECT_EQ(0u, sent.find("fts send 0x00000000 handle=")) << sent << b.transcript();
    return sent.substr(sent.find('=') + 1);
  };
  auto endsAtB = [&](const std::string &handle) {
    return b.waitFor([&](const std::string &line) {
      const std::vector<std::string> words = DeviceHost::split(line, ' ');
      return line.rfind("fts event update " + handle + " ", 0) == 0 && words.size() > 7 && words[7] == "10";
    });
  };

  const std::string taken = offer("taken.bin");
  std::string pager = waitForCePager(a, 0);
  ASSERT_FALSE(pager.empty()) << a.transcript() << a.errors();
  EXPECT_EQ("tap done", tapOn(a, DeviceHost::split(pager, ' ')[3], 1050)); // Accept
  EXPECT_TRUE(endsAtB(taken)) << b.transcript();
  std::filesystem::path arrived;
  EXPECT_TRUE(a.until([&] {
    arrived = fileBelow(documents.path(), "taken.bin");
    return !arrived.empty() && std::filesystem::file_size(arrived) == bytes.size();
  })) << a.transcript();
  EXPECT_EQ(bytes, bytesOf(arrived));
  for (const auto &part : std::filesystem::relative(arrived, documents.path()))
    EXPECT_NE('.', part.string().front()) << "a hidden folder on the way: " << arrived;
  EXPECT_TRUE(waitForCePager(a, 0, false).empty());

  const std::string refused = offer("refused.bin");
  pager = waitForCePager(a, 0);
  ASSERT_FALSE(pager.empty()) << a.transcript() << a.errors();
  EXPECT_EQ("tap done", tapOn(a, DeviceHost::split(pager, ' ')[3], 1051)); // Decline
  EXPECT_TRUE(endsAtB(refused)) << b.transcript();
  EXPECT_TRUE(waitForCePager(a, 0, false).empty());
  EXPECT_TRUE(fileBelow(documents.path(), "refused.bin").empty());
  EXPECT_TRUE(fileBelow(a.home(), "refused.bin").empty());
}

#if defined(CE_FULL_HOST_PROGRAM) && defined(CE_SECURE_HOST_PROGRAM)
// The handheld as the program has it: the real security windows with the frame's own settings,
// commands and menus, on a fresh home, so that its start asks for the certificate's details.
class HandheldInUse : public HandheldSecurity {
protected:
  DeviceHost &freshHandheld(int index) {
    DeviceHost::Options options = testsupport::ceHostOptions({m_bridge.device(index), {}, "provider"});
    options.program = CE_FULL_HOST_PROGRAM;
    options.programName = "marvane_ce_full_host";
    // an e-mail address, which My Info (the Options sheet's first page) asks for before it is left
    options.installFiles = {{"marvane.ini", "[MMS]\nEmail Address=user@example.org\n[/MMS]\n"}};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }



  static bool menusClosed(DeviceHost &a) {
    return a.until([&] { return menuItems(a).empty(); });
  }

  // The texts of the rows of a list of the client.
  static std::vector<std::string> rowsOf(DeviceHost &a, const std::string &list) {
    const size_t from = a.lineCount();
    a.send("ui rows " + list + " 0");
    std::vector<std::string> rows;
    if (!a.waitFor([](const std::string &line) { return line == "rows done"; }, DeviceHost::WAIT_LIMIT, from))
      return rows;
    const std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size() && lines[i] != "rows done"; ++i)
      if (lines[i].rfind("row ", 0) == 0) rows.push_back(lines[i].substr(4, lines[i].find(" | ") - 4));
    return rows;
  }
};

// The account's full name (the first field of its passwd entry's comment), else its login name.
std::string accountName() {
  const passwd *me = getpwuid(geteuid());
  if (me == nullptr) return {};
  const std::string comment = me->pw_gecos != nullptr ? me->pw_gecos : "";
  const std::string full = comment.substr(0, comment.find(','));
  return full.find_first_not_of(' ') == std::string::npos ? me->pw_name : full;
}

// A fresh handheld asks for the certificate's details at its first start and proposes the
// account's name; the name typed there is the name a peer lists.
// Then, by taps alone: Manage > Options... opens My Info with the input panel up; the e-mail
// address typed on the panel, its '@' and '.' from the symbols page, passes My Info's check and
// the Security page shows with the panel up for its time-out; the sheet's OK saves the address,
// and the peer reads it in A's record.
TEST_F(HandheldInUse, TheNameTypedAtTheFirstStartIsTheNameThePeerLists) {
  DeviceHost &a = freshHandheld(0);
  const std::string proposed = answerFirstStart(a, "Åsa Lindqvist");
  ASSERT_FALSE(proposed.empty()) << a.transcript() << a.errors();
  EXPECT_EQ(accountName(), proposed);
  DeviceHost &b = device(1, "Bruno", {});
  std::string update;
  EXPECT_TRUE(b.waitFor([&](const std::string &line) {
    update = line;
    return line.rfind("mms event update ", 0) == 0 && DeviceHost::field(line, "device") == "1" &&
           endsWith(line, " name=Åsa Lindqvist");
  })) << b.transcript() << "\n--- A\n" << a.transcript();
  const std::string asa = DeviceHost::split(update, ' ').at(3);

  const char *shotsDir = std::getenv("MARVANE_SHOTS_DIR");
  const std::string shots = shotsDir != nullptr ? shotsDir : "";
  ASSERT_EQ("tap done", tapBar(a, "Manage")) << a.transcript();
  ASSERT_EQ("tap done", tapMenu(a, "Options..."));
  const std::string sheet = testsupport::windowHandle(a, "Options");
  ASSERT_FALSE(sheet.empty()) << a.transcript() << a.errors();
  EXPECT_TRUE(a.until([&] { return a.command("ui sip", "sip") == "sip up"; })) << "My Info raised no panel";
  // the stylus at the end of the address's field, where the old address is taken back; the taps
  // go to the screen's points, given through the frame's client area
  const std::string frame = testsupport::windowHandle(a, "Marvane");
  const int frameTop = 26;
  const std::vector<std::string> field = DeviceHost::split(a.command("ui rect " + sheet + " 1007", "rect"), ' ');
  ASSERT_EQ(6u, field.size());
  EXPECT_EQ("tap done", a.command("ui tap " + frame + " " + std::to_string(std::stoi(field[3]) - 4) + " " +
                                      std::to_string(std::stoi(field[2]) + 6 - frameTop),
                                  "tap"));
  ASSERT_TRUE(testsupport::typeOnPanel(a, frame, frameTop, std::string(16, '\b') + "asa.l@mail.example"));
  EXPECT_TRUE(a.until([&] { return a.command("ui text " + sheet + " 1007", "text") == "text asa.l@mail.example"; }))
      << a.command("ui text " + sheet + " 1007", "text");
  if (!shots.empty()) {
    const std::string symbols = "ui tap " + frame + " 162 " + std::to_string(320 - 26 - 10 - frameTop);
    a.command(symbols, "tap");
    screenWhen(a, shots + "/hh-panel-symbols.png");
    a.command(symbols, "tap");
  }

  // the Security page's tab, the row scrolled to it first where it lies beyond the arrows
  for (int taps = 0; taps < 10; ++taps) {
    const std::vector<std::string> tab = DeviceHost::split(a.command("ui tab " + sheet + " Security", "tab"), ' ');
    ASSERT_GE(tab.size(), 4u) << "no Security page";
    const bool scroll = tab[1] == "scroll";
    const size_t at = scroll ? 2 : 1;
    EXPECT_EQ("tap done", a.command("ui tap " + tab[at] + " " + tab[at + 1] + " " + tab[at + 2], "tap"));
    if (!scroll) break;
  }
  EXPECT_TRUE(a.until([&] { return a.command("ui text " + sheet + " 1190", "text") != "text none"; }))
      << "the tap showed no Security page";
  EXPECT_TRUE(a.until([&] { return a.command("ui sip", "sip") == "sip up"; })) << "Security raised no panel";
  if (!shots.empty()) screenWhen(a, shots + "/hh-security-after-myinfo.png");

  EXPECT_EQ("tap done", tapOn(a, sheet, 1)); // OK
  EXPECT_TRUE(a.until([&] {
    const std::vector<std::string> lines = testsupport::windowLines(a, "Options");
    return !lines.empty() && lines.front() == "window none";
  })) << "the ok box left the sheet open";
  std::string record;
  EXPECT_TRUE(b.until([&] {
    record = b.command("mms getRemoteUserInfo " + asa, "mms getRemoteUserInfo");
    return record.find(" email=asa.l@mail.example ") != std::string::npos;
  })) << record;
}

// A's user sets the request time-out on Options > Security, chooses Bruno, not authenticated,
// with the stylus and taps Tools > Send Files: "Authentication Required" asks, and a tap on Yes
// starts the authentication. A waits for Bruno's answer, and Bruno's request band counts down
// the time-out A's user set.
TEST_F(HandheldInUse, AuthenticationRequiredYesReachesThePeersRequestWithThisDevicesTimeOut) {
  DeviceHost &a = freshHandheld(0);
  ASSERT_FALSE(answerFirstStart(a, "Alma").empty()) << a.transcript() << a.errors();
  DeviceHost &b = freshHandheld(1);
  ASSERT_FALSE(answerFirstStart(b, "Bruno").empty()) << b.transcript() << b.errors();
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::string frame = testsupport::windowHandle(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();

  // Options..., the Security page, 45 seconds, OK
  a.send("ui click " + frame + " 10007");
  const std::string sheet = testsupport::windowHandle(a, "Options");
  ASSERT_FALSE(sheet.empty()) << a.transcript() << a.errors();
  EXPECT_EQ("page done", a.command("ui page " + sheet + " Security", "page"));
  EXPECT_EQ("type done", a.command("ui type " + sheet + " 1190 " + std::string(8, '\b') + "45", "type"));
  a.send("ui click " + sheet + " 1");
  EXPECT_TRUE(a.until([&] {
    const std::vector<std::string> lines = testsupport::windowLines(a, "Options");
    return !lines.empty() && lines.front() == "window none";
  })) << a.transcript();

  const std::string list = a.command("ui control " + frame + " 1001 1000", "control").substr(8);
  EXPECT_EQ("tap done", a.command("ui tap " + list + " 40 8", "tap"));
  ASSERT_EQ("tap done", tapBar(a, "Tools"));
  ASSERT_EQ("tap done", tapMenu(a, "Send Files"));
  const std::string question = waitForBox(a, "Authentication Required|");
  ASSERT_FALSE(question.empty()) << a.transcript() << a.errors();
  EXPECT_NE(std::string::npos, question.find("authenticate with ^b^BBruno^B^b.")) << question;
  EXPECT_EQ("tap done", tapOn(a, DeviceHost::split(question, ' ')[1], 6)); // Yes

  EXPECT_FALSE(waitForPrompt(a, 0).empty()) << "A waits for Bruno\n" << a.transcript() << a.errors();
  const std::string request = waitForCePager(b, 18);
  ASSERT_FALSE(request.empty()) << b.transcript() << b.errors() << "\n--- A\n" << a.transcript();
  EXPECT_NE(std::string::npos, request.find("^b^BAlma^B^b wishes to authenticate with you.")) << request;
  EXPECT_EQ("45", DeviceHost::split(request, ' ')[5]) << request;
}

// The menus with the stylus: a tap on Filters, a submenu's title, opens the filter menu; while a
// menu is open a tap on another title of the command bar opens that one instead. Groups > Create
// Group, offered outside group mode too, makes a group and starts its name's edit; chosen with a
// tap, Rename Group edits its name again and Delete Group, answered Yes on its band, deletes it.
TEST_F(HandheldInUse, TheMenusByTapsAndAGroupCreatedRenamedAndDeleted) {
  DeviceHost &a = freshHandheld(0);
  ASSERT_FALSE(answerFirstStart(a, "Alma").empty()) << a.transcript() << a.errors();
  const std::string frame = testsupport::windowHandle(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();

  ASSERT_EQ("tap done", tapBar(a, "Manage")) << a.transcript();
  ASSERT_EQ("tap done", tapMenu(a, "Filters"));
  EXPECT_FALSE(menuItem(a, "(No Filter)").empty()) << "the tap on Filters opened no menu";
  ASSERT_EQ("tap done", tapBar(a, "Help"));
  EXPECT_FALSE(menuItem(a, "Quick Reference").empty()) << "the tap on Help opened no menu";
  for (const std::vector<std::string> &item : menuItems(a)) EXPECT_NE("Filters", item[4]) << "Manage stayed open";
  EXPECT_EQ("tap done", a.command("ui tap " + frame + " 120 60", "tap"));
  EXPECT_TRUE(menusClosed(a));

  const std::string groups = a.command("ui control " + frame + " 1001 1032", "control").substr(8);
  auto groupMenu = [&](const std::string &command) {
    EXPECT_EQ("tap done", tapBar(a, "Manage"));
    EXPECT_EQ("tap done", tapMenu(a, "Groups"));
    const std::vector<std::string> item = menuItem(a, command);
    EXPECT_FALSE(item.empty()) << command;
    EXPECT_EQ("1", item.empty() ? "" : item[3]) << command << " greyed";
    return tapMenu(a, command);
  };
  // the edit in place of the name, once the command has opened it
  auto nameEdit = [&] {
    std::string edit;
    a.until([&] {
      edit = a.command("ui control " + groups + " 1000", "control").substr(8);
      return edit != "none";
    });
    return edit;
  };
  ASSERT_EQ("tap done", groupMenu("Create Group"));
  EXPECT_TRUE(a.until([&] { return rowsOf(a, groups) == std::vector<std::string>{"Untitled"}; })) << a.transcript();
  ASSERT_NE("none", nameEdit()) << a.transcript();
  // the name's edit ended by a tap on the list below the row; the group chosen with a tap on its
  // row
  const std::string belowTheRow = " 40 60";
  EXPECT_EQ("tap done", a.command("ui tap " + groups + belowTheRow, "tap"));
  EXPECT_TRUE(a.until([&] { return rowsOf(a, groups) == std::vector<std::string>{"Untitled"}; })) << a.transcript();
  EXPECT_EQ("taprow done", a.command("ui taprow " + groups + " 0", "taprow"));
  ASSERT_EQ("tap done", groupMenu("Rename Group"));
  const std::string edit = nameEdit();
  ASSERT_NE("none", edit) << a.transcript();
  EXPECT_EQ("type done", a.command("ui type " + edit + " 0 " + std::string(8, '\b') + "Friends", "type"));
  EXPECT_EQ("tap done", a.command("ui tap " + groups + belowTheRow, "tap"));
  EXPECT_TRUE(a.until([&] { return rowsOf(a, groups) == std::vector<std::string>{"Friends"}; })) << a.transcript();

  EXPECT_EQ("taprow done", a.command("ui taprow " + groups + " 0", "taprow"));
  ASSERT_EQ("tap done", groupMenu("Delete Group"));
  const std::string question = waitForCePager(a, 15);
  ASSERT_FALSE(question.empty()) << a.transcript();
  EXPECT_NE(std::string::npos, question.find("delete the ^b^BFriends^B^b group?")) << question;
  EXPECT_EQ("tap done", tapOn(a, DeviceHost::split(question, ' ')[3], 1053)); // Yes
  EXPECT_TRUE(a.until([&] { return rowsOf(a, groups).empty(); })) << a.transcript();
}

// By taps alone: Groups > Create Group opens the new group's name for editing with the input
// panel up; the name typed on the panel (its first key replacing the proposed name) and the
// panel's Enter end the edit, and the group keeps that name.
TEST_F(HandheldInUse, AGroupNamedOnThePanelAndFinishedWithItsEnter) {
  DeviceHost &a = freshHandheld(0);
  ASSERT_FALSE(answerFirstStart(a, "Alma").empty()) << a.transcript() << a.errors();
  const std::string frame = testsupport::windowHandle(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();
  const std::string groups = a.command("ui control " + frame + " 1001 1032", "control").substr(8);
  ASSERT_EQ("tap done", tapBar(a, "Manage")) << a.transcript();
  ASSERT_EQ("tap done", tapMenu(a, "Groups"));
  ASSERT_EQ("tap done", tapMenu(a, "Create Group"));
  std::string edit;
  ASSERT_TRUE(a.until([&] {
    edit = a.command("ui control " + groups + " 1000", "control").substr(8);
    return edit != "none";
  })) << a.transcript();
  EXPECT_TRUE(a.until([&] { return a.command("ui sip", "sip") == "sip up"; })) << "no panel for the name";
  const int frameTop = 26;
  ASSERT_TRUE(testsupport::typeOnPanel(a, frame, frameTop, "friends"));
  EXPECT_TRUE(a.until([&] { return a.command("ui text " + edit + " 0", "text") == "text friends"; }))
      << a.command("ui text " + edit + " 0", "text");
  ASSERT_TRUE(testsupport::typeOnPanel(a, frame, frameTop, "\r"));
  EXPECT_TRUE(a.until([&] { return a.command("ui control " + groups + " 1000", "control") == "control none"; }))
      << "Enter left the edit open";
  EXPECT_TRUE(a.until([&] { return rowsOf(a, groups) == std::vector<std::string>{"friends"}; }))
      << ::testing::PrintToString(rowsOf(a, groups)) << a.transcript();
}
#endif

#ifdef CE_COMMANDS_HOST_PROGRAM
// Pictures and figures taken on request (scripts/handheld-screens.sh), not on every run: the
// handheld's screen with a peer in its list, a file offer's band, a chat and the Options sheet
// into $MARVANE_SHOTS_DIR, and, with MARVANE_IDLE_SECONDS, the handheld's processor share while
// it idles beside one peer.
class HandheldScreens : public HandheldWithPeers {
protected:
  DeviceHost &commandsHandheld() {
    DeviceHost::Options options = testsupport::ceHostOptions({m_bridge.device(0), {}, {}});
    options.program = CE_COMMANDS_HOST_PROGRAM;
    options.programName = "marvane_ce_commands_host";
    options.installFiles = {{"marvane.ini", "[MMS]\nFriendly Name=Alma\nEmail Address=alma@example.org\n[/MMS]\n"}};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }
  // The screen once two pictures in a row agree, saved as <name>.png in the folder.
  static void shoot(DeviceHost &a, const std::filesystem::path &folder, const std::string &name) {
    const std::string file = (folder / (name + ".png")).string();
    const uihost::Image shown = screenWhen(a, file);
    EXPECT_EQ(240, shown.width) << name;
  }
};

TEST_F(HandheldScreens, TheMainWindowAnOffersBandAChatAndOptions) {
  const char *folder = std::getenv("MARVANE_SHOTS_DIR");
  if (folder == nullptr || *folder == 0) GTEST_SKIP() << "pictures only when MARVANE_SHOTS_DIR names their folder";
  const std::filesystem::path shots(folder);
  std::filesystem::create_directories(shots);
  DeviceHost &a = commandsHandheld();
  DeviceHost &b = device(1, "Bruno", {"fts create", "chs create"});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  const std::vector<std::string> frameLines = testsupport::windowLines(a, "Marvane");
  ASSERT_FALSE(frameLines.empty()) << a.transcript();
  const std::string frame = DeviceHost::split(frameLines.front(), ' ').at(1);
  shoot(a, shots, "handheld-main-with-peer");

  const std::string huid = handheldOnB(b);
  const std::filesystem::path files = b.home() / "outgoing";
  std::filesystem::create_directories(files);
  std::ofstream(files / "report.pdf", std::ios::binary) << std::string(20000, 'r');
  b.command("fts send " + huid + " " + (files / "report.pdf").string(), "fts send");
  const std::string offer = waitForCePager(a, 0);
  ASSERT_FALSE(offer.empty()) << a.transcript();
  shoot(a, shots, "handheld-file-offer-band");
  tapOn(a, DeviceHost::split(offer, ' ')[3], 1051);
  waitForCePager(a, 0, false);

  const std::string list = a.command("ui control " + frame + " 1001 1000", "control").substr(8);
  a.command("ui tap " + list + " 40 8", "tap");
  a.send("ui click " + frame + " 10009"); // Tools > Chat, which first asks for a subject
  std::string subject;
  a.until([&] {
    const std::string active = a.command("ui active", "active");
    subject = active != "active " + frame && active != "active none" ? active.substr(7) : std::string();
    return !subject.empty();
  });
  a.command("ui type " + subject + " 1213 Plans for Friday", "type");
  shoot(a, shots, "handheld-chat-subject");
  a.send("ui click " + subject + " 1");
  a.until([&] { return a.command("ui active", "active") == "active " + frame; });
  a.command("ui sip down", "sip");
  shoot(a, shots, "handheld-chat");

  a.send("ui click " + frame + " 10007"); // Options...
  a.until([&] {
    const std::vector<std::string> lines = testsupport::windowLines(a, "Options");
    return !lines.empty() && lines.front() != "window none";
  });
  shoot(a, shots, "handheld-options");
}

// The share of one processor the handheld took while it idled beside one peer, from its own
// /proc entry, with the machine's load beside it.
TEST_F(HandheldScreens, TheIdleProcessorShareBesideOnePeer) {
  const char *seconds = std::getenv("MARVANE_IDLE_SECONDS");
  if (seconds == nullptr || std::atoi(seconds) <= 0) GTEST_SKIP() << "measured only when MARVANE_IDLE_SECONDS is set";
  DeviceHost &a = handheld();
  device(1, "Bruno", {});
  ASSERT_TRUE(userArrives(a, "Bruno", 3)) << a.transcript() << a.errors();
  auto ticks = [&] {
    std::ifstream in("/proc/" + std::to_string(a.pid()) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long used = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
      if (index == 14 || index == 15) used += std::atoll(field.c_str()); // utime, stime
    return used;
  };
  auto load = [] {
    std::ifstream in("/proc/loadavg");
    std::string text;
    std::getline(in, text);
    return text;
  };
  const long long before = ticks();
  const std::string loadBefore = load();
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(seconds)));
  const long long used = ticks() - before;
  const double share = 100.0 * double(used) / double(sysconf(_SC_CLK_TCK)) / std::atof(seconds);
  std::printf("handheld idle beside one peer: %lld ticks in %s s = %.2f %% of one processor; load %s -> %s\n", used,
              seconds, share, loadBefore.c_str(), load().c_str());
  EXPECT_GE(used, 0);
}
#endif

#ifdef ENGINE_HOST_PROGRAM
class HandheldBesideTheDesktop : public HandheldWithPeers {};

// The desktop client's main window lists the handheld, online, as a handheld device.
TEST_F(HandheldBesideTheDesktop, TheDesktopListsTheHandheldAsAHandheld) {
  DeviceHost &a = handheld();
  testsupport::EngineHostOptions options;
  options.netns = m_bridge.device(1);
  options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Carla"};
  m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
  DeviceHost &c = *m_hosts.back();
  ASSERT_TRUE(c.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << c.transcript() << c.errors();
  const std::string handheldDevice = "1"; // the membership service's handheld device type
  EXPECT_TRUE(c.waitFor([&](const std::string &line) {
    return line.rfind("gui CfrmMain row id=", 0) == 0 && DeviceHost::field(line, "status") == "3" &&
           DeviceHost::field(line, "device") == handheldDevice;
  })) << c.transcript() << "\n--- A\n" << a.transcript();
}
#endif

} // namespace
