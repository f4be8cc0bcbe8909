// The receive thread's view of its owner.
#pragma once

class CDhcpMessage;

class CDhcpReceiveListener {
public:
  // Takes ownership of message.
  virtual void OnReceiveMessage(CDhcpMessage *message, int parameter) = 0;
  virtual bool isServerEnabled() = 0;

protected:
  virtual ~CDhcpReceiveListener() = default;
};
