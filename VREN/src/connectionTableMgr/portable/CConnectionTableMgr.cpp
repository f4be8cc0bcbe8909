/*
 * Keeps the live peer connections and gives peer UIDs their handles. A handle is the UID's index
 * in m_cUids, a list that only grows while the table lives, so a peer that reconnects gets its old
 * handle back; m_cEverConnected runs in step with it. m_cEntries holds just the connected peers:
 * addEndPoint puts an endpoint in, removeEndPoint takes it out, and lookups by handle, UID or
 * endpoint walk it in order. One lock, m_cLock, guards these lists and must be re-entrant, because
 * locked methods call others that lock again. Messages are sent after that lock is released, with
 * the endpoint kept by a SenderHold.
 */
#include "CConnectionTableMgr.h"

#include <algorithm>
#include <memory>

#include "CConnectionTableEntry.h"
#include "NEB_CScopeLock.h"
#include "nia_CEndpoint.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/connectionTableMgr/portable/CConnectionTableMgr"), _T("CConnectionTableMgr"));

LUM_CString remoteText(nia_CEndpoint *endpoint) {
  LUM_CString text;
  endpoint->getPeerConnectAddress().getAddressString(text, false);
  return text;
}
} // namespace

CConnectionTableMgr *CConnectionTableMgr::m_pcInstance = nullptr;

CConnectionTableMgr *CConnectionTableMgr::getInstance() {
  if (m_pcInstance == nullptr)
    m_pcInstance = new CConnectionTableMgr();
  return m_pcInstance;
}

// The shared pointer is cleared before the delete, and only if it is this table, so a later
// getInstance makes a new table instead of returning the deleted one.
void CConnectionTableMgr::destroyInstance(CConnectionTableMgr *table) {
  if (m_pcInstance == table)
    m_pcInstance = nullptr;
  delete table;
}

CConnectionTableMgr::CConnectionTableMgr() : m_iUnconnectedUids(0) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("CConnectionTableMgr"));
}

CConnectionTableMgr::~CConnectionTableMgr() {
  // The entries' destructor does not touch their endpoints, which belong to their socket threads.
  m_cEntries.removeAll(true);
  m_cUids.removeAll();
  m_cEverConnected.removeAll();
}

// The session manager gives the table the middleware's UID when it makes the table.
LUM_CUid CConnectionTableMgr::localUid() { return m_cLocalUid; }

void CConnectionTableMgr::setLocalUid(const LUM_CUid &uid) {
  NEB_CScopeLock lock(m_cLock);
  m_cLocalUid = uid;
}

// Takes no lock itself: the caller must hold m_cLock, and go on holding it while it uses the index
// to read or change the lists.
int CConnectionTableMgr::findUid(const LUM_CUid &uid) {
  for (int i = 0; i < m_cUids.getNumberOfElements(); ++i)
    if (m_cUids[i] == uid)
      return i;
  return -1;
}

// Like findUid, this relies on the caller's lock. The entry may be deleted by removeEndPoint as
// soon as that lock is released.
CConnectionTableEntry *CConnectionTableMgr::findEntry(const LUM_CUid &uid) {
  for (int i = 0; i < m_cEntries.count(); ++i) {
    CConnectionTableEntry *entry = static_cast<CConnectionTableEntry *>(m_cEntries.at(i));
    if (entry->m_cUid == uid)
      return entry;
  }
  return nullptr;
}

int CConnectionTableMgr::getUID(LUM_VREN_HUid huid, LUM_CUid &uid) {
  // The trace object stands before the lock, here and in the methods below, so it is destroyed
  // after it and the exit trace is written with the lock already released.
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("getUID"));
  NEB_CScopeLock lock(m_cLock);
  if (huid == LUM_VREN_HUID_LOCAL) {
    uid = localUid();
    return 0;
  }
  // With 3 known UIDs the handles 0 to 2 pass. LUM_VREN_HUID_NONE (0xFFFFFFFE) is far above the
  // count and ends here too, with uid left unchanged.
  if (huid >= static_cast<unsigned int>(m_cUids.getNumberOfElements()))
    return NOT_FOUND;
  uid = m_cUids[static_cast<int>(huid)];
  return 0;
}

