// The wireless protocol driver's control device: decodes its I/O control codes and buffer
// layouts and hands them to the driver chosen when the device is opened (MARVANE_WIRELESS_BACKEND
// =nl80211 for the kernel's, else the stand-in).
#include "ndis_driver.h"
#include "win32_device.h"
#include "win32_error.h"
#include "win32_string.h"
#include "win32_sync.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace win32 {

namespace {

// Opens one named control device through CreateFile and serves its requests through
// DeviceIoControl. An open picks a driver and wraps it in a device object; each request finds that
// object from the handle, is shown to the observer, and is decoded under the object's lock. A
// caller walks the bindings by index, opens one by the name it got, then queries or sets OIDs,
// which need a bound adapter. The binding belongs to the handle, while the observer and the
// bind-wait switch are shared by the whole process.
const char kNdisDevicePath[] = "\\\\.\\nebndis";

const DWORD kIoctlOpenDevice = 0x12C800;
const DWORD kIoctlQueryOid = 0x12C804;
const DWORD kIoctlQueryBinding = 0x12C80C;
const DWORD kIoctlBindWait = 0x12C810;
const DWORD kIoctlSetOid = 0x12C814;

const size_t kSsidFieldSize = 32;
const size_t kWepRecordSize = 44;

std::mutex g_ioObserverLock;
DeviceIoObserver g_ioObserver;
std::atomic<bool> g_failBindWait{false};

// Both openAdapter and queryBinding build names here, so a name handed out by a query can be
// passed back to open the adapter.
std::u16string deviceNameOf(const std::string &link) { return u"\\DEVICE\\{" + toUtf16(link) + u"}"; }

// Copies instead of casting, since the caller's byte buffer need not be aligned for a DWORD.
DWORD dwordAt(const BYTE *bytes) {
  DWORD value;
  memcpy(&value, bytes, sizeof value);
  return value;
}

void putDword(BYTE *bytes, DWORD value) { memcpy(bytes, &value, sizeof value); }

// Read at each open: changing the variable affects later handles, while an open one keeps its
// driver.
bool backendIsKernel() {
  const char *backend = getenv("MARVANE_WIRELESS_BACKEND");
  return backend && strcmp(backend, "nl80211") == 0;
}

// One open control handle: bound to at most one adapter, for good.
class NdisControlDevice : public Waitable {
public:
  explicit NdisControlDevice(std::shared_ptr<ndis::Driver> driver) : m_driver(std::move(driver)) {}
  bool signalled(DWORD) const override { return false; }
  DWORD control(DWORD code, const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned);

private:
  DWORD openAdapter(const BYTE *in, DWORD inSize);
  DWORD queryBinding(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned);
  DWORD queryOid(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned);
  DWORD setOid(const BYTE *in, DWORD inSize);

