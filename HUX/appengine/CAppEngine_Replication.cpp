// Database replication: starting one with users and the saved database list, the state of the
// running replication, the service's requests and progress in the replication pagers, the
// database picker and the clock question of a running replication.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CPagerManager.h"
#include "CfrmDBPicker.h"
#include "CfrmMain.h"
#include "GSI_Records.h"
#include "GUI_Utils.h"
#include "NEB_CClockSyncDlg.h"
#include "resource.h"

#include <afxdisp.h>

#include <memory>

namespace {

// The pager id under which the clock question closes the replication pagers. Progress updates take
// their id from the record instead.
constexpr int kReplicationId = 0;

CString joinedNames(const CList<CString, LPCTSTR> &names) {
  CString joined;
  for (POSITION at = names.GetHeadPosition(); at != nullptr;) {
    // The separator is added only once there is text before it: "A" and "B" give "A, B", and an
    // empty list gives an empty string.
    if (!joined.IsEmpty())
      joined += ", ";
    joined += mutableList(names).GetNext(at);
  }
  return joined;
}

UINT replicationErrorText(int result) {
  // These codes have the top bit set and are negative as int, so the value is compared as
  // unsigned. 0x8004041A and 0x8004041C are not listed because showReplicationStartError handles
  // them first, with the names they come with.
  switch (unsigned(result)) {
  case 0x8004041Bu:
    return IDS_NORS_ALREADY_RUNNING;
  case 0x8004041Du:
    return IDS_NORS_NOT_FOUND;
  case 0x8004041Eu:
    return IDS_NORS_NO_USERS;
  case 0x8004041Fu:
    return IDS_NORS_BAD_DIRECTION;
  case 0x80040420u:
    return IDS_NORS_NO_NOTES_NAME;
  case 0x80040421u:
    return IDS_NORS_BAD_TIME;
  default:
    return IDS_NORS_ERROR;
  }
}

// The status line of each progress code that only sets a text (0 for codes that do more).
UINT replicationStatusText(int code) {
  // The position is the progress code, so a zero must stay where it is or each later text moves to
  // the wrong code. Code 8, for example, gives IDS_NORS_SENDING. Codes 22, 23 and 25 have a text
  // here and also fill the progress bar in onNORSUpdate.
  static const UINT texts[] = {0,
                               IDS_ACCEPTED,
                               0,
                               0,
                               0,
                               0,
                               IDS_NORS_MISSING_REPLICA,
                               0,
                               IDS_NORS_SENDING,
                               IDS_NORS_RECEIVING,
                               IDS_NORS_EXTRACTING,
                               IDS_COMPRESSING,
                               IDS_DECOMPRESSING,
                               IDS_NORS_REPLICATING,
                               IDS_NORS_SENT,
                               IDS_NORS_SENT,
                               IDS_NORS_RECEIVED,
                               IDS_NORS_EXTRACTED,
                               IDS_NORS_COMPRESSED,
                               IDS_NORS_DECOMPRESSED,
                               IDS_NORS_COMPLETE,
                               0,
                               IDS_NORS_NOTHING_TO_SEND,
                               IDS_NORS_NOTHING_TO_RECEIVE,
                               0,
                               IDS_NORS_TRANSFER_COMPLETE,
                               IDS_NORS_EXTRACTION_ERROR,
                               IDS_NORS_COMPRESSION_ERROR,
                               IDS_NORS_DECOMPRESSION_ERROR,
                               IDS_NORS_REPLICATION_ERROR,
                               IDS_NORS_ACL_ERROR,
                               IDS_IN_USE_OR_NO_SPACE,
                               IDS_IN_USE_OR_NO_SPACE,
                               0,
                               IDS_PEER_ERROR};
  // The table has 35 entries, so codes 35 to 39, which onNORSUpdate accepts, give 0 here and set
  // no text.
  return code >= 0 && code < int(sizeof texts / sizeof texts[0]) ? texts[code] : 0;
}

// The codes after which the end of the replication keeps the old cutoff time.
bool disarmsCutoff(int code) {
  // Codes 14 and 15 show the same text, but only 15 is in this list. One such code is enough: the
  // cutoff stays as it was unless code 0 or a new request arms the update again.
  switch (code) {
  case 2: case 3: case 4: case 5: case 6: case 7: case 15: case 21: case 26: case 27: case 28: case 29: case 30:
  case 31: case 32: case 33: case 34: case 35:
    return true;
  default:
    return false;
  }
}

} // namespace

