/*
 * Keeps one multicast group joined on this device's links through a list of interface addresses
 * that listing fills, joining reads and leaving empties. The socket belongs to the caller and is
 * passed to each call. A second list remembers the addresses whose join failed, and it outlives a
 * renewal, so periodic renewals don't repeat the same report.
 */
#include "NEB_CGroupMembership.h"

#include <algorithm>

#include "LUM_CError.h"
#include "NEB_CLocalAddresses.h"
#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"
#include "win32_error.h"

namespace {

const int kInterfaceError = 111;

const TCHAR *className(int kind) {
  return kind == NEB_EProbeKind_MULTICAST_CONNECTOR ? _T("NEB_CMulticastConnector") : _T("NEB_CMulticastListener");
}

} // namespace

NEB_CGroupMembership::NEB_CGroupMembership(const LUM_CString &group, int kind, int port,
                                           NEB_IProbeReporter *reporter)
    : m_groupText(group), m_group(0), m_bValid(false), m_kind(kind), m_port(port), m_pReporter(reporter) {
  // Text that doesn't parse and an address outside the multicast range both leave the object
  // invalid; the constructor reports neither.
  m_bValid = NEB_CProbeSocket::parseAddress(group, m_group) && NEB_CProbeSocket::isMulticast(m_group);
}

void NEB_CGroupMembership::leave(int socket) {
  for (unsigned long address : m_interfaces)
    NEB_CProbeSocket::changeMembership(socket, m_group, address, false);
  m_interfaces.clear();
}

// Appends to the list without emptying it, so a second call with no leave between would enter the
// addresses twice.
void NEB_CGroupMembership::getAllInterfaces(bool reportNone) {
  std::vector<unsigned int> links;
  for (const NEB_TLocalAddress &entry : NEB_CLocalAddresses::getInstance().list()) {
    // Addresses on links 2, 2 and 3 yield the first and the third. Link 0 means unknown, so such
    // an address is never taken for a duplicate.
    if (entry.link != 0 && std::find(links.begin(), links.end(), entry.link) != links.end())
      continue;
    links.push_back(entry.link);
    m_interfaces.push_back(entry.address);
  }
  if (reportNone && m_interfaces.empty() && LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->reportError(
        _T("NEB_CGroupMembership.cpp"), __LINE__, className(m_kind), _T("getAllInterfaces"), kInterfaceError, 0,
        _T("no interfaces currently available ... please restart when an interface is available"), 0);
}

void NEB_CGroupMembership::join(int socket) {
  for (unsigned long address : m_interfaces) {
    auto reported = std::find(m_failedJoins.begin(), m_failedJoins.end(), address);
    if (NEB_CProbeSocket::changeMembership(socket, m_group, address, true) == 0) {
      if (reported != m_failedJoins.end())
        m_failedJoins.erase(reported);
      continue;
    }
    // The code is read before any other call can overwrite it, and even when this failure was
    // already reported.
    int code = WSAGetLastError();
    if (reported != m_failedJoins.end())
      continue;
    m_failedJoins.push_back(address);
    LUM_CString text = LUM_CString(_T("setsockopt IP_ADD_MEMBERSHIP to ")) + NEB_CProbeSocket::addressText(address) +
                       _T(" failed reason: ") + code;
    m_pReporter->onProbeError(m_kind, m_port, m_groupText, static_cast<DWORD>(code), text);
  }
}

void NEB_CGroupMembership::renew(int socket, bool reportNone) {
  // Leaving comes first because it needs the old addresses, which it then clears for the new
  // listing.
  leave(socket);
  getAllInterfaces(reportNone);
  join(socket);
}
