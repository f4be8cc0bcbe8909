// One peer of the results: a sequence counter per kind of packet, the peer's dotted address
// and its display label (the address, or the address and " (name)").
#pragma once

#include <cstdint>

#include "LUM_CString.h"
#include "NEB_CSequenceCounter.h"

class NEB_CPeerStatistics {
public:
  // Columns of update (not the order of the result view).
  enum { MULTICAST = 0, TCPIP = 1, UDP = 2, PING = 3 };

  NEB_CPeerStatistics();
  virtual ~NEB_CPeerStatistics();

  // Any column other than the four counts as UDP.
  void update(int column, int sequence);
  void reset();

  int64_t getMulticastTotal() const { return m_multicast.getTotal(); }
  int64_t getMulticastLost() const { return m_multicast.getLost(); }
  int64_t getUdpTotal() const { return m_udp.getTotal(); }
  int64_t getUdpLost() const { return m_udp.getLost(); }
  int64_t getTcpipTotal() const { return m_tcpip.getTotal(); }
  int64_t getTcpipLost() const { return m_tcpip.getLost(); }
  int64_t getPingTotal() const { return m_ping.getTotal(); }
  int64_t getPingLost() const { return m_ping.getLost(); }
  // Packets received of all spanned, in whole percent (0 when nothing was counted).
  int getQuality() const;

  const LUM_CString &getAddress() const { return m_address; }
  void setAddress(const LUM_CString &address) { m_address = address; }
  const LUM_CString &getLabel() const { return m_label; }
  void setLabel(const LUM_CString &label) { m_label = label; }

private:
  NEB_CSequenceCounter m_multicast;
  NEB_CSequenceCounter m_udp;
  NEB_CSequenceCounter m_tcpip;
  NEB_CSequenceCounter m_ping;
  LUM_CString m_address;
  LUM_CString m_label;
};
