// Everything the reachability tool reads from its settings key, in one record. The test
// manager holds one and fills it anew at the start of every test.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"

struct NEB_TDiagnosticSettings {
  LUM_CString programPath;
  LUM_CString description;
  LUM_CString displayName;
  int frequencyQty = 0;
  int frequencyUnitMs = 0; // milliseconds per frequency unit
  bool logDataPackets = false;
  bool logEvents = false;
  LUM_CString logFileName;
  LUM_CString multicastGroup;
  int multicastPort = 0;
  bool multicastSelected = false;
  int multicastTtl = 0;
  LUM_CArray<LUM_CString> namedAddresses;    // dotted IPv4 text
  LUM_CArray<LUM_CString> namedDisplayNames; // same length and order
  int overheadBytes = 0;
  bool anyoneInReach = false;
  bool namedAddressesIncluded = false;
  bool pingSelected = false;
  int port = 0;
  bool tcpSelected = false;
  bool udpSelected = false;
  LUM_CString versionText;

  // The probe period in milliseconds; a product beyond an int counts as the largest int.
  int period() const {
    long long product = static_cast<long long>(frequencyQty) * frequencyUnitMs;
    return product > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(product);
  }
  // "10.0.0.7 (Bob)": a named peer's address and name.
  LUM_CString namedPeerLabel(int index) const {
    return namedAddresses[index] + _T(" (") + namedDisplayNames[index] + _T(")");
  }
};
