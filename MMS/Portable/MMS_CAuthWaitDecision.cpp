/*
 * Turns the local user's answer, or its absence, into one message to the peer: refusal and timeout
 * end the transaction, acceptance goes on to decideAfterAcceptance.
 */
#include "MMS_CAuthWaitDecision.h"

#include "LUM_MMS_CService.h"
#include "MMS_TAuthTransaction.h"

int MMS_CAuthWaitDecision::onAccept() {
  bool withNonce = m_transaction.peerVersion >= MMS_VERSION_1_11;
  if (withNonce)
    m_transaction.nonce = LUM_MMS_CService::authRandom();
  LUM_CMessage payload;
  if (withNonce)
    payload.pushULong(m_transaction.nonce);
  // Pushed last, the match flag is the first value the peer pops, ahead of the nonce.
  payload.pushByte(m_transaction.localMatch ? 1 : 0);
  m_service.authSend(m_transaction, ACCEPTED, payload);
  decideAfterAcceptance(m_transaction.localMatch, m_transaction.peerMatch);
  return 0;
}

int MMS_CAuthWaitDecision::onDeny() {
  LUM_CMessage none;
  m_service.authSend(m_transaction, DENIED, none);
  m_service.authEnd(m_transaction);
  return 0;
}

int MMS_CAuthWaitDecision::onTimeout() {
  LUM_CMessage none;
  m_service.authSend(m_transaction, TIMED_OUT, none);
  m_service.authEnd(m_transaction);
  return 0;
}
