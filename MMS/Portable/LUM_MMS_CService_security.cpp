// Certificates and peer authentication: the middleware's certificate functions for the
// clients, the authentication transactions (started here or by a peer's AUTH_START) and the
// dispatch of MANUAL_AUTH to the state of the one transaction it belongs to.
#include "LUM_MMS_CService.h"

#include "LUM_CError.h"
#include "LUM_CFile.h"
#include "LUM_CUid.h"
#include "MMS_CCertificateThread.h"
#include "MMS_CPeerReader.h"
#include "MMS_TAuthTransaction.h"
#include "MMS_Text.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const TCHAR kFile[] = _T("MMS/Portable/LUM_MMS_CService");
const TCHAR kClass[] = _T("LUM_MMS_CService");
const unsigned int kTraceCertificates = 0x2000;
// Open requests a peer may have waiting for this user's answer.
const int kMaxResponderTransactionsPerPeer = 4;

// Failure numbers chosen by this class itself; they go through comServiceFailure just as the
// middleware's own results do.
enum {
  ERR_LOCAL_CERTIFICATE = 1203, // the provider holds no usable local certificate
  ERR_NO_TRANSACTION = 1210
};

// The method name in the trace is fixed, so this helper suits getTrustedCertificateInfos only. The
// mask is tested here, after the caller has already built the text.
void traceCertificates(const LUM_CString &text) {
  if ((LUM_CError::getCumulativeTraceMask() & kTraceCertificates) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(kTraceCertificates, 2, kFile, __LINE__, kClass,
                                           _T("getTrustedCertificateInfos"), text);
}

HRESULT middlewareResult(int result) { return result == 0 ? S_OK : comServiceFailure(result); }

void convertCertificate(const NEB_CCertificateInfo &from, LUM_MMS_TCertificateInfo &to) {
  // Clearing first leaves zeros behind short texts. The fingerprint is copied by the size of the
  // target field, so the source array must be at least that long.
  std::memset(&to, 0, sizeof(to));
  mms::copyToField(to.m_szUserName, LUM_MMS_CERTIFICATE_CHARS, from.m_cSubject.m_cUserName);
  mms::copyToField(to.m_szDeviceName, LUM_MMS_CERTIFICATE_CHARS, from.m_cSubject.m_cDeviceName);
  mms::copyToField(to.m_szUID, LUM_MMS_CERTIFICATE_CHARS, static_cast<const LUM_CString &>(from.m_cSubject.m_cUid));
  to.m_nValidateResult = from.m_iValidationResult;
  std::memcpy(to.m_aFingerprint, from.m_aucFingerprint, sizeof(to.m_aFingerprint));
  to.m_tExpiryDate = from.m_sExpiryDate;
}

// A number 0 to 63 of a dynamic fingerprint: five low bits of the digest byte and one bit of
// the salt, the same layout on every device.
void fingerprintNumbers(const NEB_CBuffer &digest, unsigned char salt, unsigned char out[3]) {
  // With digest byte 0xB5 and salt 0x02, number 1 is made so: 0xB5 & 0x1F is 21, shifted left 42,
  // plus salt bit 1, which is set, gives 43. The top three bits of the byte are dropped. The
  // digest must hold at least three bytes; deriveDynamicFingerprints checks that before calling.
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<unsigned char>(((digest.getData()[i] & 0x1F) << 1) | ((salt >> i) & 1));
}
} // namespace

// ---- switches and the local certificate ----

