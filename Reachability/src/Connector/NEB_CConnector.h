// Base of the senders. Once started, the probe thread sends one numbered diagnostic packet
// per period to its destination, making (and for TCP connecting) its socket again at the
// next due time after any failure, and tells the reporter of every packet and failure.
#pragma once

#include <atomic>

#include "LUM_CString.h"
#include "NEB_CDueTime.h"
#include "NEB_CProbeThread.h"
#include "NEB_IProbeReporter.h"

class NEB_CConnector : public NEB_CProbeThread {
public:
  static const int kMinimumPeriod = NEB_CDueTime::kMinimumPeriod;

  ~NEB_CConnector() override;

  // 0; 602 when already sending; 601 when the destination is refused (the status text says
  // why).
  int StartSending();
  // 0, or 603 with the status text "Not currently sending".
  int StopSending();
  // The last failure of a start or stop; emptied by the call.
  LUM_CString getStatusText();
  // Stops the sending for good without waiting for the thread (the destructor waits), so
  // that many connectors end together.
  void beginShutdown();

protected:
  NEB_CConnector(int kind, NEB_IProbeReporter *reporter, const LUM_CString &address, int port,
                 const LUM_CString &payload, int periodMs, int ttl, bool needsConnect, bool setsTtl);

  void onProbeTimeSlice() override;
  void onProbeEnded() override;

  virtual int createSocket() = 0;
  // Bytes sent, or -1 with the socket error set.
  virtual int send(int socket, const LUM_CString &address, int port, const char *data, int length) = 0;
  virtual int setTtl(int socket, int ttl);
  virtual int connect(int socket, const LUM_CString &address, int port);
  // Why the destination cannot be sent to (nullptr: it can); asked by StartSending.
  virtual const TCHAR *refusal() const { return nullptr; }

  // Every derived destructor calls this first.
  void shutdown();

  int period() const { return m_due.period(); }
  int kind() const { return m_kind; }
  int port() const { return m_port; }
  const LUM_CString &address() const { return m_address; }
  NEB_IProbeReporter *reporter() const { return m_pReporter; }
  bool stopping() const { return m_bStop || !m_bSending; }

private:
  void makeSocket();
  void connectSocket();
  void sendPacket();
  void dropSocket();
  void report(const TCHAR *text, int code);

  std::atomic<bool> m_bSending;
  int m_socket;
  NEB_IProbeReporter *m_pReporter;
  LUM_CString m_address;
  int m_port;
  int m_sequence;
  LUM_CString m_payload;
  NEB_CDueTime m_due;
  bool m_bConnected;
  bool m_bNeedsConnect;
  bool m_bSetsTtl;
  int m_kind;
  LUM_CString m_statusText;
  int m_ttl;
  bool m_bNeedsSocket;
  std::atomic<bool> m_bStop;
};
