// The Linux half of LUM_CFile: descriptors, opening, raw reads and writes, positioning.
// Sharing is not enforced: Linux has no share modes, so every open lets others in.
#include "LUM_CFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"

namespace {

const TCHAR *const kFile = _T("LUM/src/CFile/posix/LUM_CFile");
const TCHAR *const kClass = _T("LUM_CFile");
// Stands in for the size when getSize cannot give one.
const unsigned long kSizeFailed = 0xFFFFFFFFul;

int reportFileSystemFailure(int line, const TCHAR *method, int code, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, code, 0, text, 0);
  return code;
}

LUM_CString systemMessage(int error) {
  char buffer[256];
  // The returned pointer is used rather than the buffer, because the GNU strerror_r may answer
  // with a fixed text of its own and leave the buffer untouched.
  return LUM_CString(strerror_r(error, buffer, sizeof buffer));
}

// Keeps the low 16 bits, so 10 gives "000A" and 0x12345 gives "2345".
LUM_CString hex4(unsigned n) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", n & 0xFFFFu);
  return LUM_CString(text);
}

// Creates a file that did not exist; never follows a link planted under the name.
int createExclusive(const LUM_CString &path) {
  // Gives either a descriptor, which is 0 or more, or the negated errno, so one number carries
  // both outcomes. A name already taken fails with EEXIST.
  int fd = ::open(path.mb_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? -errno : fd;
}

// These errors would meet every candidate name in the folder, so the searches for a free name stop
// on them instead of trying all 65536. Others, such as EEXIST, just move on to the next name.
bool folderCannotTakeFiles(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == EROFS || error == ENAMETOOLONG;
}

// Serves only as a starting point for generated names, so wrapping round does no harm.
unsigned tickCount() {
  using namespace std::chrono;
  return static_cast<unsigned>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

LUM_CFile::LUM_CFile() : m_hFile(-1) {}

// A copy takes the name but not the descriptor, so two objects never close the same one; the copy
// starts out closed.
LUM_CFile::LUM_CFile(const LUM_CFile &other) : LUM_CObject(other), m_name(other.m_name), m_hFile(-1) {}

LUM_CFile &LUM_CFile::operator=(const LUM_CFile &other) {
  // Assigning an object to itself must not close its file.
  if (this != &other) {
    if (isOpen())
      close();
    // Set after the close above, because close clears the name.
    m_name = other.m_name;
  }
  return *this;
}

// The result of this close is lost; call close() directly where a failure matters.
LUM_CFile::~LUM_CFile() {
  if (isOpen())
    close();
}

bool LUM_CFile::isOpen() const { return m_hFile >= 0; }

const LUM_CString &LUM_CFile::getName() const { return m_name; }

int LUM_CFile::reportNotOpen(int line, const TCHAR *method) const {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, 163, 0,
                                                 LUM_CString(method) + _T("called but no file was open."), 0);
  return 163;
}

// Opens m_name, which the caller must have set, and returns 0 or the errno value. m_hFile changes
// only on success.
int LUM_CFile::openHandle(int flags) {
  // O_NONBLOCK only for the open itself: a named pipe would otherwise hold the caller
  // until some other program opens its other end.
  int fd = ::open(m_name.mb_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0)
    return errno;
  // The flag is taken off again so that reads from an empty pipe wait instead of failing with
  // EAGAIN.
  int status = fcntl(fd, F_GETFL);
  if (status >= 0)
    fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  m_hFile = fd;
  return 0;
}

// Keeps reading until the count is reached, since one call may deliver less. A smaller countRead
// with result 0 therefore means the end of the file, which readToEndChar relies on.
int LUM_CFile::readRaw(void *buffer, unsigned int count, unsigned int &countRead) {
  countRead = 0;
  char *at = static_cast<char *>(buffer);
  while (countRead < count) {
    ssize_t got = ::read(m_hFile, at + countRead, count - countRead);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return errno;
    if (got == 0)
      break;
    countRead += static_cast<unsigned int>(got);
  }
  return 0;
}

// One call may accept only part of the data, hence the loop. After an error, some of it may
// already be in the file.
int LUM_CFile::writeRaw(const void *data, unsigned long count) {
  const char *at = static_cast<const char *>(data);
  unsigned long written = 0;
  while (written < count) {
    ssize_t put = ::write(m_hFile, at + written, count - written);
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      return errno;
    written += static_cast<unsigned long>(put);
  }
  return 0;
}

// Writes the blocks one after another as a single run, up to 64 in each system call. With blocks
// of 5, 10 and 4 bytes and 8 bytes accepted, block 0 is done and 3 bytes of block 1 are; the next
// call sends its remaining 7 and then the 4.
int LUM_CFile::writeGatheredRaw(const unsigned char *const *blocks, const unsigned int *lengths, int count) {
  const int kMostAtOnce = 64;
  struct iovec pieces[kMostAtOnce];
  int next = 0;
  // What the last call left of the block it stopped in.
  unsigned int doneOfNext = 0;
  while (next < count) {
    int used = 0;
    for (int i = next; i < count && used < kMostAtOnce; ++i) {
      unsigned int skip = i == next ? doneOfNext : 0;
      pieces[used].iov_base = const_cast<unsigned char *>(blocks[i]) + skip;
      pieces[used].iov_len = lengths[i] - skip;
      ++used;
    }
    ssize_t put = ::writev(m_hFile, pieces, used);
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      return errno;
    size_t left = static_cast<size_t>(put);
    // The comparison includes equality so that empty blocks are passed over; with a plain
    // "greater" a list of empty blocks would loop for ever.
    while (next < count && left >= lengths[next] - doneOfNext) {
      left -= lengths[next] - doneOfNext;
      doneOfNext = 0;
      ++next;
    }
    // Added, not assigned, because one large block may be stopped in more than once.
    doneOfNext += static_cast<unsigned int>(left);
  }
  return 0;
}

// Returns 0 or errno and sets position, counted from the start of the file, only on success. A
// distance of 0 from SEEK_CUR just asks where the file stands.
int LUM_CFile::seekRaw(long long distance, int whence, long long &position) {
  off_t at = ::lseek(m_hFile, static_cast<off_t>(distance), whence);
  if (at < 0)
    return errno;
  position = at;
  return 0;
}

int LUM_CFile::close() {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("close"));
  // Linux releases the descriptor even when close fails; keeping it would let a later
  // close hit a descriptor that by then belongs to someone else.
  int result = ::close(m_hFile) == 0 ? 0 : 171;
  // Both are reset even after a failed close, so the object can open another file. The failure is
  // only returned as 171, not reported.
  m_hFile = -1;
  m_name.clear();
  return result;
}

