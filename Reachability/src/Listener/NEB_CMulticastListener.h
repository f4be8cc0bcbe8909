// Receives diagnostic packets sent to a multicast group on its port. It joins the group
// after five seconds without traffic, and again after every quiet five seconds, so that
// addresses that appeared meanwhile are covered.
//
// The socket is bound to the group address, not to 0.0.0.0: the port is often the
// middleware's discovery port, whose unicast datagrams are not the tool's to take. It also
// takes only the groups it joined itself.
#pragma once

#include "NEB_CGroupMembership.h"
#include "NEB_CListener.h"

class NEB_CMulticastListener : public NEB_CListener {
public:
  // Quiet time after which the listener joins the group anew.
  static const int kQuietTime = 5000;

  NEB_CMulticastListener(NEB_IProbeReporter *reporter, int port, const LUM_CString &group);
  ~NEB_CMulticastListener() override;

protected:
  int createSocket() override;
  int bindSocket(int socket, int port) override;
  void receive(int socket) override;
  const TCHAR *refusal() const override;

private:
  NEB_CGroupMembership m_membership;
};
