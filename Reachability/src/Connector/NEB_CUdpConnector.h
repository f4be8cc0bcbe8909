// Sends each diagnostic packet as one UDP datagram.
#pragma once

#include "NEB_CConnector.h"

// Fills in only the socket and send steps of the base sender; the connect and time-to-live steps
// are switched off in its constructor.
class NEB_CUdpConnector : public NEB_CConnector {
public:
  NEB_CUdpConnector(NEB_IProbeReporter *reporter, const LUM_CString &address, int port, const LUM_CString &payload,
                    int periodMs);
  ~NEB_CUdpConnector() override;

protected:
  int createSocket() override;
  int send(int socket, const LUM_CString &address, int port, const char *data, int length) override;
};
