// LUM_CDir on Linux. Removing and wiping work below a folder through descriptors and
// never follow a symbolic link: a link inside a tree is removed as a link, and what it
// points to stays untouched.
#include "LUM_CDir.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "LUM_CError.h"

// Shared by all instances and off at first; until setWipeFileEnabled(true) is called, wipeFile
// just removes the file without overwriting it.
bool LUM_CDir::m_bWipeFileEnabled = false;

namespace {

const TCHAR *const kFile = _T("LUM/src/CDir/posix/LUM_CDir");
const TCHAR *const kClass = _T("LUM_CDir");
const unsigned kWipeBlock = 500;

// Returns the code it was given, so a caller can report and return in one statement. Without a
// global error handler the failure is still returned, just not reported.
int reportDirFailure(int line, const TCHAR *method, int code, int linkedCode, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, code, linkedCode, text, 0);
  return code;
}

// Uses the returned pointer and not the buffer, because the GNU strerror_r may return a fixed
// message and leave the buffer unfilled.
LUM_CString systemMessage(int error) {
  char buffer[256];
  return LUM_CString(strerror_r(error, buffer, sizeof buffer));
}

// The common text of failures that carry the system's reason.
LUM_CString failureText(const TCHAR *action, const LUM_CString &path, int error) {
  return LUM_CString(_T("Cant't ")) + action + _T(" ") + path + _T(" Error: ") + systemMessage(error);
}

// The converted text stays in a local until it has been copied into the std::string, so callers
// can keep the bytes for several system calls.
std::string bytesOf(const LUM_CString &path) {
  auto bytes = path.mb_str();
  return std::string(static_cast<const char *>(bytes));
}

// Drops one slash at most and leaves the root alone: "/a/" becomes "/a", while "/" has length 1
// and stays.
LUM_CString withoutTrailingSlash(const LUM_CString &path) {
  LUM_CString copy(path);
  int length = copy.strlen();
  if (length > 1 && copy.rightChar() == _T('/'))
    copy.truncate(length - 1);
  return copy;
}

LUM_CString childPath(const LUM_CString &folder, const char *name) {
  return folder + _T("/") + LUM_CString(name);
}

