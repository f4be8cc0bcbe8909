/*
 * Finds peers on the local network by UDP datagrams and keeps the list of TCP endpoints to them,
 * both those accepted and those opened from here. init() opens the listening socket, then starts a
 * monitor thread that follows address changes over netlink and a discovery thread that receives
 * datagrams and makes the calls that have become due. A presence heard passes a row of filters in
 * hearPresence; what remains goes to the connector manager as a set of addresses sharing one
 * attempt id, and claimConnection lets a single endpoint of that attempt win. Presences are
 * ignored until the first broadcastIAmHere(). The endpoint list is shared between threads under
 * m_cEndpointLock, and stopping waits until it is empty.
 */
#include "CTcpipNetworkConnector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CTcpipEndpoint.h"
#include "nia_CConnectorMgr.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/nia/posix/CTcpipNetworkConnector"), _T("CTcpipNetworkConnector"));
const unsigned int kTraceDiscovery = 0x40;
const unsigned int kTraceStartup = 0x80;
// Bounds of the per-sender discovery state, so that a flood of senders cannot grow it.
// Every peer of a network of a hundred or more announces itself each second: a bound below
// the peers that are not yet connected would forget each one before it comes again.
const size_t kMaxSenderTurns = 256;
// Bounds two lists: the senders known to announce this device's UID, and the notices still waiting
// for their sender's announcement. In both, the entry added first gives way when the list is full.
const size_t kMaxDuplicateSources = 16;

LUM_CString errorText(int error) { return LUM_CString(std::strerror(error)); }

LUM_CString textOf(const std::string &text) { return LUM_CString(text.c_str()); }

