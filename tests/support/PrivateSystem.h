// A device's own view of the machine's accounts, for tests of programs that make real system
// accounts and look them up through the C library (useradd without --prefix, smbd, smbpasswd):
// a holder process that sits in the device's network namespace and in a mount namespace of its
// own, in which /etc is an overlay of the machine's whose changes land in a tmpfs, and /var/log
// is an empty tmpfs, as are the further folders start() is given (/run, for a daemon's sockets
// and locks). Accounts made in it exist only there and go with the holder; the machine's
// own files are never written. launcher() gives the words that run a program in it.
//
// Needs root and overlay mounts; start() says why not otherwise. The holder ends with this
// object, or with the test process however it ends.
#pragma once

#include "TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

class PrivateSystem {
public:
  PrivateSystem() = default;
  ~PrivateSystem() { stop(); }
  PrivateSystem(const PrivateSystem &) = delete;
  PrivateSystem &operator=(const PrivateSystem &) = delete;

  // netns: the network namespace (in /run/netns) the holder joins; emptied: further folders
  // that are an empty tmpfs in it.
  bool start(const std::string &netns, std::string &whyNot, const std::vector<std::string> &emptied = {}) {
    if (geteuid() != 0) {
      whyNot = "a private view of the accounts needs root (mount namespaces and overlays)";
      return false;
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
      whyNot = "no pipe";
      return false;
    }
    std::string layer = (m_dir.path() / "layer").string();
    mkdir(layer.c_str(), 0700);
    pid_t parent = getpid();
    m_holder = fork();
    if (m_holder == 0) {
      close(report[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent)
        _exit(1);
      const char *failed = enter(netns, layer, emptied);
      char answer = failed ? 'x' : 'k';
      if (write(report[1], &answer, 1) != 1 || failed)
        _exit(1);
      for (;;)
        pause();
    }
    close(report[1]);
    char answer = 0;
    bool ready = m_holder > 0 && read(report[0], &answer, 1) == 1 && answer == 'k';
    close(report[0]);
    if (!ready) {
      whyNot = "the private view of /etc could not be mounted (overlay or mount namespaces not allowed here)";
      stop();
    }
    return ready;
  }

  void stop() {
    if (m_holder <= 0)
      return;
    kill(m_holder, SIGKILL);
    waitpid(m_holder, nullptr, 0);
    m_holder = -1;
  }

  // Entering a mount namespace resets the root to the namespace's own: -r and -w keep the
  // holder's root and folder, so that a suite run inside a chroot stays inside it.
  std::vector<std::string> launcher() const {
    return {"nsenter", "-t", std::to_string(m_holder), "-m", "-n", "-r", "-w", "--"};
  }
  // The holder's process, whose /proc/<pid>/ns entries a thread can join.
  pid_t holder() const { return m_holder; }

private:
  // In the child: the namespaces and mounts; null when all went well, else what failed.
  static const char *enter(const std::string &netns, const std::string &layer,
                           const std::vector<std::string> &emptied) {
    int fd = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0)
      return "netns";
    close(fd);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "mount namespace";
    // The overlay's writable layers on a tmpfs: the folder's own file system may not take them.
    if (mount("tmpfs", layer.c_str(), "tmpfs", 0, "mode=0700") != 0)
      return "tmpfs";
    std::string upper = layer + "/upper", work = layer + "/work";
    mkdir(upper.c_str(), 0755);
    mkdir(work.c_str(), 0700);
    std::string options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
    if (mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0)
      return "overlay";
    if (mount("tmpfs", "/var/log", "tmpfs", 0, "mode=0755") != 0)
      return "log tmpfs";
    for (const std::string &folder : emptied)
      if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "mode=0755") != 0)
        return "tmpfs";
    return nullptr;
  }

  TempDir m_dir;
  pid_t m_holder = -1;
};

} // namespace testsupport
