/*
 * Negotiates IPsec associations with connected peers and has a local service create and delete
 * them. The asking side sends a request, the other answers with a key offer carrying a fresh
 * random key, the asker reports its result, and a final message closes the exchange. Association
 * requests start on the caller's thread, while accepted peer messages, departures and deactivation
 * are queued and handled one at a time on the manager's thread. Both sides of that split share the
 * open transactions and the finished associations under m_cLock. The order of use is initialize,
 * startThread, then shutdown, which deletes the object.
 */
#include "VREN_CIpsecManager.h"

#include <tchar.h>

#include <mutex>
#include <new>

#include "CConnectionTableMgr.h"
#include "LUM_CMessage.h"
#include "LUM_CSystem.h"
#include "LUM_VREN_CVREN.h"
#include "NEB_CScopeLock.h"
#include "NEB_PWS_CServiceProxy.h"
#include "NEB_PWS_IService.h"
#include "VREN_CServiceMgr.h"
#include "VREN_Report.h"
#include "nia_CEndpoint.h"
#include "win32_crypt.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/ipsec/VREN_CIpsecManager"), _T("VREN_CIpsecManager"));
const unsigned int kTraceIpsec = 0x00200000;
const int kKeyBytes = 32;

// Untagged bytes carry no type: an empty message must not pass for a 0.
bool popRawByte(LUM_CMessage &message, unsigned char &value) {
  if (message.size() == 0)
    return false;
  value = message.popByte();
  return true;
}

// False means that the message was empty or that the pop set an error. Handlers chain these reads
// with || and drop the whole message at the first bad field, before they touch any state.
bool popUnsigned(LUM_CMessage &message, unsigned int &value) {
  if (message.size() == 0)
    return false;
  value = message.popUnsigned();
  return message.error() == 0;
}

// The mask keeps 32 bits even where a long is wider and a failure code would be sign-extended:
// E_FAIL gives 0x80004005, with no leading FFFFFFFF.
LUM_CString hresultText(long hr) {
  LUM_CString text;
  text.sprintf(_T("0x%08lx"), (unsigned long)hr & 0xFFFFFFFFul);
  return text;
}
} // namespace

VREN_CIpsecManager *VREN_CIpsecManager::m_pcInstance = nullptr;

// Returns null when the allocation fails; the next call then tries again. After shutdown has
// deleted the manager, the next call makes a new one.
VREN_CIpsecManager *VREN_CIpsecManager::getInstance() {
  // Socket threads may be the first to ask (a peer's message on a system without IPsec).
  static std::mutex creation;
  std::lock_guard<std::mutex> guard(creation);
  if (m_pcInstance == nullptr)
    m_pcInstance = new (std::nothrow) VREN_CIpsecManager();
  return m_pcInstance;
}

bool VREN_CIpsecManager::isSupportedPlatform() {
  return LUM_CSystem::isWin2K() || (LUM_CSystem::isWinXP() && !LUM_CSystem::isWinXPHome());
}

VREN_CIpsecManager::VREN_CIpsecManager()
    : LUM_CThreadMessageQueue(QUEUE_SIZE), m_uNextTransactionId(0), m_pService(nullptr), m_bInitialized(false),
      m_bStopping(false), m_bComInitialized(false), m_bThreadStarted(false) {
  m_cDoneEvent.initialize(false, false, nullptr);
}

VREN_CIpsecManager::~VREN_CIpsecManager() {
  qDeleteAll();
  if (m_pService != nullptr)
    m_pService->Release();
  if (m_pcInstance == this)
    m_pcInstance = nullptr;
}

