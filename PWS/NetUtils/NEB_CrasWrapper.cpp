/*
 * Finds the VPN links in a fresh link list and either tells whether there is one or sets each of
 * them down. Both entry points collect the links through enumerate, which filters with isVpn, and
 * send failures to the global error handler.
 */
#include "NEB_CrasWrapper.h"

#include "LUM_CError.h"
#include "LUM_CString.h"
#include "win32_adaptercfg.h"

#include <windows.h>

#include <vector>

namespace {

using win32::adaptercfg::LinkRecord;

// Without an installed global handler the text is dropped.
void report(const char *method, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(_T(__FILE__), __LINE__, _T("NEB_CrasWrapper"),
                                                 LUM_CString(method).c_str(), 0, 0, text.c_str(), 0);
}

// Being up is part of the test, so a tunnel that was set down no longer counts.
bool isVpn(const LinkRecord &link) {
  return link.up() && (link.kind == "tun" || link.kind == "tap" || link.kind == "wireguard" || link.kind == "ppp");
}

// Every VPN connection, however many there are.
bool enumerate(const char *method, std::vector<LinkRecord> &vpns) {
  std::vector<LinkRecord> links;
  if (!win32::adaptercfg::listLinks(links)) {
    report(method, LUM_CString(_T("RasEnumConnections failed ")) + int(GetLastError()));
    return false;
  }
  for (const LinkRecord &link : links)
    if (isVpn(link))
      vpns.push_back(link);
  return true;
}

} // namespace

int doIHaveAnyVPNConnections(char &bCurrentVpn) {
  report("doIHaveAnyVPNConnections", _T("in doIHaveAnyVPNConnections"));
  std::vector<LinkRecord> vpns;
  if (!enumerate("doIHaveAnyVPNConnections", vpns))
    return NEB_RAS_FAILED;
  bCurrentVpn = vpns.empty() ? 0 : 1;
  return 0;
}

int disableAllVPNConnections() {
  report("disableAllVPNConnections", _T("in disableAllVPNConnections"));
  std::vector<LinkRecord> vpns;
  if (!enumerate("disableAllVPNConnections", vpns))
    return NEB_RAS_FAILED;
  int result = 0;
  for (const LinkRecord &link : vpns) {
    // A failure is remembered but the loop goes on, so one link that refuses does not keep the
    // others up.
    if (!win32::adaptercfg::setLinkUp(link.name, false)) {
      report("disableAllVPNConnections", LUM_CString(_T("RasHangUp failed ")) + int(GetLastError()));
      result = NEB_RAS_FAILED;
    }
  }
  return result;
}
