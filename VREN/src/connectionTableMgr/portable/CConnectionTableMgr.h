// The one table of live peer connections: maps each connected peer's UID to its endpoint
// and hands out HUIDs, the handles by which services name peers. A UID keeps its HUID for
// the life of the process, so a peer that reconnects has the same handle.
//
// Lock order: the table's lock before an endpoint's send lock. Sends take the endpoint
// from the table under its lock and write after releasing it (the endpoint waits for such
// senders before it goes), so a peer that stops reading holds up only the senders to it.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CMessage.h"
#include "LUM_CObjectList.h"
#include "LUM_CString.h"
#include "LUM_CUid.h"
#include "LUM_VREN_Defs.h"
#include "NEB_CMutex.h"
#include "VREN_InternalResults.h"
#include "VREN_IConnectionTable.h"
#include "nia_CUCA.h"

#include <vector>

class nia_CEndpoint;
class CConnectionTableEntry;

class CConnectionTableMgr : public VREN_IConnectionTable {
public:
  enum {
    NOT_FOUND = LUM_VREN_UNKNOWN_HUID,
    ALREADY_CONNECTED = VREN_UID_ALREADY_CONNECTED,
    NO_IP_ADDRESS = LUM_VREN_NO_PEER_ADDRESS,
    TOO_MANY_PEERS = LUM_VREN_TOO_MANY_PEERS
  };
  // UIDs asked about that never connected are kept up to this many; past it only UIDs
  // that complete a session get a handle.
  static const int MAX_UNCONNECTED_UIDS = 4096;

  static CConnectionTableMgr *getInstance();
  static void destroyInstance(CConnectionTableMgr *table);

  void lock() { m_cLock.get(); }
  void unlock() { m_cLock.release(); }

  int getUID(LUM_VREN_HUid huid, LUM_CUid &uid);
  int getHUid(const LUM_CUid &uid, LUM_VREN_HUid &huid);
  bool isHUidActive(LUM_VREN_HUid huid) override;
  int addEndPoint(nia_CEndpoint *endpoint, const LUM_CUid &uid);
  int removeEndPoint(nia_CEndpoint *endpoint);
  int sendMsg(LUM_VREN_HUid huid, LUM_CMessage &message) override;
  int broadcastMsg(LUM_CMessage &message) override;
  bool isUCAKnownAbout(const nia_CUCA &address);
#ifdef MARVANE_HANDHELD
  bool isUIDKnownAbout(const LUM_CUid &uid);
#endif
  int getEndpoint(const LUM_CUid &uid, nia_CEndpoint *&endpoint);
  int getEndpoint(LUM_VREN_HUid huid, nia_CEndpoint *&endpoint);
  int getPeerIPAddr(LUM_VREN_HUid huid, LUM_CString &address);
  void dumpTable(LUM_CString &text);
  int setPeerAuthenticated(LUM_VREN_HUid huid, bool authenticated);
  bool isPeerSecure(LUM_VREN_HUid huid);
  int closeConnection(LUM_VREN_HUid huid);
  // Whether the connection was ended through closeConnection; forgets it. Such an end is
  // final: no other connection to that peer takes over.
  bool forgetClosedOnPurpose(nia_CEndpoint *endpoint);
  CConnectionTableEntry *getEntry(LUM_VREN_HUid huid);
  CConnectionTableEntry *getEntry(nia_CEndpoint *endpoint);
  bool isEndpointKnown(nia_CEndpoint *endpoint);
  int getNumberOfEntries();
  int getNumberOfUids();
  // The local device's UID (HUID 0xFFFFFFFF): the table's whole context, given by the
  // session manager that makes it.
  void setLocalUid(const LUM_CUid &uid);

private:
  CConnectionTableMgr();
  virtual ~CConnectionTableMgr();
  CConnectionTableMgr(const CConnectionTableMgr &) = delete;
  CConnectionTableMgr &operator=(const CConnectionTableMgr &) = delete;

  // Index of the UID in the array, or -1.
  int findUid(const LUM_CUid &uid);
  CConnectionTableEntry *findEntry(const LUM_CUid &uid);
  LUM_CUid localUid();

  LUM_CObjectList m_cEntries;
  NEB_CMutex m_cLock;
  LUM_CArray<LUM_CUid> m_cUids;
  // Of the UIDs in the array, how many were ever entered with a connection.
  LUM_CArray<bool> m_cEverConnected;
  int m_iUnconnectedUids;
  LUM_CUid m_cLocalUid;
  std::vector<nia_CEndpoint *> m_cClosedOnPurpose;

  static CConnectionTableMgr *m_pcInstance;
};
