// The desktop client against a peer: device A is the engine host (the real client with the
// stand-ins of its windows) in one network namespace, device B the device host with the real
// services in another. What B does shows in A's main window; A's exit asks while a file goes
// to B.
#include "EngineHost.h"
#include "ServiceDevices.h"
#include "VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using testsupport::DeviceHost;

class EngineWithPeer : public testsupport::ServiceDevices {
protected:
  EngineWithPeer() : ServiceDevices(2) {}

  DeviceHost &client() {
    testsupport::EngineHostOptions options;
    options.netns = m_bridge.device(0);
    options.environment = {"MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna"};
    m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
    DeviceHost &a = *m_hosts.back();
    EXPECT_TRUE(a.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << a.transcript() << a.errors();
    return a;
  }

  // The main window's row of the user called `name` with that status: its id, empty when none
  // came.
  static std::string rowOf(DeviceHost &a, const std::string &name, int status, size_t from = 0) {
    std::string id;
    a.waitFor(
        [&](const std::string &line) {
          const std::string tail = " status=" + std::to_string(status) + " name=" + name;
          if (line.rfind("gui CfrmMain row id=", 0) != 0 || line.size() < tail.size() ||
              line.compare(line.size() - tail.size(), std::string::npos, tail) != 0)
            return false;
          id = DeviceHost::field(line, "id");
          return true;
        },
        DeviceHost::WAIT_LIMIT, from);
    return id;
  }
};

TEST_F(EngineWithPeer, ThePeersArrivalDoNotDisturbAndDepartureShowInTheMainWindow) {
  DeviceHost &a = client();
  DeviceHost &b = device(1, "Bert", {});
  std::string bert = rowOf(a, "Bert", 3);
  ASSERT_FALSE(bert.empty()) << a.transcript();
  size_t from = a.lineCount();
  EXPECT_EQ("mms setUserDND 0x00000000", b.command("mms setUserDND 1", "mms setUserDND"));
  EXPECT_EQ(bert, rowOf(a, "Bert", 1, from)) << a.transcript();
  from = a.lineCount();
  b.stop();
  EXPECT_EQ(bert, rowOf(a, "Bert", 2, from)) << a.transcript();
}

TEST_F(EngineWithPeer, ExitAsksWhileAFileGoesToThePeerAndNoKeepsTheClientRunning) {
  DeviceHost &a = client();
  DeviceHost &b = device(1, "Bert", {"fts create"});
  std::string bert = rowOf(a, "Bert", 3);
  ASSERT_FALSE(bert.empty()) << a.transcript();
  std::filesystem::path file = a.home() / "large file.bin";
  std::ofstream(file, std::ios::binary) << std::string(4 << 20, 'x');
  // B does not answer the offer: the transfer stays in progress.
  std::string sent = a.command("sendfile " + bert + " " + file.string(), "sendfile");
  ASSERT_EQ(0u, sent.rfind("sendfile 1 ", 0)) << a.transcript();
  EXPECT_EQ("box queued", a.command("box 7", "box"));
  size_t from = a.lineCount();
  a.send("exit");
  EXPECT_TRUE(a.waitFor(
      [](const std::string &line) {
        return line == "box Marvane Workgroup | A File Transfer is in progress.  Do you still want to exit the "
                       "application? | 270340 -> 7";
      },
      DeviceHost::WAIT_LIMIT, from))
      << a.transcript();
  // Still running: it answers, and no shutdown began.
  EXPECT_EQ("instance 0", a.command("instance", "instance"));
  for (const std::string &line : a.lines())
    EXPECT_EQ(std::string::npos, line.find("beginning shutdown")) << line;
  (void)b;
}

// A's note through the real window: typed text with a drawing, then a picture file chosen in
// the file dialog. B's sticky-note service queues both with their texts; the drawing arrives as
// an 8-bit bitmap, the file as the very bytes of A's file.
TEST_F(EngineWithPeer, NotesWithADrawingAndAPictureFileReachThePeer) {
  DeviceHost &a = client();
  DeviceHost &b = device(1, "Bert", {"ims create"});
  const std::string bert = rowOf(a, "Bert", 3);
  ASSERT_FALSE(bert.empty()) << a.transcript();
  auto windowOf = [&](const std::string &title) { return testsupport::engineWindow(a, title); };
  auto sendEnabled = [&] {
    return a.until([&] {
      size_t from = a.lineCount();
      a.command("ui window Sticky Note", "window done");
      std::vector<std::string> lines = a.lines();
      for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == "control 2006 Button 1 1 Send")
          return true;
      return false;
    });
  };
  auto received = [&](size_t from) {
    EXPECT_TRUE(b.waitFor([](const std::string &line) { return line == "ims event arrived"; }, DeviceHost::WAIT_LIMIT,
                          from))
        << b.transcript();
    std::string next;
    b.until([&] {
      next = b.command("ims next", "ims next");
      return next.rfind("ims next 0x00000000 ", 0) == 0;
    });
    return next;
  };
  // The picture's path runs to " thumbnail=" (folders may hold spaces).
  auto imageOf = [](const std::string &line) {
    const size_t start = line.find(" image=") + 7, end = line.find(" thumbnail=");
    return end == std::string::npos || start < 7 ? std::string() : line.substr(start, end - start);
  };
  auto bytes = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  // A drawing and a text.
  EXPECT_EQ("action done 1", a.command("action 1 " + bert + " 0 -2 -", "action done"));
  std::string note = windowOf("Sticky Note");
  ASSERT_FALSE(note.empty()) << a.transcript();
  EXPECT_EQ("type done", a.command("ui type " + note + " 2007 Lunch at noon?", "type"));
  EXPECT_EQ("click done", a.command("ui click " + note + " 2013", "click"));
  const std::string frame = windowOf("Draw Image");
  ASSERT_FALSE(frame.empty()) << a.transcript();
  EXPECT_EQ("stroke done", a.command("ui stroke " + frame + " 59648 20 20 120 80", "stroke"));
  EXPECT_EQ("click command", a.command("ui click " + frame + " 3187", "click"));
  ASSERT_TRUE(sendEnabled()) << a.transcript();
  size_t fromB = b.lineCount();
  EXPECT_EQ("click done", a.command("ui click " + note + " 2006", "click"));
  std::string first = received(fromB);
  ASSERT_NE(std::string::npos, first.find(" text=Lunch at noon?")) << b.transcript();
  std::string image = imageOf(first);
  const std::string drawing = bytes(image);
  ASSERT_GT(drawing.size(), 54u) << first;
  EXPECT_EQ("BM", drawing.substr(0, 2));
  EXPECT_EQ(8, int(static_cast<unsigned char>(drawing[28])));

