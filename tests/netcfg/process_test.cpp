// Child processes: command-line splitting, spawning by absolute path only, and waiting
// while the output is drained.
#include "win32_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One row of the table: the raw command line and the exact list expected from it. An empty list
// means no arguments at all, which differs from a list holding one empty string.
struct SplitCase {
  const char *line;
  std::vector<std::string> args;
};

TEST(SplitCommandLine, FollowsTheWindowsQuotingRules) {
  const SplitCase cases[] = {
      {"tool a b", {"tool", "a", "b"}},
      {"  tool \t a  ", {"tool", "a"}},
      {"", {}},
      {"tool \"a b\" c", {"tool", "a b", "c"}},
      {"tool -p \"Marvane IPsec Policy - 1\" -x", {"tool", "-p", "Marvane IPsec Policy - 1", "-x"}},
      {"tool PRESHARE:\"-\" x", {"tool", "PRESHARE:-", "x"}},
      {"tool a\\\"b", {"tool", "a\"b"}},
      {"tool \"a\\\\\" b", {"tool", "a\\", "b"}},
      {"tool a\\\\b", {"tool", "a\\\\b"}},
      {"tool \"x\"\"y\"", {"tool", "x\"y"}},
      {"tool \"\"", {"tool", ""}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(win32::splitCommandLine(c.line), c.args) << c.line;
}

TEST(SpawnProcess, RefusesProgramsThatAreNotGivenByAbsolutePath) {
  pid_t pid = 0;
  EXPECT_EQ(win32::spawnProcess({"netcfg_child_helper", "ok"}, {}, pid), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win32::spawnProcess({"sh", "-c", "true"}, {}, pid), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win32::spawnProcess({}, {}, pid), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win32::spawnProcess({"/nonexistent/tool"}, {}, pid), ERROR_FILE_NOT_FOUND);
  // pid started at 0, so the -1 was written by a refused spawn.
  EXPECT_EQ(pid, -1);
}

// Owns both ends of a pipe and closes them when the test leaves its scope. Close-on-exec keeps a
// spawned program from inheriting the ends by accident. If pipe2 fails, both stay -1 and the
// destructor skips them.
class PipePair {
public:
  PipePair() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~PipePair() {
    if (read >= 0)
      close(read);
    if (write >= 0)
      close(write);
  }
  int read = -1;
  int write = -1;
};

TEST(WaitForProcess, CollectsOutputFarLargerThanThePipeHolds) {
  PipePair pipe;
  win32::SpawnOptions options;
  options.outputFd = pipe.write;
  pid_t pid = 0;
  ASSERT_EQ(win32::spawnProcess({NETCFG_CHILD_HELPER, "write", "1048576"}, options, pid), ERROR_SUCCESS);
  std::string output;
  // A Linux pipe holds 64 KiB by default, so a child writing 1 MiB blocks unless the wait reads as
  // it goes. Waiting first and reading afterwards would end in a timeout.
  EXPECT_EQ(win32::waitForProcess(pid, 10000, pipe.read, &output, -1, ""), win32::WaitOutcome::Ended);
  ASSERT_EQ(output.size(), 1048576u);
  EXPECT_EQ(output.substr(0, 3), "abc");
  // The text repeats the alphabet: 1048575 % 26 is 21, so the last letter is 'v'.
  EXPECT_EQ(output.back(), static_cast<char>('a' + (1048576 - 1) % 26));
}

TEST(WaitForProcess, TimesOutAndTheChildCanBeEnded) {
  pid_t pid = 0;
  ASSERT_EQ(win32::spawnProcess({NETCFG_CHILD_HELPER, "sleep", "10000"}, {}, pid), ERROR_SUCCESS);
  EXPECT_EQ(win32::waitForProcess(pid, 100, -1, nullptr, -1, ""), win32::WaitOutcome::TimedOut);
  // Signal 0 only asks whether the process exists: a timeout leaves the child running, and ending
  // it is the caller's task.
  EXPECT_EQ(kill(pid, 0), 0);
  win32::terminateProcess(pid);
  // An ended child that nobody has waited for still answers signal 0, so this failure shows that
  // it was reaped as well.
  EXPECT_NE(kill(pid, 0), 0);
}

TEST(WaitForProcess, FeedsStandardInput) {
  PipePair pipe;
  int input[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input), 0);
  win32::SpawnOptions options;
  options.outputFd = pipe.write;
  options.inputFd = input[1];
  pid_t pid = 0;
  ASSERT_EQ(win32::spawnProcess({NETCFG_CHILD_HELPER, "stdin"}, options, pid), ERROR_SUCCESS);
  // The child has its own copy of this end; the parent's must not stay open beside it.
  close(input[1]);
  std::string output;
  EXPECT_EQ(win32::waitForProcess(pid, 5000, pipe.read, &output, input[0], "secret line\n"),
            win32::WaitOutcome::Ended);
  close(input[0]);
  EXPECT_EQ(output, "secret line\n");
}

} // namespace
