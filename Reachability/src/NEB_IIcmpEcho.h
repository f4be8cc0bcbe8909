// One ICMP echo handle of the pinger: opened for one ping, closed with the object.
#pragma once

#include "win32_types.h"

class NEB_CWakeEvent;

class NEB_IIcmpEcho {
public:
  // The echo API's number for "no reply came in time".
  static const DWORD kTimedOut = 11010;

  virtual ~NEB_IIcmpEcho() = default;

  // 0, or the socket API's error number (10013 when this process may open no ICMP socket).
  virtual DWORD open() = 0;
  // Sends one echo request of size zero bytes, number sequence, to the address (network
  // order) and waits up to the time for its reply: 0 when it came, kTimedOut when none
  // came, 10004 when the wake-up came first, else the socket API's error number.
  virtual DWORD echo(unsigned long address, int size, int sequence, int milliseconds,
                     const NEB_CWakeEvent &wake) = 0;
};
