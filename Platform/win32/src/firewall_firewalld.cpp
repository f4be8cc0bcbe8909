/*
 * Turns a purpose into item texts of the form "<scope> <zone> <kind> <value>" and each such text
 * back into a D-Bus call on firewalld. needs() makes the texts from the zones in use now; has(),
 * add(), take() and names() read them through parse(), so a damaged text reaches no call.
 * connect() fills the shared bus connection and proxy, and must succeed before either is used.
 * serviceKnown() and permanentZone() let sdbus::Error through, and add() and call() catch it and
 * answer false.
 */
#include "firewall_firewalld.h"

#include "firewall_purpose.h"

#include <net/if.h>
#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <algorithm>

namespace win32 {

namespace {

const char kBusName[] = "org.fedoraproject.FirewallD1";
const char kPath[] = "/org/fedoraproject/FirewallD1";
const char kMain[] = "org.fedoraproject.FirewallD1";
const char kZone[] = "org.fedoraproject.FirewallD1.zone";
const char kConfigPath[] = "/org/fedoraproject/FirewallD1/config";
const char kConfig[] = "org.fedoraproject.FirewallD1.config";
const char kConfigZone[] = "org.fedoraproject.FirewallD1.config.zone";
const char kService[] = "marvane";

// Accepts 1 to 64 of these characters. A space must stay out, because parse() splits an item at
// its spaces.
bool zoneName(const std::string &zone) {
  return !zone.empty() && zone.size() <= 64 &&
         zone.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_+-") ==
             std::string::npos;
}

std::vector<std::string> interfaces() {
  std::vector<std::string> names;
  // The array ends at the entry with index 0 and belongs to the C library's allocation, so the
  // names are copied out before it is freed.
  if (struct if_nameindex *list = if_nameindex()) {
    for (struct if_nameindex *entry = list; entry->if_index != 0; ++entry)
      if (std::string(entry->if_name) != "lo")
        names.push_back(entry->if_name);
    if_freenameindex(list);
  }
  return names;
}

} // namespace

FirewalldFirewall::FirewalldFirewall() = default;
FirewalldFirewall::~FirewalldFirewall() = default;

bool FirewalldFirewall::connect() {
  // The proxy is kept once made; a firewalld that stops later shows as an error of the calls made
  // through it, not here.
  if (m_firewall)
    return true;
  try {
    m_connection = sdbus::createSystemBusConnection();
    auto bus = sdbus::createProxy(*m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bool owned = false;
    // The bus is asked who owns the name, rather than firewalld called directly, because a call to
    // a name without an owner can make the bus start the service.
    bus->callMethod("NameHasOwner")
        .onInterface("org.freedesktop.DBus")
        .withArguments(std::string(kBusName))
        .storeResultsTo(owned);
    if (!owned)
      return false;
    m_firewall = sdbus::createProxy(*m_connection, kBusName, kPath);
    return true;
  } catch (const sdbus::Error &) {
    m_firewall.reset();
    return false;
  }
}

bool FirewalldFirewall::running() {
  if (!connect())
    return false;
  try {
    std::string state;
    // Owning the bus name is not enough: the daemon must also report the state RUNNING, and a
    // failed read counts as not running.
    sdbus::Variant value = m_firewall->getProperty("state").onInterface(kMain);
    state = value.get<std::string>();
    return state == "RUNNING";
  } catch (const sdbus::Error &) {
    return false;
  }
}

std::vector<std::string> FirewalldFirewall::zones() {
  std::vector<std::string> result;
  if (!connect())
    return result;
  try {
    std::string fallback;
    m_firewall->callMethod("getDefaultZone").onInterface(kMain).storeResultsTo(fallback);
    std::vector<std::string> names = interfaces();
    // With no interface but lo, one empty name stands in, so that the loop still yields the
    // default zone.
    if (names.empty())
      names.push_back(std::string());
    for (const std::string &name : names) {
      std::string zone;
      if (!name.empty())
        m_firewall->callMethod("getZoneOfInterface").onInterface(kZone).withArguments(name).storeResultsTo(zone);
      if (zone.empty())
        zone = fallback;
      // One unusable zone name discards the zones already found too. needs() is then empty, and
      // open() fails instead of opening the purpose in some zones only.
      if (!zoneName(zone))
        return {};
      if (std::find(result.begin(), result.end(), zone) == result.end())
        result.push_back(zone);
    }
  } catch (const sdbus::Error &) {
    result.clear();
  }
  return result;
}

std::vector<std::string> FirewalldFirewall::needs(const std::string &purpose) {
  std::string what = std::string("service ") + kService;
  long number = 0;
  std::string protocol;
  if (firewallpurpose::portOf(purpose, number, protocol))
    what = "port " + std::to_string(number) + "/" + protocol;
  else if (!firewallpurpose::canonical(purpose))
    return {};
  // For number 8000, protocol "tcp" and the zone "public" this gives "runtime public port
  // 8000/tcp" and "permanent public port 8000/tcp", then the same pair for the next zone. Without
  // a zone the list stays empty, which callers take as a purpose that cannot be opened.
  std::vector<std::string> result;
  for (const std::string &zone : zones()) {
    result.push_back("runtime " + zone + " " + what);
    result.push_back("permanent " + zone + " " + what);
  }
  return result;
}

bool FirewalldFirewall::parse(const std::string &what, Item &item) {
  // A missing space carries npos on to third, so one test covers all three. In "runtime public
  // port 8000/tcp" the spaces are at 7, 14 and 19, which gives the zone 14 - 7 - 1 = 6 characters
  // from position 8. A fourth space is refused, and item may be partly filled when the result is
  // false.
  const size_t first = what.find(' ');
  const size_t second = first == std::string::npos ? first : what.find(' ', first + 1);
  const size_t third = second == std::string::npos ? second : what.find(' ', second + 1);
  if (third == std::string::npos || what.find(' ', third + 1) != std::string::npos)
    return false;
  const std::string scope = what.substr(0, first);
  item.permanent = scope == "permanent";
  item.zone = what.substr(first + 1, second - first - 1);
  item.kind = what.substr(second + 1, third - second - 1);
  item.value = what.substr(third + 1);
  if ((scope != "runtime" && scope != "permanent") || !zoneName(item.zone))
    return false;
  if (item.kind == "service")
    return item.value == kService;
  // The value is put back into the wording of a port purpose, so portOf() decides here as it does
  // in needs(); its two outputs are not used.
  const size_t slash = item.value.find('/');
  long number = 0;
  std::string protocol;
  return item.kind == "port" && slash != std::string::npos &&
         firewallpurpose::portOf("port " + item.value.substr(0, slash) + " " + item.value.substr(slash + 1), number,
                                 protocol);
}

bool FirewalldFirewall::names(const std::string &what) const {
  Item item;
  return parse(what, item);
}

// The service's definition where firewalld reads it at a reload: the package's, or an
// administrator's own.
bool FirewalldFirewall::serviceShipped() {
  return access("/usr/lib/firewalld/services/marvane.xml", R_OK) == 0 ||
         access("/etc/firewalld/services/marvane.xml", R_OK) == 0;
}

bool FirewalldFirewall::serviceKnown() {
  std::vector<std::string> services;
  m_firewall->callMethod("listServices").onInterface(kMain).storeResultsTo(services);
  return std::find(services.begin(), services.end(), kService) != services.end();
}

std::unique_ptr<sdbus::IProxy> FirewalldFirewall::permanentZone(const std::string &zone) {
  auto config = sdbus::createProxy(*m_connection, kBusName, kConfigPath);
  sdbus::ObjectPath path;
  config->callMethod("getZoneByName").onInterface(kConfig).withArguments(zone).storeResultsTo(path);
  return sdbus::createProxy(*m_connection, kBusName, path);
}

// Calls the item's method: for a runtime item on the zone interface with the zone first, for a
// permanent one on the zone's configuration object. answer receives a query's result.
bool FirewalldFirewall::call(const Item &item, const char *runtimeMethod, const char *permanentMethod, bool *answer) {
  if (!connect())
    return false;
  // Completes the method's name: "add" with a port item becomes addPort, "query" with a service
  // item queryService.
  const std::string verb = item.kind == "service" ? "Service" : "Port";
  const size_t slash = item.value.find('/');
  try {
    std::unique_ptr<sdbus::IProxy> zone;
    sdbus::MethodCall method;
    if (item.permanent) {
      zone = permanentZone(item.zone);
      method = zone->createMethodCall(kConfigZone, permanentMethod + verb);
    } else {
      method = m_firewall->createMethodCall(kZone, runtimeMethod + verb);
      method << item.zone;
    }
    // The order of the writes is the D-Bus signature. A runtime port item sends zone, port and
    // protocol, such as "public", "8000", "tcp"; a permanent one leaves out the zone, which its
    // object already stands for.
    if (item.kind == "service")
      method << item.value;
    else
      method << item.value.substr(0, slash) << item.value.substr(slash + 1);
    // Only the runtime add methods end in a time-out. Sent with a query, a removal or a permanent
    // addition, the extra argument would no longer match the method's signature.
    const bool adding = std::string(runtimeMethod) == "add";
    if (adding && !item.permanent)
      method << int32_t(0); // no time-out: it stays until taken back
    sdbus::MethodReply reply = (item.permanent ? *zone : *m_firewall).callMethod(method);
    if (answer)
      reply >> *answer;
    return true;
  } catch (const sdbus::Error &) {
    return false;
  }
}

// A text that does not parse and a call that fails both read as not there, since answer starts as
// false.
bool FirewalldFirewall::has(const std::string &what) {
  Item item;
  bool answer = false;
  return parse(what, item) && call(item, "query", "query", &answer) && answer;
}

bool FirewalldFirewall::add(const std::string &what) {
  Item item;
  if (!parse(what, item) || !connect())
    return false;
  try {
    // A reload drops runtime settings that were never made permanent, so it is done only for a
    // service item, only while firewalld does not list the service, and only when a definition can
    // be read from disk.
    if (item.kind == "service" && !serviceKnown()) {
      if (!serviceShipped())
        return false; // a reload would not teach it the service
      m_firewall->callMethod("reload").onInterface(kMain);
    }
  } catch (const sdbus::Error &) {
    return false;
  }
  return call(item, "add", "add", nullptr);
}

bool FirewalldFirewall::take(const std::string &what) {
  Item item;
  return parse(what, item) && call(item, "remove", "remove", nullptr);
}

} // namespace win32
