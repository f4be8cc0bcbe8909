/*
 * Opens the dialogue with the sender, then turns the service's answer into three things in turn: a
 * message to the sender, a status for the service and the next step. Acceptance leads to the
 * receiving state; a denial or a request for email ends the transfer.
 */
#include "CFTReceiveStateWaitPermission.h"

#include "CFTReceive.h"
#include "CFileTransferMgr.h"
#include "CFTReceiveStateXfer.h"
#include "CFTReceiveStatePause.h"
#include "CFTReceiveStateDecompressing.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTReceiveStateWaitPermission"), _T("CFTReceiveState"));
} // namespace

CFTReceiveStateWaitPermission::CFTReceiveStateWaitPermission(CFTReceive *receive)
    : CFTReceiveState(receive, _T("CFTReceiveStateWaitPermission")) {}

void CFTReceiveStateWaitPermission::onEntry() {
  CFTReceiveState::onEntry();
  LUM_CMessage message;
  // Pushed in reverse of reading: the sender pops the event code first, then the compress flag,
  // our handle and the version.
  message.pushInt(VREN_FT_PROTOCOL_VERSION);
  message.pushUnsigned(m_pReceive->getHandle());
  message.pushByte(m_pReceive->getCompress() ? 1 : 0);
  message.pushByte(VREN_EFtEvent_REQUEST_RECEIVED);
  m_pReceive->sendMsgToPeerFtMgr(message);
  // Asked only after the arrival message has gone out, so that no answer can overtake the handle
  // and version the sender gets from it.
  m_pReceive->notifySvcFTReq();
}

// A pause is what every sender knows and takes quietly while it waits for the answer.
void CFTReceiveStateWaitPermission::onHold() { m_pReceive->sendEventToPeer(VREN_EFtEvent_PAUSED); }

void CFTReceiveStateWaitPermission::onAccept(LUM_CMessage &) {
  m_pReceive->sendPeerTransferRequestAccepted();
  m_pReceive->notify(LUM_VREN_EFtStatus_ACCEPTED);
  // File events do nothing in this state, so a FILE_START handled before the change of state would
  // be lost.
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
