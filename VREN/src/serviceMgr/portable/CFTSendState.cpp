/*
 * Routes a queued event to the current sending state's handler and supplies what a state does when
 * it has no answer of its own. An event's code sits on top of its message: processMessage pops it,
 * and the handler finds the payload next. The endings here notify the local service and then call
 * end on the shared CFTSend, after telling the peer where it cannot know yet. A change of state
 * goes through setNextState with a newly created state object.
 */
#include "CFTSendState.h"

#include "CFTSend.h"
#include "CFTSendStateInitXfer.h"
#include "CFTSendStateWaitCompression.h"
#include "CFileTransferMgr.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTSendState"), _T("CFTSendState"));
const unsigned int kStateTraceMask = 0x4;
} // namespace

CFTSendState::CFTSendState(CFTSend *send, const TCHAR *name) : m_pSend(send) { m_name = name; }

CFTSendState::~CFTSendState() {}

void CFTSendState::onEntry() { kReport.trace(kStateTraceMask, LUM_ETraceDirection_ENTRY, _T("onEntry"), m_name); }

void CFTSendState::onExit() { kReport.trace(kStateTraceMask, LUM_ETraceDirection_EXIT, _T("onExit"), m_name); }

void CFTSendState::processMessage(LUM_CMessage *message) {
  unsigned char code = 0;
  // A message without a code is dropped silently; CFileTransfer::giveBack queues such an empty one
  // just to wake the thread.
  if (message == nullptr || !VREN_popFtByte(*message, code))
    return;
  switch (code) {
  case VREN_EFtEvent_PAUSED: onPaused(*message); break;
  case VREN_EFtEvent_FILE_FAILED: onFileFailed(*message); break;
  case VREN_EFtEvent_PEER_GONE: onPeerGone(*message); break;
  case VREN_EFtEvent_PEER_ERROR: onPeerError(*message); break;
  case VREN_EFtEvent_FILE_RECEIVED: onFileReceived(*message); break;
  case VREN_EFtEvent_ACCEPT: onAccept(*message); break;
  case VREN_EFtEvent_CANCELLED: onCancelled(*message); break;
  case VREN_EFtEvent_DENY: onDeny(*message); break;
  case VREN_EFtEvent_CANCEL: onCancel(*message); break;
  case VREN_EFtEvent_REQUEST_RECEIVED: onRequestReceived(*message); break;
  case VREN_EFtEvent_PERMISSION_TIMEOUT: onPermissionTimeout(*message); break;
  case VREN_EFtEvent_ACCEPT_VIA_EMAIL: onAcceptViaEmail(*message); break;
  case VREN_EFtEvent_COMPRESSED: onCompressed(*message); break;
  case VREN_EFtEvent_SEND_MORE: onSendMore(*message); break;
  case VREN_EFtEvent_SILENCE_CHECK:
    // A false answer has already set the timer for the next look. After true no timer is set, so
    // onSilence has to end the transfer.
    if (m_pSend->isSilentFor(silenceLimit()))
      onSilence();
    break;
  default:
    // A peer's unfamiliar event is its fault, never a reason to end this process.
    kReport.report(_T("processMessage"), 0, 0, LUM_CString(_T("unexpected message: ")) + int(code));
    break;
  }
}

void CFTSendState::onPeerError(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_PEER_ERROR);
  m_pSend->end();
}

// The peer ended the transfer itself, so nothing goes back to it, unlike in onCancel.
void CFTSendState::onCancelled(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_PEER_CANCELLED);
  m_pSend->end();
}

void CFTSendState::onCancel(LUM_CMessage &) {
  m_pSend->sendEventToPeer(VREN_EFtEvent_CANCELLED);
  m_pSend->notify(LUM_VREN_EFtStatus_CANCELLED);
  m_pSend->end();
}

void CFTSendState::onPermissionTimeout(LUM_CMessage &) {
  m_pSend->notify(LUM_VREN_EFtStatus_TIMED_OUT);
  m_pSend->end();
}

void CFTSendState::onPeerGone(LUM_CMessage &) {
  m_pSend->sendEventToPeer(VREN_EFtEvent_PEER_ERROR);
  m_pSend->notify(LUM_VREN_EFtStatus_CONNECTION_ERROR);
  m_pSend->end();
}

void CFTSendState::onFileFailed(LUM_CMessage &) { m_pSend->failWithFileError(); }

unsigned int CFTSendState::silenceLimit() { return m_pSend->getSilenceTimeout(); }

void CFTSendState::onSilence() {
  // An override of onPeerGone gets an empty message on this path and must not count on a payload.
  LUM_CMessage none;
  onPeerGone(none);
}

void CFTSendState::onCompressed(LUM_CMessage &message) {
  LUM_CString path;
  // The path is stored even in a state that does not wait for it, so a file compressed early is
  // there when its record's turn comes.
  if (message.popCString(path) == 0)
    m_pSend->addCompressedFile(path);
}

// An event that comes in a state which does not wait for it changes nothing: a second ACCEPT after
// WaitPermission, for instance, ends in these empty defaults.
void CFTSendState::onPaused(LUM_CMessage &) {}
void CFTSendState::onFileReceived(LUM_CMessage &) {}
void CFTSendState::onAccept(LUM_CMessage &) {}
void CFTSendState::onDeny(LUM_CMessage &) {}
void CFTSendState::onRequestReceived(LUM_CMessage &) {}
void CFTSendState::onAcceptViaEmail(LUM_CMessage &) {}
void CFTSendState::onSendMore(LUM_CMessage &) {}

// The choice depends on the current record, so a caller that advances must call setCurrentRecord
// first.
void CFTSendState::toNextRecordState() {
  if (m_pSend->waitsForCompression())
    m_pSend->setNextState(new CFTSendStateWaitCompression(m_pSend));
  else
    m_pSend->setNextState(new CFTSendStateInitXfer(m_pSend));
}
