// The pager of one database replication with a peer: the peer's request (Accept, Decline and a
// countdown), the progress rows, and at the end the transaction log with a link that opens it.
#pragma once

#include "CfrmPagerRequest.h"
#include "GSI_Records.h"

class CGSI;

class CfrmPagerNORS : public CfrmPagerRequest {
public:
  enum { ID_ACCEPT = 0, ID_DECLINE = 1, ID_CANCEL = 1, ID_CLOSE = 1 };
  // The places of a user's values in CNORSUserStats::m_aCounters.
  enum { SENT_STATUS = 0, RECEIVED_STATUS = 1, SEND_RESULT = 2, RECEIVE_RESULT = 3, SENT_COUNT = 4, RECEIVED_COUNT = 5 };
  typedef CList<NEB_CDBInfo, const NEB_CDBInfo &> DatabaseList;
  typedef CList<CNORSDatabaseStats, const CNORSDatabaseStats &> StatisticsList;

  explicit CfrmPagerNORS(CGSI *gsi);

  void setRequest(int requestKind, const CString &peerText, int peer, const DatabaseList &databases);
  void setStatistics(const StatisticsList &statistics);
  void clearStatistics() { m_statistics.RemoveAll(); }
  void showNoReplicaFound(int id);
  void showTimeMisalignment(int id);
  void showBusy(int id);
  // The index of the peer's row; -1 without one.
  int getItem(int peer);

  void updateButtons() override;
  void timeOut() override;
  void completed() override;
  void permissionRefused(int id) override;
  bool closeAfterOwnDialog() override;

  const CString &getLogPath() const { return m_strLogPath; }
  INT_PTR getDatabaseCount() const { return m_databases.GetSize(); }
  // The log's text (without its final zero byte) and a status code's text.
  static CString logText(const StatisticsList &statistics);
  static CString statusText(int code, int count);

protected:
  void linkClicked(UINT control, const NEB_NMEDITLINK &link) override;

private:
  bool handleCommand(UINT id) override;
  void cancelReplication(int endState);
  bool writeLog();

  CGSI *m_pGSI;
  CString m_strLogPath;
  CArray<NEB_CDBInfo, const NEB_CDBInfo &> m_databases;
  StatisticsList m_statistics;
  bool m_bInOwnDialog = false;
  bool m_bCloseAfterDialog = false;
};