// Changes A to Z and leaves all other values alone, so the result does not depend on the locale.
unsigned int lowerAscii(unsigned int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// UID texts are ASCII; case does not count, as with LUM_CString::stricmp.
bool sameUidText(const LUM_CString &known, std::string_view text) {
  // Unequal lengths settle it at once, and equal ones let the loop index both texts with one
  // counter.
  if (static_cast<size_t>(known.strlen()) != text.size())
    return false;
  const TCHAR *chars = known;
  for (size_t i = 0; i < text.size(); ++i)
    if (lowerAscii(static_cast<unsigned int>(chars[i])) != lowerAscii(static_cast<unsigned char>(text[i])))
      return false;
  return true;
}

// Whether this device's UID sorts after the other's, case not counting: both devices of a
// pair come to opposite answers.
bool uidSortsAfter(const LUM_CString &mine, const std::string &other) {
  const TCHAR *chars = mine;
  size_t length = static_cast<size_t>(mine.strlen());
  for (size_t i = 0; i < length && i < other.size(); ++i) {
    unsigned int a = lowerAscii(static_cast<unsigned int>(chars[i]));
    unsigned int b = lowerAscii(static_cast<unsigned char>(other[i]));
    if (a != b)
      return a > b;
  }
  // One text is a prefix of the other here, and the longer one sorts after: "ab" against "AB1"
  // gives 2 > 3, false, while the other device gets 3 > 2, true. Equal texts give false on both
  // sides.
  return length > other.size();
}

// When this many peers are waiting, waitForCall refuses the next one and hearPresence goes on to
// call it at once, so a full list costs the wait, not the peer.
const size_t kMaxWaitingCalls = 256;

// Takes the descriptor by reference and leaves -1 in it, so a second call does nothing instead of
// closing a number the system may have given to another file meanwhile.
void closeSocket(int &socket) {
  if (socket >= 0)
    ::close(socket);
  socket = -1;
}

// A UDP socket bound to the wildcard address and port; -1 and errno on failure.
int boundUdpSocket(unsigned short port, bool reuse) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0)
    return -1;
  int on = 1;
  // The discovery socket asks for this because other sockets on the same host may be bound to the
  // same port. The sending sockets pass port 0, get a port of their own from the system and do not
  // need it.
  if (reuse)
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  struct sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0) {
    // close() may overwrite errno, and the callers build their report from the errno of the failed
    // bind.
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Whether a batch of netlink messages tells of an address that came or went (not only of a
// link).
bool hasAddressChange(const char *buffer, int length) {
  // One read can carry several messages; NLMSG_NEXT also lowers length, which is how NLMSG_OK
  // finds the end. A single address message is enough for true.
  for (const struct nlmsghdr *message = reinterpret_cast<const struct nlmsghdr *>(buffer); NLMSG_OK(message, length);
       message = NLMSG_NEXT(message, length))
    if (message->nlmsg_type == RTM_NEWADDR || message->nlmsg_type == RTM_DELADDR)
      return true;
  return false;
}

// Writes one byte to a stop pipe so that the poll at the other end returns. Neither thread reads
// the byte, so the pipe stays readable and a later poll in the same thread sees the stop as well.
void wakeThread(int pipeEnd) {
  char byte = 1;
  if (pipeEnd >= 0 && write(pipeEnd, &byte, 1) < 0) {
    // The reader is gone already; nothing to wake.
  }
}
} // namespace

const char CTcpipNetworkConnector::MULTICAST_GROUP[] = "228.227.226.225";
CTcpipNetworkConnector *CTcpipNetworkConnector::m_pcInstance = nullptr;
std::mutex CTcpipNetworkConnector::m_cInstanceLock;

nia_CConnector *VREN_createTcpipConnector(const nia_ContextRef &context) {
  return CTcpipNetworkConnector::getInstance(context);
}

// The context counts only for the call that creates the connector; later callers get the existing
// one whatever context they pass. Once shutdown() has cleared the pointer, the next call creates a
// new connector.
CTcpipNetworkConnector *CTcpipNetworkConnector::getInstance(const nia_ContextRef &context) {
  std::lock_guard<std::mutex> guard(m_cInstanceLock);
  if (m_pcInstance == nullptr)
    m_pcInstance = new CTcpipNetworkConnector(context);
  return m_pcInstance;
}

bool CTcpipNetworkConnector::hasInstance() {
  std::lock_guard<std::mutex> guard(m_cInstanceLock);
  return m_pcInstance != nullptr;
}

CTcpipNetworkConnector::CTcpipNetworkConnector(const nia_ContextRef &context)
    : LUM_CSyncSocket(NO_TICKS), m_pContext(context), m_bListening(false), m_iDiscoverySocket(-1), m_iMulticastSocket(-1),
      m_iBroadcastSocket(-1), m_bBroadcastSocketsReady(false), m_aiMonitorStop{-1, -1}, m_aiDaemonStop{-1, -1},
      m_iBoundPort(0), m_bPresenceStarted(false), m_uPresenceCount(0), m_bDiscoveryStopped(false),
      m_bShuttingDown(false) {
  m_cDaemonEnded.initialize(false, false, nullptr);
  // Stands for an empty endpoint list: createEndpoint resets it for the first endpoint,
  // removeEndpoint sets it after the last, and stopEverything waits on it.
  m_cNoEndpoints.initialize(true, true, nullptr);
  if (m_cDaemonStarted.initialize(true, false, nullptr) != 0)
    kReport.report(_T("CTcpipNetworkConnector"), CONNECTOR_ERROR, 0, _T("CreateEvent failed"));
  m_cLocalUid = m_pContext->getLocalUid();
  // New for each connector object. It tells this device's own datagrams, heard back from the
  // network, from those of another device that uses the same UID.
  m_cInstanceId.generate();
}

CTcpipNetworkConnector::~CTcpipNetworkConnector() {
  // Destroyed without shutdown (its manager went first): no thread of it may outlive it.
  if (!m_bShuttingDown) {
    // The pointer is cleared before the threads are stopped, so getInstance cannot hand out an
    // object that is going away. The comparison leaves a newer instance in place. After shutdown()
    // both blocks are skipped, as stopEverything has set m_bShuttingDown already.
    std::lock_guard<std::mutex> guard(m_cInstanceLock);
    if (m_pcInstance == this)
      m_pcInstance = nullptr;
  }
  if (!m_bShuttingDown)
    stopEverything();
  // Closed last, because both threads poll the read ends until they are joined. Pipes that were
  // not opened hold -1 and are passed over.
  for (int *pipeEnds : {m_aiMonitorStop, m_aiDaemonStop}) {
    closeSocket(pipeEnds[0]);
    closeSocket(pipeEnds[1]);
  }
}

unsigned short CTcpipNetworkConnector::udpPort() {
  return m_pContext->getUDPPort();
}

// Failing to listen is the one failure that the result reports as an error. Without the address
// monitor the connector still works, but getLocalNetworks then reads the interfaces on each call.
int CTcpipNetworkConnector::init() {
  VREN_COperationTrace operation(kReport, NIA_TRACE_OPERATIONS, _T("init"));
  kReport.info(kTraceStartup, _T("init"), _T("initializing TCP/IP network connector"));
  m_bShuttingDown = false;
  m_bPresenceStarted = false;
  m_bBroadcastSocketsReady = false;
  m_uPresenceCount = 0;
  m_iMulticastSocket = -1;
  m_iBroadcastSocket = -1;
  if (!startListening()) {
    m_bListening = false;
    return CONNECTOR_ERROR;
  }
  m_bListening = true;
  if (!startMonitor())
    kReport.info(kTraceDiscovery, _T("init"), _T("Failed to open the address change notification"));
  if (pipe2(m_aiDaemonStop, O_CLOEXEC) != 0) {
    kReport.report(_T("init"), CONNECTOR_ERROR, 0, LUM_CString(_T("CreateThread() failed: ")) + errorText(errno));
    return 0;
  }
  m_cDaemonThread = std::thread([this] { memberDiscoveryDaemon(); });
  // Waits until the discovery thread has tried to bind its socket and join the group. The thread
  // signals after a failed bind too, so this wait does not hang on it.
  if (m_cDaemonStarted.wait(INFINITE) != 0)
    kReport.report(_T("init"), CONNECTOR_ERROR, 0, _T("wait for m_hMemberDiscoveryDaemonStarted failed: "));
  return 0;
}

bool CTcpipNetworkConnector::startListening() {
  unsigned short port = m_pContext->getTCPPort();
  // A restarted device listens again at once, though its earlier connections still close.
  setReuseAddress(true);
  if (!Create(0, port, 1))
    return false;
  LUM_CString address;
  unsigned short bound = 0;
  if (!GetSockName(address, bound))
    kReport.report(_T("startListening"), CONNECTOR_ERROR, 0, _T("GetSockName() failed"));
  // The port the socket really has, which differs from the configured one when that is 0 and the
  // system chooses. broadcastIAmHere announces this number to the peers.
  m_iBoundPort = bound;
  if (!Listen())
    kReport.report(_T("startListening"), CONNECTOR_ERROR, 0, LUM_CString(_T("Listen() failed: ")) + errorText(errno));
  return true;
}

void CTcpipNetworkConnector::getTCPListenInfo(bool &listening, int &firstPort, int &lastPort, int &boundPort) {
  listening = m_bListening;
  // There is a single configured port, so the range reported has the same first and last port.
  firstPort = lastPort = m_pContext->getTCPPort();
  boundPort = m_iBoundPort;
}

// Gives the usable IPv4 addresses of the interfaces that are up, with their masks, in network byte
// order. The list is kept between calls while the monitor runs; if reading fails, the caller gets
// an empty list and nothing is kept.
void CTcpipNetworkConnector::getLocalNetworks(std::vector<TLocalNetwork> &networks) {
  unsigned long generation = 0;
  {
    std::lock_guard<std::mutex> guard(m_cNetworksLock);
    if (m_bNetworksKnown) {
      networks = m_cNetworks;
      return;
    }
    // Noted before the interfaces are read without the lock, so that a change during the reading
    // can be recognized afterwards.
    generation = m_uNetworksGeneration;
  }
  networks.clear();
  struct ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) {
    kReport.info(NIA_TRACE_INFO, _T("getLocalIPAddresses"), _T("getifaddrs failed"));
    return;
  }
  for (struct ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface without any address has a null ifa_addr, so that test must come before the
    // family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
      continue;
    uint32_t address = reinterpret_cast<struct sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr;
    if (!CDiscoveryDatagram::isUsableAddress(address))
      continue;
    // Without a mask all 32 bits count: such a network holds nothing but the device's own address,
    // so addressesToTry accepts no announced address on its account.
    uint32_t mask = entry->ifa_netmask != nullptr
                        ? reinterpret_cast<struct sockaddr_in *>(entry->ifa_netmask)->sin_addr.s_addr
                        : 0xFFFFFFFFu;
    networks.push_back(TLocalNetwork{address, mask});
  }
  freeifaddrs(list);
  std::lock_guard<std::mutex> guard(m_cNetworksLock);
  // Kept only if no change came in between: a list begun at generation 4 is returned but not
  // stored when the monitor has moved on to 5, or an outdated list would count as known. Without
  // the monitor nothing would ever drop a stored list, so none is stored.
  if (m_bMonitoring && generation == m_uNetworksGeneration) {
    m_cNetworks = networks;
    m_bNetworksKnown = true;
  }
}

void CTcpipNetworkConnector::forgetLocalNetworks() {
  std::lock_guard<std::mutex> guard(m_cNetworksLock);
  m_bNetworksKnown = false;
  // Clearing the flag is not enough: a thread in the middle of reading the interfaces would set it
  // again with the old list. The new generation makes it discard that list.
  ++m_uNetworksGeneration;
}

void CTcpipNetworkConnector::getLocalIPAddresses(std::vector<uint32_t> &addresses) {
  std::vector<TLocalNetwork> networks;
  getLocalNetworks(networks);
  addresses.clear();
  for (const TLocalNetwork &network : networks)
    addresses.push_back(network.m_uAddress);
}

