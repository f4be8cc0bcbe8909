// The printing side: a peer's request, the user's answer or its time-out, the job's files as
// they arrive, and the print worker's reports on each of them. The handheld build has no
// printing side: its requests are ignored and offers to this service get no answer.
#include "NEB_PSS_CService.h"

#include "PSS_Text.h"
#include "VREN_IMiddleware.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#ifdef MARVANE_HANDHELD

STDMETHODIMP NEB_PSS_CService::replyRequest(unsigned int, NEB_PSS_EUserReply) { return E_NOTIMPL; }
void NEB_PSS_CService::receiveFromRequester(LUM_VREN_HUid, int, LUM_CMessage &) {}
bool NEB_PSS_CService::receiveRequesterCancel(LUM_VREN_HUid, unsigned int) { return false; }
void NEB_PSS_CService::receivingTransferStatus(unsigned int, LUM_VREN_HUid, const LUM_CString &, LUM_VREN_EFtStatus,
                                               float, int &) {}
void NEB_PSS_CService::printingPeerGone(LUM_VREN_HUid) {}
HRESULT NEB_PSS_CService::cancelPrinting(unsigned int) { return NEB_PSS_E_NO_SUCH_JOB; }
void NEB_PSS_CService::onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &,
                                             LUM_CArray<LUM_VREN_TFtFileInfo> &, bool, int, LUM_CMessage &) {}
void NEB_PSS_CService::onPrintQueued(unsigned int, int, bool) {}
void NEB_PSS_CService::onPrintEnded(unsigned int, int, bool) {}
bool NEB_PSS_CService::onTick() { return false; }

#else

namespace {
unsigned long long nowMilliseconds() {
  return static_cast<unsigned long long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// A name as a file of its own: no folder part, nothing a path or a terminal would read as
// more than a name.
bool isPlainName(const LUM_CString &name) {
  std::string text = PSS_utf8(name);
  if (text.empty() || text == "." || text == "..")
    return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
      return false;
  return true;
}

// The decimal text of an id, digits only.
bool parseId(const LUM_CString &text, unsigned int &id) {
  std::string digits = PSS_utf8(text);
  if (digits.empty() || digits.size() > 10)
    return false;
  unsigned long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<unsigned long long>(c - '0');
  }
  if (value > 0xFFFFFFFFull)
    return false;
  id = static_cast<unsigned int>(value);
  return true;
}

unsigned int transferPercent(float fraction) { return static_cast<unsigned int>(fraction * 100.0f * 0.8f); }

void cancelTransfer(LUM_VREN_CService *service, unsigned int handle, LUM_VREN_HUid peer) {
  if (handle == NEB_PSS_CPrintingJob::NONE)
    return;
  int result = 0;
  VREN_IMiddleware::get()->sendFileControl(service, handle, peer, LUM_VREN_EFtControlCodes_CANCEL, result);
}
} // namespace

NEB_PSS_CPrintingJob *NEB_PSS_CService::findPrintingJob(unsigned int transaction) {
  for (const PrintingJobPtr &job : m_printingJobs)
    if (job->transaction == transaction)
      return job.get();
  return nullptr;
}

NEB_PSS_CService::PrintingJobPtr NEB_PSS_CService::takePrintingJob(unsigned int transaction) {
  for (auto it = m_printingJobs.begin(); it != m_printingJobs.end(); ++it) {
    if ((*it)->transaction == transaction) {
      PrintingJobPtr job = std::move(*it);
      m_printingJobs.erase(it);
      return job;
    }
  }
  return nullptr;
}

// Ends a job: out of the list first, then whatever it still runs is stopped, then the events.
void NEB_PSS_CService::endPrintingJob(unsigned int transaction, NEB_PSS_EPrintingStatus status, int index,
                                      unsigned int percent, bool errors) {
  PrintingJobPtr job = takePrintingJob(transaction);
  if (!job)
    return;
  cancelTransfer(this, job->transferHandle, job->peer);
  if (job->printing)
    m_cWorker.cancel(transaction);
  LUM_CString name = index >= 0 && index < static_cast<int>(job->names.size()) ? job->names[size_t(index)]
                                                                               : LUM_CString();
  fireStatus(transaction, status, name, index, percent);
  fireEnd(transaction, errors);
}

