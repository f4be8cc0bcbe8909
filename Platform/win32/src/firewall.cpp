// The firewall objects: the stand-in over a small text file, changed under an exclusive lock,
// or the machine's own firewall when chosen (firewall_machine.h).
#include "firewall_machine.h"
#include "firewall_purpose.h"
#include "firewall_store.h"
#include "win32_firewall.h"

#include <net/if.h>

namespace win32 {

namespace {

// Answers each call from one of two sources, chosen anew every time by
// machinefirewall::selected(): the machine's firewall, or a FirewallStore read from the file. The
// objects keep at most a path, a port with its protocol or a connection name, so a change made
// through one is seen by the others at their next call. Methods that change the file build the
// store with true, check exists(), edit the entry and finish with save(); readers build it with
// false. An entry that has gone since its object was made is reported as kNotListed.
const HRESULT kNotListed = static_cast<HRESULT>(0x80070002);
const HRESULT kNoFirewall = REGDB_E_CLASSNOTREG;
const HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001);

// With the machine's own firewall every interface but loopback is a LAN connection, guarded
// while the firewall guards.
std::vector<NetConnectionInfo> machineConnections() {
  // Asked once, so all connections in one list carry the same answer.
  const DWORD characteristics = machinefirewall::guarding() ? NCCF_FIREWALLED : 0;
  std::vector<NetConnectionInfo> connections;
  if (struct if_nameindex *list = if_nameindex()) {
    // The list ends with an entry whose index is 0 and whose name is null, so the index is tested
    // before the name is read.
    for (struct if_nameindex *entry = list; entry->if_index != 0; ++entry)
      if (std::string(entry->if_name) != "lo")
        connections.push_back({entry->if_name, NCM_LAN, characteristics});
    // Freed only after the loop, because the interface names belong to the list.
    if_freenameindex(list);
  }
  return connections;
}

// A field of the file must stay on its line and in its column.
bool storable(const std::string &text) { return text.find_first_of("\t\r\n") == std::string::npos; }

} // namespace

int reopenFirewallRules(std::vector<std::string> &failed) {
  // With the text file there is nothing to reopen: the result is 0 and failed is left as it was.
  return machinefirewall::selected() ? machinefirewall::reopenRecorded(failed) : 0;
}

HRESULT NetFwMgr::create(std::unique_ptr<NetFwMgr> &manager) {
  // Each source has its own test: the machine's firewall must be available, or the file must
  // exist. On failure manager is left untouched.
  if (machinefirewall::selected() ? !machinefirewall::available() : !FirewallStore(false).exists())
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
  // Checked again here, since the file may have gone after NetFwMgr::create() looked for it.
  if (!machinefirewall::selected() && !FirewallStore(false).exists())
    return kNoFirewall;
  ports = std::make_unique<NetFwOpenPorts>();
  return S_OK;
}

HRESULT NetFwProfile::get_FirewallEnabled(bool &enabled) const {
  if (machinefirewall::selected()) {
    enabled = machinefirewall::guarding();
    return S_OK;
  }
  FirewallStore store(false);
  if (!store.exists())
    return kNoFirewall;
  enabled = store.profileOn;
  return S_OK;
}

HRESULT NetFwProfile::put_FirewallEnabled(bool enabled) {
  if (machinefirewall::selected())
    return E_ACCESSDENIED; // the machine's own firewall is its administrator's
  FirewallStore store(true);
  if (!store.exists())
    return kNoFirewall;
  store.profileOn = enabled;
  return store.save() ? S_OK : E_FAIL;
}

HRESULT NetFwProfile::put_InboundBroadcastAllowed(bool allowed) {
  if (!machinefirewall::selected())
    return S_OK; // the stand-in's record is the registry value its caller set
  // Broadcast is one purpose of its own, opened and closed like those of applications and ports.
  return allowed ? machinefirewall::open(firewallpurpose::broadcast())
                 : machinefirewall::close(firewallpurpose::broadcast());
}

HRESULT NetFwProfile::get_AuthorizedApplications(std::unique_ptr<NetFwAuthorizedApplications> &applications) const {
  if (!machinefirewall::selected() && !FirewallStore(false).exists())
    return kNoFirewall;
  applications = std::make_unique<NetFwAuthorizedApplications>();
  return S_OK;
}

HRESULT NetFwAuthorizedApplications::Item(const std::string &path,
                                          std::unique_ptr<NetFwAuthorizedApplication> &application) const {
  if (machinefirewall::selected()) {
    const std::string purpose = firewallpurpose::application(path);
    // A program counts as listed if its purpose is either present or opened. Remove(),
    // get_Enabled() and get_Name() use the same test, so they agree on what is listed.
    if (!machinefirewall::present(purpose) && !machinefirewall::opened(purpose))
      return kNotListed;
    application = std::make_unique<NetFwAuthorizedApplication>(path);
    return S_OK;
  }
  FirewallStore store(false);
  if (!store.exists() || !store.findApp(path))
    return kNotListed;
  application = std::make_unique<NetFwAuthorizedApplication>(path);
  return S_OK;
}