  std::shared_ptr<ndis::Driver> m_driver;
  std::mutex m_lock;
  // The link name, empty until openAdapter succeeds; no request clears it again.
  std::string m_bound;
};

DWORD NdisControlDevice::control(DWORD code, const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize,
                                 DWORD &returned) {
  // Held for the whole request, so requests on one handle run one after another and m_bound cannot
  // change halfway through.
  std::lock_guard<std::mutex> guard(m_lock);
  returned = 0;
  switch (code) {
  case kIoctlBindWait:
    return g_failBindWait ? ERROR_NOT_READY : ERROR_SUCCESS;
  case kIoctlOpenDevice:
    return openAdapter(in, inSize);
  case kIoctlQueryBinding:
    return queryBinding(in, inSize, out, outSize, returned);
  case kIoctlQueryOid:
    return queryOid(in, inSize, out, outSize, returned);
  case kIoctlSetOid:
    return setOid(in, inSize);
  default:
    return ERROR_INVALID_FUNCTION;
  }
}

DWORD NdisControlDevice::openAdapter(const BYTE *in, DWORD inSize) {
  // A failed open leaves m_bound empty and may be tried again; only a successful one makes later
  // opens busy.
  if (!m_bound.empty())
    return ERROR_BUSY;
  if (in == nullptr || inSize < 2)
    return ERROR_INVALID_PARAMETER;
  std::u16string name;
  // The name ends at a null character or at the end of the input, so the terminator is optional.
  // An odd last byte is ignored.
  for (DWORD i = 0; i + 1 < inSize; i += 2) {
    char16_t c;
    memcpy(&c, in + i, sizeof c);
    if (c == 0)
      break;
    name += c;
  }
  for (const ndis::Adapter &adapter : m_driver->adapters()) {
    if (deviceNameOf(adapter.link) == name) {
      m_bound = adapter.link;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

DWORD NdisControlDevice::queryBinding(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned) {
  if (in == nullptr || inSize < 4 || out == nullptr)
    return ERROR_INVALID_PARAMETER;
  DWORD index = dwordAt(in);
  std::vector<ndis::Adapter> adapters = m_driver->adapters();
  // The list is fetched anew for each index, so this both ends a caller's walk and covers an
  // adapter that went away during it.
  if (index >= adapters.size())
    return ERROR_NO_MORE_ITEMS;
  std::u16string name = deviceNameOf(adapters[index].link);
  const std::u16string &description = adapters[index].description;
  DWORD nameBytes = static_cast<DWORD>((name.size() + 1) * 2);
  DWORD descriptionBytes = static_cast<DWORD>((description.size() + 1) * 2);
  // Five DWORDs, then the two strings with their terminators. For link and description "wlan0" the
  // name takes 16 characters or 32 bytes and the description 12 bytes: the description starts at
  // 52 and the total is 64.
  DWORD total = 20 + nameBytes + descriptionBytes;
  if (outSize < total)
    return ERROR_INSUFFICIENT_BUFFER;
  memset(out, 0, total);
  putDword(out, index);
  putDword(out + 4, 20);
  putDword(out + 8, nameBytes);
  putDword(out + 12, 20 + nameBytes);
  putDword(out + 16, descriptionBytes);
  memcpy(out + 20, name.c_str(), nameBytes);
  memcpy(out + 20 + nameBytes, description.c_str(), descriptionBytes);
  returned = total;
  return ERROR_SUCCESS;
}

DWORD NdisControlDevice::queryOid(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned) {
  // Room for the largest answer, 40 bytes, is required for every OID, even those that answer with
  // 8.
  if (in == nullptr || inSize < 4 || out == nullptr || outSize < 8 + kSsidFieldSize)
    return ERROR_INVALID_PARAMETER;
  if (m_bound.empty())
    return ERROR_NOT_READY;
  DWORD oid = dwordAt(in);
  // Echoes the request so that the answer begins with its OID. The OID was read beforehand and the
  // copy is a memmove, because the two buffers may overlap.
  if (in != out)
    memmove(out, in, std::min(inSize, outSize));
  DWORD value = 0, error = ERROR_NOT_SUPPORTED;
  switch (oid) {
  case ndis::kOidMediaConnectStatus: {
    bool connected = false;
    error = m_driver->mediaConnected(m_bound, connected);
    // The answer is inverted: 0 means connected, 1 disconnected.
    value = connected ? 0 : 1;
    break;
  }
  case ndis::kOidInfrastructureMode:
    error = m_driver->mode(m_bound, value);
    break;
  case ndis::kOidWepStatus:
    error = m_driver->wepStatus(m_bound, value);
    break;
  case ndis::kOidSsid: {
    std::string ssid;
    error = m_driver->ssid(m_bound, ssid);
    if (error != ERROR_SUCCESS)
      return error;
    // The field has a fixed size and the length stands before it: "home" gives length 4, four
    // characters, 28 zero bytes and 40 bytes returned.
    size_t length = std::min(ssid.size(), kSsidFieldSize);
    putDword(out + 4, static_cast<DWORD>(length));
    memset(out + 8, 0, kSsidFieldSize);
    memcpy(out + 8, ssid.data(), length);
    returned = static_cast<DWORD>(8 + kSsidFieldSize);
    return ERROR_SUCCESS;
  }
  default:
    break;
  }
  if (error != ERROR_SUCCESS)
    return error;
  putDword(out + 4, value);
  returned = 8;
  return ERROR_SUCCESS;
}

DWORD NdisControlDevice::setOid(const BYTE *in, DWORD inSize) {
  if (in == nullptr || inSize < 4)
    return ERROR_INVALID_PARAMETER;
  if (m_bound.empty())
    return ERROR_NOT_READY;
  ndis::Setting setting;
  setting.oid = dwordAt(in);
  const BYTE *value = in + 4;
  DWORD valueSize = inSize - 4;
  switch (setting.oid) {
  case ndis::kOidInfrastructureMode:
  case ndis::kOidWepStatus:
  case ndis::kOidAuthenticationMode:
    if (valueSize < 4)
      return ERROR_INVALID_PARAMETER;
    setting.value = dwordAt(value);
    break;
  case ndis::kOidSsid:
    // The value is a length DWORD and the full 32-byte field, however short the SSID; the length
    // may not point past that field.
    if (valueSize < 4 + kSsidFieldSize || dwordAt(value) > kSsidFieldSize)
      return ERROR_INVALID_PARAMETER;
    setting.bytes.assign(reinterpret_cast<const char *>(value + 4), dwordAt(value));
    break;
  case ndis::kOidDisassociate:
    break;
  case ndis::kOidAddWep: {
    // The record states its own size, which must agree: three DWORDs and 32 key bytes make 44.
    if (valueSize < kWepRecordSize || dwordAt(value) != kWepRecordSize)
      return ERROR_INVALID_PARAMETER;
    setting.value = dwordAt(value + 4);
    DWORD length = dwordAt(value + 8);
    // The transmit bit is masked off before the range check, so 0x80000002 passes as index 2. The
    // nl80211 driver indexes a four-entry array with this number and relies on the limit.
    if ((setting.value & ~ndis::kTransmitKey) > 3 || length == 0 || length > ndis::kMaxKey)
      return ERROR_INVALID_PARAMETER;
    setting.bytes.assign(reinterpret_cast<const char *>(value + 12), length);
    break;
  }
  default:
    return ERROR_NOT_SUPPORTED;
  }
  DWORD error = m_driver->set(m_bound, setting);
  // Wipes the decoded key once the driver has it; explicit_bzero is used because a plain memset
  // before destruction may be optimised away.
  explicit_bzero(setting.bytes.data(), setting.bytes.size());
  return error;
}

HANDLE openNdisControlDevice(const std::string &path) {
  std::shared_ptr<ndis::Driver> driver;
  if (path == kNdisDevicePath)
    driver = backendIsKernel() ? ndis::openNl80211Driver() : ndis::openStandInDriver();
  // Covers both a path other than the control device's and a driver that could not be opened.
  if (!driver) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return createHandle(std::make_shared<NdisControlDevice>(std::move(driver)));
}

} // namespace

bool ndis::linkRunning(const std::string &link) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  struct ifreq request {};
  // The structure starts zeroed and one byte is held back, so the name stays terminated even when
  // cut.
  strncpy(request.ifr_name, link.c_str(), IFNAMSIZ - 1);
  bool running = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP) != 0 &&
                 (request.ifr_flags & IFF_RUNNING) != 0;
  ::close(fd);
  return running;
}

void setNdisBindWaitFailsForTests(bool fail) { g_failBindWait = fail; }

void setDeviceIoObserver(DeviceIoObserver observer) {
  std::lock_guard<std::mutex> guard(g_ioObserverLock);
  g_ioObserver = std::move(observer);
}

} // namespace win32

