// A test device: a temporary MARVANE_HOME that holds the device's machine and user registry
// hives, application data, documents and temporary folders. The environment variables that
// point at those places are set for the test and put back as they were afterwards, so a test
// never touches the machine's or the user's own settings.
#pragma once

#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class DeviceHome {
public:
  DeviceHome() {
    set("MARVANE_HOME", m_root.str());
    set("XDG_CONFIG_HOME", (m_root / "config").string());
    set("XDG_DATA_HOME", (m_root / "AppData").string());
    set("XDG_DOCUMENTS_DIR", (m_root / "Documents").string());
    unset("MARVANE_MACHINE_DIR");
  }
  ~DeviceHome() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  DeviceHome(const DeviceHome &) = delete;
  DeviceHome &operator=(const DeviceHome &) = delete;

  const std::filesystem::path &path() const { return m_root.path(); }
  std::string str() const { return m_root.str(); }
  // Where the layers keep this device's things.
  std::filesystem::path machineDir() const { return m_root / "machine"; }
  std::filesystem::path userConfigDir() const { return m_root / "config" / "marvane"; }
  std::filesystem::path appDataDir() const { return m_root / "AppData"; }
  std::filesystem::path documentsDir() const { return m_root / "Documents"; }
  std::filesystem::path tempDir() const { return m_root / "tmp"; }

  // Sets a further variable for the test; it is put back with the others.
  void set(const std::string &name, const std::string &value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string &name) {
    remember(name);
    unsetenv(name.c_str());
  }

private:
  void remember(const std::string &name) {
    for (const auto &saved : m_saved) {
      if (saved.first == name)
        return;
    }
    const char *value = getenv(name.c_str());
    m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  TempDir m_root;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace testsupport