int VREN_CIpsecManager::initialize(bool restartService, unsigned int delaySeconds) {
  if (m_bInitialized)
    return 0;
  // COM is entered once per manager, even when initialize fails below and is called again, so that
  // the single CoUninitialize in shutdown balances it.
  if (!m_bComInitialized) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    m_bComInitialized = true;
  }
  // The service runs in a process of its own; its proxy carries the calls over the bus.
  NEB_PWS_registerServiceProxy();
  void *object = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_NEB_PWS_CService, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                IID_NEB_PWS_IService, &object);
  if (FAILED(hr) || object == nullptr) {
    kReport.info(kTraceIpsec, _T("initialize"), LUM_CString(_T("CoCreateInstance failed with: ")) + hresultText(hr));
    return SERVICE_UNAVAILABLE;
  }
  m_pService = static_cast<NEB_PWS_IService *>(object);
  hr = m_pService->initializeIpsec(restartService ? 1 : 0, (int)delaySeconds);
  if (FAILED(hr)) {
    kReport.info(kTraceIpsec, _T("initialize"), LUM_CString(_T("initializeIpsec failed with: ")) + hresultText(hr));
    // The proxy is given up on failure, so m_pService is non-null only after initializeIpsec
    // succeeded, and a later initialize starts from a clean state.
    m_pService->Release();
    m_pService = nullptr;
    return SERVICE_UNAVAILABLE;
  }
  m_bInitialized = true;
  return 0;
}

int VREN_CIpsecManager::startThread() {
  if (!m_bInitialized)
    return NOT_INITIALISED;
  if (m_bThreadStarted)
    return 0;
  if (start() != 0) {
    // Without the thread nobody would handle the queue, so the work of initialize is undone. The
    // caller can call initialize and then startThread again.
    m_bInitialized = false;
    m_pService->shutdownIpsec();
    m_pService->Release();
    m_pService = nullptr;
    return SERVICE_UNAVAILABLE;
  }
  m_bThreadStarted = true;
  return 0;
}

// ---- the caller's side ------------------------------------------------------------------

int VREN_CIpsecManager::createIpsecAssociation(LUM_VREN_HUid huid, bool &alreadyActive, unsigned int &requestId) {
  kReport.info(kTraceIpsec, _T("createIpsecAssociation"),
               LUM_CString(_T("Creating association with: ")) + (unsigned int)huid);
  // The outputs must be read in order: requestId is written only when the call returns 0 and
  // alreadyActive is false. In that case the outcome comes later through notify, under the same
  // id.
  alreadyActive = false;
  if (!m_bInitialized || m_bStopping)
    return NOT_INITIALISED;
  LUM_VREN_CVREN *vren = LUM_VREN_CVREN::m_pcInstance;
  // With IPsec switched off there is nothing to negotiate: the caller is told at once that it can
  // go on, and no message is sent.
  if (vren != nullptr && !vren->isIpsecEnabled()) {
    alreadyActive = true;
    return 0;
  }

  // Held from the checks to the send, so two callers asking for the same peer cannot both start a
  // transaction. peerInfo takes the connection table's lock inside this one; code that holds the
  // table's lock must not wait for m_cLock.
  NEB_CScopeLock lock(m_cLock);
  PeerInfo peer;
  if (!peerInfo(huid, peer))
    return PEER_NOT_CONNECTED;
  if (!peer.m_bIpsecCapable)
    return PEER_NOT_IPSEC_CAPABLE;
  if (peer.m_cAddress.isEmpty())
    return PEER_ADDRESS_UNKNOWN;

  if (m_cAssociations.count(huid) != 0) {
    kReport.info(kTraceIpsec, _T("createIpsecAssociation"), _T("Association already created"));
    alreadyActive = true;
    return 0;
  }
  // A second request for the same peer joins the running negotiation: if transaction 5 is open,
  // this caller also gets 5, and one notification answers both.
  if (IpsecTransaction *running = findTransactionOf(huid)) {
    kReport.info(kTraceIpsec, _T("createIpsecAssociation"),
                 LUM_CString(_T("Transaction already in progress: ")) + running->m_uId);
    requestId = running->m_uId;
    return 0;
  }
  IpsecTransaction transaction;
  transaction.m_uId = m_uNextTransactionId++;
  transaction.m_uHUid = huid;
  transaction.m_iState = STATE_REQUEST_SENT;
  // The address is kept with the transaction because the association may have to be deleted after
  // the peer has left the connection table, when it can no longer be looked up.
  transaction.m_cAddress = peer.m_cAddress;
  requestId = transaction.m_uId;
  kReport.info(kTraceIpsec, _T("createIpsecAssociation"), LUM_CString(_T("Creating new transaction: ")) + requestId);
  m_cTransactions[transaction.m_uId] = transaction;

  LUM_CMessage request;
  // Messages are stacks: what is pushed last is popped first. The receiver therefore reads the
  // kind, then the echo byte, then this side's transaction id.
  request.pushUnsigned(transaction.m_uId);
  request.pushByte(transaction.m_ucEcho);
  request.pushByte(MSG_REQUEST);
  send(huid, request);
  return 0;
}

