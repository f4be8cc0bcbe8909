/*
 * Handles whichever side acts first: the local user's step leads to PEER_MUST_AUTH, the peer's
 * signature to MUST_AUTH_PEER.
 */
#include "MMS_CAuthMutual.h"

#include "LUM_MMS_CService.h"
#include "MMS_TAuthTransaction.h"

int MMS_CAuthMutual::onAuthenticate(int parameter) {
  NEB_CBuffer signedCopy;
  int result = signAndImport(parameter, signedCopy);
  if (result != 0)
    return result;
  m_transaction.peerCertificateImported = true;
  m_service.authStatus(m_transaction, byModePeerMustAuth());
  m_service.authReplace(m_transaction, PEER_MUST_AUTH);
  // The signature goes out only if the transaction has not ended during the calls above.
  if (!m_transaction.ended)
    sendSignature(signedCopy);
  return 0;
}

void MMS_CAuthMutual::onPeerSignature(LUM_CMessage &message) {
  if (!readSignature(message))
    return;
  m_service.authReplace(m_transaction, MUST_AUTH_PEER);
}
