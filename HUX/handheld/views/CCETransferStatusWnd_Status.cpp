// The transfer status page as it follows the file transfer and printer sharing services: each
// status of a transfer with one peer or of a print job changes its line; the end of a transaction
// or job lets its lines go after a while.
#include "CCETransferStatusWnd.h"

#include "CEEventRecords.h"
#include "CEMessages.h"
#include "CEResource.h"

#include <algorithm>

namespace {

CString statusText(UINT id) {
  CString loaded;
  loaded.LoadString(id);
  return loaded;
}

// A null text becomes an empty string, so callers can pass optional record fields straight
// through.
CString textOf(const CERecordText &text) { return text.isNull() ? CString() : CString(text.get()); }

} // namespace

void CCETransferStatusWnd::onFileStatus(const CEFtsStatusRecord &record) {
  // FINISH concerns the whole transaction, not one peer, so it is handled before the lookup by
  // transaction and user.
  if (record.eStatus == LUM_FTS_EStatus_FINISH) {
    fileFinishTransaction(record.hTransaction);
    return;
  }
  FileLine *line = fileLine(record.hTransaction, record.hUser);
  if (!line) return;
  const int item = line->item;
  switch (record.eStatus) {
  case LUM_FTS_EStatus_ACCEPT_EMAIL:
    m_list.setItemText(item, statusText(IDS_CE_FTS_QUEUING_EMAIL));
    m_list.setItemSubText(item, statusText(IDS_CE_FTS_TO_USER));
    m_list.setItemStatus(item, statusText(IDS_CE_FTS_PLEASE_WAIT));
    // The flag changes later steps: fileStart then shows the e-mailing text instead of a file
    // name, and fileStep reports the e-mail as saved instead of the transfer as complete.
    line->email = true;
    break;
  case LUM_FTS_EStatus_DENY: finish(item, IDS_CE_FTS_DENIED, false); break;
  case LUM_FTS_EStatus_TIMEOUT: finish(item, IDS_CE_FTS_TIMED_OUT, false); break;
  case LUM_FTS_EStatus_START:
  case LUM_FTS_EStatus_EMAIL_START: fileStart(*line, record); break;
  case LUM_FTS_EStatus_COMPRESSING:
    // The request index counts from 0 and the list from 1, so index 0 shows as file 1. The count
    // includes the file under way. When START follows for the same index, fileStart sets the same
    // number again, so a compressed file is not counted twice.
    m_list.setItemDone(item, record.nRequestIndex + 1);
    begin(item, textOf(record.wszCurrentFilePath), line->direction == 1 ? IDS_CE_FTS_TO_USER : IDS_CE_FTS_FROM_USER,
          IDS_CE_FTS_COMPRESSING);
    break;
  case LUM_FTS_EStatus_PROGRESS: m_list.setItemPercent(item, record.uPercentDone); break;
  case LUM_FTS_EStatus_DECOMPRESSING: m_list.setItemStatus(item, statusText(IDS_CE_FTS_DECOMPRESSING)); break;
  case LUM_FTS_EStatus_FILE_FINISH:
  case LUM_FTS_EStatus_EMAIL_FINISH: fileStep(*line); break;
  case LUM_FTS_EStatus_FILE_EXIST: askOverwrite(record); break;
  case LUM_FTS_EStatus_OVERWRITE_NO: {
    // The count already includes the skipped file. At 3 of 3 nothing follows and the line reads
    // complete; at 2 of 3 it reads skipped until the next file starts.
    const bool last = m_list.getItemDone(item) == m_list.getItemTotal(item);
    m_list.setItemStatus(item, statusText(last ? IDS_CE_FTS_COMPLETE : IDS_CE_FTS_SKIPPED));
    m_list.setItemButtonImage(item, -1);
    line->fileName.Empty();
    break;
  }
  case LUM_FTS_EStatus_OVERWRITE_CANCEL:
  case LUM_FTS_EStatus_PEER_CANCEL: finish(item, IDS_CE_FTS_CANCELLED, true); break;
  case LUM_FTS_EStatus_EMAIL_ERROR: finish(item, IDS_CE_FTS_EMAIL_ERROR, false); break;
  case LUM_FTS_EStatus_CONNECTION_ERROR: finish(item, IDS_CE_FTS_LOST_CONNECTION, false); break;
  case LUM_FTS_EStatus_FILE_ERROR: finish(item, IDS_CE_FTS_TRANSFER_ERROR, false); break;
  case LUM_FTS_EStatus_PEER_ERROR: finish(item, IDS_CE_FTS_REMOTE_ERROR, false); break;
  case LUM_FTS_EStatus_FOLDER_NO_ACCESS: finish(item, IDS_CE_FTS_FOLDER_DENIED, false); break;
  default: break; // ACCEPT, ITEM_COMPLETE
  }
}

