// The states of the receiving side, with one handler per event; the defaults here are
// what every state does unless it says otherwise.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_CState.h"

class CFTReceive;

class CFTReceiveState : public LUM_CState {
public:
  CFTReceiveState(CFTReceive *receive, const TCHAR *name);
  virtual ~CFTReceiveState();

  virtual void onEntry() override;
  virtual void processMessage(LUM_CMessage *message) override;
  virtual void onExit() override;

  virtual void onResume(LUM_CMessage &message);
  virtual void onCompressing(LUM_CMessage &message);
  virtual void onPeerGone(LUM_CMessage &message);
  virtual void onPeerError(LUM_CMessage &message);
  virtual void onData(LUM_CMessage &message);
  virtual void onFileStart(LUM_CMessage &message);
  virtual void onFolderEntry(LUM_CMessage &message);
  virtual void onCancelled(LUM_CMessage &message);
  virtual void onCancel(LUM_CMessage &message);
  virtual void onPermissionTimeout(LUM_CMessage &message);
  virtual void onAcceptViaEmail(LUM_CMessage &message);
  virtual void onDeny(LUM_CMessage &message);
  virtual void onAccept(LUM_CMessage &message);
  virtual void onEndOfEntry(LUM_CMessage &message);
  virtual void onFileFailed(LUM_CMessage &message);
  // The user is still deciding on the offer (nothing to do once it is answered).
  virtual void onHold() {}
  // How long this state waits for the sender (0: as long as it takes); by default a
  // sender that says nothing for that long counts as gone.
  virtual unsigned int silenceLimit();
  virtual void onSilence();

protected:
  CFTReceive *m_pReceive;
};
