// Accepts TCP connections on its port and reads diagnostic packets from each; every
// receive is parsed as one packet.
#pragma once

#include <vector>

#include "NEB_CListener.h"

class NEB_CTcpipListener : public NEB_CListener {
public:
  // Connections kept at once (with the listening socket, 64 descriptors are watched); a
  // further one is accepted and closed at once rather than left unread.
  static const int kMaxConnections = 63;

  NEB_CTcpipListener(NEB_IProbeReporter *reporter, int port);
  ~NEB_CTcpipListener() override;

protected:
  int createSocket() override;
  void closeConnections() override;
  void receive(int socket) override;

private:
  void readConnection(size_t index);
  void forgetConnection(size_t index);
  void acceptConnection(int socket);

  // Used by the probe thread, and by the controlling thread only while the thread is
  // paused or has ended.
  std::vector<int> m_connections;
  std::vector<LUM_CString> m_peers;
};
