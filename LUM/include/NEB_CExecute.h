// Runs a command-line tool as a hidden child process, waits for it to end and hands back
// what it wrote to standard output and standard error as one string. The program must be
// named by its absolute path; the command line is split into arguments, never given to a
// shell. One Execute runs at a time in a process (the pipe state is shared).
#pragma once

#include "LUM_CString.h"
#include "win32_types.h"

enum {
  NEB_CExecute_PIPE_FAILED = 500,
  NEB_CExecute_START_FAILED = 501,
  NEB_CExecute_TIMED_OUT = 503,
  NEB_CExecute_NO_MEMORY = 504,
  NEB_CExecute_PIPE_READ_FAILED = 505
};

class NEB_CExecute {
public:
  // timeoutMs: INFINITE waits without limit; workDir: null runs in the caller's folder;
  // capture 0: no output is collected and output is not touched. standardInput, when
  // given, is written to the child's standard input (secrets travel this way, never on
  // the command line); otherwise the child's standard input is empty.
  static int Execute(const char *commandLine, LUM_CString &output, DWORD timeoutMs, const char *workDir,
                     int capture, const char *standardInput = nullptr);

protected:
  static int OpenChildOutputPipe();
  static int CreateChildProcess(DWORD &processId, const char *commandLine, const char *workDir,
                                const char *standardInput);
  static int WaitForChildProcessToComplete(DWORD processId, DWORD timeoutMs, const char *standardInput);
  static int GetDataFromChildOutputPipe(LUM_CString &output);
  static int CloseChildOutputPipe();

  // Read and write ends of the output pipe (-1 when none), and the last child's id
  // (all bits set when starting failed).
  static int hChildRd;
  static int hChildWr;
  static DWORD dwProcessId;
};
