// Decompresses a received compressed entry, one engine chunk per time slice, before the
// service gets it. Desktop only.
#pragma once

#ifndef MARVANE_HANDHELD

#include "CFTReceiveState.h"
#include "LUM_CCompression.h"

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