bool CAppEngine::isNORSAvailable() { return m_pGSI != nullptr && m_pGSI->isNORSAvailable(); }

void CAppEngine::getNORSModeText(CString &text, int mode) {
  // Any mode other than 1 and 2, the default 0 included, reads as both directions.
  text = engineString(mode == 1 ? IDS_MODE_SEND : mode == 2 ? IDS_MODE_RECEIVE : IDS_MODE_SEND_RECEIVE);
}

void CAppEngine::formatReplicationSummary(CString &text, double dateValue, double timeValue, BOOL since) {
  // The day comes from the first value and the clock time from the second; the other half of each
  // is ignored. With since set, the result is placed inside a longer phrase.
  text = COleDateTime(dateValue).Format(VAR_DATEVALUEONLY) + " " + COleDateTime(timeValue).Format(VAR_TIMEVALUEONLY);
  if (since)
    text = engineFormat(IDS_NORS_SINCE, {text});
}

int CAppEngine::checkNotesDatabase(const NEB_CDBInfo &database, char &found) {
  // Cleared first, so that the caller reads a defined value even when there is no service to ask.
  found = 0;
  return m_pGSI != nullptr ? int(m_pGSI->checkNotesDatabase(database, found)) : 0;
}

// Saves the given databases as the stored list, which openDBPicker loads into a new picker and
// startReplication sends to the service.
void CAppEngine::notifyCalendarViewer(const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases) {
  if (m_pDBListStore != nullptr)
    m_pDBListStore->saveDatabaseList(databases);
}

void CAppEngine::closeDBPicker(HWND window, int x, int y, int width, int height) {
  // The window leaves the engine's list of open windows, and its last place and size are kept for
  // the next openDBPicker.
  removeOpenWindow(window);
  if (m_pPreferences != nullptr) {
    m_pPreferences->setDBPickerPos(x, y);
    m_pPreferences->setDBPickerSize(width, height);
  }
}

// Asks the service for the title of the database at this path; without a service the caller's text
// stays as it was.
void CAppEngine::getNotesUserName(const CString &path, CString &title) {
  if (m_pGSI != nullptr)
    m_pGSI->getNotesDatabaseTitle(path, title);
}

// There is one picker at a time. getInstance reports through created whether it had to make a new
// one, and that decides between adding users and a full setup. The result is 0 on each path.
int CAppEngine::openDBPicker(const CUserInfoList &users) {
  bool created = false;
  CfrmDBPicker *picker = CfrmDBPicker::getInstance(m_pScheme, created);
  if (picker == nullptr)
    return 0;
  // An open picker keeps its databases and its place; it only gains the users and is restored if
  // it was minimized.
  if (!created) {
    picker->addUsers(users);
    picker->ShowWindow(SW_RESTORE);
    return 0;
  }
  picker->create(this, m_pPreferences, m_pGSI);
  // These values hold when there are no preferences to read the last placement from.
  int x = 0, y = 0, width = 640, height = 330;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getDBPickerPos(x, y);
    m_pPreferences->getDBPickerSize(width, height);
  }
  restoreWindowPlacement(picker, x, y, width, height);
  picker->addUsers(users);
  // The handle is registered here, so create must have run before; closeDBPicker removes it again.
  addOpenWindow(engineString(IDS_NORS_PICKER_TITLE), picker->GetSafeHwnd());
  keepWindowOnScreen(picker);
  if (m_pDBListStore != nullptr) {
    CList<NEB_CDBInfo, const NEB_CDBInfo &> saved;
    m_pDBListStore->getDatabaseList(saved);
    picker->setDatabases(saved);
  }
  // Handles whatever is already queued for this thread before the picker appears. Handlers of
  // other windows, the engine's included, can therefore run inside this call.
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  picker->ShowWindow(SW_SHOW);
  return 0;
}

