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

protected:
  // To WaitCompression while the current record's compressed file is missing, else InitXfer.
  void toNextRecordState();

  CFTSend *m_pSend;
};

class CFTSendStateInit : public CFTSendState {
public:
  explicit CFTSendStateInit(CFTSend *send);
  virtual void onRequestReceived(LUM_CMessage &message) override;
  virtual void onFileFailed(LUM_CMessage &message) override;
  virtual void onCancel(LUM_CMessage &message) override;

private:
  bool m_bCompressionFailed;
  // A cancel waits for the peer's handle, without which the peer cannot be told.
  bool m_bCancelHeld;
};

class CFTSendStateWaitPermission : public CFTSendState {
public:
  explicit CFTSendStateWaitPermission(CFTSend *send);
  virtual void onAccept(LUM_CMessage &message) override;
  virtual void onDeny(LUM_CMessage &message) override;
  virtual void onAcceptViaEmail(LUM_CMessage &message) override;
};

class CFTSendStateWaitCompression : public CFTSendState {
public:
  explicit CFTSendStateWaitCompression(CFTSend *send);
  virtual void onEntry() override;
  virtual void onCompressed(LUM_CMessage &message) override;
};

class CFTSendStateInitXfer : public CFTSendState {
public:
  explicit CFTSendStateInitXfer(CFTSend *send);
  virtual void onEntry() override;
};

class CFTSendStateXfer : public CFTSendState {
public:
  explicit CFTSendStateXfer(CFTSend *send);
  virtual bool isActionEnabled() override { return true; }
  virtual void doAction() override;
};

class CFTSendStateWaitAck : public CFTSendState {
public:
  explicit CFTSendStateWaitAck(CFTSend *send);
  virtual void onSendMore(LUM_CMessage &message) override;
};

class CFTSendStateWaitSuccessful : public CFTSendState {
public:
  explicit CFTSendStateWaitSuccessful(CFTSend *send);
  virtual void onFileReceived(LUM_CMessage &message) override;
  virtual void onPaused(LUM_CMessage &message) override;
};
