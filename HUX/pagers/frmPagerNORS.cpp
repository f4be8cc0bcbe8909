// The replication pager: the peer's request, the rows of the running replication and the
// transaction log written at its end.
#include "CfrmPagerNORS.h"

#include "CAppEngine.h"
#include "CAppEngine_Internal.h"
#include "CGSI.h"
#include "CfrmPagerButtonList.h"
#include "CfrmPagerGroupware_Text.h"
#include "GUIUtil.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const int kReplicationKind = 3; // the pager manager's kind of the replication pagers
const TCHAR kLogName[] = TEXT("ReplicationTrans.log");

template <class List> List &walk(const List &list) { return const_cast<List &>(list); }

// The string of a replication status code; 0 for the codes that show a count.
UINT statusString(int code) {
  static const struct {
    int code;
    UINT text;
  } table[] = {{2, 0},  {3, 1},  {4, 2},  {5, 3},  {6, 4},  {7, 5},  {8, 6},  {9, 7},  {10, 8}, {11, 9}, {12, 9},
               {13, 10}, {24, 10}, {15, 11}, {16, 12}, {17, 13}, {18, 14}, {19, 15}, {20, 16}, {21, 17}, {22, 18},
               {23, 19}};
  for (const auto &entry : table)
    if (entry.code == code)
      return IDS_NORS_STATUS_FIRST + entry.text;
  return 0;
}

// A peer's or a database's name as one line of the log: no control character of it may start
// a line of its own.
CString logName(const CString &name) {
  CString out;
  for (int i = 0; i < name.GetLength(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c != 0x7F)
      out += name[i];
  }
  return out;
}
} // namespace

CfrmPagerNORS::CfrmPagerNORS(CGSI *gsi) : CfrmPagerRequest(gsi), m_pGSI(gsi) {
  m_background = RGB(198, 255, 250);
  m_strLogPath = getLogFolder();
  if (m_strLogPath.IsEmpty() || m_strLogPath.Right(1) != TEXT("/"))
    m_strLogPath += TEXT("/");
  m_strLogPath += kLogName;
}

void CfrmPagerNORS::setRequest(int requestKind, const CString &peerText, int peer, const DatabaseList &databases) {
  setTransaction(requestKind, peerText, peer, int(databases.GetCount()));
  m_databases.RemoveAll();
  for (POSITION at = databases.GetHeadPosition(); at != nullptr;)
    m_databases.Add(walk(databases).GetNext(at));
}

void CfrmPagerNORS::setStatistics(const StatisticsList &statistics) {
  m_statistics.RemoveAll();
  for (POSITION at = statistics.GetHeadPosition(); at != nullptr;)
    m_statistics.AddTail(walk(statistics).GetNext(at));
}

void CfrmPagerNORS::showNoReplicaFound(int id) { endItem(id, pagerString(IDS_NORS_STATUS_FIRST + 2)); }
void CfrmPagerNORS::showTimeMisalignment(int id) { endItem(id, pagerString(IDS_NORS_STATUS_FIRST + 6)); }
void CfrmPagerNORS::showBusy(int id) { endItem(id, pagerString(IDS_NORS_STATUS_FIRST + 9)); }

int CfrmPagerNORS::getItem(int peer) {
  for (int i = 0; i < getRowCount(); ++i)
    if (getRow(i)->id == peer)
      return i;
  return -1;
}

void CfrmPagerNORS::updateButtons() {
  traced("updateButtons");
  CfrmPagerButtonList buttons(*this, m_pScheme);
  addRequestButtons(buttons, ID_CANCEL);
  buttons.create();
}

// False for a command the pager leaves to the default handling. Closing deletes the pager:
// nothing of it is used after the engine closed it.
bool CfrmPagerNORS::handleCommand(UINT id) {
  CAppEngine *engine = m_pEngine;
  const UINT key = m_uKey;
  switch (m_nState) {
  case STATE_SENDING:
    cancelReplication(STATE_ENDED);
    return true;
  case STATE_RUNNING:
    cancelReplication(STATE_FINISHED);
    return true;
  case STATE_ENDED:
  case STATE_TIMED_OUT:
  case STATE_FINISHED:
    m_bTransactionActive = 0;
    engine->notifyPagerManager(kReplicationKind, key);
    return true;
  case STATE_ASKED:
    if (id == ID_DECLINE) {
      m_bTransactionActive = 0;
      m_pGSI->replyNORSRequest(1);
      engine->updateNorsCutoffTime(1);
      engine->notifyPagerManager(kReplicationKind, key);
      return true;
    }
    if (id != ID_ACCEPT)
      return false;
    m_pGSI->replyNORSRequest(0);
    addItem(m_strPeer, m_nPeer);
    markItemResponding(m_nPeer);
    m_nState = STATE_RUNNING;
    setMessageText(CString(), -1, TRUE);
    setCaption(pagerString(IDS_NORS_PAGER_STATUS));
    updateButtons();
    return true;
  default:
    return false;
  }
}

// The local user stops the replication: the service is told, the rows end and the daily
// cutoff time is brought up to date.
void CfrmPagerNORS::cancelReplication(int endState) {
  m_bTransactionActive = 0;
  m_pGSI->cancelNORSTransaction();
  m_nState = endState;
  setMessageText(pagerString(IDS_NORS_PAGER_CANCELLED), -1, TRUE);
  if (endState == STATE_ENDED)
    cancelActiveItems();
  else
    endItem(m_nPeer, pagerString(IDS_PAGER_TRANSACTION_CANCELLED));
  updateButtons();
  m_pEngine->updateNorsCutoffTime(1);
}

