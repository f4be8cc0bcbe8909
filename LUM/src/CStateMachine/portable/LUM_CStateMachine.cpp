#include "LUM_CStateMachine.h"

#include "LUM_CError.h"
#include "LUM_CMessage.h"
#include "LUM_CState.h"

LUM_CStateMachine::LUM_CStateMachine() : LUM_CStateMachine(10) {}

LUM_CStateMachine::LUM_CStateMachine(int capacity)
    : LUM_CThreadMessageQueue(capacity), m_pCurrentState(nullptr), m_pNextState(nullptr) {}

LUM_CStateMachine::~LUM_CStateMachine() {
  delete m_pCurrentState;
  delete m_pNextState;
}

void LUM_CStateMachine::setNextState(LUM_CState *state) {
  // A successor that was never entered is replaced; the machine owns both.
  if (m_pNextState != state)
    delete m_pNextState;
  m_pNextState = state;
}

void LUM_CStateMachine::enterNextState() {
  if (m_pCurrentState) {
    m_pCurrentState->onExit();
    delete m_pCurrentState;
    m_pCurrentState = nullptr;
  }
  if (!aborted()) {
    m_pCurrentState = m_pNextState;
    m_pNextState = nullptr;
    m_pCurrentState->onEntry();
  }
}

void LUM_CStateMachine::processNow(LUM_CMessage *message) {
  if (m_pCurrentState)
    m_pCurrentState->processMessage(message);
}

void LUM_CStateMachine::onTimeSlice() {
  if (m_pNextState)
    enterNextState();
  if (aborted() || m_pNextState)
    return;
  if (m_pCurrentState == nullptr) {
    LUM_ASSERT_AT(m_pCurrentState != NULL, _T("LUM/src/CStateMachine/portable/LUM_CStateMachine"), 49,
                  _T("LUM_CStateMachine"), _T("onTimeSlice"));
    return;
  }
  if (qEmpty() && m_pCurrentState->isActionEnabled()) {
    m_pCurrentState->doAction();
    return;
  }
  LUM_CMessage *message = nullptr;
  onWaitStarts();
  qGetMsg(message, INFINITE);
  onWaitEnded();
  // Another thread may have run the machine meanwhile: what it left (a state to enter, an
  // end) comes before the message, as it would have on this thread.
  if (m_pNextState && !aborted())
    enterNextState();
  if (m_pCurrentState && !aborted())
    m_pCurrentState->processMessage(message);
  delete message;
}
