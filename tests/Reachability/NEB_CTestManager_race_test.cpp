// The test manager's lock under concurrency: real probes on loopback and threads that call
// the reporter as probes do race startTest, stopTest, addPeer, resetResults and the
// destruction of the manager, round after round. Run under ThreadSanitizer too.
#include "NEB_CLocalAddresses.h"
#include "Reach_ManagerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using reachtest::ManagerDevice;
using reachtest::PlainSocket;
using reachtest::RecordingView;
using reachtest::TestManager;

TEST(TestManagerRace, ProbeCallbacksRaceTheControllingThread) {
  ManagerDevice device;
  // This device is 127.0.0.2 on 127/8, so loopback senders count as devices of its network.
  reachtest::ChosenAddresses addresses({"127.0.0.2"}, "255.0.0.0");
  NEB_CLocalAddresses::setInstance(&addresses);
  PlainSocket free(SOCK_STREAM);
  int port = free.bind("127.0.0.1", 0);
  free.reset();
  ASSERT_GT(port, 0);
  ManagerDevice::set("port", std::to_string(port));
  ManagerDevice::set("multicast selected", "no");
  ManagerDevice::set("frequency qty", "100");
  ManagerDevice::set("frequency units", "milliseconds");
  ManagerDevice::set("log events", "yes");
  ManagerDevice::set("log data packets", "yes");

  RecordingView view;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto manager = std::make_unique<TestManager>(&view, "ann-pc");
    manager->addManualPeer({LUM_CString("127.0.0.1"), LUM_CString("self")});
    std::atomic<bool> stop(false);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 3; ++caller)
      callers.emplace_back([&, caller] {
        for (int sequence = 0; !stop; ++sequence) {
          LUM_CString sender = LUM_CString("127.0.0.") + (10 + (sequence + caller) % 8);
          int kind = (1 + 2 * sequence) % 7; // listeners' kinds and the pinger
          manager->onPacketReceived(kind, port, sender, sequence, LUM_CString("Version 1|peer|||"));
          manager->onPacketSent(2, port, sender, sequence, LUM_CString("p"));
          manager->onProbeError(sequence % 3 == 0 ? 0 : 6, port, sender, 10061, LUM_CString("connect failed"));
          std::this_thread::yield();
        }
      });
    manager->startTest();
    manager->addPeer({LUM_CString("127.0.0.3"), LUM_CString("three")});
    manager->resetResults();
    manager->stopTest();
    manager->startTest();
    manager->addPeer({LUM_CString("127.0.0.4"), LUM_CString("four")});
    manager->logStatistics();
    stop = true;
    for (std::thread &caller : callers)
      caller.join();
    // The real probes keep calling while the manager is destroyed.
    manager.reset();
  }
  NEB_CLocalAddresses::setInstance(nullptr);
  EXPECT_FALSE(view.results().empty());
}

} // namespace
