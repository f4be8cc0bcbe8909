// firewalld, through its D-Bus interface on the system bus: a purpose of the product's port is
// the service "marvane" (shipped with the package in firewalld's services folder: TCP and UDP
// 7550, which carry the discovery datagrams too), a port purpose that port; each added to the
// zone of every interface (the default zone for an interface in none), in the runtime and in the
// permanent configuration. A firewalld that does not know the service yet (it was started
// before the package was installed) reloads its configuration first, as after any package that
// ships a service.
#pragma once

#include "firewall_frontend.h"

#include <memory>

namespace sdbus {
class IConnection;
class IProxy;
} // namespace sdbus

namespace win32 {

class FirewalldFirewall : public FirewallFrontend {
public:
  FirewalldFirewall();
  ~FirewalldFirewall() override;

  const char *name() const override { return "firewalld"; }
  bool running() override;

protected:
  std::vector<std::string> needs(const std::string &purpose) override;
  bool names(const std::string &what) const override;
  bool has(const std::string &what) override;
  bool add(const std::string &what) override;
  bool take(const std::string &what) override;

private:
  struct Item {
    bool permanent = false;
    std::string zone, kind, value; // kind "service" (value its name) or "port" (value "<n>/<tcp|udp>")
  };
  static bool parse(const std::string &what, Item &item);
  bool connect();
  std::vector<std::string> zones();
  bool serviceKnown();
  static bool serviceShipped();
  // The permanent configuration's object of the zone; null when there is none.
  std::unique_ptr<sdbus::IProxy> permanentZone(const std::string &zone);
  bool call(const Item &item, const char *runtimeMethod, const char *permanentMethod, bool *answer);

  std::unique_ptr<sdbus::IConnection> m_connection;
  std::unique_ptr<sdbus::IProxy> m_firewall;
};

} // namespace win32
