// The handheld client through a busy hour: the handheld (the handheld host with the product's
// frame, commands, windows and services, offscreen) in a network namespace of its own, a peer
// (a device host) in another. The peer sends MARVANE_BENCH_NOTES sticky notes (default 1,000),
// invites to MARVANE_BENCH_CHATS chats (default 100, five lines each way) and offers
// MARVANE_BENCH_FILES files (default 50, 50 kB each); the user closes every note's pager, accepts
// every chat on its pager, answers in it and leaves it, and accepts every file, all with the
// stylus. Prints the client's resident memory after start, after the notes, after the hour and
// after MARVANE_BENCH_IDLE seconds of idling (default 60), each as a share of the first beside
// its goal. The host's clock moves a second for every second the user leaves it alone. With
// MARVANE_BENCH_HEAPTRACK=<file> heaptrack records the client's heap from after start to the end.
// Needs root; never run by the tests.
#include "CeHost.h"
#include "CeStylus.h"
#include "OutsideBench.h"
#include "ServiceDevices.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using benchsupport::anonymousKb;
using benchsupport::residentKb;
using benchsupport::setting;
using testsupport::DeviceHost;
using testsupport::tapOn;
using testsupport::waitForCePager;

const int kNotes = setting("MARVANE_BENCH_NOTES", 1000);
const int kChats = setting("MARVANE_BENCH_CHATS", 100);
const int kFiles = setting("MARVANE_BENCH_FILES", 50);
const int kIdleSeconds = setting("MARVANE_BENCH_IDLE", 60);
const int kLinesPerChat = 5;
const size_t kFileBytes = 50000;

// The pagers' buttons, and the chat page's controls.
constexpr int kAccept = 1050, kCloseNote = 1056;
constexpr int kChatPane = 1002, kChatInput = 1002, kChatSend = 1014, kLeaveChat = 1016;

double secondsSince(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

class HandheldBusyHour : public testsupport::ServiceDevices {
protected:
  HandheldBusyHour() : ServiceDevices(2) {}

  DeviceHost &handheld() {
    DeviceHost::Options options = testsupport::ceHostOptions(
        {m_bridge.device(0), {"MARVANE_DOCUMENTS_DIR=" + m_documents.str()}, {}});
    options.installFiles = {{"marvane.ini", "[MMS]\nFriendly Name=Alma\n[/MMS]\n"}};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("started")) << a.transcript() << a.errors();
    return a;
  }

  // The user leaves the handheld alone that long: its clock moves a second each second.
  static void leaveAlone(DeviceHost &a, int seconds) {
    for (int second = 0; second < seconds; ++second) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      a.command("clock 1000", "clock");
    }
  }

  // The tap with the stylus near a button's left end, where the input panel never covers it.
  static std::string tapButton(DeviceHost &a, const std::string &window, int id) {
    const std::string button = a.command("ui control " + window + " " + std::to_string(id), "control").substr(8);
    return a.command("ui tap " + button + " 5 9", "tap");
  }

  // Whether the chat page shows that line of its transcript.
  static bool pageShows(DeviceHost &a, const std::string &pane, const std::string &line) {
    for (const std::string &shown : a.answerLines("ui transcript " + pane, "transcript done"))
      if (shown.rfind("shown " + line, 0) == 0) return true;
    return false;
  }

  // Whether the handheld's transfer status page holds no line.
  static bool noTransfers(DeviceHost &a) {
    const size_t answered = a.count("transfers done");
    for (const std::string &line : a.answerLines("transfers", "transfers done"))
      if (line.rfind("transfer ", 0) == 0) return false;
    // an answer that never ended is no empty page
    return a.count("transfers done") > answered;
  }

  void screenshot(DeviceHost &a, const std::string &name) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    EXPECT_EQ("screen saved", a.command("ui screen " SCREENSHOT_DIR "/" + name + ".png", "screen"));
  }

  testsupport::TempDir m_documents;
};

