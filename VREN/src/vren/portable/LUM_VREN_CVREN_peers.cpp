// The facade's questions about peers, local addresses and certificates, and adding peers by
// address. Answers come from the connection table, the TCP/IP connector, the certificate
// store and the security provider; what is decided here is which addresses are worth a
// connection and which certificate operations can run at all.
#include "LUM_VREN_CVREN.h"

#include <tchar.h>

#include <string>
#include <vector>

#include "CConnectionTableMgr.h"
#include "CTcpipNetworkConnector.h"
#include "LUM_CSyncSocket.h"
#include "NEB_CConfigFile.h"
#include "VREN_CCertificateStore.h"
#include "VREN_CServiceMgr.h"
#include "VREN_HostLookup.h"
#include "VREN_Report.h"
#include "nia_CEndpoint.h"
#include "nia_CUCA.h"

namespace {
// Carries the same names as the reporter in the main source, so messages from both appear under
// one origin. The unnamed namespace keeps the two objects apart.
const VREN_CReporter kReport(_T("VREN/src/vren/portable/LUM_VREN_CVREN"), _T("LUM_VREN_CVREN"));
// Used when an address names no port. It equals the default of the TCPPort preference but does not
// follow it: a device set to another port still tries peers at 7550.
const unsigned int kDefaultPeerPort = 7550;

// "host" or "host:port"; false when the port is not a number from 1 to 65535.
bool splitAddress(const std::string &text, std::string &host, unsigned int &port) {
  size_t colon = text.find(':');
  host = text.substr(0, colon);
  port = kDefaultPeerPort;
  if (colon == std::string::npos)
    return true;
  std::string digits = text.substr(colon + 1);
  // Both limits protect stoul, which throws on text without digits and on numbers too large for
  // it. "65536" passes here and is turned down by the range check below.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  port = static_cast<unsigned int>(std::stoul(digits));
  return port >= 1 && port <= 65535;
}

// Decides whether a host is looked up by name. Only ASCII letters count, whatever the locale, and
// an empty host is false. A name such as "2nd-host" is not looked up and has to pass as a dotted
// address.
bool beginsWithLetter(const std::string &host) {
  char first = host.empty() ? '\0' : host[0];
  return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
}
} // namespace

// Null until initialize has fetched the service manager. Most callers answer LUM_VREN_UNKNOWN_HUID
// in that case. The table stays the manager's.
CConnectionTableMgr *LUM_VREN_CVREN::connectionTable() {
  return m_pServiceMgr != nullptr ? m_pServiceMgr->getConnectionTableMgr() : nullptr;
}

CTcpipNetworkConnector *LUM_VREN_CVREN::tcpipConnector() {
  if (m_pServiceMgr == nullptr)
    return nullptr;
  // Also null when the manager has no TCP/IP connector or one of another type, so each caller must
  // test the result.
  return dynamic_cast<CTcpipNetworkConnector *>(m_pServiceMgr->getTcpipConnector());
}

// ---- peers -------------------------------------------------------------------------------

int LUM_VREN_CVREN::getHUidFromUid(const LUM_CUid &uid, LUM_VREN_HUid &huid) {
  checkInitDone(_T("getHUidFromUid"), __LINE__);
  // This device is answered from m_cLocalUid without the table, so its own handle can be resolved
  // even when there is no table. getUidFromHUid does the same in reverse.
  if (uid == m_cLocalUid) {
    huid = LUM_VREN_HUID_LOCAL;
    return 0;
  }
  CConnectionTableMgr *table = connectionTable();
  // Set before the lookup so that a caller is not left with an old handle when there is no table.
  huid = LUM_VREN_HUID_NONE;
  return table != nullptr ? table->getHUid(uid, huid) : LUM_VREN_UNKNOWN_HUID;
}

int LUM_VREN_CVREN::getUidFromHUid(LUM_VREN_HUid huid, LUM_CUid &uid) {
  checkInitDone(_T("getUidFromHUid"), __LINE__);
  if (huid == LUM_VREN_HUID_LOCAL) {
    uid = m_cLocalUid;
    return 0;
  }
  CConnectionTableMgr *table = connectionTable();
  // Without a table uid keeps what the caller put there; only a result of 0 makes it meaningful.
  return table != nullptr ? table->getUID(huid, uid) : LUM_VREN_UNKNOWN_HUID;
}

// Leaves the text as it was when there is no table.
void LUM_VREN_CVREN::dumpConnectionTable(LUM_CString &text) {
  checkInitDone(_T("dumpConnectionTable"), __LINE__);
  CConnectionTableMgr *table = connectionTable();
  if (table != nullptr)
    table->dumpTable(text);
}

