// Sends the diagnostic packets over one TCP connection, one send per packet.
#pragma once

#include "NEB_CConnector.h"

class NEB_CTcpipConnector : public NEB_CConnector {
public:
  // A connect waits at most the period, within these bounds.
  static const int kShortestConnectWait = 1000;
  static const int kLongestConnectWait = 20000;

  NEB_CTcpipConnector(NEB_IProbeReporter *reporter, const LUM_CString &address, int port, const LUM_CString &payload,
                      int periodMs);
  ~NEB_CTcpipConnector() override;

protected:
  int createSocket() override;
  int send(int socket, const LUM_CString &address, int port, const char *data, int length) override;
  int connect(int socket, const LUM_CString &address, int port) override;
};
