/*
 * Takes the responder's answer: acceptance goes to decideAfterAcceptance with both match flags,
 * while denial and timeout set a status and end the transaction.
 */
#include "MMS_CAuthWaitResponse.h"

#include "LUM_MMS_CService.h"
#include "MMS_CPeerReader.h"
#include "MMS_TAuthTransaction.h"

void MMS_CAuthWaitResponse::onPeerAccepted(LUM_CMessage &message) {
  MMS_CPeerReader in(message);
  bool peerMatch = in.popByte() != 0;
  unsigned long nonce = m_transaction.nonce;
  if (m_transaction.peerVersion >= MMS_VERSION_1_11)
    nonce = in.popULong();
  // A message that fails to read changes nothing: the nonce is stored only after this check.
  if (!in.ok())
    return;
  m_transaction.nonce = nonce;
  decideAfterAcceptance(m_transaction.localMatch, peerMatch);
}

void MMS_CAuthWaitResponse::onPeerDenied(LUM_CMessage &) {
  m_service.authStatus(m_transaction, LUM_MMS_EAuthStatuses_DENIED);
  m_service.authEnd(m_transaction);
}

void MMS_CAuthWaitResponse::onPeerTimedOut(LUM_CMessage &) {
  m_service.authStatus(m_transaction, LUM_MMS_EAuthStatuses_TIMED_OUT);
  m_service.authEnd(m_transaction);
}
