// The desktop firewall objects the system drives: the firewall manager, its local policy,
// the current profile with its on/off switch, its globally open ports and its authorised
// applications. The stand-in keeps the current profile in <machine folder>/firewall.txt
// (the format is in src/firewall_store.h); a port line reads
//   <port> <TCP|UDP> <0|1 enabled> [locked]
// A "locked" port refuses every change. Without the file there is no firewall and the
// manager cannot be created. With MARVANE_FIREWALL_BACKEND=nftables the objects act on the
// firewall the machine runs instead: firewalld, ufw, or nftables with a table of the system's
// own (src/firewall_machine.h). An authorised program is then the product's port open for it,
// and it counts as authorised only while that port passes.
#pragma once

#include "win32_types.h"

#include <memory>
#include <string>
#include <vector>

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

class NetFwAuthorizedApplication {
public:
  explicit NetFwAuthorizedApplication(const std::string &path) : m_path(path) {}
  HRESULT get_Enabled(bool &enabled) const;
  HRESULT put_Enabled(bool enabled);
  HRESULT get_Name(std::string &name) const;

private:
  std::string m_path;
};

class NetFwAuthorizedApplications {
public:
  // The application with that program path; HRESULT of "file not found" when unlisted.
  HRESULT Item(const std::string &path, std::unique_ptr<NetFwAuthorizedApplication> &application) const;
  // Adds (or replaces) the application, enabled.
  HRESULT Add(const std::string &name, const std::string &path);
  HRESULT Remove(const std::string &path);
};

class NetFwProfile {
public:
  HRESULT get_GloballyOpenPorts(std::unique_ptr<NetFwOpenPorts> &ports) const;
  HRESULT get_FirewallEnabled(bool &enabled) const;
  HRESULT put_FirewallEnabled(bool enabled);
  // Lets inbound broadcast and multicast datagrams of the system pass, or no longer (the
  // stand-in keeps that switch in the registry value its caller sets, so this does nothing there).
  HRESULT put_InboundBroadcastAllowed(bool allowed);
  HRESULT get_AuthorizedApplications(std::unique_ptr<NetFwAuthorizedApplications> &applications) const;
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

// With nftables, opens again what the system had opened before the kernel forgot it (a restart
// of the machine): the count opened; what could not be is added to failed. The stand-in keeps
// its state in its file, so there it opens nothing.
int reopenFirewallRules(std::vector<std::string> &failed);

// Why the last change of this process to the machine's firewall was not made, naming what its
// administrator must accept (another table's input chain may refuse the traffic); empty when
// nothing stood in the way.
std::string firewallRefusal();
// Why the last change of this process to the machine's firewall failed, where more is known than
// that it did (the record of what the system opened cannot be written); empty otherwise.
std::string firewallFailure();

// Where the stand-in keeps the profile (for tests that set it up and check it).
std::string firewallStateFile();

} // namespace win32
