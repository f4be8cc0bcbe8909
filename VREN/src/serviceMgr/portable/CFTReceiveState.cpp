#include "CFTReceiveState.h"

#include "CFTReceive.h"
#include "CFileTransferMgr.h"
#include "LUM_CDir.h"
#include "LUM_CFile.h"
#include "VREN_Report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const TCHAR kSourceFile[] = _T("VREN/src/serviceMgr/portable/CFTReceiveState");
const TCHAR kClassName[] = _T("CFTReceiveState");
const unsigned int kStateTraceMask = 0x4;

void reportBadName(int line, const TCHAR *method, const LUM_CString &name) {
  vrenReport(kSourceFile, line, kClassName, method, 0, 0,
             LUM_CString(_T("refused entry name from peer: ")) + name, 0);
}
} // namespace

CFTReceiveState::CFTReceiveState(CFTReceive *receive, const TCHAR *name) : m_pReceive(receive) { m_name = name; }

CFTReceiveState::~CFTReceiveState() {}

void CFTReceiveState::onEntry() {
  vrenTrace(kStateTraceMask, LUM_ETraceDirection_ENTRY, kSourceFile, __LINE__, kClassName, _T("onEntry"), m_name);
}

void CFTReceiveState::onExit() {
  vrenTrace(kStateTraceMask, LUM_ETraceDirection_EXIT, kSourceFile, __LINE__, kClassName, _T("onExit"), m_name);
}

void CFTReceiveState::processMessage(LUM_CMessage *message) {
  unsigned char code = 0;
  if (message == nullptr || !VREN_popFtByte(*message, code))
    return;
  switch (code) {
  case VREN_EFtEvent_RESUME: onResume(*message); break;
  case VREN_EFtEvent_COMPRESSING: onCompressing(*message); break;
  case VREN_EFtEvent_PEER_GONE: onPeerGone(*message); break;
  case VREN_EFtEvent_PEER_ERROR: onPeerError(*message); break;
  case VREN_EFtEvent_DATA: onData(*message); break;
  case VREN_EFtEvent_FILE_START: onFileStart(*message); break;
  case VREN_EFtEvent_FOLDER_ENTRY: onFolderEntry(*message); break;
  case VREN_EFtEvent_CANCELLED: onCancelled(*message); break;
  case VREN_EFtEvent_CANCEL: onCancel(*message); break;
  case VREN_EFtEvent_PERMISSION_TIMEOUT: onPermissionTimeout(*message); break;
  case VREN_EFtEvent_ACCEPT_VIA_EMAIL: onAcceptViaEmail(*message); break;
  case VREN_EFtEvent_DENY: onDeny(*message); break;
  case VREN_EFtEvent_ACCEPT: onAccept(*message); break;
  case VREN_EFtEvent_END_OF_ENTRY: onEndOfEntry(*message); break;
  case VREN_EFtEvent_FILE_FAILED: onFileFailed(*message); break;
  default:
    vrenReport(kSourceFile, __LINE__, kClassName, _T("processMessage"), 0, 0,
               LUM_CString(_T("unexpected message: ")) + int(code), 0);
    break;
  }
}

void CFTReceiveState::onPeerGone(LUM_CMessage &) { m_pReceive->failReceive(LUM_VREN_EFtStatus_CONNECTION_ERROR); }

void CFTReceiveState::onPeerError(LUM_CMessage &) {
  m_pReceive->notify(LUM_VREN_EFtStatus_PEER_ERROR);
  m_pReceive->abortReceive();
}

void CFTReceiveState::onCancelled(LUM_CMessage &) {
  m_pReceive->notify(LUM_VREN_EFtStatus_PEER_CANCELLED);
  m_pReceive->abortReceive();
}

void CFTReceiveState::onCancel(LUM_CMessage &) {
  m_pReceive->sendEventToPeer(VREN_EFtEvent_CANCELLED);
  m_pReceive->notify(LUM_VREN_EFtStatus_CANCELLED);
  m_pReceive->abortReceive();
}

void CFTReceiveState::onPermissionTimeout(LUM_CMessage &) {
  m_pReceive->sendEventToPeer(VREN_EFtEvent_PERMISSION_TIMEOUT);
  m_pReceive->notify(LUM_VREN_EFtStatus_TIMED_OUT);
  m_pReceive->end();
}

void CFTReceiveState::onFileFailed(LUM_CMessage &) { m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR); }

void CFTReceiveState::onResume(LUM_CMessage &) {}
void CFTReceiveState::onCompressing(LUM_CMessage &) {}
void CFTReceiveState::onData(LUM_CMessage &) {}
void CFTReceiveState::onFileStart(LUM_CMessage &) {}
void CFTReceiveState::onFolderEntry(LUM_CMessage &) {}
void CFTReceiveState::onAcceptViaEmail(LUM_CMessage &) {}
void CFTReceiveState::onDeny(LUM_CMessage &) {}
void CFTReceiveState::onAccept(LUM_CMessage &) {}
void CFTReceiveState::onEndOfEntry(LUM_CMessage &) {}

