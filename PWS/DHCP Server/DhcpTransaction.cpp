/*
 * Turns one client message into at most one reply. ProcessMessage takes the message, checks any
 * requested address and branches on the message type; the answer methods settle m_address, and the
 * send methods build the reply from startReply plus options and pass it through SendDhcpMessage to
 * the sender. Between messages the object keeps the offered address and the state, which moves
 * only from INITIAL to OFFER, on the first DISCOVER. A later REQUEST is judged against both.
 * Addresses stay in network byte order throughout.
 */
#include "DhcpTransaction.h"

#include "DhcpTrace.h"
#include "win32_crypt.h"

#include <arpa/inet.h>
#include <cstring>
#include <memory>

namespace {

const TCHAR *const kFile = _T("PWS/DHCP Server/DhcpTransaction");
const TCHAR *const kClass = _T("CDhcpTransaction");
const size_t kReplyBufferSize = 1000;

// Expects network byte order, as inet_ntop does; the array is zeroed so that a failed conversion
// gives an empty text.
LUM_CString dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return LUM_CString(text);
}

LUM_CString xidText(uint32_t xid) { return LUM_CString(_T("(xid = ")) + dhcptrace::hex(xid) + _T(")"); }

bool isLinkLocal(uint32_t address) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&address);
  return bytes[0] == 169 && bytes[1] == 254;
}

void trace(int line, const TCHAR *method, const LUM_CString &text) {
  dhcptrace::trace(kFile, line, kClass, method, text);
}

} // namespace

CDhcpTransaction::CDhcpTransaction(uint32_t xid) : m_xid(xid) {}
CDhcpTransaction::~CDhcpTransaction() = default;

LUM_CString CDhcpTransaction::stateName(int state) {
  switch (state) {
  case DHCP_STATE_INITIAL: return LUM_CString(_T("INITIAL"));
  case DHCP_STATE_DISCOVER: return LUM_CString(_T("DISCOVER"));
  case DHCP_STATE_OFFER: return LUM_CString(_T("OFFER"));
  case DHCP_STATE_REQUEST: return LUM_CString(_T("REQUEST"));
  case DHCP_STATE_ACK: return LUM_CString(_T("ACK"));
  default: return LUM_CString(_T("!!! Error: Unknown State !!!"));
  }
}

// Picks the last two bytes at random and returns the address in network byte order. When no random
// bytes can be had both stay 0, which gives 169.254.0.1.
uint32_t CDhcpTransaction::generateRandomAddress() {
  uint8_t random[2] = {0, 0};
  HCRYPTPROV provider = 0;
  if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    if (!CryptGenRandom(provider, sizeof(random), random))
      random[0] = random[1] = 0;
    CryptReleaseContext(provider, 0);
  }
  // The remainder keeps the last byte within 1 to 254, so neither 0 nor 255 is handed out: 0
  // becomes 1, 253 becomes 254, and 254 wraps round to 1.
  const uint8_t bytes[4] = {169, 254, random[0], static_cast<uint8_t>(random[1] % 254 + 1)};
  uint32_t address;
  std::memcpy(&address, bytes, 4);
  return address;
}

