// Accepts TCP connections on its port and reads diagnostic packets from each; every
// receive is parsed as one packet.
//
// One host must not hold the listener to itself: a sender keeps at most a few connections,
// and a connection that sends nothing for two probe periods (two seconds at least) is
// closed. A sender's connector sends once a period, so its connection stays; one that was
// lost is made again.
#pragma once

#include <chrono>
#include <vector>

#include "NEB_CListener.h"

class NEB_CTcpipListener : public NEB_CListener {
public:
  // Connections kept at once (with the listening socket, 64 descriptors are watched); a
  // further one is accepted and closed at once rather than left unread.
  static const int kMaxConnections = 63;
  // Connections kept at once from one sender's address.
  static const int kMaxConnectionsPerSender = 4;
  // The tool's probe period unless the test manager says otherwise.
  static const int kDefaultPeriod = 1000;

  // periodMs: the probe period; a connection is closed after two of them without data.
  NEB_CTcpipListener(NEB_IProbeReporter *reporter, int port, int periodMs = kDefaultPeriod);
  ~NEB_CTcpipListener() override;

protected:
  int createSocket() override;
  void closeConnections() override;
  void receive(int socket) override;

private:
  typedef std::chrono::steady_clock Clock;
  struct Connection {
    int socket;
    LUM_CString peer;
    Clock::time_point heard; // accepted, or the last data came
  };

  void readConnection(size_t index);
  void forgetConnection(size_t index);
  void acceptConnection(int socket);
  // Closes the connections silent for the idle time.
  void closeIdleConnections();
  // Milliseconds until the next connection has been silent for the idle time (-1: none).
  int untilNextIdle() const;
  int connectionsFrom(const LUM_CString &peer) const;

  std::chrono::milliseconds m_idleTime;
  // Used by the probe thread, and by the controlling thread only while the thread is
  // paused or has ended.
  std::vector<Connection> m_connections;
};
