// The handheld client against peers: device A is marvane_ce_host (the real frame, handheld
// services and middleware over the stand-ins of its later windows) in one network namespace,
// device B the device host with the real services in another. What B does reaches A's user
// list as the frame hands it on.
#include "ServiceDevices.h"

namespace {

using testsupport::DeviceHost;

class HandheldWithPeers : public testsupport::ServiceDevices {
protected:
  HandheldWithPeers() : ServiceDevices(2) {}

  DeviceHost &handheld() {
    DeviceHost::Options options;
    options.netns = m_bridge.device(0);
    options.program = CE_HOST_PROGRAM;
    options.programName = "marvane_ce_host";
    options.linkLibrariesOf = SERVICE_LIBRARY_DIR;
    options.environment = {"QT_QPA_PLATFORM=offscreen", "MARVANE_WINDOW_SESSION=off"};
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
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

} // namespace