HANDLE CreateFileA(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  // A null path is replaced first, since a std::string must not be built from a null pointer.
  return win32::openNdisControlDevice(path ? path : "");
}

HANDLE CreateFileW(LPCWSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  return win32::openNdisControlDevice(path ? win32::toUtf8(path) : "");
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer, DWORD outSize,
                     LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
  // The shared pointer keeps the device alive during the request. The cast yields null for a
  // handle to another kind of object.
  auto object = std::dynamic_pointer_cast<win32::NdisControlDevice>(win32::objectOf(device));
  if (!object || overlapped != nullptr) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const BYTE *in = static_cast<const BYTE *>(inBuffer);
  {
    std::lock_guard<std::mutex> guard(win32::g_ioObserverLock);
    // Runs before decoding, so it also sees requests that are refused later. It is called with its
    // lock held: an observer that calls setDeviceIoObserver would deadlock.
    if (win32::g_ioObserver)
      win32::g_ioObserver(code, in ? std::vector<BYTE>(in, in + inSize) : std::vector<BYTE>(), outSize);
  }
  DWORD returned = 0;
  DWORD error = object->control(code, in, inSize, static_cast<BYTE *>(outBuffer), outSize, returned);
  // Written on failure too, as 0, because the handlers set the count only on success.
  if (bytesReturned)
    *bytesReturned = returned;
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}