TEST_F(HandheldBusyHour, MemoryAfterNotesChatsAndFilesComesBackToTheFigureAfterStart) {
  DeviceHost &a = handheld();
  DeviceHost &b = device(1, "Bruno", {"ims create", "chs create", "fts create"});
  const std::string alma = huidOf(b, "Alma");
  ASSERT_FALSE(alma.empty()) << b.transcript();
  const std::string frame = testsupport::windowHandle(a, "Marvane");
  ASSERT_FALSE(frame.empty()) << a.transcript();
  const pid_t pid = a.pid();

  // After start: the frame with its peer listed, settled.
  leaveAlone(a, 10);
  const long started = residentKb(pid), startedAnonymous = anonymousKb(pid);
  benchsupport::ToolRecording heap = benchsupport::recordHeap(pid);
  const auto busyBegins = std::chrono::steady_clock::now();

  for (int note = 1; note <= kNotes; ++note) {
    ASSERT_EQ("ims sendInstantMsg 0x00000000",
              b.command("ims sendInstantMsg " + alma + " - - Note " + std::to_string(note) +
                            ": the minutes of the meeting are on http://intranet.example.org/minutes",
                        "ims sendInstantMsg"));
    const std::string pager = waitForCePager(a, 10);
    ASSERT_FALSE(pager.empty()) << "note " << note << " brought no pager\n" << a.errors();
    if (note == 1) screenshot(a, "handheld-busy-hour-note");
    ASSERT_EQ("tap done", tapOn(a, DeviceHost::split(pager, ' ')[3], kCloseNote)) << "note " << note;
    ASSERT_TRUE(waitForCePager(a, 10, false).empty()) << "note " << note << ": its pager did not close";
  }
  const double notesSeconds = secondsSince(busyBegins);
  const long afterNotes = residentKb(pid);
  std::printf("resident memory after start (the frame, one peer listed): %.1f MB; anonymous %.1f MB\n",
              started / 1024.0, startedAnonymous / 1024.0);
  benchsupport::printShare("after " + std::to_string(kNotes) + " sticky notes (" + std::to_string(int(notesSeconds)) +
                               " s)",
                           afterNotes, started, anonymousKb(pid));

  const std::string strip = a.command("ui pane " + std::to_string(kChatPane), "pane").substr(5);
  for (int chat = 1; chat <= kChats; ++chat) {
    const std::vector<std::string> created = DeviceHost::split(
        b.command("chs createNewSession " + alma + " Plans for week " + std::to_string(chat), "chs createNewSession"),
        ' ');
    ASSERT_EQ(4u, created.size());
    ASSERT_EQ("0x00000000", created[2]) << b.errors();
    const std::string session = created[3];
    const size_t from = b.lineCount();
    const std::string invitation = waitForCePager(a, 8);
    ASSERT_FALSE(invitation.empty()) << "chat " << chat << " brought no invitation\n" << a.errors();
    ASSERT_EQ("tap done", tapOn(a, DeviceHost::split(invitation, ' ')[3], kAccept)) << "chat " << chat;
    ASSERT_NE("", lineStarting(b, "chs event status " + session + " " + alma + " 2", from))
        << "chat " << chat << ": not accepted\n" << b.transcript();
    const std::string pane = a.command("ui control " + strip + " " + std::to_string(kChatPane), "control").substr(8);
    ASSERT_NE("none", pane) << "chat " << chat;
    for (int line = 1; line <= kLinesPerChat; ++line)
      ASSERT_EQ("chs sendMessage 0x00000000",
                b.command("chs sendMessage " + session + " Line " + std::to_string(line) + " of chat " +
                              std::to_string(chat),
                          "chs sendMessage"));
    const std::string last = "Bruno: Line " + std::to_string(kLinesPerChat) + " of chat " + std::to_string(chat);
    ASSERT_TRUE(a.until([&] { return pageShows(a, pane, last); })) << "chat " << chat << ": B's lines did not show";
    if (chat == 1) screenshot(a, "handheld-busy-hour-chat");
    for (int line = 1; line <= kLinesPerChat; ++line) {
      const size_t before = b.lineCount();
      ASSERT_EQ("type done", a.command("ui type " + pane + " " + std::to_string(kChatInput) + " Answer " +
                                           std::to_string(line),
                                       "type"));
      // a second passes while the user types: two taps on Send are no double tap
      a.command("clock 1000", "clock");
      ASSERT_EQ("tap done", tapButton(a, pane, kChatSend));
      ASSERT_NE("", lineStarting(b, "chs event message " + session + " " + alma + " ", before))
          << "chat " << chat << ": the answer did not arrive\n" << b.transcript() << "\n--- A\n" << a.transcript();
    }
    const size_t beforeLeaving = b.lineCount();
    ASSERT_EQ("tap done", tapButton(a, pane, kLeaveChat)) << "chat " << chat;
    ASSERT_NE("", lineStarting(b, "chs event status " + session + " " + alma + " ", beforeLeaving))
        << "chat " << chat << ": A did not leave\n" << b.transcript();
    ASSERT_EQ("chs exitSession 0x00000000", b.command("chs exitSession " + session, "chs exitSession"));
  }
  const double chatsSeconds = secondsSince(busyBegins) - notesSeconds;

  const std::filesystem::path outgoing = b.home() / "outgoing";
  std::filesystem::create_directories(outgoing);
  for (int file = 1; file <= kFiles; ++file) {
    const std::filesystem::path name = outgoing / ("report-" + std::to_string(file) + ".bin");
    std::ofstream(name, std::ios::binary) << std::string(kFileBytes, char('a' + file % 26));
    const std::string sent = b.command("fts send " + alma + " " + name.string(), "fts send");
    ASSERT_EQ(0u, sent.find("fts send 0x00000000 handle=")) << sent << b.transcript();
    const std::string handle = sent.substr(sent.find('=') + 1);
    const size_t from = b.lineCount();
    const std::string offer = waitForCePager(a, 0);
    ASSERT_FALSE(offer.empty()) << "file " << file << " brought no offer\n" << a.errors();
    ASSERT_EQ("tap done", tapOn(a, DeviceHost::split(offer, ' ')[3], kAccept)) << "file " << file;
    ASSERT_TRUE(b.waitFor(
        [&](const std::string &line) {
          const std::vector<std::string> words = DeviceHost::split(line, ' ');
          return line.rfind("fts event update " + handle + " ", 0) == 0 && words.size() > 7 && words[7] == "10";
        },
        DeviceHost::WAIT_LIMIT, from))
        << "file " << file << " did not end\n" << b.transcript();
    // The finished transfer's line lingers on the status page for its seconds.
    ASSERT_TRUE(a.until([&] {
      a.command("clock 1000", "clock");
      return noTransfers(a);
    })) << "file " << file << ": its transfer line stayed";
    std::filesystem::remove(name);
  }
  const double busySeconds = secondsSince(busyBegins);
  const long afterBusy = residentKb(pid), afterBusyAnonymous = anonymousKb(pid);
  leaveAlone(a, kIdleSeconds);
  const long afterIdle = residentKb(pid), afterIdleAnonymous = anonymousKb(pid);

  benchsupport::printShare("after " + std::to_string(kChats) + " chats of " + std::to_string(kLinesPerChat) +
                               " lines each way (" + std::to_string(int(chatsSeconds)) + " s) and " +
                               std::to_string(kFiles) + " files of " + std::to_string(kFileBytes / 1000) +
                               " kB accepted (" + std::to_string(int(busySeconds)) + " s in all)",
                           afterBusy, started, afterBusyAnonymous);
  benchsupport::printShare("after " + std::to_string(kIdleSeconds) + " s idle", afterIdle, started,
                           afterIdleAnonymous);
  std::printf("load average %.1f\n", benchsupport::loadAverage());
  a.send("quit");
  a.waitForExit();
  heap.waitForEnd();
}

} // namespace
