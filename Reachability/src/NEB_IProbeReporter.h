// What every probe tells its reporter. The calls come on the probe threads, so the reporter
// serialises its own state. Addresses are dotted IPv4 text.
#pragma once

#include "LUM_CString.h"

class NEB_IProbeReporter {
public:
  // A socket or echo operation failed; code is the socket API's error number, text the
  // failure text.
  virtual void onProbeError(int kind, int port, const LUM_CString &address, DWORD code,
                            const LUM_CString &text) = 0;
  // A listener took a diagnostic packet, or the pinger an echo reply.
  virtual void onPacketReceived(int kind, int port, const LUM_CString &sender, int sequence,
                                const LUM_CString &payload) = 0;
  // A connector sent a packet, or the pinger an echo request.
  virtual void onPacketSent(int kind, int port, const LUM_CString &address, int sequence,
                            const LUM_CString &payload) = 0;

protected:
  ~NEB_IProbeReporter() = default;
};
