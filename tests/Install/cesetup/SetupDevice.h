// What the set-up's tests share: the device's registry read back, the processes running with the
// device's home, and waiting for a state.
#pragma once

#include "win32_error.h"
#include "win32_registry.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace setuptest {

// Reads registry state back for assertions, plants a record, and finds or waits for processes. The
// registry readers open the key afresh on every call, close it before returning and turn failures
// into sentinel results instead of reporting them, so a test can compare the outcome directly.
// Text passes through a pointer cast without a copy, so the caller's string must outlive the call.
inline LPCWSTR wide(const char16_t *text) { return reinterpret_cast<LPCWSTR>(text); }

inline bool keyExists(HKEY root, const char16_t *path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, wide(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A key that can't be opened counts as 0, just like one without subkeys; use keyExists to tell
// them apart.
inline DWORD subKeyCount(HKEY root, const char16_t *path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, wide(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  return count;
}

// A null name reads the key's default value. Failures come back as "(no key)" or "(no value)", the
// latter also for a type other than REG_SZ.
inline std::u16string stringValue(HKEY root, const char16_t *path, const char16_t *name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, wide(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"(no key)";
  char16_t text[1024] = {};
  // Holds back one zeroed unit, so text stored without its closing null still ends inside the
  // buffer.
  DWORD type = 0, size = sizeof text - sizeof(char16_t);
  const LONG result = RegQueryValueExW(key, wide(name), nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? std::u16string(text) : u"(no value)";
}

// 0xFFFFFFFF stands for a missing key, a missing value or another type, so a stored 0xFFFFFFFF
// looks the same.
inline DWORD dwordValue(HKEY root, const char16_t *path, const char16_t *name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, wide(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xFFFFFFFF;
  DWORD value = 0, type = 0, size = sizeof value;
  const LONG result = RegQueryValueExW(key, wide(name), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_DWORD ? value : 0xFFFFFFFF;
}

// Writes a record as an earlier installation left it.
inline void writeRecord(const std::u16string &folder, DWORD installed) {
  HKEY key = nullptr;
  // Opens the key if it exists already, leaving its other values in place.
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide(u"Software\\Apps\\Marvane Handheld"), 0, nullptr, 0, KEY_WRITE, nullptr,
                  &key, nullptr);
  RegSetValueExW(key, wide(u"Instl"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&installed), sizeof installed);
  // The size is in bytes and includes the closing null: "/opt/marvane" has 12 units, so 26 bytes.
  RegSetValueExW(key, wide(u"InstallDir"), 0, REG_SZ, reinterpret_cast<const BYTE *>(folder.c_str()),
                 DWORD((folder.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// The other processes whose environment names this home (clients the set-up started).
inline std::vector<pid_t> processesOfHome(const std::string &home) {
  std::vector<pid_t> found;
  const std::string wanted = "MARVANE_HOME=" + home;
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // The digit test must come first, as stoi throws on names like "self". Skipping the own
    // process keeps callers that kill the result from ending themselves.
    if (name.find_first_not_of("0123456789") != std::string::npos || pid_t(std::stoi(name)) == getpid()) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    // Entries end in null bytes and are compared whole, so home "/tmp/a" doesn't match "/tmp/ab".
    // An unreadable environ yields none.
    for (std::string variable; std::getline(in, variable, '\0');)
      if (variable == wanted) found.push_back(pid_t(std::stoi(name)));
  }
  return found;
}

// Checks the state before the deadline, so it is tested at least once even with a zero limit.
inline bool waitUntil(const std::function<bool()> &state, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!state()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

} // namespace setuptest
