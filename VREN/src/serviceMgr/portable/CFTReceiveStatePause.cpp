#include "CFTReceiveStatePause.h"

#include "CFTReceive.h"
#include "CFileTransferMgr.h"
#include "CFTReceiveStateWaitPermission.h"
#include "CFTReceiveStateXfer.h"
#include "CFTReceiveStateDecompressing.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTReceiveStatePause"), _T("CFTReceiveState"));
} // namespace

CFTReceiveStatePause::CFTReceiveStatePause(CFTReceive *receive, bool lastOfItem)
    : CFTReceiveState(receive, _T("CFTReceiveStatePause")), m_bLastOfItem(lastOfItem) {}

void CFTReceiveStatePause::onResume(LUM_CMessage &) {
  // The service has dealt with the entry: its file is no longer ours to remove.
  m_pReceive->m_bTempOwned = false;
  m_pReceive->sendPeerFTSuccessful();
  m_pReceive->continueAfterEntry(m_bLastOfItem);
}