int CTcpipNetworkConnector::getFirstLocalIPAddress(uint32_t &networkOrderAddress) {
  std::vector<uint32_t> addresses;
  getLocalIPAddresses(addresses);
  networkOrderAddress = addresses.empty() ? 0 : addresses.front();
  // An empty list gives address 0 together with NO_ADDRESS, so callers should go by the result and
  // not by the address.
  return addresses.empty() ? NO_ADDRESS : 0;
}

// The endpoint enters the list before it has a connection, so a stop already waits for it. The
// caller still owns it until its socket has been accepted or connected, and deletes it if that
// fails.
CTcpipEndpoint *CTcpipNetworkConnector::createEndpoint() {
  std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock);
  CTcpipEndpoint *endpoint = new CTcpipEndpoint(this, m_pContext);
  m_cEndpoints.push_back(endpoint);
  if (m_cEndpoints.size() == 1)
    m_cNoEndpoints.reset();
  return endpoint;
}

// An endpoint that is not in the list is ignored, so a second removal does no harm. The event is
// set while the lock is held; stopEverything therefore passes through the lock after its wait, so
// that this call has let go of it before the connector is destroyed.
void CTcpipNetworkConnector::removeEndpoint(nia_CEndpoint *endpoint) {
  std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock);
  auto found = std::find(m_cEndpoints.begin(), m_cEndpoints.end(), endpoint);
  if (found == m_cEndpoints.end())
    return;
  m_cEndpoints.erase(found);
  if (m_cEndpoints.empty())
    m_cNoEndpoints.set();
}

// Limits how many accepted connections one remote address may hold at a time. An endpoint that is
// no longer listed is let through without counting.
bool CTcpipNetworkConnector::admitsAcceptedConnection(nia_CEndpoint *endpoint) {
  std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock);
  auto self = std::find(m_cEndpoints.begin(), m_cEndpoints.end(), endpoint);
  if (self == m_cEndpoints.end())
    return true;
  const LUM_CString &address = (*self)->getAddressText();
  // The new endpoint is in the list and counts itself, so the limit includes it. Connections this
  // device opened are left out, however many lead to the same address.
  int fromAddress = 0;
  for (CTcpipEndpoint *other : m_cEndpoints)
    if (!other->isInitiatingSide() && other->getAddressText().strcmp(address) == 0)
      ++fromAddress;
  if (fromAddress <= MAX_ACCEPTED_PER_ADDRESS)
    return true;
  kReport.info(NIA_TRACE_INFO, _T("OnAccept"),
               LUM_CString(_T("closing a connection from ")) + address +
                   _T(": too many connections from that address"));
  return false;
}

void CTcpipNetworkConnector::OnAccept(int) {
  kReport.info(NIA_TRACE_INFO, _T("OnAccept"), _T("CTcpipNetworkConnector accepting a connection"));
  CTcpipEndpoint *endpoint = createEndpoint();
  if (m_pConnectorMgr == nullptr || m_pConnectionListener == nullptr)
    kReport.report(_T("OnAccept"), CONNECTOR_ERROR, 0, _T("callback ptrs are NULL"));
  // The handlers are set before Accept, so the endpoint has them by the time it has a connection.
  // On success the endpoint belongs to its socket; on failure it is still this method's to delete.
  endpoint->setConnectHandler(m_pConnectorMgr);
  endpoint->setConnectionListener(m_pConnectionListener);
  struct sockaddr_in peer = {};
  socklen_t length = sizeof(peer);
  if (!Accept(endpoint, reinterpret_cast<struct sockaddr *>(&peer), &length))
    delete endpoint;
}

int CTcpipNetworkConnector::connect(const nia_CUCA &address) {
  VREN_COperationTrace operation(kReport, NIA_TRACE_OPERATIONS, _T("connect"));
  const nia_TIPAddress *ip = address.getIPAddress();
  // Tested before an endpoint is created, so a refused address leaves nothing behind in the list.
  if (ip == nullptr || m_bShuttingDown)
    return CONNECTOR_ERROR;
  CTcpipEndpoint *endpoint = createEndpoint();
  if (m_pConnectorMgr == nullptr || m_pConnectionListener == nullptr)
    kReport.report(_T("connect"), CONNECTOR_ERROR, 0, _T("callback ptrs are NULL"));
  // Marks the endpoint as outgoing, which keeps it out of the count in admitsAcceptedConnection.
  // Its peer address is set before Connect, because hasConnectionTo and claimConnection recognize
  // an attempt by it while it is still under way.
  endpoint->setInitiatingSide(true);
  endpoint->setConnectHandler(m_pConnectorMgr);
  endpoint->setConnectionListener(m_pConnectionListener);
  endpoint->setPeerConnectAddress(address);
  if (!endpoint->Create(0, 0, 1)) {
    delete endpoint;
    kReport.info(NIA_TRACE_OPERATIONS, _T("connect"), _T("Create failed"));
    return CONNECTOR_ERROR;
  }
  if (!endpoint->Connect(LUM_CString(ip->m_szIPAddr), static_cast<unsigned short>(ip->m_uPort),
                         address.getReportFailure())) {
    kReport.info(NIA_TRACE_OPERATIONS, _T("connect"), _T("Connect failed"));
    delete endpoint;
    return CONNECTOR_ERROR;
  }
  return 0;
}

// A peer with two addresses gives two endpoints with one attempt id. The first to come here
// becomes CLAIMED and gets true; the second finds it at CLAIMED or beyond and gets false. Looking
// and claiming happen under one lock, otherwise both could win.
bool CTcpipNetworkConnector::claimConnection(nia_CEndpoint *endpoint) {
  std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock);
  for (CTcpipEndpoint *other : m_cEndpoints) {
    if (other == endpoint)
      continue;
    if (other->getPeerConnectAddress().isSameAttempt(endpoint->getPeerConnectAddress()) &&
        other->getConnectState() >= nia_EConnectState_CLAIMED)
      return false;
  }
  endpoint->setConnectState(nia_EConnectState_CLAIMED);
  return true;
}

// Counts endpoints from the CLAIMED state on, so an attempt still under way does not make a peer
// count as connected.
bool CTcpipNetworkConnector::isConnectedToUid(const LUM_CString &uidText) {
  std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock);
  for (CTcpipEndpoint *endpoint : m_cEndpoints) {
    if (endpoint->getConnectState() >= nia_EConnectState_CLAIMED && endpoint->getPeerUidText().stricmp(uidText) == 0)
      return true;
  }
  return false;
}

// The same test as isConnectedToUid, on the raw field of a datagram, so that no string has to be
// made for it.
bool CTcpipNetworkConnector::isConnectedToUidText(std::string_view uidText) {
  std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock);
  for (CTcpipEndpoint *endpoint : m_cEndpoints) {
    if (endpoint->getConnectState() >= nia_EConnectState_CLAIMED && sameUidText(endpoint->getPeerUidText(), uidText))
      return true;
  }
  return false;
}

