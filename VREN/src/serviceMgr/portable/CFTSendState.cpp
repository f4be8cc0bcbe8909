#include "CFTSendState.h"

#include "CFTSend.h"
#include "CFileTransferMgr.h"
#include "VREN_Report.h"

namespace {
const TCHAR kSourceFile[] = _T("VREN/src/serviceMgr/portable/CFTSendState");
const TCHAR kClassName[] = _T("CFTSendState");
const unsigned int kStateTraceMask = 0x4;
} // namespace

CFTSendState::CFTSendState(CFTSend *send, const TCHAR *name) : m_pSend(send) { m_name = name; }

CFTSendState::~CFTSendState() {}

void CFTSendState::onEntry() {
  vrenTrace(kStateTraceMask, LUM_ETraceDirection_ENTRY, kSourceFile, __LINE__, kClassName, _T("onEntry"), m_name);
}

void CFTSendState::onExit() {
  vrenTrace(kStateTraceMask, LUM_ETraceDirection_EXIT, kSourceFile, __LINE__, kClassName, _T("onExit"), m_name);
}

void CFTSendState::processMessage(LUM_CMessage *message) {
  unsigned char code = 0;
  if (message == nullptr || !VREN_popFtByte(*message, code))
    return;
  switch (code) {
  case VREN_EFtEvent_PAUSED: onPaused(*message); break;
  case VREN_EFtEvent_FILE_FAILED: onFileFailed(*message); break;
  case VREN_EFtEvent_PEER_GONE: onPeerGone(*message); break;
  case VREN_EFtEvent_PEER_ERROR: onPeerError(*message); break;
  case VREN_EFtEvent_FILE_RECEIVED: onFileReceived(*message); break;
  case VREN_EFtEvent_ACCEPT: onAccept(*message); break;
  case VREN_EFtEvent_CANCELLED: onCancelled(*message); break;
  case VREN_EFtEvent_DENY: onDeny(*message); break;
  case VREN_EFtEvent_CANCEL: onCancel(*message); break;
  case VREN_EFtEvent_REQUEST_RECEIVED: onRequestReceived(*message); break;
  case VREN_EFtEvent_PERMISSION_TIMEOUT: onPermissionTimeout(*message); break;
  case VREN_EFtEvent_ACCEPT_VIA_EMAIL: onAcceptViaEmail(*message); break;
  case VREN_EFtEvent_COMPRESSED: onCompressed(*message); break;
  case VREN_EFtEvent_SEND_MORE: onSendMore(*message); break;
  default:
    // A peer's unfamiliar event is its fault, never a reason to end this process.
    vrenReport(kSourceFile, __LINE__, kClassName, _T("processMessage"), 0, 0,
               LUM_CString(_T("unexpected message: ")) + int(code), 0);
    break;
  }
}

void CFTSendState::onPeerError(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_PEER_ERROR);
  m_pSend->end();
}

void CFTSendState::onCancelled(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_PEER_CANCELLED);
  m_pSend->end();
}

void CFTSendState::onCancel(LUM_CMessage &) {
  m_pSend->sendEventToPeer(VREN_EFtEvent_CANCELLED);
  m_pSend->notify(LUM_VREN_EFtStatus_CANCELLED);
  m_pSend->end();
}

void CFTSendState::onPermissionTimeout(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_TIMED_OUT);
  m_pSend->end();
}

void CFTSendState::onPeerGone(LUM_CMessage &) {
  m_pSend->sendEventToPeer(VREN_EFtEvent_PEER_ERROR);
  m_pSend->notify(LUM_VREN_EFtStatus_CONNECTION_ERROR);
  m_pSend->end();
}

void CFTSendState::onFileFailed(LUM_CMessage &) { m_pSend->failWithFileError(); }

void CFTSendState::onCompressed(LUM_CMessage &message) {
  LUM_CString path;
  if (message.popCString(path) == 0)
    m_pSend->addCompressedFile(path);
}

void CFTSendState::onPaused(LUM_CMessage &) {}
void CFTSendState::onFileReceived(LUM_CMessage &) {}
void CFTSendState::onAccept(LUM_CMessage &) {}
void CFTSendState::onDeny(LUM_CMessage &) {}
void CFTSendState::onRequestReceived(LUM_CMessage &) {}
void CFTSendState::onAcceptViaEmail(LUM_CMessage &) {}
void CFTSendState::onSendMore(LUM_CMessage &) {}