void CCETransferStatusWnd::fileStart(FileLine &line, const CEFtsStatusRecord &record) {
  const int item = line.item;
  if (line.email) {
    begin(item, statusText(IDS_CE_FTS_EMAILING), IDS_CE_FTS_TO_USER, 0);
  } else {
    m_list.setItemDone(item, record.nRequestIndex + 1);
    begin(item, textOf(record.wszCurrentFilePath), line.direction == 1 ? IDS_CE_FTS_TO_USER : IDS_CE_FTS_FROM_USER, 0);
  }
  line.fileName = textOf(record.wszCurrentFilePath);
}

// Files this device meant to send that the service could not open at the start: they are left out
// of the offer, and the frame tells their names. The report carries no transaction; it follows the
// start of the one that named them, the newest sending transaction with those paths. Its lines
// end on the failure instead of "Transfer Complete", so that a partial send never reads as a whole.
void CCETransferStatusWnd::onSendFailure(const CEFtsSharedErrorRecord &record) {
  // Only reports about normal transfers are matched against the lines; others change nothing here.
  if (!record.bIsNormalFileTransfer) return;
  std::vector<CString> failed;
  for (const CERecordText &name : record.fileNames) failed.push_back(textOf(name));
  unsigned int hTransaction = 0;
  int count = 0;
  // Lines are appended as transfers start, so the last match is the newest. If transactions 7 and
  // 9 both name a failed path, 9 replaces 7. The count is the number of that line's own paths that
  // failed, not the length of the report.
  for (auto &line : m_fileLines) {
    if (line->direction != 1) continue;
    const auto named = std::count_if(line->files.begin(), line->files.end(), [&](const CString &path) {
      return std::find(failed.begin(), failed.end(), path) != failed.end();
    });
    if (named > 0) hTransaction = line->hTransaction, count = int(named);
  }
  // Without a match hTransaction is still its initial 0, so the marking below must not run.
  if (count == 0) return;
  for (auto &line : m_fileLines)
    if (line->hTransaction == hTransaction) line->failedFiles = count;
}

void CCETransferStatusWnd::fileStep(FileLine &line) {
  const int done = m_list.getItemDone(line.item);
  // With 5 files of which 2 failed, the file counted as 3 is the last to arrive: 3 + 2 reaches 5
  // and the line ends on the error. At 2 the sum is 4, so that file still reads complete. Without
  // failures the test is skipped.
  if (line.failedFiles > 0 && done + line.failedFiles >= m_list.getItemTotal(line.item)) {
    finish(line.item, IDS_CE_FTS_TRANSFER_ERROR, false);
    line.fileName.Empty();
    return;
  }
  m_list.setItemStatus(line.item, statusText(line.email ? IDS_CE_FTS_EMAIL_SAVED : IDS_CE_FTS_COMPLETE));
  m_list.setItemButtonImage(line.item, -1);
  line.fileName.Empty();
}

// Every peer's line of the transaction goes after the list's linger time.
void CCETransferStatusWnd::fileFinishTransaction(unsigned int hTransaction) {
  // Going backwards keeps the remaining indexes right, since an erase shifts only entries already
  // visited. The decrement inside the condition also makes an empty vector end at once.
  for (size_t i = m_fileLines.size(); i-- > 0;) {
    if (m_fileLines[i]->hTransaction != hTransaction) continue;
    // Copied first, because the erase destroys the FileLine that holds it. Once the record is
    // gone, a late status or a cancel tap finds no line, even while the list still shows the item.
    const int item = m_fileLines[i]->item;
    m_fileLines.erase(m_fileLines.begin() + std::ptrdiff_t(i));
    m_list.removeItem(item, TRUE);
  }
}

void CCETransferStatusWnd::askOverwrite(const CEFtsStatusRecord &record) {
  // The query lives on the stack, which works because SendMessage returns only after the parent
  // has handled it. A posted message would leave the parent a dangling pointer, and a receiver
  // that needs the data later must copy it.
  CEOverwriteQueryRecord query;
  query.hTransaction = record.hTransaction;
  query.hUser = record.hUser;
  query.folder = textOf(record.wszOrigFileName);
  query.path = textOf(record.wszCurrentFilePath);
  if (const HWND parent = ::GetParent(m_hWnd)) ::SendMessage(parent, WM_FTS_OVERWRITEQUERY, WPARAM(&query), 0);
}