bool NEB_PSS_CService::admitted(LUM_VREN_HUid huid) {
  if (m_bShareWithEveryone)
    return true;
  char inList = 0;
  std::u16string name = PSS_wide(LUM_CString(kACLName));
  return m_pMembership && SUCCEEDED(m_pMembership->checkUserInACL(LUM_VREN_EServiceIds_PSS, name.data(), huid,
                                                                  &inList)) &&
         inList != 0;
}

void NEB_PSS_CService::receiveFromRequester(LUM_VREN_HUid huid, int type, LUM_CMessage &message) {
  if (huid == LUM_VREN_HUID_LOCAL)
    return;
  if (type == PSS_EMsgType_REQUEST) {
    receiveRequest(huid, message);
    return;
  }
  if (type == PSS_EMsgType_JOB_DONE) {
    unsigned int transaction = 0;
    if (PSS_readId(message, transaction) != 0)
      return;
    NEB_PSS_CPrintingJob *job = findPrintingJob(transaction);
    if (job == nullptr || job->peer != huid || !job->accepted)
      return;
    PrintingJobPtr done = takePrintingJob(transaction);
    cancelTransfer(this, done->transferHandle, done->peer);
    fireEnd(transaction, done->errors);
    return;
  }
  LUM_CString name;
  int index = 0;
  unsigned int transaction = 0;
  if (PSS_readFileNotSent(message, name, index, transaction) != 0)
    return;
  NEB_PSS_CPrintingJob *job = findPrintingJob(transaction);
  // Only the next file expected may be skipped, and only between files.
  if (job == nullptr || job->peer != huid || !job->accepted || job->transferHandle != NEB_PSS_CPrintingJob::NONE ||
      job->printing || index != job->nextFile || index >= static_cast<int>(job->names.size()) ||
      !(job->names[size_t(index)] == name))
    return;
  ++job->nextFile;
  job->errors = true;
  fireStatus(transaction, NEB_PSS_EPrintingStatus_FAIL_TO_OPEN_FILE, name, index, 0);
}

// A request names plain files of the supported types, at most as many as a request may hold;
// anything else is refused, as it is while sharing is off.
void NEB_PSS_CService::receiveRequest(LUM_VREN_HUid huid, LUM_CMessage &message) {
  unsigned int requester = 0;
  {
    LUM_CMessage copy(message);
    if (PSS_readId(copy, requester) != 0)
      return;
  }
  PSS_TRequest request;
  bool valid = PSS_readRequest(message, request) == 0;
  for (size_t i = 0; valid && i < request.names.size(); ++i)
    valid = isPlainName(request.names[i]) && isSupportedType(request.names[i]);
  PSS_TReply deny;
  deny.reply = NEB_PSS_EUserReply_DENY;
  deny.requesterTransaction = requester;
  deny.printerTransaction = NEB_PSS_CPrintingJob::NONE;
  if (!valid || !m_bSharingEnabled) {
    send(huid, PSS_writeReply(deny));
    return;
  }
  if (!admitted(huid)) {
    send(huid, PSS_writeId(PSS_EMsgType_ACL_REFUSED, requester));
    return;
  }
  // Requests waiting for the user are few: a peer cannot fill the service with them.
  size_t ofPeer = 0, waiting = 0;
  for (const PrintingJobPtr &each : m_printingJobs) {
    if (each->accepted)
      continue;
    ++waiting;
    if (each->peer == huid)
      ++ofPeer;
  }
  if (ofPeer >= MAX_WAITING_PER_PEER || waiting >= MAX_WAITING) {
    send(huid, PSS_writeReply(deny));
    return;
  }
  auto job = std::make_unique<NEB_PSS_CPrintingJob>();
  job->transaction = m_uNextTransaction++;
  job->peer = huid;
  job->requesterTransaction = request.transaction;
  job->names = request.names;
  // The requester proposes how long the user may take; this device's own time-out is the most.
  int timeout = std::max(0, std::min(request.timeout, std::max(m_nTimeout, 1)));
  job->deadline = nowMilliseconds() + static_cast<unsigned long long>(timeout) * 1000ull;
  unsigned int transaction = job->transaction;
  m_printingJobs.push_back(std::move(job));
  m_cWorker.startTicks();
  std::vector<NEB_PSS_TFileInfo> files(request.names.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::memset(&files[i], 0, sizeof(files[i]));
    std::u16string wide = PSS_wide(request.names[i]);
    wide.copy(files[i].wszName, std::min<size_t>(wide.size(), NEB_PSS_NAME_CHARS - 1));
  }
  int count = static_cast<int>(files.size());
  int shownTimeout = timeout;
  FireEach<_NEB_PSS_IServiceEvents>([&](_NEB_PSS_IServiceEvents *sink) {
    return sink->onPrintingRequest(transaction, huid, shownTimeout, count, files.data());
  });
}

