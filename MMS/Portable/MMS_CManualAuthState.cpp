/*
 * Routes the events of one manual authentication transaction to the handlers of its current state,
 * and holds the steps those states share. Peer messages enter through processMsg and client
 * commands through processCmd; both end in a virtual handler that a state may override. The shared
 * helpers report a status to the service and then ask it to replace or end the transaction.
 * Signing and checking go to the middleware, with the certificate the peer presented in this
 * transaction as the common input.
 */
#include "MMS_CManualAuthState.h"

#include "LUM_CError.h"
#include "LUM_MMS_CService.h"
#include "MMS_CAuthMustAuthPeer.h"
#include "MMS_CAuthMutual.h"
#include "MMS_CAuthPeerMustAuth.h"
#include "MMS_CAuthWaitDecision.h"
#include "MMS_CAuthWaitResponse.h"
#include "MMS_CPeerReader.h"
#include "MMS_TAuthTransaction.h"
#include "VREN_IMiddleware.h"

#include <new>

namespace {
const TCHAR kFile[] = _T("MMS/Portable/MMS_CManualAuthState");
const TCHAR kClass[] = _T("MMS_CManualAuthState");
} // namespace

// Null stands for a failed allocation or a kind outside the enum, so the result must be tested.
// The new state keeps references to the service and the transaction, and both must outlive it.
MMS_CManualAuthState *MMS_CManualAuthState::make(EKind kind, LUM_MMS_CService &service,
                                                 MMS_TAuthTransaction &transaction) {
  switch (kind) {
  case WAIT_RESPONSE:
    return new (std::nothrow) MMS_CAuthWaitResponse(service, transaction);
  case WAIT_DECISION:
    return new (std::nothrow) MMS_CAuthWaitDecision(service, transaction);
  case MUST_AUTH_PEER:
    return new (std::nothrow) MMS_CAuthMustAuthPeer(service, transaction);
  case PEER_MUST_AUTH:
    return new (std::nothrow) MMS_CAuthPeerMustAuth(service, transaction);
  case MUTUAL:
    return new (std::nothrow) MMS_CAuthMutual(service, transaction);
  }
  return nullptr;
}

void MMS_CManualAuthState::processMsg(LUM_CMessage &message) {
  MMS_CPeerReader in(message);
  unsigned char subType = in.popByte();
  // A message whose subtype cannot be read is dropped without a report, and the state stays as it
  // is.
  if (!in.ok())
    return;
  switch (subType) {
  case ACCEPTED:
    onPeerAccepted(message);
    break;
  case DENIED:
    onPeerDenied(message);
    break;
  case TIMED_OUT:
    onPeerTimedOut(message);
    break;
  case SIGNATURE:
    onPeerSignature(message);
    break;
  case CANCELLED:
    onPeerCancelled(message);
    break;
  default:
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("processMsg"), 0, 0,
                                                 _T("unexpected manual auth message type"), 0);
    break;
  }
}

int MMS_CManualAuthState::processCmd(int code, int parameter) {
  switch (code) {
  case LUM_MMS_EAuthCodes_ACCEPT:
    return onAccept();
  case LUM_MMS_EAuthCodes_DENY:
    return onDeny();
  case LUM_MMS_EAuthCodes_TIMEOUT:
    return onTimeout();
  case LUM_MMS_EAuthCodes_CANCEL:
    return onCancel();
  case LUM_MMS_EAuthCodes_AUTHENTICATE:
    // In codeword mode the client's parameter is ignored and 25 is passed instead; in other modes
    // it arrives unchanged.
    return onAuthenticate(m_transaction.mode == MMS_EAuthMode_CODEWORD ? 25 : parameter);
  default:
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("processCmd"), 0, 0,
                                                 _T("unexpected manual auth command type"), 0);
    return 0;
  }
}

// Unlike the two cancel handlers, this one does not call authEnd, so a caller cannot count on it
// to end the transaction.
void MMS_CManualAuthState::onPeerOffline() {
  m_service.authRemoveImported(m_transaction);
  m_service.authStatus(m_transaction, LUM_MMS_EAuthStatuses_PEER_OFFLINE);
}

int MMS_CManualAuthState::onCancel() {
  m_service.authRemoveImported(m_transaction);
  m_service.authStatus(m_transaction, LUM_MMS_EAuthStatuses_LOCAL_CANCEL);
  LUM_CMessage none;
  // The empty CANCELLED message lets the other side run its own onPeerCancelled.
  m_service.authSend(m_transaction, CANCELLED, none);
  m_service.authEnd(m_transaction);
  return 0;
}

// Sends no CANCELLED back, otherwise the two sides would answer each other's cancel.
void MMS_CManualAuthState::onPeerCancelled(LUM_CMessage &) {
  m_service.authRemoveImported(m_transaction);
  m_service.authStatus(m_transaction, LUM_MMS_EAuthStatuses_PEER_CANCEL);
  m_service.authEnd(m_transaction);
}

