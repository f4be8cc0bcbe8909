// Child processes for the system's command-line tools: a Windows-style command line is
// split into an argument vector and the program is started with posix_spawn, never
// through a shell and never looked up through PATH.
#pragma once

#include "win32_types.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace win32 {

// Splits a command line the way Windows programs split theirs: blanks and tabs separate
// arguments, double quotes group, 2n backslashes before a quote give n backslashes and a
// quote that groups, 2n+1 give n backslashes and a literal quote, "" inside a group is a
// literal quote; other backslashes are taken as they are.
std::vector<std::string> splitCommandLine(const std::string &commandLine);

struct SpawnOptions {
  const char *workDir = nullptr; // null: the caller's current folder
  int outputFd = -1;             // standard output and error; -1: /dev/null
  int errorFd = -1;              // standard error apart from the output when >= 0
  int inputFd = -1;              // standard input; -1: /dev/null
};

// Starts argv[0], which must be an absolute path to an executable file. Answers
// ERROR_SUCCESS, ERROR_INVALID_PARAMETER (empty or relative program), ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED or ERROR_DIRECTORY (bad working folder).
DWORD spawnProcess(const std::vector<std::string> &argv, const SpawnOptions &options, pid_t &pid);

enum class WaitOutcome { Ended, TimedOut, Failed };

// Waits until the child ends or timeoutMs passes (INFINITE: no limit). Meanwhile it appends
// everything readable from outputFd (when >= 0) to *collected, so a child that writes more
// than a pipe holds never blocks, and feeds input into inputFd (when >= 0), closing it once
// all is written. An ended child is reaped (its exit status into *exitCode when given: the
// exit value, or 128 + signal); a timed-out one is left running.
WaitOutcome waitForProcess(pid_t pid, DWORD timeoutMs, int outputFd, std::string *collected, int inputFd,
                           const std::string &input, int *exitCode = nullptr);

// Reads whatever outputFd holds right now without waiting.
void drainOutput(int outputFd, std::string &collected);

// Ends the child at once and reaps it.
void terminateProcess(pid_t pid);

// Runs argv[0] (an absolute path) to its end, with `input` on its standard input (/dev/null when
// empty) and, when `output` is given, its standard output and error collected there. Its exit
// code; -1 when it could not start or did not end within timeoutMs (it is then ended).
int runProgram(const std::vector<std::string> &argv, DWORD timeoutMs, const std::string &input = std::string(),
               std::string *output = nullptr);

} // namespace win32