bool CDhcpTransaction::ProcessMessage(CDhcpMessage *request, CDhcpReplySender &sender) {
  // Owns the message from here on, so every return path deletes it, the early one for null
  // included.
  std::unique_ptr<CDhcpMessage> owned(request);
  if (dhcptrace::on())
    trace(__LINE__, _T("ProcessMessage"),
          LUM_CString(_T("in ProcessMessage for xid: ")) + dhcptrace::hex(m_xid) + _T(".  Current State: ") +
              stateName(m_currState));
  // Cleared before anything can return, so that isGranted speaks of this message alone and not of
  // an earlier REQUEST.
  m_bGranted = false;
  if (!request)
    return false;
  uint32_t requested = 0;
  bool hasRequested = request->getRequestedAddress(requested);
  // An address outside 169.254.x.y is treated differently by type: a DISCOVER gets a random
  // address instead, a REQUEST gets a NAK.
  bool requestedValid = hasRequested && isLinkLocal(requested);
  bool complete = false;
  switch (request->getMessageType()) {
  case DHCP_DISCOVER:
    answerDiscover(*request, requestedValid, requested, sender, complete);
    break;
  case DHCP_REQUEST:
    answerRequest(*request, hasRequested, requestedValid, requested, sender);
    // A REQUEST ends the exchange whether it was answered with an ACK or a NAK; isGranted tells
    // the two apart.
    complete = true;
    break;
  case DHCP_INFORM:
    trace(__LINE__, _T("ProcessMessage"),
          LUM_CString(_T("Received a DHCP_INFORM message, sending ACK. ")) + xidText(m_xid));
    sendInformAck(*request, sender);
    complete = true;
    break;
  default:
    if (dhcptrace::on())
      trace(__LINE__, _T("ProcessMessage"),
            LUM_CString(_T("ignoring DHCP message of type: ")) + request->getMessageTypeName() +
                xidText(request->m_xid));
    // Other types get no reply and leave state and address as they were; the exchange stays
    // incomplete.
    break;
  }
  return complete;
}

void CDhcpTransaction::answerDiscover(const CDhcpMessage &request, bool requestedValid, uint32_t requested,
                                      CDhcpReplySender &sender, bool &complete) {
  // A second DISCOVER under the same xid is not offered anything again: it gets no reply, the
  // first offer stays in m_address, and the exchange is reported complete.
  if (m_currState != DHCP_STATE_INITIAL) {
    trace(__LINE__, _T("ProcessMessage"),
          LUM_CString(_T("Error: received DHCP_DISCOVER message, but m_currState is not INITIAL, ignoring. ")) +
              xidText(m_xid));
    complete = true;
    return;
  }
  m_currState = DHCP_STATE_OFFER;
  trace(__LINE__, _T("ProcessMessage"),
        LUM_CString(_T("got a DHCP_DISCOVER message, responding with an OFFER. ")) + xidText(m_xid));
  if (requestedValid) {
    m_address = requested;
    trace(__LINE__, _T("ProcessMessage"), LUM_CString(_T("returning requested IP address of: ")) + dotted(m_address));
  } else {
    m_address = generateRandomAddress();
    trace(__LINE__, _T("ProcessMessage"), LUM_CString(_T("returning new random IP address: ")) + dotted(m_address));
  }
  sendOffer(request, sender);
}

void CDhcpTransaction::answerRequest(const CDhcpMessage &request, bool hasRequested, bool requestedValid,
                                     uint32_t requested, CDhcpReplySender &sender) {
  trace(__LINE__, _T("ProcessMessage"), LUM_CString(_T("got a DHCP_REQUEST message ")) + xidText(m_xid));
  // Tested before the state, so an address outside the link-local range is refused even when no
  // offer was made.
  if (hasRequested && !requestedValid) {
    trace(__LINE__, _T("ProcessMessage"),
          LUM_CString(_T("requested IP address (")) + dotted(requested) + _T(") is invalid, sending NAK"));
    sendNak(request, sender);
    return;
  }
  if (hasRequested) {
    if (m_currState == DHCP_STATE_OFFER && requested != m_address) {
      trace(__LINE__, _T("ProcessMessage"),
            LUM_CString(_T("client requested IP addr (")) + dotted(requested) +
                _T(") which does not match previous offer, sending NAK"));
      sendNak(request, sender);
      return;
    }
    trace(__LINE__, _T("ProcessMessage"), _T("using IP address requested by client"));
    m_address = requested;
  } else if (m_currState == DHCP_STATE_INITIAL) {
    trace(__LINE__, _T("ProcessMessage"), _T("generating new random IP address"));
    m_address = generateRandomAddress();
  } else {
    trace(__LINE__, _T("ProcessMessage"), _T("using IP address previously offered"));
  }
  trace(__LINE__, _T("ProcessMessage"), LUM_CString(_T("Responding with ACK, assigned IP addr = ")) + dotted(m_address));
  sendRequestAck(request, sender);
  // Set on this path alone; an offer, a NAK or the ACK to an INFORM grants no address.
  m_bGranted = true;
}