// Lists the program and enables it. Adding a path again rewrites its entry, so one that had been
// switched off is on afterwards and takes the new name.
HRESULT NetFwAuthorizedApplications::Add(const std::string &name, const std::string &path) {
  // Tested before the source is chosen, so both refuse the same input. A tab or line break would
  // split the entry in the file.
  if (path.empty() || !storable(path) || !storable(name))
    return E_INVALIDARG;
  // Only the path is passed on; the name is not kept here, which is why get_Name() has to derive
  // one.
  if (machinefirewall::selected())
    return machinefirewall::open(firewallpurpose::application(path));
  FirewallStore store(true);
  if (!store.exists())
    return kNoFirewall;
  if (FirewallAppLine *app = store.findApp(path))
    *app = {path, name, true};
  else
    store.apps.push_back({path, name, true});
  return store.save() ? S_OK : E_FAIL;
}

HRESULT NetFwAuthorizedApplications::Remove(const std::string &path) {
  if (machinefirewall::selected()) {
    const std::string purpose = firewallpurpose::application(path);
    return machinefirewall::present(purpose) || machinefirewall::opened(purpose) ? machinefirewall::close(purpose)
                                                                                 : kNotListed;
  }
  FirewallStore store(true);
  if (!store.exists() || !store.findApp(path))
    return kNotListed;
  // Removes every entry with this path, not just the one that findApp() returned.
  std::erase_if(store.apps, [&](const FirewallAppLine &app) { return app.path == path; });
  return store.save() ? S_OK : E_FAIL;
}

HRESULT NetFwAuthorizedApplication::get_Enabled(bool &enabled) const {
  if (machinefirewall::selected()) {
    const std::string purpose = firewallpurpose::application(m_path);
    // Enabled means present. A purpose that is opened but not present gives S_OK with enabled
    // false; if it is neither, the result is kNotListed.
    enabled = machinefirewall::present(purpose);
    return enabled || machinefirewall::opened(purpose) ? S_OK : kNotListed;
  }
  FirewallStore store(false);
  FirewallAppLine *app = store.exists() ? store.findApp(m_path) : nullptr;
  if (!app)
    return kNotListed;
  enabled = app->enabled;
  return S_OK;
}

// Switching a program off keeps its entry in the file, unlike Remove().
HRESULT NetFwAuthorizedApplication::put_Enabled(bool enabled) {
  if (machinefirewall::selected()) {
    const std::string purpose = firewallpurpose::application(m_path);
    return enabled ? machinefirewall::open(purpose) : machinefirewall::close(purpose);
  }
  FirewallStore store(true);
  FirewallAppLine *app = store.exists() ? store.findApp(m_path) : nullptr;
  if (!app)
    return kNotListed;
  app->enabled = enabled;
  return store.save() ? S_OK : E_FAIL;
}

HRESULT NetFwAuthorizedApplication::get_Name(std::string &name) const {
  if (machinefirewall::selected()) {
    const std::string purpose = firewallpurpose::application(m_path);
    if (!machinefirewall::present(purpose) && !machinefirewall::opened(purpose))
      return kNotListed;
    // "/usr/bin/tool" has its last slash at 8, so the name starts at 9: "tool". Without a slash
    // find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole path.
    name = m_path.substr(m_path.find_last_of('/') + 1); // a rule keeps the program, not its name
    return S_OK;
  }
  FirewallStore store(false);
  FirewallAppLine *app = store.exists() ? store.findApp(m_path) : nullptr;
  if (!app)
    return kNotListed;
  name = app->name;
  return S_OK;
}

// The file must already have an entry for this port and protocol, whereas the machine's firewall
// yields an object for any pair, opened or not.
HRESULT NetFwOpenPorts::Item(long port, int protocol, std::unique_ptr<NetFwOpenPort> &port_out) const {
  if (machinefirewall::selected()) { // any port can be opened in the table of ours
    port_out = std::make_unique<NetFwOpenPort>(port, protocol);
    return S_OK;
  }
  FirewallStore store(false);
  if (!store.exists() || !store.findPort(port, protocol))
    return kNotListed;
  port_out = std::make_unique<NetFwOpenPort>(port, protocol);
  return S_OK;
}

HRESULT NetFwOpenPort::get_Enabled(bool &enabled) const {
  if (machinefirewall::selected()) {
    // A port that was never opened reads as disabled with S_OK; with the file, a missing entry is
    // kNotListed.
    enabled = machinefirewall::present(firewallpurpose::port(m_port, m_protocol));
    return S_OK;
  }
  FirewallStore store(false);
  FirewallPortLine *entry = store.exists() ? store.findPort(m_port, m_protocol) : nullptr;
  if (!entry)
    return kNotListed;
  enabled = entry->enabled;
  return S_OK;
}