void CCETransferStatusWnd::onPrintStatus(const CEPssPrintingStatusRecord &record) {
  // As with files, the end of a job is handled apart from the per-line statuses. The record's
  // hTransaction is the handle stored as hJob; a job has one host, so no user is needed to find
  // its line.
  if (record.eStatus == NEB_PSS_EPrintingStatus_FINISH) {
    printFinishJob(record.hTransaction);
    return;
  }
  PrintLine *line = printLine(record.hTransaction);
  if (!line) return;
  const int item = line->item;
  switch (record.eStatus) {
  case NEB_PSS_EPrintingStatus_REQUEST_DENIED: finish(item, IDS_CE_PSS_DENIED, false); break;
  case NEB_PSS_EPrintingStatus_REQUEST_TIMEOUT: finish(item, IDS_CE_PSS_TIMED_OUT, false); break;
  case NEB_PSS_EPrintingStatus_ACL_RESTRICTIONS: finish(item, IDS_CE_PSS_REFUSED, false); break;
  // Status 0 clears the status text, so a "compressing" note does not stay while the file goes
  // out.
  case NEB_PSS_EPrintingStatus_FILE_TRANSFER_STARTED: printStep(*line, textOf(record.pwszFileName), 0, false); break;
  case NEB_PSS_EPrintingStatus_FILE_TRANSFER_PROGRESS: m_list.setItemPercent(item, record.nPercentDone); break;
  case NEB_PSS_EPrintingStatus_FILE_TRANSFERRED: m_list.setItemStatus(item, statusText(IDS_CE_PSS_TRANSFERRED)); break;
  case NEB_PSS_EPrintingStatus_COMPRESSING_FILE:
    printStep(*line, textOf(record.pwszFileName), IDS_CE_PSS_COMPRESSING, true);
    break;
  case NEB_PSS_EPrintingStatus_DECOMPRESSING_FILE:
    m_list.setItemStatus(item, statusText(IDS_CE_PSS_DECOMPRESSING));
    break;
  case NEB_PSS_EPrintingStatus_FILE_ERROR: finish(item, IDS_CE_PSS_FILE_ERROR, false); break;
  case NEB_PSS_EPrintingStatus_PEER_FILE_ERROR: finish(item, IDS_CE_PSS_HOST_FILE_ERROR, false); break;
  case NEB_PSS_EPrintingStatus_CONNECTION_ERROR: finish(item, IDS_CE_PSS_LOST_CONNECTION, false); break;
  // The name comes from the line, where printStep stored it when the file was sent. begin resets
  // the percentage and brings back the cancel mark but leaves the file count alone.
  case NEB_PSS_EPrintingStatus_PRINTING: begin(item, line->fileName, IDS_CE_PSS_PRINTING, 0); break;
  case NEB_PSS_EPrintingStatus_PRINT_COMPLETE:
    m_list.setItemStatus(item, statusText(IDS_CE_PSS_COMPLETE));
    m_list.setItemButtonImage(item, -1);
    line->fileName.Empty();
    break;
  case NEB_PSS_EPrintingStatus_PRINT_FAIL: finish(item, IDS_CE_PSS_FAILED, false); break;
  case NEB_PSS_EPrintingStatus_PEER_CANCELLED: finish(item, IDS_CE_PSS_HOST_CANCELLED, true); break;
  // These statuses leave the line unchanged; its removal waits for FINISH.
  default: break; // REQUEST_ACCEPTED, FINISH_WITH_ERRORS, FAIL_TO_OPEN_FILE, FILE_TO_PRINT
  }
}

// A file of the job goes out: a file compressed first was counted when its compression began.
void CCETransferStatusWnd::printStep(PrintLine &line, const CString &fileName, UINT status, bool compressing) {
  const int item = line.item;
  // The first file compressed takes the count from 0 to 1 and sets the flag. Its transfer then
  // finds the flag set, adds nothing and clears it. A second file sent without compression finds
  // it clear and moves the count to 2.
  if (compressing || !line.compressionCounted) m_list.setItemDone(item, m_list.getItemDone(item) + 1);
  line.compressionCounted = compressing;
  begin(item, fileName, IDS_CE_PSS_TO_HOST, status);
  // Only the name given at the transfer is kept, as that is the one shown while printing.
  if (!compressing) line.fileName = fileName;
}

void CCETransferStatusWnd::printFinishJob(unsigned int hJob) {
  // Walks backwards and copies the item before erasing, for the same reasons as
  // fileFinishTransaction.
  for (size_t i = m_printLines.size(); i-- > 0;) {
    if (m_printLines[i]->hJob != hJob) continue;
    const int item = m_printLines[i]->item;
    m_printLines.erase(m_printLines.begin() + std::ptrdiff_t(i));
    m_list.removeItem(item, TRUE);
  }
}
