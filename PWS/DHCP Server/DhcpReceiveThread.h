// Reads datagrams from UDP port 67 on one link and hands every DHCP message to the
// listener. The socket is bound to the link, so requests arriving on any other interface
// of the machine are never seen.
#pragma once

#include "DhcpReceiveListener.h"
#include "NEB_CEvent.h"
#include "windows.h"

#include <string>

class DhcpReceiveThread {
public:
  DhcpReceiveThread(int port, CDhcpReceiveListener *listener, int parameter, const std::string &linkName);
  virtual ~DhcpReceiveThread();
  DhcpReceiveThread(const DhcpReceiveThread &) = delete;
  DhcpReceiveThread &operator=(const DhcpReceiveThread &) = delete;

  // Starts the thread and returns once its socket is bound (or binding failed).
  void StartListening();
  // Ends the receive loop, waits for the thread to leave and closes the socket.
  void StopListening();
  bool isListening() const { return m_bListening; }

private:
  static DWORD threadEntry(LPVOID self);
  DWORD RealThreadProc();
  bool openSocket();
  void receiveLoop();

  int m_port;
  CDhcpReceiveListener *m_pListener;
  int m_parameter;
  std::string m_linkName;
  HANDLE m_hThread = NULL;
  DWORD m_threadId = 0;
  int m_socket = -1;
  int m_stopFd = -1;
  bool m_bListening = false;
  NEB_CEvent m_listening;
};
