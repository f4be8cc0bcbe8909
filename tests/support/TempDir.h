// A temporary folder for one test, removed with everything in it when the test ends.
//
// Every folder of one test program, and of the processes it starts (death-test children,
// device hosts), lies inside one run folder that the program removes when it ends: a child
// that ends without unwinding (a fatal assertion, _exit) leaves nothing behind in /tmp.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class TestRunFolder {
public:
  static const std::filesystem::path &path() {
    static TestRunFolder folder;
    return folder.m_path;
  }

private:
  static constexpr const char *kVariable = "MARVANE_TEST_RUN_FOLDER";

  TestRunFolder() {
    const char *inherited = std::getenv(kVariable);
    if (inherited != nullptr && *inherited != 0 && std::filesystem::is_directory(inherited)) {
      m_path = inherited;
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "marvane-test-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      m_path = std::filesystem::temp_directory_path();
      return;
    }
    // Others may pass through (tests run clients under another user inside their folders),
    // but not list what is there.
    chmod(pattern.c_str(), 0711);
    m_path = pattern;
    m_owner = getpid();
    setenv(kVariable, pattern.c_str(), 1);
  }
  ~TestRunFolder() {
    // A forked child shares this object but not the folder's ownership.
    if (m_owner != getpid())
      return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  std::filesystem::path m_path;
  pid_t m_owner = 0;
};

class TempDir {
public:
  TempDir() {
    std::string pattern = (TestRunFolder::path() / "marvane-test-XXXXXX").string();
    char *made = mkdtemp(pattern.data());
    m_path = made ? std::filesystem::path(made) : std::filesystem::path();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!m_path.empty())
      std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::filesystem::path &path() const { return m_path; }
  std::string str() const { return m_path.string(); }
  std::filesystem::path operator/(const std::string &name) const { return m_path / name; }

private:
  std::filesystem::path m_path;
};

} // namespace testsupport
