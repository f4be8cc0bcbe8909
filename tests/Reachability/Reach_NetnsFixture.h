// The fixture of the probe tests between two devices in network namespaces (10.77.0.1 and
// 10.77.0.2). Probes are made and started on a thread inside their namespace; their own
// threads inherit it. Needs root; skipped otherwise.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NEB_CListener.h"
#include "NetnsBridge.h"
#include "Reach_TestReporter.h"

namespace reachtest {

using testsupport::NetnsBridge;

class ProbesNetns : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root for network namespaces";
    m_net = std::make_unique<NetnsBridge>(2);
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
  }
  void TearDown() override {
    // Probes end before their namespaces go.
    m_probes.clear();
    m_net.reset();
  }

  template <typename Probe, typename... Args> Probe *make(int device, Args... args) {
    return makeFor<Probe>(&m_reporter, device, args...);
  }
  template <typename Probe, typename... Args> Probe *makeFor(NEB_IProbeReporter *reporter, int device, Args... args) {
    Probe *made = nullptr;
    EXPECT_TRUE(m_net->runInside(device, [&] {
      auto probe = std::make_unique<Probe>(reporter, args...);
      made = probe.get();
      m_probes.push_back(std::move(probe));
    }));
    return made;
  }
  int startListening(int device, NEB_CListener *listener) {
    int result = -1;
    EXPECT_TRUE(m_net->runInside(device, [&] { result = listener->StartListening(); }));
    return result;
  }
  // A plain TCP connection from the device to 10.77.0.2 and the port.
  PlainSocket connectFrom(int device, int port) {
    PlainSocket made(-1, true);
    m_net->runInside(device, [&] {
      PlainSocket socket(SOCK_STREAM);
      if (socket.connect("10.77.0.2", port))
        made = std::move(socket);
    });
    return made;
  }

  // Writes a setting of the device's namespace under /proc/sys/net (per namespace).
  bool setInside(int device, const std::string &name, const std::string &value) {
    bool written = false;
    m_net->runInside(device, [&] {
      std::ofstream file("/proc/sys/net/" + name);
      file << value;
      file.flush();
      written = static_cast<bool>(file);
    });
    return written;
  }

  // Waits until a connection of the device is being set up (state SYN_SENT).
  bool connectWaiting(int device) {
    bool seen = false;
    auto end = reachtest::Clock::now() + reachtest::kLimit;
    while (!seen && reachtest::Clock::now() < end) {
      m_net->runInside(device, [&] {
        std::ifstream table("/proc/thread-self/net/tcp");
        std::string line;
        while (std::getline(table, line)) {
          std::istringstream fields(line);
          std::string slot, local, remote, state;
          fields >> slot >> local >> remote >> state;
          if (state == "02")
            seen = true;
        }
      });
    }
    return seen;
  }

  RecordingReporter m_reporter;
  std::unique_ptr<NetnsBridge> m_net;
  std::vector<std::unique_ptr<NEB_CProbeThread>> m_probes;
};

} // namespace reachtest