// ---- WaitPermission ------------------------------------------------------------------------

CFTReceiveStateWaitPermission::CFTReceiveStateWaitPermission(CFTReceive *receive)
    : CFTReceiveState(receive, _T("CFTReceiveStateWaitPermission")) {}

void CFTReceiveStateWaitPermission::onEntry() {
  CFTReceiveState::onEntry();
  LUM_CMessage message;
  message.pushInt(VREN_FT_PROTOCOL_VERSION);
  message.pushUnsigned(m_pReceive->getHandle());
  message.pushByte(m_pReceive->getCompress() ? 1 : 0);
  message.pushByte(VREN_EFtEvent_REQUEST_RECEIVED);
  m_pReceive->sendMsgToPeerFtMgr(message);
  m_pReceive->notifySvcFTReq();
}

void CFTReceiveStateWaitPermission::onAccept(LUM_CMessage &) {
  m_pReceive->sendPeerTransferRequestAccepted();
  m_pReceive->notify(LUM_VREN_EFtStatus_ACCEPTED);
  m_pReceive->setNextState(new CFTReceiveStateXfer(m_pReceive));
}

void CFTReceiveStateWaitPermission::onDeny(LUM_CMessage &) {
  m_pReceive->sendPeerTransferRequestDenied();
  m_pReceive->notify(LUM_VREN_EFtStatus_DENIED);
  m_pReceive->end();
}

void CFTReceiveStateWaitPermission::onAcceptViaEmail(LUM_CMessage &) {
  m_pReceive->sendPeerEmailRequested();
  m_pReceive->notify(LUM_VREN_EFtStatus_ACCEPTED_EMAIL);
  m_pReceive->end();
}

// ---- Xfer ----------------------------------------------------------------------------------

CFTReceiveStateXfer::CFTReceiveStateXfer(CFTReceive *receive) : CFTReceiveState(receive, _T("CFTReceiveStateXfer")) {}