STDMETHODIMP NEB_PSS_CService::replyRequest(unsigned int nTransactionId, NEB_PSS_EUserReply eReply) {
  if (eReply != NEB_PSS_EUserReply_ACCEPT && eReply != NEB_PSS_EUserReply_DENY &&
      eReply != NEB_PSS_EUserReply_TIMEOUT)
    return E_INVALIDARG;
  ObjectLock lock(this);
  NEB_PSS_CPrintingJob *job = findPrintingJob(nTransactionId);
  if (job == nullptr || job->accepted)
    return NEB_PSS_E_NO_SUCH_JOB;
  PSS_TReply reply;
  reply.reply = eReply;
  reply.requesterTransaction = job->requesterTransaction;
  reply.printerTransaction = job->transaction;
  send(job->peer, PSS_writeReply(reply));
  if (eReply == NEB_PSS_EUserReply_ACCEPT) {
    job->accepted = true;
    fireStatus(nTransactionId, NEB_PSS_EPrintingStatus_REQUEST_ACCEPTED, LUM_CString(), -1, 0);
    return S_OK;
  }
  takePrintingJob(nTransactionId);
  fireStatus(nTransactionId,
             eReply == NEB_PSS_EUserReply_DENY ? NEB_PSS_EPrintingStatus_REQUEST_DENIED
                                               : NEB_PSS_EPrintingStatus_REQUEST_TIMEOUT,
             LUM_CString(), -1, 0);
  fireEnd(nTransactionId, false);
  return S_OK;
}

// Requests the user left unanswered past their time-out are answered TIMEOUT; true while a
// request waits for the user.
bool NEB_PSS_CService::onTick() {
  ObjectLock lock(this);
  unsigned long long now = nowMilliseconds();
  std::vector<unsigned int> expired;
  for (const PrintingJobPtr &job : m_printingJobs)
    if (!job->accepted && job->deadline <= now)
      expired.push_back(job->transaction);
  for (unsigned int transaction : expired) {
    NEB_PSS_CPrintingJob *job = findPrintingJob(transaction);
    if (job == nullptr || job->accepted)
      continue;
    PSS_TReply reply;
    reply.reply = NEB_PSS_EUserReply_TIMEOUT;
    reply.requesterTransaction = job->requesterTransaction;
    reply.printerTransaction = transaction;
    send(job->peer, PSS_writeReply(reply));
    takePrintingJob(transaction);
    fireStatus(transaction, NEB_PSS_EPrintingStatus_REQUEST_TIMEOUT, LUM_CString(), -1, 0);
    fireEnd(transaction, false);
  }
  return std::any_of(m_printingJobs.begin(), m_printingJobs.end(),
                     [](const PrintingJobPtr &job) { return !job->accepted; });
}