// Looks the UID up and, if it is new, gives it a handle before any connection exists. On failure
// huid stays LUM_VREN_HUID_NONE. The limit stops only new UIDs: one already in the list still gets
// its handle when the limit is reached.
int CConnectionTableMgr::getHUid(const LUM_CUid &uid, LUM_VREN_HUid &huid) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("getHUid"));
  NEB_CScopeLock lock(m_cLock);
  huid = LUM_VREN_HUID_NONE;
  if (uid == localUid()) {
    huid = LUM_VREN_HUID_LOCAL;
    return 0;
  }
  int index = findUid(uid);
  if (index < 0) {
    // Names heard from peers must not grow the table without end.
    if (m_iUnconnectedUids >= MAX_UNCONNECTED_UIDS)
      return kReport.report(_T("getHUid"), TOO_MANY_PEERS, 0, _T("too many peers without a connection"));
    // Both lists must grow together, since the index is used for both. With 4 UIDs known (0 to 3),
    // the new one gets handle 4 and counts as unconnected until addEndPoint sees it.
    index = m_cUids.add(uid);
    m_cEverConnected.add(false);
    ++m_iUnconnectedUids;
  }
  huid = static_cast<LUM_VREN_HUid>(index);
  return 0;
}

bool CConnectionTableMgr::isHUidActive(LUM_VREN_HUid huid) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("isHUidActive"));
  return getEntry(huid) != nullptr;
}

int CConnectionTableMgr::addEndPoint(nia_CEndpoint *endpoint, const LUM_CUid &uid) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("addEndPoint"));
  NEB_CScopeLock lock(m_cLock);
  // One connection per UID: a second endpoint is refused before anything changes, and it gets no
  // peer handle from here.
  if (findEntry(uid) != nullptr)
    return ALREADY_CONNECTED;
  int index = findUid(uid);
  // A UID first seen through its connection is never counted as unconnected, so the limit in
  // getHUid does not apply to it.
  if (index < 0) {
    index = m_cUids.add(uid);
    m_cEverConnected.add(true);
  } else if (!m_cEverConnected[index]) {
    // The count drops only at the first connection. A UID that getHUid added as handle 2 raises
    // the count to 1; connecting brings it to 0, and a later reconnect finds true here and leaves
    // it at 0.
    m_cEverConnected[index] = true;
    --m_iUnconnectedUids;
  }
  LUM_VREN_HUid huid = static_cast<LUM_VREN_HUid>(index);
  m_cEntries.add(new CConnectionTableEntry(huid, uid, endpoint));
  endpoint->setPeerHandle(huid);
  return 0;
}

int CConnectionTableMgr::removeEndPoint(nia_CEndpoint *endpoint) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("removeEndPoint"));
  NEB_CScopeLock lock(m_cLock);
  // The endpoint is read here even when the table does not hold it, so it must still exist when
  // this is called.
  LUM_CString address = remoteText(endpoint);
  kReport.info(NIA_TRACE_OPERATIONS, _T("removeEndPoint"), LUM_CString(_T("removing EP ")) + address);
  CConnectionTableEntry *entry = getEntry(endpoint);
  if (entry == nullptr) {
    kReport.info(NIA_TRACE_OPERATIONS, _T("removeEndPoint"), LUM_CString(_T("did not find EP ")) + address);
    return NOT_FOUND;
  }
  // Only the entry goes. The UID keeps its place in m_cUids, so getUID still answers for the
  // handle after the peer has left.
  m_cEntries.removeObject(entry, true);
  return 0;
}

namespace {
// An endpoint taken from the table for one send, written to after the table's lock is
// released.
class SenderHold {
public:
  // Must be made while the table's lock is held, so that addSender is called on an endpoint that
  // is still in the table.
  explicit SenderHold(nia_CEndpoint *endpoint) : m_endpoint(endpoint) { m_endpoint->addSender(); }
  ~SenderHold() {
    if (m_endpoint != nullptr)
      m_endpoint->releaseSender();
  }
  // The source is emptied so that each addSender is matched by one releaseSender, even when a
  // vector moves its elements.
  SenderHold(SenderHold &&other) noexcept : m_endpoint(other.m_endpoint) { other.m_endpoint = nullptr; }
  SenderHold(const SenderHold &) = delete;
  SenderHold &operator=(const SenderHold &) = delete;
  SenderHold &operator=(SenderHold &&) = delete;
  nia_CEndpoint *operator->() const { return m_endpoint; }

private:
  nia_CEndpoint *m_endpoint;
};
} // namespace

int CConnectionTableMgr::sendMsg(LUM_VREN_HUid huid, LUM_CMessage &message) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("sendMsg"));
  // Declared outside the locked block so that the hold lasts until sendDataMsg has returned; a
  // pointer is used because the endpoint is not known until the lookup.
  std::unique_ptr<SenderHold> endpoint;
  {
    NEB_CScopeLock lock(m_cLock);
    CConnectionTableEntry *entry = getEntry(huid);
    if (entry == nullptr)
      return NOT_FOUND;
    endpoint = std::make_unique<SenderHold>(entry->m_pEndpoint);
  }
  // A peer that stalls holds up only the senders to it, never the table.
  return (*endpoint)->sendDataMsg(message);
}