void CAppEngine::startReplication(const CUserInfoList &users) {
  // A second start is ignored before the lists below are touched, because the running replication
  // still shows them when its code 0 arrives.
  if (m_bReplicationInProgress != 0)
    return;
  // Kept as members beyond this call: onNORSUpdate passes both lists to the status pager.
  m_replicationUsers.RemoveAll();
  m_replicationDatabases.RemoveAll();
  // Only the name and the id are copied; the other fields of each entry keep their defaults.
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = mutableList(users).GetNext(at);
    CUserInfo entry;
    entry.m_strName = user.m_strName;
    entry.m_nUserId = user.m_nUserId;
    m_replicationUsers.AddTail(entry);
  }
  CList<UINT, UINT> ids;
  userIdsFromList(m_replicationUsers, ids);
  if (m_pDBListStore != nullptr)
    m_pDBListStore->getDatabaseList(m_replicationDatabases);
  // With no users or no saved databases nothing is started and no message appears. The running
  // flag has not been set yet, so a later start is not blocked.
  if (m_replicationUsers.IsEmpty() || m_replicationDatabases.IsEmpty())
    return;
  // Taken before the service is called, since this moment may become the next cutoff. Changes made
  // while the replication runs are then newer than that cutoff.
  m_replicationStart = LUM_CTime::GetCurrentTime();
  LUM_CTime cutoff = m_pPreferences != nullptr ? m_pPreferences->getNorsCutoffTime() : LUM_CTime::GetCurrentTime();
  int mode = m_pPreferences != nullptr ? m_pPreferences->getNORS_ModeSetting() : 0;
  CList<CString, LPCTSTR> missing, duplicates;
  // Without a service the result is the general failure code E_FAIL, which ends up as the plain
  // IDS_NORS_ERROR text.
  int result = m_pGSI != nullptr
                   ? m_pGSI->startReplication(ids, m_replicationDatabases, mode, cutoff, missing, duplicates)
                   : int(0x80004005u);
  if (m_pGSI != nullptr && result == 0) {
    // Set only after the service accepted the start; updateNorsCutoffTime clears it when the
    // replication ends. A refused start goes on to the error pager and leaves the flag clear.
    m_bReplicationInProgress = 1;
    if (m_pMainWnd != nullptr)
      m_pMainWnd->updateReplicationButton();
    return;
  }
  showReplicationStartError(result, missing, duplicates);
}

void CAppEngine::showReplicationStartError(int result, const CList<CString, LPCTSTR> &missing,
                                           const CList<CString, LPCTSTR> &duplicates) {
  if (m_pPagerManager == nullptr)
    return;
  CString text;
  // These two results come with name lists, and the text depends on which of them are filled.
  // Missing names A and B with no duplicates give IDS_NORS_MISSING with "A, B"; if both lists are
  // empty, a general text with the application's name is used.
  if (unsigned(result) == 0x8004041Au || unsigned(result) == 0x8004041Cu) {
    if (!missing.IsEmpty() && !duplicates.IsEmpty())
      text = engineFormat(IDS_NORS_MISSING_AND_DUPLICATES, {joinedNames(missing), joinedNames(duplicates)});
    else if (!missing.IsEmpty())
      text = engineFormat(IDS_NORS_MISSING, {joinedNames(missing)});
    else if (!duplicates.IsEmpty())
      text = engineFormat(IDS_NORS_DUPLICATES, {joinedNames(duplicates)});
    else
      text = engineFormat(IDS_NORS_START_FAILED, {engineFullAppName()});
  } else {
    text = engineString(replicationErrorText(result));
  }
  m_pPagerManager->showError(engineString(IDS_NORS_ERROR_CAPTION), text);
}

