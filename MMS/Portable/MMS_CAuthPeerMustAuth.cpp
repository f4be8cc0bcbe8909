/*
 * A signature that readSignature accepts completes the transaction: authenticated is reported,
 * then it ends.
 */
#include "MMS_CAuthPeerMustAuth.h"

#include "LUM_MMS_CService.h"
#include "MMS_TAuthTransaction.h"

void MMS_CAuthPeerMustAuth::onPeerSignature(LUM_CMessage &message) {
  if (!readSignature(message))
    return;
  m_service.authAuthenticated(m_transaction);
  m_service.authEnd(m_transaction);
}
