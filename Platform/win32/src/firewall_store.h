// The firewall stand-in's file, read whole and written back whole under a lock. Lines:
//   <port> <TCP|UDP> <0|1> [locked]                     a globally open port
//   profile<TAB><on|off>                                the current profile's switch (on when absent)
//   app<TAB><0|1><TAB><path><TAB><name>                 an authorised application
//   connection<TAB><name><TAB><media type><TAB><characteristics>
//   mapping<TAB><connection><TAB><name><TAB><TCP|UDP><TAB><external><TAB><internal><TAB><options><TAB><target><TAB><0|1>
// Lines of other kinds are kept as they are.
#pragma once

#include "win32_firewall.h"
#include "win32_netsharing.h"

#include <string>
#include <vector>

namespace win32 {

struct FirewallPortLine {
  long port = 0;
  int protocol = 0;
  bool enabled = false;
  bool locked = false;
};

struct FirewallAppLine {
  std::string path;
  std::string name;
  bool enabled = false;
};

class FirewallStore {
public:
  explicit FirewallStore(bool exclusive);
  ~FirewallStore();
  FirewallStore(const FirewallStore &) = delete;
  FirewallStore &operator=(const FirewallStore &) = delete;

  bool exists() const { return m_fd >= 0; }
  bool save();

  FirewallPortLine *findPort(long port, int protocol);
  FirewallAppLine *findApp(const std::string &path);

  bool profileOn = true;
  std::vector<FirewallPortLine> ports;
  std::vector<FirewallAppLine> apps;
  std::vector<NetConnectionInfo> connections;
  std::vector<NetPortMappingInfo> mappings;

private:
  void parse(const std::string &text);
  int m_fd = -1;
  std::vector<std::string> m_otherLines;
};

} // namespace win32
