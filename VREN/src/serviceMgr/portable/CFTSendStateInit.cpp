/*
 * Holds back what happens before the peer has answered the request. A failed compression, or a
 * cancel outside a shutdown, is only noted in a flag, because the transfer has no peer handle yet.
 * onRequestReceived stores handle and version and then acts on the flags, or moves on to
 * WaitPermission when neither is set.
 */
#include "CFTSendStateInit.h"

#include "CFTSend.h"
#include "CFileTransferMgr.h"
#include "CFTSendStateWaitPermission.h"
#include "CFTSendStateWaitCompression.h"
#include "CFTSendStateInitXfer.h"
#include "CFTSendStateXfer.h"
#include "CFTSendStateWaitAck.h"
#include "CFTSendStateWaitSuccessful.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTSendStateInit"), _T("CFTSendState"));
} // namespace

CFTSendStateInit::CFTSendStateInit(CFTSend *send)
    : CFTSendState(send, _T("CFTSendStateInit")), m_bCompressionFailed(false), m_bCancelHeld(false) {}

void CFTSendStateInit::onRequestReceived(LUM_CMessage &message) {
  unsigned char compressionAccepted = 0;
  bool ok = VREN_popFtByte(message, compressionAccepted);
  unsigned int peerHandle = message.popUnsigned();
  int version = message.popInt();
  // The pops are checked together, before any value is stored: a malformed message ends the
  // transfer with handle and version unchanged.
  if (!ok || message.error() != 0) {
    kReport.report(_T("onRequestReceived"), 240, message.error(), _T("malformed REQUEST_RECEIVED"));
    m_pSend->notify(LUM_VREN_EFtStatus_PEER_ERROR);
    m_pSend->end();
    return;
  }
  // The peer can only switch compression off; a nonzero byte leaves the offer's own choice.
  if (compressionAccepted == 0)
    m_pSend->setCompress(false);
  m_pSend->setPeerHandle(peerHandle);
  m_pSend->setPeerVersion(version);
  // This has to follow setPeerHandle, as the base's onCancel sends CANCELLED to that handle. A
  // held cancel wins over a failed compression.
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

void CFTSendStateInit::onSilence() {
  m_pSend->notify(m_bCancelHeld ? LUM_VREN_EFtStatus_CANCELLED : LUM_VREN_EFtStatus_CONNECTION_ERROR);
  m_pSend->end();
}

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
