// A device for instant networks: a network namespace of its own whose "eth0" (one end of a veth
// pair, the other in the hub namespace) is the driver stand-in's wireless adapter in
// infrastructure mode on "home", the adapter's driver and the wireless configuration service
// running, and the privileged service registered for activation on the device's private system
// bus. The tests skip without root or network namespaces. The including test defines
// NEB_PWS_PROGRAM_PATH and links platform_win32.
#pragma once

#include "NetnsBridge.h"
#include "PwsBus.h"
#include "TempDir.h"
#include "win32_adaptercfg.h"
#include "win32_device.h"
#include "win32_registry.h"
#include "win32_svc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace testsupport {

class InstantNetworkDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root";
    m_net = std::make_unique<NetnsBridge>(1);
    if (!m_net->ok())
      GTEST_SKIP() << m_net->why();
    PwsBus::Options options;
    options.program = NEB_PWS_PROGRAM_PATH;
    options.home = m_home.str();
    options.netns = m_net->device(0);
    // A short wait for the network's address, so that a failing switch ends within the test.
    options.environment = {"MARVANE_WINDOWS_VERSION=xp-sp2", "MARVANE_AHN_CHECK_POLL_MS=200",
                           "MARVANE_AHN_CHECK_LIMIT_S=8"};
    m_bus = std::make_unique<PwsBus>(options);
    m_bus->onDevice([] {
      std::filesystem::create_directories(win32::machineStateFolder());
      win32::NdisBindingState binding;
      binding.link = "eth0";
      binding.wireless = true;
      binding.mode = 1;
      binding.ssid = "home";
      win32::writeNdisState({binding});
      for (const char *name : {"nebndis", "wzcsvc"}) {
        win32::ServiceRecord record;
        record.name = name;
        record.state = SERVICE_RUNNING;
        win32::writeServiceRecord(record);
      }
    });
    ASSERT_TRUE(m_bus->start()) << m_bus->error();
  }

  // The adapter takes its address from DHCP (so that the service's own server gives it one in an
  // instant network), set in the device's hive as a user would.
  void makeDhcpAdapter() {
    m_bus->onDevice([] {
      HKEY key = nullptr;
      DWORD on = 1;
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, win32::adaptercfg::interfaceKeyPath("eth0").c_str(),
                                               0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
      RegSetValueExW(key, u"EnableDHCP", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&on), sizeof on);
      RegCloseKey(key);
    });
  }

  // The adapter as the driver stand-in holds it now.
  win32::NdisBindingState adapter() {
    std::vector<win32::NdisBindingState> bindings;
    m_bus->onDevice([&] { win32::readNdisState(bindings); });
    return bindings.empty() ? win32::NdisBindingState{} : bindings.front();
  }

  // The client's data folder in the device's home, made private as the client keeps it.
  std::filesystem::path dataFolder() const { return m_home.path() / "AppData" / "Marvane Networks" / "Marvane"; }
  void makeDataFolder() {
    std::filesystem::create_directories(dataFolder());
    for (std::filesystem::path level = dataFolder(); level != m_home.path(); level = level.parent_path())
      chmod(level.c_str(), 0700);
  }

  TempDir m_home;
  std::unique_ptr<NetnsBridge> m_net;
  std::unique_ptr<PwsBus> m_bus;
};

} // namespace testsupport
