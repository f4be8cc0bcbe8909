/*
 * Turns a probe kind into its text by table position, so the table must keep the enum's numeric
 * order.
 */
#include "NEB_EProbeKind.h"


const TCHAR *NEB_getProbeKindName(int kind) {
  static const TCHAR *const kNames[] = {
      _T("tcpip connector"),     _T("tcpip listener"),     _T("udp connector"), _T("udp listener"),
      _T("multicast connector"), _T("multicast listener"), _T("pinger")};
  if (kind < 0 || kind >= static_cast<int>(sizeof kNames / sizeof kNames[0]))
    return _T("");
  return kNames[kind];
}
