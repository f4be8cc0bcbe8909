// Agrees IPsec associations with peers for the file and printer sharing traffic between them.
// One side asks; the other makes up a fresh pre-shared key, sends it back over the peer
// connection and both have the privileged network service protect the traffic with it; the
// two sides confirm to each other and every service hears the outcome through onIpsecStatus.
// Everything that comes from peers, departures and stop requests is queued and handled on the
// manager's own thread, one at a time.
//
// Lock order: the manager's lock before the connection table's lock; the table's lock is
// released before a message is sent.
#pragma once

#include <atomic>
#include <map>

#include "LUM_CString.h"
#include "LUM_CThreadMessageQueue.h"
#include "LUM_VREN_Defs.h"
#include "NEB_CEvent.h"
#include "NEB_CMutex.h"

struct NEB_PWS_IService;
class LUM_CMessage;

class VREN_CIpsecManager : public LUM_CThreadMessageQueue {
public:
  enum {
    NO_MEMORY = LUM_VREN_IPSEC_NO_MEMORY,
    PEER_NOT_CONNECTED = LUM_VREN_IPSEC_PEER_NOT_CONNECTED,
    KEY_GENERATION_FAILED = LUM_VREN_IPSEC_KEY_GENERATION_FAILED,
    PEER_NOT_IPSEC_CAPABLE = LUM_VREN_IPSEC_PEER_NOT_CAPABLE,
    SERVICE_UNAVAILABLE = LUM_VREN_IPSEC_SERVICE_UNAVAILABLE,
    PEER_ADDRESS_UNKNOWN = LUM_VREN_IPSEC_PEER_ADDRESS_UNKNOWN,
    NOT_INITIALISED = LUM_VREN_IPSEC_NOT_INITIALISED
  };
  // The kinds of the negotiation messages, the first byte a receiver pops.
  enum { MSG_REQUEST = 0, MSG_KEY_OFFER = 1, MSG_RESULT = 2, MSG_FINAL = 3 };
  static const int QUEUE_SIZE = 100;

  // The process-wide manager, made by the first call. After shutdown the next call makes a
  // fresh, uninitialised one.
  static VREN_CIpsecManager *getInstance();
  // Windows 2000, and Windows XP other than Home Edition: the systems whose IPsec the
  // privileged network service can drive.
  static bool isSupportedPlatform();
  virtual ~VREN_CIpsecManager();

  void onTimeSlice() override;
  void onAbortedTimeSlice() override;

  // Reaches the privileged network service and starts its IPsec policy manager: 0, or 723.
  int initialize(bool restartService, unsigned int delaySeconds);
  bool isInitialized() const { return m_bInitialized; }
  // Starts the thread once after a successful initialize: 0, or 723 when it cannot run (the
  // manager is then not initialised).
  int startThread();
  // 0 with alreadyActive set when no negotiation is needed, 0 with the request id of the
  // negotiation whose outcome comes through onIpsecStatus, or 607, 722, 724, 725.
  int createIpsecAssociation(LUM_VREN_HUid huid, bool &alreadyActive, unsigned int &requestId);
  // A negotiation message from a peer (envelope already removed): queued.
  int onReceiveMsg(LUM_VREN_HUid huid, LUM_CMessage &message, bool delivered);
  void onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status);
  void deactivateNetworking();
  // Ends the thread, releases the privileged service and deletes the manager: 0, or 5.
  int shutdown();
  // 64 upper-case hexadecimal digits from 32 random bytes: 0, or 721.
  int generatePresharedKey(LUM_CString &key);

private:
  struct IpsecTransaction {
    unsigned int m_uId = 0;
    LUM_VREN_HUid m_uHUid = 0;
    int m_iState = 0;
    unsigned int m_uPeerId = 0;
    unsigned char m_ucEcho = 1;
    LUM_CString m_cAddress;
  };
  enum { STATE_REQUEST_SENT = 0, STATE_KEY_KNOWN = 1, STATE_CREATED = 2, STATE_FAILED = 3 };
  enum { QUEUE_SHUTDOWN = 0, QUEUE_PEER_MESSAGE = 1, QUEUE_PEER_OFFLINE = 2, QUEUE_DEACTIVATE = 3 };

  // What this side knows of a peer's connection.
  struct PeerInfo {
    bool m_bConnected = false;
    bool m_bIpsecCapable = false;
    bool m_bInitiatingSide = false;
    bool m_bSecure = false;
    bool m_bAuthenticated = false;
    LUM_CString m_cAddress;
  };

  VREN_CIpsecManager();
  VREN_CIpsecManager(const VREN_CIpsecManager &) = delete;
  VREN_CIpsecManager &operator=(const VREN_CIpsecManager &) = delete;

  void queue(LUM_CMessage *message);
  void handlePeerMessage(LUM_CMessage &message);
  void onRequest(LUM_VREN_HUid huid, LUM_CMessage &message);
  void refuseWithKeyOffer(LUM_VREN_HUid huid, IpsecTransaction *kept, unsigned int initiatorId, unsigned char echo);
  void onKeyOffer(LUM_VREN_HUid huid, LUM_CMessage &message);
  void onResult(LUM_VREN_HUid huid, LUM_CMessage &message);
  void onFinal(LUM_VREN_HUid huid, LUM_CMessage &message);
  void processPeerOffline(LUM_VREN_HUid huid);
  void processDeactivate();
  void processShutdown();

  bool peerInfo(LUM_VREN_HUid huid, PeerInfo &info);
  bool servesPeers() const;
  IpsecTransaction *findTransaction(unsigned int id, LUM_VREN_HUid huid);
  IpsecTransaction *findTransactionOf(LUM_VREN_HUid huid);
  void dropTransaction(unsigned int id);
  void notify(LUM_VREN_HUid huid, unsigned int id, LUM_VREN_EIpsecStatus status);
  void send(LUM_VREN_HUid huid, LUM_CMessage &message);
  void sendKeyOffer(LUM_VREN_HUid huid, const LUM_CString &key, bool accept, unsigned int responderId,
                    unsigned int initiatorId, unsigned char echo);
  void sendOutcome(LUM_VREN_HUid huid, unsigned char kind, bool result, unsigned int ownId, unsigned int otherId);
  void refuseRequest(LUM_VREN_HUid huid, LUM_CMessage &message);
  long createOnService(const LUM_CString &address, const LUM_CString &key);
  long deleteOnService(const LUM_CString &address);

  std::map<LUM_VREN_HUid, LUM_CString> m_cAssociations;
  std::map<unsigned int, IpsecTransaction> m_cTransactions;
  unsigned int m_uNextTransactionId;
  NEB_CMutex m_cLock;
  NEB_PWS_IService *m_pService;
  NEB_CEvent m_cDoneEvent;
  std::atomic<bool> m_bInitialized;
  // Set once the shutdown message is queued: nothing more is queued after it.
  std::atomic<bool> m_bStopping;
  bool m_bComInitialized;
  bool m_bThreadStarted;

  static VREN_CIpsecManager *m_pcInstance;
};