int LUM_VREN_CVREN::closeConnection(LUM_VREN_HUid huid) {
  CConnectionTableMgr *table = connectionTable();
  return table != nullptr ? table->closeConnection(huid) : LUM_VREN_UNKNOWN_HUID;
}

// False covers both a peer that is not secure and a missing table, so the doubtful case is never
// taken for a secure one.
bool LUM_VREN_CVREN::isPeerSecure(LUM_VREN_HUid huid) {
  checkInitDone(_T("isPeerSecure"), __LINE__);
  CConnectionTableMgr *table = connectionTable();
  return table != nullptr && table->isPeerSecure(huid);
}

int LUM_VREN_CVREN::setPeerAuthenticated(LUM_VREN_HUid huid, bool authenticated) {
  checkInitDone(_T("setPeerAuthenticated"), __LINE__);
  CConnectionTableMgr *table = connectionTable();
  return table != nullptr ? table->setPeerAuthenticated(huid, authenticated) : LUM_VREN_UNKNOWN_HUID;
}

// ---- addresses ---------------------------------------------------------------------------

void LUM_VREN_CVREN::getIPAddress(LUM_CString &address) {
  checkInitDone(_T("getIPAddress"), __LINE__);
  // The answer when there is no connector, so the caller always gets a dotted address and no
  // error.
  address = _T("0.0.0.0");
  CTcpipNetworkConnector *connector = tcpipConnector();
  if (connector == nullptr)
    return;
  uint32_t first = 0;
  connector->getFirstLocalIPAddress(first);
  address = LUM_CSyncSocket::ipToDottedString(first);
}

void LUM_VREN_CVREN::getIPAddressesList(LUM_CArray<LUM_CString> &addresses) {
  checkInitDone(_T("getIPAddressesList"), __LINE__);
  // Emptied before the connector is looked for, so an early return leaves an empty list and not
  // the caller's old entries.
  addresses.removeAll();
  CTcpipNetworkConnector *connector = tcpipConnector();
  if (connector == nullptr)
    return;
  std::vector<uint32_t> local;
  connector->getLocalIPAddresses(local);
  for (uint32_t address : local)
    addresses.add(LUM_CSyncSocket::ipToDottedString(address));
}

int LUM_VREN_CVREN::getPeerIPAddr(LUM_VREN_HUid huid, LUM_CString &address) {
  checkInitDone(_T("getPeerIPAddr"), __LINE__);
  address = _T("");
  CConnectionTableMgr *table = connectionTable();
  return table != nullptr ? table->getPeerIPAddr(huid, address) : LUM_VREN_UNKNOWN_HUID;
}

void LUM_VREN_CVREN::getTCPListenInfo(bool &listening, int &requestedPort, int &highestPort, int &resultingPort) {
  checkInitDone(_T("getTCPListenInfo"), __LINE__);
  CTcpipNetworkConnector *connector = tcpipConnector();
  if (connector != nullptr)
    return connector->getTCPListenInfo(listening, requestedPort, highestPort, resultingPort);
  // Without a connector nothing listens: the requested and highest ports both show the configured
  // TCP port and the resulting port is 0.
  listening = false;
  requestedPort = highestPort = m_usTCPPort;
  resultingPort = 0;
}

// Compares text, so the host must be spelled the way ipToDottedString writes it. The list is
// fetched anew on each call, which picks up addresses that have changed meanwhile.
bool LUM_VREN_CVREN::isOwnAddress(const LUM_CString &host) {
  LUM_CArray<LUM_CString> local;
  getIPAddressesList(local);
  for (int i = 0; i < local.getNumberOfElements(); ++i)
    if (local[i] == host)
      return true;
  return false;
}

