/*
 * Reads and sets the parameters of a wireless adapter through a driver device, with every request
 * going through control on the one handle. OpenNdisDevice must come first, as the other operations
 * fail while m_bOpened is 0; EnumerateDevices then lists the adapters and OpenAdapter chooses the
 * one that later queries and settings are meant for. queryValue and setValue carry the simple
 * parameters, while the SSID and the WEP key have record layouts of their own. IsNicPresent runs
 * the whole sequence to find an adapter that answers.
 */
#include "NEB_CNdis.h"

#include "NEB_PWS_Trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const DWORD kIoctlOpenDevice = CTL_CODE(FILE_DEVICE_NETWORK, 0x200, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
const DWORD kIoctlQueryOid = CTL_CODE(FILE_DEVICE_NETWORK, 0x201, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
const DWORD kIoctlQueryBinding =
    CTL_CODE(FILE_DEVICE_NETWORK, 0x203, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
const DWORD kIoctlBindWait = CTL_CODE(FILE_DEVICE_NETWORK, 0x204, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
const DWORD kIoctlSetOid = CTL_CODE(FILE_DEVICE_NETWORK, 0x205, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
// Pins the codes to the values the driver is called with. CTL_CODE packs device, access, function
// and method as 0x12 << 16, 3 << 14, 0x203 << 2 and 0, which makes 0x12C80C for the binding query.
static_assert(kIoctlOpenDevice == 0x12C800 && kIoctlQueryOid == 0x12C804 && kIoctlQueryBinding == 0x12C80C &&
              kIoctlBindWait == 0x12C810 && kIoctlSetOid == 0x12C814);

const DWORD kOidInfrastructureMode = 0x0D010108;
const DWORD kOidSsid = 0x0D010102;
const DWORD kOidDisassociate = 0x0D010115;
const DWORD kOidWepStatus = 0x0D01011B;
const DWORD kOidAddWep = 0x0D010113;
const DWORD kOidAuthenticationMode = 0x0D010118;
const DWORD kOidMediaConnectStatus = 0x00010114;

// Size of the buffer for parameter requests: the OID lies in bytes 0 to 3 and its value starts at
// byte 4.
const DWORD kOidBufferSize = 1024;
const DWORD kSsidFieldSize = 32;
// Three DWORDs of header and the 32-byte key field: 12 + 32 = 44.
const DWORD kWepRecordLength = 44;
const DWORD kWepKeyFieldSize = 32;
const DWORD kDeviceNameBytes = 92; // the driver reads at most 46 wide characters

void trace(const char *method, const LUM_CString &text) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_PROCESS, "NEB_CNdis", method, text);
}

// The caller owns the copy and frees it with delete[]; source must not be null.
WCHAR *copyString(const WCHAR *source) {
  size_t length = wcslen(source);
  WCHAR *copy = new WCHAR[length + 1];
  memcpy(copy, source, (length + 1) * sizeof(WCHAR));
  return copy;
}

// A string of the query-binding answer: byteCount bytes at offset, into a buffer of twice
// that size plus 10 bytes, so a string that lacks its terminator still ends.
WCHAR *copyBindingString(const BYTE *answer, DWORD answerSize, DWORD offset, DWORD byteCount) {
  // For 20 bytes this gives 50 bytes, or 25 zeroed characters.
  DWORD bufferBytes = byteCount * 2 + 10;
  WCHAR *copy = new WCHAR[(bufferBytes + 1) / 2]();
  // Written as a subtraction so that a large offset plus count cannot wrap round. With an answer
  // of 100 bytes, offset 90 and count 20 fail because only 10 bytes are left, and the string stays
  // empty.
  if (offset <= answerSize && byteCount <= answerSize - offset)
    memcpy(copy, answer + offset, byteCount);
  return copy;
}

// Copies the bytes because a position in a byte buffer need not be aligned for a DWORD.
DWORD readDword(const BYTE *bytes) {
  DWORD value;
  memcpy(&value, bytes, sizeof value);
  return value;
}

} // namespace

NEB_CNdis::NEB_CNdis() : m_hDevice(INVALID_HANDLE_VALUE), m_pszDevicePath("\\\\.\\nebndis"), m_bOpened(0) {}

NEB_CNdis::~NEB_CNdis() { CloseNdisDevice(); }

bool NEB_CNdis::control(DWORD code, void *pIn, DWORD nIn, void *pOut, DWORD nOut, DWORD *pReturned) {
  DWORD returned = 0;
  // Without an OVERLAPPED structure the call blocks until the driver has answered. Nothing after
  // it may disturb the last error, which callers read when this returns false.
  BOOL ok = DeviceIoControl(m_hDevice, code, pIn, nIn, pOut, nOut, &returned, nullptr);
  if (pReturned)
    *pReturned = returned;
  return ok != FALSE;
}

bool NEB_CNdis::OpenNdisDevice() {
  if (m_bOpened)
    return true;
  // Share mode 0 asks for exclusive use: while this handle is open, another open of the device is
  // refused.
  m_hDevice = CreateFileA(m_pszDevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hDevice == INVALID_HANDLE_VALUE)
    return false;
  // The device counts as open only after this request succeeds. Otherwise the handle is closed
  // again, so that m_bOpened and a valid handle go together.
  if (!control(kIoctlBindWait, nullptr, 0, nullptr, 0, nullptr)) {
    CloseHandle(m_hDevice);
    m_hDevice = INVALID_HANDLE_VALUE;
    return false;
  }
  m_bOpened = 1;
  return true;
}

BOOL NEB_CNdis::CloseNdisDevice() {
  if (!m_bOpened)
    return 0;
  // The state is reset even if closing fails, so a handle is never closed twice.
  BOOL result = CloseHandle(m_hDevice);
  m_hDevice = INVALID_HANDLE_VALUE;
  m_bOpened = 0;
  return result;
}

HRESULT NEB_CNdis::EnumerateDevices(SNdisBinding *&pList, int &nCount) {
  nCount = 0;
  pList = nullptr;
  if (!m_bOpened)
    return E_FAIL;
  // From here on the caller has a list to release with FreeDeviceList, even when the result is
  // E_FAIL. Zeroing it leaves unused entries with null pointers.
  pList = new SNdisBinding[MaxBindings]();
  BYTE answer[kOidBufferSize] = {};
  BYTE request[20] = {};
  // Preset so that a list filled up to MaxBindings, which ends the loop without an error, also
  // counts as success.
  DWORD error = ERROR_NO_MORE_ITEMS;
  // The list has room for MaxBindings adapters; further bindings are not offered.
  while (nCount < MaxBindings) {
    // The request starts with the index of the wanted binding, which is also the position in the
    // list.
    memcpy(request, &nCount, sizeof nCount);
    DWORD returned = 0;
    if (!control(kIoctlQueryBinding, request, sizeof request, answer, sizeof answer, &returned)) {
      error = GetLastError();
      break;
    }
    DWORD size = std::min<DWORD>(returned, sizeof answer);
    // The answer holds offset and byte count of the name at 4 and 8, and those of the description
    // at 12 and 16.
    pList[nCount].pwszDeviceName = copyBindingString(answer, size, readDword(answer + 4), readDword(answer + 8));
    pList[nCount].pwszDescription = copyBindingString(answer, size, readDword(answer + 12), readDword(answer + 16));
    memset(answer, 0, sizeof answer);
    ++nCount;
  }
  trace("EnumerateDevices", LUM_CString(_T("Leaving EnumerateDevices found this many devices: ")) + nCount);
  // Running out of bindings is the normal end of the enumeration; another error gives E_FAIL, with
  // the entries found so far still in the list.
  return error == ERROR_NO_MORE_ITEMS ? S_OK : E_FAIL;
}

// nCount must be the count that came with the list, since strings beyond it would not be freed.
void NEB_CNdis::FreeDeviceList(SNdisBinding *pList, int nCount) {
  if (!pList)
    return;
  for (int i = 0; i < nCount && i < MaxBindings; ++i) {
    delete[] pList[i].pwszDeviceName;
    delete[] pList[i].pwszDescription;
  }
  delete[] pList;
}

HRESULT NEB_CNdis::OpenAdapter(LPCWSTR pwszDeviceName) {
  if (!m_bOpened)
    return E_FAIL;
  if (!pwszDeviceName)
    return E_POINTER;
  // Never read past the name: a shorter name is passed as it is.
  BYTE name[kDeviceNameBytes] = {};
  // The terminator is not sent. A name of 40 two-byte characters goes out as 80 bytes, and one of
  // 50 is cut to 92.
  DWORD nameBytes = std::min<DWORD>(static_cast<DWORD>(wcslen(pwszDeviceName) * sizeof(WCHAR)), kDeviceNameBytes);
  memcpy(name, pwszDeviceName, nameBytes);
  return control(kIoctlOpenDevice, name, nameBytes, nullptr, 0, nullptr) ? S_OK : E_FAIL;
}

// On success pCode receives the number of bytes returned, on a failed request the error code. If
// the device is not open neither output is written, and value changes only on success.
HRESULT NEB_CNdis::queryValue(DWORD oid, DWORD &value, DWORD *pCode) {
  if (!m_bOpened)
    return E_FAIL;
  BYTE buffer[kOidBufferSize] = {};
  memcpy(buffer, &oid, sizeof oid);
  DWORD returned = 0;
  if (!control(kIoctlQueryOid, buffer, sizeof buffer, buffer, sizeof buffer, &returned)) {
    if (pCode)
      *pCode = GetLastError();
    return E_FAIL;
  }
  if (pCode)
    *pCode = returned;
  value = readDword(buffer + 4);
  return S_OK;
}

// nBufferSize is what the driver receives and includes the 4 bytes of the OID, so a DWORD value is
// passed as 4 and 8. The value may have at most 1020 bytes and the request at most 1024, the size
// of the local buffer.
HRESULT NEB_CNdis::setValue(DWORD oid, const BYTE *pValue, DWORD nValueSize, DWORD nBufferSize, DWORD *pError) {
  if (!m_bOpened)
    return E_FAIL;
  BYTE buffer[kOidBufferSize] = {};
  memcpy(buffer, &oid, sizeof oid);
  memcpy(buffer + 4, pValue, nValueSize);
  if (control(kIoctlSetOid, buffer, nBufferSize, nullptr, 0, nullptr))
    return S_OK;
  if (pError)
    *pError = GetLastError();
  return E_FAIL;
}

HRESULT NEB_CNdis::GetNetworkMode(int &nMode) {
  DWORD value = 0;
  HRESULT hr = queryValue(kOidInfrastructureMode, value, nullptr);
  if (SUCCEEDED(hr))
    nMode = static_cast<int>(value);
  return hr;
}

HRESULT NEB_CNdis::SetNetworkMode(int nMode) {
  return setValue(kOidInfrastructureMode, reinterpret_cast<const BYTE *>(&nMode), 4, 8, nullptr);
}

// nLength goes in as the capacity of pSsid and comes out as the SSID's length, or 0 when the query
// fails or the SSID does not fit. No terminator is added.
HRESULT NEB_CNdis::GetSsid(BYTE *pSsid, DWORD &nLength) {
  if (!m_bOpened)
    return E_FAIL;
  if (!pSsid)
    return E_POINTER;
  BYTE buffer[kOidBufferSize] = {};
  memcpy(buffer, &kOidSsid, sizeof kOidSsid);
  if (!control(kIoctlQueryOid, buffer, sizeof buffer, buffer, sizeof buffer, nullptr)) {
    nLength = 0;
    return E_FAIL;
  }
  DWORD length = readDword(buffer + 4);
  // The capacity must exceed the length, so a full 32-byte SSID needs room for 33. The second test
  // keeps a bad length from reading past the SSID field.
  if (length < nLength && length <= kSsidFieldSize) {
    memcpy(pSsid, buffer + 8, length);
    nLength = length;
    return S_OK;
  }
  nLength = 0;
  trace("GetSsid", LUM_CString(_T("GetSsid failed, returned length is too long: ")) + int(length));
  return E_FAIL;
}

HRESULT NEB_CNdis::SetSsid(const BYTE *pSsid, DWORD nLength) {
  if (!m_bOpened)
    return E_FAIL;
  if (!pSsid)
    return E_POINTER;
  if (nLength > kSsidFieldSize)
    return E_FAIL;
  // The SSID field is sent at full size, padded with zeroes, and the length in front tells how
  // much of it counts. A 5-byte name still makes a request of 4 + 4 + 32 = 40 bytes.
  BYTE value[4 + kSsidFieldSize] = {};
  memcpy(value, &nLength, 4);
  memcpy(value + 4, pSsid, nLength);
  return setValue(kOidSsid, value, sizeof value, 8 + kSsidFieldSize, nullptr);
}

// Has no value to pass: the request is the OID followed by zeroes up to the full 1024 bytes.
HRESULT NEB_CNdis::Disassociate() { return setValue(kOidDisassociate, nullptr, 0, kOidBufferSize, nullptr); }

HRESULT NEB_CNdis::GetWepStatus(int &nStatus) {
  DWORD value = 0;
  HRESULT hr = queryValue(kOidWepStatus, value, nullptr);
  if (SUCCEEDED(hr))
    nStatus = static_cast<int>(value);
  return hr;
}

HRESULT NEB_CNdis::SetWepStatus(int nStatus) {
  return setValue(kOidWepStatus, reinterpret_cast<const BYTE *>(&nStatus), 4, 8, nullptr);
}

HRESULT NEB_CNdis::AddWEP(const char *pszKey, unsigned int nKeyIndex, int bKeyIsHex) {
  if (!m_bOpened)
    return E_FAIL;
  if (!pszKey)
    return E_POINTER;
  DWORD textLength = static_cast<DWORD>(strlen(pszKey));
  // Two hexadecimal digits make one byte: 10 digits give 5 and 26 give 13. With an odd count the
  // division drops the last digit, so the loop below never reads past the text.
  DWORD keyLength = bKeyIsHex == 1 ? textLength * 4 / 8 : textLength;
  // A key longer than the record's key field cannot be passed.
  if (keyLength > kWepKeyFieldSize)
    return E_FAIL;
  BYTE record[kWepRecordLength] = {};
  DWORD recordLength = kWepRecordLength;
  // The record is its own length, the key index, the key length and then the key from byte 12 on;
  // unused key bytes stay 0.
  memcpy(record, &recordLength, 4);
  memcpy(record + 4, &nKeyIndex, 4);
  memcpy(record + 8, &keyLength, 4);
  BYTE *material = record + 12;
  if (bKeyIsHex == 1) {
    for (DWORD i = 0; i < keyLength; ++i) {
      char pair[3] = {pszKey[2 * i], pszKey[2 * i + 1], 0};
      material[i] = static_cast<BYTE>(strtol(pair, nullptr, 16));
    }
  } else {
    memcpy(material, pszKey, keyLength);
  }
  return setValue(kOidAddWep, record, sizeof record, 4 + kWepRecordLength, nullptr);
}

// nError is written only when the driver refuses the request, not when the device is closed.
HRESULT NEB_CNdis::SetAuthenticationMode(int nMode, DWORD &nError) {
  return setValue(kOidAuthenticationMode, reinterpret_cast<const BYTE *>(&nMode), 4, 8, &nError);
}

// nCode takes the double meaning of pCode in queryValue: bytes returned on success, error code on
// a failed request.
HRESULT NEB_CNdis::GetMediaConnectStatus(int &nState, DWORD &nCode) {
  DWORD value = 0;
  HRESULT hr = queryValue(kOidMediaConnectStatus, value, &nCode);
  if (SUCCEEDED(hr))
    nState = static_cast<int>(value);
  return hr;
}

bool NEB_CNdis::IsNicPresent(SNdisAdapterInfo &info) {
  if (!m_bOpened)
    return false;
  SNdisBinding *list = nullptr;
  int count = 0;
  // The result is not needed: count tells how many entries can be tried, and it is 0 if none were
  // found.
  EnumerateDevices(list, count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    if (SUCCEEDED(OpenAdapter(list[i].pwszDeviceName))) {
      // One byte more than the longest SSID, because GetSsid wants the capacity to exceed the
      // length.
      BYTE ssid[33] = {};
      DWORD length = sizeof ssid;
      if (SUCCEEDED(GetSsid(ssid, length))) {
        info.nBindingIndex = i;
        // Copied because the list is freed below; the strings in info then belong to the caller.
        // The device stays open on this adapter, ready for further calls.
        info.pwszDeviceName = copyString(list[i].pwszDeviceName);
        info.pwszDescription = copyString(list[i].pwszDescription);
        found = true;
        break;
      }
    }
    // A fresh handle drops the adapter just tried before the next one is opened. If reopening
    // fails, the remaining OpenAdapter calls fail as well and the search ends without a result.
    CloseNdisDevice();
    OpenNdisDevice();
  }
  FreeDeviceList(list, count);
  trace("IsNicPresent", LUM_CString(_T("Leaving IsNicPresent with return val: ")) + int(found));
  return found;
}
