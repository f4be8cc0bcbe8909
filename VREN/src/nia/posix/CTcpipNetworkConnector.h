// The one TCP/IP network connector of a process: listens for peers, opens connections to
// the connect addresses its manager hands it, keeps the list of live TCP endpoints, knows
// the device's usable local addresses, follows address changes (netlink) to stay in the
// discovery multicast group, and runs discovery: the presence and duplicate-UID datagrams
// and the daemon thread that hears them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CDiscoveryDatagram.h"
#include "LUM_CSyncSocket.h"
#include "LUM_CUid.h"
#include "NEB_CEvent.h"
#include "VREN_InternalResults.h"
#include "nia_CConnector.h"
#include "nia_CContext.h"
#include "nia_ITcpipConnector.h"

class CTcpipEndpoint;

class CTcpipNetworkConnector : public nia_CConnector, public LUM_CSyncSocket, public nia_ITcpipConnector {
public:
  enum {
    CONNECTOR_ERROR = VREN_NIA_ERROR,
    DUPLICATE_UID = LUM_VREN_DUPLICATE_UID,
    SOCKET_BIND_FAILED = VREN_SOCKET_BIND_FAILED,
    SEND_FAILED = LUM_VREN_DATAGRAM_SEND_FAILED,
    NO_ADDRESS = VREN_NO_LOCAL_ADDRESS
  };
  static const char MULTICAST_GROUP[];
  // A sender's presence makes this device connect at most once per this period.
  static const int CONNECT_INTERVAL_MS = 1000;
  // After the discovery thread has taken what woke it, it waits this long before it looks
  // again and takes all that came meanwhile; at most this many are taken at once before it
  // looks for its stop again.
  static const int DISCOVERY_GATHER_MS = 50;
  static const int DISCOVERY_BATCH = 256;
  // Of two devices that hear each other, the one whose UID sorts first calls at once; the
  // other calls only when no call of that peer has come this long after its announcement,
  // and this long after its own next announcement, from which the peer learns of it (a
  // device hears nobody before it has announced itself). Both calling at once opens the
  // pair from both sides, and such a pair waits the settle time for the peers' choice
  // before it is used: waiting as long for the peer's call (a busy machine delays both
  // its hearing and this device's accepting) costs no more time, and no second connection.
  static const int CALL_BACK_WAIT_MS = 1500;
  static const int CALL_AFTER_ANNOUNCEMENT_MS = 2000;
  // When the wait is over while a connection from the peer's address is still being agreed
  // (its call, slow on a busy machine), this device waits this much longer, a few times.
  static const int CALL_UNDER_WAY_WAIT_MS = 500;
  static const int CALL_UNDER_WAY_WAITS = 6;
  // The discovery socket's receive buffer (the system trims it to net.core.rmem_max).
  static const int DISCOVERY_RECEIVE_BUFFER = 1024 * 1024;

  // One IPv4 network of this device: its address and mask, in network order.
  struct TLocalNetwork {
    uint32_t m_uAddress;
    uint32_t m_uMask;
  };

  // The first call makes the connector with the context; later calls answer the same one.
  static CTcpipNetworkConnector *getInstance(const nia_ContextRef &context = nia_CContext::none());
  static bool hasInstance();

  // nia_CConnector
  int init() override;
  int broadcastIAmHere() override;
  int connect(const nia_CUCA &address) override;
  int shutdown() override;

  // LUM_CSyncSocket: the listening socket's handler.
  void OnAccept(int unused) override;

  // nia_ITcpipConnector
  bool claimConnection(nia_CEndpoint *endpoint) override;
  bool isPresenceStarted() override { return m_bPresenceStarted; }
  int getListenPort() override { return m_iBoundPort; }
  int getFirstLocalIPAddress(uint32_t &networkOrderAddress) override;
  void removeEndpoint(nia_CEndpoint *endpoint) override;
  bool admitsAcceptedConnection(nia_CEndpoint *endpoint) override;

  // Accepted connections one address may hold open at once (a peer's connection, one opened
  // both ways at once and one on its way out fit well).
  static const int MAX_ACCEPTED_PER_ADDRESS = 16;

  bool startListening();
  void getTCPListenInfo(bool &listening, int &firstPort, int &lastPort, int &boundPort);
  void getLocalIPAddresses(std::vector<uint32_t> &addresses);
  void getLocalNetworks(std::vector<TLocalNetwork> &networks);
  CTcpipEndpoint *createEndpoint();
  bool isConnectedToUid(const LUM_CString &uidText);
  // The same for a UID as the datagram wrote it, without making a string of it.
  bool isConnectedToUidText(std::string_view uidText);
  bool hasConnectionTo(const nia_CUCA &address);
  void closeAllEndpoints();
  void stopDiscovery();
  bool isDiscoveryStopped() const { return m_bDiscoveryStopped; }
  const LUM_CUid &getInstanceId() const { return m_cInstanceId; }

  // When a peer heard at heard, that is to call this device, is called by this device
  // instead: announcements counts this device's announcements since then, the last one at
  // lastAnnounced. A time not after now means at once.
  static std::chrono::steady_clock::time_point callDueAt(std::chrono::steady_clock::time_point heard,
                                                         unsigned int announcements,
                                                         std::chrono::steady_clock::time_point lastAnnounced);

