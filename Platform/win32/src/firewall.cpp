// Firewall stand-in over a small text file, changed under an exclusive lock.
#include "win32_firewall.h"
#include "win32_svc.h"

#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

const HRESULT kNotListed = static_cast<HRESULT>(0x80070002);
const HRESULT kNoFirewall = REGDB_E_CLASSNOTREG;

struct PortLine {
  long port = 0;
  int protocol = 0;
  bool enabled = false;
  bool locked = false;
};

class LockedProfile {
public:
  explicit LockedProfile(bool exclusive) {
    m_fd = open(firewallStateFile().c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (m_fd < 0)
      return;
    flock(m_fd, exclusive ? LOCK_EX : LOCK_SH);
    std::string text;
    char buffer[1024];
    ssize_t got;
    while ((got = read(m_fd, buffer, sizeof(buffer))) > 0)
      text.append(buffer, static_cast<size_t>(got));
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      PortLine entry;
      std::string protocol, flag;
      int enabled = 0;
      if (!(words >> entry.port >> protocol >> enabled))
        continue;
      entry.protocol = protocol == "UDP" ? NET_FW_IP_PROTOCOL_UDP : NET_FW_IP_PROTOCOL_TCP;
      entry.enabled = enabled != 0;
      entry.locked = (words >> flag) && flag == "locked";
      m_ports.push_back(entry);
    }
  }
  ~LockedProfile() {
    if (m_fd >= 0)
      close(m_fd);
  }
  LockedProfile(const LockedProfile &) = delete;
  LockedProfile &operator=(const LockedProfile &) = delete;

  bool exists() const { return m_fd >= 0; }
  PortLine *find(long port, int protocol) {
    for (auto &entry : m_ports)
      if (entry.port == port && entry.protocol == protocol)
        return &entry;
    return nullptr;
  }
  bool save() {
    std::ostringstream text;
    for (const auto &entry : m_ports)
      text << entry.port << (entry.protocol == NET_FW_IP_PROTOCOL_UDP ? " UDP " : " TCP ") << (entry.enabled ? 1 : 0)
           << (entry.locked ? " locked" : "") << "\n";
    std::string data = text.str();
    if (ftruncate(m_fd, 0) != 0 || lseek(m_fd, 0, SEEK_SET) != 0)
      return false;
    return write(m_fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  }

private:
  int m_fd = -1;
  std::vector<PortLine> m_ports;
};

} // namespace

std::string firewallStateFile() { return machineStateFolder() + "/firewall.txt"; }

HRESULT NetFwMgr::create(std::unique_ptr<NetFwMgr> &manager) {
  if (!LockedProfile(false).exists())
    return kNoFirewall;
  manager = std::make_unique<NetFwMgr>();
  return S_OK;
}

HRESULT NetFwMgr::get_LocalPolicy(std::unique_ptr<NetFwPolicy> &policy) const {
  policy = std::make_unique<NetFwPolicy>();
  return S_OK;
}

HRESULT NetFwPolicy::get_CurrentProfile(std::unique_ptr<NetFwProfile> &profile) const {
  profile = std::make_unique<NetFwProfile>();
  return S_OK;
}

HRESULT NetFwProfile::get_GloballyOpenPorts(std::unique_ptr<NetFwOpenPorts> &ports) const {
  if (!LockedProfile(false).exists())
    return kNoFirewall;
  ports = std::make_unique<NetFwOpenPorts>();
  return S_OK;
}

HRESULT NetFwOpenPorts::Item(long port, int protocol, std::unique_ptr<NetFwOpenPort> &port_out) const {
  LockedProfile profile(false);
  if (!profile.exists() || !profile.find(port, protocol))
    return kNotListed;
  port_out = std::make_unique<NetFwOpenPort>(port, protocol);
  return S_OK;
}

HRESULT NetFwOpenPort::get_Enabled(bool &enabled) const {
  LockedProfile profile(false);
  PortLine *entry = profile.exists() ? profile.find(m_port, m_protocol) : nullptr;
  if (!entry)
    return kNotListed;
  enabled = entry->enabled;
  return S_OK;
}

HRESULT NetFwOpenPort::put_Enabled(bool enabled) {
  LockedProfile profile(true);
  PortLine *entry = profile.exists() ? profile.find(m_port, m_protocol) : nullptr;
  if (!entry)
    return kNotListed;
  if (entry->locked)
    return E_ACCESSDENIED;
  entry->enabled = enabled;
  return profile.save() ? S_OK : E_FAIL;
}

} // namespace win32
