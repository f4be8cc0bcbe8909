/*
 * Runs a command line as a child process, optionally feeds its standard input and captures its
 * output, and waits for it within a time limit. Execute takes the steps in order: open the pipe,
 * start the child, wait while collecting, drain the rest; each runs only if those before it
 * returned 0. The descriptors, the process id and the collected text are static, so two runs must
 * not overlap.
 */
#include "NEB_CExecute.h"

#include "win32_process.h"

#include <fcntl.h>
#include <new>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int NEB_CExecute::hChildRd = -1;
int NEB_CExecute::hChildWr = -1;
// This value means that no child was started.
DWORD NEB_CExecute::dwProcessId = 0xFFFFFFFFu;

namespace {

// What the child wrote, collected while it runs so that a child that fills the pipe
// never blocks; handed out once the child has ended.
std::string s_collected;
// Our end of the child's standard input, while there is one.
int s_inputFd = -1;

// Resets the caller's variable too, so a second close does nothing instead of hitting a descriptor
// number that has been reused.
void closeFd(int &fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

} // namespace

int NEB_CExecute::Execute(const char *commandLine, LUM_CString &output, DWORD timeoutMs, const char *workDir,
                          int capture, const char *standardInput) {
  int result = 0;
  if (capture)
    result = OpenChildOutputPipe();
  DWORD processId = 0;
  if (result == 0)
    result = CreateChildProcess(processId, commandLine, workDir, standardInput);
  if (result == 0)
    result = WaitForChildProcessToComplete(processId, timeoutMs, standardInput);
  if (result == 0 && capture)
    result = GetDataFromChildOutputPipe(output);
  if (capture)
    CloseChildOutputPipe();
  // The clean-up runs after failures as well, since any earlier step may have left something open.
  closeFd(s_inputFd);
  s_collected.clear();
  return result;
}

int NEB_CExecute::OpenChildOutputPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return NEB_CExecute_PIPE_FAILED;
  hChildRd = fds[0];
  hChildWr = fds[1];
  s_collected.clear();
  return 0;
}

int NEB_CExecute::CreateChildProcess(DWORD &processId, const char *commandLine, const char *workDir,
                                     const char *standardInput) {
  // Reset first, so a failed start cannot leave the id of an earlier child behind.
  dwProcessId = 0xFFFFFFFFu;
  processId = dwProcessId;
  if (!commandLine)
    return NEB_CExecute_START_FAILED;
  win32::SpawnOptions options;
  options.workDir = workDir;
  options.outputFd = hChildWr;
  int childInput = -1;
  if (standardInput) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return NEB_CExecute_START_FAILED;
    // The first end stays here for writing the input while waiting; the second becomes the child's
    // standard input.
    s_inputFd = pair[0];
    childInput = pair[1];
    options.inputFd = childInput;
  }
  pid_t pid = -1;
  DWORD error = win32::spawnProcess(win32::splitCommandLine(commandLine), options, pid);
  // Closed whether or not the start worked; a started child has its own copy.
  closeFd(childInput);
  if (error != ERROR_SUCCESS)
    return NEB_CExecute_START_FAILED;
  dwProcessId = static_cast<DWORD>(pid);
  processId = dwProcessId;
  return 0;
}

int NEB_CExecute::WaitForChildProcessToComplete(DWORD processId, DWORD timeoutMs, const char *standardInput) {
  pid_t pid = static_cast<pid_t>(processId);
  win32::WaitOutcome outcome = win32::WaitOutcome::Failed;
  try {
    outcome = win32::waitForProcess(pid, timeoutMs, hChildRd, &s_collected, s_inputFd,
                                    standardInput ? standardInput : "");
  } catch (const std::bad_alloc &) {
    // Without this the child would keep running after its output could no longer be stored.
    win32::terminateProcess(pid);
    s_collected.clear();
    return NEB_CExecute_NO_MEMORY;
  }
  if (outcome == win32::WaitOutcome::Ended)
    return 0;
  // The child is ended whatever stopped the wait; only a time-out is a failure of its own.
  win32::terminateProcess(pid);
  return outcome == win32::WaitOutcome::TimedOut ? NEB_CExecute_TIMED_OUT : 0;
}

int NEB_CExecute::GetDataFromChildOutputPipe(LUM_CString &output) {
  if (hChildRd < 0)
    return NEB_CExecute_PIPE_READ_FAILED;
  try {
    // Picks up what was still in the pipe when the wait ended.
    win32::drainOutput(hChildRd, s_collected);
  } catch (const std::bad_alloc &) {
    return NEB_CExecute_NO_MEMORY;
  }
  // A child that wrote nothing leaves the caller's output as it was, not cleared.
  if (s_collected.empty())
    return 0;
  // Conversion stops at the first zero byte the child wrote.
  output = LUM_CString(s_collected.c_str());
  return 0;
}

int NEB_CExecute::CloseChildOutputPipe() {
  closeFd(hChildRd);
  closeFd(hChildWr);
  return 0;
}
