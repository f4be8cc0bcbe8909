/*
 * Passes each call of the middleware interface on to the process-wide facade or to the service
 * object given by the caller. The facade pointer is fetched anew in each call and not kept, since
 * it can be null after shutdown. Without a facade, calls that return a result code answer with a
 * fixed one: the missing service manager for general calls, the missing security provider for
 * certificate calls. Calls with no result do nothing or leave preset defaults. Messaging and file
 * transfer calls skip the facade and use the service directly.
 */
#include "VREN_CMiddleware.h"

#include "LUM_VREN_CService.h"
#include "LUM_VREN_CVREN.h"
#include "NEB_SEC_CSSLProvider.h"

// A function-local static: built on the first call, with initialization that C++11 makes
// thread-safe. Callers must not delete the pointer.
VREN_CMiddleware *VREN_CMiddleware::instance() {
  static VREN_CMiddleware real;
  return &real;
}

// The facade of this process, made on first use; null once it has shut down.
LUM_VREN_CVREN *VREN_CMiddleware::facade() { return LUM_VREN_CVREN::getInstance(); }

// The question goes through facade(), so asking it can itself bring the facade into being.
bool VREN_CMiddleware::isAvailable() { return facade() != nullptr; }

int VREN_CMiddleware::registerService(LUM_VREN_CService *service, LUM_VREN_EServiceIds serviceId) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->registerService(service, serviceId) : LUM_VREN_NO_SERVICE_MANAGER;
}

int VREN_CMiddleware::unregisterService(LUM_VREN_CService *service) {
  // Reads the instance pointer directly instead of going through facade(), so that unregistering
  // during or after shutdown cannot create a facade just to remove a service from it.
  LUM_VREN_CVREN *vren = LUM_VREN_CVREN::m_pcInstance;
  return vren != nullptr ? vren->unregisterService(service) : LUM_VREN_NO_SERVICE_MANAGER;
}

// The service is dereferenced without a check and must not be null; the same holds for the other
// calls below that forward to it. They do not look at the facade, so their result is whatever the
// service returns.
int VREN_CMiddleware::sendMsg(LUM_VREN_CService *service, LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination,
                              const LUM_CMessage &message) {
  return service->sendMsg(huid, destination, message);
}

int VREN_CMiddleware::broadcastMsg(LUM_VREN_CService *service, LUM_VREN_EServiceIds destination,
                                   const LUM_CMessage &message) {
  return service->broadcastMsg(destination, message);
}

int VREN_CMiddleware::broadcastIAmHere(LUM_VREN_CService *service) { return service->broadcastIAmHere(); }

int VREN_CMiddleware::addRemotePeer(LUM_VREN_CService *service, const LUM_CString &address) {
  // The service's method takes wide characters, hence the conversion; the string object stays
  // alive for the whole call.
  return service->addRemotePeer(address.wc_str());
}

// Arguments go through in unchanged order. transferHandle is the service's to fill; it is not
// preset here, so check the result before using it.
int VREN_CMiddleware::sendFiles(LUM_VREN_CService *service, const LUM_CString &offerText,
                                LUM_CArray<LUM_VREN_HUid> &users, LUM_CArray<LUM_CString> &paths,
                                LUM_VREN_EServiceIds destination, bool compress, int timeout, LUM_CMessage &attached,
                                unsigned int &transferHandle) {
  return service->sendFiles(offerText, users, paths, destination, compress, timeout, attached, transferHandle);
}

// There are two outcomes to look at: the return value and result, which is handed to the service
// and not initialized here.
int VREN_CMiddleware::sendFileControl(LUM_VREN_CService *service, unsigned int transferHandle, LUM_VREN_HUid huid,
                                      LUM_VREN_EFtControlCodes code, int &result) {
  return service->sendFileControl(transferHandle, huid, code, result);
}

// Without a facade the request is dropped silently, as it is for deactivateNetworking; a caller
// that needs to know can ask isAvailable first.
void VREN_CMiddleware::activateNetworking() {
  if (LUM_VREN_CVREN *vren = facade())
    vren->activateNetworking();
}

void VREN_CMiddleware::deactivateNetworking() {
  if (LUM_VREN_CVREN *vren = facade())
    vren->deactivateNetworking();
}