void CFTSendState::toNextRecordState() {
  if (m_pSend->waitsForCompression())
    m_pSend->setNextState(new CFTSendStateWaitCompression(m_pSend));
  else
    m_pSend->setNextState(new CFTSendStateInitXfer(m_pSend));
}

// ---- Init ----------------------------------------------------------------------------------

CFTSendStateInit::CFTSendStateInit(CFTSend *send)
    : CFTSendState(send, _T("CFTSendStateInit")), m_bCompressionFailed(false), m_bCancelHeld(false) {}

void CFTSendStateInit::onRequestReceived(LUM_CMessage &message) {
  unsigned char compressionAccepted = 0;
  bool ok = VREN_popFtByte(message, compressionAccepted);
  unsigned int peerHandle = message.popUnsigned();
  int version = message.popInt();
  if (!ok || message.error() != 0) {
    vrenReport(kSourceFile, __LINE__, kClassName, _T("onRequestReceived"), 240, message.error(),
               _T("malformed REQUEST_RECEIVED"), 0);
    m_pSend->notify(LUM_VREN_EFtStatus_PEER_ERROR);
    m_pSend->end();
    return;
  }
  if (compressionAccepted == 0)
    m_pSend->setCompress(false);
  m_pSend->setPeerHandle(peerHandle);
  m_pSend->setPeerVersion(version);
  if (m_bCancelHeld) {
    CFTSendState::onCancel(message);
    return;
  }
  if (m_bCompressionFailed) {
    m_pSend->failWithFileError();
    return;
  }
  m_pSend->setNextState(new CFTSendStateWaitPermission(m_pSend));
}

void CFTSendStateInit::onFileFailed(LUM_CMessage &) { m_bCompressionFailed = true; }

void CFTSendStateInit::onCancel(LUM_CMessage &) {
  // Without the peer's handle a CANCELLED would reach no transfer of the peer: the cancel
  // waits for REQUEST_RECEIVED. While the middleware shuts down nobody waits for the
  // peer: the transfer ends at once.
  if (!m_pSend->getManager()->isShuttingDown()) {
    m_bCancelHeld = true;
    return;
  }
  m_pSend->notify(LUM_VREN_EFtStatus_CANCELLED);
  m_pSend->end();
}

// ---- WaitPermission ------------------------------------------------------------------------

CFTSendStateWaitPermission::CFTSendStateWaitPermission(CFTSend *send)
    : CFTSendState(send, _T("CFTSendStateWaitPermission")) {}

void CFTSendStateWaitPermission::onAccept(LUM_CMessage &message) {
  unsigned int peerHandle = message.popUnsigned();
  int chunkSize = message.popInt();
  if (message.error() != 0) {
    vrenReport(kSourceFile, __LINE__, kClassName, _T("onAccept"), message.error(), message.error(),
               _T("malformed ACCEPT"), 0);
    return;
  }
  // The read buffer holds 5000 bytes, and a chunk of nothing would never finish a file.
  if (chunkSize < 1)
    chunkSize = 1;
  if (chunkSize > VREN_FT_CHUNK_SIZE)
    chunkSize = VREN_FT_CHUNK_SIZE;
  m_pSend->setPeerHandle(peerHandle);
  m_pSend->setChunkSize(chunkSize);
  m_pSend->notify(LUM_VREN_EFtStatus_ACCEPTED);
  toNextRecordState();
}

void CFTSendStateWaitPermission::onDeny(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_DENIED);
  m_pSend->end();
}

void CFTSendStateWaitPermission::onAcceptViaEmail(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_ACCEPTED_EMAIL);
  m_pSend->end();
}

// ---- WaitCompression -----------------------------------------------------------------------

CFTSendStateWaitCompression::CFTSendStateWaitCompression(CFTSend *send)
    : CFTSendState(send, _T("CFTSendStateWaitCompression")) {}

void CFTSendStateWaitCompression::onEntry() {
  CFTSendState::onEntry();
  m_pSend->notify(LUM_VREN_EFtStatus_COMPRESSING, 0.0f);
  LUM_CMessage message;
  message.pushCString(m_pSend->getRecord(m_pSend->getCurrentRecord()).m_cName);
  message.pushByte(VREN_EFtEvent_COMPRESSING);
  m_pSend->sendMsgToPeerFtMgr(message);
}

