#include "CFTSendStateXfer.h"

#include "CFTSend.h"
#include "CFileTransferMgr.h"
#include "CFTSendStateInit.h"
#include "CFTSendStateWaitPermission.h"
#include "CFTSendStateWaitCompression.h"
#include "CFTSendStateInitXfer.h"
#include "CFTSendStateWaitAck.h"
#include "CFTSendStateWaitSuccessful.h"
#include "VREN_Report.h"

namespace {
const TCHAR kSourceFile[] = _T("VREN/src/serviceMgr/portable/CFTSendStateXfer");
const TCHAR kClassName[] = _T("CFTSendState");
} // namespace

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
