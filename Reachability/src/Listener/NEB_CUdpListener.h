// Receives diagnostic packets as UDP datagrams on its port.
#pragma once

#include "NEB_CListener.h"

class NEB_CUdpListener : public NEB_CListener {
public:
  NEB_CUdpListener(NEB_IProbeReporter *reporter, int port);
  ~NEB_CUdpListener() override;

protected:
  int createSocket() override;
  void receive(int socket) override;
};