void CFTSendStateWaitCompression::onCompressed(LUM_CMessage &message) {
  CFTSendState::onCompressed(message);
  if (!m_pSend->waitsForCompression())
    m_pSend->setNextState(new CFTSendStateInitXfer(m_pSend));
}

// ---- InitXfer ------------------------------------------------------------------------------

CFTSendStateInitXfer::CFTSendStateInitXfer(CFTSend *send) : CFTSendState(send, _T("CFTSendStateInitXfer")) {}

void CFTSendStateInitXfer::onEntry() {
  CFTSendState::onEntry();
  m_pSend->setBytesDone(0);
  m_pSend->setChunkCounter(0);
  m_pSend->notify(LUM_VREN_EFtStatus_STARTED, 0.0f);
  m_pSend->resetProgressClock();
  const VREN_TFtFileRecord &record = m_pSend->getRecord(m_pSend->getCurrentRecord());
  if (record.m_bIsFolder) {
    m_pSend->setFileSize(0);
    m_pSend->sendFolderEntry(record.m_cName);
    m_pSend->setNextState(new CFTSendStateWaitSuccessful(m_pSend));
    return;
  }
  const LUM_CString &source =
      m_pSend->getCompress() ? m_pSend->getCompressedFile(m_pSend->getCurrentRecord()) : record.m_cPath;
  if (m_pSend->getFile().openReadOnly(source) != 0) {
    vrenTrace(LUM_VREN_TRACE_OPERATIONS, LUM_ETraceDirection_INFO, kSourceFile, __LINE__, kClassName, _T("onEntry"),
              _T("Failed to open orig file for reading"));
    m_pSend->failWithFileError();
    return;
  }
  m_pSend->setFileSize((unsigned int)m_pSend->getFile().getSize());
  bool readFailed = false;
  m_pSend->sendPeerFirstChunkOfData(readFailed);
  if (readFailed) {
    m_pSend->failWithFileError();
    return;
  }
  if (m_pSend->getFile().isOpen())
    m_pSend->setNextState(new CFTSendStateXfer(m_pSend));
  else
    m_pSend->setNextState(new CFTSendStateWaitSuccessful(m_pSend));
}

// ---- Xfer ----------------------------------------------------------------------------------

CFTSendStateXfer::CFTSendStateXfer(CFTSend *send) : CFTSendState(send, _T("CFTSendStateXfer")) {}

void CFTSendStateXfer::doAction() {
  bool acknowledgement = false;
  bool readFailed = false;
  m_pSend->sendPeerAnotherChunkOfData(acknowledgement, readFailed);
  if (readFailed) {
    m_pSend->failWithFileError();
    return;
  }
  if (!m_pSend->getFile().isOpen())
    m_pSend->setNextState(new CFTSendStateWaitSuccessful(m_pSend));
  else if (m_pSend->getPeerVersion() >= VREN_FT_PROTOCOL_VERSION && acknowledgement)
    m_pSend->setNextState(new CFTSendStateWaitAck(m_pSend));
}

// ---- WaitAck -------------------------------------------------------------------------------

CFTSendStateWaitAck::CFTSendStateWaitAck(CFTSend *send) : CFTSendState(send, _T("CFTSendStateWaitAck")) {}

void CFTSendStateWaitAck::onSendMore(LUM_CMessage &) { m_pSend->setNextState(new CFTSendStateXfer(m_pSend)); }

// ---- WaitSuccessful ------------------------------------------------------------------------

CFTSendStateWaitSuccessful::CFTSendStateWaitSuccessful(CFTSend *send)
    : CFTSendState(send, _T("CFTSendStateWaitSuccessful")) {}

void CFTSendStateWaitSuccessful::onFileReceived(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f);
  if (m_pSend->isLastRecord()) {
    m_pSend->notify(LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1.0f);
    m_pSend->end();
    return;
  }
  if (m_pSend->isLastOfItem())
    m_pSend->notify(LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1.0f);
  m_pSend->setCurrentRecord(m_pSend->getCurrentRecord() + 1);
  toNextRecordState();
}

void CFTSendStateWaitSuccessful::onPaused(LUM_CMessage &) { m_pSend->notify(LUM_VREN_EFtStatus_PEER_PAUSED, 1.0f); }