bool isDotEntry(const char *name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Gives the time in UTC. The C library counts years from 1900 and months from 0, hence the two
// offsets, and nanoseconds are cut to whole milliseconds: 123456789 becomes 123. A time that
// gmtime_r cannot convert yields an all-zero result.
SYSTEMTIME statxToSystemTime(const struct statx_timestamp &stamp) {
  SYSTEMTIME result = {};
  time_t seconds = static_cast<time_t>(stamp.tv_sec);
  struct tm parts;
  if (!gmtime_r(&seconds, &parts))
    return result;
  result.wYear = static_cast<WORD>(parts.tm_year + 1900);
  result.wMonth = static_cast<WORD>(parts.tm_mon + 1);
  result.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  result.wDay = static_cast<WORD>(parts.tm_mday);
  result.wHour = static_cast<WORD>(parts.tm_hour);
  result.wMinute = static_cast<WORD>(parts.tm_min);
  result.wSecond = static_cast<WORD>(parts.tm_sec);
  result.wMilliseconds = static_cast<WORD>(stamp.tv_nsec / 1000000);
  return result;
}

// The reverse of statxToSystemTime: timegm reads the fields as UTC, so the machine's time zone
// does not shift them. For example, year 2024 is passed as 124 and 250 milliseconds become
// 250000000 nanoseconds. The day of the week is not needed, as timegm works it out from the date.
struct timespec toTimespec(const SYSTEMTIME &time) {
  struct tm parts = {};
  parts.tm_year = time.wYear - 1900;
  parts.tm_mon = time.wMonth - 1;
  parts.tm_mday = time.wDay;
  parts.tm_hour = time.wHour;
  parts.tm_min = time.wMinute;
  parts.tm_sec = time.wSecond;
  struct timespec result;
  result.tv_sec = timegm(&parts);
  result.tv_nsec = static_cast<long>(time.wMilliseconds) * 1000000L;
  return result;
}

// Flags, size and times of an entry. Linux keeps no archive, hidden or system bits: a
// name beginning with '.' counts as hidden, a regular file as archived, and a file the
// owner may not write as read-only. The creation time is the birth time where the file
// system records one, else the last write.
void fillAttributes(const struct statx &info, LUM_SDirFileAttributes &attributes) {
  bool directory = S_ISDIR(info.stx_mode);
  attributes.m_bDirectory = directory;
  attributes.m_bIsFile = !directory;
  attributes.m_bArchive = S_ISREG(info.stx_mode);
  // Looks at the owner's write bit alone; whether the running user may write does not matter here.
  attributes.m_bReadOnly = (info.stx_mode & S_IWUSR) == 0;
  attributes.m_bSystem = false;
  attributes.m_creationTime = statxToSystemTime((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime);
  attributes.m_lastAccessTime = statxToSystemTime(info.stx_atime);
  attributes.m_lastWriteTime = statxToSystemTime(info.stx_mtime);
}

// Returns 0 or the errno value; info is filled only when the result is 0. Pass AT_SYMLINK_NOFOLLOW
// in flags to examine a link itself.
int statEntry(int dirFd, const char *name, int flags, struct statx &info) {
  if (statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return errno;
  return 0;
}

// Windows wildcards: '*' and '?' only, case ignored, and "*.*" matches every name.
std::string toFnmatchPattern(const std::string &wildcards) {
  // fnmatch would insist on a real dot here and miss names such as "Makefile".
  if (wildcards == "*.*")
    return "*";
  std::string result;
  for (char c : wildcards) {
    // Brackets and backslashes are special to fnmatch but ordinary in these patterns, so they are
    // escaped: "a[1].txt" becomes "a\[1\].txt".
    if (c == '[' || c == ']' || c == '\\')
      result += '\\';
    result += c;
  }
  return result;
}

// Declared ahead because it and removeContentAt call each other, once for each level of the tree.
int removeTreeAt(int parentFd, const char *name, const LUM_CString &path);

// Empties the open folder dirFd (shown as path in reports); the first failure ends it.
int removeContentAt(int dirFd, const LUM_CString &path) {
  // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
  // dirFd stays usable for the calls below. The caller remains the one who closes dirFd.
  int listFd = dup(dirFd);
  DIR *listing = listFd < 0 ? nullptr : fdopendir(listFd);
  if (!listing) {
    if (listFd >= 0)
      ::close(listFd);
    return reportDirFailure(__LINE__, _T("removeDir"), 136, 0, failureText(_T("delete directory"), path, errno));
  }
  // All names are collected before anything is removed, since deleting entries during readdir may
  // change what it returns. It also lets the listing be closed before going deeper, so an open
  // level costs one descriptor.
  std::vector<std::string> names;
  while (struct dirent *entry = readdir(listing))
    if (!isDotEntry(entry->d_name))
      names.emplace_back(entry->d_name);
  closedir(listing);
  for (const std::string &name : names) {
    // Examined without following links: a link to a folder is not S_ISDIR here and is unlinked
    // like a file.
    struct stat info;
    if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue; // gone meanwhile
    LUM_CString child = childPath(path, name.c_str());
    if (S_ISDIR(info.st_mode)) {
      int result = removeTreeAt(dirFd, name.c_str(), child);
      if (result != 0)
        return result;
    } else if (unlinkat(dirFd, name.c_str(), 0) != 0) {
      return reportDirFailure(__LINE__, _T("removeFile"), 137, 0, failureText(_T("remove file"), child, errno));
    }
  }
  return 0;
}

int removeTreeAt(int parentFd, const char *name, const LUM_CString &path) {
  // Opened relative to the parent's descriptor and with O_NOFOLLOW, so if the name has become a
  // link since it was examined, the open fails and nothing behind the link is emptied.
  int dirFd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0)
    return reportDirFailure(__LINE__, _T("removeDir"), 136, 0, failureText(_T("delete directory"), path, errno));
  int result = removeContentAt(dirFd, path);
  ::close(dirFd);
  if (result != 0)
    return result;
  // AT_REMOVEDIR makes unlinkat act as rmdir, which needs an empty folder; that is why the content
  // goes first.
  if (unlinkat(parentFd, name, AT_REMOVEDIR) != 0)
    return reportDirFailure(__LINE__, _T("removeDir"), 136, 0, failureText(_T("delete directory"), path, errno));
  return 0;
}

// Copies an open regular file into an open file; false on any failure.
bool copyContent(int from, int to) {
  char block[65536];
  for (;;) {
    ssize_t got = ::read(from, block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    // write may take less than it was offered. If 65536 bytes were read and 40000 written, the
    // next round starts at offset 40000 with the remaining 25536.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, block + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR)
        continue;
      if (put < 0)
        return false;
      done += put;
    }
  }
}

// Copies content, permission bits and access and modification times. Every failure gives 129 and
// none is reported here, so callers decide what to say. Only regular files are accepted as source,
// but a source given as a link is followed.
int copyFile(const LUM_CString &source, const LUM_CString &target, bool failIfExists) {
  int from = ::open(bytesOf(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0)
    return 129;
  struct stat sourceInfo;
  if (fstat(from, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
    ::close(from);
    return 129;
  }
  std::string targetBytes = bytesOf(target);
  // Device and inode are compared, not path text, so another spelling, a link or a hard link to
  // the same file is recognised too.
  struct stat targetInfo;
  // Copying a file onto itself would empty it before reading it.
  if (stat(targetBytes.c_str(), &targetInfo) == 0 && targetInfo.st_dev == sourceInfo.st_dev &&
      targetInfo.st_ino == sourceInfo.st_ino) {
    ::close(from);
    return 129;
  }
  // O_EXCL makes the open itself fail if the target exists, leaving no gap between check and
  // creation; otherwise O_TRUNC discards the old content. The mode applies only to a newly created
  // file and is reduced by the umask.
  int to = ::open(targetBytes.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC),
                  sourceInfo.st_mode & 07777);
  if (to < 0) {
    ::close(from);
    return 129;
  }
  bool copied = copyContent(from, to);
  // Set after the content, because writing would change the modification time again. A failure
  // here does not fail the copy.
  struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
  futimens(to, times);
  // Some file systems report a write error only at close, so this result counts towards success.
  bool closed = ::close(to) == 0;
  ::close(from);
  return copied && closed ? 0 : 129;
}

} // namespace

// State of one search, owned by the LUM_CDir that started it. A null listing means the folder
// could not be opened, which findNext treats as no match.
struct LUM_CDir::FindState {
  DIR *listing = nullptr;
  std::string pattern;
};

LUM_CDir::LUM_CDir() : m_pFind(nullptr) {}

// A copy starts without a search: two objects sharing one listing would both close it.
LUM_CDir::LUM_CDir(const LUM_CDir &other) : LUM_CObject(other), m_pFind(nullptr) {}

// Ends this object's own search and does not take over the other's, so the listing keeps a single
// owner.
LUM_CDir &LUM_CDir::operator=(const LUM_CDir &other) {
  if (this != &other && m_pFind)
    findClose();
  return *this;
}

LUM_CDir::~LUM_CDir() {
  if (m_pFind)
    findClose();
}

// Follows links, so a dangling link counts as missing. Anything that is not a folder passes,
// including devices and pipes. The result is 0 for yes and 123 for no, without a report.
int LUM_CDir::testFileExists(const LUM_CString &path) {
  struct stat info;
  if (stat(bytesOf(path).c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    return 123;
  return 0;
}

int LUM_CDir::testPathExists(const LUM_CString &path) {
  struct stat info;
  if (stat(bytesOf(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return 128;
  return 0;
}

// Creates missing parents as well. With only /a present, making /a/b/c fails at first, the call
// for /a/b succeeds, and then c is tried again. A folder that already exists is a success.
int LUM_CDir::makeDir(const LUM_CString &path) {
  LUM_CString folder = withoutTrailingSlash(path);
  if (testPathExists(folder) == 0)
    return 0;
  if (::mkdir(bytesOf(folder).c_str(), 0777) == 0)
    return 0;
  LUM_CString parent = folder.getFilePath();
  if (parent.isEmpty())
    return reportDirFailure(__LINE__, _T("makeDir"), 135, 0, LUM_CString(_T("Failed to create directory ")) + folder);
  int result = makeDir(parent);
  if (result != 0)
    return result;
  // If the folder has appeared in the meantime, made by another process for instance, mkdir fails
  // but the wanted state is reached.
  if (::mkdir(bytesOf(folder).c_str(), 0777) != 0 && testPathExists(folder) != 0)
    return reportDirFailure(__LINE__, _T("makeDir"), 135, 0, LUM_CString(_T("Failed to create directory ")) + folder);
  return 0;
}

int LUM_CDir::removeFile(const LUM_CString &path) {
  std::string bytes = bytesOf(path);
  struct stat info;
  // A link is removed itself, whatever it points to.
  if (lstat(bytes.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    return reportDirFailure(__LINE__, _T("removeFile"), 123, 0,
                  LUM_CString(_T("Can't delete file '")) + path + _T("'. The file is not found."));
  if (::unlink(bytes.c_str()) != 0)
    return reportDirFailure(__LINE__, _T("removeFile"), 137, 0, failureText(_T("remove file"), path, errno));
  return 0;
}

int LUM_CDir::removeDir(const LUM_CString &path, bool recursive) {
  // Refuses an empty path and any path ending in a dot, which covers "." and ".." but also a
  // folder whose name ends that way.
  if (path.isEmpty() || path.rightChar() == _T('.'))
    return 6;
  LUM_CString folder = withoutTrailingSlash(path);
  if (testPathExists(folder) != 0)
    return reportDirFailure(__LINE__, _T("removeDir"), 128, 0,
                  LUM_CString(_T("Can't delete directory '")) + folder + _T("'. The directory is not found."));
  std::string bytes = bytesOf(folder);
  if (recursive) {
    // O_NOFOLLOW: a folder given as a link is not emptied through the link.
    int dirFd = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A failed open is not reported here; the rmdir below then fails or succeeds by itself and
    // gives the final answer.
    if (dirFd >= 0) {
      int result = removeContentAt(dirFd, folder);
      ::close(dirFd);
      if (result != 0)
        return result;
    }
  }
  if (::rmdir(bytes.c_str()) != 0)
    return reportDirFailure(__LINE__, _T("removeDir"), 136, 0, failureText(_T("delete directory"), folder, errno));
  return 0;
}

// Never replaces an entry found at the new name; use replaceFile for that. Tries a renameat2 that
// refuses to overwrite, then other ways depending on the error.
int LUM_CDir::rename(const LUM_CString &oldPath, const LUM_CString &newPath) {
  std::string oldBytes = bytesOf(oldPath);
  std::string newBytes = bytesOf(newPath);
  struct stat info;
  if (lstat(oldBytes.c_str(), &info) != 0)
    return reportDirFailure(__LINE__, _T("rename"), 120, 0,
                  LUM_CString(_T("Can't rename file '")) + oldPath + _T("' to '") + newPath +
                      _T("'. The file or directory is not found."));
  struct stat taken;
  // lstat is used so that even a dangling link at the new name counts as taken.
  bool exists = lstat(newBytes.c_str(), &taken) == 0;
  // RENAME_NOREPLACE keeps a name taken meanwhile from being overwritten.
  if (!exists && renameat2(AT_FDCWD, oldBytes.c_str(), AT_FDCWD, newBytes.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  // Saved at once, since the calls that follow can change errno and both the choices and the
  // report depend on it.
  int error = errno;
  // EINVAL can mean that the file system does not support RENAME_NOREPLACE, so plain rename is
  // tried.
  if (!exists && error == EINVAL && ::rename(oldBytes.c_str(), newBytes.c_str()) == 0)
    return 0;
  // A rename cannot cross file systems (EXDEV). A regular file is copied and the original unlinked
  // instead; if that unlink fails, the copy is removed so that only the original remains. Folders
  // and links are not moved this way and end in the 138 report.
  if (!exists && error == EXDEV && S_ISREG(info.st_mode) && copyFile(oldPath, newPath, true) == 0) {
    if (::unlink(oldBytes.c_str()) == 0)
      return 0;
    error = errno;
    ::unlink(newBytes.c_str());
  }
  if (exists || error == EEXIST)
    return reportDirFailure(__LINE__, _T("rename"), 121, 0,
                  LUM_CString(_T("Can't rename file or directory '")) + oldPath + _T("' to '") + newPath +
                      _T("'. A file or directory with that name already exists."));
  return reportDirFailure(__LINE__, _T("rename"), 138, 0, failureText(_T("rename file"), oldPath, error));
}

// Puts source in the place of target, overwriting it. Because rename swaps the name in one step, a
// reader opening target finds either the old file or the new one, not a partial mix. Both paths
// must be on the same file system.
int LUM_CDir::replaceFile(const LUM_CString &source, const LUM_CString &target) {
  std::string sourceBytes = bytesOf(source);
  std::string targetBytes = bytesOf(target);
  int fd = ::open(sourceBytes.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return reportDirFailure(__LINE__, _T("replaceFile"), 123, 0, failureText(_T("open file"), source, errno));
  // The new content is flushed before the rename; otherwise a crash could leave the target name on
  // a file whose data was not yet written.
  int synced = ::fsync(fd);
  // Kept before close, which may overwrite errno.
  int error = errno;
  ::close(fd);
  if (synced != 0)
    return reportDirFailure(__LINE__, _T("replaceFile"), 138, 0, failureText(_T("write file"), source, error));
  if (::rename(sourceBytes.c_str(), targetBytes.c_str()) != 0)
    return reportDirFailure(__LINE__, _T("replaceFile"), 138, 0, failureText(_T("rename file"), source, errno));
  return 0;
}

// The two-argument form refuses to overwrite an existing target.
int LUM_CDir::copy(const LUM_CString &source, const LUM_CString &target) { return copy(source, target, 1); }

int LUM_CDir::copy(const LUM_CString &source, const LUM_CString &target, int failIfExists) {
  return copyFile(source, target, failIfExists != 0);
}

// Moves by copying and then removing the source, so it also works across file systems. An existing
// target gives 121 unless replace is set, and missing target folders are created. With secure set,
// the source goes through wipeFile.
int LUM_CDir::moveFile(const LUM_CString &source, const LUM_CString &target, bool replace, bool secure) {
  if (testFileExists(source) != 0)
    return 123;
  if (testFileExists(target) == 0) {
    if (!replace)
      return 121;
    int result = removeFile(target);
    if (result != 0)
      return result;
  }
  LUM_CString folder = target.getFilePath();
  if (!folder.isEmpty() && testPathExists(folder) != 0) {
    int result = makeDir(folder);
    if (result != 0)
      return result;
  }
  // The source is untouched up to here, so a failed copy leaves it in place.
  if (copy(source, target, 0) != 0)
    return 138;
  int result = secure ? wipeFile(source) : removeFile(source);
  if (result == 0)
    return 0;
  if (secure)
    wipeFile(target);
  else
    removeFile(target);
  return result;
}

void LUM_CDir::setWipeFileEnabled(bool enabled) { m_bWipeFileEnabled = enabled; }

// Overwrites a regular file with zeros, flushes it and then removes it. If any write, flush or
// close fails, the file keeps its name and the error is returned.
int LUM_CDir::wipeFile(const LUM_CString &path) {
  if (!m_bWipeFileEnabled)
    return removeFile(path);
  std::string bytes = bytesOf(path);
  struct stat before;
  if (lstat(bytes.c_str(), &before) == 0 && S_ISLNK(before.st_mode))
    return removeFile(path); // only the link goes; what it points to is never overwritten
  if (lstat(bytes.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
    return reportDirFailure(__LINE__, _T("wipeFile"), 123, 0,
                  LUM_CString(_T("Can't delete file '")) + path + _T("'. The file is not found."));
  // A file without owner write permission could not be opened for writing, so the bit is added
  // first.
  if ((before.st_mode & S_IWUSR) == 0 && fchmodat(AT_FDCWD, bytes.c_str(), (before.st_mode & 07777) | S_IWUSR, 0) != 0)
    return reportDirFailure(__LINE__, _T("wipeFile"), 142, 0,
                  LUM_CString(_T("Can't set attributes of file '")) + path + _T("'"));
  // O_NONBLOCK keeps the open from hanging if the name has turned into a pipe without a reader.
  int fd = ::open(bytes.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return reportDirFailure(__LINE__, _T("wipeFile"), 130, 0, failureText(_T("open file"), path, errno));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    ::close(fd);
    return reportDirFailure(__LINE__, _T("wipeFile"), 131, 0, _T("Failed to get file length"));
  }
  // The name may have been given to another file between lstat and open. Comparing inode and
  // device ensures that only the file examined above is overwritten.
  if (!S_ISREG(info.st_mode) || info.st_ino != before.st_ino || info.st_dev != before.st_dev) {
    ::close(fd);
    return reportDirFailure(__LINE__, _T("wipeFile"), 123, 0,
                  LUM_CString(_T("Can't delete file '")) + path + _T("'. The file is not found."));
  }
  static const char zeros[kWipeBlock] = {};
  // The extra block covers the remainder, so the zeros always reach beyond the old end: 1200 bytes
  // give 2 + 1 = 3 blocks, or 1500 bytes, and an empty file gets one block.
  unsigned long long blocks = static_cast<unsigned long long>(info.st_size) / kWipeBlock + 1;
  int result = 0;
  for (unsigned long long i = 0; i < blocks; ++i) {
    // pwrite takes an explicit offset, so a failed block does not shift the later ones; the loop
    // goes on and overwrites as much as it can.
    if (pwrite(fd, zeros, kWipeBlock, static_cast<off_t>(i * kWipeBlock)) != static_cast<ssize_t>(kWipeBlock))
      result = reportDirFailure(__LINE__, _T("wipeFile"), 132, 0, _T("write file failed "));
  }
  // The zeros must reach the disk before the name goes, or the old blocks survive there.
  if (result == 0 && fdatasync(fd) != 0)
    result = reportDirFailure(__LINE__, _T("wipeFile"), 132, 0, _T("write file failed "));
  if (::close(fd) != 0 && result == 0)
    return reportDirFailure(__LINE__, _T("wipeFile"), 133, 0, _T("close file failed "));
  if (result != 0)
    return result;
  result = removeFile(path);
  if (result != 0)
    return reportDirFailure(__LINE__, _T("wipeFile"), result, result, _T("removeFile failed"));
  return 0;
}

// Wipes the files directly inside the folder and leaves the folder itself. Subfolders are not
// entered: wipeFile answers 123 for them. A missing path, or one that is not a folder, returns 0.
int LUM_CDir::wipeDir(const LUM_CString &path) {
  LUM_CString folder = withoutTrailingSlash(path);
  struct stat info;
  // A folder given as a link is not entered.
  if (lstat(bytesOf(folder).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return 0;
  DIR *listing = opendir(bytesOf(folder).c_str());
  if (!listing)
    return reportDirFailure(__LINE__, _T("wipeDir"), 123, 0, failureText(_T("find next file"), _T("*"), errno));
  std::vector<std::string> names;
  int result = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be cleared before each call.
    errno = 0;
    struct dirent *entry = readdir(listing);
    if (!entry) {
      if (errno != 0)
        result = reportDirFailure(__LINE__, _T("wipeDir"), 123, 0, failureText(_T("find next file"), _T("*"), errno));
      break;
    }
    if (!isDotEntry(entry->d_name))
      names.emplace_back(entry->d_name);
  }
  closedir(listing);
  bool first = true;
  for (const std::string &name : names) {
    result = wipeFile(childPath(folder, name.c_str()));
    if (result != 0) {
      reportDirFailure(__LINE__, _T("wipeDir"), result, result, LUM_CString(_T("Failed to wipe ")) + LUM_CString(name.c_str()));
      if (first)
        break;
    }
    first = false;
  }
  return result;
}

// Follows links and accepts anything but a folder; folders and missing paths both give 123. The
// caller's m_name and m_size are left as they were.
int LUM_CDir::getAttributes(const LUM_CString &path, LUM_SDirFileAttributes &attributes) {
  struct statx info;
  int error = statEntry(AT_FDCWD, bytesOf(path).c_str(), 0, info);
  // The mode is looked at only when error is 0, because info holds nothing valid otherwise.
  if (error == ENOENT || error == ENOTDIR || (error == 0 && S_ISDIR(info.stx_mode)))
    return reportDirFailure(__LINE__, _T("getAttributes"), 123, 0,
                  LUM_CString(_T("Can't get attributes of file '")) + path + _T("'. The file is not found."));
  if (error != 0)
    return reportDirFailure(__LINE__, _T("getAttributes"), 141, 0, failureText(_T("get file attributes"), path, error));
  LUM_CString name = attributes.m_name;
  DWORD size = attributes.m_size;
  fillAttributes(info, attributes);
  attributes.m_bHidden = path.getFileName().leftChar() == _T('.');
  attributes.m_name = name;
  attributes.m_size = size;
  return 0;
}

// Only the read-only flag has a Linux form (the owner's write permission); the
// creation time cannot be set and is left as it is.
int LUM_CDir::setFileAttributes(const LUM_CString &path, const LUM_SDirFileAttributes &attributes) {
  std::string bytes = bytesOf(path);
  struct stat info;
  if (stat(bytes.c_str(), &info) != 0)
    return reportDirFailure(__LINE__, _T("setFileAttributes"), 142, 0, failureText(_T("set file attribute"), path, errno));
  mode_t mode = info.st_mode & 07777;
  // Read-only removes write permission for everyone, so 0664 becomes 0444. Clearing the flag gives
  // it back to the owner alone, so 0444 becomes 0644.
  mode = attributes.m_bReadOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (::chmod(bytes.c_str(), mode) != 0)
    return reportDirFailure(__LINE__, _T("setFileAttributes"), 142, 0, failureText(_T("set file attribute"), path, errno));
  struct timespec times[2] = {toTimespec(attributes.m_lastAccessTime), toTimespec(attributes.m_lastWriteTime)};
  if (utimensat(AT_FDCWD, bytes.c_str(), times, 0) != 0)
    return reportDirFailure(__LINE__, _T("setFileAttributes"), 142, 0, failureText(_T("set file attribute"), path, errno));
  return 0;
}

#ifndef MARVANE_HANDHELD
int LUM_CDir::getCurrentDirectory(LUM_CString &path) {
  // A working directory that does not fit in this buffer gives 125 and leaves path unchanged.
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer))
    return 125;
  path = LUM_CString(buffer);
  return 0;
}

// Changes the directory for the whole process, and with it the meaning of every relative path used
// in this class.
int LUM_CDir::setCurrentDir(const LUM_CString &path) { return ::chdir(bytesOf(path).c_str()) == 0 ? 0 : 125; }
#endif

// Starts a search and returns its first match through findNext. Check found as well as the result:
// no match, or a folder that cannot be opened, also returns 0. Each search should be ended with
// findClose.
int LUM_CDir::findFirst(const LUM_CString &pattern, LUM_SDirFileAttributes &attributes, bool &found) {
  found = false;
  if (m_pFind) {
    findClose();
    reportDirFailure(__LINE__, _T("findFirst"), 125, 0,
           LUM_CString(_T("Starting a search for '")) + pattern + _T("' but a previous search wasn't closed"));
    reportDirFailure(__LINE__, _T("findFirst"), 0, 125, _T("Recovered by cleaning up"));
  }
  std::string bytes = bytesOf(pattern);
  std::string::size_type slash = bytes.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : bytes.substr(0, slash));
  std::string wildcards = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
  // The listing stays open when nothing matches, so the caller's findClose is quiet.
  m_pFind = new FindState;
  m_pFind->listing = opendir(folder.c_str());
  m_pFind->pattern = toFnmatchPattern(wildcards);
  return findNext(attributes, found);
}

int LUM_CDir::findNext(LUM_SDirFileAttributes &attributes, bool &found) {
  found = false;
  if (!m_pFind)
    return reportDirFailure(__LINE__, _T("findNext"), 125, 0, _T("Continuing a file search which wasn't opened"));
  if (!m_pFind->listing)
    return 0;
  while (struct dirent *entry = readdir(m_pFind->listing)) {
    // Without FNM_PERIOD a leading dot is nothing special, so "*" also returns hidden names and
    // the "." and ".." entries; callers that walk a tree must skip those two.
    if (fnmatch(m_pFind->pattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0)
      continue;
    struct statx info;
    int folderFd = dirfd(m_pFind->listing);
    // What a link points to is shown; a dangling link is shown as itself.
    if (statEntry(folderFd, entry->d_name, 0, info) != 0 &&
        statEntry(folderFd, entry->d_name, AT_SYMLINK_NOFOLLOW, info) != 0)
      continue;
    fillAttributes(info, attributes);
    // fillAttributes does not set the name, hidden flag or size, so they are filled in here.
    attributes.m_name = LUM_CString(entry->d_name);
    attributes.m_bHidden = entry->d_name[0] == '.';
    // The field holds 32 bits, so larger sizes are capped: a 5 GiB file shows 4294967295 rather
    // than a wrapped, much smaller number.
    attributes.m_size = info.stx_size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(info.stx_size);
    found = true;
    return 0;
  }
  return 0;
}

// Frees the listing and the state, and clears the pointer so that the destructor or a new
// findFirst does not close it again. Calling it with no search open is reported as 125.
int LUM_CDir::findClose() {
  if (!m_pFind)
    return reportDirFailure(__LINE__, _T("findClose"), 125, 0, _T("Closing a file search which wasn't open."));
  if (m_pFind->listing)
    closedir(m_pFind->listing);
  delete m_pFind;
  m_pFind = nullptr;
  return 0;
}
