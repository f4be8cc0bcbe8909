// Joining another process's namespaces from one thread of a test, as `nsenter -r -w` does for a
// program: entering a mount namespace resets the thread's root and folder to that namespace's
// own, so the thread then takes the process's root and folder back. Without that, a suite run
// inside a chroot would have the thread see, and write, the machine's own files.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

// An open descriptor closed when it goes out of scope.
class NamespaceFd {
public:
  explicit NamespaceFd(const std::string &path, int flags = 0) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | flags)) {}
  ~NamespaceFd() {
    if (m_fd >= 0)
      close(m_fd);
  }
  NamespaceFd(const NamespaceFd &) = delete;
  NamespaceFd &operator=(const NamespaceFd &) = delete;
  int get() const { return m_fd; }
  bool ok() const { return m_fd >= 0; }

private:
  int m_fd;
};

// Moves the calling thread into the network namespace of process pid and, with mount, into its
// mount namespace with its root and working folder. The thread's file-system data becomes its
// own (unshare(CLONE_FS)), so the rest of the process keeps its root and folder. Run it on a
// thread made for the purpose: the thread cannot come back. False when any step failed.
inline bool joinNamespacesOf(pid_t pid, bool mount) {
  const std::string proc = "/proc/" + std::to_string(pid) + "/";
  NamespaceFd net(proc + "ns/net");
  if (!net.ok() || unshare(CLONE_FS) != 0 || setns(net.get(), CLONE_NEWNET) != 0)
    return false;
  if (!mount)
    return true;
  // Opened before the namespace changes: the process's root and folder as it sees them.
  NamespaceFd mnt(proc + "ns/mnt"), root(proc + "root", O_DIRECTORY), folder(proc + "cwd", O_DIRECTORY);
  if (!mnt.ok() || !root.ok() || !folder.ok() || setns(mnt.get(), CLONE_NEWNS) != 0)
    return false;
  return fchdir(root.get()) == 0 && chroot(".") == 0 && fchdir(folder.get()) == 0;
}

} // namespace testsupport