int LUM_CFile::flush() {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("flush"));
  // The class keeps no buffer of its own; this makes the system pass its cached data on to the
  // device.
  if (::fsync(m_hFile) != 0)
    return reportFileSystemFailure(__LINE__, _T("flush"), 168, _T("flush error"));
  return 0;
}

unsigned long LUM_CFile::getSize() {
  if (!isOpen()) {
    reportNotOpen(__LINE__, _T("getSize"));
    return kSizeFailed;
  }
  struct stat info;
  // Asks for the size without moving the file position.
  if (::fstat(m_hFile, &info) != 0)
    return kSizeFailed;
  return static_cast<unsigned long>(info.st_size);
}

long LUM_CFile::getPosition() {
  if (!isOpen()) {
    reportNotOpen(__LINE__, _T("getPosition"));
    return -1;
  }
  long long position = 0;
  if (seekRaw(0, SEEK_CUR, position) != 0) {
    reportFileSystemFailure(__LINE__, _T("getPosition"), 169, _T("Get position failed"));
    return -1;
  }
  return static_cast<long>(position);
}

int LUM_CFile::moveRelative(long distance) {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("moveRelative"));
  long long position = 0;
  // A negative distance moves back, and going before the start fails. Moving past the end is
  // allowed and does not by itself make the file longer.
  if (seekRaw(distance, SEEK_CUR, position) != 0)
    return reportFileSystemFailure(__LINE__, _T("moveRelative"), 166, _T("Move file pointer failed"));
  return 0;
}