  // The receiving side, also reachable by tests with hand-made datagrams.
  void handleDatagram(const char *text, int length, uint32_t senderAddress);
  void do_i_am_here_notify(const char *text, int length, uint32_t senderAddress);
  void handleDuplicateUidNotice(const char *text, int length, uint32_t senderAddress);
  int multicastMessage(const std::vector<uint32_t> &addresses, const std::string &text);
  int broadcastMessage(const std::string &text);

private:
  explicit CTcpipNetworkConnector(const nia_ContextRef &context);
  virtual ~CTcpipNetworkConnector();

  // Stops the monitor, the daemon, the listening socket and every endpoint, and waits for them.
  void stopEverything();
  void initializeBroadcastSockets();
  void joinDiscoveryGroup(const std::vector<uint32_t> &addresses);
  void memberDiscoveryDaemon();
  void receiveWaitingDatagrams(int fd);
  void monitorAddrChanges();
  bool startMonitor();
  // Connect addresses of a presence: announced addresses on a local network or equal to the
  // sender, then the sender itself; at most four.
  std::vector<uint32_t> addressesToTry(const std::vector<uint32_t> &announced, uint32_t sender);
  bool takeConnectTurn(uint32_t sender);
  void hearPresence(const char *text, int length, uint32_t senderAddress, bool mayWait);
  // Keeps the announcement of a peer that will call this device itself; false when this
  // device is to call now.
  bool waitForCall(const std::string &uidText, const char *text, int length, uint32_t sender);
  // Milliseconds until the first waiting announcement is due, or -1 with none.
  int msUntilCallDue() const;
  void makeDueCalls();
  // Whether a connection from the address has come but not yet said whose it is.
  bool isCallUnderWayFrom(uint32_t address);
  void rememberDuplicateSource(uint32_t sender, const LUM_CUid &instance);
  // A notice from sender, about this instance: taken when sender announced this device's
  // UID itself and its instance started before this one.
  void weighDuplicateUidNotice(uint32_t sender);
  void acceptDuplicateUidNotice();
  int sendDatagram(int socket, uint32_t address, const std::string &text, const TCHAR *kind);
  unsigned short udpPort();

  const nia_ContextRef m_pContext;
  std::atomic<bool> m_bListening;
  NEB_CEvent m_cDaemonEnded;
  NEB_CEvent m_cNoEndpoints;
  std::atomic<int> m_iDiscoverySocket;
  int m_iMulticastSocket;
  int m_iBroadcastSocket;
  bool m_bBroadcastSocketsReady;
  std::thread m_cDaemonThread;
  NEB_CEvent m_cDaemonStarted;
  std::recursive_mutex m_cEndpointLock;
  std::vector<CTcpipEndpoint *> m_cEndpoints;
  std::thread m_cMonitorThread;
  int m_iNetlinkSocket = -1;
  int m_aiMonitorStop[2];
  int m_aiDaemonStop[2];
  int m_iBoundPort;
  std::atomic<bool> m_bPresenceStarted;
  std::atomic<unsigned int> m_uPresenceCount;
  // When the last announcement went out (steady clock ticks); written before the count.
  std::atomic<long long> m_llLastAnnounced{0};
  std::atomic<bool> m_bDiscoveryStopped;
  LUM_CUid m_cLocalUid;
  LUM_CUid m_cInstanceId;
  std::atomic<bool> m_bShuttingDown;

  // The local networks as last read, while the address monitor runs to say when they change:
  // reading them is a netlink exchange with the system, and a device in a large network asks
  // for each announcement of a peer not yet connected and for each connection it opens.
  // A reader stores what it read only if no change was seen meanwhile (generation).
  std::mutex m_cNetworksLock;
  std::vector<TLocalNetwork> m_cNetworks;
  bool m_bNetworksKnown = false;
  std::atomic<bool> m_bMonitoring{false};
  unsigned long m_uNetworksGeneration = 0;
  void forgetLocalNetworks();

  // Discovery state of the daemon thread only.
  struct TSenderTurn {
    uint32_t m_uSender;
    std::chrono::steady_clock::time_point m_cLast;
  };
  std::vector<TSenderTurn> m_cSenderTurns;
  struct TWaitingCall {
    std::string m_cUidText;
    std::string m_cDatagram;
    uint32_t m_uSender;
    std::chrono::steady_clock::time_point m_cHeard;
    // This device's announcements before the peer was heard.
    unsigned int m_uAnnouncedBefore;
    std::chrono::steady_clock::time_point m_cDue;
    int m_iWaits;
  };
  std::vector<TWaitingCall> m_cWaitingCalls;
  // Addresses from which another instance announced this device's UID (with that instance),
  // and duplicate-UID notices about this instance waiting for such an announcement.
  struct TDuplicateSource {
    uint32_t m_uSender;
    LUM_CUid m_cInstance;
  };
  std::vector<TDuplicateSource> m_cDuplicateSources;
  std::vector<uint32_t> m_cPendingNotices;

  static CTcpipNetworkConnector *m_pcInstance;
  static std::mutex m_cInstanceLock;
};