// A peer asks to replicate with this machine. The flag that blocks other starts is set only
// when the request is shown: a request dropped for an unknown sender never ends, and would
// otherwise keep every later replication from starting.
void CAppEngine::onNORSRequest(CNORSRequestRecord *record) {
  // Takes ownership at once, so the record is freed on each way out, also when the sender is
  // unknown.
  std::unique_ptr<CNORSRequestRecord> owned(record);
  if (record == nullptr)
    return;
  CString name;
  if (!knownSender(record->m_hPeer, name))
    return;
  m_bReplicationInProgress = 1;
  // For a peer's request the time of its arrival counts as the start, which updateNorsCutoffTime
  // may store later.
  m_replicationStart = LUM_CTime::GetCurrentTime();
  if (m_pMainWnd != nullptr)
    m_pMainWnd->updateReplicationButton();
  // This field of the record decides whether the end of the replication may move the cutoff: zero
  // leaves it alone. For a replication started here, code 0 arms the same flag.
  m_nNorsCutoffUpdate = record->m_noText;
  m_pPagerManager->showReplicationRequest(record->m_wReserved, int(record->m_hPeer), name, record->m_nMode,
                                          record->m_databases, record->m_nValue);
}

void CAppEngine::onNORSUpdate(CNORSUpdateRecord *record) {
  std::unique_ptr<CNORSUpdateRecord> owned(record);
  // 39 is the highest code handled below. A code outside the range is dropped before it can change
  // the cutoff flag.
  if (record == nullptr || m_pPagerManager == nullptr || record->m_nCode < 0 || record->m_nCode > 39)
    return;
  const EPagerKind kind = EPagerKind(3);
  const UINT id = record->m_hPeer;
  const int row = record->m_nValue;
  const int code = record->m_nCode;
  // Done ahead of the switch and remembered until the end. If code 0 sets the flag and code 29
  // clears it, the closing code 39 finds it clear and the cutoff stays.
  if (disarmsCutoff(code))
    m_nNorsCutoffUpdate = 0;
  UINT text = replicationStatusText(code);
  if (text != 0)
    m_pPagerManager->setItemStatusText(kind, id, row, engineString(text));
  switch (code) {
  // Our own replication is under way: the cutoff update is armed, and the pager must be shown
  // before its header text can be set.
  case 0:
    m_nNorsCutoffUpdate = 1;
    m_pPagerManager->showReplicationStatus(id, m_replicationUsers, m_replicationDatabases);
    m_pPagerManager->setPagerHeaderText(kind, id, engineString(IDS_NORS_WAITING));
    break;
  case 2:
    m_pPagerManager->showDenied(kind, id);
    break;
  case 3:
    m_pPagerManager->showTimedOut(kind, id);
    break;
  case 4:
    m_pPagerManager->showNoReplicaFound(int(id), row);
    break;
  case 5:
    m_pPagerManager->showReplicationBusy(int(id), row);
    break;
  case 7:
    m_pPagerManager->showTimeMisalignment(int(id), row);
    break;
  case 21:
    m_pPagerManager->setPagerState(kind, id, 1);
    break;
  // Nothing to send, nothing to receive and a finished transfer all leave a full bar; the text was
  // already set above.
  case 22:
  case 23:
  case 25:
    m_pPagerManager->setItemProgressPos(kind, id, row, 100);
    break;
  // The only code whose bar position comes from the record.
  case 24:
    m_pPagerManager->setItemProgressPos(kind, id, row, record->m_nThirdValue);
    break;
  case 33:
    m_pPagerManager->showConnectionLost(kind, id);
    break;
  case 35:
    m_pPagerManager->setPagerValue(kind, id, UINT(row));
    break;
  case 36:
    m_pPagerManager->getReplicationItem(int(id));
    break;
  case 37:
    m_pPagerManager->completeItem(kind, id, row);
    break;
  case 38:
    m_pPagerManager->completeItemWithErrors(kind, id, row);
    break;
  // The end of the replication. The statistics go in before the pager is finished, and the 0 lets
  // the flag collected so far decide whether the cutoff moves.
  case 39:
    m_pPagerManager->setReplicationStatistics(int(id), record->m_statistics);
    m_pPagerManager->finishPager(kind, id);
    updateNorsCutoffTime(0);
    break;
  default:
    break;
  }
}

