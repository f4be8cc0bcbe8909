// The multicast group of a multicast probe, joined on every link of this device (through the
// link's first IPv4 address: a link joins a group once, and a second address of the same
// link would be refused). Addresses come and go, so the probes renew the membership: leave
// the group on the addresses joined before, list the addresses again and join on each. A
// join that keeps failing is reported once, until it succeeds again.
#pragma once

#include <vector>

#include "LUM_CString.h"
#include "NEB_IProbeReporter.h"

class NEB_CGroupMembership {
public:
  // kind and port name the probe in its reports.
  NEB_CGroupMembership(const LUM_CString &group, int kind, int port, NEB_IProbeReporter *reporter);

  // True when the group is an address of 224.0.0.0/4.
  bool valid() const { return m_bValid; }
  unsigned long group() const { return m_group; }
  const LUM_CString &groupText() const { return m_groupText; }

  // Leaves the group on every listed address (failures do not matter) and empties the list.
  void leave(int socket);
  // Lists one address of each of this device's links; with reportNone an empty list is
  // reported to the error handler (code 111).
  void getAllInterfaces(bool reportNone);
  // Joins on every listed address; each failure is reported to the probe's reporter.
  void join(int socket);
  void renew(int socket, bool reportNone);

  const std::vector<unsigned long> &interfaces() const { return m_interfaces; }

private:
  LUM_CString m_groupText;
  unsigned long m_group; // network order
  bool m_bValid;
  int m_kind;
  int m_port;
  NEB_IProbeReporter *m_pReporter;
  std::vector<unsigned long> m_interfaces; // network order
  std::vector<unsigned long> m_failedJoins; // reported, not joined since
};