// An offer is taken only from the job's requester, named by the job's id, holding the one
// file the job expects next while nothing else of the job runs.
void NEB_PSS_CService::onFileTransferRequest(unsigned int transferHandle, LUM_VREN_HUid huid, bool peerAuthenticated,
                                             const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items,
                                             bool, int, LUM_CMessage &) {
  ObjectLock lock(this);
  unsigned int transaction = 0;
  NEB_PSS_CPrintingJob *job = parseId(offerText, transaction) ? findPrintingJob(transaction) : nullptr;
  bool expected = peerAuthenticated && job != nullptr && job->peer == huid && job->accepted &&
                  job->transferHandle == NEB_PSS_CPrintingJob::NONE && !job->printing &&
                  items.getNumberOfElements() == 1 && !items[0].m_bIsFolder &&
                  job->nextFile < static_cast<int>(job->names.size()) &&
                  items[0].m_cName == job->names[size_t(job->nextFile)];
  int result = 0;
  if (!expected) {
    VREN_IMiddleware::get()->sendFileControl(this, transferHandle, huid, LUM_VREN_EFtControlCodes_DENY, result);
    return;
  }
  int index = job->nextFile++;
  job->currentFile = index;
  job->transferHandle = transferHandle;
  LUM_CString name = job->names[size_t(index)];
  VREN_IMiddleware::get()->sendFileControl(this, transferHandle, huid, LUM_VREN_EFtControlCodes_ACCEPT, result);
  fireStatus(transaction, NEB_PSS_EPrintingStatus_FILE_TO_PRINT, name, index, 0);
}

void NEB_PSS_CService::receivingTransferStatus(unsigned int transferHandle, LUM_VREN_HUid huid,
                                               const LUM_CString &path, LUM_VREN_EFtStatus status, float fraction,
                                               int &answer) {
  // A received file no job takes is the middleware's to remove.
  if (status == LUM_VREN_EFtStatus_FILE_FINISHED)
    answer = 2;
  NEB_PSS_CPrintingJob *job = nullptr;
  for (const PrintingJobPtr &each : m_printingJobs)
    if (each->transferHandle == transferHandle && each->peer == huid)
      job = each.get();
  if (job == nullptr)
    return;
  unsigned int transaction = job->transaction;
  int index = job->currentFile;
  LUM_CString name = job->names[size_t(index)];
  switch (status) {
  case LUM_VREN_EFtStatus_STARTED:
    fireStatus(transaction, NEB_PSS_EPrintingStatus_FILE_TRANSFER_STARTED, name, index, 0);
    break;
  case LUM_VREN_EFtStatus_PROGRESS:
    fireStatus(transaction, NEB_PSS_EPrintingStatus_FILE_TRANSFER_PROGRESS, name, index, transferPercent(fraction));
    break;
  case LUM_VREN_EFtStatus_DECOMPRESSING:
    fireStatus(transaction, NEB_PSS_EPrintingStatus_DECOMPRESSING_FILE, name, index, transferPercent(fraction));
    break;
  case LUM_VREN_EFtStatus_FILE_FINISHED:
    // The file is this service's now; it goes to the print server and nowhere else.
    answer = 0;
    job->printing = true;
    send(job->peer, PSS_writeFileStatus(PSS_EMsgType_FILE_TRANSFERRED, index, job->requesterTransaction));
    m_cWorker.print(transaction, index, PSS_utf8(m_cPrinter), PSS_utf8(path), PSS_utf8(name));
    fireStatus(transaction, NEB_PSS_EPrintingStatus_FILE_TRANSFERRED, name, index, 80);
    break;
  case LUM_VREN_EFtStatus_TRANSFER_COMPLETE:
  case LUM_VREN_EFtStatus_CLOSED:
    job->transferHandle = NEB_PSS_CPrintingJob::NONE;
    break;
  case LUM_VREN_EFtStatus_PEER_CANCELLED:
    job->transferHandle = NEB_PSS_CPrintingJob::NONE;
    endPrintingJob(transaction, NEB_PSS_EPrintingStatus_PEER_CANCELLED, index, 0, true);
    break;
  case LUM_VREN_EFtStatus_CONNECTION_ERROR:
    job->transferHandle = NEB_PSS_CPrintingJob::NONE;
    endPrintingJob(transaction, NEB_PSS_EPrintingStatus_CONNECTION_ERROR, index, 0, true);
    break;
  case LUM_VREN_EFtStatus_FILE_ERROR:
    job->transferHandle = NEB_PSS_CPrintingJob::NONE;
    endPrintingJob(transaction, NEB_PSS_EPrintingStatus_FILE_ERROR, index, 0, true);
    break;
  case LUM_VREN_EFtStatus_PEER_ERROR:
    job->transferHandle = NEB_PSS_CPrintingJob::NONE;
    endPrintingJob(transaction, NEB_PSS_EPrintingStatus_PEER_FILE_ERROR, index, 0, true);
    break;
  default:
    break;
  }
}

