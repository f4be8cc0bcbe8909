// Child processes over posix_spawn, pipes and pidfds.
#include "win32_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Splits Windows command lines, starts programs with posix_spawn and waits for them while feeding
// their input and collecting their output. runProgram ties the parts together: it makes the
// channels, calls spawnProcess, closes the child's ends, runs waitForProcess and kills the child
// if that did not see it end. The wait is a single poll loop over a pidfd, the output and the
// input, so neither side blocks on a full buffer. A caller that uses waitForProcess directly still
// owns a child that timed out.
extern char **environ;

namespace win32 {

// Splits at unquoted blanks and tabs. inArgument is kept apart from current so that a quoted empty
// string still yields an empty argument.
std::vector<std::string> splitCommandLine(const std::string &commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  size_t i = 0;
  const size_t n = commandLine.size();
  while (i < n) {
    char c = commandLine[i];
    if (c == '\\') {
      size_t count = 0;
      while (i < n && commandLine[i] == '\\') {
        ++count;
        ++i;
      }
      inArgument = true;
      // Backslashes are special only before a quote: each pair gives one backslash, and an odd one
      // left over makes the quote literal. Three backslashes and a quote give one backslash and a
      // quote; after two, the quote is left for the next round to open or close quoting.
      if (i < n && commandLine[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      inArgument = true;
      // Inside quotes a doubled quote stands for one literal quote, and quoting goes on.
      if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument)
        args.push_back(current);
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    current += c;
    inArgument = true;
    ++i;
  }
  if (inArgument)
    args.push_back(current);
  return args;
}

namespace {

DWORD errnoToWindows(int error) {
  switch (error) {
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case EACCES:
  case EPERM:
    return ERROR_ACCESS_DENIED;
  case ENOTDIR:
    return ERROR_DIRECTORY;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  default:
    return ERROR_INVALID_FUNCTION;
  }
}

class FileActions {
public:
  FileActions() { posix_spawn_file_actions_init(&m_actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
  FileActions(const FileActions &) = delete;
  FileActions &operator=(const FileActions &) = delete;
  posix_spawn_file_actions_t *get() { return &m_actions; }

private:
  posix_spawn_file_actions_t m_actions;
};

// Gives -1 where the kernel refuses; waitForProcess then falls back to short polls.
int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A child killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137. ECHILD also
// counts as ended, as there is nothing left to wait for, and exitCode then keeps its old value.
bool reapIfEnded(pid_t pid, int &exitCode) {
  int status = 0;
  pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == pid)
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return done == pid || (done < 0 && errno == ECHILD);
}

} // namespace

DWORD spawnProcess(const std::vector<std::string> &argv, const SpawnOptions &options, pid_t &pid) {
  pid = -1;
  // posix_spawn does no PATH search, so the program must be given by its absolute path. This also
  // keeps the later change of folder from affecting which file is run.
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
    return ERROR_INVALID_PARAMETER;
  struct stat info {};
  if (stat(argv[0].c_str(), &info) != 0)
    return errnoToWindows(errno);
  if (!S_ISREG(info.st_mode) || access(argv[0].c_str(), X_OK) != 0)
    return ERROR_ACCESS_DENIED;
  if (options.workDir) {
    struct stat folder {};
    if (stat(options.workDir, &folder) != 0 || !S_ISDIR(folder.st_mode))
      return ERROR_DIRECTORY;
  }

  // The child performs these actions in the order they are added. errorFd therefore overrides the
  // copy of outputFd on stream 2, and descriptors from 3 up are closed only after they have been
  // duplicated.
  FileActions actions;
  if (options.inputFd >= 0)
    posix_spawn_file_actions_adddup2(actions.get(), options.inputFd, 0);
  else
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (options.outputFd >= 0) {
    posix_spawn_file_actions_adddup2(actions.get(), options.outputFd, 1);
    posix_spawn_file_actions_adddup2(actions.get(), options.outputFd, 2);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  if (options.errorFd >= 0)
    posix_spawn_file_actions_adddup2(actions.get(), options.errorFd, 2);
  // The child gets its three standard streams and nothing else of ours.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (options.workDir)
    posix_spawn_file_actions_addchdir_np(actions.get(), options.workDir);

  std::vector<char *> args;
  for (const auto &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  int error = posix_spawn(&pid, argv[0].c_str(), actions.get(), nullptr, args.data(), environ);
  if (error != 0) {
    pid = -1;
    return errnoToWindows(error);
  }
  return ERROR_SUCCESS;
}

// Reads whatever is there without blocking, until the pipe is empty or at its end. O_NONBLOCK
// belongs to the open file description, which others may share, so the old flags are put back.
void drainOutput(int outputFd, std::string &collected) {
  if (outputFd < 0)
    return;
  int flags = fcntl(outputFd, F_GETFL);
  fcntl(outputFd, F_SETFL, flags | O_NONBLOCK);
  char buffer[65536];
  for (;;) {
    ssize_t got = read(outputFd, buffer, sizeof(buffer));
    if (got > 0) {
      collected.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    break;
  }
  fcntl(outputFd, F_SETFL, flags);
}

WaitOutcome waitForProcess(pid_t pid, DWORD timeoutMs, int outputFd, std::string *collected, int inputFd,
                           const std::string &input, int *exitCode) {
  if (pid <= 0)
    return WaitOutcome::Failed;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int pidfd = pidfdOpen(pid);
  size_t written = 0;
  bool inputOpen = inputFd >= 0;
  // With nothing to send, the write side is shut at once so that the child reads end of file
  // instead of waiting.
  if (inputOpen && input.empty()) {
    shutdown(inputFd, SHUT_WR);
    inputOpen = false;
  }
  std::string scratch;
  std::string &sink = collected ? *collected : scratch;
  WaitOutcome outcome = WaitOutcome::Failed;
  int status = -1;
  for (;;) {
    // Checked before the deadline, so a child that has already ended counts as Ended even with a
    // timeout of 0.
    if (reapIfEnded(pid, status)) {
      outcome = WaitOutcome::Ended;
      break;
    }
    int waitMs = 20;
    if (timeoutMs != INFINITE) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (spent >= static_cast<long long>(timeoutMs)) {
        outcome = WaitOutcome::TimedOut;
        break;
      }
      // A pidfd wakes the poll when the child exits, so one second is enough as an upper bound;
      // without one, the exit is noticed only by looking again every 20 ms.
      waitMs = static_cast<int>(std::min<long long>(timeoutMs - spent, pidfd >= 0 ? 1000 : 20));
    } else if (pidfd >= 0) {
      waitMs = 1000;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (pidfd >= 0)
      fds[count++] = {pidfd, POLLIN, 0};
    if (outputFd >= 0)
      fds[count++] = {outputFd, POLLIN, 0};
    if (inputOpen)
      fds[count++] = {inputFd, POLLOUT, 0};
    if (poll(fds, count, waitMs) < 0 && errno != EINTR)
      break;
    drainOutput(outputFd, sink);
    if (inputOpen) {
      // MSG_NOSIGNAL turns a closed reader into an error instead of a SIGPIPE that could end this
      // process, and MSG_DONTWAIT keeps the loop free to drain output and watch the deadline.
      ssize_t sent = send(inputFd, input.data() + written, input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0)
        written += static_cast<size_t>(sent);
      // A child that stops reading ends the input, not the wait.
      if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        shutdown(inputFd, SHUT_WR);
        inputOpen = false;
      }
    }
  }
  if (pidfd >= 0)
    close(pidfd);
  // Picks up what the child wrote between the last drain and its exit.
  drainOutput(outputFd, sink);
  if (exitCode)
    *exitCode = status;
  return outcome;
}

// The blocking waitpid after the kill reaps the child, so no zombie stays behind.
void terminateProcess(pid_t pid) {
  if (pid <= 0)
    return;
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int runProgram(const std::vector<std::string> &argv, DWORD timeoutMs, const std::string &input, std::string *output) {
  // The input goes through a socket pair, not a pipe: its end is shut once all is written.
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (!input.empty() && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
    return -1;
  if (output != nullptr && pipe2(out, O_CLOEXEC) != 0) {
    for (int fd : in)
      if (fd >= 0)
        close(fd);
    return -1;
  }
  SpawnOptions options;
  options.inputFd = in[0];
  options.outputFd = out[1];
  pid_t pid = -1;
  std::string collected;
  int exitCode = -1;
  const bool started = spawnProcess(argv, options, pid) == ERROR_SUCCESS;
  // The child has its own copies of these ends. With in[0] closed here, a send fails once no
  // reader is left instead of filling a buffer nobody empties.
  for (int *fd : {&in[0], &out[1]})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  const bool ended =
      started && waitForProcess(pid, timeoutMs, out[0], &collected, in[1], input, &exitCode) == WaitOutcome::Ended;
  if (started && !ended)
    terminateProcess(pid);
  for (int fd : {in[1], out[0]})
    if (fd >= 0)
      close(fd);
  if (output != nullptr)
    *output = collected;
  // Not started, timed out and failed waits all give -1, which no normal exit status (0 to 255)
  // can equal.
  return ended ? exitCode : -1;
}

} // namespace win32