int VREN_CIpsecManager::onReceiveMsg(LUM_VREN_HUid huid, LUM_CMessage &message, bool delivered) {
  if (!m_bInitialized || m_bStopping) {
    // No negotiation runs here: a peer that asks hears at once that it is refused.
    refuseRequest(huid, message);
    return 0;
  }
  // The queue needs a message of its own, since it is handled later on another thread. The three
  // values pushed on top are popped by onTimeSlice and handlePeerMessage in reverse order: queue
  // kind, HUID, delivered flag, and below them the peer's own message.
  LUM_CMessage *copy = new (std::nothrow) LUM_CMessage(message);
  if (copy == nullptr)
    return NO_MEMORY;
  copy->pushByte(delivered ? 1 : 0);
  copy->pushUnsigned(huid);
  copy->pushByte(QUEUE_PEER_MESSAGE);
  queue(copy);
  return 0;
}

void VREN_CIpsecManager::onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) {
  if (status != LUM_VREN_EUserStatus_GONE || !m_bInitialized || m_bStopping)
    return;
  // While networking is being deactivated no cleanup is queued for single peers; processDeactivate
  // drops all of them in one step.
  LUM_VREN_CVREN *vren = LUM_VREN_CVREN::m_pcInstance;
  if (vren != nullptr && vren->isDeactivatingNetworking())
    return;
  LUM_CMessage *message = new (std::nothrow) LUM_CMessage();
  if (message == nullptr)
    return;
  message->pushUnsigned(huid);
  message->pushByte(QUEUE_PEER_OFFLINE);
  queue(message);
}

void VREN_CIpsecManager::deactivateNetworking() {
  if (!m_bInitialized || m_bStopping)
    return;
  LUM_CMessage *message = new (std::nothrow) LUM_CMessage();
  if (message == nullptr)
    return;
  message->pushByte(QUEUE_DEACTIVATE);
  queue(message);
}

// Returns after the manager's thread has ended and the object is deleted, so the caller must not
// use its pointer again. The exception is NO_MEMORY: nothing has been stopped then, and the call
// can be repeated.
int VREN_CIpsecManager::shutdown() {
  if (m_bThreadStarted && !m_bStopping) {
    LUM_CMessage *message = new (std::nothrow) LUM_CMessage();
    if (message == nullptr)
      return NO_MEMORY;
    message->pushByte(QUEUE_SHUTDOWN);
    queue(message);
    // From here on the entry points refuse new work. Messages queued earlier are still ahead of
    // the shutdown message.
    m_bStopping = true;
    m_cDoneEvent.waitAndProcessMsgs(INFINITE);
    waitForExit(INFINITE);
  } else if (m_bInitialized && m_pService != nullptr) {
    // Reached when initialize succeeded but the thread was never started. In the other branch the
    // thread makes this call itself, in processShutdown.
    m_pService->shutdownIpsec();
  }
  m_bInitialized = false;
  // The service is released only after the thread has exited, because the handlers on that thread
  // call through this pointer.
  if (m_pService != nullptr) {
    m_pService->Release();
    m_pService = nullptr;
  }
  if (m_bComInitialized)
    CoUninitialize();
  // Whoever asks later gets a fresh manager that is not initialised.
  delete this;
  return 0;
}

void VREN_CIpsecManager::queue(LUM_CMessage *message) { qAddMsg(message); }

// ---- the manager's thread ---------------------------------------------------------------