// Unlike the UID tests this ignores the connect state: an attempt that has just begun already
// keeps a second one to the same address from starting.
bool CTcpipNetworkConnector::hasConnectionTo(const nia_CUCA &address) {
  std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock);
  for (CTcpipEndpoint *endpoint : m_cEndpoints) {
    if (endpoint->getPeerConnectAddress() == address)
      return true;
  }
  return false;
}

void CTcpipNetworkConnector::closeAllEndpoints() {
  std::vector<CTcpipEndpoint *> endpoints;
  {
    std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock);
    // The loop runs over a copy because closing may change m_cEndpoints: the recursive lock lets
    // this thread in again. Holding the lock throughout keeps other threads from removing an
    // endpoint before its turn.
    endpoints = m_cEndpoints;
    // Closing starts each endpoint's end; its thread removes it from the list.
    for (CTcpipEndpoint *endpoint : endpoints)
      endpoint->close(false);
  }
}

bool CTcpipNetworkConnector::startMonitor() {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0)
    return false;
  struct sockaddr_nl local = {};
  local.nl_family = AF_NETLINK;
  // Links too: one that goes down keeps its addresses, but they are no longer usable.
  local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
  if (bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0 ||
      pipe2(m_aiMonitorStop, O_CLOEXEC) != 0) {
    ::close(fd);
    return false;
  }
  m_iNetlinkSocket = fd;
  // The netlink socket is bound by now, so later changes queue up there. From here on a list may
  // be kept; one kept before the bind could have missed a change.
  forgetLocalNetworks();
  m_bMonitoring = true;
  m_cMonitorThread = std::thread([this] { monitorAddrChanges(); });
  return true;
}

void CTcpipNetworkConnector::monitorAddrChanges() {
  // Aligned because the bytes are read in place as nlmsghdr structures.
  alignas(struct nlmsghdr) char buffer[8192];
  for (;;) {
    struct pollfd fds[2] = {{m_iNetlinkSocket, POLLIN, 0}, {m_aiMonitorStop[0], POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0) {
      kReport.info(kTraceDiscovery, _T("monitorAddrChanges"), _T("Wait failed, thread exiting."));
      break;
    }
    // The stop goes before waiting address changes, so a steady flow of them cannot delay it.
    if (fds[1].revents != 0)
      break;
    ssize_t received = recv(m_iNetlinkSocket, buffer, sizeof(buffer), 0);
    if (received < 0 && errno != EINTR && errno != ENOBUFS)
      break;
    // Every message is a change (a full queue lost some): the networks are read again.
    forgetLocalNetworks();
    // A batch about links alone drops the kept networks but needs no new membership. After ENOBUFS
    // received is -1 and the lost messages may have been about addresses, so the group is rejoined
    // as a precaution.
    if (received >= 0 && !hasAddressChange(buffer, static_cast<int>(received)))
      continue;
    // What changed does not matter, the group is rejoined on all addresses.
    kReport.info(kTraceDiscovery, _T("monitorAddrChanges"),
                 _T("Address change occurred, will now leave and rejoin the mcast group"));
    std::vector<uint32_t> addresses;
    getLocalIPAddresses(addresses);
    joinDiscoveryGroup(addresses);
  }
  // Cleared before the networks are forgotten. In the other order a reader could start after the
  // forgetting and still store its list, which nobody would drop any more.
  m_bMonitoring = false;
  forgetLocalNetworks();
  closeSocket(m_iNetlinkSocket);
}

void CTcpipNetworkConnector::joinDiscoveryGroup(const std::vector<uint32_t> &addresses) {
  int fd = m_iDiscoverySocket;
  if (fd < 0)
    return;
  for (uint32_t address : addresses) {
    struct ip_mreq membership = {};
    inet_pton(AF_INET, MULTICAST_GROUP, &membership.imr_multiaddr);
    membership.imr_interface.s_addr = address;
    // Joining a group twice on one interface fails, so an old membership is dropped first. Where
    // there is none the drop fails without effect, which is why neither result is looked at. The
    // local address in imr_interface selects the interface.
    setsockopt(fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &membership, sizeof(membership));
    setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership));
  }
}

void CTcpipNetworkConnector::memberDiscoveryDaemon() {
  int fd = boundUdpSocket(udpPort(), true);
  if (fd < 0)
    kReport.report(_T("memberDiscoveryDaemon"), SOCKET_BIND_FAILED, 0,
                   LUM_CString(_T("bind failed: ")) + errorText(errno));
  // Published before the join, since joinDiscoveryGroup takes the socket from this member and
  // returns when it is -1.
  m_iDiscoverySocket = fd;
  if (fd >= 0 && m_pContext->isMulticastEnabled()) {
    std::vector<uint32_t> addresses;
    getLocalIPAddresses(addresses);
    joinDiscoveryGroup(addresses);
  }
  int on = 1;
  if (fd >= 0)
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  if (fd >= 0) {
    // What every peer of a large network announces within one gathering pause fits.
    int size = DISCOVERY_RECEIVE_BUFFER;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  }
  // Signalled with or without a socket, as init() is waiting. Without one the loop below is
  // skipped and the thread ends.
  m_cDaemonStarted.set();
  while (fd >= 0) {
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {m_aiDaemonStop[0], POLLIN, 0}};
    // Sleeps until a datagram, a stop or the earliest waiting call; with no call waiting the
    // timeout is -1, which has no limit.
    int ready = poll(fds, 2, msUntilCallDue());
    if (ready < 0 && errno == EINTR)
      continue;
    if (m_bShuttingDown || fds[1].revents != 0 || ready < 0)
      break;
    makeDueCalls();
    if (ready == 0)
      continue;
    receiveWaitingDatagrams(fd);
    // Every peer announces itself each second, each at its own moment: a device in a network
    // of a hundred would wake a hundred times a second for one datagram each. After what woke
    // it, it lets the next ones gather for a moment and takes them all at once; a datagram
    // that comes while it waits is heard that much later.
    struct pollfd stop = {m_aiDaemonStop[0], POLLIN, 0};
    // Polls the stop pipe alone, so datagrams do not end the pause but a stop does. An interrupted
    // poll leaves revents at 0 and merely shortens the pause.
    if (poll(&stop, 1, DISCOVERY_GATHER_MS) != 0 && (m_bShuttingDown || stop.revents != 0))
      break;
  }
  m_iDiscoverySocket = -1;
  closeSocket(fd);
  m_cDaemonEnded.set();
}