// Turns "host" or "host:port" into a connect request. The port is checked first, then a name is
// resolved, the address form is checked, and known or own addresses are dropped. All of these
// refusals return 0, so 0 does not mean that a connection is under way; only the result of
// nia_connect is passed on.
int LUM_VREN_CVREN::addRemotePeer(const WCHAR *address, int kind) {
  const TCHAR *method = _T("addRemotePeer");
  if (m_pServiceMgr == nullptr) {
    kReport.report(method, LUM_VREN_NO_SERVICE_MANAGER, 0, _T("Service Manager is NULL"), LUM_ENotificationFlags_FATAL);
    return 0;
  }
  // A null address becomes empty text and is left to the checks below. The characters are copied
  // into a std::string because mb_str is called on a temporary.
  std::string text = address != nullptr ? std::string(LUM_CString(address).mb_str()) : std::string();
  std::string host;
  unsigned int port = kDefaultPeerPort;
  if (!splitAddress(text, host, port)) {
    kReport.info(LUM_VREN_TRACE_INFO, method, LUM_CString(_T("bad port in address ")) + LUM_CString(text.c_str()));
    return 0;
  }
  if (beginsWithLetter(host)) {
    std::string resolved;
    if (!VREN_lookUpHost(host, resolved)) {
      kReport.info(LUM_VREN_TRACE_INFO, method, _T("gethostbyname failed"));
      return 0;
    }
    host = resolved;
  }
  // Only an IPv4 address in dotted form can be connected to; anything else would be cut to
  // fit the connect address and reach some other host.
  if (!VREN_isDottedIPv4(host)) {
    kReport.info(LUM_VREN_TRACE_INFO, method, LUM_CString(_T("not an IPv4 address: ")) + LUM_CString(host.c_str()));
    return 0;
  }

  LUM_CString hostText(host.c_str());
  nia_CUCA target(hostText, port);
  target.setAddedByAddress(true);
  // Only callers passing 1 ask for a failure report; addRemotePeersFromList passes 0, so its
  // unreachable entries stay quiet.
  if (kind == 1)
    target.setReportFailure();

  // Asked after resolving, so a name and the address it stands for are recognised as the same
  // peer.
  CConnectionTableMgr *table = connectionTable();
  if (table != nullptr && table->isUCAKnownAbout(target)) {
    kReport.info(LUM_VREN_TRACE_INFO, method,
                 LUM_CString(_T("Already have connection to ")) + hostText + _T(":") + port +
                     _T(" so not trying to connect"));
    return 0;
  }
  // Loopback and this device's own addresses lead back here.
  if (hostText.strnicmp(_T("127."), 4) == 0 || isOwnAddress(hostText))
    return 0;
  // The null entry marks the end of the list.
  nia_CUCA *targets[] = {&target, nullptr};
  return m_pServiceMgr->nia_connect(targets);
}

int LUM_VREN_CVREN::addRemotePeersFromList() {
  std::vector<LUM_CString> addresses;
  NEB_CConfigFile::getInstance()->getRemoteAddrs(addresses);
  // Results are ignored on purpose of the loop's design: one entry with a bad port or an unknown
  // name does not keep the following ones from being tried.
  for (const LUM_CString &address : addresses)
    addRemotePeer(address.wc_str(), 0);
  return 0;
}

// ---- certificates ------------------------------------------------------------------------

