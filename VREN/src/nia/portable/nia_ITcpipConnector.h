// What a TCP endpoint asks of the connector that built it.
#pragma once

#include <cstdint>

class nia_CEndpoint;

class nia_ITcpipConnector {
public:
  virtual ~nia_ITcpipConnector() {}
  // False when another address of the same peer already won; true claims the connection.
  virtual bool claimConnection(nia_CEndpoint *endpoint) = 0;
  virtual bool isPresenceStarted() = 0;
  virtual int getListenPort() = 0;
  // 0, or a failure code with address 0 when the device has no usable address.
  virtual int getFirstLocalIPAddress(uint32_t &networkOrderAddress) = 0;
  // From the endpoint's destructor.
  virtual void removeEndpoint(nia_CEndpoint *endpoint) = 0;
  // Whether a connection just accepted may stay: false when its address already holds as
  // many accepted connections as one address may.
  virtual bool admitsAcceptedConnection(nia_CEndpoint *) { return true; }
};