void CTcpipNetworkConnector::receiveWaitingDatagrams(int fd) {
  // One byte more than a datagram may hold, so that a longer one shows as too long.
  char buffer[CDiscoveryDatagram::RECEIVE_BUFFER_SIZE + 2];
  // Bounded, so that a flood cannot keep the thread from seeing its stop.
  for (int taken = 0; taken < DISCOVERY_BATCH && !m_bShuttingDown; ++taken) {
    struct sockaddr_in sender = {};
    socklen_t senderLength = sizeof(sender);
    // MSG_TRUNC makes recvfrom return the datagram's full length even when it did not fit: one
    // that is 300 bytes over the limit returns limit + 300, though only one byte beyond the limit
    // is stored. MSG_DONTWAIT ends the loop once the queue is empty.
    ssize_t received = recvfrom(fd, buffer, CDiscoveryDatagram::RECEIVE_BUFFER_SIZE + 1, MSG_TRUNC | MSG_DONTWAIT,
                                reinterpret_cast<struct sockaddr *>(&sender), &senderLength);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    if (received < 0 || received > CDiscoveryDatagram::RECEIVE_BUFFER_SIZE) {
      kReport.info(kTraceDiscovery, _T("memberDiscoveryDaemon"),
                   LUM_CString(_T("recvfrom() failed: ")) + errorText(received < 0 ? errno : EMSGSIZE));
      // A bad or overlong datagram still uses up one of the DISCOVERY_BATCH turns. What a full
      // batch leaves behind stays in the socket, and the next poll returns for it at once.
      continue;
    }
    handleDatagram(buffer, static_cast<int>(received), sender.sin_addr.s_addr);
  }
}

void CTcpipNetworkConnector::handleDatagram(const char *text, int length, uint32_t senderAddress) {
  if (m_bDiscoveryStopped || text == nullptr || length < 0 || length > CDiscoveryDatagram::RECEIVE_BUFFER_SIZE)
    return;
  if (VREN_CReporter::tracing(kTraceDiscovery)) {
    // Shown as text up to the first zero byte, as the datagram would print.
    std::string shown(text, static_cast<size_t>(length));
    shown = shown.c_str();
    kReport.info(kTraceDiscovery, _T("memberDiscoveryDaemon"),
                 LUM_CString(_T("VREN: member discovery daemon received: ")) + textOf(shown) + _T(" from ") +
                     textOf(CDiscoveryDatagram::addressText(senderAddress)));
  }
  switch (CDiscoveryDatagram::kindOf(text, length)) {
  case CDiscoveryDatagram::EKind_IAMHERE:
    // Presences count only after the first broadcastIAmHere(). Duplicate UID notices are handled
    // before that as well.
    if (m_bPresenceStarted)
      do_i_am_here_notify(text, length, senderAddress);
    break;
  case CDiscoveryDatagram::EKind_DUPLUID:
    handleDuplicateUidNotice(text, length, senderAddress);
    break;
  default:
    break;
  }
}

// Chooses which announced addresses to call: no duplicates, at most MAX_ADDRESSES, and the
// sender's own address last if the datagram did not name it.
std::vector<uint32_t> CTcpipNetworkConnector::addressesToTry(const std::vector<uint32_t> &announced,
                                                             uint32_t sender) {
  std::vector<TLocalNetwork> networks;
  getLocalNetworks(networks);
  bool senderUsable = CDiscoveryDatagram::isUsableAddress(sender);
  std::vector<uint32_t> result;
  // Keeps one place free for a usable sender address, so a long list of announced ones cannot push
  // out the address the datagram came from.
  size_t room = CDiscoveryDatagram::MAX_ADDRESSES - (senderUsable ? 1 : 0);
  for (uint32_t address : announced) {
    if (result.size() >= room)
      break;
    if (std::find(result.begin(), result.end(), address) != result.end())
      continue;
    // A datagram may name any address; only the sender's own and those of a network this
    // device is on are worth a connection, so a datagram cannot aim this device elsewhere.
    bool onLocalNetwork = std::any_of(networks.begin(), networks.end(), [address](const TLocalNetwork &network) {
      // Both addresses are cut to the mask: with a /24 mask the first three bytes must agree. This
      // device's own address on that network is excluded, or it would call itself.
      return (address & network.m_uMask) == (network.m_uAddress & network.m_uMask) &&
             address != network.m_uAddress;
    });
    if (address == sender || onLocalNetwork)
      result.push_back(address);
  }
  if (senderUsable && std::find(result.begin(), result.end(), sender) == result.end())
    result.push_back(sender);
  return result;
}

// Allows one connect attempt per sender address in each CONNECT_INTERVAL_MS. It runs on the
// discovery thread, like the other lists of discovery state, and so takes no lock.
bool CTcpipNetworkConnector::takeConnectTurn(uint32_t sender) {
  auto now = std::chrono::steady_clock::now();
  for (TSenderTurn &turn : m_cSenderTurns) {
    if (turn.m_uSender != sender)
      continue;
    // A refusal leaves m_cLast as it was. Renewing it here would shut out a peer that announces
    // itself more often than the interval for good.
    if (now - turn.m_cLast < std::chrono::milliseconds(CONNECT_INTERVAL_MS))
      return false;
    turn.m_cLast = now;
    return true;
  }
  if (m_cSenderTurns.size() >= kMaxSenderTurns) {
    // The sender whose turn lies furthest back is forgotten; if it comes again it gets a turn at
    // once.
    auto oldest = std::min_element(m_cSenderTurns.begin(), m_cSenderTurns.end(),
                                   [](const TSenderTurn &a, const TSenderTurn &b) { return a.m_cLast < b.m_cLast; });
    m_cSenderTurns.erase(oldest);
  }
  m_cSenderTurns.push_back(TSenderTurn{sender, now});
  return true;
}

void CTcpipNetworkConnector::rememberDuplicateSource(uint32_t sender, const LUM_CUid &instance) {
  for (TDuplicateSource &source : m_cDuplicateSources) {
    // One entry per address: after a restart the other device has a new instance id, and the
    // latest one is what the weighing must compare.
    if (source.m_uSender == sender) {
      source.m_cInstance = instance;
      return;
    }
  }
  if (m_cDuplicateSources.size() >= kMaxDuplicateSources)
    m_cDuplicateSources.erase(m_cDuplicateSources.begin());
  m_cDuplicateSources.push_back(TDuplicateSource{sender, instance});
}

namespace {
// Instance ids begin with the time they were made: the later one is the newcomer. Equal
// times fall back to the text so that both instances come to the same answer.
bool startedLater(const LUM_CUid &mine, const LUM_CUid &other) {
  // The high part decides before the low one: high 5, low 1 is later than high 4, low 9. Identical
  // ids give false, so an instance is not later than itself.
  if (mine.getTimeHigh() != other.getTimeHigh())
    return mine.getTimeHigh() > other.getTimeHigh();
  if (mine.getTimeLow() != other.getTimeLow())
    return mine.getTimeLow() > other.getTimeLow();
  return static_cast<const LUM_CString &>(mine).strcmp(static_cast<const LUM_CString &>(other)) > 0;
}
} // namespace