void VREN_CIpsecManager::onTimeSlice() {
  LUM_CMessage *message = nullptr;
  if (qGetMsg(message, INFINITE) != 0 || message == nullptr)
    return;
  // popRawByte leaves the value alone when it fails, so an empty message keeps 0xFF.
  unsigned char kind = 0xFF;
  popRawByte(*message, kind);
  switch (kind) {
  case QUEUE_SHUTDOWN:
    processShutdown();
    abortThread();
    break;
  case QUEUE_PEER_MESSAGE:
    handlePeerMessage(*message);
    break;
  case QUEUE_PEER_OFFLINE: {
    unsigned int huid = 0;
    if (popUnsigned(*message, huid))
      processPeerOffline(huid);
    break;
  }
  case QUEUE_DEACTIVATE:
    processDeactivate();
    break;
  default:
    break;
  }
  // The queue hands over ownership: each message allocated by the entry points is freed here,
  // whatever its kind. The handlers get a reference and must not keep it.
  delete message;
}

// Releases the wait in shutdown, which then still waits for the thread itself to exit.
void VREN_CIpsecManager::onAbortedTimeSlice() { m_cDoneEvent.set(); }

void VREN_CIpsecManager::processShutdown() {
  if (m_pService != nullptr)
    m_pService->shutdownIpsec();
}

void VREN_CIpsecManager::handlePeerMessage(LUM_CMessage &message) {
  unsigned int huid = 0;
  unsigned char delivered = 0, kind = 0xFF;
  // The delivered flag is popped to reach the peer's message kind, which lies beneath it.
  if (!popUnsigned(message, huid) || !popRawByte(message, delivered) || !popRawByte(message, kind))
    return;
  switch (kind) {
  case MSG_REQUEST:
    onRequest(huid, message);
    break;
  case MSG_KEY_OFFER:
    onKeyOffer(huid, message);
    break;
  case MSG_RESULT:
    onResult(huid, message);
    break;
  case MSG_FINAL:
    onFinal(huid, message);
    break;
  default:
    break;
  }
}

bool VREN_CIpsecManager::servesPeers() const {
  LUM_VREN_CVREN *vren = LUM_VREN_CVREN::m_pcInstance;
  return vren != nullptr && vren->isIpsecEnabled();
}

void VREN_CIpsecManager::onRequest(LUM_VREN_HUid huid, LUM_CMessage &message) {
  NEB_CScopeLock lock(m_cLock);
  if (m_cAssociations.count(huid) != 0)
    return;
  PeerInfo peer;
  if (!peerInfo(huid, peer) || peer.m_cAddress.isEmpty())
    return;
  // A transaction past STATE_REQUEST_SENT means that a key offer is already out or being acted on,
  // so a repeated request is dropped and no second key is made. One still in STATE_REQUEST_SENT
  // means that both sides asked.
  IpsecTransaction *kept = findTransactionOf(huid);
  if (kept != nullptr && kept->m_iState != STATE_REQUEST_SENT)
    return;
  // Both sides asked at once: the request of the side that opened the connection goes on.
  if (kept != nullptr && peer.m_bInitiatingSide)
    return;

  unsigned char echo = 0;
  unsigned int initiatorId = 0;
  if (!popRawByte(message, echo) || !popUnsigned(message, initiatorId))
    return;

  // Keys are made only for a peer whose identity is proven on a protected connection, and
  // only travel over such a connection.
  if (!servesPeers() || !peer.m_bSecure || !peer.m_bAuthenticated) {
    kReport.info(kTraceIpsec, _T("onRequest"), LUM_CString(_T("Request refused for: ")) + (unsigned int)huid);
    refuseWithKeyOffer(huid, kept, initiatorId, echo);
    return;
  }

  LUM_CString key;
  if (generatePresharedKey(key) != 0) {
    // Without a key nothing can be agreed: the peer hears a refusal.
    refuseWithKeyOffer(huid, kept, initiatorId, echo);
    return;
  }

  // When both sides asked, the side that did not open the connection reuses its own transaction
  // here. Its services thus get their answer under the requestId they were given earlier.
  if (kept == nullptr) {
    IpsecTransaction transaction;
    transaction.m_uId = m_uNextTransactionId++;
    transaction.m_uHUid = huid;
    kept = &(m_cTransactions[transaction.m_uId] = transaction);
  }
  kept->m_iState = STATE_KEY_KNOWN;
  kept->m_uPeerId = initiatorId;
  kept->m_cAddress = peer.m_cAddress;
  kept->m_ucEcho = echo != 0 ? 1 : 0;
  unsigned int id = kept->m_uId;
  LUM_CString address = kept->m_cAddress;
  // The offer goes out before the local service is called, so the peer can start on its half
  // meanwhile. Its result cannot overtake the state set below: it waits in the queue until this
  // handler returns.
  sendKeyOffer(huid, key, true, id, initiatorId, kept->m_ucEcho);
  long hr = createOnService(address, key);
  // A failed creation is not reported yet. STATE_FAILED stays until the peer's result arrives, and
  // onResult then answers with a negative final message.
  IpsecTransaction *transaction = findTransaction(id, huid);
  if (transaction != nullptr)
    transaction->m_iState = SUCCEEDED(hr) ? STATE_CREATED : STATE_FAILED;
}