int VREN_CMiddleware::addRemotePeersFromList() {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->addRemotePeersFromList() : LUM_VREN_NO_SERVICE_MANAGER;
}

// When no facade exists huid keeps the caller's value, so it means something only after a result
// of 0. The reverse lookup below treats uid the same way.
int VREN_CMiddleware::getHUidFromUid(const LUM_CUid &uid, LUM_VREN_HUid &huid) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->getHUidFromUid(uid, huid) : LUM_VREN_NO_SERVICE_MANAGER;
}

int VREN_CMiddleware::getUidFromHUid(LUM_VREN_HUid huid, LUM_CUid &uid) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->getUidFromHUid(huid, uid) : LUM_VREN_NO_SERVICE_MANAGER;
}

// The array parameter is really a pointer, so the compiler does not check its size: callers must
// supply LUM_VREN_SERVICE_SLOTS entries. Without a facade the entries are left as they were, so
// initialize them beforehand.
void VREN_CMiddleware::getServiceProfile(LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS]) {
  if (LUM_VREN_CVREN *vren = facade())
    vren->getServiceProfile(profile);
}

void VREN_CMiddleware::getIPAddress(LUM_CString &address) {
  // Set first, so the caller gets a well-formed address even if there is no facade to ask.
  address = _T("0.0.0.0");
  if (LUM_VREN_CVREN *vren = facade())
    vren->getIPAddress(address);
}

// The list is not cleared here; without a facade it keeps what the caller put in.
void VREN_CMiddleware::getIPAddressesList(LUM_CArray<LUM_CString> &addresses) {
  if (LUM_VREN_CVREN *vren = facade())
    vren->getIPAddressesList(addresses);
}

int VREN_CMiddleware::getPeerIPAddr(LUM_VREN_HUid huid, LUM_CString &address) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->getPeerIPAddr(huid, address) : LUM_VREN_NO_SERVICE_MANAGER;
}

// A return of 0 also stands for "no facade", since this call has no separate error code.
int VREN_CMiddleware::getTTL() {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->getTTL() : 0;
}

void VREN_CMiddleware::setTTL(int ttl) {
  if (LUM_VREN_CVREN *vren = facade())
    vren->setTTL(ttl);
}

void VREN_CMiddleware::getTCPListenInfo(bool &listening, int &requestedPort, int &highestPort, int &resultingPort) {
  // All four outputs get defaults before the facade is asked, so without one the caller reads "not
  // listening" and three zero ports.
  listening = false;
  requestedPort = highestPort = resultingPort = 0;
  if (LUM_VREN_CVREN *vren = facade())
    vren->getTCPListenInfo(listening, requestedPort, highestPort, resultingPort);
}

// Without a facade text is left alone, so a caller reusing a string would still see its earlier
// content.
void VREN_CMiddleware::dumpConnectionTable(LUM_CString &text) {
  if (LUM_VREN_CVREN *vren = facade())
    vren->dumpConnectionTable(text);
}

LUM_VREN_ESecurityLevel VREN_CMiddleware::getSecurityLevel() {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->getSecurityLevel() : LUM_VREN_ESecurityLevel_NONE;
}

// The null test comes first and short-circuits, so a missing facade reads as "not secure".
// isSecurityInstalled and isHighSecurityEnabled follow the same pattern.
bool VREN_CMiddleware::isPeerSecure(LUM_VREN_HUid huid) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr && vren->isPeerSecure(huid);
}

int VREN_CMiddleware::setPeerAuthenticated(LUM_VREN_HUid huid, bool authenticated) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->setPeerAuthenticated(huid, authenticated) : LUM_VREN_NO_SERVICE_MANAGER;
}

bool VREN_CMiddleware::isSecurityInstalled() {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr && vren->isSecurityInstalled();
}

bool VREN_CMiddleware::isHighSecurityEnabled() {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr && vren->isHighSecurityEnabled();
}

// The setting is not remembered here: without a facade it is lost and has to be set again.
void VREN_CMiddleware::setHighSecurityEnabled(bool enabled) {
  if (LUM_VREN_CVREN *vren = facade())
    vren->setHighSecurityEnabled(enabled);
}

