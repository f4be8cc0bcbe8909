/*
 * Keeps the transfer's awaiting-ack flag set from entry to exit of this state and resumes Xfer on
 * SEND_MORE. Because onExit clears the flag, no event handler has to.
 */
#include "CFTSendStateWaitAck.h"

#include "CFTSend.h"
#include "CFileTransferMgr.h"
#include "CFTSendStateInit.h"
#include "CFTSendStateWaitPermission.h"
#include "CFTSendStateWaitCompression.h"
#include "CFTSendStateInitXfer.h"
#include "CFTSendStateXfer.h"
#include "CFTSendStateWaitSuccessful.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTSendStateWaitAck"), _T("CFTSendState"));
} // namespace

CFTSendStateWaitAck::CFTSendStateWaitAck(CFTSend *send) : CFTSendState(send, _T("CFTSendStateWaitAck")) {}

void CFTSendStateWaitAck::onEntry() {
  CFTSendState::onEntry();
  m_pSend->setAwaitingAck(true);
}

void CFTSendStateWaitAck::onExit() {
  m_pSend->setAwaitingAck(false);
  CFTSendState::onExit();
}

// One SEND_MORE releases one run: Xfer comes back here after the next chunk that asks for an
// acknowledgement.
void CFTSendStateWaitAck::onSendMore(LUM_CMessage &) { m_pSend->setNextState(new CFTSendStateXfer(m_pSend)); }
