/*
 * Closes the current record on FILE_RECEIVED and decides whether another follows. The last record
 * ends the transfer; otherwise the next one becomes current and toNextRecordState starts it.
 */
#include "CFTSendStateWaitSuccessful.h"

#include "CFTSend.h"
#include "CFileTransferMgr.h"
#include "CFTSendStateInit.h"
#include "CFTSendStateWaitPermission.h"
#include "CFTSendStateWaitCompression.h"
#include "CFTSendStateInitXfer.h"
#include "CFTSendStateXfer.h"
#include "CFTSendStateWaitAck.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTSendStateWaitSuccessful"), _T("CFTSendState"));
} // namespace

CFTSendStateWaitSuccessful::CFTSendStateWaitSuccessful(CFTSend *send)
    : CFTSendState(send, _T("CFTSendStateWaitSuccessful")) {}

void CFTSendStateWaitSuccessful::onFileReceived(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f);
  if (m_pSend->isLastRecord()) {
    m_pSend->notify(LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1.0f);
    m_pSend->end();
    return;
  }
  // An offered path may span several records, such as a folder with its files. TRANSFER_COMPLETE
  // is sent once per path, for the last path by the branch above.
  if (m_pSend->isLastOfItem())
    m_pSend->notify(LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1.0f);
  m_pSend->setCurrentRecord(m_pSend->getCurrentRecord() + 1);
  toNextRecordState();
}

void CFTSendStateWaitSuccessful::onPaused(LUM_CMessage &) {
  // Stays set until the state is left; the next record gets a new state object with the flag
  // false.
  m_bPeerPaused = true;
  m_pSend->notify(LUM_VREN_EFtStatus_PEER_PAUSED, 1.0f);
}

unsigned int CFTSendStateWaitSuccessful::silenceLimit() {
  return m_bPeerPaused || m_pSend->getCompress() ? 0 : CFTSendState::silenceLimit();
}