// A refusal is a key offer whose accept byte is 0; a transaction this side had started
// with the peer ends with it.
void VREN_CIpsecManager::refuseWithKeyOffer(LUM_VREN_HUid huid, IpsecTransaction *kept, unsigned int initiatorId,
                                            unsigned char echo) {
  sendKeyOffer(huid, LUM_CString(), false, kept != nullptr ? kept->m_uId : 0, initiatorId, echo != 0 ? 1 : 0);
  if (kept == nullptr)
    return;
  // The id is copied first because dropTransaction erases the object that kept points to. Services
  // are notified before the erase.
  unsigned int id = kept->m_uId;
  notify(huid, id, LUM_VREN_EIpsecStatus_INACTIVE);
  dropTransaction(id);
}

void VREN_CIpsecManager::onKeyOffer(LUM_VREN_HUid huid, LUM_CMessage &message) {
  unsigned char echo = 0, accept = 0;
  unsigned int ownId = 0, responderId = 0;
  LUM_CString key;
  if (!popRawByte(message, echo) || !popUnsigned(message, ownId) || !popUnsigned(message, responderId) ||
      !popRawByte(message, accept))
    return;
  // A missing key is not an error yet, since a refusal carries an empty one. It counts only once
  // the accept byte is known to be set.
  bool keyRead = message.size() != 0 && message.popCString(key) == 0;

  NEB_CScopeLock lock(m_cLock);
  IpsecTransaction *transaction = findTransaction(ownId, huid);
  // Only the first offer for a request is taken: the state moves on below, so a repeated offer
  // cannot replace the key.
  if (transaction == nullptr || transaction->m_iState != STATE_REQUEST_SENT)
    return;
  transaction->m_ucEcho = echo != 0 ? 1 : 0;
  transaction->m_uPeerId = responderId;
  if (accept == 0) {
    notify(huid, ownId, LUM_VREN_EIpsecStatus_INACTIVE);
    dropTransaction(ownId);
    return;
  }
  // A key that crossed an unprotected connection is no secret: it is not used.
  PeerInfo peer;
  bool usable = keyRead && !key.isEmpty() && peerInfo(huid, peer) && peer.m_bSecure;
  transaction->m_iState = STATE_KEY_KNOWN;
  // An unusable key takes the same path as a failed service call: the services hear INACTIVE, and
  // the responder gets a negative result so that it removes the association it may have created.
  long hr = usable ? createOnService(transaction->m_cAddress, key) : (long)E_FAIL;
  transaction = findTransaction(ownId, huid);
  if (transaction == nullptr)
    return;
  if (FAILED(hr)) {
    notify(huid, ownId, LUM_VREN_EIpsecStatus_INACTIVE);
    dropTransaction(ownId);
    sendOutcome(huid, MSG_RESULT, false, ownId, responderId);
    return;
  }
  // The association exists locally but is not yet reported as active. The responder may have
  // failed on its side, and that is known only when its final message arrives.
  transaction->m_iState = STATE_CREATED;
  sendOutcome(huid, MSG_RESULT, true, ownId, responderId);
}

