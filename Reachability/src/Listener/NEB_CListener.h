// Base of the receivers. Between StartListening and StopListening the probe thread waits
// on its socket and hands every diagnostic packet that arrives to the reporter.
#pragma once

#include <atomic>

#include "LUM_CString.h"
#include "NEB_CProbeThread.h"
#include "NEB_IProbeReporter.h"

class NEB_CListener : public NEB_CProbeThread {
public:
  // Receive buffer of every listener: longer datagrams are cut there.
  static const int kReceiveSize = 1000;

  ~NEB_CListener() override;

  // 0; 602 when already listening; 601 when the socket cannot be made, bound or (TCP) set
  // listening, or the listener is refused, with the reason in the status text ("bind failed
  // 10048").
  int StartListening();
  // 0, or 603 with the status text "Not currently listening".
  int StopListening();
  // The kind's name, " : " and the last failure of a start or stop; the failure is emptied.
  LUM_CString getStatusText();

  // Reports a diagnostic packet of length bytes from the sender; anything else is dropped.
  void parsePacket(const LUM_CString &sender, const char *bytes, int length);

protected:
  NEB_CListener(NEB_IProbeReporter *reporter, int kind, int port, bool stream, bool closesConnections);

  void onProbeTimeSlice() override;
  void onProbeEnded() override;

  virtual int createSocket() = 0;
  virtual void closeConnections();
  // One wait on the socket and what it brings; returns when the probe is stopped.
  virtual void receive(int socket) = 0;
  // Binds the new socket to the port: 0, or -1 with the socket error set.
  virtual int bindSocket(int socket, int port);
  // Why the listener cannot start (nullptr: it can); asked by StartListening.
  virtual const TCHAR *refusal() const { return nullptr; }

  // Every derived destructor calls this after setting its closing flag.
  void shutdown();
  void reportError(const LUM_CString &address, int code, const LUM_CString &text);
  bool stopping() const { return m_bStop || !m_bListening; }
  int port() const { return m_port; }

private:
  int setUp(int socket);

  std::atomic<bool> m_bListening;
  int m_socket;
  NEB_IProbeReporter *m_pReporter;
  int m_port;
  bool m_bStream;
  bool m_bClosesConnections;
  LUM_CString m_statusText;
  std::atomic<bool> m_bStop;
  int m_kind;
};
