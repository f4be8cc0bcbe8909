// The echo over the system's ICMP sockets. An unprivileged process may open an ICMP
// datagram socket where net.ipv4.ping_group_range admits one of its groups; otherwise a
// raw socket serves, which needs CAP_NET_RAW. A raw socket sees every ICMP message of the
// host, so only an echo reply from the pinged address to this request counts.
#pragma once

#include "NEB_IIcmpEcho.h"

class NEB_CIcmpEcho : public NEB_IIcmpEcho {
public:
  enum EKind { NONE, DATAGRAM, RAW };

  NEB_CIcmpEcho();
  ~NEB_CIcmpEcho() override;
  NEB_CIcmpEcho(const NEB_CIcmpEcho &) = delete;
  NEB_CIcmpEcho &operator=(const NEB_CIcmpEcho &) = delete;

  DWORD open() override;
  DWORD echo(unsigned long address, int size, int sequence, int milliseconds, const NEB_CWakeEvent &wake) override;

  // The socket this process may open.
  EKind choose() const;

protected:
  // True when the group range admits the effective or a supplementary group.
  virtual bool groupAdmitted() const;
  // True with CAP_NET_RAW in the effective set.
  virtual bool mayOpenRawSockets() const;

private:
  bool isReply(const unsigned char *bytes, int length, unsigned long from, unsigned long address, int sequence) const;

  int m_socket;
  EKind m_kind;
  unsigned short m_identifier;
};