void CTcpipNetworkConnector::weighDuplicateUidNotice(uint32_t sender) {
  // Looks for the accusing address among those that announced this UID themselves. If it is there
  // the notice is decided now, for or against yielding, and is not kept.
  for (const TDuplicateSource &source : m_cDuplicateSources) {
    if (source.m_uSender != sender)
      continue;
    // Both instances accuse each other when each hears the other; only the newcomer yields,
    // whichever notice arrives first.
    if (startedLater(m_cInstanceId, source.m_cInstance))
      acceptDuplicateUidNotice();
    return;
  }
  // The sender is not known yet, so the notice is put aside, once per address. hearPresence takes
  // it up when that address announces this device's UID.
  if (std::find(m_cPendingNotices.begin(), m_cPendingNotices.end(), sender) != m_cPendingNotices.end())
    return;
  if (m_cPendingNotices.size() >= kMaxDuplicateSources)
    m_cPendingNotices.erase(m_cPendingNotices.begin());
  m_cPendingNotices.push_back(sender);
}

void CTcpipNetworkConnector::do_i_am_here_notify(const char *text, int length, uint32_t senderAddress) {
  hearPresence(text, length, senderAddress, true);
}

// Of two devices that hear each other, the one whose UID sorts after waits for the other's call,
// so that they do not both connect at once. True means the presence is dealt with for now; false
// tells hearPresence to go on and call.
bool CTcpipNetworkConnector::waitForCall(const std::string &uidText, const char *text, int length, uint32_t sender) {
  if (!uidSortsAfter(static_cast<const LUM_CString &>(m_cLocalUid), uidText))
    return false;
  for (const TWaitingCall &call : m_cWaitingCalls) {
    // A repeated announcement does not replace the entry, so the first datagram and its deadline
    // stay and the wait cannot be drawn out by further announcements.
    if (call.m_cUidText == uidText)
      return true;
  }
  if (m_cWaitingCalls.size() >= kMaxWaitingCalls)
    return false;
  auto now = std::chrono::steady_clock::now();
  // The datagram is copied, as the receive buffer is reused long before the call is due. The
  // present announcement count is kept so that callDueAt can be told how many have followed.
  m_cWaitingCalls.push_back(TWaitingCall{uidText, std::string(text, static_cast<size_t>(length)), sender, now,
                                         m_uPresenceCount.load(), now + std::chrono::milliseconds(CALL_BACK_WAIT_MS),
                                         0});
  return true;
}

std::chrono::steady_clock::time_point CTcpipNetworkConnector::callDueAt(
    std::chrono::steady_clock::time_point heard, unsigned int announcements,
    std::chrono::steady_clock::time_point lastAnnounced) {
  // The announcements counted here are this device's own, sent since the peer was heard. The peer
  // can call only after it has heard one, so the wait depends on whether and when one went out.
  auto due = heard + std::chrono::milliseconds(CALL_BACK_WAIT_MS);
  const auto afterAnnouncement = std::chrono::milliseconds(CALL_AFTER_ANNOUNCEMENT_MS);
  // None yet: one is waited for a while longer, then the peer is called all the same.
  if (announcements == 0)
    return due + afterAnnouncement;
  // The first one since is the last one: the peer gets its time from then. After two the
  // peer has had a whole period of announcements.
  if (announcements == 1)
    return std::max(due, lastAnnounced + afterAnnouncement);
  return due;
}

int CTcpipNetworkConnector::msUntilCallDue() const {
  if (m_cWaitingCalls.empty())
    return -1;
  auto due = m_cWaitingCalls.front().m_cDue;
  for (const TWaitingCall &call : m_cWaitingCalls)
    due = std::min(due, call.m_cDue);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count();
  // The cast cuts off fractions: 1.4 ms left becomes 1, and with the added one the poll sleeps 2
  // ms. Without it the poll would wake just before the time and spin. A call that is overdue gives
  // 0.
  return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

// A peer that has not called by now is called, unless it did meanwhile (the presence is
// heard again as it came, and a connection to its UID lets it go).
void CTcpipNetworkConnector::makeDueCalls() {
  auto now = std::chrono::steady_clock::now();
  std::vector<TWaitingCall> due;
  // Due calls are moved out before any is made, because the loop below puts some back into
  // m_cWaitingCalls, which would invalidate an iterator into it.
  for (auto call = m_cWaitingCalls.begin(); call != m_cWaitingCalls.end();) {
    if (call->m_cDue <= now) {
      due.push_back(std::move(*call));
      call = m_cWaitingCalls.erase(call);
    } else {
      ++call;
    }
  }
  for (TWaitingCall &call : due) {
    // Ends the whole round: the remaining due calls have left the waiting list already and are
    // dropped with it.
    if (m_bShuttingDown || m_bDiscoveryStopped || !m_bPresenceStarted)
      return;
    // Written before the count: a count that includes an announcement has its time.
    unsigned int announced = m_uPresenceCount.load();
    auto lastAnnounced = std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(m_llLastAnnounced.load()));
    // The difference matters, not the total: 7 when the peer was heard and 8 now means one
    // announcement since. If the time that results is still ahead, the entry goes back with the
    // new deadline.
    auto callAt = callDueAt(call.m_cHeard, announced - call.m_uAnnouncedBefore, lastAnnounced);
    if (callAt > now) {
      call.m_cDue = callAt;
      m_cWaitingCalls.push_back(std::move(call));
      continue;
    }
    // A connection from that address may be the awaited call before its UID is known. It is given
    // CALL_UNDER_WAY_WAITS further waits at most, so one that stalls cannot hold off this device's
    // own call forever.
    if (call.m_iWaits < CALL_UNDER_WAY_WAITS && isCallUnderWayFrom(call.m_uSender)) {
      ++call.m_iWaits;
      call.m_cDue = now + std::chrono::milliseconds(CALL_UNDER_WAY_WAIT_MS);
      m_cWaitingCalls.push_back(std::move(call));
      continue;
    }
    // Goes through all the filters again, as the peer may have connected meanwhile. mayWait is
    // false, otherwise the presence would be put straight back on the waiting list.
    hearPresence(call.m_cDatagram.data(), static_cast<int>(call.m_cDatagram.size()), call.m_uSender, false);
  }
}

bool CTcpipNetworkConnector::isCallUnderWayFrom(uint32_t address) {
  LUM_CString text = textOf(CDiscoveryDatagram::addressText(address));
  std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock);
  for (CTcpipEndpoint *endpoint : m_cEndpoints) {
    // An endpoint in the NEW state has not got as far as being claimed. Both directions count,
    // because the test does not ask who initiated the connection.
    if (endpoint->getConnectState() == nia_EConnectState_NEW && endpoint->getAddressText() == text)
      return true;
  }
  return false;
}

