/*
 * Opens the current record for sending and picks the next state within onEntry, without waiting
 * for an event. A folder goes out as one entry and a file with its first chunk; a file that fails
 * to open or read ends in failWithFileError.
 */
#include "CFTSendStateInitXfer.h"

#include "CFTSend.h"
#include "CFileTransferMgr.h"
#include "CFTSendStateInit.h"
#include "CFTSendStateWaitPermission.h"
#include "CFTSendStateWaitCompression.h"
#include "CFTSendStateXfer.h"
#include "CFTSendStateWaitAck.h"
#include "CFTSendStateWaitSuccessful.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTSendStateInitXfer"), _T("CFTSendState"));
} // namespace

CFTSendStateInitXfer::CFTSendStateInitXfer(CFTSend *send) : CFTSendState(send, _T("CFTSendStateInitXfer")) {}

void CFTSendStateInitXfer::onEntry() {
  CFTSendState::onEntry();
  // Bytes and chunks count per record, so the previous record's figures are cleared before
  // anything is reported or sent.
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
  // With compression on, the compressed file is sent instead of the original; toNextRecordState
  // comes here only once it exists.
  const LUM_CString &source =
      m_pSend->getCompress() ? m_pSend->getCompressedFile(m_pSend->getCurrentRecord()) : record.m_cPath;
  if (m_pSend->openSource(source) != 0) {
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("onEntry"), _T("Failed to open orig file for reading"));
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
  // A file already closed here went out whole with its first chunk, so Xfer is skipped and only
  // the receiver's confirmation is awaited.
  if (m_pSend->getFile().isOpen())
    m_pSend->setNextState(new CFTSendStateXfer(m_pSend));
  else
    m_pSend->setNextState(new CFTSendStateWaitSuccessful(m_pSend));
}
