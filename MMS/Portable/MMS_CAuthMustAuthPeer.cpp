/*
 * Signs and imports the peer's certificate first; only then is the peer reported authenticated,
 * the local signature sent and the transaction ended.
 */
#include "MMS_CAuthMustAuthPeer.h"

#include "LUM_MMS_CService.h"
#include "MMS_TAuthTransaction.h"

int MMS_CAuthMustAuthPeer::onAuthenticate(int parameter) {
  NEB_CBuffer signedCopy;
  int result = signAndImport(parameter, signedCopy);
  if (result != 0)
    return result;
  m_transaction.peerCertificateImported = true;
  m_service.authAuthenticated(m_transaction);
  sendSignature(signedCopy);
  m_service.authEnd(m_transaction);
  return 0;
}
