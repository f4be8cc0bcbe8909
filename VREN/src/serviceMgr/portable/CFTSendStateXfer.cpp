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
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTSendStateXfer"), _T("CFTSendState"));
// The whole run between two acknowledgements.
const int kChunksPerRun = VREN_FT_ACK_INTERVAL;
} // namespace

CFTSendStateXfer::CFTSendStateXfer(CFTSend *send) : CFTSendState(send, _T("CFTSendStateXfer")) {}

// A run of chunks leaves in one write, which costs the network stack of both devices far
// less than a write per chunk. An event queued meanwhile still comes between two chunks:
// the run ends with the next chunk, which writes out the run.
void CFTSendStateXfer::doAction() {
  for (int chunk = 1;; ++chunk) {
    bool runGoesOn = chunk < kChunksPerRun && m_pSend->qEmpty();
    bool acknowledgement = false;
    bool readFailed = false;
    m_pSend->sendPeerAnotherChunkOfData(acknowledgement, readFailed, runGoesOn);
    if (readFailed) {
      m_pSend->failWithFileError();
      return;
    }
    if (!m_pSend->getFile().isOpen()) {
      m_pSend->setNextState(new CFTSendStateWaitSuccessful(m_pSend));
      return;
    }
    if (m_pSend->getPeerVersion() >= VREN_FT_PROTOCOL_VERSION && acknowledgement) {
      m_pSend->setNextState(new CFTSendStateWaitAck(m_pSend));
      return;
    }
    if (!runGoesOn)
      return;
  }
}
