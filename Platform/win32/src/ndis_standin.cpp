// The wireless protocol driver's stand-in: each binding's 802.11 state in the machine folder's
// file (win32_device.h gives its format), changed under a lock across processes.
#include "ndis_driver.h"
#include "win32_device.h"
#include "win32_string.h"
#include "win32_svc.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace win32 {

namespace {

// The stand-in's file, locked across processes for one read-change-write.
class StateFileLock {
public:
  // Keeps each binding's wireless state as one tab-separated line of a text file. Queries read the
  // file afresh and look up the link, so changes by other processes show at once. A change takes
  // the lock, reads the list, edits one entry and writes the whole list back through a temporary
  // file and a rename. Parsing and formatting mirror each other: a field added to one must be
  // added to the other. No state is cached in the driver object.
  StateFileLock() {
    // A separate file is locked, because writeNdisState replaces the state file by rename and a
    // lock on it would stay with the replaced one.
    m_fd = openLockFile(ndisStateFile() + ".lock");
    if (m_fd >= 0 && !lockWithin(m_fd, LOCK_EX, kTurnMilliseconds)) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~StateFileLock() {
    // Closing the descriptor also gives up the lock, so the turn ends with the object's scope.
    if (m_fd >= 0)
      ::close(m_fd);
  }
  // Not copyable: a copy would close the same descriptor a second time.
  StateFileLock(const StateFileLock &) = delete;
  StateFileLock &operator=(const StateFileLock &) = delete;
  // Whether the file is this process's for the change: not when another holds it longer than a
  // turn, or the lock file cannot be opened.
  bool held() const { return m_fd >= 0; }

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
  // A dash stands for no bytes, so the field is never empty in the line. "ab" becomes 6162.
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
    // strtol stops at the first character that is no hex digit, so "4g" leaves end short of the
    // terminator and is refused.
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
  // getline yields no last part after a trailing separator: "a," gives just "a", and empty text
  // gives no parts. The dashes written for empty fields keep the count right.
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
    // Base 0 takes decimal and 0x forms. formatLine writes decimal, so key 1 with the transmit bit
    // is stored as 2147483649.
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
  // A wired binding needs only its first two fields; a wireless one needs all eight.
  if (!binding.wireless)
    return true;
  if (fields.size() < 8)
    return false;
  binding.mode = static_cast<DWORD>(strtoul(fields[2].c_str(), nullptr, 10));
  binding.wepStatus = static_cast<DWORD>(strtoul(fields[4].c_str(), nullptr, 10));
  binding.authMode = static_cast<DWORD>(strtoul(fields[5].c_str(), nullptr, 10));
  binding.associated = fields[6] == "1";
  // On false the binding may be partly filled; readNdisState then discards it.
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
  // The result can be ignored: a file that cannot be opened leaves the list empty, and so no
  // adapters.
  readNdisState(listed);
  for (NdisBindingState &binding : listed)
    if (if_nametoindex(binding.link.c_str()) != 0)
      present.push_back(std::move(binding));
  return present;
}

// Returns a position in the caller's own list, so that set can edit the entry in place and write
// the list back.
std::vector<NdisBindingState>::iterator presentBinding(std::vector<NdisBindingState> &bindings,
                                                    const std::string &link) {
  for (auto binding = bindings.begin(); binding != bindings.end(); ++binding)
    if (binding->link == link && if_nametoindex(link.c_str()) != 0)
      return binding;
  return bindings.end();
}

DWORD applySetting(NdisBindingState &binding, const ndis::Setting &setting) {
  switch (setting.oid) {
  case ndis::kOidInfrastructureMode:
    binding.mode = setting.value;
    return ERROR_SUCCESS;
  case ndis::kOidWepStatus:
    binding.wepStatus = setting.value;
    return ERROR_SUCCESS;
  case ndis::kOidAuthenticationMode:
    binding.authMode = setting.value;
    return ERROR_SUCCESS;
  case ndis::kOidSsid:
    binding.ssid = setting.bytes;
    binding.associated = true;
    return ERROR_SUCCESS;
  case ndis::kOidDisassociate:
    // The SSID is kept, so a later query still reports it.
    binding.associated = false;
    return ERROR_SUCCESS;
  case ndis::kOidAddWep:
    for (auto &entry : binding.keys) {
      // Compared without the transmit bit, so there is one entry per index: adding 0x80000001
      // replaces a stored 1 and takes over the new bit.
      if ((entry.first & ~ndis::kTransmitKey) == (setting.value & ~ndis::kTransmitKey)) {
        entry = {setting.value, setting.bytes};
        return ERROR_SUCCESS;
      }
    }
    binding.keys.emplace_back(setting.value, setting.bytes);
    return ERROR_SUCCESS;
  default:
    return ERROR_NOT_SUPPORTED;
  }
}

// The stand-in: every binding's state lives in the machine folder's file.
class StandInDriver : public ndis::Driver {
public:
  std::vector<ndis::Adapter> adapters() override {
    std::vector<ndis::Adapter> adapters;
    for (const NdisBindingState &binding : presentBindings())
      adapters.push_back({binding.link, toUtf16(binding.link)});
    return adapters;
  }
  DWORD mediaConnected(const std::string &link, bool &connected) override {
    NdisBindingState binding;
    DWORD error = find(link, binding, false);
    // The carrier is the real link's, not a field of the file.
    connected = error == ERROR_SUCCESS && ndis::linkRunning(link);
    return error;
  }
  DWORD mode(const std::string &link, DWORD &mode) override {
    NdisBindingState binding;
    DWORD error = find(link, binding, true);
    // Assigned on failure too, so the value means something only together with ERROR_SUCCESS.
    mode = binding.mode;
    return error;
  }
  DWORD ssid(const std::string &link, std::string &ssid) override {
    NdisBindingState binding;
    DWORD error = find(link, binding, true);
    ssid = binding.ssid;
    return error;
  }
  DWORD wepStatus(const std::string &link, DWORD &status) override {
    NdisBindingState binding;
    DWORD error = find(link, binding, true);
    status = binding.wepStatus;
    return error;
  }
  DWORD set(const std::string &link, const ndis::Setting &setting) override {
    // Taken before the read and held until the return; otherwise two processes could start from
    // the same list and one change would be lost.
    StateFileLock lock;
    if (!lock.held())
      return ERROR_BUSY;
    // The full list rather than presentBindings, because it is written back: links this namespace
    // lacks must keep their lines.
    std::vector<NdisBindingState> listed;
    readNdisState(listed);
    auto binding = presentBinding(listed, link);
    if (binding == listed.end())
      return ERROR_FILE_NOT_FOUND;
    if (!binding->wireless)
      return ERROR_NOT_SUPPORTED;
    DWORD result = applySetting(*binding, setting);
    if (result == ERROR_SUCCESS && !writeNdisState(listed))
      return ERROR_WRITE_FAULT;
    return result;
  }

private:
  // The binding as the file has it now; a wired one answers only its media state.
  static DWORD find(const std::string &link, NdisBindingState &found, bool wirelessOnly) {
    std::vector<NdisBindingState> listed;
    // Reads without the lock: the rename in writeNdisState leaves either the old file or the new
    // one to open, not a half-written one.
    readNdisState(listed);
    auto binding = presentBinding(listed, link);
    if (binding == listed.end())
      return ERROR_FILE_NOT_FOUND; // the link went away
    found = *binding;
    return wirelessOnly && !found.wireless ? ERROR_NOT_SUPPORTED : ERROR_SUCCESS;
  }
};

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
  // The temporary name is fixed, so a caller must hold StateFileLock, as set does. It lies in the
  // same folder, which lets rename replace the file in one step.
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const NdisBindingState &binding : bindings)
      out << formatLine(binding) << '\n';
    // Flushed and checked before the rename, so a failed write leaves the present file untouched.
    // The inner scope closes the stream first.
    if (!out.flush())
      return false;
  }
  return rename(temporary.c_str(), path.c_str()) == 0;
}

std::shared_ptr<ndis::Driver> ndis::openStandInDriver() {
  // Checked only at opening. If the file goes away later, the adapters simply stop being found.
  if (access(ndisStateFile().c_str(), F_OK) != 0)
    return nullptr;
  return std::make_shared<StandInDriver>();
}

} // namespace win32
