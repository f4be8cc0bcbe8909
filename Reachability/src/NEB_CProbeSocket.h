// The socket calls of the probes: IPv4 only, descriptors as int (-1 for none). A failing
// call returns -1 and leaves the socket API's error number (10061, 10054, ...) as the
// thread's last socket error (WSAGetLastError). No call blocks beyond the probe's wake-up.
#pragma once

#include <vector>

#include "LUM_CString.h"

class NEB_CWakeEvent;

class NEB_CProbeSocket {
public:
  static const int kNone = -1;

  // A stream or datagram socket; -1 on failure.
  static int createStream();
  static int createDatagram();
  // Lets a listening port be bound again while its earlier connections wait out their close.
  static int allowAddressReuse(int socket);
  // Binds to 0.0.0.0 and the port (0: any).
  static int bindAny(int socket, int port);
  // Binds to one address (network order) and the port.
  static int bindTo(int socket, unsigned long address, int port);
  static int listen(int socket, int backlog);

  // Connects to a dotted IPv4 address, waiting at most the time; 10049 for any other text,
  // 10060 when the time ran out, 10004 when the wake-up came first.
  static int connect(int socket, const LUM_CString &address, int port, int milliseconds,
                     const NEB_CWakeEvent &wake);
  // Sends on a connected stream without blocking and without a signal: a full buffer fails.
  static int send(int socket, const char *data, int length);
  // Sends one datagram to a dotted IPv4 address (10049 for any other text: nothing leaves).
  static int sendTo(int socket, const LUM_CString &address, int port, const char *data, int length);
  // Receives what is there (the socket must be ready); the sender or peer in dotted text.
  static int receive(int socket, char *buffer, int size);
  static int receiveFrom(int socket, char *buffer, int size, LUM_CString &sender);
  static int accept(int socket, LUM_CString &peer);
  static void close(int &socket);

  enum EWait { READY, WOKEN, TIMED_OUT, FAILED };
  // Waits until one of the sockets can be read (ready[i] set for each such one), the wake-up
  // is set or the time (-1: no limit) has passed. FAILED leaves the error as above.
  static EWait waitReadable(const std::vector<int> &sockets, std::vector<bool> &ready,
                            const NEB_CWakeEvent &wake, int milliseconds);

  // Multicast: the time-to-live of the socket's group datagrams; joining or leaving the group
  // (network order) on one interface address; and taking only the groups this socket joined
  // (Linux otherwise hands a socket every group any socket of the host joined on its port).
  static int setMulticastTtl(int socket, int ttl);
  static int changeMembership(int socket, unsigned long group, unsigned long interfaceAddress, bool join);
  static int receiveOwnGroupsOnly(int socket);

  // The address (network order) of dotted IPv4 text; false for any other text.
  static bool parseAddress(const LUM_CString &text, unsigned long &networkOrder);
  // True for an address of 224.0.0.0/4.
  static bool isMulticast(unsigned long networkOrder);
  // Dotted text of an address in network order.
  static LUM_CString addressText(unsigned long networkOrder);
};
