// Stand-in for the wireless protocol driver's control device: decodes its I/O control codes
// and buffer layouts and keeps each binding's 802.11 state in the machine folder.
#include "win32_device.h"
#include "win32_error.h"
#include "win32_string.h"
#include "win32_svc.h"
#include "win32_sync.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace win32 {

namespace {

const char kDevicePath[] = "\\\\.\\nebndis";

const DWORD kOpenDevice = 0x12C800;
const DWORD kQueryOid = 0x12C804;
const DWORD kQueryBinding = 0x12C80C;
const DWORD kBindWait = 0x12C810;
const DWORD kSetOid = 0x12C814;

const DWORD kOidMode = 0x0D010108;
const DWORD kOidSsid = 0x0D010102;
const DWORD kOidDisassociate = 0x0D010115;
const DWORD kOidWepStatus = 0x0D01011B;
const DWORD kOidAddWep = 0x0D010113;
const DWORD kOidAuthMode = 0x0D010118;
const DWORD kOidMediaConnect = 0x00010114;

const size_t kSsidField = 32;
const size_t kKeyField = 32;

std::mutex g_observerLock;
DeviceIoObserver g_observer;
std::atomic<bool> g_bindWaitFails{false};

// The stand-in's file, locked across processes for one read-change-write.
class StateFileLock {
public:
  StateFileLock() {
    m_fd = ::open((ndisStateFile() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
      ::flock(m_fd, LOCK_EX);
  }
  ~StateFileLock() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  StateFileLock(const StateFileLock &) = delete;
  StateFileLock &operator=(const StateFileLock &) = delete;

private:
  int m_fd = -1;
};

std::string toHex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

bool fromHex(const std::string &text, std::string &bytes) {
  bytes.clear();
  if (text == "-")
    return true;
  if (text.size() % 2 != 0)
    return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char *end = nullptr;
    long value = strtol(pair, &end, 16);
    if (*end != 0)
      return false;
    bytes += static_cast<char>(value);
  }
  return true;
}

std::vector<std::string> splitOn(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator))
    parts.push_back(part);
  return parts;
}

bool parseKeys(const std::string &field, NdisBindingState &binding) {
  if (field == "-" || field.empty())
    return true;
  for (const std::string &entry : splitOn(field, ',')) {
    size_t colon = entry.find(':');
    std::string key;
    if (colon == std::string::npos || !fromHex(entry.substr(colon + 1), key))
      return false;
    binding.keys.emplace_back(static_cast<DWORD>(strtoul(entry.substr(0, colon).c_str(), nullptr, 0)), key);
  }
  return true;
}

bool parseLine(const std::string &line, NdisBindingState &binding) {
  std::vector<std::string> fields = splitOn(line, '\t');
  if (fields.empty() || fields[0].empty())
    return false;
  binding.link = fields[0];
  binding.wireless = fields.size() > 1 && fields[1] == "1";
  if (!binding.wireless)
    return true;
  if (fields.size() < 8)
    return false;
  binding.mode = static_cast<DWORD>(strtoul(fields[2].c_str(), nullptr, 10));
  binding.wepStatus = static_cast<DWORD>(strtoul(fields[4].c_str(), nullptr, 10));
  binding.authMode = static_cast<DWORD>(strtoul(fields[5].c_str(), nullptr, 10));
  binding.associated = fields[6] == "1";
  return fromHex(fields[3], binding.ssid) && parseKeys(fields[7], binding);
}

std::string formatLine(const NdisBindingState &binding) {
  std::ostringstream out;
  out << binding.link << '\t' << (binding.wireless ? 1 : 0);
  if (!binding.wireless)
    return out.str();
  out << '\t' << binding.mode << '\t' << toHex(binding.ssid) << '\t' << binding.wepStatus << '\t' << binding.authMode
      << '\t' << (binding.associated ? 1 : 0) << '\t';
  if (binding.keys.empty())
    out << '-';
  for (size_t i = 0; i < binding.keys.size(); ++i)
    out << (i ? "," : "") << binding.keys[i].first << ':' << toHex(binding.keys[i].second);
  return out.str();
}

// The bindings the driver has: listed links that this namespace has.
std::vector<NdisBindingState> presentBindings() {
  std::vector<NdisBindingState> listed, present;
  readNdisState(listed);
  for (NdisBindingState &binding : listed)
    if (if_nametoindex(binding.link.c_str()) != 0)
      present.push_back(std::move(binding));
  return present;
}

std::u16string deviceNameOf(const std::string &link) { return u"\\DEVICE\\{" + toUtf16(link) + u"}"; }

bool hasCarrier(const std::string &link) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  struct ifreq request {};
  strncpy(request.ifr_name, link.c_str(), IFNAMSIZ - 1);
  bool carrier = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING) != 0;
  ::close(fd);
  return carrier;
}

DWORD readDword(const BYTE *bytes) {
  DWORD value;
  memcpy(&value, bytes, sizeof value);
  return value;
}

