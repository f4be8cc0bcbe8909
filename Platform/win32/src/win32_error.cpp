// The thread's last error, errno mapping, system error texts and local memory.
#include "win32_error.h"
#include "win32_globalmem.h"
#include "win32_string.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <string>

namespace {
// Keeps one last-error value per thread, shared by the Win32 and Winsock accessors, so a value set
// through one replaces what the other returns. Two tables drive the texts and mappings: one holds
// fixed texts, the other ties errno values to Windows and Winsock codes and is read in both
// directions. FormatMessage tries the fixed texts first, then goes back to an errno and takes the
// C library's text. Local and global memory both come from malloc or calloc; a locked map records
// the global blocks, and freeing through either call drops the record.
thread_local DWORD t_lastError = 0;

// Texts for the Windows codes that have no errno counterpart.
struct CodeText {
  DWORD code;
  const char *text;
};
// Searched before the errno table, so a text here wins: ERROR_INVALID_HANDLE gets this wording
// although EBADF maps to it as well.
const CodeText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_INVALID_THREAD_ID, "Invalid thread identifier."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command."},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {1155, "No application is associated with the specified file for this operation."}, // no program opens it
};

// One errno with its Windows code and its Winsock code; wsa is 0 where the errno has no Winsock
// counterpart.
struct ErrnoCode {
  int err;
  DWORD code;
  int wsa;
};
// Row order matters for the reverse lookups, which take the first match: ERROR_ACCESS_DENIED goes
// back to EACCES, not EPERM, and WSAENOBUFS to ENOMEM, not ENOBUFS. Put a new row that shares a
// code after the one whose text should be shown.
const ErrnoCode kErrno[] = {
    {0, ERROR_SUCCESS, 0},
    {ENOENT, ERROR_FILE_NOT_FOUND, 0},
    {ENOTDIR, ERROR_PATH_NOT_FOUND, 0},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES, WSAEMFILE},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES, WSAEMFILE},
    {EACCES, ERROR_ACCESS_DENIED, WSAEACCES},
    {EPERM, ERROR_ACCESS_DENIED, WSAEACCES},
    {EBADF, ERROR_INVALID_HANDLE, WSAEBADF},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, WSAENOBUFS},
    {EROFS, ERROR_WRITE_PROTECT, 0},
    {EBUSY, ERROR_BUSY, 0},
    {EEXIST, ERROR_ALREADY_EXISTS, 0},
    {EINVAL, ERROR_INVALID_PARAMETER, WSAEINVAL},
    {EPIPE, ERROR_BROKEN_PIPE, WSAESHUTDOWN},
    {ENOSPC, ERROR_DISK_FULL, 0},
    {EDQUOT, ERROR_DISK_FULL, 0},
    {ENAMETOOLONG, ERROR_INVALID_NAME, 0},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY, 0},
    {EISDIR, ERROR_DIRECTORY, 0},
    {ETIMEDOUT, ERROR_TIMEOUT, WSAETIMEDOUT},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED, 0},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED, WSAEOPNOTSUPP},
    {EINTR, ERROR_OPERATION_ABORTED, WSAEINTR},
    {EAGAIN, ERROR_NO_DATA, WSAEWOULDBLOCK},
    {EINPROGRESS, ERROR_IO_PENDING, WSAEINPROGRESS},
    {EALREADY, ERROR_IO_PENDING, WSAEALREADY},
    {ECONNREFUSED, ERROR_CONNECTION_REFUSED, WSAECONNREFUSED},
    {ENETUNREACH, ERROR_NETWORK_UNREACHABLE, WSAENETUNREACH},
    {EHOSTUNREACH, ERROR_NETWORK_UNREACHABLE, WSAEHOSTUNREACH},
    {EFAULT, ERROR_NOACCESS, WSAEFAULT},
    {ENOTSOCK, ERROR_INVALID_HANDLE, WSAENOTSOCK},
    {EADDRINUSE, ERROR_ALREADY_EXISTS, WSAEADDRINUSE},
    {EADDRNOTAVAIL, ERROR_INVALID_ADDRESS, WSAEADDRNOTAVAIL},
    {ENETDOWN, ERROR_NETWORK_UNREACHABLE, WSAENETDOWN},
    {ENETRESET, ERROR_OPERATION_ABORTED, WSAENETRESET},
    {ECONNABORTED, ERROR_OPERATION_ABORTED, WSAECONNABORTED},
    {ECONNRESET, ERROR_OPERATION_ABORTED, WSAECONNRESET},
    {ENOBUFS, ERROR_NOT_ENOUGH_MEMORY, WSAENOBUFS},
    {EISCONN, ERROR_ALREADY_EXISTS, WSAEISCONN},
    {ENOTCONN, ERROR_INVALID_HANDLE, WSAENOTCONN},
    {ESHUTDOWN, ERROR_BROKEN_PIPE, WSAESHUTDOWN},
    {EMSGSIZE, ERROR_INVALID_PARAMETER, WSAEMSGSIZE},
    {EPROTOTYPE, ERROR_INVALID_PARAMETER, WSAEPROTOTYPE},
    {ENOPROTOOPT, ERROR_INVALID_PARAMETER, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, ERROR_NOT_SUPPORTED, WSAEPROTONOSUPPORT},
    {EAFNOSUPPORT, ERROR_NOT_SUPPORTED, WSAEAFNOSUPPORT},
    {EDESTADDRREQ, ERROR_INVALID_PARAMETER, WSAEDESTADDRREQ},
    {EHOSTDOWN, ERROR_NETWORK_UNREACHABLE, WSAEHOSTDOWN},
    {EXDEV, ERROR_NOT_SUPPORTED, 0},
    {ELOOP, ERROR_PATH_NOT_FOUND, 0},
    {EIO, ERROR_GEN_FAILURE, 0},
};