void CTcpipNetworkConnector::hearPresence(const char *text, int length, uint32_t senderAddress, bool mayWait) {
  // Every connected peer announces itself each second, and nothing comes of it: its UID field
  // alone lets it go, before the datagram is taken apart and its UIDs are made.
  std::string_view uidField = CDiscoveryDatagram::presenceUidField(text, length);
  if (!uidField.empty() && !sameUidText(static_cast<const LUM_CString &>(m_cLocalUid), uidField) &&
      isConnectedToUidText(uidField)) {
    if (VREN_CReporter::tracing(kTraceDiscovery))
      kReport.info(kTraceDiscovery, _T("do_i_am_here_notify"),
                   LUM_CString(_T("VREN: discarding 'I am here' from UID ")) + textOf(std::string(uidField)) +
                       _T(" since I already have a connection to that peer"));
    return;
  }
  CDiscoveryDatagram::TPresence presence;
  if (!CDiscoveryDatagram::parsePresence(text, length, presence))
    return;
  bool securityInstalled = m_pContext->isSecurityInstalled();
  int level = m_pContext->getSecurityLevel();
  // At the HIGH level peers that do not announce security are ignored; without security installed,
  // those that do are ignored. A device that has security installed but a lower level hears both
  // kinds.
  if (level == LUM_VREN_ESecurityLevel_HIGH && !presence.m_bSecure)
    return;
  if (!securityInstalled && presence.m_bSecure)
    return;
  // Every connected peer announces itself again and again: it is let go before the local
  // networks are read, which costs a system call per datagram.
  if (!(presence.m_cUid == m_cLocalUid) && isConnectedToUid(presence.m_cUid)) {
    if (VREN_CReporter::tracing(kTraceDiscovery))
      kReport.info(kTraceDiscovery, _T("do_i_am_here_notify"),
                   LUM_CString(_T("VREN: discarding 'I am here' from UID ")) + textOf(presence.m_cUidText) +
                       _T(" since I already have a connection to that peer"));
    return;
  }
  std::vector<uint32_t> addresses = addressesToTry(presence.m_cAddresses, senderAddress);
  if (addresses.empty())
    return;

  if (presence.m_cUid == m_cLocalUid) {
    kReport.info(kTraceDiscovery, _T("do_i_am_here_notify"),
                 _T("VREN: discarding 'I am here' because UID matches local UID"));
    // The same UID and the same instance: this is the device's own announcement, heard back. A
    // different instance means that another device uses the UID.
    if (presence.m_cInstance == m_cInstanceId)
      return;
    // Recorded before any notice is weighed, since weighDuplicateUidNotice finds the sender in
    // this list.
    rememberDuplicateSource(senderAddress, presence.m_cInstance);
    auto pending = std::find(m_cPendingNotices.begin(), m_cPendingNotices.end(), senderAddress);
    if (pending != m_cPendingNotices.end()) {
      m_cPendingNotices.erase(pending);
      weighDuplicateUidNotice(senderAddress);
      // This device has just yielded, so it does not accuse the other one as well.
      if (m_bDiscoveryStopped)
        return;
    }
    // The notice names the other instance, not this one. All devices on the network may hear it,
    // and handleDuplicateUidNotice acts only where both the UID and the instance match.
    std::string notice = CDiscoveryDatagram::buildDuplicateUid(m_cLocalUid, presence.m_cInstanceText);
    std::vector<uint32_t> local;
    getLocalIPAddresses(local);
    if (m_pContext->isMulticastEnabled())
      multicastMessage(local, notice);
    if (m_pContext->isBroadcastEnabled())
      broadcastMessage(notice);
    return;
  }

  LUM_CString uidText = textOf(presence.m_cUidText);
  if (isConnectedToUid(uidText)) {
    kReport.info(kTraceDiscovery, _T("do_i_am_here_notify"),
                 LUM_CString(_T("VREN: discarding 'I am here' from UID ")) + uidText +
                     _T(" since I already have a connection to that peer"));
    return;
  }
  if (mayWait && waitForCall(presence.m_cUidText, text, length, senderAddress))
    return;
  // Taken after the wait has been settled, so a presence that is merely put on the waiting list
  // does not use up its sender's turn.
  if (!takeConnectTurn(senderAddress))
    return;

  LUM_CUid attemptId;
  // One id for all addresses of this peer. It is what lets claimConnection keep a single
  // connection of those that succeed.
  attemptId.generate();
  std::vector<nia_CUCA *> connectAddresses;
  for (uint32_t address : addresses) {
    nia_CUCA *uca = new nia_CUCA(textOf(CDiscoveryDatagram::addressText(address)), presence.m_usPort);
    uca->setAttemptId(attemptId);
    if (hasConnectionTo(*uca)) {
      LUM_CString shown;
      uca->getAddressString(shown, false);
      kReport.info(kTraceDiscovery, _T("do_i_am_here_notify"),
                   LUM_CString(_T("ignoring address ")) + shown + _T(" because I already have a connection to it"));
      delete uca;
      continue;
    }
    connectAddresses.push_back(uca);
  }
  if (!connectAddresses.empty() && m_pConnectorMgr != nullptr) {
    // The null pointer marks the end of the array, as onImHere is given no length. The addresses
    // are deleted below as soon as the call returns, so the pointers must not be kept beyond it;
    // deleting the null entry does nothing.
    connectAddresses.push_back(nullptr);
    m_pConnectorMgr->onImHere(attemptId, connectAddresses.data());
  }
  for (nia_CUCA *uca : connectAddresses)
    delete uca;
}

void CTcpipNetworkConnector::handleDuplicateUidNotice(const char *text, int length, uint32_t senderAddress) {
  CDiscoveryDatagram::TDuplicateUid notice;
  if (!CDiscoveryDatagram::parseDuplicateUid(text, length, notice))
    return;
  // Notices meant for another device, or for an earlier instance of this one, end here.
  if (!(notice.m_cUid == m_cLocalUid) || !(notice.m_cInstance == m_cInstanceId))
    return;
  // Anyone who heard this device may name its UID and instance; only a device that announced
  // this UID itself, from the notice's address, is believed. A notice that comes before its
  // sender's announcement waits for it.
  weighDuplicateUidNotice(senderAddress);
}

void CTcpipNetworkConnector::acceptDuplicateUidNotice() {
  // Discovery is off before the services hear of the error, so a service that reacts to it finds
  // announcements already disabled.
  stopDiscovery();
  m_pContext->notifyServicesOfError(DUPLICATE_UID, 0);
}

void CTcpipNetworkConnector::stopDiscovery() {
  // From here on handleDatagram drops what comes in and broadcastIAmHere sends nothing. The
  // listening socket and the existing endpoints are not touched.
  m_bDiscoveryStopped = true;
  m_pContext->setIAmHereEnabled(false);
}