void writeDword(BYTE *bytes, DWORD value) { memcpy(bytes, &value, sizeof value); }

// One open control handle: bound to at most one adapter, for good.
class NdisDevice : public Waitable {
public:
  bool signalled(DWORD) const override { return false; }
  DWORD control(DWORD code, const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned);

private:
  DWORD openDevice(const BYTE *in, DWORD inSize);
  DWORD queryBinding(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned);
  DWORD queryOid(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned);
  DWORD setOid(const BYTE *in, DWORD inSize);
  DWORD applySet(NdisBindingState &binding, DWORD oid, const BYTE *value, DWORD valueSize);

  std::mutex m_lock;
  std::string m_bound;
};

DWORD NdisDevice::control(DWORD code, const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned) {
  std::lock_guard<std::mutex> guard(m_lock);
  returned = 0;
  switch (code) {
  case kBindWait:
    return g_bindWaitFails ? ERROR_NOT_READY : ERROR_SUCCESS;
  case kOpenDevice:
    return openDevice(in, inSize);
  case kQueryBinding:
    return queryBinding(in, inSize, out, outSize, returned);
  case kQueryOid:
    return queryOid(in, inSize, out, outSize, returned);
  case kSetOid:
    return setOid(in, inSize);
  default:
    return ERROR_INVALID_FUNCTION;
  }
}

