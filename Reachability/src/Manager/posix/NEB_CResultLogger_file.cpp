#include "NEB_CResultLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int NEB_CResultLogger::createPrivateFile(const LUM_CString &path) {
  auto name = path.mb_str();
  if (unlink(name) != 0 && errno != ENOENT)
    return errno;
  // O_EXCL and no links followed: the log is a new file of ours, never some file a link
  // points at.
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno;
  close(fd);
  return 0;
}
