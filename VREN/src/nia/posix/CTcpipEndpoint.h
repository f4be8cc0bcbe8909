// The connection to one peer over TCP: frames every outgoing message, reassembles incoming
// frames, runs the connect request and acceptance, sends keep-alives and drops silent
// peers, runs and renews the SSL session, and can log every byte it sends. The endpoint
// belongs to its socket: the worker that ends the socket deletes it (LUM_CSocketWorkers).
//
// Frame: "LUM_MSG_HDR_v1_LUM", the payload length (4 bytes, most significant first, at most
// 12000), the payload. The payload's last byte is the endpoint message type.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "LUM_CSyncSocket.h"
#include "NEB_CMutex.h"
#include "nia_CConnectorMgr.h"
#include "nia_CEndpoint.h"
#include "nia_ITcpipConnector.h"

enum VREN_EEndpointMsgTypes {
  VREN_EEndpointMsgTypes_KEEP_ALIVE = 0,
  VREN_EEndpointMsgTypes_CONNECT_REQUEST = 1,
  VREN_EEndpointMsgTypes_CONNECT_ACCEPTED = 2,
  VREN_EEndpointMsgTypes_DATA = 3,
  VREN_EEndpointMsgTypes_RENEGOTIATE = 4
};

class CTcpipEndpoint : public nia_CEndpoint, public LUM_CSyncSocket {
public:
  static const int PREFIX_SIZE = 18;
  static const int HEADER_SIZE = 22;
  static const int MAX_PAYLOAD = 12000;
  static const unsigned int TICK_PERIOD_MS = 15000;
  static const int MISSED_TICKS_LIMIT = 3;
  static const char FRAME_PREFIX[PREFIX_SIZE + 1];
  // Most bytes of frames kept for one write while their sender says more will follow: a
  // file transfer's whole run of chunks between two acknowledgements (20 of 5,000 bytes).
  static const int COALESCE_LIMIT = 128 * 1024;

  // Result codes.
  enum { SEND_FAILED = LUM_VREN_SEND_FAILED, MESSAGE_TOO_LARGE = LUM_VREN_MESSAGE_TOO_LARGE, SSL_SESSION_FAILED = LUM_VREN_SSL_FAILED };

  // Without a context: a transport without a middleware (see nia_CContext).
  explicit CTcpipEndpoint(nia_ITcpipConnector *connector, nia_ContextRef context = nia_CContext::none());
  virtual ~CTcpipEndpoint();

  int sendDataMsg(LUM_CMessage &message) override;
  void close(bool wait) override;
  void closeAfterSending() override;
  bool isReadyToSend() override { return isWritableNow(); }
  void flushKept() override;
  void doSSLHandshake(bool &ok, bool &providerFailure) override;
  // Returns the milliseconds; the tick period only ever becomes shorter.
  int setTimeoutSeconds(int seconds) override;
  void setConnectState(int state) override;
  virtual void onError();

  bool deleteOnExit() override { return true; }
  void logRawData(const unsigned char *bytes, int length) override;
  bool Connect(const LUM_CString &address, unsigned short port, bool reportFailure) override;
  // Every service hears 651.
  void OnConnectFailed() override;
  bool OnTimeout(int unused) override;
  bool OnConnect(int unused) override;
  bool OnAccepted() override;
  void OnReceive(int unused) override;
  void OnOutOfBandData(int unused) override;
  void OnClose(int errorCode) override;

  // The SSL session's wire.
  int rawSend(const unsigned char *bytes, int length) override { return RawSend(bytes, length); }
  int rawReceive(unsigned char *bytes, int length) override { return RawReceive(bytes, length); }

  void setConnectHandler(nia_CConnectorMgr *handler) { m_pConnectHandler = handler; }
  // Frames and sends one message; 0, 760 when the socket send failed, 761 when the message
  // does not fit one frame (nothing is sent then).
  int sendMsg(LUM_CMessage &message, bool force);
  void sendRenegotiate();
  void renegotiate();

  static int getConnectingCount() { return m_iConnectingCount; }
  const LUM_CString &getLogFileName() const { return m_cLogFileName; }

private:
  enum { kWaitingForHeader = 0, kReadingHeader = 1, kReadingPayload = 2 };

  bool checkHeader();
  // Under m_cSendLock: writes the frames kept for a following send.
  void sendKept();
  void headerComplete();
  void payloadComplete();
  void processMessage(LUM_CMessage &message);
  void onConnectRequest(LUM_CMessage &message);
  void sendConnectRequest();
  void sendTypeOnly(VREN_EEndpointMsgTypes type, bool force);
  bool openRawLog();

  nia_CConnectorMgr *m_pConnectHandler;
  int m_iReceiveState;
  unsigned char m_aucHeader[HEADER_SIZE];
  int m_iHeaderBytesRead;
  std::unique_ptr<LUM_CMessage> m_pPayload;
  unsigned char *m_pucPayload;
  int m_iPayloadBytesRead;
  int m_iPayloadLength;
  nia_ITcpipConnector *m_pConnector;
  NEB_CMutex m_cSendLock;
  unsigned int m_uRenegotiationTicks;
  int m_iMissedTicks;
  std::atomic<bool> m_bHold;
  // The connect request or its acceptance has been taken (in the socket's turns only).
  bool m_bConnectExchanged;
  std::vector<std::vector<unsigned char>> m_cPendingFrames;
  std::vector<unsigned char> m_cSendBuffer;
  std::mutex m_cLogLock;

  static std::atomic<int> m_iConnectingCount;
};