void CfrmPagerNORS::timeOut() {
  traced("timeOut");
  if (m_pGSI != nullptr) {
    m_pGSI->replyNORSRequest(2);
    if (m_pEngine != nullptr)
      m_pEngine->updateNorsCutoffTime(1);
  }
  showTimedOut(-2);
}

void CfrmPagerNORS::permissionRefused(int id) {
  traced("permissionRefused", CString(std::to_string(id).c_str()));
  if (m_nState == STATE_SENDING || m_nState == STATE_RUNNING) {
    setItemStatusText(id, pagerString(IDS_NORS_PAGER_PERMISSION_ERROR));
  } else if (m_nState == STATE_ASKED) {
    stopCountdown();
    m_nState = STATE_FINISHED;
    setCaption(pagerString(IDS_NORS_PAGER_PERMISSION_ERROR));
    setMessageText(CString(), -1, TRUE);
    updateButtons();
  }
}

// The box of a failed log is a loop of its own: when the manager closes the pager meanwhile
// (the session ends), the pager goes once the box is gone and touches nothing of itself after.
void CfrmPagerNORS::completed() {
  CfrmPagerProgress::completed();
  if (!writeLog()) {
    m_bInOwnDialog = true;
    ::MessageBox(m_hWnd, pagerString(IDS_NORS_PAGER_LOG_FAILED), nullptr, MB_OK);
    m_bInOwnDialog = false;
    if (m_bCloseAfterDialog) {
      DestroyWindow();
      delete this;
      return;
    }
  }
  setDetailText(pagerString(IDS_NORS_PAGER_LOG_LINK), -1, FALSE);
}

bool CfrmPagerNORS::closeAfterOwnDialog() {
  if (!m_bInOwnDialog)
    return false;
  m_bCloseAfterDialog = true;
  ShowWindow(SW_HIDE);
  endOwnedDialogs(IDCANCEL);
  return true;
}

CString CfrmPagerNORS::statusText(int code, int count) {
  const UINT text = statusString(code);
  return text != 0 ? pagerString(text) : CString(std::to_string(count).c_str());
}

CString CfrmPagerNORS::logText(const StatisticsList &statistics) {
  if (statistics.IsEmpty())
    return pagerString(IDS_NORS_LOG_NOTHING);
  CString text;
  auto failure = [](UINT lead, const CString &name, int result) {
    CString reason = statusText(result, result);
    reason.MakeLower();
    return pagerString(lead) + name + pagerString(IDS_NORS_LOG_DUE_TO) + TEXT("'") + reason + TEXT("'.\r\n");
  };
  for (POSITION at = statistics.GetHeadPosition(); at != nullptr;) {
    const CNORSDatabaseStats &database = walk(statistics).GetNext(at);
    const auto &users = database.m_users;
    text += logName(database.m_strName) + TEXT("\r\n");
    for (POSITION u = users.GetHeadPosition(); u != nullptr;) {
      const CNORSUserStats &user = walk(users).GetNext(u);
      const int *values = user.m_aCounters;
      text += engineFormat(pagerString(IDS_NORS_LOG_USER_LINE),
                           {logName(user.m_strName) + TEXT("\r\n"),
                            statusText(values[RECEIVED_STATUS], values[RECEIVED_COUNT]) + TEXT("\r\n"),
                            statusText(values[SENT_STATUS], values[SENT_COUNT]) + TEXT("\r\n\r\n")});
    }
    for (POSITION u = users.GetHeadPosition(); u != nullptr;) {
      const CNORSUserStats &user = walk(users).GetNext(u);
      if (user.m_aCounters[SEND_RESULT] != 1)
        text += failure(IDS_NORS_LOG_NOT_SENT, logName(user.m_strName), user.m_aCounters[SEND_RESULT]);
    }
    for (POSITION u = users.GetHeadPosition(); u != nullptr;) {
      const CNORSUserStats &user = walk(users).GetNext(u);
      if (user.m_aCounters[RECEIVE_RESULT] != 1)
        text += failure(IDS_NORS_LOG_NOT_RECEIVED, logName(user.m_strName), user.m_aCounters[RECEIVE_RESULT]);
    }
    text += TEXT("\r\n");
  }
  return text;
}

// The new log goes to a file of its own in the log folder and replaces the old one only once it
// is complete: a failed write leaves the previous log as it was.
bool CfrmPagerNORS::writeLog() {
  const CString text = logText(m_statistics);
  std::string temporary = std::string(static_cast<LPCTSTR>(m_strLogPath)) + ".XXXXXX";
  const int file = ::mkstemp(&temporary[0]);
  if (file < 0)
    return false;
  ::fchmod(file, 0644);
  const std::string bytes(static_cast<LPCTSTR>(text), size_t(text.GetLength()) + 1); // with the zero byte
  bool written = true;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
    written = n > 0;
    done += written ? size_t(n) : 0;
  }
  written = ::close(file) == 0 && written;
  if (written && std::rename(temporary.c_str(), static_cast<LPCTSTR>(m_strLogPath)) == 0)
    return true;
  ::unlink(temporary.c_str());
  return false;
}

void CfrmPagerNORS::linkClicked(UINT control, const NEB_NMEDITLINK &link) {
  if (control == IDC_DETAIL && link.link == 0)
    postShellOpen(m_strLogPath);
}
