// The connection-sharing objects the system asks about connections and their firewall
// port mappings: the sharing manager, every connection with its properties, and a
// connection's sharing configuration with its port mappings. The stand-in keeps them in
// the firewall stand-in's file (win32_firewall.h); without that file the manager cannot
// be created. Linux firewalls have no per-connection mappings: the stand-in answers what
// the file holds and changes nothing else on the machine.
#pragma once

#include "win32_types.h"

#include <memory>
#include <string>
#include <vector>

// Media types of connections.
#define NCM_NONE 0
#define NCM_DIRECT 1
#define NCM_ISDN 2
#define NCM_LAN 3
#define NCM_PHONE 4
#define NCM_TUNNEL 5
#define NCM_PPPOE 6
#define NCM_BRIDGE 7
#define NCM_SHAREDACCESSHOST_LAN 8
#define NCM_SHAREDACCESSHOST_RAS 9
// Characteristics.
#define NCCF_BRIDGED 0x0200u
#define NCCF_FIREWALLED 0x0400u

namespace win32 {

struct NetConnectionInfo {
  std::string name;
  int mediaType = NCM_LAN;
  DWORD characteristics = 0;
};

struct NetPortMappingInfo {
  std::string connection;
  std::string name;
  int protocol = 6; // NET_FW_IP_PROTOCOL_TCP or _UDP
  long externalPort = 0;
  long internalPort = 0;
  long options = 0;
  std::string target; // an address or a host name
  bool enabled = false;
};

class NetSharingConfiguration {
public:
  explicit NetSharingConfiguration(const std::string &connection) : m_connection(connection) {}
  HRESULT EnumPortMappings(std::vector<NetPortMappingInfo> &mappings) const;
  // Adds a mapping (disabled, as a new mapping is) to this connection.
  HRESULT AddPortMapping(const NetPortMappingInfo &mapping);
  // Enables the connection's mapping of that name.
  HRESULT EnablePortMapping(const std::string &name);

private:
  std::string m_connection;
};

class NetSharingManager {
public:
  static HRESULT create(std::unique_ptr<NetSharingManager> &manager);
  HRESULT EnumEveryConnection(std::vector<NetConnectionInfo> &connections) const;
  HRESULT get_NetConnectionProps(const std::string &connection, NetConnectionInfo &props) const;
  HRESULT get_INetSharingConfigurationForINetConnection(const std::string &connection,
                                                        std::unique_ptr<NetSharingConfiguration> &configuration) const;
};

} // namespace win32
