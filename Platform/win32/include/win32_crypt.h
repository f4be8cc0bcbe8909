// The random-number part of the cryptographic provider API, over getrandom.
#pragma once

#include "win32_types.h"

typedef ULONG_PTR HCRYPTPROV;
#define PROV_RSA_FULL 1u
#define PROV_RSA_AES 24u
#define CRYPT_VERIFYCONTEXT 0xF0000000u
#define CRYPT_NEWKEYSET 0x00000008u
#define CRYPT_DELETEKEYSET 0x00000010u
#define CRYPT_MACHINE_KEYSET 0x00000020u
#define CRYPT_SILENT 0x00000040u
#define NTE_BAD_KEYSET ((HRESULT)0x80090016)
#define NTE_FAIL ((HRESULT)0x80090020)

// Key containers are not kept: only CRYPT_VERIFYCONTEXT contexts are offered (other
// requests fail with NTE_BAD_KEYSET). Fails with NTE_FAIL while randomness is unavailable.
BOOL CryptAcquireContextA(HCRYPTPROV *prov, LPCSTR container, LPCSTR provider, DWORD provType, DWORD flags);
BOOL CryptAcquireContextW(HCRYPTPROV *prov, LPCWSTR container, LPCWSTR provider, DWORD provType, DWORD flags);
BOOL CryptGenRandom(HCRYPTPROV prov, DWORD length, BYTE *buffer);
BOOL CryptReleaseContext(HCRYPTPROV prov, DWORD flags);
#ifdef UNICODE
#define CryptAcquireContext CryptAcquireContextW
#else
#define CryptAcquireContext CryptAcquireContextA
#endif

namespace win32 {
// Makes the random provider unavailable (acquire and generate fail) while set.
void setRandomUnavailableForTests(bool unavailable);
} // namespace win32
