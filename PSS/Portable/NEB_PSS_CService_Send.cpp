// The sending side: print requests, the files of a job one by one, and the printing peer's
// reports on each of them.
#include "NEB_PSS_CService.h"

#include "LUM_MMS_Types.h"
#include "PSS_Text.h"
#include "VREN_IMiddleware.h"

#include <algorithm>

namespace {
// The transfer covers 0 to 80 percent of a file; printing the rest.
unsigned int transferPercent(float fraction) { return static_cast<unsigned int>(fraction * 100.0f * 0.8f); }
} // namespace

// The pointer is borrowed, since the list owns the job. A sink may end the job during an event, so
// methods that go on after firing one look the job up again by its id.
NEB_PSS_CPrintJob *NEB_PSS_CService::findJob(unsigned int transaction) {
  for (const JobPtr &job : m_jobs)
    if (job->transaction == transaction)
      return job.get();
  return nullptr;
}

// A job's reports count only from its printing peer.
NEB_PSS_CPrintJob *NEB_PSS_CService::findJobOfPeer(unsigned int transaction, LUM_VREN_HUid peer) {
  NEB_PSS_CPrintJob *job = findJob(transaction);
  return job != nullptr && job->peer == peer ? job : nullptr;
}

// Jobs without a running transfer hold NONE as their handle, so NONE is refused here; otherwise it
// would match the first idle job.
NEB_PSS_CPrintJob *NEB_PSS_CService::findJobByTransfer(unsigned int transferHandle) {
  for (const JobPtr &job : m_jobs)
    if (job->transferHandle == transferHandle && transferHandle != NEB_PSS_CPrintJob::NONE)
      return job.get();
  return nullptr;
}

// Moves ownership out of the list. A caller that drops the result destroys the job on the spot, so
// whatever is needed afterwards has to be copied first or the JobPtr kept. The return straight
// after erase matters, because erase invalidates the iterator.
NEB_PSS_CService::JobPtr NEB_PSS_CService::takeJob(unsigned int transaction) {
  for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
    if ((*it)->transaction == transaction) {
      JobPtr job = std::move(*it);
      m_jobs.erase(it);
      return job;
    }
  }
  return nullptr;
}

STDMETHODIMP NEB_PSS_CService::sendRequest(unsigned int nPeer, int nNumOfFiles, LPWSTR *ppwszFiles,
                                           unsigned int *pnTransactionId) {
  if (pnTransactionId == nullptr)
    return E_POINTER;
  if (nNumOfFiles < 1 || ppwszFiles == nullptr)
    return NEB_PSS_E_NO_FILES;
  std::vector<LUM_CString> files;
  for (int i = 0; i < nNumOfFiles; ++i) {
    LUM_CString path = PSS_text(ppwszFiles[i]);
    if (!isSupportedType(path))
      return NEB_PSS_E_UNSUPPORTED_TYPE;
    files.push_back(path);
  }
  ObjectLock lock(this);
  LUM_MMS_TUserInfo info = {};
  if (!m_pMembership || FAILED(m_pMembership->getRemoteUserInfo(nPeer, &info)) || !info.bPrinterSharingEnabled)
    return NEB_PSS_E_PEER_NOT_SHARING;
  *pnTransactionId = m_uNextTransaction++;
  auto job = std::unique_ptr<NEB_PSS_CPrintJob>(new (std::nothrow) NEB_PSS_CPrintJob());
  if (!job)
    return E_OUTOFMEMORY;
  job->peer = nPeer;
  job->transaction = *pnTransactionId;
  job->files = files;
  PSS_TRequest request;
  request.transaction = job->transaction;
  request.timeout = m_nTimeout;
  for (const LUM_CString &file : files)
    request.names.push_back(file.getFileName());
  if (send(nPeer, PSS_writeRequest(request)) != 0)
    return NEB_PSS_E_SEND_FAILED;
  // The job is listed after the request went out, so a failed send leaves no job behind, though
  // its id is spent: if id 7 fails here, the next request gets 8.
  m_jobs.push_back(std::move(job));
  return S_OK;
}

// Ends a job: it leaves the list first, so that a sink acting on the events finds it gone.
void NEB_PSS_CService::endJob(unsigned int transaction, NEB_PSS_EPrintingStatus status, int index,
                              unsigned int percent) {
  JobPtr job = takeJob(transaction);
  if (!job)
    return;
  LUM_CString file = index >= 0 && index < static_cast<int>(job->files.size()) ? job->files[size_t(index)]
                                                                                : LUM_CString();
  fireStatus(transaction, status, file, index, percent);
  fireEnd(transaction, true);
}

