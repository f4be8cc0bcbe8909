// The desktop client against a peer: device A is the engine host (the real client with the
// stand-ins of its windows) in one network namespace, device B the device host with the real
// services in another. What B does shows in A's main window; A's exit asks while a file goes
// to B.
#include "EngineHost.h"
#include "ServiceDevices.h"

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

} // namespace