// Ends the replication on this side. A force of 1 ends it without moving the cutoff, as after a
// cancel; otherwise the armed flag and the user's setting must both agree.
void CAppEngine::updateNorsCutoffTime(int force) {
  LUM_CTime now = LUM_CTime::GetCurrentTime();
  m_bReplicationInProgress = 0;
  if (force == 1)
    m_nNorsCutoffUpdate = 0;
  if (m_nNorsCutoffUpdate != 0) {
    // Used up by this end, even if the setting forbids the change, so a second call cannot move
    // the cutoff again.
    m_nNorsCutoffUpdate = 0;
    if (m_pPreferences != nullptr && m_pPreferences->getNORSAutoUpdateCutoffTime()) {
      bool running = m_pGSI != nullptr && m_pGSI->isNORSTransactionRunning();
      // While the service still reports a running transaction the cutoff becomes the present
      // moment, otherwise the recorded start. A run from 10:00 to 10:20 that is over by now stores
      // 10:00.
      m_pPreferences->setNorsCutoffTime(running ? now : m_replicationStart);
    }
  }
  if (m_pMainWnd != nullptr)
    m_pMainWnd->updateReplicationButton();
}

// The clock dialog deletes itself once answered, before its answer reaches the engine: it is
// closed only while its window still belongs to it.
namespace {
// The dialog pointer may refer to freed memory, so it is only compared, never followed. The handle
// is looked up in MFC's permanent map, which also rules out a handle that Windows has since given
// to another window.
bool clockSyncDialogAlive(NEB_CClockSyncDlg *dialog, HWND window) {
  return dialog != nullptr && window != nullptr && ::IsWindow(window) && CWnd::FromHandlePermanent(window) == dialog;
}
// Both values are passed by reference and end up null, whether or not there was still a window to
// destroy.
void closeClockSyncDialog(NEB_CClockSyncDlg *&dialog, HWND &window) {
  if (clockSyncDialogAlive(dialog, window))
    dialog->DestroyWindow();
  dialog = nullptr;
  window = nullptr;
}
} // namespace

// The peer's clock differs from ours: the progress pagers give way to the countdown dialog,
// which answers with one of the two rows below.
void CAppEngine::onClockSyncPrompt(WPARAM countdown) {
  if (m_pPagerManager != nullptr)
    m_pPagerManager->closePagersFor(EPagerKind(3), kReplicationId);
  // A question still open from before is removed, so that only one is on screen.
  closeClockSyncDialog(m_pClockSyncDlg, m_hClockSyncDlg);
  m_pClockSyncDlg = new NEB_CClockSyncDlg(m_hWnd, countdown, nullptr);
  // On failure the window handle is still null from the close above, so the later checks see no
  // dialog.
  if (!m_pClockSyncDlg->Create(645, this)) {
    delete m_pClockSyncDlg;
    m_pClockSyncDlg = nullptr;
    return;
  }
  // Stored separately because the alive check must not ask the dialog object itself for its
  // handle.
  m_hClockSyncDlg = m_pClockSyncDlg->GetSafeHwnd();
  m_pClockSyncDlg->CenterWindow();
  m_pClockSyncDlg->ShowWindow(SW_SHOW);
}

void CAppEngine::endClockSync(bool proceed) {
  // The dialog ended itself after it posted its answer; a newer question may be open already.
  if (!clockSyncDialogAlive(m_pClockSyncDlg, m_hClockSyncDlg)) {
    m_pClockSyncDlg = nullptr;
    m_hClockSyncDlg = nullptr;
  }
  // Going on keeps the replication marked as running; its end comes later as code 39.
  if (proceed) {
    if (m_pGSI != nullptr)
      m_pGSI->proceedNORSClockSync();
    return;
  }
  if (m_pGSI != nullptr)
    m_pGSI->cancelNORSTransaction();
  // The cancelled run must not move the cutoff, hence the 1; the call also allows new starts and
  // refreshes the main window's button.
  updateNorsCutoffTime(1);
}

void CAppEngine::destroyReplicationState() {
  // The dialog is closed before the transaction is cancelled. The running flag and the cutoff are
  // left as they are.
  closeClockSyncDialog(m_pClockSyncDlg, m_hClockSyncDlg);
  if (m_pGSI != nullptr)
    m_pGSI->cancelNORSTransaction();
}