// The type decides which reader fits the rest of the message: a reply has its own, the four file
// reports share one, and the remaining types are read as a single id.
void NEB_PSS_CService::receiveFromPrinter(LUM_VREN_HUid huid, int type, LUM_CMessage &message) {
  if (type == PSS_EMsgType_REPLY) {
    receiveReply(huid, message);
    return;
  }
  if (type == PSS_EMsgType_FILE_TRANSFERRED || type == PSS_EMsgType_PRINTING ||
      type == PSS_EMsgType_PRINT_COMPLETE || type == PSS_EMsgType_PRINT_FAIL) {
    int unused = 0;
    unsigned int transaction = 0;
    if (PSS_readFileStatus(message, unused, transaction) != 0)
      return;
    NEB_PSS_CPrintJob *job = findJobOfPeer(transaction, huid);
    if (job == nullptr)
      return;
    int index = job->currentFile;
    LUM_CString file = index >= 0 && index < static_cast<int>(job->files.size()) ? job->files[size_t(index)]
                                                                                  : LUM_CString();
    switch (type) {
    case PSS_EMsgType_FILE_TRANSFERRED:
      fireStatus(transaction, NEB_PSS_EPrintingStatus_FILE_TRANSFERRED, file, index, 80);
      break;
    case PSS_EMsgType_PRINTING:
      fireStatus(transaction, NEB_PSS_EPrintingStatus_PRINTING, file, index, 80);
      break;
    case PSS_EMsgType_PRINT_COMPLETE:
      fireStatus(transaction, NEB_PSS_EPrintingStatus_PRINT_COMPLETE, file, index, 100);
      // A printed file is what moves the job on, so its files go one at a time. The id is passed
      // instead of the pointer because the sink may have ended the job during the event;
      // stepToNextFile then finds nothing and returns.
      stepToNextFile(transaction);
      break;
    default:
      // One failed print ends the whole job, so the files after it are not sent. The 80 is where
      // the transfer's share of a file ends.
      endJob(transaction, NEB_PSS_EPrintingStatus_PRINT_FAIL, index, 80);
      break;
    }
    return;
  }
  unsigned int transaction = 0;
  if (PSS_readId(message, transaction) != 0)
    return;
  if (type == PSS_EMsgType_NEXT_FILE) {
    // Only this device steps its own jobs on.
    if (huid == LUM_VREN_HUID_LOCAL && findJob(transaction) != nullptr)
      stepToNextFile(transaction);
    return;
  }
  NEB_PSS_CPrintJob *job = findJobOfPeer(transaction, huid);
  if (job == nullptr)
    return;
  if (type == PSS_EMsgType_ACL_REFUSED) {
    bool errors = job->sendFailed;
    takeJob(transaction);
    fireStatus(transaction, NEB_PSS_EPrintingStatus_ACL_RESTRICTIONS, LUM_CString(), -1, 0);
    fireEnd(transaction, errors);
  } else if (type == PSS_EMsgType_PEER_FILE_ERROR) {
    endJob(transaction, NEB_PSS_EPrintingStatus_PEER_FILE_ERROR, job->currentFile, 80);
  }
}

// A reply is taken once, while the job waits for it.
void NEB_PSS_CService::receiveReply(LUM_VREN_HUid huid, LUM_CMessage &message) {
  PSS_TReply reply;
  if (PSS_readReply(message, reply) != 0)
    return;
  NEB_PSS_CPrintJob *job = findJobOfPeer(reply.requesterTransaction, huid);
  // Either a known peer id or a file already begun shows that the job has had its answer. Without
  // these tests a repeated ACCEPT would step the job on while a file is still under way.
  if (job == nullptr || job->peerTransaction != NEB_PSS_CPrintJob::NONE || job->currentFile >= 0)
    return;
  unsigned int transaction = job->transaction;
  job->peerTransaction = reply.printerTransaction;
  if (reply.reply == NEB_PSS_EUserReply_ACCEPT) {
    fireStatus(transaction, NEB_PSS_EPrintingStatus_REQUEST_ACCEPTED, LUM_CString(), -1, 0);
    if (findJob(transaction) != nullptr)
      stepToNextFile(transaction);
    return;
  }
  bool errors = job->sendFailed;
  takeJob(transaction);
  // A DENY ends the job with the error flag set. Any other answer is reported as a timeout and
  // passes on whether an earlier offer failed.
  if (reply.reply == NEB_PSS_EUserReply_DENY) {
    fireStatus(transaction, NEB_PSS_EPrintingStatus_REQUEST_DENIED, LUM_CString(), -1, 0);
    fireEnd(transaction, true);
  } else {
    fireStatus(transaction, NEB_PSS_EPrintingStatus_REQUEST_TIMEOUT, LUM_CString(), -1, 0);
    fireEnd(transaction, errors);
  }
}

