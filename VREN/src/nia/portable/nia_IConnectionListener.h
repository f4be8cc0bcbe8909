// What an endpoint tells the layer above it (the session manager): data messages, the end
// of the connection and failures it cannot handle itself. Called on the endpoint's socket
// thread.
#pragma once

#include "LUM_CMessage.h"

class nia_CEndpoint;

class nia_IConnectionListener {
public:
  virtual ~nia_IConnectionListener() {}
  // A data message with the endpoint's type byte already taken off; the endpoint owns it.
  virtual void onReceiveEpMsg(nia_CEndpoint *endpoint, LUM_CMessage &message) = 0;
  virtual void onDisconnect(nia_CEndpoint *endpoint) = 0;
  virtual void onError(nia_CEndpoint *endpoint, int errorCode, int secondValue) = 0;
};