int VREN_CMiddleware::isValidCertificatePresent(bool &present) {
  // Preset so that an early error leaves a definite "no" instead of an unset flag.
  present = false;
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->isValidCertificatePresent(present) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::generateLocalCertificate(const LUM_CString &userName, const LUM_CString &organisation,
                                               const LUM_CString &deviceName, const LUM_CString &description,
                                               int days) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->generateLocalCertificate(userName, organisation, deviceName, description, days)
                         : LUM_VREN_NO_SECURITY_PROVIDER;
}

// This and the similar certificate queries below write to their output only through the facade. If
// LUM_VREN_NO_SECURITY_PROVIDER comes from the missing facade, the output still holds the caller's
// value.
int VREN_CMiddleware::getLocalCertificateInfo(NEB_CCertificateInfo &info) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->getLocalCertificateInfo(info) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::exportLocalCertificate(const LUM_CString &path) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->exportLocalCertificate(path) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::getCertificateInfos(LUM_CArray<NEB_CCertificateInfo> &infos) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->getCertificateInfos(infos) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::getInBandCertificateInfo(LUM_VREN_HUid huid, NEB_CCertificateInfo &info) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->getInBandCertificateInfo(huid, info) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::isInBandCertificateTrusted(LUM_VREN_HUid huid, bool &trusted) {
  // The default is "not trusted", so a caller that overlooks the error code does not take the
  // certificate as trusted.
  trusted = false;
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->isInBandCertificateTrusted(huid, trusted) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::getPeerCertificate(LUM_VREN_HUid huid, NEB_CBuffer &certificate) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->getPeerCertificate(huid, certificate) : LUM_VREN_NO_SECURITY_PROVIDER;
}

// Unlike the trust and validity queries, same gets no default here; read it only after a result of
// 0.
int VREN_CMiddleware::compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &same) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->compareCertificateSubjects(first, second, same) : LUM_VREN_NO_SECURITY_PROVIDER;
}

// The output, signature, is the first parameter and the certificate to sign the second. Both are
// NEB_CBuffer, so only the const on the second helps the compiler notice a swap.
int VREN_CMiddleware::signCertificate(NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool flag,
                                      const LUM_CString &text1, const LUM_CString &text2, int value) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->signCertificate(signature, certificate, flag, text1, text2, value)
                         : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::importPeerCertificate(LUM_VREN_HUid huid, const NEB_CBuffer &certificate) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->importPeerCertificate(huid, certificate) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::importSignature(LUM_VREN_HUid huid, const NEB_CBuffer &signature) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->importSignature(huid, signature) : LUM_VREN_NO_SECURITY_PROVIDER;
}

// Goes past the facade to the provider itself. Both a missing facade and a facade without a
// provider end in the same error, with valid already false. The last three buffers have one type,
// so their order (signature, certificate, signer) must be kept by hand.
int VREN_CMiddleware::verifySignature(const NEB_CBuffer &signature, const NEB_CBuffer &certificate,
                                      const NEB_CBuffer &signer, bool &valid) {
  valid = false;
  LUM_VREN_CVREN *vren = facade();
  NEB_SEC_CSSLProvider *provider = vren != nullptr ? vren->getSSLProvider() : nullptr;
  if (provider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return provider->verifySignatureBy(signature, certificate, signer, valid);
}

// Takes the HUid of a peer, while removeCertAndSignature below takes the UID.
int VREN_CMiddleware::removeCertificate(LUM_VREN_HUid huid) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->removeCertificate(huid) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::removeCertAndSignature(const LUM_CUid &uid) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->removeCertAndSignature(uid) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::removeCertsAndSignatures(const LUM_CTime &cutOff) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->removeCertsAndSignatures(cutOff) : LUM_VREN_NO_SECURITY_PROVIDER;
}

int VREN_CMiddleware::setAuthenticationsTrusted(LUM_VREN_HUid huid, bool trusted) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->setAuthenticationsTrusted(huid, trusted) : LUM_VREN_NO_SECURITY_PROVIDER;
}

// Only digest is written; certificate and salt are const inputs passed on unchanged.
int VREN_CMiddleware::deriveDynamicFingerprint(const NEB_CBuffer &certificate, const NEB_CBuffer &salt,
                                               NEB_CBuffer &digest) {
  LUM_VREN_CVREN *vren = facade();
  return vren != nullptr ? vren->deriveDynamicFingerprint(certificate, salt, digest) : LUM_VREN_NO_SECURITY_PROVIDER;
}
