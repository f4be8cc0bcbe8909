// One TCP socket, served by the process's socket workers (LUM_CSocketWorkers): a worker
// makes the outgoing connection when one was asked for, then calls the handlers of the
// derived class as the socket has something: data to read, a connection to accept, a
// periodic tick, the end of the connection. One worker at a time serves a socket, so its
// handlers never run at once, and in the order the socket's events came. Once an SSL
// session is attached, Send and Receive go through it.
//
// Closing a descriptor does not wake a worker blocked on it, so Shutdown shuts the
// connection down (which wakes whoever waits on it) and has the workers give the socket a
// turn; the descriptor is closed by the worker that ends the socket (or by Shutdown when it
// was never served).
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "LUM_CString.h"
#include "NEB_CEvent.h"
#include "NEB_CMutex.h"
#include "NEB_SEC_CSSLProvider.h"

class LUM_CSyncSocket {
public:
  static const unsigned int NO_TICKS = 0xFFFFFFFF;
  // A send that cannot finish within this time means the peer stopped reading; the
  // connection is then ended rather than stalling every sender behind it.
  static const int SEND_TIMEOUT_MS = 5000;
  static const int CONNECT_TIMEOUT_MS = 10000;
  static const int RECEIVE_WAIT_MS = 15000;
  // What one read takes at most.
  static const int READ_AHEAD_SIZE = 65536;
  // Connections the system may hold for the listening socket before its worker accepts
  // them. Every peer of a network may call at the same moment (a device that joins a
  // network of a hundred hears from all of them within one announcement); a call beyond the
  // queue is dropped and its caller tries again only a second or more later. The queue
  // costs nothing while empty; the system trims it to its own limit (net.core.somaxconn).
  static const int LISTEN_BACKLOG = 4096;
  // After data has come, the serving worker looks for more this long before it lets go:
  // a conversation's next message (a run of chunks, an acknowledgement) often follows
  // within moments, and waking a sleeping worker costs more than that.
  static const int RECEIVE_SPIN_US = 200;
  // Data that comes within this time of the data before it is a conversation under way; only
  // then does the worker spin after it.
  static const int CONVERSATION_GAP_US = 2000;

  explicit LUM_CSyncSocket(unsigned int tickPeriodMs);

  virtual bool deleteOnExit();
  virtual void logRawData(const unsigned char *bytes, int length);
  // Ends a socket still being served first when called from another thread.
  virtual ~LUM_CSyncSocket();
  virtual bool Connect(const LUM_CString &address, unsigned short port, bool reportFailure);
  virtual void Shutdown(bool wait);
  // Ends only this side's sending: the peer reads all that was sent, then sees the end; the
  // socket goes on receiving until the peer closes too.
  void shutdownSending();
  virtual bool OnTimeout(int unused);
  virtual bool OnConnect(int unused);
  virtual void OnAccept(int unused);
  virtual bool OnAccepted();
  virtual void OnReceive(int unused);
  virtual void OnOutOfBandData(int unused);
  virtual void OnClose(int errorCode);
  // An outgoing connection that asked for failure reports did not come about (OnClose is
  // not called then). Base: nothing.
  virtual void OnConnectFailed();

  LUM_CSyncSocket(const LUM_CSyncSocket &) = delete;
  LUM_CSyncSocket &operator=(const LUM_CSyncSocket &) = delete;

  // For a listening socket: Create may then bind a port whose earlier connections are still
  // closing (a port that someone listens on stays refused).
  void setReuseAddress(bool reuse) { m_bReuseAddress = reuse; }
  // address in host order (0: any); tries port, port+1, ... port+attempts-1 unless port is 0.
  bool Create(uint32_t address, unsigned short port, int attempts);
  bool Listen();
  bool Accept(LUM_CSyncSocket *newSocket, struct sockaddr *address, socklen_t *length);
  int Send(const unsigned char *bytes, int length);
  int Receive(unsigned char *bytes, int length);
  // Writes every byte or fails (-1); a failure part-way ends the connection, since the
  // stream would be out of step.
  int RawSend(const unsigned char *bytes, int length);
  int RawReceive(unsigned char *bytes, int length);
  bool GetSockName(LUM_CString &address, unsigned short &port);
  static LUM_CString ipToDottedString(uint32_t networkOrderAddress);

  bool isReceiveError() const { return m_bReceiveError; }
  bool isShutDown() const { return m_bShutDown; }
  bool isDaemonThread() const;
  const LUM_CString &getAddressText() const { return m_cAddressText; }
  unsigned short getPort() const { return m_usPort; }
  unsigned int getTickPeriod() const { return m_uTickPeriod; }
  // Counts from the last tick; a socket that waits for its next event sees it after that
  // event (its handlers set it as they run).
  void setTickPeriod(unsigned int tickPeriodMs) { m_uTickPeriod = tickPeriodMs; }
  // How long one send may wait for a peer that does not read; applies from now on.
  void setSendTimeout(int milliseconds);
  // The session belongs to the socket from then on.
  void attachSSLSession(NEB_SEC_CSSLSession *session) { m_pSSLSession = session; }
  NEB_SEC_CSSLSession *getSSLSession() const { return m_pSSLSession; }
  void destroySSLSession();