void VREN_CIpsecManager::onResult(LUM_VREN_HUid huid, LUM_CMessage &message) {
  unsigned int ownId = 0, initiatorId = 0;
  unsigned char result = 0;
  if (!popUnsigned(message, ownId) || !popUnsigned(message, initiatorId) || !popRawByte(message, result))
    return;
  NEB_CScopeLock lock(m_cLock);
  IpsecTransaction *transaction = findTransaction(ownId, huid);
  // A result answers a key offer this side sent under that transaction.
  if (transaction == nullptr || transaction->m_iState == STATE_REQUEST_SENT || transaction->m_uPeerId != initiatorId)
    return;
  // The initiator has no association. If this side made one, it is deleted, so that neither end
  // keeps a half that the other lacks. No final message follows, as the initiator has already
  // dropped its transaction.
  if (result == 0) {
    if (transaction->m_iState == STATE_CREATED)
      deleteOnService(transaction->m_cAddress);
    notify(huid, ownId, LUM_VREN_EIpsecStatus_INACTIVE);
    dropTransaction(ownId);
    return;
  }
  if (transaction->m_iState == STATE_CREATED) {
    // Entering the association and dropping the transaction happen under one hold of the lock, so
    // a peer is found in one map or the other but not in both.
    m_cAssociations[huid] = transaction->m_cAddress;
    sendOutcome(huid, MSG_FINAL, true, ownId, initiatorId);
    notify(huid, ownId, LUM_VREN_EIpsecStatus_ACTIVE);
    dropTransaction(ownId);
    return;
  }
  // The initiator succeeded but this side's creation failed. The negative final message makes the
  // initiator delete its association in onFinal.
  sendOutcome(huid, MSG_FINAL, false, ownId, initiatorId);
  notify(huid, ownId, LUM_VREN_EIpsecStatus_INACTIVE);
  dropTransaction(ownId);
}

void VREN_CIpsecManager::onFinal(LUM_VREN_HUid huid, LUM_CMessage &message) {
  unsigned int ownId = 0, responderId = 0;
  unsigned char result = 0;
  if (!popUnsigned(message, ownId) || !popUnsigned(message, responderId) || !popRawByte(message, result))
    return;
  NEB_CScopeLock lock(m_cLock);
  IpsecTransaction *transaction = findTransaction(ownId, huid);
  if (transaction == nullptr)
    return;
  // Only an association this side has made can be reported as in place.
  if (result != 0 && transaction->m_iState == STATE_CREATED) {
    m_cAssociations[huid] = transaction->m_cAddress;
    notify(huid, ownId, LUM_VREN_EIpsecStatus_ACTIVE);
    dropTransaction(ownId);
    return;
  }
  // The responder reported failure, so an association created here has no counterpart and is
  // removed.
  if (transaction->m_iState == STATE_CREATED)
    deleteOnService(transaction->m_cAddress);
  notify(huid, ownId, LUM_VREN_EIpsecStatus_INACTIVE);
  dropTransaction(ownId);
}

void VREN_CIpsecManager::processPeerOffline(LUM_VREN_HUid huid) {
  NEB_CScopeLock lock(m_cLock);
  kReport.info(kTraceIpsec, _T("processPeerOffline"),
               LUM_CString(_T("Processing peer offline: ")) + (unsigned int)huid);
  for (auto it = m_cTransactions.begin(); it != m_cTransactions.end();) {
    if (it->second.m_uHUid != huid) {
      ++it;
      continue;
    }
    // Only this state has something on the service to delete. In the others the creation failed or
    // was not reached.
    if (it->second.m_iState == STATE_CREATED) {
      kReport.info(kTraceIpsec, _T("processPeerOffline"), _T("Found transaction, deleting association"));
      deleteOnService(it->second.m_cAddress);
    }
    notify(huid, it->second.m_uId, LUM_VREN_EIpsecStatus_INACTIVE);
    it = m_cTransactions.erase(it);
  }
  // Services are not notified of a finished association that ends here; INACTIVE goes out for open
  // transactions alone.
  auto association = m_cAssociations.find(huid);
  if (association == m_cAssociations.end())
    return;
  kReport.info(kTraceIpsec, _T("processPeerOffline"), _T("Found association, deleting it"));
  deleteOnService(association->second);
  m_cAssociations.erase(association);
  kReport.info(kTraceIpsec, _T("processPeerOffline"), _T("Association deleted"));
}