// Peers that can take the message now get it first, so a stalled one delays only itself
// and the senders to it.
int CConnectionTableMgr::broadcastMsg(LUM_CMessage &message) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_TABLE_BROADCAST, _T("broadcastMsg"));
  std::vector<SenderHold> endpoints;
  {
    NEB_CScopeLock lock(m_cLock);
    endpoints.reserve(static_cast<size_t>(m_cEntries.count()));
    for (int i = 0; i < m_cEntries.count(); ++i)
      endpoints.emplace_back(static_cast<CConnectionTableEntry *>(m_cEntries.at(i))->m_pEndpoint);
  }
  // These point into endpoints, which must not grow or shrink from here on.
  std::vector<SenderHold *> later;
  int result = 0;
  auto sendCopy = [&](SenderHold &endpoint) {
    // Each peer gets its own copy, so a change that one send makes to the message cannot reach the
    // next peer.
    LUM_CMessage copy(message);
    int sent = endpoint->sendDataMsg(copy);
    // A failure does not stop the broadcast; the last one is returned. If the sends give 0, 5, 0
    // the result is 5. With no peers it is 0.
    if (sent != 0)
      result = sent;
  };
  // With A and C ready and B not, the order of sending is A, C, B.
  for (SenderHold &endpoint : endpoints) {
    if (endpoint->isReadyToSend())
      sendCopy(endpoint);
    else
      later.push_back(&endpoint);
  }
  for (SenderHold *endpoint : later)
    sendCopy(*endpoint);
  return result;
}

bool CConnectionTableMgr::isUCAKnownAbout(const nia_CUCA &address) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("isUCAKnownAbout"));
  NEB_CScopeLock lock(m_cLock);
  bool known = false;
  for (int i = 0; i < m_cEntries.count() && !known; ++i) {
    CConnectionTableEntry *entry = static_cast<CConnectionTableEntry *>(m_cEntries.at(i));
    known = entry->m_pEndpoint->getPeerConnectAddress().sameConnectAddress(address);
  }
  // The check avoids building the text when nobody traces.
  if (VREN_CReporter::tracing(NIA_TRACE_OPERATIONS))
    kReport.info(NIA_TRACE_OPERATIONS, _T("isUCAKnownAbout"),
                 LUM_CString(_T("Returning known about retval: ")) + (known ? 1 : 0));
  return known;
}

#ifdef MARVANE_HANDHELD
bool CConnectionTableMgr::isUIDKnownAbout(const LUM_CUid &uid) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("isUIDKnownAbout"));
  NEB_CScopeLock lock(m_cLock);
  return findEntry(uid) != nullptr;
}
#endif

// On NOT_FOUND the caller's endpoint variable is left as it was. A UID that has a handle but no
// connection is not found either.
int CConnectionTableMgr::getEndpoint(const LUM_CUid &uid, nia_CEndpoint *&endpoint) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("getEndpoint( LUM_CUid )"));
  NEB_CScopeLock lock(m_cLock);
  CConnectionTableEntry *entry = findEntry(uid);
  if (entry == nullptr)
    return NOT_FOUND;
  endpoint = entry->m_pEndpoint;
  return 0;
}

int CConnectionTableMgr::getEndpoint(LUM_VREN_HUid huid, nia_CEndpoint *&endpoint) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("getEndpoint( LUM_VREN_HUid )"));
  NEB_CScopeLock lock(m_cLock);
  CConnectionTableEntry *entry = getEntry(huid);
  if (entry == nullptr)
    return NOT_FOUND;
  endpoint = entry->m_pEndpoint;
  return 0;
}

int CConnectionTableMgr::getPeerIPAddr(LUM_VREN_HUid huid, LUM_CString &address) {
  VREN_COperationTrace trace(kReport, NIA_TRACE_OPERATIONS, _T("getPeerIPAddr"));
  NEB_CScopeLock lock(m_cLock);
  // Cleared first, so both failures leave an empty address and not the caller's old text.
  address = _T("");
  nia_CEndpoint *endpoint = nullptr;
  if (getEndpoint(huid, endpoint) != 0)
    return NOT_FOUND;
  const nia_TIPAddress *ip = endpoint->getPeerConnectAddress().getIPAddress();
  if (ip == nullptr)
    return NO_IP_ADDRESS;
  address = ip->m_szIPAddr;
  return 0;
}

