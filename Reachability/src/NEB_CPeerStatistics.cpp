/*
 * Sorts sequence numbers into four independent counters and sums them up as one quality figure; it
 * takes no lock itself.
 */
#include "NEB_CPeerStatistics.h"

NEB_CPeerStatistics::NEB_CPeerStatistics() = default;

NEB_CPeerStatistics::~NEB_CPeerStatistics() = default;

void NEB_CPeerStatistics::update(int column, int sequence) {
  switch (column) {
  case MULTICAST:
    m_multicast.update(sequence);
    break;
  case TCPIP:
    m_tcpip.update(sequence);
    break;
  case PING:
    m_ping.update(sequence);
    break;
  default:
    m_udp.update(sequence);
    break;
  }
}

void NEB_CPeerStatistics::reset() {
  m_multicast.reset();
  m_udp.reset();
  m_tcpip.reset();
  m_ping.reset();
}

int NEB_CPeerStatistics::getQuality() const {
  const NEB_CSequenceCounter *counters[] = {&m_multicast, &m_udp, &m_tcpip, &m_ping};
  int64_t total = 0;
  int64_t lost = 0;
  for (const NEB_CSequenceCounter *counter : counters) {
    total += counter->getTotal();
    lost += counter->getLost();
  }
  // Kinds weigh by their packets: 1 lost of 10 and 3 of 30 give 36 * 100 / 40 = 90. The division
  // rounds down, so 199 of 200 shows 99.
  return total == 0 ? 0 : static_cast<int>((total - lost) * 100 / total);
}