int LUM_VREN_CVREN::generateLocalCertificate(const LUM_CString &userName, const LUM_CString &organisation,
                                             const LUM_CString &deviceName, const LUM_CString &description,
                                             int days) {
  checkInitDone(_T("generateLocalCertificate"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  // The local UID goes into the request so that the certificate can later match in
  // isValidCertificatePresent, which compares the subject's UID with m_cLocalUid.
  int result =
      m_pSSLProvider->generateLocalCertificate(m_cLocalUid, userName, organisation, deviceName, description, days);
  // A failed generation leaves the stored signatures untouched.
  if (result != 0)
    return result;
  // Signatures were made over the old certificate and speak for nothing now.
  VREN_CCertificateStore::getInstance()->removeAllSignatures();
  return 0;
}

int LUM_VREN_CVREN::verifySignature(const LUM_CUid &uid, const NEB_CBuffer &certificate, bool &valid,
                                    LUM_CString &text1, LUM_CString &text2, int &value) {
  // No answer may read as a valid signature.
  valid = false;
  checkInitDone(_T("verifySignature"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  NEB_CBuffer signature;
  // The caller supplies only the certificate; the signature is the one stored under uid. Without
  // one the store's error is returned and the texts and value are not written.
  int result = VREN_CCertificateStore::getInstance()->getSignature(uid, signature);
  if (result != 0)
    return result;
  return m_pSSLProvider->verifySignature(signature, certificate, valid, text1, text2, value);
}

int LUM_VREN_CVREN::getInBandCertificateInfo(LUM_VREN_HUid huid, NEB_CCertificateInfo &info) {
  checkInitDone(_T("getInBandCertificateInfo"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  CConnectionTableMgr *table = connectionTable();
  if (table == nullptr)
    return LUM_VREN_UNKNOWN_HUID;
  // Under the table's lock the endpoint cannot leave while its record is copied.
  table->lock();
  // From here to the unlock there must be no early return, or the table would stay locked. The
  // result decides instead which of the following steps run.
  nia_CEndpoint *endpoint = nullptr;
  int result = table->getEndpoint(huid, endpoint);
  // The endpoint may be used only after a result of 0; the left side of the test guards the
  // pointer.
  if (result == 0 && endpoint->getPeerCertificate() == nullptr)
    result = LUM_VREN_NO_IN_BAND_CERTIFICATE;
  if (result == 0)
    info = *endpoint->getPeerCertificate();
  table->unlock();
  return result;
}

// Two things must hold: the certificate received on the connection validated with result 0, and
// its subject matches the certificate stored for that peer. Each earlier failure returns its own
// code with trusted still false.
int LUM_VREN_CVREN::isInBandCertificateTrusted(LUM_VREN_HUid huid, bool &trusted) {
  trusted = false;
  checkInitDone(_T("isInBandCertificateTrusted"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  NEB_CCertificateInfo inBand;
  // Works on a copy, and the table's lock is already released when the store and the provider are
  // asked.
  int result = getInBandCertificateInfo(huid, inBand);
  if (result != 0)
    return result;
  // The validation code itself becomes the result, so a value of 5 returns 5 and the stored
  // certificate is not consulted.
  if (inBand.m_iValidationResult != 0)
    return inBand.m_iValidationResult;
  NEB_CBuffer stored;
  result = VREN_CCertificateStore::getInstance()->getPeerCertificate(huid, stored);
  if (result != 0)
    return result;
  return m_pSSLProvider->compareCertificateSubjects(stored, inBand.m_cData, trusted);
}

int LUM_VREN_CVREN::getPeerCertificate(LUM_VREN_HUid huid, NEB_CBuffer &certificate) {
  checkInitDone(_T("getPeerCertificate"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->getPeerCertificate(huid, certificate);
}

// Callers may import before the middleware has finished starting; only a provider can read
// what is imported.
int LUM_VREN_CVREN::importPeerCertificate(LUM_VREN_HUid huid, const NEB_CBuffer &certificate) {
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->importPeerCertificate(huid, certificate);
}

int LUM_VREN_CVREN::removeCertificate(LUM_VREN_HUid huid) {
  checkInitDone(_T("removeCertificate"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  LUM_CUid uid;
  // The store removes by UID, so the handle is translated first; an unknown handle ends here with
  // the table's error.
  int result = getUidFromHUid(huid, uid);
  if (result != 0)
    return result;
  return VREN_CCertificateStore::getInstance()->removeCertificate(uid);
}

// Takes the UID directly and needs no connection table, so it also works for a peer that has no
// handle at the moment.
int LUM_VREN_CVREN::removeCertAndSignature(const LUM_CUid &uid) {
  checkInitDone(_T("removeCertAndSignature"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->removeCertAndSignature(uid);
}

int LUM_VREN_CVREN::removeCertsAndSignatures(const LUM_CTime &time) {
  checkInitDone(_T("removeCertsAndSignatures"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->removeCertsAndSignatures(time);
}

int LUM_VREN_CVREN::removeAllCertsAndSignatures() {
  checkInitDone(_T("removeAllCertsAndSignatures"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->removeAllCertsAndSignatures();
}

int LUM_VREN_CVREN::getCertificateInfos(LUM_CArray<NEB_CCertificateInfo> &infos) {
  checkInitDone(_T("getCertificateInfos"), __LINE__);
  // The data comes from the store, yet the provider is tested first here and in the listings
  // below: the store gets its provider in bindProvider, so without one it is not asked at all.
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->getCertificateInfos(infos);
}

int LUM_VREN_CVREN::getTrustedPeerInfos(LUM_CArray<NEB_CCertificateInfo> &infos) {
  checkInitDone(_T("getTrustedPeerInfos"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->getTrustedPeerInfos(infos);
}

int LUM_VREN_CVREN::getAuthenticatorInfos(LUM_CArray<NEB_CCertificateInfo> &infos) {
  checkInitDone(_T("getAuthenticatorInfos"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->getAuthenticatorInfos(infos);
}

int LUM_VREN_CVREN::getSignatures(LUM_CArray<NEB_CCertificateInfo> &infos) {
  checkInitDone(_T("getSignatures"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->getSignatures(infos);
}

int LUM_VREN_CVREN::getAuthenticatorList(LUM_CArray<LUM_CUid> &uids) {
  checkInitDone(_T("getAuthenticatorList"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->getAuthenticatorList(uids);
}

// Stores under a peer's handle, whereas getSignature and verifySignature look signatures up by
// UID.
int LUM_VREN_CVREN::importSignature(LUM_VREN_HUid huid, const NEB_CBuffer &signature) {
  checkInitDone(_T("importSignature"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->importSignature(huid, signature);
}

int LUM_VREN_CVREN::getSignature(const LUM_CUid &uid, NEB_CBuffer &signature) {
  checkInitDone(_T("getSignature"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->getSignature(uid, signature);
}

// Acts on the store's record for the peer, in contrast to setPeerAuthenticated, which goes to the
// connection table.
int LUM_VREN_CVREN::setAuthenticationsTrusted(LUM_VREN_HUid huid, bool trusted) {
  checkInitDone(_T("setAuthenticationsTrusted"), __LINE__);
  if (m_pSSLProvider == nullptr)
    return LUM_VREN_NO_SECURITY_PROVIDER;
  return VREN_CCertificateStore::getInstance()->setAuthenticationsTrusted(huid, trusted);
}
