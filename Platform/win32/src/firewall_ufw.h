// ufw, through its command (run with the C locale, so that its answers read the same on every
// machine): a purpose of the product's port is the rule "allow Marvane" over the application
// profile shipped with the package (TCP and UDP 7550, which carry the discovery datagrams too),
// a port purpose "allow <port>/<protocol>". It counts only while ufw is active (enabled in
// /etc/ufw/ufw.conf, with its chains in the kernel).
#pragma once

#include "firewall_frontend.h"

namespace win32 {

class UfwFirewall : public FirewallFrontend {
public:
  const char *name() const override { return "ufw"; }
  bool running() override;

protected:
  std::vector<std::string> needs(const std::string &purpose) override;
  bool names(const std::string &what) const override;
  bool has(const std::string &what) override;
  bool add(const std::string &what) override;
  bool take(const std::string &what) override;

private:
  // ufw's answer to "status"; empty when it cannot run.
  std::string status();
};

} // namespace win32
