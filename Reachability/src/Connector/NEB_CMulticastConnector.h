// Sends each diagnostic packet as one datagram to a multicast group, with its own
// time-to-live, and joins the group on every address of this device.
#pragma once

#include "NEB_CConnector.h"
#include "NEB_CGroupMembership.h"

class NEB_CMulticastConnector : public NEB_CConnector {
public:
  NEB_CMulticastConnector(NEB_IProbeReporter *reporter, const LUM_CString &group, int port,
                          const LUM_CString &payload, int periodMs, int ttl);
  ~NEB_CMulticastConnector() override;

protected:
  int createSocket() override;
  int send(int socket, const LUM_CString &address, int port, const char *data, int length) override;
  // Sets the time-to-live (its result is the result) and joins the group anew.
  int setTtl(int socket, int ttl) override;
  // A group outside 224.0.0.0/4 would send to a unicast address nobody named as a peer.
  const TCHAR *refusal() const override;

private:
  NEB_CGroupMembership m_membership;
};