int LUM_CFile::moveToBegin() {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("moveToBegin"));
  long long position = 0;
  if (seekRaw(0, SEEK_SET, position) != 0)
    return reportFileSystemFailure(__LINE__, _T("moveToBegin"), 166, _T("Move to begin of file failed"));
  return 0;
}

int LUM_CFile::moveToEnd() {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("moveToEnd"));
  long long position = 0;
  if (seekRaw(0, SEEK_END, position) != 0)
    return reportFileSystemFailure(__LINE__, _T("moveToEnd"), 166, _T("Move to end of file failed"));
  return 0;
}

int LUM_CFile::setPosition(long position) {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("setPosition"));
  long long at = 0;
  if (seekRaw(position, SEEK_SET, at) != 0)
    return reportFileSystemFailure(__LINE__, _T("setPosition"), 169, _T("Set file pointer failed."));
  return 0;
}

// Returns 1 for success and 0 for failure, the other way round from the methods that return error
// codes. The file is cut at the current position, or filled up with zeros when that lies past the
// end.
int LUM_CFile::SetEndFile() {
  if (!isOpen()) {
    reportNotOpen(__LINE__, _T("SetEndFile"));
    return 0;
  }
  long long position = 0;
  if (seekRaw(0, SEEK_CUR, position) != 0)
    return 0;
  return ::ftruncate(m_hFile, static_cast<off_t>(position)) == 0 ? 1 : 0;
}

int LUM_CFile::openReadOnly(const LUM_CString &path) {
  if (isOpen())
    return reportFileSystemFailure(__LINE__, _T("openReadOnly"), 161,
                  LUM_CString(_T("Attemp to open file")) + path + _T(" but a file is already open."));
  // A non-zero answer is passed on as it is, before the name is touched.
  int exists = LUM_CDir::testFileExists(path);
  if (exists != 0)
    return exists;
  // openHandle opens whatever m_name holds, so the name comes first; after a failed open it stays
  // set although isOpen() is false.
  m_name = path;
  int error = openHandle(O_RDONLY);
  if (error != 0)
    return reportFileSystemFailure(__LINE__, _T("openReadOnly"), 162, systemMessage(error));
  return 0;
}

int LUM_CFile::openReadWrite(const LUM_CString &path, bool append) {
  if (isOpen())
    return reportFileSystemFailure(__LINE__, _T("openReadWrite"), 161,
                  LUM_CString(_T("Attemp to open file ")) + path + _T(" but a file is already open."));
  m_name = path;
  // Creates a missing file either way; without append the old content is dropped at once.
  int error = openHandle(O_RDWR | O_CREAT | (append ? 0 : O_TRUNC));
  if (error != 0)
    return reportFileSystemFailure(__LINE__, _T("openReadWrite"), 162,
                  LUM_CString(_T("Open file failed. Reason code: ")) + error);
  // The position is moved once. Writes after a later seek go where that seek points, not to the
  // end.
  return append ? moveToEnd() : 0;
}

int LUM_CFile::openCreateNew(const LUM_CString &path) {
  if (isOpen())
    return reportFileSystemFailure(__LINE__, _T("openCreateNew"), 161,
                  LUM_CString(_T("Attemp to open file ")) + path + _T(" but a file is already open."));
  m_name = path;
  // An existing file of this name is emptied, not refused.
  if (openHandle(O_RDWR | O_CREAT | O_TRUNC) != 0)
    return reportFileSystemFailure(__LINE__, _T("openCreateNew"), 162, _T("Open file failed"));
  return 0;
}