DWORD NdisDevice::openDevice(const BYTE *in, DWORD inSize) {
  if (!m_bound.empty())
    return ERROR_BUSY;
  if (in == nullptr || inSize < 2)
    return ERROR_INVALID_PARAMETER;
  std::u16string name;
  for (DWORD i = 0; i + 1 < inSize; i += 2) {
    char16_t c;
    memcpy(&c, in + i, sizeof c);
    if (c == 0)
      break;
    name += c;
  }
  for (const NdisBindingState &binding : presentBindings()) {
    if (deviceNameOf(binding.link) == name) {
      m_bound = binding.link;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

DWORD NdisDevice::queryBinding(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned) {
  if (in == nullptr || inSize < 4 || out == nullptr)
    return ERROR_INVALID_PARAMETER;
  DWORD index = readDword(in);
  std::vector<NdisBindingState> bindings = presentBindings();
  if (index >= bindings.size())
    return ERROR_NO_MORE_ITEMS;
  std::u16string name = deviceNameOf(bindings[index].link);
  std::u16string description = toUtf16(bindings[index].link);
  DWORD nameBytes = static_cast<DWORD>((name.size() + 1) * 2);
  DWORD descriptionBytes = static_cast<DWORD>((description.size() + 1) * 2);
  DWORD total = 20 + nameBytes + descriptionBytes;
  if (outSize < total)
    return ERROR_INSUFFICIENT_BUFFER;
  memset(out, 0, total);
  writeDword(out, index);
  writeDword(out + 4, 20);
  writeDword(out + 8, nameBytes);
  writeDword(out + 12, 20 + nameBytes);
  writeDword(out + 16, descriptionBytes);
  memcpy(out + 20, name.c_str(), nameBytes);
  memcpy(out + 20 + nameBytes, description.c_str(), descriptionBytes);
  returned = total;
  return ERROR_SUCCESS;
}

DWORD NdisDevice::queryOid(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD &returned) {
  if (in == nullptr || inSize < 4 || out == nullptr || outSize < 8 + kSsidField)
    return ERROR_INVALID_PARAMETER;
  if (m_bound.empty())
    return ERROR_NOT_READY;
  DWORD oid = readDword(in);
  std::vector<NdisBindingState> bindings = presentBindings();
  const NdisBindingState *binding = nullptr;
  for (const NdisBindingState &candidate : bindings)
    if (candidate.link == m_bound)
      binding = &candidate;
  if (binding == nullptr)
    return ERROR_FILE_NOT_FOUND; // the link went away
  if (in != out)
    memmove(out, in, std::min(inSize, outSize));
  if (oid == kOidMediaConnect) {
    writeDword(out + 4, hasCarrier(m_bound) ? 0 : 1);
    returned = 8;
    return ERROR_SUCCESS;
  }
  if (!binding->wireless)
    return ERROR_NOT_SUPPORTED;
  switch (oid) {
  case kOidMode:
    writeDword(out + 4, binding->mode);
    returned = 8;
    return ERROR_SUCCESS;
  case kOidWepStatus:
    writeDword(out + 4, binding->wepStatus);
    returned = 8;
    return ERROR_SUCCESS;
  case kOidSsid:
    writeDword(out + 4, static_cast<DWORD>(binding->ssid.size()));
    memset(out + 8, 0, kSsidField);
    memcpy(out + 8, binding->ssid.data(), binding->ssid.size());
    returned = static_cast<DWORD>(8 + kSsidField);
    return ERROR_SUCCESS;
  default:
    return ERROR_NOT_SUPPORTED;
  }
}

DWORD NdisDevice::setOid(const BYTE *in, DWORD inSize) {
  if (in == nullptr || inSize < 4)
    return ERROR_INVALID_PARAMETER;
  if (m_bound.empty())
    return ERROR_NOT_READY;
  StateFileLock lock;
  std::vector<NdisBindingState> listed;
  readNdisState(listed);
  for (NdisBindingState &binding : listed) {
    if (binding.link != m_bound || if_nametoindex(binding.link.c_str()) == 0)
      continue;
    if (!binding.wireless)
      return ERROR_NOT_SUPPORTED;
    DWORD result = applySet(binding, readDword(in), in + 4, inSize - 4);
    if (result == ERROR_SUCCESS && !writeNdisState(listed))
      return ERROR_WRITE_FAULT;
    return result;
  }
  return ERROR_FILE_NOT_FOUND;
}

DWORD NdisDevice::applySet(NdisBindingState &binding, DWORD oid, const BYTE *value, DWORD valueSize) {
  switch (oid) {
  case kOidMode:
  case kOidWepStatus:
  case kOidAuthMode: {
    if (valueSize < 4)
      return ERROR_INVALID_PARAMETER;
    DWORD setting = readDword(value);
    (oid == kOidMode ? binding.mode : oid == kOidWepStatus ? binding.wepStatus : binding.authMode) = setting;
    return ERROR_SUCCESS;
  }
  case kOidSsid: {
    if (valueSize < 4 + kSsidField || readDword(value) > kSsidField)
      return ERROR_INVALID_PARAMETER;
    binding.ssid.assign(reinterpret_cast<const char *>(value + 4), readDword(value));
    binding.associated = true;
    return ERROR_SUCCESS;
  }
  case kOidDisassociate:
    binding.associated = false;
    return ERROR_SUCCESS;
  case kOidAddWep: {
    if (valueSize < 12 + kKeyField || readDword(value) != 12 + kKeyField)
      return ERROR_INVALID_PARAMETER;
    DWORD index = readDword(value + 4);
    DWORD length = readDword(value + 8);
    if ((index & 0x7FFFFFFFu) > 3 || length == 0 || length > kKeyField)
      return ERROR_INVALID_PARAMETER;
    std::string key(reinterpret_cast<const char *>(value + 12), length);
    for (auto &entry : binding.keys) {
      if ((entry.first & 0x7FFFFFFFu) == (index & 0x7FFFFFFFu)) {
        entry = {index, key};
        return ERROR_SUCCESS;
      }
    }
    binding.keys.emplace_back(index, key);
    return ERROR_SUCCESS;
  }
  default:
    return ERROR_NOT_SUPPORTED;
  }
}

HANDLE openDevice(const std::string &path) {
  if (path != kDevicePath || access(ndisStateFile().c_str(), F_OK) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return createHandle(std::make_shared<NdisDevice>());
}

} // namespace

std::string ndisStateFile() { return machineStateFolder() + "/nebndis.txt"; }

bool readNdisState(std::vector<NdisBindingState> &bindings) {
  bindings.clear();
  std::ifstream in(ndisStateFile());
  if (!in)
    return false;
  std::string line;
  while (std::getline(in, line)) {
    NdisBindingState binding;
    if (parseLine(line, binding))
      bindings.push_back(std::move(binding));
  }
  return true;
}

bool writeNdisState(const std::vector<NdisBindingState> &bindings) {
  std::string path = ndisStateFile();
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const NdisBindingState &binding : bindings)
      out << formatLine(binding) << '\n';
    if (!out.flush())
      return false;
  }
  return rename(temporary.c_str(), path.c_str()) == 0;
}

void setNdisBindWaitFailsForTests(bool fail) { g_bindWaitFails = fail; }

void setDeviceIoObserver(DeviceIoObserver observer) {
  std::lock_guard<std::mutex> guard(g_observerLock);
  g_observer = std::move(observer);
}

} // namespace win32

HANDLE CreateFileA(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  return win32::openDevice(path ? path : "");
}

HANDLE CreateFileW(LPCWSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  return win32::openDevice(path ? win32::toUtf8(path) : "");
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer, DWORD outSize,
                     LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
  auto object = std::dynamic_pointer_cast<win32::NdisDevice>(win32::objectOf(device));
  if (!object || overlapped != nullptr) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const BYTE *in = static_cast<const BYTE *>(inBuffer);
  {
    std::lock_guard<std::mutex> guard(win32::g_observerLock);
    if (win32::g_observer)
      win32::g_observer(code, in ? std::vector<BYTE>(in, in + inSize) : std::vector<BYTE>(), outSize);
  }
  DWORD returned = 0;
  DWORD error = object->control(code, in, inSize, static_cast<BYTE *>(outBuffer), outSize, returned);
  if (bytesReturned)
    *bytesReturned = returned;
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}
