// Random numbers for ids and keys, from the kernel's generator.
#include "win32_crypt.h"
#include "win32_error.h"

#include <atomic>
#include <cerrno>
#include <sys/random.h>

namespace {
// Answers the CryptoAPI random-number calls from the kernel's getrandom. Both acquire calls,
// narrow and wide, go through one template that hands out a fixed handle value; generating and
// releasing accept only that value, so nothing is allocated and release has nothing to free. While
// the shared flag is set, acquiring and generating fail with NTE_FAIL.
std::atomic<bool> g_unavailable{false};
// Context handles carry no state; any non-zero value names a verify context.
constexpr HCRYPTPROV kContext = 0x5EED;

template <typename C>
BOOL acquire(HCRYPTPROV *prov, const C *container, DWORD flags) {
  if (!prov) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *prov = 0;
  // Only a verify context without a container name is granted; a null or empty name counts as
  // none.
  if (!(flags & CRYPT_VERIFYCONTEXT) || (container && container[0])) {
    SetLastError(DWORD(NTE_BAD_KEYSET));
    return FALSE;
  }
  if (g_unavailable) {
    SetLastError(DWORD(NTE_FAIL));
    return FALSE;
  }
  *prov = kContext;
  return TRUE;
}
} // namespace

BOOL CryptAcquireContextA(HCRYPTPROV *prov, LPCSTR container, LPCSTR, DWORD, DWORD flags) {
  return acquire(prov, container, flags);
}

BOOL CryptAcquireContextW(HCRYPTPROV *prov, LPCWSTR container, LPCWSTR, DWORD, DWORD flags) {
  return acquire(prov, container, flags);
}

BOOL CryptGenRandom(HCRYPTPROV prov, DWORD length, BYTE *buffer) {
  if (prov != kContext || (length && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (g_unavailable) {
    SetLastError(DWORD(NTE_FAIL));
    return FALSE;
  }
  DWORD done = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from done until length is reached.
  while (done < length) {
    ssize_t n = getrandom(buffer + done, length - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(DWORD(NTE_FAIL));
      return FALSE;
    }
    done += DWORD(n);
  }
  return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV prov, DWORD flags) {
  if (prov != kContext || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

namespace win32 {
void setRandomUnavailableForTests(bool unavailable) { g_unavailable = unavailable; }
} // namespace win32
