// Devices in network namespaces that run service libraries through the device host: each with
// its friendly name, the keeper service 1 and the membership service; the services a test
// names are created before the membership service is activated, so that they hear every peer
// arrive. The including test defines DEVICE_HOST_PROGRAM(_CE) and DEVICE_HOST_LIBS(_CE).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceHost.h"
#include "NetnsBridge.h"

namespace testsupport {

class ServiceDevices : public ::testing::Test {
protected:
  explicit ServiceDevices(int devices) : m_bridge(devices) {}

  void SetUp() override {
    if (!m_bridge.ok())
      GTEST_SKIP() << m_bridge.why();
  }

  // `commands` run after the membership service is made and before it is activated; each must
  // answer "<first word> <second word> 0x00000000" (for example "chs create"); "register <id>"
  // adds a test service under that id. `installFiles` go beside the program (config.xml).
  DeviceHost &device(int index, const std::string &name, const std::vector<std::string> &commands,
                     bool handheld = false, bool membership = true,
                     const std::vector<std::pair<std::string, std::string>> &installFiles = {}) {
    DeviceHost::Options options;
    options.netns = m_bridge.device(index);
    options.program = handheld ? DEVICE_HOST_PROGRAM_CE : DEVICE_HOST_PROGRAM;
    options.libraries = DeviceHost::split(handheld ? DEVICE_HOST_LIBS_CE : DEVICE_HOST_LIBS, '|');
    options.libraries.insert(options.libraries.end(), m_moreLibraries.begin(), m_moreLibraries.end());
    options.installFiles = installFiles;
    // a device a test stops must not be hung up with the test's group
    options.ownProcessGroup = true;
#ifdef DEVICE_HOST_PROVIDER
    // The security provider installed, and a local certificate made once the device started.
    options.withProvider = m_secure;
    options.provider = DEVICE_HOST_PROVIDER;
    options.providerName = "NEB_SEC_Rel.so";
#endif
    m_hosts.push_back(std::make_unique<DeviceHost>(options));
    DeviceHost &host = *m_hosts.back();
    EXPECT_EQ("pref ok", host.command("pref MMS/Friendly Name=" + name, "pref"));
    for (std::string preference : m_preferences) {
      for (size_t at = preference.find("{home}"); at != std::string::npos; at = preference.find("{home}"))
        preference.replace(at, 6, host.home().string());
      EXPECT_EQ("pref ok", host.command("pref " + preference, "pref"));
    }
    std::string started = host.command("start", "start");
    EXPECT_EQ(0u, started.rfind("started", 0)) << host.transcript();
    m_uids.resize(size_t(index) + 1);
    m_uids[size_t(index)] = DeviceHost::field(started, "uid");
    EXPECT_EQ("registered 1 0", host.command("register 1", "registered"));
    if (m_secure) {
      EXPECT_EQ("gencert 0", host.command("gencert " + name + " device 365", "gencert"));
    }
    if (membership) {
      EXPECT_EQ("mms create 0x00000000", host.command("mms create", "mms create")) << host.errors();
    }
    for (const std::string &command : commands) {
      std::vector<std::string> words = DeviceHost::split(command, ' ');
      if (words.size() == 2 && words[0] == "register") {
        EXPECT_EQ("registered " + words[1] + " 0", host.command(command, "registered"));
        continue;
      }
      std::string answer = words.size() >= 2 ? words[0] + " " + words[1] : command;
      EXPECT_EQ(answer + " 0x00000000", host.command(command, answer)) << host.errors();
    }
    if (membership) {
      EXPECT_EQ("mms activate 0x00000000", host.command("mms activate", "mms activate"));
    }
    return host;
  }

  const std::string &uid(int index) const { return m_uids[size_t(index)]; }

  // The handle under which `host` knows the peer called `name`, once its first user information
  // arrived there; empty when it did not within the wait limit.
  static std::string huidOf(DeviceHost &host, const std::string &name) {
    const std::string prefix = "mms event update ";
    std::string found;
    host.waitFor([&](const std::string &line) {
      if (line.rfind(prefix, 0) != 0 || line.size() < name.size() + 6 ||
          line.compare(line.size() - name.size() - 6, std::string::npos, " name=" + name) != 0)
        return false;
      std::vector<std::string> words = DeviceHost::split(line.substr(prefix.size()), ' ');
      if (words.size() < 2 || words[1] != "1")
        return false;
      found = words[0];
      return true;
    });
    return found;
  }

  // The handle of the peer with that UID at the host, by the middleware's own table.
  static std::string huidByUid(DeviceHost &host, const std::string &uid) {
    std::vector<std::string> words = DeviceHost::split(host.command("huid " + uid, "huid"), ' ');
    return words.size() == 3 && words[1] == "0" ? words[2] : std::string();
  }

  // The first line (from index `from` on) that begins with prefix; empty when none came within limit.
  static std::string lineStarting(DeviceHost &host, const std::string &prefix, size_t from = 0,
                                  std::chrono::steady_clock::duration limit = DeviceHost::WAIT_LIMIT) {
    std::string found;
    host.waitFor(
        [&](const std::string &line) {
          if (line.rfind(prefix, 0) != 0)
            return false;
          found = line;
          return true;
        },
        limit, from);
    return found;
  }

  NetnsBridge m_bridge;
  // Devices made with the security provider (the including test defines DEVICE_HOST_PROVIDER).
  bool m_secure = false;
  // Preferences ("Section/Key=Value") every device stores before it starts; "{home}" stands for
  // the device's home.
  std::vector<std::string> m_preferences;
  // Service libraries every device gets beside the program's own list (full paths).
  std::vector<std::string> m_moreLibraries;
  std::vector<std::unique_ptr<DeviceHost>> m_hosts;
  std::vector<std::string> m_uids;
};

} // namespace testsupport
