/*
 * Turns each event of the receiving side into one virtual call: the code is popped off the message
 * and what remains is the handler's arguments. The defaults end the transfer when it is cancelled,
 * fails, times out or loses its sender. Events about the offer's answer and its entries do nothing
 * here, so a derived state overrides just those it expects. Silence is routed into the lost-peer
 * handler, which keeps a single path for both.
 */
#include "CFTReceiveState.h"

#include "CFTReceive.h"
#include "CFileTransferMgr.h"
#include "VREN_Report.h"


namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTReceiveState"), _T("CFTReceiveState"));
const unsigned int kStateTraceMask = 0x4;

} // namespace

CFTReceiveState::CFTReceiveState(CFTReceive *receive, const TCHAR *name) : m_pReceive(receive) { m_name = name; }

CFTReceiveState::~CFTReceiveState() {}

void CFTReceiveState::onEntry() { kReport.trace(kStateTraceMask, LUM_ETraceDirection_ENTRY, _T("onEntry"), m_name); }

void CFTReceiveState::onExit() { kReport.trace(kStateTraceMask, LUM_ETraceDirection_EXIT, _T("onExit"), m_name); }

// The code is pushed last by whoever builds the message, so it comes off first, and a handler pops
// its arguments in the reverse of the order they were pushed. A null message, or one without a
// code byte, is dropped without a report.
void CFTReceiveState::processMessage(LUM_CMessage *message) {
  unsigned char code = 0;
  if (message == nullptr || !VREN_popFtByte(*message, code))
    return;
  switch (code) {
  case VREN_EFtEvent_RESUME: onResume(*message); break;
  case VREN_EFtEvent_COMPRESSING: onCompressing(*message); break;
  case VREN_EFtEvent_PEER_GONE: onPeerGone(*message); break;
  case VREN_EFtEvent_PEER_ERROR: onPeerError(*message); break;
  case VREN_EFtEvent_DATA: onData(*message); break;
  case VREN_EFtEvent_FILE_START: onFileStart(*message); break;
  case VREN_EFtEvent_FOLDER_ENTRY: onFolderEntry(*message); break;
  case VREN_EFtEvent_CANCELLED: onCancelled(*message); break;
  case VREN_EFtEvent_CANCEL: onCancel(*message); break;
  case VREN_EFtEvent_PERMISSION_TIMEOUT: onPermissionTimeout(*message); break;
  case VREN_EFtEvent_ACCEPT_VIA_EMAIL: onAcceptViaEmail(*message); break;
  case VREN_EFtEvent_DENY: onDeny(*message); break;
  case VREN_EFtEvent_ACCEPT: onAccept(*message); break;
  case VREN_EFtEvent_END_OF_ENTRY: onEndOfEntry(*message); break;
  case VREN_EFtEvent_FILE_FAILED: onFileFailed(*message); break;
  case VREN_EFtEvent_HOLD: onHold(); break;
  // The limit is asked anew at each check, because a state may change its answer while it runs, as
  // CFTReceiveStateXfer does while the sender compresses.
  case VREN_EFtEvent_SILENCE_CHECK:
    if (m_pReceive->isSilentFor(silenceLimit()))
      onSilence();
    break;
  // An unknown code is reported and otherwise ignored; the transfer goes on.
  default:
    kReport.report(_T("processMessage"), 0, 0, LUM_CString(_T("unexpected message: ")) + int(code));
    break;
  }
}

void CFTReceiveState::onPeerGone(LUM_CMessage &) { m_pReceive->failReceive(LUM_VREN_EFtStatus_CONNECTION_ERROR); }

// Nothing is sent back, unlike in failReceive: the error came from the sender, so only the service
// has to hear of it.
void CFTReceiveState::onPeerError(LUM_CMessage &) {
  m_pReceive->notify(LUM_VREN_EFtStatus_PEER_ERROR);
  m_pReceive->abortReceive();
}

void CFTReceiveState::onCancelled(LUM_CMessage &) {
  m_pReceive->notify(LUM_VREN_EFtStatus_PEER_CANCELLED);
  m_pReceive->abortReceive();
}

// The cancel of this side: the sender is told with CANCELLED, the same code that onCancelled
// handles when the sender is the one who stopped.
void CFTReceiveState::onCancel(LUM_CMessage &) {
  m_pReceive->sendEventToPeer(VREN_EFtEvent_CANCELLED);
  m_pReceive->notify(LUM_VREN_EFtStatus_CANCELLED);
  m_pReceive->abortReceive();
}

// Ends as a denied offer does, with end() and not abortReceive(): while an offer still waits for
// its answer, no entry has been opened.
void CFTReceiveState::onPermissionTimeout(LUM_CMessage &) {
  m_pReceive->sendEventToPeer(VREN_EFtEvent_PERMISSION_TIMEOUT);
  m_pReceive->notify(LUM_VREN_EFtStatus_TIMED_OUT);
  m_pReceive->end();
}

void CFTReceiveState::onFileFailed(LUM_CMessage &) { m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR); }

unsigned int CFTReceiveState::silenceLimit() { return m_pReceive->getSilenceTimeout(); }

// Goes through the virtual onPeerGone, so that a state's own clean-up (the decompressing state
// cancels its engine) runs for a silent sender too. The handlers do not read the message, so an
// empty one will do.
void CFTReceiveState::onSilence() {
  LUM_CMessage none;
  onPeerGone(none);
}

// An event that does not fit the current state ends up here and changes nothing, for example a
// second ACCEPT once entries are being received.
void CFTReceiveState::onResume(LUM_CMessage &) {}
void CFTReceiveState::onCompressing(LUM_CMessage &) {}
void CFTReceiveState::onData(LUM_CMessage &) {}
void CFTReceiveState::onFileStart(LUM_CMessage &) {}
void CFTReceiveState::onFolderEntry(LUM_CMessage &) {}
void CFTReceiveState::onAcceptViaEmail(LUM_CMessage &) {}
void CFTReceiveState::onDeny(LUM_CMessage &) {}
void CFTReceiveState::onAccept(LUM_CMessage &) {}
void CFTReceiveState::onEndOfEntry(LUM_CMessage &) {}