  // A picture file chosen in the file dialog.
  const std::filesystem::path picture = a.home() / "photo.bmp";
  {
    std::string file(54 + 4 * 3 * 4, '\0');
    auto put32 = [&](size_t at, unsigned value) {
      for (int i = 0; i < 4; ++i)
        file[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, unsigned(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 3);
    put32(22, 4);
    file[26] = 1;
    file[28] = 24;
    for (size_t i = 54; i < file.size(); ++i)
      file[i] = char(i * 7);
    std::ofstream(picture, std::ios::binary) << file;
  }
  fromB = b.lineCount();
  EXPECT_EQ("action done 1", a.command("action 1 " + bert + " 0 -2 -", "action done"));
  note = windowOf("Sticky Note");
  ASSERT_FALSE(note.empty()) << a.transcript();
  EXPECT_EQ("answer queued", a.command("ui answer file " + picture.string(), "answer"));
  EXPECT_EQ("type done", a.command("ui type " + note + " 2007 The photo", "type"));
  EXPECT_EQ("click done", a.command("ui click " + note + " 2011", "click"));
  EXPECT_TRUE(a.waitForLine("file answered " + picture.string())) << a.transcript();
  ASSERT_TRUE(sendEnabled()) << a.transcript();
  EXPECT_EQ("click done", a.command("ui click " + note + " 2006", "click"));
  std::string second = received(fromB);
  ASSERT_NE(std::string::npos, second.find(" text=The photo")) << b.transcript();
  EXPECT_EQ(bytes(picture.string()), bytes(imageOf(second)));
}

} // namespace

namespace {

// The status line of Anna's updates at B.
std::string annasStatus(DeviceHost &b, const std::string &status, size_t from) {
  std::string found;
  b.waitFor(
      [&](const std::string &line) {
        if (line.rfind("mms event update ", 0) != 0 || line.find(" name=Anna") == std::string::npos ||
            line.find(" status=" + status + " ") == std::string::npos)
          return false;
        found = line;
        return true;
      },
      std::chrono::seconds(150), from);
  return found;
}

} // namespace

TEST_F(EngineWithPeer, AMinuteWithoutInputMakesThePeerSeeIdleAndAKeyBringsOnlineBack) {
  testsupport::VirtualDisplay display;
  if (!display.ok())
    GTEST_SKIP() << display.why();
  testsupport::EngineHostOptions options;
  options.netns = m_bridge.device(0);
  options.environment = {"DISPLAY=" + display.display(),
                         "MARVANE_ENGINE_PREFERENCES=MMS/Friendly Name=Anna;General/IdleTimeout=1",
                         "MARVANE_ENGINE_CLOCK=stepped"};
  m_hosts.push_back(std::make_unique<DeviceHost>(testsupport::engineHostOptions(options)));
  DeviceHost &a = *m_hosts.back();
  ASSERT_TRUE(a.waitForLine("gui CfrmMain::OnDiscoveryActive 1")) << a.transcript() << a.errors();
  ASSERT_EQ("idle 60000 1 1", a.command("idle", "idle")) << a.transcript();
  DeviceHost &b = device(1, "Bert", {});
  ASSERT_FALSE(annasStatus(b, "3", 0).empty()) << b.transcript();
  size_t from = b.lineCount();
  // The minute without input passes on the host's window clock; the idle timer fires on it.
  ASSERT_EQ("clock moved 60000", a.command("clock 60000", "clock")) << a.transcript();
  EXPECT_FALSE(annasStatus(b, "0", from).empty()) << b.transcript() << a.transcript();
  from = b.lineCount();
  ASSERT_TRUE(display.key());
  EXPECT_FALSE(annasStatus(b, "3", from).empty()) << b.transcript() << a.transcript();
}
