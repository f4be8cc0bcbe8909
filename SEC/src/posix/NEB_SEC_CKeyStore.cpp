/*
 * Keeps the local certificate and its private key as two files in a folder that is closed to other
 * users. save prepares the folder and replaces both files through writePrivate; load checks the
 * folder and reads them back through readOwnFile. The file helpers return 0 or an errno, which
 * save and load turn into the provider's result codes. writePublicFile stands apart: it writes to
 * a path of the caller's choice and returns the errno itself.
 */
#include "NEB_SEC_CKeyStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NEB_SEC_Results.h"

namespace {

// A write may take just part of the bytes, so the loop advances past what was taken; a call
// interrupted by a signal is repeated. Returns 0 or the errno.
int writeAll(int file, const unsigned char *bytes, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(file, bytes, length);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}

// Reads a file of ours: a plain file owned by this user, reached without following a link.
// A key file that others could read is closed at once; it stays usable, being still ours.
int readOwnFile(const std::string &path, NEB_SEC_Bytes &bytes, bool secret) {
  int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (file < 0)
    return errno;
  struct stat info;
  // The checks use the open descriptor, not the path, so they apply to the very file that is read
  // below.
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    ::close(file);
    return EPERM;
  }
  // The mask 077 picks the group and other bits: mode 0640 leaves 040 and is tightened to 0600.
  if (secret && (info.st_mode & 077) != 0)
    fchmod(file, 0600);
  bytes.clear();
  // Sized once: growing would leave copies of a key in freed memory.
  bytes.reserve(static_cast<size_t>(info.st_size) + 1);
  unsigned char chunk[4096];
  for (;;) {
    ssize_t got = ::read(file, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      // Saved first, because close may change errno.
      int error = errno;
      ::close(file);
      return error;
    }
    if (got == 0)
      break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(file);
  return 0;
}

} // namespace

// Starting the search at 1 skips the leading slash. For "/home/a/b" the levels are "/home",
// "/home/a" and, when no slash is left, the whole path.
bool NEB_SEC_CKeyStore::makeFolder() {
  if (m_folder.empty())
    return false;
  // Every missing level is made private; the last one must be ours and closed to others.
  for (size_t slash = m_folder.find('/', 1);; slash = m_folder.find('/', slash + 1)) {
    std::string level = m_folder.substr(0, slash);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      break;
  }
  struct stat info;
  // lstat does not follow a link, so a link in place of the folder itself is refused.
  if (::lstat(m_folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
    return false;
  if ((info.st_mode & 077) != 0 && ::chmod(m_folder.c_str(), 0700) != 0)
    return false;
  return true;
}

// The temporary file lies beside the target so that rename stays within one file system and swaps
// the file in one step: a reader finds the old content or the new, not half of it. fsync comes
// before the rename so that the new name does not point to unwritten data after a crash.
int NEB_SEC_CKeyStore::writePrivate(const std::string &path, const unsigned char *bytes, size_t length) {
  std::string temporary = path + ".XXXXXX";
  int file = ::mkstemp(temporary.data());
  if (file < 0)
    return errno;
  int error = fchmod(file, 0600) != 0 ? errno : 0;
  if (error == 0)
    error = writeAll(file, bytes, length);
  if (error == 0 && fsync(file) != 0)
    error = errno;
  if (::close(file) != 0 && error == 0)
    error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
    error = errno;
  if (error != 0)
    ::unlink(temporary.c_str());
  return error;
}

int NEB_SEC_CKeyStore::save(const NEB_SEC_Bytes &certificate, const NEB_SEC_CSecretBytes &key) {
  if (!makeFolder())
    return NEB_SEC_EResults_STORE_FAILED;
  // The key goes first: a certificate on disk always has its key beside it.
  if (writePrivate(keyPath(), key.data(), key.size()) != 0)
    return NEB_SEC_EResults_STORE_FAILED;
  if (writePrivate(certificatePath(), certificate.data(), certificate.size()) != 0)
    return NEB_SEC_EResults_STORE_FAILED;
  // Syncing the folder makes the renames themselves durable. This is best effort: a failure here
  // does not fail the save.
  int folder = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
  return NEB_SEC_EResults_OK;
}

int NEB_SEC_CKeyStore::load(NEB_SEC_Bytes &certificate, NEB_SEC_CSecretBytes &key) {
  struct stat info;
  // Asked before makeFolder, so looking for a certificate that was never saved does not create the
  // folder.
  if (::stat(certificatePath().c_str(), &info) != 0 && errno == ENOENT)
    return NEB_SEC_EResults_NO_LOCAL_CERTIFICATE;
  if (!makeFolder() || readOwnFile(certificatePath(), certificate, false) != 0)
    return NEB_SEC_EResults_STORE_FAILED;
  NEB_SEC_Bytes keyBytes;
  int error = readOwnFile(keyPath(), keyBytes, true);
  key.assign(keyBytes.data(), keyBytes.size());
  // The plain buffer would leave the key in freed memory, so it is wiped on the error path as
  // well.
  if (!keyBytes.empty())
    OPENSSL_cleanse(keyBytes.data(), keyBytes.size());
  // A certificate without its key cannot be used, so this counts as having none.
  if (error == ENOENT)
    return NEB_SEC_EResults_NO_LOCAL_CERTIFICATE;
  return error == 0 ? NEB_SEC_EResults_OK : NEB_SEC_EResults_STORE_FAILED;
}

// Overwrites the file in place, so a failure can leave it cut short. Mode 0644, less the umask,
// applies just when the file is created.
int NEB_SEC_CKeyStore::writePublicFile(const std::string &path, const NEB_SEC_Bytes &bytes) {
  int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0)
    return errno;
  int error = writeAll(file, bytes.data(), bytes.size());
  if (::close(file) != 0 && error == 0)
    error = errno;
  return error;
}
