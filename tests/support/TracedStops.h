// Stops a child process at one of the changes it makes, for tests of what a change stopped at any
// point leaves behind. The work runs in a child that the calling thread traces; the child's system
// calls that change what `watched` names are counted, and at the stopAt-th the child is killed as
// it is about to make the call, or the call fails with an I/O error:
//   - opening a watched path for writing (a watched path opened otherwise, a folder for flushing,
//     is only followed);
//   - writing, flushing or truncating through a descriptor of a watched path, and sending on a
//     socket connected to one (a print server's, say);
//   - renaming a watched path.
// x86-64 only (the calls are read and stopped through its registers).
#pragma once

#if defined(__x86_64__)

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <set>
#include <string>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// How a change is stopped: the process killed as it is about to make it, or the call failing.
enum class Stop { kKill, kFail };

namespace traced {

// Bytes of the traced process at address, up to the first zero byte or limit.
inline std::string string(pid_t pid, unsigned long long address, size_t limit = 4096) {
  std::string text;
  char chunk[256];
  while (text.size() < limit) {
    iovec local{chunk, sizeof chunk}, remote{reinterpret_cast<void *>(address + text.size()), sizeof chunk};
    const ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (got <= 0)
      break;
    const size_t end = std::string(chunk, size_t(got)).find('\0');
    text.append(chunk, end == std::string::npos ? size_t(got) : end);
    if (end != std::string::npos)
      break;
  }
  return text;
}

// The path of a local socket address of the traced process; empty for any other address.
inline std::string socketPath(pid_t pid, unsigned long long address, unsigned long long length) {
  sockaddr_un socket{};
  iovec local{&socket, sizeof socket},
      remote{reinterpret_cast<void *>(address), std::min<size_t>(size_t(length), sizeof socket)};
  if (process_vm_readv(pid, &local, 1, &remote, 1, 0) <= 0 || socket.sun_family != AF_UNIX)
    return {};
  return std::string(socket.sun_path, strnlen(socket.sun_path, sizeof socket.sun_path));
}

} // namespace traced

// Runs work (returning a text) in a traced child and stops it as the header says. reached: whether
// the child came to the stopAt-th change; what work returned comes back in said (nothing when the
// child was killed). -1: this machine does not let a process be traced.
template <typename Watched, typename Work>
int traceStopped(Watched watched, int stopAt, Stop stop, Work work, bool &reached, std::string &said) {
  reached = false;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      _exit(99);
    raise(SIGSTOP);
    const std::string text = work();
    [[maybe_unused]] const ssize_t put = write(out[1], text.data(), text.size());
    _exit(0);
  }
  close(out[1]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    close(out[0]);
    return -1;
  }
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  std::set<unsigned long long> ours; // the descriptors of watched paths
  bool entering = true, failing = false, opening = false;
  int counted = 0, signal = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, child, nullptr, signal);
    signal = 0;
    if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status))
      break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status);
      continue;
    }
    user_regs_struct regs{};
    ptrace(PTRACE_GETREGS, child, nullptr, &regs);
    if (!entering) {
      if (failing)
        regs.rax = static_cast<unsigned long long>(-EIO);
      else if (opening && static_cast<long long>(regs.rax) >= 0)
        ours.insert(regs.rax);
      if (failing)
        ptrace(PTRACE_SETREGS, child, nullptr, &regs);
      failing = opening = false;
      entering = true;
      continue;
    }
    entering = false;
    const long long call = static_cast<long long>(regs.orig_rax);
    bool counts = false;
    if (call == SYS_openat) {
      const bool writes = (regs.rdx & (O_WRONLY | O_RDWR | O_CREAT)) != 0;
      opening = watched(traced::string(child, regs.rsi));
      counts = opening && writes;
    } else if (call == SYS_connect) {
      if (watched(traced::socketPath(child, regs.rsi, regs.rdx)))
        ours.insert(regs.rdi);
    } else if (call == SYS_write || call == SYS_pwrite64 || call == SYS_writev || call == SYS_fsync ||
               call == SYS_fdatasync || call == SYS_ftruncate || call == SYS_sendto || call == SYS_sendmsg) {
      counts = ours.count(regs.rdi) != 0;
    } else if (call == SYS_close) {
      ours.erase(regs.rdi);
    } else if (call == SYS_rename) {
      counts = watched(traced::string(child, regs.rdi));
    } else if (call == SYS_renameat || call == SYS_renameat2) {
      counts = watched(traced::string(child, regs.rsi));
    }
    if (!counts || ++counted != stopAt)
      continue;
    reached = true;
    if (stop == Stop::kKill) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    regs.orig_rax = static_cast<unsigned long long>(-1); // the call is not made
    ptrace(PTRACE_SETREGS, child, nullptr, &regs);
    failing = true;
  }
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, size_t(got));
  close(out[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 99 ? -1 : 0;
}

} // namespace testsupport

#endif
