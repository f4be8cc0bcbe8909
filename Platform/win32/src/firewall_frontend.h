// A firewall the machine runs that keeps its own rules (firewalld, ufw): the system opens a
// purpose (firewall_purpose.h) there by adding what the purpose needs, and records in the
// record (firewall_record.h) which of that it added, before adding it. A purpose is closed by
// taking back what it added once no other open purpose needs it; what was there before (an
// administrator's own) is never recorded, so never taken back.
#pragma once

#include "win32_types.h"

#include <string>
#include <vector>

namespace win32 {

class FirewallFrontend {
public:
  virtual ~FirewallFrontend() = default;

  // "firewalld" or "ufw": the first word of the record's lines for it.
  virtual const char *name() const = 0;
  virtual bool running() = 0;

  // Open: everything the purpose needs is there (whoever added it).
  bool present(const std::string &purpose);
  HRESULT open(const std::string &purpose);
  // Takes back what only this purpose needed; S_OK when nothing was opened here for it.
  HRESULT close(const std::string &purpose);
  // Whether the record holds anything of this firewall.
  bool recorded();

protected:
  // What opens the purpose here now, each as a line of the record names it; empty when it
  // cannot be named.
  virtual std::vector<std::string> needs(const std::string &purpose) = 0;
  // Whether a text is one needs() can give, exactly as it gives it (a damaged record line is
  // never acted on).
  virtual bool names(const std::string &what) const = 0;
  virtual bool has(const std::string &what) = 0;
  virtual bool add(const std::string &what) = 0;
  virtual bool take(const std::string &what) = 0;

private:
  std::string openLine(const std::string &purpose) const;
  std::string addedLine(const std::string &what) const;
};

} // namespace win32
