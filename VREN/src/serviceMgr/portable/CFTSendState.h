// The states of the offering side. Each state handles the transfer's events through one
// handler per event; the defaults here are what every state does unless it says otherwise.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_CState.h"

class CFTSend;

class CFTSendState : public LUM_CState {
public:
  CFTSendState(CFTSend *send, const TCHAR *name);
  virtual ~CFTSendState();

  virtual void onEntry() override;
  virtual void processMessage(LUM_CMessage *message) override;
  virtual void onExit() override;

  virtual void onPaused(LUM_CMessage &message);
  virtual void onFileFailed(LUM_CMessage &message);
  virtual void onPeerGone(LUM_CMessage &message);
  virtual void onPeerError(LUM_CMessage &message);
  virtual void onFileReceived(LUM_CMessage &message);
  virtual void onAccept(LUM_CMessage &message);
  virtual void onCancelled(LUM_CMessage &message);
  virtual void onDeny(LUM_CMessage &message);
  virtual void onCancel(LUM_CMessage &message);
  virtual void onRequestReceived(LUM_CMessage &message);
  virtual void onPermissionTimeout(LUM_CMessage &message);
  virtual void onAcceptViaEmail(LUM_CMessage &message);
  virtual void onCompressed(LUM_CMessage &message);
  virtual void onSendMore(LUM_CMessage &message);
  // How long this state waits for the peer (0: as long as it takes), and what it does when
  // the peer says nothing for that long: by default the peer counts as gone.
  virtual unsigned int silenceLimit();
  virtual void onSilence();
  // The state may be entered and run by a thread that borrowed the transfer.
  virtual bool runsInPlaceOfOwnThread() const { return false; }

protected:
  // To WaitCompression while the current record's compressed file is missing, else InitXfer.
  void toNextRecordState();

  CFTSend *m_pSend;
};
