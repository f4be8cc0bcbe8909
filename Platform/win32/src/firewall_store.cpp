/*
 * Turns a locked text file into lists in memory and writes them back over it. The constructor
 * opens, locks, reads and parses, and the descriptor it keeps holds the lock until the destructor
 * closes it, so changes made between reading and save() belong to one turn. The public lists are
 * edited directly or through the find methods. save() needs exists() to be true and an instance
 * built as exclusive, since a shared one opens the file for reading.
 */
#include "firewall_store.h"

#include "win32_svc.h"

#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace win32 {

namespace {

// Two tabs in a row give an empty field between them, so the field counts parse() checks stay
// exact. An empty line gives one empty field, which is why parse() can read f[0] unchecked.
std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    out.push_back(line.substr(start, tab - start));
  out.push_back(line.substr(start));
  return out;
}

const char *protocolName(int protocol) { return protocol == NET_FW_IP_PROTOCOL_UDP ? "UDP" : "TCP"; }
int protocolOf(const std::string &name) { return name == "UDP" ? NET_FW_IP_PROTOCOL_UDP : NET_FW_IP_PROTOCOL_TCP; }

// Base 0 lets the prefix decide: "0x10" reads as 16 and "010" as 8. Text without a leading number
// gives 0.
long number(const std::string &text) { return std::strtol(text.c_str(), nullptr, 0); }

} // namespace

std::string firewallStateFile() { return machineStateFolder() + "/firewall.txt"; }

FirewallStore::FirewallStore(bool exclusive) {
  // Without O_CREAT an absent file stays absent, and exists() then reports false.
  m_fd = open(firewallStateFile().c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (m_fd < 0)
    return;
  // Every account may read the file, so any may hold a lock of it: a turn that does not come
  // within the limit finds no firewall, rather than waiting for that account.
  if (!lockWithin(m_fd, exclusive ? LOCK_EX : LOCK_SH, kTurnMilliseconds)) {
    close(m_fd);
    m_fd = -1;
    return;
  }
  std::string text;
  char buffer[1024];
  ssize_t got;
  while ((got = read(m_fd, buffer, sizeof(buffer))) > 0)
    text.append(buffer, static_cast<size_t>(got));
  parse(text);
}

FirewallStore::~FirewallStore() {
  if (m_fd >= 0)
    close(m_fd);
}

void FirewallStore::parse(const std::string &text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f = fields(line);
    if (f[0] == "profile" && f.size() == 2) {
      profileOn = f[1] != "off";
    } else if (f[0] == "app" && f.size() == 4) {
      apps.push_back({f[2], f[3], f[1] == "1"});
    } else if (f[0] == "connection" && f.size() == 4) {
      connections.push_back({f[1], static_cast<int>(number(f[2])), static_cast<DWORD>(number(f[3]))});
    } else if (f[0] == "mapping" && f.size() == 9) {
      mappings.push_back({f[1], f[2], protocolOf(f[3]), number(f[4]), number(f[5]), number(f[6]), f[7], f[8] == "1"});
    } else {
      std::istringstream words(line);
      FirewallPortLine entry;
      std::string protocol, flag;
      int enabled = 0;
      // "7550 TCP 1 locked" becomes an enabled, locked entry; "7550 TCP" lacks the switch and is
      // kept word for word for save(), as is an "app" line with a wrong field count.
      if (!(words >> entry.port >> protocol >> enabled)) {
        m_otherLines.push_back(line);
        continue;
      }
      entry.protocol = protocolOf(protocol);
      entry.enabled = enabled != 0;
      entry.locked = (words >> flag) && flag == "locked";
      ports.push_back(entry);
    }
  }
}

// The pointer leads into the vector, so adding to or removing from ports can invalidate it. With
// duplicates the first entry wins.
FirewallPortLine *FirewallStore::findPort(long port, int protocol) {
  for (auto &entry : ports)
    if (entry.port == port && entry.protocol == protocol)
      return &entry;
  return nullptr;
}

FirewallAppLine *FirewallStore::findApp(const std::string &path) {
  for (auto &entry : apps)
    if (entry.path == path)
      return &entry;
  return nullptr;
}

bool FirewallStore::save() {
  std::ostringstream text;
  for (const auto &line : m_otherLines)
    text << line << "\n";
  if (!profileOn)
    text << "profile\toff\n";
  for (const auto &entry : ports)
    text << entry.port << ' ' << protocolName(entry.protocol) << ' ' << (entry.enabled ? 1 : 0)
         << (entry.locked ? " locked" : "") << "\n";
  for (const auto &app : apps)
    text << "app\t" << (app.enabled ? 1 : 0) << '\t' << app.path << '\t' << app.name << "\n";
  for (const auto &c : connections)
    text << "connection\t" << c.name << '\t' << c.mediaType << '\t' << c.characteristics << "\n";
  for (const auto &m : mappings)
    text << "mapping\t" << m.connection << '\t' << m.name << '\t' << protocolName(m.protocol) << '\t' << m.externalPort
         << '\t' << m.internalPort << '\t' << m.options << '\t' << m.target << '\t' << (m.enabled ? 1 : 0) << "\n";
  std::string data = text.str();
  // Reading left the offset at the old end and ftruncate does not move it; without the seek the
  // new text would follow a gap of zero bytes.
  if (ftruncate(m_fd, 0) != 0 || lseek(m_fd, 0, SEEK_SET) != 0)
    return false;
  return write(m_fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

} // namespace win32