int LUM_CFile::openTemp() {
  if (isOpen())
    return reportFileSystemFailure(__LINE__, _T("openTemp"), 161, _T("Attemp to open a unique file, but a file is already open."));
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppTempDir(folder);
  if (folder.isEmpty())
    return reportFileSystemFailure(__LINE__, _T("openTemp"), 162, _T("Open temp. file failed"));
  unsigned start = tickCount();
  // hex4 keeps 16 bits, so each of the 65536 names is tried once, whatever the start: from 0x1FFFE
  // the names run FFFE, FFFF, 0000 and so on.
  for (unsigned i = 0; i < 0x10000u; ++i) {
    LUM_CString candidate = folder + _T("/NEB") + hex4(start + i) + _T(".tmp");
    int fd = createExclusive(candidate);
    if (fd >= 0) {
      m_name = candidate;
      // The descriptor from the exclusive creation is kept instead of opening the name again, so
      // this is certainly the file just made. Closing it leaves the file on disk.
      m_hFile = fd;
      return 0;
    }
    // fd holds the negated errno here.
    if (folderCannotTakeFiles(-fd))
      break;
  }
  return reportFileSystemFailure(__LINE__, _T("openTemp"), 162, _T("Open temp. file failed"));
}

int LUM_CFile::getUniqueFileName(const LUM_CString &folder, const LUM_CString &prefix,
                                 const LUM_CString &extension, LUM_CString &path) {
  // The name stays inside the folder, whoever chose its parts (an extension may come
  // from a peer's file).
  if (prefix.strchr(_T('/')) >= 0 || extension.strchr(_T('/')) >= 0)
    return 172;
  unsigned start = tickCount() % 0x10000u;
  for (unsigned i = 0; i < 0x10000u; ++i) {
    LUM_CString candidate = folder + _T("/") + prefix + hex4((start + i) % 0x10000u) + _T(".") + extension;
    // Created exclusively in one step: two callers can never both win the same name.
    int fd = createExclusive(candidate);
    if (fd >= 0) {
      ::close(fd);
      // The empty file stays on disk and keeps the name taken until the caller opens it. With the
      // start 0xFFFF, prefix "a" and extension "txt", "aFFFF.txt" is tried first and "a0000.txt"
      // next.
      path = candidate;
      return 0;
    }
    if (folderCannotTakeFiles(-fd))
      break;
  }
  return 172;
}

int LUM_CFile::read(void *buffer, unsigned int count, unsigned int *countRead) {
  // Cleared before anything can fail, so the caller never sees an old count.
  if (countRead)
    *countRead = 0;
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("read"));
  unsigned int got = 0;
  if (readRaw(buffer, count, got) != 0)
    return reportFileSystemFailure(__LINE__, _T("read"), 164, _T("read file failed."));
  // Reaching the end of the file is no error: the result is 0 and only this count shows a short
  // read. A caller that passes null, as the typed reads do, cannot tell.
  if (countRead)
    *countRead = got;
  return 0;
}

int LUM_CFile::writeBlocks(const unsigned char *const *blocks, const unsigned int *lengths, int count) {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("writeBlocks"));
  // A count of 0 or less writes nothing and succeeds.
  int error = count > 0 ? writeGatheredRaw(blocks, lengths, count) : 0;
  if (error != 0)
    return reportFileSystemFailure(__LINE__, _T("writeBlocks"), 165, LUM_CString(_T("write failed: ")) + error);
  return 0;
}

int LUM_CFile::write(const void *data, long count) {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("write"));
  // The count is signed; without this test a negative one would turn into a huge length in the
  // cast below.
  if (count <= 0)
    return 0;
  int error = writeRaw(data, static_cast<unsigned long>(count));
  if (error != 0)
    return reportFileSystemFailure(__LINE__, _T("write"), 165, LUM_CString(_T("write failed: ")) + error);
  return 0;
}
