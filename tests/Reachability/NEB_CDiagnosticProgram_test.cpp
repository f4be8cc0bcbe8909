// The program marvane-diagnostic run as the clients run it, in a device's hives: the
// command-line mode writes the support file and ends with 0; without "-getinfo" there is no
// display for its dialog, and it says so and ends with 1.
#include "DeviceHome.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Outcome {
  int exitCode = -1;
  std::string errorText;
};

// Runs the program with the arguments (already split, as the system hands them over).
Outcome run(const std::vector<std::string> &arguments, const std::filesystem::path &folder) {
  std::string errorFile = (folder / "stderr.txt").string();
  std::vector<std::string> all = {MARVANE_DIAGNOSTIC_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &argument : all)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  Outcome outcome;
  int status = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 && waitpid(child, &status, 0) == child &&
      WIFEXITED(status))
    outcome.exitCode = WEXITSTATUS(status);
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream file(errorFile);
  std::stringstream text;
  text << file.rdbuf();
  outcome.errorText = text.str();
  return outcome;
}

class DiagnosticProgram : public ::testing::Test {
protected:
  testsupport::DeviceHome m_home;
};

TEST_F(DiagnosticProgram, GetInfoWritesTheSupportFileInAnyLetterCase) {
  std::filesystem::create_directories(m_home.path() / "My Files");
  for (const char *option : {"-getinfo", "-GETINFO"}) {
    SCOPED_TRACE(option);
    std::string path = (m_home.path() / "My Files" / (std::string(option) + " support.txt")).string();
    // The handle names no window: nothing is posted, the file is written all the same.
    Outcome outcome = run({option, path, "-reportwnd", "0012AB3C"}, m_home.path());
    EXPECT_EQ(0, outcome.exitCode) << outcome.errorText;
    std::ifstream file(path, std::ios::binary);
    std::string first;
    std::getline(file, first);
    EXPECT_EQ("**System Settings**\r", first);
  }
}

TEST_F(DiagnosticProgram, MissingFolderStillEndsNormally) {
  std::string path = (m_home.path() / "missing" / "support.txt").string();
  EXPECT_EQ(0, run({"-getinfo", path}, m_home.path()).exitCode);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DiagnosticProgram, WithoutGetInfoItNeedsADisplay) {
  for (std::vector<std::string> arguments : {std::vector<std::string>{}, std::vector<std::string>{"-getinfo"}}) {
    SCOPED_TRACE(arguments.size());
    Outcome outcome = run(arguments, m_home.path());
    EXPECT_EQ(1, outcome.exitCode);
    EXPECT_NE(std::string::npos, outcome.errorText.find("needs a display")) << outcome.errorText;
  }
  EXPECT_FALSE(std::filesystem::exists(m_home.path() / "-getinfo"));
}

} // namespace
