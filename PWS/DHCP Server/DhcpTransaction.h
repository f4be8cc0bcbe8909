// The DHCP server's memory of one client exchange (one xid): it decides the answer,
// chooses a link-local address 169.254.x.y, builds the reply and sends it.
#pragma once

#include "DhcpMessage.h"
#include "DhcpReplySender.h"

#include <cstdint>

enum { DHCP_STATE_INITIAL = 0, DHCP_STATE_DISCOVER = 1, DHCP_STATE_OFFER = 2, DHCP_STATE_REQUEST = 3, DHCP_STATE_ACK = 4 };

class CDhcpTransaction {
public:
  static const uint32_t kRenewalSeconds = 604800;    // 7 days
  static const uint32_t kRebindingSeconds = 1058400; // 12.25 days
  static const uint32_t kLeaseSeconds = 1209600;     // 14 days
  static const uint16_t kClientPort = 68;

  explicit CDhcpTransaction(uint32_t xid);
  virtual ~CDhcpTransaction();
  CDhcpTransaction(const CDhcpTransaction &) = delete;
  CDhcpTransaction &operator=(const CDhcpTransaction &) = delete;

  // Takes the request (deleted before return), sends at most one reply through sender and
  // answers whether the exchange is complete.
  bool ProcessMessage(CDhcpMessage *request, CDhcpReplySender &sender);

  int getState() const { return m_currState; }
  uint32_t getAddress() const { return m_address; }
  uint32_t getXid() const { return m_xid; }
  bool isGranted() const { return m_bGranted; }

  static uint32_t generateRandomAddress();
  static LUM_CString stateName(int state);

private:
  void answerDiscover(const CDhcpMessage &request, bool requestedValid, uint32_t requested, CDhcpReplySender &sender,
                      bool &complete);
  void answerRequest(const CDhcpMessage &request, bool hasRequested, bool requestedValid, uint32_t requested,
                     CDhcpReplySender &sender);
  void sendOffer(const CDhcpMessage &request, CDhcpReplySender &sender);
  void sendRequestAck(const CDhcpMessage &request, CDhcpReplySender &sender);
  void sendInformAck(const CDhcpMessage &request, CDhcpReplySender &sender);
  void sendNak(const CDhcpMessage &request, CDhcpReplySender &sender);
  void startReply(CDhcpMessage &reply, const CDhcpMessage &request, uint8_t type, CDhcpReplySender &sender);
  void addLeaseOptions(CDhcpMessage &reply);
  void SendDhcpMessage(const CDhcpMessage &reply, uint32_t address, uint16_t port, CDhcpReplySender &sender);

  int m_currState = DHCP_STATE_INITIAL;
  uint32_t m_address = 0;
  uint32_t m_xid;
  bool m_bGranted = false;
};
