// "-RegServer" and "-UnregServer" of the desktop client: the automation object's class as a
// local server of the program on the session bus, in the device's own hive and data folder.
#include "EngineHost.h"

#include "win32_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

using testsupport::DeviceHost;
using testsupport::EngineHostOptions;

const char kClassKey[] = "CLSID\\{81BF1F8C-DA30-4C1E-870D-75C32C293AA0}";
// The class id of kClassKey without braces and hyphens; the C in front is needed because no
// element of a well-known bus name may begin with a digit.
const char kBusName[] = "org.marvane.Class.C81BF1F8CDA304C1E870D75C32C293AA0";

std::string contents(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, or the loop would not end.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A key with its values and sub-keys, one line each: `key` "name" = "text".
void dumpKey(HKEY parent, const std::string &path, const std::string &shown, std::string &dump) {
  HKEY key = nullptr;
  // A missing key becomes a line of the dump instead of a failure, so the same walk serves before
  // and after the removal.
  if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    dump += shown + " (missing)\n";
    return;
  }
  dump += shown + "\n";
  for (DWORD index = 0;; ++index) {
    char name[256] = {};
    BYTE data[1024] = {};
    // Both lengths are in-out parameters and start afresh for each value. The data length leaves
    // out the last byte of the zeroed buffer, so text stored without its terminator still ends
    // there.
    DWORD nameLength = sizeof name, dataLength = sizeof data - 1, type = 0;
    if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS)
      break;
    dump += shown + " \"" + name + "\" = \"" + reinterpret_cast<const char *>(data) + "\"\n";
  }
  // The names are gathered first and the key closed before the descent; each child is opened again
  // by its full path from `parent`, so one key is open at a time.
  std::vector<std::string> children;
  for (DWORD index = 0;; ++index) {
    char name[256] = {};
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    children.emplace_back(name);
  }
  RegCloseKey(key);
  for (const std::string &child : children)
    dumpKey(parent, path + "\\" + child, shown + "\\" + child, dump);
}

// The keys the registration owns, read from the device's hive.
std::string registryDump(const std::string &home) {
  // A copy, since setenv may invalidate the pointer from getenv; left without a value when the
  // variable was unset, which is restored differently from an empty one.
  std::optional<std::string> saved;
  if (const char *value = getenv("MARVANE_HOME"))
    saved = value;
  setenv("MARVANE_HOME", home.c_str(), 1);
  std::string dump;
  for (const char *key : {kClassKey, "AppID\\{3FCEE5E4-B73A-4BEA-96A0-05E075AF5283}", "AppID\\Marvane.EXE",
                          "NEB_APP.NEB_CApplication", "NEB_APP.NEB_CApplication.1"})
    dumpKey(HKEY_CLASSES_ROOT, key, key, dump);
  if (saved)
    setenv("MARVANE_HOME", saved->c_str(), 1);
  else
    unsetenv("MARVANE_HOME");
  return dump;
}

DeviceHost::Options registration(const std::string &argument, const std::string &sharedHome) {
  EngineHostOptions options;
  options.arguments = {argument};
  options.provider = ENGINE_HOST_PROVIDER;
  options.sharedHome = sharedHome;
  return testsupport::engineHostOptions(options);
}

// The registry keys and the session bus's activation file after "-RegServer", against the
// golden dump; "-UnregServer" takes both away again.
TEST(AutomationRegistration, RegServerWritesTheClassAndItsActivationFile) {
  DeviceHost registering(registration("-RegServer", std::string()));
  ASSERT_TRUE(registering.waitForExit()) << registering.transcript();
  std::string home = registering.homeFolder();
  std::string program = (registering.programFolder() / "marvane_engine_host").string();

  // The program's path depends on the run's folder, so a fixed marker takes its place before the
  // comparison.
  std::string dump = replaced(registryDump(home), program, "%PROGRAM%");
  std::filesystem::path golden = std::filesystem::path(MARVANE_HUX_GOLDEN_DIR) / "automation_registration.txt";
  // Just the value "1" rewrites the golden file; the comparison below then reads back what was
  // written.
  if (getenv("MARVANE_UPDATE_GOLDENS") && std::string(getenv("MARVANE_UPDATE_GOLDENS")) == "1")
    std::ofstream(golden, std::ios::binary) << dump;
  EXPECT_EQ(contents(golden), dump);

  std::filesystem::path activation = std::filesystem::path(home) / "AppData/dbus-1/services" / (std::string(kBusName) + ".service");
  EXPECT_EQ("[D-BUS Service]\nName=" + std::string(kBusName) + "\nExec='" + program + "' -Embedding\n",
            contents(activation));

  // Runs on the first host's home, so that it removes the entries written there.
  DeviceHost unregistering(registration("-UnregServer", home));
  ASSERT_TRUE(unregistering.waitForExit()) << unregistering.transcript();
  EXPECT_FALSE(std::filesystem::exists(activation));
  std::string after = registryDump(home);
  // Key names stay in the dump even when gone, as in "AppID\Marvane.EXE (missing)", so both
  // searches look for text that comes from stored values.
  EXPECT_EQ(std::string::npos, after.find("NEB_CApplication Class")) << after;
  EXPECT_EQ(std::string::npos, after.find("Marvane.EXE \"AppID\"")) << after;
}

} // namespace
