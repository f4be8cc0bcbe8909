// Receives the entries of the offer into temporary files and hands each finished one to
// the service.
#pragma once

#include "CFTReceiveState.h"

class CFTReceiveStateXfer : public CFTReceiveState {
public:
  explicit CFTReceiveStateXfer(CFTReceive *receive);
  virtual void onFileStart(LUM_CMessage &message) override;
  virtual void onData(LUM_CMessage &message) override;
  virtual void onFolderEntry(LUM_CMessage &message) override;
  virtual void onCompressing(LUM_CMessage &message) override;
  virtual void onEndOfEntry(LUM_CMessage &message) override;
  // Received data goes to the file while no event waits.
  virtual bool isActionEnabled() override;
  virtual void doAction() override;
  // The sender says nothing while it compresses the next file.
  virtual unsigned int silenceLimit() override;

private:
  bool m_bPeerCompressing = false;
};
