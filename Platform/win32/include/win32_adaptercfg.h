// Adapter configuration on Linux, in place of the management instrumentation the privileged
// service uses on Windows. Adapters are the links of the calling thread's network namespace.
// Link events come from an rtnetlink link subscription, delivered on a thread of the watch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win32::adaptercfg {

// Arrival: a new link, or a link that comes up after being down. Removal: a deleted link.
// Media connected and disconnected: the link's carrier goes on and off.
enum class LinkEventKind { Arrival = 0, Removal = 1, MediaConnected = 3, MediaDisconnected = 4 };

struct LinkEvent {
  LinkEventKind kind;
  std::string link;
};

class LinkEventWatch {
public:
  using Callback = std::function<void(const LinkEvent &event)>;

  // Subscribes in the namespace of the calling thread; null when that fails. The links there
  // now are known: only their later changes give events.
  static std::unique_ptr<LinkEventWatch> start(Callback callback);
  // Stops the thread; no callback runs after it returns.
  ~LinkEventWatch();
  LinkEventWatch(const LinkEventWatch &) = delete;
  LinkEventWatch &operator=(const LinkEventWatch &) = delete;

private:
  struct State;
  explicit LinkEventWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// One link as rtnetlink reports it: its kind is that of its link info ("bridge", "tun",
// "veth"...; "ppp" also for point-to-point links without one), empty when it has none.
struct LinkRecord {
  std::string name;
  int index = 0;
  std::string kind;
  unsigned flags = 0; // IFF_UP, IFF_LOWER_UP ...
  int master = 0;     // index of the link it is enslaved to, 0 when none
  bool up() const;
  bool carrier() const;
};

// The links of the calling thread's namespace; false when they cannot be read.
bool listLinks(std::vector<LinkRecord> &links);
// Sets a link up or down; false when that fails.
bool setLinkUp(const std::string &name, bool up);
// Makes listLinks fail, for tests of what callers do then.
void failLinkListsForTests(bool fail);

// IPv4 configuration of one adapter (link, named by its index). The configured settings are
// kept in the machine hive under interfaceKeyPath(link) in their registry form: "IPAddress",
// "SubnetMask", "DefaultGateway", "DefaultGatewayMetric" (multi-strings) and "EnableDHCP"
// (a number). Addresses are dotted IPv4 texts.
struct Gateway {
  std::string address;
  unsigned metric = 0;
};

struct AdapterState {
  std::string link;
  std::string mac;                     // hex pairs in upper case joined by colons; empty if none
  bool dhcpEnabled = false;            // as configured
  std::string dhcpServer;              // server of the current lease, empty without one
  std::vector<std::string> addresses;  // in effect, in the kernel's order
  std::vector<std::string> masks;      // one per address
  std::vector<Gateway> gateways;       // default routes over the link in effect, lowest metric first
};

// "SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\<link>".
std::u16string interfaceKeyPath(const std::string &link);
// False when no link has that index or its state cannot be read.
bool readAdapter(int index, AdapterState &state);
// What a configuration change answers, in the numbers the system's callers report.
enum ConfigResult : int {
  ConfigSucceeded = 0,
  ConfigFailed = 65,         // the link is gone, or the kernel refused the change
  ConfigInvalidMask = 66,
  ConfigInvalidAddress = 70, // also a count of masks that differs from that of addresses
  ConfigInvalidGateway = 71
};

// Replaces the link's addresses by these (one mask each) and records them as static, which
// ends DHCP on it (its lease is released). Bad input changes nothing.
int enableStatic(int index, const std::vector<std::string> &addresses, const std::vector<std::string> &masks);
// Replaces the link's default routes by these and records them. Bad input changes nothing.
int setGateways(int index, const std::vector<Gateway> &gateways);
// Records DHCP as configured, removes the static addresses and default routes, and hands the
// link to the DHCP client, which keeps a lease on it until released or switched to static.
int enableDhcp(int index);
// Releases the link's lease: tells its server and removes the address. The client then waits
// until DHCP is enabled again or the link's carrier comes back. False without a lease.
bool releaseDhcpLease(int index);

} // namespace win32::adaptercfg