int MMS_CManualAuthState::byModeMustAuthPeer() const {
  switch (m_transaction.mode) {
  case MMS_EAuthMode_CODEWORD:
    return LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD;
  case MMS_EAuthMode_IMPORT:
    return LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_IMPORT;
  default:
    return LUM_MMS_EAuthStatuses_MUST_AUTH_PEER;
  }
}

int MMS_CManualAuthState::byModePeerMustAuth() const {
  switch (m_transaction.mode) {
  case MMS_EAuthMode_CODEWORD:
    return LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_CODEWORD;
  case MMS_EAuthMode_IMPORT:
    return LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_IMPORT;
  default:
    return LUM_MMS_EAuthStatuses_PEER_MUST_AUTH;
  }
}

// The first test must stay first, because its cases overlap the later ones. With localMatch true
// and peerMatch false in codeword mode, a 1.18 peer leads to MUTUAL, an older peer to
// PEER_MUST_AUTH. Otherwise both matches authenticate and end, a peer match alone gives
// MUST_AUTH_PEER, and no match gives MUTUAL.
void MMS_CManualAuthState::decideAfterAcceptance(bool localMatch, bool peerMatch) {
  if (m_transaction.peerVersion >= MMS_VERSION_1_18 && !(localMatch && peerMatch) &&
      m_transaction.mode == MMS_EAuthMode_CODEWORD) {
    m_service.authStatus(m_transaction, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD);
    m_service.authReplace(m_transaction, MUTUAL);
  } else if (localMatch && peerMatch) {
    m_service.authAuthenticated(m_transaction);
    m_service.authEnd(m_transaction);
  } else if (localMatch) {
    m_service.authStatus(m_transaction, byModePeerMustAuth());
    m_service.authReplace(m_transaction, PEER_MUST_AUTH);
  } else {
    m_service.authStatus(m_transaction, byModeMustAuthPeer());
    m_service.authReplace(m_transaction, peerMatch ? MUST_AUTH_PEER : MUTUAL);
  }
}

int MMS_CManualAuthState::signAndImport(int parameter, NEB_CBuffer &signedCopy) {
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  NEB_CCertificateInfo local;
  if (middleware->getLocalCertificateInfo(local) != 0)
    return ERR_SIGNING;
  if (middleware->signCertificate(signedCopy, m_transaction.inBandCertificate.m_cData, false, LUM_CString(),
                                  local.m_cSubject.m_cUserName, parameter) != 0)
    return ERR_SIGNING;
  int result = middleware->importPeerCertificate(m_transaction.peer, signedCopy);
  // Only 785 from the import becomes 1211; other failures become 1212. By then signedCopy has been
  // through signing, so go by the return value and not by whether the buffer is filled.
  if (result == 785)
    return ERR_STORE_WRITE;
  return result == 0 ? 0 : ERR_SIGNING;
}

void MMS_CManualAuthState::sendSignature(const NEB_CBuffer &signedCopy) {
  LUM_CMessage payload;
  // The bytes go in before the length because readSignature takes the length off first. An empty
  // copy sends just a length of 0, which the reader accepts as "no signature".
  if (signedCopy.getLength() > 0)
    payload.push(signedCopy.getData(), signedCopy.getLength());
  payload.pushUnsigned(signedCopy.getLength());
  m_service.authSend(m_transaction, SIGNATURE, payload);
}

// True means only that the length was readable: a missing, oversized or unverified signature also
// returns true. A length of 15000 is still read, 15001 is not.
bool MMS_CManualAuthState::readSignature(LUM_CMessage &message) {
  MMS_CPeerReader in(message);
  unsigned int length = in.popUnsigned();
  if (!in.ok())
    return false;
  NEB_CBuffer signature;
  // A length beyond the limit or beyond the bytes present brings no signature.
  if (length == 0 || length > MAX_SIGNATURE || !in.popRaw(signature, length))
    return true;
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  NEB_CCertificateInfo local;
  bool valid = false;
  // Made by the peer of this transaction (the certificate it presented) for this device's
  // certificate: not this device's own signature handed back.
  const NEB_CBuffer &sender = m_transaction.inBandCertificate.m_cData;
  // The order of the tests matters: the local certificate must be filled in before verifySignature
  // uses it. The call must return 0 and also set valid, since a completed check can still find a
  // bad signature.
  if (sender.getLength() > 0 && middleware->getLocalCertificateInfo(local) == 0 &&
      middleware->verifySignature(signature, local.m_cData, sender, valid) == 0 && valid)
    middleware->importSignature(m_transaction.peer, signature);
  return true;
}