// Replaces the text with a count line and one block for each connected peer; UIDs without a
// connection are not listed.
void CConnectionTableMgr::dumpTable(LUM_CString &text) {
  NEB_CScopeLock lock(m_cLock);
  text = LUM_CString(_T("Connection table entries = ")) + m_cEntries.count() + _T("\n");
  for (int i = 0; i < m_cEntries.count(); ++i) {
    CConnectionTableEntry *entry = static_cast<CConnectionTableEntry *>(m_cEntries.at(i));
    const LUM_CString &uidText = entry->m_cUid;
    text += LUM_CString(_T("HUID = ")) + static_cast<unsigned int>(entry->m_uHUid) + _T("\n\tUID = ") + uidText +
            _T("\n\tRemote = ") + remoteText(entry->m_pEndpoint) + _T("\n");
  }
}

int CConnectionTableMgr::setPeerAuthenticated(LUM_VREN_HUid huid, bool authenticated) {
  NEB_CScopeLock lock(m_cLock);
  CConnectionTableEntry *entry = getEntry(huid);
  if (entry == nullptr)
    return NOT_FOUND;
  // The mark is set on the endpoint; the table keeps none for the handle or UID.
  entry->m_pEndpoint->setPeerAuthenticated(authenticated);
  return 0;
}

bool CConnectionTableMgr::isPeerSecure(LUM_VREN_HUid huid) {
  NEB_CScopeLock lock(m_cLock);
  CConnectionTableEntry *entry = getEntry(huid);
  return entry != nullptr && entry->m_pEndpoint->isPeerSecure();
}

int CConnectionTableMgr::closeConnection(LUM_VREN_HUid huid) {
  NEB_CScopeLock lock(m_cLock);
  CConnectionTableEntry *entry = getEntry(huid);
  if (entry == nullptr)
    return NOT_FOUND;
  // Closed twice before it ended: remembered once.
  forgetClosedOnPurpose(entry->m_pEndpoint);
  // Recorded before close, so that code handling the end of the connection can already find the
  // mark. The entry itself stays until removeEndPoint.
  m_cClosedOnPurpose.push_back(entry->m_pEndpoint);
  entry->m_pEndpoint->close(false);
  return 0;
}

// Tells whether closeConnection was called for this endpoint and clears the mark, so a second call
// returns false. Pointers are only compared, not followed.
bool CConnectionTableMgr::forgetClosedOnPurpose(nia_CEndpoint *endpoint) {
  NEB_CScopeLock lock(m_cLock);
  auto found = std::find(m_cClosedOnPurpose.begin(), m_cClosedOnPurpose.end(), endpoint);
  if (found == m_cClosedOnPurpose.end())
    return false;
  m_cClosedOnPurpose.erase(found);
  return true;
}

// The lock taken here ends on return. A caller that uses the entry must therefore hold m_cLock
// around the call; isHUidActive need not, as it only tests for null.
CConnectionTableEntry *CConnectionTableMgr::getEntry(LUM_VREN_HUid huid) {
  NEB_CScopeLock lock(m_cLock);
  for (int i = 0; i < m_cEntries.count(); ++i) {
    CConnectionTableEntry *entry = static_cast<CConnectionTableEntry *>(m_cEntries.at(i));
    if (entry->m_uHUid == huid)
      return entry;
  }
  return nullptr;
}

CConnectionTableEntry *CConnectionTableMgr::getEntry(nia_CEndpoint *endpoint) {
  NEB_CScopeLock lock(m_cLock);
  for (int i = 0; i < m_cEntries.count(); ++i) {
    CConnectionTableEntry *entry = static_cast<CConnectionTableEntry *>(m_cEntries.at(i));
    if (entry->m_pEndpoint == endpoint)
      return entry;
  }
  return nullptr;
}

// The pointer is only compared with those in the table, so the endpoint itself is not read.
bool CConnectionTableMgr::isEndpointKnown(nia_CEndpoint *endpoint) { return getEntry(endpoint) != nullptr; }

int CConnectionTableMgr::getNumberOfEntries() {
  NEB_CScopeLock lock(m_cLock);
  return m_cEntries.count();
}

// Counts UIDs with and without a connection, so it can exceed getNumberOfEntries and does not fall
// when a peer leaves.
int CConnectionTableMgr::getNumberOfUids() {
  NEB_CScopeLock lock(m_cLock);
  return m_cUids.getNumberOfElements();
}
