#include "LUM_CLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool LUM_CLogFile::permissionsOf(const LUM_CString &path, unsigned int &mode) {
  struct stat info {};
  if (::lstat(path.mb_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  mode = info.st_mode & 07777;
  return true;
}

void LUM_CLogFile::createWithPermissions(const LUM_CString &path, unsigned int mode) {
  // Made with the bits at once (never wider than asked, whatever the umask), then set exactly:
  // nothing is written before the file has them.
  int fd = ::open(path.mb_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
  if (fd < 0)
    return;
  fchmod(fd, mode);
  ::close(fd);
}
