// The firewall objects: the stand-in over a small text file, changed under an exclusive lock,
// or nftables when chosen (firewall_nftables.h).
#include "firewall_nftables.h"
#include "firewall_store.h"
#include "win32_firewall.h"

namespace win32 {

namespace {

const HRESULT kNotListed = static_cast<HRESULT>(0x80070002);
const HRESULT kNoFirewall = REGDB_E_CLASSNOTREG;

// A field of the file must stay on its line and in its column.
bool storable(const std::string &text) { return text.find_first_of("\t\r\n") == std::string::npos; }

} // namespace

int reopenFirewallRules(std::vector<std::string> &failed) {
  return nftables::selected() && nftables::available() ? nftables::reopenRecorded(failed) : 0;
}

HRESULT NetFwMgr::create(std::unique_ptr<NetFwMgr> &manager) {
  if (nftables::selected() ? !nftables::available() : !FirewallStore(false).exists())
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
  if (!nftables::selected() && !FirewallStore(false).exists())
    return kNoFirewall;
  ports = std::make_unique<NetFwOpenPorts>();
  return S_OK;
}

HRESULT NetFwProfile::get_FirewallEnabled(bool &enabled) const {
  if (nftables::selected()) {
    enabled = nftables::guarding();
    return S_OK;
  }
  FirewallStore store(false);
  if (!store.exists())
    return kNoFirewall;
  enabled = store.profileOn;
  return S_OK;
}

HRESULT NetFwProfile::put_FirewallEnabled(bool enabled) {
  if (nftables::selected())
    return E_ACCESSDENIED; // the machine's own firewall is its administrator's
  FirewallStore store(true);
  if (!store.exists())
    return kNoFirewall;
  store.profileOn = enabled;
  return store.save() ? S_OK : E_FAIL;
}

HRESULT NetFwProfile::put_InboundBroadcastAllowed(bool allowed) {
  if (!nftables::selected())
    return S_OK; // the stand-in's record is the registry value its caller set
  return allowed ? nftables::open(nftables::broadcastPurpose()) : nftables::close(nftables::broadcastPurpose());
}

HRESULT NetFwProfile::get_AuthorizedApplications(std::unique_ptr<NetFwAuthorizedApplications> &applications) const {
  if (!nftables::selected() && !FirewallStore(false).exists())
    return kNoFirewall;
  applications = std::make_unique<NetFwAuthorizedApplications>();
  return S_OK;
}

HRESULT NetFwAuthorizedApplications::Item(const std::string &path,
                                          std::unique_ptr<NetFwAuthorizedApplication> &application) const {
  if (nftables::selected()) {
    if (!nftables::present(nftables::applicationPurpose(path)))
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

HRESULT NetFwAuthorizedApplications::Add(const std::string &name, const std::string &path) {
  if (path.empty() || !storable(path) || !storable(name))
    return E_INVALIDARG;
  if (nftables::selected())
    return nftables::open(nftables::applicationPurpose(path));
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
  if (nftables::selected()) {
    const std::string purpose = nftables::applicationPurpose(path);
    return nftables::present(purpose) ? nftables::close(purpose) : kNotListed;
  }
  FirewallStore store(true);
  if (!store.exists() || !store.findApp(path))
    return kNotListed;
  std::erase_if(store.apps, [&](const FirewallAppLine &app) { return app.path == path; });
  return store.save() ? S_OK : E_FAIL;
}

HRESULT NetFwAuthorizedApplication::get_Enabled(bool &enabled) const {
  if (nftables::selected()) {
    enabled = nftables::present(nftables::applicationPurpose(m_path));
    return enabled ? S_OK : kNotListed;
  }
  FirewallStore store(false);
  FirewallAppLine *app = store.exists() ? store.findApp(m_path) : nullptr;
  if (!app)
    return kNotListed;
  enabled = app->enabled;
  return S_OK;
}

HRESULT NetFwAuthorizedApplication::put_Enabled(bool enabled) {
  if (nftables::selected()) {
    const std::string purpose = nftables::applicationPurpose(m_path);
    return enabled ? nftables::open(purpose) : nftables::close(purpose);
  }
  FirewallStore store(true);
  FirewallAppLine *app = store.exists() ? store.findApp(m_path) : nullptr;
  if (!app)
    return kNotListed;
  app->enabled = enabled;
  return store.save() ? S_OK : E_FAIL;
}

HRESULT NetFwAuthorizedApplication::get_Name(std::string &name) const {
  if (nftables::selected()) {
    if (!nftables::present(nftables::applicationPurpose(m_path)))
      return kNotListed;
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

HRESULT NetFwOpenPorts::Item(long port, int protocol, std::unique_ptr<NetFwOpenPort> &port_out) const {
  if (nftables::selected()) { // any port can be opened in the table of ours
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
  if (nftables::selected()) {
    enabled = nftables::present(nftables::portPurpose(m_port, m_protocol));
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
  if (nftables::selected()) {
    const std::string purpose = nftables::portPurpose(m_port, m_protocol);
    return enabled ? nftables::open(purpose) : nftables::close(purpose);
  }
  FirewallStore store(true);
  FirewallPortLine *entry = store.exists() ? store.findPort(m_port, m_protocol) : nullptr;
  if (!entry)
    return kNotListed;
  if (entry->locked)
    return E_ACCESSDENIED;
  entry->enabled = enabled;
  return store.save() ? S_OK : E_FAIL;
}

// Connection sharing, in the same file.

HRESULT NetSharingManager::create(std::unique_ptr<NetSharingManager> &manager) {
  if (!FirewallStore(false).exists())
    return kNoFirewall;
  manager = std::make_unique<NetSharingManager>();
  return S_OK;
}

HRESULT NetSharingManager::EnumEveryConnection(std::vector<NetConnectionInfo> &connections) const {
  FirewallStore store(false);
  if (!store.exists())
    return kNoFirewall;
  connections = store.connections;
  return S_OK;
}

HRESULT NetSharingManager::get_NetConnectionProps(const std::string &connection, NetConnectionInfo &props) const {
  FirewallStore store(false);
  for (const auto &c : store.connections)
    if (c.name == connection) {
      props = c;
      return S_OK;
    }
  return kNotListed;
}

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
  FirewallStore store(false);
  if (!store.exists())
    return kNoFirewall;
  mappings.clear();
  for (const auto &m : store.mappings)
    if (m.connection == m_connection)
      mappings.push_back(m);
  return S_OK;
}

HRESULT NetSharingConfiguration::AddPortMapping(const NetPortMappingInfo &mapping) {
  if (mapping.name.empty() || !storable(mapping.name) || !storable(mapping.target))
    return E_INVALIDARG;
  FirewallStore store(true);
  if (!store.exists())
    return kNoFirewall;
  NetPortMappingInfo added = mapping;
  added.connection = m_connection;
  added.enabled = false;
  store.mappings.push_back(added);
  return store.save() ? S_OK : E_FAIL;
}

HRESULT NetSharingConfiguration::EnablePortMapping(const std::string &name) {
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

} // namespace win32