STDMETHODIMP LUM_MMS_CService::isSecurityInstalled(char *pSecurityInstalled) {
  if (pSecurityInstalled == nullptr)
    return E_POINTER;
  *pSecurityInstalled = VREN_IMiddleware::get()->isSecurityInstalled() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::isHighSecurityEnabled(char *pSecurityEnabled) {
  if (pSecurityEnabled == nullptr)
    return E_POINTER;
  *pSecurityEnabled = VREN_IMiddleware::get()->isHighSecurityEnabled() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setHighSecurityEnabled(char bSecurityEnabled) {
  VREN_IMiddleware::get()->setHighSecurityEnabled(bSecurityEnabled != 0);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::isValidCertificatePresent(char *pValidCertificatePresent) {
  if (pValidCertificatePresent == nullptr)
    return E_POINTER;
  bool present = false;
  int result = VREN_IMiddleware::get()->isValidCertificatePresent(present);
  *pValidCertificatePresent = present ? 1 : 0;
  // The provider's "no local certificate" is what the middleware calls 801.
  if (result == 801 || result == 901)
    return comServiceFailure(ERR_LOCAL_CERTIFICATE);
  return middlewareResult(result);
}

STDMETHODIMP LUM_MMS_CService::generateLocalCertificate(LPWSTR wszUserName, LPWSTR wszDeviceName,
                                                        int nValidityPeriodInDays) {
  ObjectLock lock(this);
  int result = 0;
  {
    // run() delivers its result before it returns, and the inner scope destroys the thread object
    // before the new certificate is read back. The object lock is held throughout.
    MMS_CCertificateThread thread(mms::fromWide(wszUserName), mms::fromWide(wszDeviceName), nValidityPeriodInDays);
    result = thread.run();
  }
  // The cached copy is read again before the result is tested, so it is refreshed after a failed
  // run as well. getLocalCertificateInfo and deriveDynamicFingerprints work from this copy and do
  // not ask the middleware for it.
  VREN_IMiddleware::get()->getLocalCertificateInfo(m_cLocalCertificate);
  if (result != 0)
    return comServiceFailure(result);
  // Clients learn of the new certificate as an update of the local user's own record. If that
  // record cannot be had, the event is left out and the call still succeeds.
  LUM_MMS_TUserInfo local;
  if (SUCCEEDED(getUserInfo(&local)))
    Fire_onRemoteUserUpdate(&local, 0);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getLocalCertificateInfo(LUM_MMS_TCertificateInfo *pCertificateInfo) {
  if (pCertificateInfo == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  convertCertificate(m_cLocalCertificate, *pCertificateInfo);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::exportLocalCertificate(LPWSTR wszFileName) {
  if (wszFileName == nullptr)
    return E_POINTER;
  return middlewareResult(VREN_IMiddleware::get()->exportLocalCertificate(mms::fromWide(wszFileName)));
}

STDMETHODIMP LUM_MMS_CService::setAuthenticationTimeout(int nAuthTimeout) {
  ObjectLock lock(this);
  // The new value goes out with each AUTH_START sent from now on; a request already sent keeps the
  // timeout it carried.
  m_iAuthenticationTimeout = nAuthTimeout;
  m_pSecurityPrefs->setPreference(_T("AuthenticationTimeout"), LUM_CString(nAuthTimeout));
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getAuthenticationTimeout(int *nTimeoutSeconds) {
  if (nTimeoutSeconds == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *nTimeoutSeconds = m_iAuthenticationTimeout;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::setPeersAuthenticationsTrusted(unsigned int hUID, char bTrusted) {
  return middlewareResult(VREN_IMiddleware::get()->setAuthenticationsTrusted(hUID, bTrusted != 0));
}

// No object lock is taken, since only the middleware and local variables are used. The
// certificates come back as one block of task memory with their texts inside the structures, so
// the caller releases it with a single CoTaskMemFree. With no certificates the count is 0 and the
// pointer null; on E_OUTOFMEMORY the count is not written.
STDMETHODIMP LUM_MMS_CService::getTrustedCertificateInfos(int *pCertificateCount,
                                                          LUM_MMS_TCertificateInfo **ppCertificateInfos) {
  if (pCertificateCount == nullptr || ppCertificateInfos == nullptr)
    return E_POINTER;
  traceCertificates(_T("retrieving list of trusted certificate infos"));
  LUM_CArray<NEB_CCertificateInfo> infos;
  int result = VREN_IMiddleware::get()->getCertificateInfos(infos);
  if (result != 0) {
    traceCertificates(LUM_CString(_T("getCertificateInfos() returned error: ")) + result);
    return comServiceFailure(result);
  }
  traceCertificates(LUM_CString(_T("retrieved list of trusted certificate infos, converting to format ")) +
                    _T("for export to COM client"));
  int count = infos.getNumberOfElements();
  *ppCertificateInfos = nullptr;
  if (count > 0) {
    auto *list = static_cast<LUM_MMS_TCertificateInfo *>(CoTaskMemAlloc(sizeof(LUM_MMS_TCertificateInfo) * size_t(count)));
    if (list == nullptr)
      return E_OUTOFMEMORY;
    for (int i = 0; i < count; ++i)
      convertCertificate(infos[i], list[i]);
    *ppCertificateInfos = list;
  }
  *pCertificateCount = count;
  traceCertificates(_T("conversion successful"));
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::removePeerCertificate(LPWSTR szUID) {
  if (szUID == nullptr)
    return E_POINTER;
  LUM_CString text = mms::fromWide(szUID);
  // The text is checked before a LUM_CUid is built from it, so a malformed id ends in E_INVALIDARG
  // and never reaches the middleware.
  if (!LUM_CUid::isValidUid(text))
    return E_INVALIDARG;
  return middlewareResult(VREN_IMiddleware::get()->removeCertAndSignature(LUM_CUid(text)));
}

// ---- transactions ----

unsigned long LUM_MMS_CService::authRandom() {
  BYTE bytes[4] = {0, 0, 0, 0};
  HCRYPTPROV provider = 0;
  if (CryptAcquireContext(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    CryptGenRandom(provider, sizeof(bytes), bytes);
    CryptReleaseContext(provider, 0);
  }
  // The first byte is the lowest: 01 02 03 04 gives 0x04030201. Each byte is widened before its
  // shift, because a byte of 0x80 or more shifted by 24 as an int would run into the sign bit.
  return (unsigned long)bytes[0] | (unsigned long)bytes[1] << 8 | (unsigned long)bytes[2] << 16 |
         (unsigned long)bytes[3] << 24;
}

unsigned int LUM_MMS_CService::peerMembershipVersion(LUM_VREN_HUid huid) {
  LUM_MMS_TUserInfo record;
  if (m_pMemberStore == nullptr || m_pMemberStore->getMemberInfo(huid, record) != 0)
    return 0;
  const LUM_MMS_TServiceInfo &membership = record.serviceProfile[LUM_VREN_EServiceIds_MMS];
  return (unsigned(membership.nMajorVersion) << 16) | unsigned(membership.nMinorVersion & 0xFFFF);
}

// Whether the certificate stored for the peer names the subject of the one it presents now.
bool LUM_MMS_CService::trustsInBandCertificate(LUM_VREN_HUid huid, const NEB_CCertificateInfo &inBand) {
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  NEB_CBuffer stored;
  // Stays false when no certificate is stored for the peer, so a peer seen for the first time
  // never counts as a match.
  bool same = false;
  if (middleware->getPeerCertificate(huid, stored) == 0)
    middleware->compareCertificateSubjects(stored, inBand.m_cData, same);
  return same;
}

// Looks up by the local handle given to clients, not by the id shared with the peer. The pointer
// is good only while the object lock is held and until settleAuthTransaction deletes the
// transaction.
MMS_TAuthTransaction *LUM_MMS_CService::findAuthTransaction(unsigned int handle) {
  for (MMS_TAuthTransaction *transaction : m_authTransactions)
    if (transaction->handle == handle)
      return transaction;
  return nullptr;
}

std::string LUM_MMS_CService::authStateName(unsigned int handle) {
  ObjectLock lock(this);
  MMS_TAuthTransaction *transaction = findAuthTransaction(handle);
  return transaction != nullptr && transaction->state ? transaction->state->name() : "";
}

// Opens a transaction as initiator: picks the mode from what both sides support, records whether
// the peer's certificate is already known, and sends AUTH_START. The answer arrives later through
// receiveManualAuth, and the user's decisions through controlAuthentication, both of which find
// the transaction in m_authTransactions.
STDMETHODIMP LUM_MMS_CService::startAuthentication(unsigned int hUID, unsigned int *pTransactionHandle) {
  if (pTransactionHandle == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  auto *transaction = new MMS_TAuthTransaction();
  LUM_MMS_TUserInfo record;
  // If the member store does not fill the record, bUseCodeWord reads as zero and code word mode is
  // not chosen.
  std::memset(&record, 0, sizeof(record));
  if (m_pMemberStore != nullptr)
    m_pMemberStore->getMemberInfo(hUID, record);
  transaction->peerVersion = peerMembershipVersion(hUID);
  // The initiator uses one number for both purposes. The peer takes over the id from the message
  // but gives its own clients a handle from its own counter.
  transaction->id = transaction->handle = m_uNextAuthHandle++;
  *pTransactionHandle = transaction->handle;
  transaction->peer = hUID;
  transaction->initiator = true;
  transaction->state.reset(MMS_CManualAuthState::make(MMS_CManualAuthState::WAIT_RESPONSE, *this, *transaction));
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  middleware->getInBandCertificateInfo(hUID, transaction->inBandCertificate);
  // Peers older than MMS_VERSION_1_9 get PLAIN. From that version on, code word mode needs the
  // setting on both sides; if either lacks it, the mode is IMPORT.
  if (transaction->peerVersion < MMS_VERSION_1_9)
    transaction->mode = MMS_EAuthMode_PLAIN;
  else if (m_bUseCodeWord && record.bUseCodeWord)
    transaction->mode = MMS_EAuthMode_CODEWORD;
  else
    transaction->mode = MMS_EAuthMode_IMPORT;
  transaction->localMatch = trustsInBandCertificate(hUID, transaction->inBandCertificate);
  m_authTransactions.push_back(transaction);
  if (transaction->mode == MMS_EAuthMode_CODEWORD)
    transaction->nonce = authRandom();

  // Pushed in reverse of the order in which receiveAuthStart reads: id, match flag, timeout, mode
  // and, in code word mode only, the nonce. The two methods must change together.
  LUM_CMessage message;
  if (transaction->mode == MMS_EAuthMode_CODEWORD) {
    message.pushULong(transaction->nonce);
    message.pushInt(transaction->mode);
  } else if (transaction->mode == MMS_EAuthMode_IMPORT) {
    message.pushInt(transaction->mode);
  } else {
    // An older peer is sent no mode, just a zero byte in the place where newer peers find one.
    message.pushByte(0);
  }
  message.pushInt(m_iAuthenticationTimeout);
  message.pushByte(transaction->localMatch ? 1 : 0);
  message.pushUnsigned(transaction->id);
  message.pushInt(MMS_EMsgType_AUTH_START);
  middleware->sendMsg(this, hUID, LUM_VREN_EServiceIds_MMS, message);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::controlAuthentication(unsigned int hTransaction, LUM_MMS_EAuthCodes eControlCode,
                                                     int nParam) {
  ObjectLock lock(this);
  MMS_TAuthTransaction *transaction = findAuthTransaction(hTransaction);
  if (transaction == nullptr)
    return comServiceFailure(ERR_NO_TRANSACTION);
  int result = transaction->state ? transaction->state->processCmd(eControlCode, nParam) : 0;
  // The command may have ended the transaction, in which case this call deletes it. Only the saved
  // result may be used afterwards.
  settleAuthTransaction(transaction);
  return result == 0 ? S_OK : comServiceFailure(result);
}

// The answer is in the flag, not in the return code: a file that differs gives S_OK and 0, while
// one that cannot be opened gives a failure code with the flag at 0.
STDMETHODIMP LUM_MMS_CService::compareToInBandCertificate(unsigned int hAuthTransaction, LPWSTR wszFileName,
                                                          char *pCertificatesMatch) {
  if (wszFileName == nullptr || pCertificatesMatch == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pCertificatesMatch = 0;
  MMS_TAuthTransaction *transaction = findAuthTransaction(hAuthTransaction);
  if (transaction == nullptr)
    return comServiceFailure(ERR_NO_TRANSACTION);
  LUM_CFile file;
  int result = file.openReadOnly(mms::fromWide(wszFileName));
  if (result != 0)
    return comServiceFailure(result);
  const NEB_CBuffer &inBand = transaction->inBandCertificate.m_cData;
  // For a certificate of 1000 bytes, a file of 10000 stops after the first chunk, as 4096 is
  // already too long. A file of exactly 1000 bytes is read once more, and that empty read shows
  // that nothing follows.
  std::vector<unsigned char> bytes;
  unsigned char chunk[4096];
  unsigned int count = 0;
  // Reading stops once the file is longer than the certificate: it cannot match.
  while (bytes.size() <= inBand.getLength() && file.read(chunk, sizeof(chunk), &count) == 0 && count > 0)
    bytes.insert(bytes.end(), chunk, chunk + count);
  file.close();
  *pCertificatesMatch = bytes.size() == inBand.getLength() &&
                                (bytes.empty() || std::memcmp(bytes.data(), inBand.getData(), bytes.size()) == 0)
                            ? 1
                            : 0;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::getInBandCertificateInfo(unsigned int hAuthTransaction,
                                                        LUM_MMS_TCertificateInfo *pCertificateInfo) {
  if (pCertificateInfo == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  MMS_TAuthTransaction *transaction = findAuthTransaction(hAuthTransaction);
  if (transaction == nullptr)
    return comServiceFailure(ERR_NO_TRANSACTION);
  // Shows the certificate as it was when the transaction was opened, not one the peer may present
  // later.
  convertCertificate(transaction->inBandCertificate, *pCertificateInfo);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::deriveDynamicFingerprints(unsigned int hAuthTransaction, unsigned char aMyFingerprint[3],
                                                         unsigned char aPeersFingerprint[3]) {
  if (aMyFingerprint == nullptr || aPeersFingerprint == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  MMS_TAuthTransaction *transaction = findAuthTransaction(hAuthTransaction);
  if (transaction == nullptr)
    return comServiceFailure(ERR_NO_TRANSACTION);
  // In code word mode both devices hold the same nonce, so they derive with the same salt, and
  // what one shows as its own matches what the other shows for its peer. A nonce ending in 0x05
  // has salt bits 1, 0, 1, which makes the first and third numbers odd and the second even.
  unsigned char salt = static_cast<unsigned char>(transaction->nonce & 0xFF);
  NEB_CBuffer saltBuffer(&salt, 1, true);
  NEB_CBuffer mine, peers;
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  int result = middleware->deriveDynamicFingerprint(m_cLocalCertificate.m_cData, saltBuffer, mine);
  if (result == 0)
    result = middleware->deriveDynamicFingerprint(transaction->inBandCertificate.m_cData, saltBuffer, peers);
  if (result != 0)
    return comServiceFailure(result);
  // fingerprintNumbers reads three bytes of each digest. Neither output array is touched until
  // both digests are known to be long enough.
  if (mine.getLength() < 3 || peers.getLength() < 3)
    return E_UNEXPECTED;
  fingerprintNumbers(mine, salt, aMyFingerprint);
  fingerprintNumbers(peers, salt, aPeersFingerprint);
  return S_OK;
}

// ---- what the states ask ----

void LUM_MMS_CService::authStatus(MMS_TAuthTransaction &transaction, int status) {
  FireEach<_LUM_MMS_IServiceEvents>([&](_LUM_MMS_IServiceEvents *sink) {
    return sink->onAuthenticationStatus(transaction.peer, transaction.handle, transaction.initiator ? 1 : 0,
                                        static_cast<LUM_MMS_EAuthStatuses>(status));
  });
}

// Wraps the payload in its header, in reverse of reading order: receiveManualAuth takes the role
// and the id, which leaves the sub type and the payload for the state. The header is pushed into
// the caller's own message, so that message cannot be used for a second send.
void LUM_MMS_CService::authSend(MMS_TAuthTransaction &transaction, unsigned char subType, LUM_CMessage &payload) {
  payload.pushByte(subType);
  payload.pushUnsigned(transaction.id);
  payload.pushByte(transaction.initiator ? 1 : 0);
  payload.pushInt(MMS_EMsgType_MANUAL_AUTH);
  VREN_IMiddleware::get()->sendMsg(this, transaction.peer, LUM_VREN_EServiceIds_MMS, payload);
}

// Clients hear of the success first, then the middleware marks the peer, then the member record
// follows. For a peer without a record the first two steps still happen and only the record update
// is left out.
void LUM_MMS_CService::authAuthenticated(MMS_TAuthTransaction &transaction) {
  authStatus(transaction, LUM_MMS_EAuthStatuses_SUCCESSFUL);
  VREN_IMiddleware::get()->setPeerAuthenticated(transaction.peer, true);
  LUM_MMS_TUserInfo record;
  if (m_pMemberStore == nullptr || m_pMemberStore->getMemberInfo(transaction.peer, record) != 0)
    return;
  record.eSecurityStatus = LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  m_pMemberStore->updateMember(record);
  Fire_onRemoteUserUpdate(&record, 0);
}

void LUM_MMS_CService::authRemoveImported(MMS_TAuthTransaction &transaction) {
  // All three conditions must hold before the certificate is removed; with peerCertificateImported
  // unset, one the peer already had here is kept.
  if (transaction.peerVersion >= MMS_VERSION_1_18 && transaction.mode == MMS_EAuthMode_CODEWORD &&
      transaction.peerCertificateImported)
    VREN_IMiddleware::get()->removeCertificate(transaction.peer);
}

// Only marks the transaction. The state asking for the end belongs to it and is still running, so
// the deletion waits for settleAuthTransaction.
void LUM_MMS_CService::authEnd(MMS_TAuthTransaction &transaction) { transaction.ended = true; }

void LUM_MMS_CService::authReplace(MMS_TAuthTransaction &transaction, int kind) {
  MMS_CManualAuthState *next =
      MMS_CManualAuthState::make(static_cast<MMS_CManualAuthState::EKind>(kind), *this, transaction);
  if (next != nullptr) {
    // The new state is parked, not installed: replacing the current one here would destroy the
    // object whose method is calling.
    transaction.nextState.reset(next);
    return;
  }
  // Without its next state the transaction cannot go on: it ends as if the user cancelled.
  authRemoveImported(transaction);
  authStatus(transaction, LUM_MMS_EAuthStatuses_LOCAL_CANCEL);
  LUM_CMessage none;
  authSend(transaction, MMS_CManualAuthState::CANCELLED, none);
  authEnd(transaction);
}

// Applies what a handler asked for, now that it has returned.
void LUM_MMS_CService::settleAuthTransaction(MMS_TAuthTransaction *transaction) {
  // An end takes precedence over a parked state, which then goes away with the transaction. The
  // transaction leaves the list before it is deleted, and callers must not use their pointer after
  // this call unless they know it had not ended.
  if (transaction->ended) {
    m_authTransactions.erase(std::remove(m_authTransactions.begin(), m_authTransactions.end(), transaction),
                             m_authTransactions.end());
    delete transaction;
    return;
  }
  if (transaction->nextState)
    transaction->state = std::move(transaction->nextState);
}

void LUM_MMS_CService::endAuthenticationsWith(LUM_VREN_HUid huid) {
  // The matches are collected first, because settleAuthTransaction erases from m_authTransactions
  // and would invalidate an iterator running over it.
  std::vector<MMS_TAuthTransaction *> ending;
  for (MMS_TAuthTransaction *transaction : m_authTransactions)
    if (transaction->peer == huid)
      ending.push_back(transaction);
  for (MMS_TAuthTransaction *transaction : ending) {
    if (transaction->state)
      transaction->state->onPeerOffline();
    // Set here whatever the state did in onPeerOffline, so the transaction is deleted even if a
    // next state was asked for.
    transaction->ended = true;
    settleAuthTransaction(transaction);
  }
}

void LUM_MMS_CService::releaseAuthTransactions() {
  // Deletes directly: neither the states nor the clients are told.
  for (MMS_TAuthTransaction *transaction : m_authTransactions)
    delete transaction;
  m_authTransactions.clear();
}

// ---- messages ----

void LUM_MMS_CService::receiveAuthStart(LUM_VREN_HUid huid, LUM_CMessage &body) {
  MMS_CPeerReader in(body);
  unsigned int id = in.popUnsigned();
  bool initiatorMatch = in.popByte() != 0;
  int timeout = in.popInt();
  unsigned int version = peerMembershipVersion(huid);
  MMS_EAuthMode mode = MMS_EAuthMode_PLAIN;
  unsigned long nonce = 0;
  // Only senders from MMS_VERSION_1_9 on have a mode read from their message; for others it stays
  // PLAIN with nonce 0.
  if (version >= MMS_VERSION_1_9) {
    // Range-checked before it is taken as a mode: a value outside drops the message.
    int named = in.popInt();
    if (!in.ok() || named < MMS_EAuthMode_CODEWORD || named > MMS_EAuthMode_PLAIN)
      return;
    mode = static_cast<MMS_EAuthMode>(named);
    if (mode == MMS_EAuthMode_CODEWORD)
      nonce = in.popULong();
  }
  // Also catches a message that breaks off inside the nonce. Nothing has been created up to this
  // point, so returning leaves no trace.
  if (!in.ok())
    return;
  // Counts only what this peer started. With four such requests open a fifth is dropped without a
  // reply; transactions started on this side do not use up the limit.
  int open = 0;
  for (MMS_TAuthTransaction *transaction : m_authTransactions)
    open += transaction->peer == huid && !transaction->initiator ? 1 : 0;
  if (open >= kMaxResponderTransactionsPerPeer)
    return;

  auto *transaction = new MMS_TAuthTransaction();
  // The id is the peer's choice and may equal one used by another peer or by this device. The
  // handle comes from the local counter, and it is what clients use to name the transaction.
  transaction->id = id;
  transaction->handle = m_uNextAuthHandle++;
  transaction->peer = huid;
  transaction->initiator = false;
  transaction->state.reset(MMS_CManualAuthState::make(MMS_CManualAuthState::WAIT_DECISION, *this, *transaction));
  if (!transaction->state) {
    delete transaction;
    return;
  }
  VREN_IMiddleware::get()->getInBandCertificateInfo(huid, transaction->inBandCertificate);
  transaction->localMatch = trustsInBandCertificate(huid, transaction->inBandCertificate);
  // The sender's localMatch arrives here as peerMatch, so each side knows whether the other
  // already recognises its certificate.
  transaction->peerMatch = initiatorMatch;
  transaction->mode = mode;
  transaction->nonce = nonce;
  transaction->peerVersion = version;
  m_authTransactions.push_back(transaction);
  // Copied because a client may answer from within the event, and controlAuthentication could then
  // delete the transaction while further sinks are still being called.
  unsigned int handle = transaction->handle;
  FireEach<_LUM_MMS_IServiceEvents>(
      [&](_LUM_MMS_IServiceEvents *sink) { return sink->onAuthenticationRequest(huid, handle, timeout); });
}

// A MANUAL_AUTH reaches only the transaction of the same id, the other role and the sender
// as its peer: no device can act on another pair's authentication.
void LUM_MMS_CService::receiveManualAuth(LUM_VREN_HUid huid, LUM_CMessage &body) {
  MMS_CPeerReader in(body);
  bool senderInitiator = in.popByte() != 0;
  unsigned int id = in.popUnsigned();
  if (!in.ok())
    return;
  for (MMS_TAuthTransaction *transaction : m_authTransactions) {
    // Both devices number their own transactions, so id 7 may exist twice with the same peer, once
    // started here and once there. The role tells them apart: a message flagged as from the
    // initiator belongs to the transaction in which this device is not the initiator.
    if (transaction->id != id || transaction->initiator == senderInitiator || transaction->peer != huid ||
        transaction->ended || !transaction->state)
      continue;
    transaction->state->processMsg(body);
    // This may erase the entry from the list being walked, so the method has to return at once and
    // not continue the loop.
    settleAuthTransaction(transaction);
    return;
  }
}
