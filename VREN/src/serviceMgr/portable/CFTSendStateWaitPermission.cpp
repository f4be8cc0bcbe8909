/*
 * Turns the peer's answer into the next step: an ACCEPT sets handle and chunk size and starts the
 * first record, while a denial, an acceptance by e-mail or a time-out ends the transfer with a
 * status of its own.
 */
#include "CFTSendStateWaitPermission.h"

#include "CFTSend.h"
#include "CFileTransferMgr.h"
#include "CFTSendStateInit.h"
#include "CFTSendStateWaitCompression.h"
#include "CFTSendStateInitXfer.h"
#include "CFTSendStateXfer.h"
#include "CFTSendStateWaitAck.h"
#include "CFTSendStateWaitSuccessful.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTSendStateWaitPermission"), _T("CFTSendState"));
} // namespace

CFTSendStateWaitPermission::CFTSendStateWaitPermission(CFTSend *send)
    : CFTSendState(send, _T("CFTSendStateWaitPermission")) {}

unsigned int CFTSendStateWaitPermission::silenceLimit() {
  int seconds = m_pSend->getPermissionTimeout();
  // Seconds become milliseconds: 30 s with a silence time-out of 60000 gives 90000. Zero passes
  // through as no limit, so the silence time-out alone never applies here.
  return seconds == 0 ? 0 : (unsigned int)seconds * 1000u + m_pSend->getSilenceTimeout();
}

void CFTSendStateWaitPermission::onSilence() {
  // Unlike the base's onSilence, this sends the peer CANCELLED instead of PEER_ERROR and reports a
  // time-out, not a lost connection.
  m_pSend->sendEventToPeer(VREN_EFtEvent_CANCELLED);
  m_pSend->notify(LUM_VREN_EFtStatus_TIMED_OUT);
  m_pSend->end();
}

void CFTSendStateWaitPermission::onAccept(LUM_CMessage &message) {
  unsigned int peerHandle = message.popUnsigned();
  int chunkSize = message.popInt();
  if (message.error() != 0) {
    kReport.report(_T("onAccept"), message.error(), message.error(), _T("malformed ACCEPT"));
    return;
  }
  // The read buffer holds 5000 bytes, and a chunk of nothing would never finish a file.
  if (chunkSize < 1)
    chunkSize = 1;
  // A peer that asks for 8000 gets 5000, one that asks for 0 gets 1.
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