// The printing peer cancelled: the job it names by its own id.
bool NEB_PSS_CService::receivePeerCancel(LUM_VREN_HUid huid, unsigned int peerTransaction) {
  for (const JobPtr &job : m_jobs) {
    // Taking the job changes the list under this loop, so the method returns right after the first
    // match. The NONE test keeps jobs still waiting for their reply from matching.
    if (job->peer != huid || job->peerTransaction != peerTransaction ||
        peerTransaction == NEB_PSS_CPrintJob::NONE)
      continue;
    unsigned int transaction = job->transaction;
    takeJob(transaction);
    fireStatus(transaction, NEB_PSS_EPrintingStatus_PEER_CANCELLED, LUM_CString(), -1, 0);
    fireEnd(transaction, true);
    return true;
  }
  return false;
}

// After the last file the peer hears JOB_DONE and the job ends; otherwise the next file goes.
// A file whose offer fails is skipped here, in this loop, and the one after it follows.
void NEB_PSS_CService::stepToNextFile(unsigned int transaction) {
  for (;;) {
    // Looked up on each round, as sendNextFile fires events in which a sink may cancel the job.
    NEB_PSS_CPrintJob *job = findJob(transaction);
    if (job == nullptr)
      return;
    // With three files the job is done at currentFile 2, since 2 >= 3 - 1. The cast keeps the
    // comparison signed; against an unsigned size a negative currentFile would become a huge
    // number and end the job before its first file.
    if (job->currentFile >= static_cast<int>(job->files.size()) - 1) {
      bool errors = job->sendFailed;
      send(job->peer, PSS_writeId(PSS_EMsgType_JOB_DONE, job->peerTransaction));
      takeJob(transaction);
      fireEnd(transaction, errors);
      return;
    }
    if (sendNextFile(transaction))
      return;
  }
}

// True when the file was offered or the job is gone; false when its offer failed.
bool NEB_PSS_CService::sendNextFile(unsigned int transaction) {
  // The caller has just checked that the job exists and has a file left, so neither the pointer
  // nor the raised index is tested here.
  NEB_PSS_CPrintJob *job = findJob(transaction);
  int index = ++job->currentFile;
  LUM_CString path = job->files[size_t(index)];
  fireStatus(transaction, NEB_PSS_EPrintingStatus_FILE_TO_PRINT, path, index, 0);
  job = findJob(transaction);
  if (job == nullptr)
    return true;
  char compression = 1;
  if (m_pFileTransfer)
    m_pFileTransfer->getCompression(&compression);
  LUM_CArray<LUM_VREN_HUid> peers;
  peers.add(job->peer);
  LUM_CArray<LUM_CString> paths;
  paths.add(path);
  LUM_CMessage attached;
  unsigned int handle = NEB_PSS_CPrintJob::NONE;
  if (VREN_IMiddleware::get()->sendFiles(this, LUM_CString(job->peerTransaction), peers, paths,
                                         LUM_VREN_EServiceIds_PSS, compression != 0, -1, attached, handle) == 0) {
    job->transferHandle = handle;
    return true;
  }
  send(job->peer, PSS_writeFileNotSent(path.getFileName(), index, job->peerTransaction));
  // Set before the event, so that a sink cancelling the job there ends it with errors.
  job->sendFailed = true;
  fireStatus(transaction, NEB_PSS_EPrintingStatus_FAIL_TO_OPEN_FILE, path, index, 0);
  // A job cancelled by the sink counts as handled, which makes stepToNextFile stop. A job still
  // listed gives false, and the loop there moves on to the next file.
  return findJob(transaction) == nullptr;
}

