// The transfer status page's lines: new transfers and print jobs, a received file saved under
// another name, the cancel mark and the shutdown.
#include "CCETransferStatusWnd.h"

#include "CCEUserDirectory.h"
#include "CEEventRecords.h"
#include "CEResource.h"

namespace {

const int kFileIcon = 0, kPrintIcon = 1;
// An index into the button image list. finish passes -1 in its place to take the mark off, and
// begin puts it back.
const int kCancelMark = 6;
const DWORD kFileKind = 0, kPrintKind = 1;

CString text(UINT id) {
  CString loaded;
  loaded.LoadString(id);
  return loaded;
}

} // namespace

int CCETransferStatusWnd::addItem(unsigned int hUser, UINT first, UINT second, int total, int icon, DWORD kind) {
  // The user's display name is stored under the same key the item carries, so lines for one user
  // share one name entry.
  m_list.setKeyText(hUser, CCEUserDirectory::instance().getDisplayName(hUser));
  CProgressItemInfo item;
  item.dwKey = hUser;
  item.strText = text(first);
  item.strSubText = text(second);
  item.nTotal = total;
  item.nIcon = icon;
  item.nButtonImage = kCancelMark;
  item.bButtonEnabled = TRUE;
  item.dwData = kind;
  // The returned value is the tie between a line record and the list: the caller stores it, and
  // later updates, cancel taps and the removal use it.
  return m_list.setItem(item);
}

void CCETransferStatusWnd::addFileLine(unsigned int hTransaction, unsigned int hUser, int direction, int files) {
  auto line = std::make_unique<FileLine>();
  line->hTransaction = hTransaction;
  line->hUser = hUser;
  line->direction = direction;
  // The reference stays good after the move and when the vector grows, because the vector holds
  // pointers and the FileLine itself does not move.
  FileLine &added = *line;
  m_fileLines.push_back(std::move(line));
  added.item = addItem(hUser, IDS_CE_FTS_STARTING, IDS_CE_FTS_WITH_USER, files, kFileIcon, kFileKind);
}

void CCETransferStatusWnd::addPrintLine(unsigned int hJob, unsigned int hHost, int files) {
  auto line = std::make_unique<PrintLine>();
  line->hJob = hJob;
  line->hHost = hHost;
  PrintLine &added = *line;
  m_printLines.push_back(std::move(line));
  added.item = addItem(hHost, IDS_CE_PSS_STARTING, IDS_CE_PSS_WITH_HOST, files, kPrintIcon, kPrintKind);
}

// Both handles are needed, as a transaction sent to several peers has one line for each. Null
// means there is no such line, and callers then ignore the event.
CCETransferStatusWnd::FileLine *CCETransferStatusWnd::fileLine(unsigned int hTransaction, unsigned int hUser) {
  for (auto &line : m_fileLines)
    if (line->hTransaction == hTransaction && line->hUser == hUser) return line.get();
  return nullptr;
}

CCETransferStatusWnd::PrintLine *CCETransferStatusWnd::printLine(unsigned int hJob) {
  for (auto &line : m_printLines)
    if (line->hJob == hJob) return line.get();
  return nullptr;
}

void CCETransferStatusWnd::onNewFileTransfer(WPARAM wParam, LPARAM lParam) {
  const auto *transfer = reinterpret_cast<const CETransferRecord *>(lParam);
  if (!transfer || !transfer->users) return;
  // Every peer gets the full file count: two files for three users make three lines, each with a
  // total of 2. A missing file list counts as 0.
  const int files = transfer->files ? int(transfer->files->size()) : 0;
  for (unsigned int hUser : *transfer->users) {
    addFileLine(unsigned(wParam), hUser, transfer->direction, files);
    // back() is the line addFileLine has just appended. The paths are kept only for sending, where
    // onSendFailure later matches them against the files that could not be opened.
    if (transfer->direction == 1 && transfer->files) m_fileLines.back()->files = *transfer->files;
  }
}

void CCETransferStatusWnd::onNewPrintJob(WPARAM wParam, LPARAM lParam) {
  const auto *job = reinterpret_cast<const CEPrintJobRecord *>(lParam);
  if (!job) return;
  addPrintLine(unsigned(wParam), job->hUser, job->files ? int(job->files->size()) : 0);
}

// Files this device asked of a peer's shared folder: the line, and the service takes them.
void CCETransferStatusWnd::onSharedTransferStart(WPARAM wParam) {
  std::unique_ptr<CEFtsSharedTransStartRecord> record(reinterpret_cast<CEFtsSharedTransStartRecord *>(wParam));
  if (!record) return;
  // The line is added before the service is told to accept, because onFileStatus drops a status
  // that has no line. Direction 0 makes it a receiving line.
  addFileLine(record->hTransaction, record->hSender, 0, record->nFiles);
  if (m_pFTS) m_pFTS->replyTransaction(record->hTransaction, LUM_FTS_EUserReply_ACCEPTNORMAL, nullptr);
}

void CCETransferStatusWnd::onSaveAs(LPARAM lParam) {
  const auto *update = reinterpret_cast<const CESaveAsRecord *>(lParam);
  FileLine *line = update ? fileLine(update->hTransaction, update->hUser) : nullptr;
  if (!line) return;
  line->fileName = update->newName;
  m_list.setItemText(line->item, update->newName);
}

void CCETransferStatusWnd::onCancelTap(int item) {
  // The button is disabled first so that a second tap does not repeat the cancel.
  m_list.setItemButtonEnabled(item, FALSE);
  for (auto &line : m_fileLines) {
    if (line->item != item) continue;
    // The line shows the cancel at once, without waiting for the service. Its record stays in
    // m_fileLines until the transaction's FINISH status removes it.
    finish(item, IDS_CE_FTS_CANCELLED, true);
    if (m_pFTS) m_pFTS->cancelTransactionWith(line->hTransaction, line->hUser);
    return;
  }
  for (auto &line : m_printLines) {
    if (line->item != item) continue;
    finish(item, IDS_CE_PSS_CANCELLED, true);
    if (m_pPSS) m_pPSS->cancel(line->hJob);
    return;
  }
}

void CCETransferStatusWnd::onShutdown() {
  // Cancelling goes by transaction and peer, so a transaction with three peers takes three calls.
  // The lines themselves are left as they are.
  for (auto &line : m_fileLines)
    if (m_pFTS) m_pFTS->cancelTransactionWith(line->hTransaction, line->hUser);
  for (auto &line : m_printLines)
    if (m_pPSS) m_pPSS->cancel(line->hJob);
}

// A line that ends before its transfer does: its status, no cancel mark.
void CCETransferStatusWnd::finish(int item, UINT status, bool zeroCount) {
  m_list.setItemError(item, TRUE);
  m_list.setItemStatus(item, text(status));
  m_list.setItemButtonImage(item, -1);
  // Cancellations reset the count to 0. Denials and errors keep it, so the line still shows how
  // far it got.
  if (zeroCount) m_list.setItemDone(item, 0);
}

// A line that (again) shows a file under way.
void CCETransferStatusWnd::begin(int item, const CString &first, UINT second, UINT status) {
  m_list.setItemText(item, first);
  m_list.setItemSubText(item, text(second));
  m_list.setItemPercent(item, 0);
  m_list.setItemStarted(item, TRUE);
  // An earlier file may have ended in an error, so the mark is cleared when the next one starts.
  m_list.setItemError(item, FALSE);
  // A status of 0 means no text and wipes what the previous file left there.
  m_list.setItemStatus(item, status ? text(status) : CString());
  m_list.setItemButtonImage(item, kCancelMark);
}