void NEB_PSS_CService::onPrintQueued(unsigned int job, int index, bool queued) {
  ObjectLock lock(this);
  NEB_PSS_CPrintingJob *printing = findPrintingJob(job);
  if (printing == nullptr || printing->currentFile != index)
    return;
  if (!queued) {
    printing->printing = false;
    send(printing->peer, PSS_writeFileStatus(PSS_EMsgType_PRINT_FAIL, index, printing->requesterTransaction));
    endPrintingJob(job, NEB_PSS_EPrintingStatus_PRINT_FAIL, index, 80, true);
    return;
  }
  send(printing->peer, PSS_writeFileStatus(PSS_EMsgType_PRINTING, index, printing->requesterTransaction));
  fireStatus(job, NEB_PSS_EPrintingStatus_PRINTING, printing->names[size_t(index)], index, 80);
}

void NEB_PSS_CService::onPrintEnded(unsigned int job, int index, bool completed) {
  ObjectLock lock(this);
  NEB_PSS_CPrintingJob *printing = findPrintingJob(job);
  if (printing == nullptr || printing->currentFile != index)
    return;
  printing->printing = false;
  if (!completed) {
    send(printing->peer, PSS_writeFileStatus(PSS_EMsgType_PRINT_FAIL, index, printing->requesterTransaction));
    endPrintingJob(job, NEB_PSS_EPrintingStatus_PRINT_FAIL, index, 80, true);
    return;
  }
  send(printing->peer, PSS_writeFileStatus(PSS_EMsgType_PRINT_COMPLETE, index, printing->requesterTransaction));
  fireStatus(job, NEB_PSS_EPrintingStatus_PRINT_COMPLETE, printing->names[size_t(index)], index, 100);
}

// The requester cancelled the job it names by its own id.
bool NEB_PSS_CService::receiveRequesterCancel(LUM_VREN_HUid huid, unsigned int requesterTransaction) {
  for (const PrintingJobPtr &job : m_printingJobs) {
    if (job->peer != huid || job->requesterTransaction != requesterTransaction)
      continue;
    endPrintingJob(job->transaction, NEB_PSS_EPrintingStatus_PEER_CANCELLED, job->currentFile, 0, true);
    return true;
  }
  return false;
}

void NEB_PSS_CService::printingPeerGone(LUM_VREN_HUid huid) {
  std::vector<unsigned int> gone;
  for (auto it = m_printingJobs.rbegin(); it != m_printingJobs.rend(); ++it)
    if ((*it)->peer == huid)
      gone.push_back((*it)->transaction);
  for (unsigned int transaction : gone)
    endPrintingJob(transaction, NEB_PSS_EPrintingStatus_CONNECTION_ERROR, -1, 0, true);
}

// The local user stops a job this device prints: the requester hears CANCEL with this
// device's id of it, or a refusal while it still waits for the answer.
HRESULT NEB_PSS_CService::cancelPrinting(unsigned int transaction) {
  NEB_PSS_CPrintingJob *job = findPrintingJob(transaction);
  if (job == nullptr)
    return NEB_PSS_E_NO_SUCH_JOB;
  if (job->accepted) {
    send(job->peer, PSS_writeId(PSS_EMsgType_CANCEL, transaction));
  } else {
    PSS_TReply deny;
    deny.reply = NEB_PSS_EUserReply_DENY;
    deny.requesterTransaction = job->requesterTransaction;
    deny.printerTransaction = transaction;
    send(job->peer, PSS_writeReply(deny));
  }
  PrintingJobPtr done = takePrintingJob(transaction);
  cancelTransfer(this, done->transferHandle, done->peer);
  if (done->printing)
    m_cWorker.cancel(transaction);
  fireEnd(transaction, done->errors);
  return S_OK;
}

#endif