// The errno whose text describes a Windows code, or 0 when the code has a text of its
// own (or none).
int errnoForCode(DWORD code) {
  for (const auto &e : kErrno) {
    if (e.code == code && e.err != 0) return e.err;
  }
  return 0;
}

int errnoForWsa(int wsa) {
  for (const auto &e : kErrno) {
    // Zero is refused because it marks rows without a Winsock code; otherwise it would match the
    // first row that lacks one.
    if (e.wsa == wsa && wsa != 0) return e.err;
  }
  return 0;
}

// The system's text for a code, empty when there is none.
std::string systemText(DWORD code) {
  for (const auto &t : kTexts) {
    if (t.code == code) return t.text;
  }
  // Codes from WSABASEERR up to 1999 above it are looked up in the Winsock column, all others in
  // the Windows column.
  int err = code >= WSABASEERR && code < WSABASEERR + 2000 ? errnoForWsa(int(code)) : errnoForCode(code);
  // This code has no row in the errno table, so it must be answered before the err == 0 test turns
  // it into an empty text.
  if (code == WSAHOST_NOT_FOUND) return "No such host is known.";
  if (err == 0) return std::string();
  char buf[256];
  // This relies on the GNU strerror_r, which returns a pointer to the text and may leave buf
  // unused; hence the result is read, not buf.
  return std::string(strerror_r(err, buf, sizeof buf));
}

// Handles system messages only; text from a string or a module is refused. Inserts such as %1 are
// left in the text as they stand. The result is the length without the terminator, and 0 means
// failure with the reason in the last error.
template <typename C>
DWORD formatMessage(DWORD flags, DWORD messageId, C *buffer, DWORD size) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text = systemText(messageId);
  if (text.empty()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  text += "\r\n";
  std::basic_string<C> out;
  if constexpr (sizeof(C) == 1)
    out = text;
  else
    out = win32::toUtf16(text);
  // With this flag, buffer is really the address of a pointer, which receives a new block that the
  // caller frees with LocalFree. The size argument is not consulted here.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    auto *mem = static_cast<C *>(LocalAlloc(LMEM_FIXED, (out.size() + 1) * sizeof(C)));
    if (!mem) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::copy(out.begin(), out.end(), mem);
    mem[out.size()] = 0;
    *reinterpret_cast<C **>(buffer) = mem;
    return DWORD(out.size());
  }
  // size counts characters including the terminator: "Invalid flags." is 14 characters, 16 with
  // the line end, so it needs a size of at least 17.
  if (!buffer || out.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), buffer);
  buffer[out.size()] = 0;
  return DWORD(out.size());
}

} // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }
int WSAGetLastError() { return int(t_lastError); }
void WSASetLastError(int code) { t_lastError = DWORD(code); }

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list *) {
  return formatMessage<char>(flags, messageId, buffer, size);
}

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list *) {
  return formatMessage<WCHAR>(flags, messageId, buffer, size);
}

// LMEM_ZEROINIT is the only flag looked at. A request for zero bytes allocates one, so a null
// result means that memory ran out.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  void *p = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

static void forgetGlobalSize(const void *mem);

HLOCAL LocalFree(HLOCAL mem) {
  // The record must go before the memory does. After free, another thread's GlobalAlloc could get
  // the same address, and a late erase would remove that new block's record.
  if (mem) forgetGlobalSize(mem); // the two allocators are one, so either may free a block
  std::free(mem);
  return nullptr;
}

