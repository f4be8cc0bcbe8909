// The desktop firewall objects the system drives: the firewall manager, its local policy,
// the current profile and the profile's globally open ports. The stand-in keeps the
// current profile's open ports in <machine folder>/firewall.txt, one port a line:
//   <port> <TCP|UDP> <0|1 enabled> [locked]
// A "locked" port refuses every change. Without the file there is no firewall and the
// manager cannot be created.
#pragma once

#include "win32_types.h"

#include <memory>
#include <string>

#define NET_FW_IP_PROTOCOL_TCP 6
#define NET_FW_IP_PROTOCOL_UDP 17
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)

namespace win32 {

class NetFwOpenPort {
public:
  NetFwOpenPort(long port, int protocol) : m_port(port), m_protocol(protocol) {}
  HRESULT get_Enabled(bool &enabled) const;
  HRESULT put_Enabled(bool enabled);

private:
  long m_port;
  int m_protocol;
};

class NetFwOpenPorts {
public:
  // The listed port with that number and protocol; HRESULT of "file not found" when unlisted.
  HRESULT Item(long port, int protocol, std::unique_ptr<NetFwOpenPort> &port_out) const;
};

class NetFwProfile {
public:
  HRESULT get_GloballyOpenPorts(std::unique_ptr<NetFwOpenPorts> &ports) const;
};

class NetFwPolicy {
public:
  HRESULT get_CurrentProfile(std::unique_ptr<NetFwProfile> &profile) const;
};

class NetFwMgr {
public:
  static HRESULT create(std::unique_ptr<NetFwMgr> &manager);
  HRESULT get_LocalPolicy(std::unique_ptr<NetFwPolicy> &policy) const;
};

// Where the stand-in keeps the profile (for tests that set it up and check it).
std::string firewallStateFile();

} // namespace win32