void CTcpipNetworkConnector::initializeBroadcastSockets() {
  if (m_pContext->isMulticastEnabled()) {
    // Port 0, because this socket only sends; receiving is left to the discovery socket. If the
    // bind fails the member stays at -1, and sendDatagram turns that into SEND_FAILED.
    m_iMulticastSocket = boundUdpSocket(0, false);
    if (m_iMulticastSocket < 0) {
      kReport.report(_T("initializeBroadcastSockets"), SOCKET_BIND_FAILED, 0,
                     LUM_CString(_T("failed to bind multicast socket: ")) + errorText(errno));
    } else {
      int ttl = m_pContext->getTTL();
      setsockopt(m_iMulticastSocket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl));
    }
  }
  if (m_pContext->isBroadcastEnabled()) {
    m_iBroadcastSocket = boundUdpSocket(0, false);
    if (m_iBroadcastSocket < 0) {
      kReport.report(_T("initializeBroadcastSockets"), SOCKET_BIND_FAILED, 0,
                     LUM_CString(_T("failed to bind broadcast socket: ")) + errorText(errno));
    } else {
      int on = 1;
      // Without this option the system refuses to send to a broadcast address.
      setsockopt(m_iBroadcastSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    }
  }
  // Set even if a socket could not be opened, so the failure is reported once and not again with
  // each announcement.
  m_bBroadcastSocketsReady = true;
}

int CTcpipNetworkConnector::broadcastIAmHere() {
  VREN_COperationTrace operation(kReport, NIA_TRACE_OPERATIONS, _T("broadcastIAmHere"));
  if (!m_bBroadcastSocketsReady)
    initializeBroadcastSockets();
  std::vector<uint32_t> addresses;
  getLocalIPAddresses(addresses);
  // Set before the test below, so a device whose own announcements are disabled still hears its
  // peers and connects to them.
  m_bPresenceStarted = true;
  if (m_bDiscoveryStopped || !m_pContext->isIAmHereEnabled())
    return 0;
  bool secure = m_pContext->isSecurityInstalled();
  int port = m_iBoundPort;
  std::string text = CDiscoveryDatagram::buildPresence(secure, m_cLocalUid, m_cInstanceId, port, addresses);
  bool multicast = m_pContext->isMulticastEnabled();
  bool broadcast = m_pContext->isBroadcastEnabled();
  // Stored before the count goes up. makeDueCalls reads the count first and the time second, so an
  // announcement it has counted also has its time there.
  m_llLastAnnounced = std::chrono::steady_clock::now().time_since_epoch().count();
  unsigned int count = m_uPresenceCount++;
  if (!text.empty()) {
    bool both = multicast && broadcast;
    // With both ways enabled they take turns after the first announcement: count 0 goes out by
    // both, 1 by multicast, 2 by broadcast, 3 by multicast. With one way enabled, each
    // announcement uses it.
    if (multicast && (!both || count == 0 || count % 2 == 1))
      multicastMessage(addresses, text);
    if (broadcast && (!both || count == 0 || count % 2 == 0))
      broadcastMessage(text);
  }
  return 0;
}

int CTcpipNetworkConnector::sendDatagram(int socket, uint32_t address, const std::string &text, const TCHAR *kind) {
  struct sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = address;
  // Peers are reached on this device's own UDP port number, so devices that are to find each other
  // must be configured with the same one.
  target.sin_port = htons(udpPort());
  if (socket < 0 ||
      sendto(socket, text.data(), text.size(), 0, reinterpret_cast<struct sockaddr *>(&target), sizeof(target)) < 0) {
    kReport.info(kTraceDiscovery, _T("sendDatagram"),
                 LUM_CString(_T("sendto failed: ")) + errorText(socket < 0 ? EBADF : errno));
    return SEND_FAILED;
  }
  kReport.info(kTraceDiscovery, _T("sendDatagram"), LUM_CString(kind) + textOf(text));
  return 0;
}

int CTcpipNetworkConnector::multicastMessage(const std::vector<uint32_t> &addresses, const std::string &text) {
  if (!m_bBroadcastSocketsReady)
    initializeBroadcastSockets();
  uint32_t group = 0;
  CDiscoveryDatagram::parseAddress(MULTICAST_GROUP, group);
  int result = 0;
  // Sends once through each local address, since a multicast datagram leaves by one interface
  // only. A failure does not stop the others but makes the result SEND_FAILED; with no addresses
  // nothing is sent and the result is 0.
  for (uint32_t address : addresses) {
    struct in_addr interfaceAddress = {};
    interfaceAddress.s_addr = address;
    if (m_iMulticastSocket >= 0)
      setsockopt(m_iMulticastSocket, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress, sizeof(interfaceAddress));
    if (sendDatagram(m_iMulticastSocket, group, text, _T("VREN: multicast ")) != 0)
      result = SEND_FAILED;
  }
  return result;
}

int CTcpipNetworkConnector::broadcastMessage(const std::string &text) {
  if (!m_bBroadcastSocketsReady)
    initializeBroadcastSockets();
  return sendDatagram(m_iBroadcastSocket, htonl(INADDR_BROADCAST), text, _T("VREN: broadcast "));
}

// Ends with the object deleting itself, so the caller must not use the pointer afterwards. The
// instance pointer is cleared first, and a getInstance() during the stop creates a new connector.
int CTcpipNetworkConnector::shutdown() {
  kReport.info(kTraceStartup, _T("shutdown"), _T("entered shutdown()"));
  {
    std::lock_guard<std::mutex> guard(m_cInstanceLock);
    if (m_pcInstance == this)
      m_pcInstance = nullptr;
  }
  stopEverything();
  delete this;
  return 0;
}

// The order matters: the flag makes connect() refuse, then the threads are joined, then the
// listening socket is ended, and only then are the endpoints closed, so that none is accepted
// after the list was copied. It must not run on the monitor or discovery thread, which cannot join
// itself.
void CTcpipNetworkConnector::stopEverything() {
  m_bShuttingDown = true;
  // A thread that was not started is not joinable and is passed over. The monitor goes first
  // because it uses the discovery socket, which the other thread closes as it ends.
  if (m_cMonitorThread.joinable()) {
    wakeThread(m_aiMonitorStop[1]);
    m_cMonitorThread.join();
  }
  if (m_cDaemonThread.joinable()) {
    wakeThread(m_aiDaemonStop[1]);
    m_cDaemonThread.join();
  }
  Shutdown(true);
  closeAllEndpoints();
  // Returns once the last endpoint has left the list. Taking the lock for a moment afterwards lets
  // a removeEndpoint that has just set the event release it before this object can be destroyed.
  m_cNoEndpoints.wait(INFINITE);
  { std::lock_guard<std::recursive_mutex> guard(m_cEndpointLock); }
  closeSocket(m_iMulticastSocket);
  closeSocket(m_iBroadcastSocket);
}