namespace {
// The global blocks that are alive: the size asked (malloc cannot tell it) and what a reader
// keeps beside the block.
struct GlobalBlock {
  SIZE_T size = 0;
  std::shared_ptr<const win32::GlobalCompanion> companion;
};
// The mutex and the map below are created on first use and never destroyed, so blocks can still be
// freed while static objects are torn down at exit.
std::mutex &globalSizeLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::unordered_map<const void *, GlobalBlock> &globalBlocks() {
  static auto *blocks = new std::unordered_map<const void *, GlobalBlock>;
  return *blocks;
}
} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  HGLOBAL mem = LocalAlloc(flags, bytes);
  if (mem) {
    std::lock_guard<std::mutex> g(globalSizeLock());
    // Stores the size asked for, so a zero-byte request records 0 although LocalAlloc allocated
    // one byte.
    globalBlocks()[mem] = GlobalBlock{bytes, nullptr};
  }
  return mem;
}
static void forgetGlobalSize(const void *mem) {
  std::shared_ptr<const win32::GlobalCompanion> companion; // let go of outside the lock
  // Declared after companion, so it is destroyed first: the mutex is released before the
  // companion's destructor can run. That destructor could then free another global block without
  // deadlocking on this non-recursive mutex.
  std::lock_guard<std::mutex> g(globalSizeLock());
  auto it = globalBlocks().find(mem);
  // Blocks from plain LocalAlloc have no record, so freeing them ends here.
  if (it == globalBlocks().end()) return;
  companion = std::move(it->second.companion);
  globalBlocks().erase(it);
}
HGLOBAL GlobalFree(HGLOBAL mem) { return LocalFree(mem); }
// Returns 0 for a block that is not recorded, which includes those from LocalAlloc, as well as for
// a recorded block of zero bytes.
SIZE_T GlobalSize(HGLOBAL mem) {
  std::lock_guard<std::mutex> g(globalSizeLock());
  auto it = globalBlocks().find(mem);
  return it == globalBlocks().end() ? 0 : it->second.size;
}

// The shared pointer is copied under the lock, so the caller's companion stays alive even if the
// block is freed right afterwards.
std::shared_ptr<const win32::GlobalCompanion> win32::globalCompanion(HGLOBAL mem) {
  std::lock_guard<std::mutex> g(globalSizeLock());
  auto it = globalBlocks().find(mem);
  return it == globalBlocks().end() ? nullptr : it->second.companion;
}

// Replaces the companion of a live global block; a null companion clears it. Returns false for
// memory without a record.
bool win32::setGlobalCompanion(HGLOBAL mem, std::shared_ptr<const GlobalCompanion> companion) {
  std::shared_ptr<const GlobalCompanion> previous; // let go of outside the lock
  std::lock_guard<std::mutex> g(globalSizeLock());
  auto it = globalBlocks().find(mem);
  if (it == globalBlocks().end()) return false;
  previous = std::exchange(it->second.companion, std::move(companion));
  return true;
}

// Needs no setup and always succeeds: it echoes the requested version, reports 2.2 as the highest,
// and accepts a null data pointer.
int WSAStartup(WORD versionRequested, LPWSADATA data) {
  if (data) {
    std::memset(data, 0, sizeof *data);
    data->wVersion = versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "POSIX sockets");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 0xFFFF;
    data->iMaxUdpDg = 0xFFFF;
  }
  return 0;
}

int WSACleanup() { return 0; }

namespace win32 {

DWORD errnoToWin32(int err) {
  for (const auto &e : kErrno) {
    if (e.err == err) return e.code;
  }
  // An errno without a row becomes the general failure code, so an unknown error is never reported
  // as success.
  return ERROR_GEN_FAILURE;
}

int errnoToWsa(int err) {
  for (const auto &e : kErrno) {
    // Rows without a Winsock code are passed over, so ENOENT ends up as WSAEINVAL, like an errno
    // that is not in the table. Only 0 gives 0.
    if (e.err == err && e.wsa != 0) return e.wsa;
  }
  return err == 0 ? 0 : WSAEINVAL;
}

// Call this straight after the failing call, since another library call in between may change
// errno. An errno of 0 sets ERROR_SUCCESS.
DWORD setLastErrorFromErrno() { return setLastErrorFromErrno(errno); }

DWORD setLastErrorFromErrno(int err) {
  DWORD code = errnoToWin32(err);
  SetLastError(code);
  return code;
}

} // namespace win32