// A status whose handle belongs to no job is dropped. The cases that end the job take it off the
// list before firing, so they work with the transaction and index copied up front; the job pointer
// must not be used after takeJob.
void NEB_PSS_CService::sendingTransferStatus(unsigned int transferHandle, const LUM_CString &name,
                                             LUM_VREN_EFtStatus status, float fraction) {
  NEB_PSS_CPrintJob *job = findJobByTransfer(transferHandle);
  if (job == nullptr)
    return;
  unsigned int transaction = job->transaction;
  int index = job->currentFile;
  switch (status) {
  case LUM_VREN_EFtStatus_STARTED:
    fireStatus(transaction, NEB_PSS_EPrintingStatus_FILE_TRANSFER_STARTED, name, index, 0);
    break;
  case LUM_VREN_EFtStatus_COMPRESSING:
    // A fraction of 0.5 is reported as 0.5 * 100 * 0.8 = 40 percent, and a complete transfer as
    // 80.
    fireStatus(transaction, NEB_PSS_EPrintingStatus_COMPRESSING_FILE, name, index, transferPercent(fraction));
    break;
  case LUM_VREN_EFtStatus_PROGRESS:
    fireStatus(transaction, NEB_PSS_EPrintingStatus_FILE_TRANSFER_PROGRESS, name, index, transferPercent(fraction));
    break;
  case LUM_VREN_EFtStatus_DECOMPRESSING:
    fireStatus(transaction, NEB_PSS_EPrintingStatus_DECOMPRESSING_FILE, name, index, transferPercent(fraction));
    break;
  case LUM_VREN_EFtStatus_FILE_FINISHED:
    // The transfer is over but the job is not: it stays listed for the peer's printing reports.
    // With NONE in place, later statuses of this transfer no longer find the job, and
    // sendingPeerGone ends it if the peer leaves.
    job->transferHandle = NEB_PSS_CPrintJob::NONE;
    break;
  case LUM_VREN_EFtStatus_PEER_CANCELLED:
    takeJob(transaction);
    fireStatus(transaction, NEB_PSS_EPrintingStatus_PEER_CANCELLED, name, index, transferPercent(fraction));
    fireEnd(transaction, true);
    break;
  case LUM_VREN_EFtStatus_CONNECTION_ERROR:
    takeJob(transaction);
    fireStatus(transaction, NEB_PSS_EPrintingStatus_CONNECTION_ERROR, name, index, transferPercent(fraction));
    fireEnd(transaction, true);
    break;
  case LUM_VREN_EFtStatus_FILE_ERROR:
    takeJob(transaction);
    fireStatus(transaction, NEB_PSS_EPrintingStatus_FILE_ERROR, name, index, transferPercent(fraction));
    fireEnd(transaction, true);
    break;
  case LUM_VREN_EFtStatus_PEER_ERROR:
    takeJob(transaction);
    fireStatus(transaction, NEB_PSS_EPrintingStatus_PEER_FILE_ERROR, name, index, transferPercent(fraction));
    fireEnd(transaction, true);
    break;
  case LUM_VREN_EFtStatus_DENIED:
  case LUM_VREN_EFtStatus_TIMED_OUT: {
    // The printing peer did not take the file: no report on it will come, so the job ends
    // here, and the peer hears that it has.
    JobPtr ended = takeJob(transaction);
    // The JobPtr is kept because its peer is still needed here. CANCEL carries this side's own id,
    // unlike JOB_DONE, which carries the peer's.
    send(ended->peer, PSS_writeId(PSS_EMsgType_CANCEL, transaction));
    fireStatus(transaction, NEB_PSS_EPrintingStatus_PEER_FILE_ERROR, name, index, 0);
    fireEnd(transaction, true);
    break;
  }
  default:
    break;
  }
}

// A job with a running transfer is left to that transfer's own connection error.
void NEB_PSS_CService::sendingPeerGone(LUM_VREN_HUid huid) {
  std::vector<unsigned int> gone;
  // The ids are gathered first, because sinks called further down may change the list. Walking
  // backwards ends the newest job first.
  for (auto it = m_jobs.rbegin(); it != m_jobs.rend(); ++it)
    if ((*it)->peer == huid && (*it)->transferHandle == NEB_PSS_CPrintJob::NONE)
      gone.push_back((*it)->transaction);
  for (unsigned int transaction : gone) {
    // An event for an earlier job may have ended this one or started a transfer for it, so both
    // conditions are tested again.
    NEB_PSS_CPrintJob *job = findJob(transaction);
    if (job == nullptr || job->transferHandle != NEB_PSS_CPrintJob::NONE)
      continue;
    takeJob(transaction);
    fireStatus(transaction, NEB_PSS_EPrintingStatus_CONNECTION_ERROR, LUM_CString(), -1, 0);
    fireEnd(transaction, true);
  }
}

HRESULT NEB_PSS_CService::cancelSending(unsigned int transaction) {
  // Once the job is off the list no other path can end it a second time, while the JobPtr keeps
  // its peer, handle and sendFailed readable to the end. An unknown or finished id is answered
  // with NEB_PSS_E_NO_SUCH_JOB.
  JobPtr job = takeJob(transaction);
  if (!job)
    return NEB_PSS_E_NO_SUCH_JOB;
  send(job->peer, PSS_writeId(PSS_EMsgType_CANCEL, transaction));
  if (job->transferHandle != NEB_PSS_CPrintJob::NONE) {
    int result = 0;
    VREN_IMiddleware::get()->sendFileControl(this, job->transferHandle, job->peer, LUM_VREN_EFtControlCodes_CANCEL,
                                             result);
  }
  fireEnd(transaction, job->sendFailed);
  return S_OK;
}
