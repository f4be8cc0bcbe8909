/*
 * Tells both sides that the current record is still being compressed, then stays until its file is
 * there. Only a COMPRESSED event moves the transfer forward; a cancel or an error takes the base's
 * path.
 */
#include "CFTSendStateWaitCompression.h"

#include "CFTSend.h"
#include "CFileTransferMgr.h"
#include "CFTSendStateInit.h"
#include "CFTSendStateWaitPermission.h"
#include "CFTSendStateInitXfer.h"
#include "CFTSendStateXfer.h"
#include "CFTSendStateWaitAck.h"
#include "CFTSendStateWaitSuccessful.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTSendStateWaitCompression"), _T("CFTSendState"));
} // namespace

CFTSendStateWaitCompression::CFTSendStateWaitCompression(CFTSend *send)
    : CFTSendState(send, _T("CFTSendStateWaitCompression")) {}

void CFTSendStateWaitCompression::onEntry() {
  CFTSendState::onEntry();
  m_pSend->notify(LUM_VREN_EFtStatus_COMPRESSING, 0.0f);
  LUM_CMessage message;
  message.pushCString(m_pSend->getRecord(m_pSend->getCurrentRecord()).m_cName);
  // The code is pushed after the name because messages are popped from the end, code first.
  message.pushByte(VREN_EFtEvent_COMPRESSING);
  m_pSend->sendMsgToPeerFtMgr(message);
}

void CFTSendStateWaitCompression::onCompressed(LUM_CMessage &message) {
  // The base has to store the path before the check. The file may belong to another record, in
  // which case the wait goes on.
  CFTSendState::onCompressed(message);
  if (!m_pSend->waitsForCompression())
    m_pSend->setNextState(new CFTSendStateInitXfer(m_pSend));
}