void VREN_CIpsecManager::processDeactivate() {
  NEB_CScopeLock lock(m_cLock);
  std::map<unsigned int, IpsecTransaction> open;
  // The map is emptied before anyone is notified, so the loop walks a private copy that later
  // changes to m_cTransactions cannot disturb.
  open.swap(m_cTransactions);
  for (auto &entry : open)
    notify(entry.second.m_uHUid, entry.second.m_uId, LUM_VREN_EIpsecStatus_INACTIVE);
  m_cAssociations.clear();
  if (m_pService != nullptr)
    m_pService->deleteAllIpsecAssociations();
}

// ---- helpers ------------------------------------------------------------------------------

bool VREN_CIpsecManager::peerInfo(LUM_VREN_HUid huid, PeerInfo &info) {
  info = PeerInfo();
  VREN_CServiceMgr *serviceMgr = VREN_CServiceMgr::getInstance();
  CConnectionTableMgr *table = serviceMgr != nullptr ? serviceMgr->getConnectionTableMgr() : nullptr;
  if (table == nullptr)
    return false;
  // The table's lock keeps the endpoint in place while it is read. The values are gathered in
  // info, so callers need neither the endpoint nor the lock afterwards.
  table->lock();
  nia_CEndpoint *endpoint = nullptr;
  if (table->getEndpoint(huid, endpoint) == 0 && endpoint != nullptr) {
    info.m_bConnected = true;
    info.m_bIpsecCapable = endpoint->isPeerIpsecCapable();
    info.m_bInitiatingSide = endpoint->isInitiatingSide();
    info.m_bSecure = endpoint->isPeerSecure();
    info.m_bAuthenticated = endpoint->isPeerAuthenticated();
    // A connected peer may have no IP address. The result is then still true with an empty
    // m_cAddress, which callers must check.
    const nia_TIPAddress *ip = endpoint->getPeerConnectAddress().getIPAddress();
    if (ip != nullptr)
      info.m_cAddress = ip->m_szIPAddr;
  }
  table->unlock();
  return info.m_bConnected;
}

VREN_CIpsecManager::IpsecTransaction *VREN_CIpsecManager::findTransaction(unsigned int id, LUM_VREN_HUid huid) {
  auto found = m_cTransactions.find(id);
  // Each peer reaches only its own negotiations.
  if (found == m_cTransactions.end() || found->second.m_uHUid != huid)
    return nullptr;
  return &found->second;
}

// There is at most one transaction per peer, because both places that create one look here first
// under m_cLock. The caller must hold that lock, and the pointer is good until the transaction is
// dropped.
VREN_CIpsecManager::IpsecTransaction *VREN_CIpsecManager::findTransactionOf(LUM_VREN_HUid huid) {
  for (auto &entry : m_cTransactions) {
    if (entry.second.m_uHUid == huid)
      return &entry.second;
  }
  return nullptr;
}

void VREN_CIpsecManager::dropTransaction(unsigned int id) { m_cTransactions.erase(id); }

void VREN_CIpsecManager::notify(LUM_VREN_HUid huid, unsigned int id, LUM_VREN_EIpsecStatus status) {
  VREN_CServiceMgr *serviceMgr = VREN_CServiceMgr::getInstance();
  if (serviceMgr != nullptr)
    serviceMgr->notifyServicesOfIpsecStatus(huid, id, status);
}

void VREN_CIpsecManager::send(LUM_VREN_HUid huid, LUM_CMessage &message) {
  VREN_CServiceMgr *serviceMgr = VREN_CServiceMgr::getInstance();
  if (serviceMgr != nullptr)
    serviceMgr->sendMsg(huid, LUM_VREN_EServiceIds_VREN_IPSEC, LUM_VREN_EServiceIds_VREN_IPSEC, message);
}

void VREN_CIpsecManager::sendKeyOffer(LUM_VREN_HUid huid, const LUM_CString &key, bool accept,
                                      unsigned int responderId, unsigned int initiatorId, unsigned char echo) {
  // Pushed in the reverse of the order in which onKeyOffer pops. If initiator 5 asks responder 9,
  // then 5 is popped first as the receiver's own id and 9 second as the other side's.
  LUM_CMessage offer;
  offer.pushCString(key);
  offer.pushByte(accept ? 1 : 0);
  offer.pushUnsigned(responderId);
  offer.pushUnsigned(initiatorId);
  offer.pushByte(echo);
  offer.pushByte(MSG_KEY_OFFER);
  send(huid, offer);
}

