// The states of the receiving side, with one handler per event; the defaults here are
// what every state does unless it says otherwise.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_CState.h"

#ifndef MARVANE_HANDHELD
#include "LUM_CCompression.h"
#endif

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

protected:
  CFTReceive *m_pReceive;
};

class CFTReceiveStateWaitPermission : public CFTReceiveState {
public:
  explicit CFTReceiveStateWaitPermission(CFTReceive *receive);
  virtual void onEntry() override;
  virtual void onAccept(LUM_CMessage &message) override;
  virtual void onDeny(LUM_CMessage &message) override;
  virtual void onAcceptViaEmail(LUM_CMessage &message) override;
};

class CFTReceiveStateXfer : public CFTReceiveState {
public:
  explicit CFTReceiveStateXfer(CFTReceive *receive);
  virtual void onFileStart(LUM_CMessage &message) override;
  virtual void onData(LUM_CMessage &message) override;
  virtual void onFolderEntry(LUM_CMessage &message) override;
  virtual void onCompressing(LUM_CMessage &message) override;
  virtual void onEndOfEntry(LUM_CMessage &message) override;
};

class CFTReceiveStatePause : public CFTReceiveState {
public:
  CFTReceiveStatePause(CFTReceive *receive, bool lastOfItem);
  virtual void onResume(LUM_CMessage &message) override;

private:
  bool m_bLastOfItem;
};

#ifndef MARVANE_HANDHELD
class CFTReceiveStateDecompressing : public CFTReceiveState {
public:
  CFTReceiveStateDecompressing(CFTReceive *receive, bool lastOfItem);
  // A decompression still running when the state goes leaves no partial output behind.
  virtual ~CFTReceiveStateDecompressing();
  virtual void onEntry() override;
  virtual bool isActionEnabled() override { return true; }
  virtual void doAction() override;
  virtual void onCancel(LUM_CMessage &message) override;
  virtual void onCancelled(LUM_CMessage &message) override;
  virtual void onPeerError(LUM_CMessage &message) override;
  virtual void onPeerGone(LUM_CMessage &message) override;

private:
  void afterStep(int code, bool done);
  bool outputTooLarge();

  LUM_CCompression m_cEngine;
  LUM_CString m_cOutput;
  bool m_bLastOfItem;
  bool m_bFinished;
};
#endif
