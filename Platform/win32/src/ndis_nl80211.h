// The wireless protocol driver over nl80211: the kernel's wireless interfaces of the calling
// thread's network namespace are the adapters. Like a wireless card's driver it keeps what is
// set between associations (WEP status and keys, authentication mode, the automatic mode) per
// wireless device, in this process; setting the SSID associates with those settings: an ad hoc
// adapter joins or starts the IBSS of that SSID, an infrastructure or automatic one connects.
#pragma once

#include "nl80211_socket.h"
#include "win32_types.h"

#include <array>
#include <string>

namespace win32::ndis {

// The channel an ad hoc network starts on where none of that SSID is found (channel 1).
const uint32_t kAdHocFrequencyMHz = 2412;

struct Association {
  uint32_t ifindex = 0;
  bool adHoc = true;
  std::string ssid;
  bool privacy = false;
  std::array<std::string, 4> keys; // WEP keys by index; empty for none
  int transmitKey = -1;            // -1: the lowest index that has a key
  DWORD authenticationMode = 0;
};

// Puts the join (ad hoc) or connect (infrastructure) request's attributes into the message;
// the keys travel only when privacy is on.
void putAssociation(nl80211::Message &message, const Association &association);

} // namespace win32::ndis
