// The tests' way into a device's namespaces from a thread, run inside a chroot of a scratch
// folder: the thread sees the holder's mounts under the chroot's root and folder, never the
// machine's own files.
#include "NamespaceJoin.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

constexpr int kCannotChroot = 77;
// What the joined thread found, one bit each.
constexpr int kSawChrootRoot = 1, kSawHolderMount = 2, kKeptFolder = 4, kSameNetwork = 8;

std::string linkOf(const std::string &path) {
  char target[PATH_MAX] = {};
  ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// In the holder: namespaces of its own with a tmpfs at /held holding one file, then waits.
[[noreturn]] void holdNamespaces(int ready) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  bool ok = unshare(CLONE_NEWNS | CLONE_NEWNET) == 0 && mount("tmpfs", "/held", "tmpfs", 0, "mode=0755") == 0 &&
            std::ofstream("/held/holder-file").good();
  char answer = ok ? 'k' : 'x';
  if (write(ready, &answer, 1) != 1 || !ok)
    _exit(1);
  for (;;)
    pause();
}

// What a thread that joined the holder's namespaces sees, as bits.
int lookFromJoinedThread(pid_t holder) {
  int seen = 0;
  std::thread thread([&] {
    if (!testsupport::joinNamespacesOf(holder, true))
      return;
    char folder[PATH_MAX] = {};
    seen |= access("/marker-of-the-chroot", F_OK) == 0 ? kSawChrootRoot : 0;
    seen |= access("/held/holder-file", F_OK) == 0 ? kSawHolderMount : 0;
    seen |= getcwd(folder, sizeof folder) != nullptr && std::string(folder) == "/work" ? kKeptFolder : 0;
    seen |= linkOf("/proc/thread-self/ns/net") == linkOf("/proc/" + std::to_string(holder) + "/ns/net") ? kSameNetwork : 0;
  });
  thread.join();
  return seen;
}

// In the child: a chroot of scratch with its own /proc, a holder started inside it, and a look.
[[noreturn]] void lookInsideChroot(const std::string &scratch) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("proc", (scratch + "/proc").c_str(), "proc", 0, nullptr) != 0 || chroot(scratch.c_str()) != 0 ||
      chdir("/work") != 0)
    _exit(kCannotChroot);
  int ready[2];
  if (pipe(ready) != 0)
    _exit(kCannotChroot);
  pid_t holder = fork();
  if (holder == 0)
    holdNamespaces(ready[1]);
  char answer = 0;
  bool started = holder > 0 && read(ready[0], &answer, 1) == 1 && answer == 'k';
  int seen = started ? lookFromJoinedThread(holder) : 0;
  if (holder > 0) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
  _exit(started ? seen : kCannotChroot);
}

TEST(NamespaceJoinTest, AThreadInsideAChrootSeesTheChrootsFilesAfterJoiningAMountNamespace) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a chroot and mount namespaces need root";
  testsupport::TempDir scratch;
  for (const char *folder : {"proc", "held", "work"})
    ASSERT_EQ(mkdir((scratch.path() / folder).c_str(), 0755), 0);
  ASSERT_TRUE(std::ofstream(scratch.path() / "marker-of-the-chroot").good());

  pid_t child = fork();
  if (child == 0)
    lookInsideChroot(scratch.path().string());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotChroot)
    GTEST_SKIP() << "a chroot with its own /proc and namespaces could not be made here";
  const int seen = WEXITSTATUS(status);
  EXPECT_TRUE(seen & kSawChrootRoot) << "the joined thread's root is not the chroot's";
  EXPECT_TRUE(seen & kSawHolderMount) << "the joined thread does not see the holder's mounts";
  EXPECT_TRUE(seen & kKeptFolder) << "the joined thread is not in the holder's folder";
  EXPECT_TRUE(seen & kSameNetwork) << "the joined thread is not in the holder's network namespace";
}

} // namespace