HRESULT NetFwOpenPort::put_Enabled(bool enabled) {
  if (machinefirewall::selected()) {
    const std::string purpose = firewallpurpose::port(m_port, m_protocol);
    return enabled ? machinefirewall::open(purpose) : machinefirewall::close(purpose);
  }
  FirewallStore store(true);
  FirewallPortLine *entry = store.exists() ? store.findPort(m_port, m_protocol) : nullptr;
  if (!entry)
    return kNotListed;
  // A locked entry can be neither enabled nor disabled, and the file is not written.
  if (entry->locked)
    return E_ACCESSDENIED;
  entry->enabled = enabled;
  return store.save() ? S_OK : E_FAIL;
}

// Connection sharing, in the same file.

HRESULT NetSharingManager::create(std::unique_ptr<NetSharingManager> &manager) {
  if (machinefirewall::selected() ? !machinefirewall::available() : !FirewallStore(false).exists())
    return kNoFirewall;
  manager = std::make_unique<NetSharingManager>();
  return S_OK;
}

// On failure connections keeps what the caller had in it.
HRESULT NetSharingManager::EnumEveryConnection(std::vector<NetConnectionInfo> &connections) const {
  if (machinefirewall::selected()) {
    connections = machineConnections();
    return S_OK;
  }
  FirewallStore store(false);
  if (!store.exists())
    return kNoFirewall;
  connections = store.connections;
  return S_OK;
}

HRESULT NetSharingManager::get_NetConnectionProps(const std::string &connection, NetConnectionInfo &props) const {
  FirewallStore store(false);
  // One side of the choice is a temporary, so the other is copied into one as well, and the loop
  // keeps it alive until it ends.
  for (const auto &c : machinefirewall::selected() ? machineConnections() : store.connections)
    if (c.name == connection) {
      props = c;
      return S_OK;
    }
  return kNotListed;
}

// The name is checked only here; the configuration object later just uses it to select mappings.
HRESULT NetSharingManager::get_INetSharingConfigurationForINetConnection(
    const std::string &connection, std::unique_ptr<NetSharingConfiguration> &configuration) const {
  NetConnectionInfo props;
  HRESULT hr = get_NetConnectionProps(connection, props);
  if (FAILED(hr))
    return hr;
  configuration = std::make_unique<NetSharingConfiguration>(connection);
  return S_OK;
}

HRESULT NetSharingConfiguration::EnumPortMappings(std::vector<NetPortMappingInfo> &mappings) const {
  if (machinefirewall::selected())
    return kNotImplemented; // the machine's firewalls keep no mappings per connection
  FirewallStore store(false);
  if (!store.exists())
    return kNoFirewall;
  // Cleared only once the file is known to exist, so an earlier failure leaves the caller's list
  // alone. No mappings for this connection is a success with an empty list.
  mappings.clear();
  for (const auto &m : store.mappings)
    if (m.connection == m_connection)
      mappings.push_back(m);
  return S_OK;
}

HRESULT NetSharingConfiguration::AddPortMapping(const NetPortMappingInfo &mapping) {
  // Comes before the choice of source, so bad input gives E_INVALIDARG even where mappings are not
  // implemented.
  if (mapping.name.empty() || !storable(mapping.name) || !storable(mapping.target))
    return E_INVALIDARG;
  if (machinefirewall::selected())
    return kNotImplemented;
  FirewallStore store(true);
  if (!store.exists())
    return kNoFirewall;
  // The caller's connection and enabled fields are overridden: the mapping belongs to this
  // object's connection and stays off until EnablePortMapping() is called with its name.
  NetPortMappingInfo added = mapping;
  added.connection = m_connection;
  added.enabled = false;
  store.mappings.push_back(added);
  return store.save() ? S_OK : E_FAIL;
}

// Turns on the first mapping with this name on this connection; the same name on another
// connection is passed over. Enabling one that is already on saves again and succeeds.
HRESULT NetSharingConfiguration::EnablePortMapping(const std::string &name) {
  if (machinefirewall::selected())
    return kNotImplemented;
  FirewallStore store(true);
  if (!store.exists())
    return kNoFirewall;
  for (auto &m : store.mappings)
    if (m.connection == m_connection && m.name == name) {
      m.enabled = true;
      return store.save() ? S_OK : E_FAIL;
    }
  return kNotListed;
}

// The text comes from the machine's firewall alone; with the file it is empty, even after a call
// has failed.
std::string firewallRefusal() { return machinefirewall::selected() ? machinefirewall::refusal() : std::string(); }

std::string firewallFailure() { return machinefirewall::selected() ? machinefirewall::failure() : std::string(); }

} // namespace win32
