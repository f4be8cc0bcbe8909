// This device's IPv4 addresses with their masks: links that are up, not loopback, without
// 0.0.0.0 and 192.168.55.101. Probes and the test manager ask the instance in use; tests put
// one of their own in its place.
#pragma once

#include <vector>

struct NEB_TLocalAddress {
  unsigned long address; // network order
  unsigned long mask;    // network order
  unsigned int link = 0; // the interface's index; 0 when not known
};

class NEB_CLocalAddresses {
public:
  virtual ~NEB_CLocalAddresses();

  virtual std::vector<NEB_TLocalAddress> list() const;

  // The instance in use: the system's unless a test set another.
  static const NEB_CLocalAddresses &getInstance();
  // Puts addresses in place of the system's (nullptr: the system's again); the caller keeps
  // ownership and keeps the object alive while it is in use.
  static void setInstance(const NEB_CLocalAddresses *addresses);

  // True for an address that is never listed.
  static bool skipped(unsigned long networkOrder);
};
