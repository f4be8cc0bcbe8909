// One state of a LUM_CStateMachine. The defaults do nothing and ask for no background work.
#pragma once

#include "LUM_CString.h"

class LUM_CMessage;

class LUM_CState {
public:
  LUM_CState() = default;
  virtual ~LUM_CState();
  virtual void onEntry();
  virtual void doAction();
  virtual void processMessage(LUM_CMessage *message);
  virtual bool isActionEnabled();
  virtual void onExit();
  virtual void getStateName(LUM_CString &name);

protected:
  LUM_CString m_name;
};