void CFTReceiveStateXfer::onFileStart(LUM_CMessage &message) {
  LUM_CString name;
  message.popCString(name);
  unsigned long size = message.popULong();
  if (message.error() != 0 || m_pReceive->isEntryOpen() || !m_pReceive->acceptEntryName(name, false)) {
    reportBadName(__LINE__, _T("onFileStart"), name);
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  m_pReceive->setBytesDone(0);
  m_pReceive->setFileSize((unsigned int)size);
  m_pReceive->setEntryName(name);
  m_pReceive->setFolderEntry(false);
  m_pReceive->setEntryOpen(true);
  m_pReceive->notify(LUM_VREN_EFtStatus_STARTED);
  m_pReceive->resetProgressClock();
  if (m_pReceive->openTempFile() != 0) {
    m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
    return;
  }
  m_pReceive->writeInData(message);
}

void CFTReceiveStateXfer::onData(LUM_CMessage &message) {
  // Data belongs to a file entry that has started.
  if (!m_pReceive->isEntryOpen() || m_pReceive->isFolderEntry()) {
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  m_pReceive->writeInData(message);
}

void CFTReceiveStateXfer::onFolderEntry(LUM_CMessage &message) {
  LUM_CString name;
  message.popCString(name);
  if (message.error() != 0 || m_pReceive->isEntryOpen() || !m_pReceive->acceptEntryName(name, true)) {
    reportBadName(__LINE__, _T("onFolderEntry"), name);
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  m_pReceive->setBytesDone(0);
  m_pReceive->setEntryName(name);
  m_pReceive->setFileSize(0);
  m_pReceive->setEntryOpen(true);
  m_pReceive->notify(LUM_VREN_EFtStatus_STARTED);
  m_pReceive->resetProgressClock();
  m_pReceive->setFolderEntry(true);
}

void CFTReceiveStateXfer::onCompressing(LUM_CMessage &message) {
  LUM_CString name;
  message.popCString(name);
  if (message.error() != 0 || !CFileTransferMgr::isSafeRelativeName(name)) {
    reportBadName(__LINE__, _T("onCompressing"), name);
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  m_pReceive->setEntryName(name);
  m_pReceive->notify(LUM_VREN_EFtStatus_COMPRESSING);
}

void CFTReceiveStateXfer::onEndOfEntry(LUM_CMessage &message) {
  unsigned char last = 0;
  if (!VREN_popFtByte(message, last) || !m_pReceive->isEntryOpen()) {
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  bool lastOfItem = last != 0;
  if (m_pReceive->isFolderEntry()) {
    m_pReceive->processFileFinished(lastOfItem);
    return;
  }
  m_pReceive->getFile().close();
#ifndef MARVANE_HANDHELD
  if (m_pReceive->getCompress()) {
    // Only a whole compressed file is worth decompressing.
    bool complete = false;
    m_pReceive->isFileComplete(complete);
    if (!complete) {
      m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
      return;
    }
    m_pReceive->setEntryOpen(false);
    m_pReceive->setNextState(new CFTReceiveStateDecompressing(m_pReceive, lastOfItem));
    return;
  }
#endif
  m_pReceive->processFileFinished(lastOfItem);
}

// ---- Pause ---------------------------------------------------------------------------------

CFTReceiveStatePause::CFTReceiveStatePause(CFTReceive *receive, bool lastOfItem)
    : CFTReceiveState(receive, _T("CFTReceiveStatePause")), m_bLastOfItem(lastOfItem) {}

void CFTReceiveStatePause::onResume(LUM_CMessage &) {
  // The service has dealt with the entry: its file is no longer ours to remove.
  m_pReceive->m_bTempOwned = false;
  m_pReceive->sendPeerFTSuccessful();
  m_pReceive->continueAfterEntry(m_bLastOfItem);
}

#ifndef MARVANE_HANDHELD
// ---- Decompressing -------------------------------------------------------------------------

namespace {
// The output is made new, so that what is later removed is only what this transfer made.
bool createExclusive(const LUM_CString &path) {
  int fd = ::open(path.mb_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  ::close(fd);
  return true;
}

unsigned long long sizeOf(const LUM_CString &path) {
  struct stat info;
  return lstat(path.mb_str(), &info) == 0 ? (unsigned long long)info.st_size : 0;
}
} // namespace

CFTReceiveStateDecompressing::CFTReceiveStateDecompressing(CFTReceive *receive, bool lastOfItem)
    : CFTReceiveState(receive, _T("CFTReceiveStateDecompressing")), m_bLastOfItem(lastOfItem), m_bFinished(false) {}

CFTReceiveStateDecompressing::~CFTReceiveStateDecompressing() {
  if (m_cEngine.isOperationInProgress())
    m_cEngine.cancel();
}

void CFTReceiveStateDecompressing::onEntry() {
  CFTReceiveState::onEntry();
  m_cOutput = m_pReceive->getTempPath().getFileNewExt(_T("ucp"));
  m_pReceive->notify(LUM_VREN_EFtStatus_DECOMPRESSING, 1.0f);
  // Another transfer's output may still hold that name (its temporary name was freed
  // and taken again meanwhile): then a fresh name in the same folder.
  if (!createExclusive(m_cOutput) &&
      LUM_CFile::getUniqueFileName(m_pReceive->getTempPath().getFilePath(), _T("NEB"), _T("ucp"), m_cOutput) != 0) {
    vrenReport(kSourceFile, __LINE__, kClassName, _T("onEntry"), LUM_CCompression::ERR_OPEN_TARGET, 0,
               LUM_CString(_T("cannot create ")) + m_cOutput, 0);
    m_cOutput.clear();
    afterStep(LUM_CCompression::ERR_OPEN_TARGET, false);
    return;
  }
  bool done = false;
  int code = m_cEngine.startDecompression(m_pReceive->getTempPath(), m_cOutput, done);
  afterStep(code, done);
}

void CFTReceiveStateDecompressing::doAction() {
  if (m_bFinished)
    return;
  bool done = false;
  int code = m_cEngine.decompressNextChunk(done);
  afterStep(code, done);
}

// The offer said how large the item is: a compressed entry that grows beyond it is refused.
bool CFTReceiveStateDecompressing::outputTooLarge() {
  return m_pReceive->getItemBytes() + sizeOf(m_cOutput) > m_pReceive->getCurrentItem().m_uSize;
}

void CFTReceiveStateDecompressing::afterStep(int code, bool done) {
  if (code == 0 && outputTooLarge()) {
    vrenReport(kSourceFile, __LINE__, kClassName, _T("doAction"), LUM_CCompression::ERR_WRITE, 0,
               _T("decompressed data beyond the offered size"), 0);
    if (m_cEngine.isOperationInProgress())
      m_cEngine.cancel();
    else
      VREN_removeOwnFile(m_cOutput);
    code = LUM_CCompression::ERR_WRITE;
  }
  if (code != 0) {
    m_bFinished = true;
    // The engine has removed its partial output; a failed start may have left ours.
    if (!m_cOutput.isEmpty())
      VREN_removeOwnFile(m_cOutput);
    m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
    return;
  }
  if (!done)
    return;
  m_bFinished = true;
  m_pReceive->deleteTempFile();
  m_pReceive->addItemBytes(sizeOf(m_cOutput));
  m_pReceive->adoptTempPath(m_cOutput);
  m_pReceive->processFileFinished(m_bLastOfItem);
}

void CFTReceiveStateDecompressing::onCancel(LUM_CMessage &message) {
  m_cEngine.cancel();
  CFTReceiveState::onCancel(message);
}

void CFTReceiveStateDecompressing::onCancelled(LUM_CMessage &message) {
  m_cEngine.cancel();
  CFTReceiveState::onCancelled(message);
}

void CFTReceiveStateDecompressing::onPeerError(LUM_CMessage &message) {
  m_cEngine.cancel();
  CFTReceiveState::onPeerError(message);
}

void CFTReceiveStateDecompressing::onPeerGone(LUM_CMessage &message) {
  m_cEngine.cancel();
  CFTReceiveState::onPeerGone(message);
}
#endif