// The result (initiator) and the final message (responder) carry the outcome, then the
// sender's own transaction id and the other side's.
void VREN_CIpsecManager::sendOutcome(LUM_VREN_HUid huid, unsigned char kind, bool result, unsigned int ownId,
                                     unsigned int otherId) {
  // With initiator 5 and responder 9, the result pushes 5 then 9, so the responder pops 9 as its
  // own id. The final message pushes 9 then 5, and the initiator pops 5.
  LUM_CMessage message;
  message.pushByte(result ? 1 : 0);
  message.pushUnsigned(ownId);
  message.pushUnsigned(otherId);
  message.pushByte(kind);
  send(huid, message);
}

// A request that reaches a device where no negotiation runs is answered with a refusal at
// once, so the asking side does not wait for the peer to leave.
void VREN_CIpsecManager::refuseRequest(LUM_VREN_HUid huid, LUM_CMessage &message) {
  // The pops work on a copy, so the caller's message stays whole. Kinds other than a request get
  // no answer. This runs on the thread that delivered the message and uses neither m_cLock nor the
  // transactions.
  LUM_CMessage copy(message);
  unsigned char kind = 0xFF, echo = 0;
  unsigned int initiatorId = 0;
  if (!popRawByte(copy, kind) || kind != MSG_REQUEST || !popRawByte(copy, echo) || !popUnsigned(copy, initiatorId))
    return;
  sendKeyOffer(huid, LUM_CString(), false, 0, initiatorId, echo != 0 ? 1 : 0);
}

long VREN_CIpsecManager::createOnService(const LUM_CString &address, const LUM_CString &key) {
  if (m_pService == nullptr)
    return E_FAIL;
  HRESULT hr = m_pService->createIpsecAssociation(address.wc_str(), key.wc_str());
  if (FAILED(hr))
    kReport.info(kTraceIpsec, _T("createIpsecAssociation"),
                 LUM_CString(_T("createIpsecAssociation failed with: ")) + hresultText(hr));
  return hr;
}

long VREN_CIpsecManager::deleteOnService(const LUM_CString &address) {
  if (m_pService == nullptr)
    return E_FAIL;
  return m_pService->deleteIpsecAssociation(address.wc_str());
}

int VREN_CIpsecManager::generatePresharedKey(LUM_CString &key) {
  key = _T("");
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContext(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    DWORD error = GetLastError();
    kReport.info(kTraceIpsec, _T("generatePresharedKey"),
                 LUM_CString(_T("CryptAcquireContext failed with: ")) + (unsigned int)error);
    return KEY_GENERATION_FAILED;
  }
  BYTE bytes[kKeyBytes] = {};
  BOOL generated = CryptGenRandom(provider, kKeyBytes, bytes);
  // The error code is read before the provider is released, because that call can overwrite it.
  DWORD error = generated ? 0 : GetLastError();
  CryptReleaseContext(provider, 0);
  if (!generated) {
    kReport.info(kTraceIpsec, _T("generatePresharedKey"),
                 LUM_CString(_T("CryptGenRandom failed with: ")) + (unsigned int)error);
    return KEY_GENERATION_FAILED;
  }
  static const TCHAR kDigits[] = _T("0123456789ABCDEF");
  // Two hex digits per byte make 64 characters, plus the terminating zero left by the initializer.
  // The byte 0xA7 becomes A from its high half and 7 from its low half.
  TCHAR text[kKeyBytes * 2 + 1] = {};
  for (int i = 0; i < kKeyBytes; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  key = text;
  // The random bytes are part of the secret: they do not stay behind on the stack.
  volatile BYTE *wipe = bytes;
  // The writes go through a volatile pointer because a compiler may drop plain writes to an array
  // that is not read again.
  for (int i = 0; i < kKeyBytes; ++i)
    wipe[i] = 0;
  return 0;
}
