// Two devices, each in its own network namespace with its own home and its own bus: the
// privileged network service that a device's client reaches is the one of that device's bus,
// running in that device's namespace and keeping its IPsec state in that device's machine
// folder. This is the arrangement multi-device IPsec tests stand on.
#include "NetnsBridge.h"
#include "PwsBus.h"
#include "PwsClient.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const std::string kKey = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

ino_t namespaceOf(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(PwsBusDevices, EachDeviceReachesTheServiceOfItsOwnBusInItsOwnNamespace) {
  testsupport::NetnsBridge bridge(2);
  if (!bridge.ok())
    GTEST_SKIP() << bridge.why();
  testsupport::TempDir homes[2];
  std::unique_ptr<testsupport::PwsBus> buses[2];
  for (int i = 0; i < 2; ++i) {
    testsupport::PwsBus::Options options;
    options.program = NEB_PWS_PROGRAM_PATH;
    options.home = homes[i].str();
    options.netns = bridge.device(i);
    options.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2"};
    buses[i] = std::make_unique<testsupport::PwsBus>(options);
    ASSERT_TRUE(buses[i]->start()) << buses[i]->error();
  }

  for (int i = 0; i < 2; ++i) {
    std::string peer = bridge.address(1 - i);
    std::string printed =
        testsupport::PwsBus::outputIn(bridge.device(i), {"MARVANE_HOME=" + homes[i].str(), buses[i]->addressVariable()},
              {PWS_TEST_CLIENT_PATH, "cocreate", "init", "create", peer, kKey});
    EXPECT_EQ("open=0x00000000 call=0x00000000 call=0x00000000\n", printed) << "device " << i;
  }
  // A local server lives while it has clients: one stays on each device while it is looked at.
  std::unique_ptr<testsupport::PwsClient> holding[2];
  for (int i = 0; i < 2; ++i) {
    holding[i] = std::make_unique<testsupport::PwsClient>(
        PWS_TEST_CLIENT_PATH, std::vector<std::string>{"isIpsecActive"},
        std::vector<std::string>{"ip", "netns", "exec", bridge.device(i)},
        std::vector<std::string>{"MARVANE_HOME=" + homes[i].str(), buses[i]->addressVariable()});
    EXPECT_EQ("open=0x00000000 call=0x00000000 out=0", holding[i]->firstLine()) << "device " << i;
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ((std::map<std::string, std::string>{{bridge.address(1 - i), kKey}}), buses[i]->associations())
        << "device " << i << " holds one association, with the other device";
    pid_t server = buses[i]->serverPid();
    ASSERT_GT(server, 0);
    EXPECT_EQ(namespaceOf("/run/netns/" + bridge.device(i)), namespaceOf("/proc/" + std::to_string(server) + "/ns/net"))
        << "device " << i << "'s service runs in its namespace";
  }
  EXPECT_NE(buses[0]->serverPid(), buses[1]->serverPid());
}

} // namespace