// Common start of all four replies. The client matches a reply to its request by xid and hardware
// address, so both are copied from the request.
void CDhcpTransaction::startReply(CDhcpMessage &reply, const CDhcpMessage &request, uint8_t type,
                                  CDhcpReplySender &sender) {
  reply.setUpAsReply();
  reply.m_xid = request.m_xid;
  std::memcpy(reply.m_chaddr, request.m_chaddr, sizeof(reply.m_chaddr));
  reply.addMessageType(type);
  uint32_t identifier = sender.serverIdentifier();
  // The identifier is split in memory order, so the option carries the bytes just as the sender
  // supplied them.
  const uint8_t *b = reinterpret_cast<const uint8_t *>(&identifier);
  reply.addServerIdentifier(b[0], b[1], b[2], b[3]);
}

void CDhcpTransaction::addLeaseOptions(CDhcpMessage &reply) {
  reply.addSubnetMask(255, 255, 0, 0);
  reply.addRenewalTime(kRenewalSeconds);
  reply.addRebindingTime(kRebindingSeconds);
  reply.addLeaseTime(kLeaseSeconds);
  reply.addEndOption();
}

// A client that already has an address gets its reply there; one that has none can only
// be reached by a broadcast on the link.
static uint32_t replyAddress(const CDhcpMessage &request) {
  return request.m_ciaddr ? request.m_ciaddr : htonl(INADDR_BROADCAST);
}

void CDhcpTransaction::sendOffer(const CDhcpMessage &request, CDhcpReplySender &sender) {
  CDhcpMessage reply;
  startReply(reply, request, DHCP_OFFER, sender);
  reply.m_yiaddr = m_address;
  addLeaseOptions(reply);
  SendDhcpMessage(reply, replyAddress(request), kClientPort, sender);
}

void CDhcpTransaction::sendRequestAck(const CDhcpMessage &request, CDhcpReplySender &sender) {
  CDhcpMessage reply;
  startReply(reply, request, DHCP_ACK, sender);
  // An ACK to a REQUEST repeats the client's own address field; the offer leaves it out.
  reply.m_ciaddr = request.m_ciaddr;
  reply.m_yiaddr = m_address;
  addLeaseOptions(reply);
  SendDhcpMessage(reply, replyAddress(request), kClientPort, sender);
}

// The client of an INFORM already has its address and asks only for settings, so the reply assigns
// none and carries no lease times.
void CDhcpTransaction::sendInformAck(const CDhcpMessage &request, CDhcpReplySender &sender) {
  CDhcpMessage reply;
  startReply(reply, request, DHCP_ACK, sender);
  reply.m_ciaddr = request.m_ciaddr;
  reply.addEndOption();
  SendDhcpMessage(reply, replyAddress(request), kClientPort, sender);
}

void CDhcpTransaction::sendNak(const CDhcpMessage &request, CDhcpReplySender &sender) {
  CDhcpMessage reply;
  startReply(reply, request, DHCP_NAK, sender);
  reply.addEndOption();
  // Broadcast even when the request names a client address, since that address may be the very one
  // being refused.
  SendDhcpMessage(reply, htonl(INADDR_BROADCAST), kClientPort, sender);
}

void CDhcpTransaction::SendDhcpMessage(const CDhcpMessage &reply, uint32_t address, uint16_t port,
                                       CDhcpReplySender &sender) {
  uint8_t buffer[kReplyBufferSize];
  // Goes in as the capacity of the buffer and is then used as the number of bytes to send. If the
  // reply does not fit, nothing is sent and the callers are not told.
  size_t length = sizeof(buffer);
  if (!reply.serialize(buffer, length)) {
    trace(__LINE__, _T("SendDhcpMessage"), _T("ERROR Serialize failed (buffer too small?)"));
    return;
  }
  sender.send(buffer, length, address, port);
}