  // Whether the socket's send buffer has room now (false when it is closed).
  bool isWritableNow();

protected:
  void setReceiveError() { m_bReceiveError = true; }

private:
  friend class LUM_CSocketWorkers;

  void startDaemon();
  // One turn on a worker: the connect when one is pending, then the handlers of whatever is
  // ready now; true when the socket's serving is over (endServing follows).
  bool serveTurn();
  // When the next tick is due (time_point::max() without ticks).
  std::chrono::steady_clock::time_point nextTick() const;
  void leaveTurn();
  void endServing();
  // The connect without waiting in a worker: started by Connect, finished in a turn that
  // finds the socket writable (or at the time-out, the socket's tick meanwhile).
  enum EConnect { EConnect_DONE, EConnect_PENDING, EConnect_FAILED };
  EConnect startConnect();
  EConnect finishConnect();
  // While the connect is under way: the worker watches the socket for writing too.
  bool isConnecting() const { return m_bConnecting; }
  void closeDescriptor();
  void wake();
  bool applyOptions(int fd, const TCHAR *&failedCall);
  int spinPoll(struct pollfd *fds, std::chrono::steady_clock::time_point lastReceive);
  // Reads what has come without waiting, into the read-ahead: 1 when the handler has
  // something to take (bytes, or the end of the connection or a failure its next receive is
  // told of), 0 when nothing came.
  int readArrived();
  // One read without waiting into this worker's read-ahead, which holds the bytes for the
  // handler; recv's answer (0: the end of the connection; -1: errno tells).
  ssize_t readIntoReadAhead(int fd);
  bool hasReadAhead() const { return m_uReadPos < m_uReadEnd; }
  int takeReadAhead(unsigned char *bytes, int length);

  bool m_bListening;
  std::atomic<bool> m_bShutDown;
  NEB_CMutex m_cLock;
  // Shared by a waiter in Shutdown, so that it outlives an object that deletes itself.
  std::shared_ptr<NEB_CEvent> m_pExitEvent;
  std::atomic<bool> m_bReceiveError;
  bool m_bConnectPending;
  bool m_bReportConnectFailure;
  std::atomic<int> m_socket;
  // Held shared while a call uses the descriptor, exclusively to close it.
  std::shared_mutex m_cDescriptorUse;
  // The workers' key for the socket while they serve it (0 before), for Shutdown's wake-up.
  std::atomic<uint64_t> m_uServedKey{0};
  std::atomic<bool> m_bHasThread;
  std::atomic<bool> m_bThreadRunning;
  // The worker in the socket's turn (none between turns).
  std::atomic<std::thread::id> m_dwThreadId;
  // What the serving keeps from one turn to the next; touched by the worker in the turn only.
  bool m_bServeStarted = false;
  bool m_bConnecting = false;
  EConnect m_eConnectStart = EConnect_FAILED;
  std::chrono::steady_clock::time_point m_cConnectDeadline;
  std::chrono::steady_clock::time_point m_cTickStart;
  bool m_bSpinAfterReceive = false;
  // The last read of this turn found the socket empty, or took less than it could.
  bool m_bDrained = false;
  // A read of the turn met the end of the connection (error 0) or a failure.
  bool m_bEndHeld = false;
  int m_iHeldError = 0;
  // The poll set told of urgent data: the turns poll the socket from then on.
  std::atomic<bool> m_bUrgentSeen{false};
  // The poll set told of the connection's end: a turn reads until a read finds nothing, since
  // no event follows the end (it may wait behind bytes a shorter read took).
  std::atomic<bool> m_bEndSeen{false};
  std::chrono::steady_clock::time_point m_cLastReceive;
  NEB_SEC_CSSLSession *m_pSSLSession;
  std::atomic<unsigned int> m_uTickPeriod;
  int m_iSendTimeoutMs = SEND_TIMEOUT_MS;
  unsigned short m_usPort;
  LUM_CString m_cAddressText;
  bool m_bReuseAddress = false;
  // Bytes read from the socket but not yet asked for. One read takes whatever has arrived,
  // so a stream of small frames costs one system call per batch, not two per frame. Only
  // the worker in the socket's turn reads, so only it touches these. The bytes wait in the
  // worker's own buffer: a turn ends only once they have all been taken, so a device with
  // many peers keeps no buffer per connection. Should bytes still wait as the turn ends,
  // they move to a buffer of the socket's own (m_pHeldReadAhead).
  const unsigned char *m_pucReadAhead = nullptr;
  std::unique_ptr<unsigned char[]> m_pHeldReadAhead;
  size_t m_uReadPos = 0;
  size_t m_uReadEnd = 0;
};
