// The middleware of this process: one object, made and initialised by the first
// getInstance, torn down when the last service unregisters and never made again in the
// process. It reads the "VREN" and "Security" preference sections, loads the security
// provider, keeps the local UID and owns the service manager.
#pragma once

// The transport, the connection table, the router and the session manager are given what
// they need; they never reach up to the facade.
#ifdef VREN_BELOW_SERVICES
#error "a module below the service manager includes LUM_VREN_CVREN.h"
#endif

#include <memory>

#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "LUM_CTime.h"
#include "LUM_CUid.h"
#include "LUM_VREN_Defs.h"
#include "NEB_SEC_CSSLProvider.h"

class CConnectionTableMgr;
class nia_CContext;
class CTcpipNetworkConnector;
class LUM_CPreferences;
class LUM_VREN_CService;
class VREN_CServiceMgr;

class LUM_VREN_CVREN {
public:
  // Null after shutdown, and when initialisation failed (a later call tries again).
  // The first call and the last unregistration must not race with other calls.
  static LUM_VREN_CVREN *getInstance();

  virtual ~LUM_VREN_CVREN();
  // Copies would share the owned service manager, preferences and provider library.
  LUM_VREN_CVREN(const LUM_VREN_CVREN &) = delete;
  LUM_VREN_CVREN &operator=(const LUM_VREN_CVREN &) = delete;

  unsigned short getUDPPort();
  unsigned short getTCPPort();
  int getTTL();
  // Values of 0 and below are ignored; others are kept and stored under TTL.
  void setTTL(int ttl);
  // The discovery switches change the running value only.
  bool isBroadcastEnabled() const;
  bool isMulticastEnabled() const;
  bool isIAmHereEnabled() const;
  void setBroadcastEnabled(bool enabled);
  void setMulticastEnabled(bool enabled);
  void setIAmHereEnabled(bool enabled);
  bool getConnectionTimeouts();
  bool isEndpointLoggingEnabled();
  bool isIpsecEnabled() const { return m_bIpsecEnabled; }
  LUM_VREN_ESecurityLevel getSecurityLevel() const { return m_eSecurityLevel; }
  bool isHighSecurityEnabled();
  bool isSecurityInstalled();
  // Stored at once; the running security level changes with the next start.
  void setHighSecurityEnabled(bool enabled);
  NEB_SEC_CSSLProvider *getSSLProvider();
  NEB_SEC_ECryptoTypes getCryptoType();

  // Networking is apart from the lifetime: no socket exists before activateNetworking.
  void activateNetworking();
  void deactivateNetworking();
  bool isDeactivatingNetworking() const { return m_bDeactivatingNetworking; }

  int registerService(LUM_VREN_CService *service, LUM_VREN_EServiceIds serviceId);
  // After the last service unregisters the middleware is gone.
  int unregisterService(LUM_VREN_CService *service);

  void getLocalUid(LUM_CUid &uid);
  bool isServiceRegistered(LUM_VREN_EServiceIds serviceId);
  void getServiceProfile(LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS]);

  // Security operations: 604 without a provider, else the provider's answer.
  int setPrivateKeyPassword(const LUM_CString &password);
  int getSSLProviderInfo(LUM_CString &name, int &major, int &minor);
  int getLocalCertificateInfo(NEB_CCertificateInfo &info);
  // 791 when the local certificate belongs to another UID.
  int isValidCertificatePresent(bool &present);
  int exportLocalCertificate(const LUM_CString &path);
  int signCertificate(NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool flag, const LUM_CString &text1,
                      const LUM_CString &text2, int value);
  int compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &match);
  int deriveDynamicFingerprint(const NEB_CBuffer &first, const NEB_CBuffer &second, NEB_CBuffer &fingerprint);

  // Peers (LUM_VREN_CVREN_peers.cpp). 642 for a HUID the connection table never gave.
  int getHUidFromUid(const LUM_CUid &uid, LUM_VREN_HUid &huid);
  int getUidFromHUid(LUM_VREN_HUid huid, LUM_CUid &uid);
  void dumpConnectionTable(LUM_CString &text);
  int closeConnection(LUM_VREN_HUid huid);
  bool isPeerSecure(LUM_VREN_HUid huid);
  int setPeerAuthenticated(LUM_VREN_HUid huid, bool authenticated);

  // Addresses in dotted text. "0.0.0.0" and an empty list until networking runs.
  void getIPAddress(LUM_CString &address);
  void getIPAddressesList(LUM_CArray<LUM_CString> &addresses);
  int getPeerIPAddr(LUM_VREN_HUid huid, LUM_CString &address);
  void getTCPListenInfo(bool &listening, int &requestedPort, int &highestPort, int &resultingPort);
  // "host" or "host:port" (port 7550 when absent); kind 1 asks to hear of a failed connect.
  // 0 also when nothing is tried: a known, loopback or own address, or a name that does not
  // resolve.
  int addRemotePeer(const WCHAR *address, int kind);
  int addRemotePeersFromList();

  // Certificates of this device and of peers: 604 without a provider.
  int generateLocalCertificate(const LUM_CString &userName, const LUM_CString &organisation,
                               const LUM_CString &deviceName, const LUM_CString &description, int days);
  int verifySignature(const LUM_CUid &uid, const NEB_CBuffer &certificate, bool &valid, LUM_CString &text1,
                      LUM_CString &text2, int &value);
  // 661 when the peer sent no certificate in its session message.
  int getInBandCertificateInfo(LUM_VREN_HUid huid, NEB_CCertificateInfo &info);
  int isInBandCertificateTrusted(LUM_VREN_HUid huid, bool &trusted);
  int getPeerCertificate(LUM_VREN_HUid huid, NEB_CBuffer &certificate);
  // 783 when the certificate is not the peer's, 784 when it is this device's own.
  int importPeerCertificate(LUM_VREN_HUid huid, const NEB_CBuffer &certificate);
  int removeCertificate(LUM_VREN_HUid huid);
  int removeCertAndSignature(const LUM_CUid &uid);
  // Removes the certificates (with their signatures) made before the time.
  int removeCertsAndSignatures(const LUM_CTime &time);
  int removeAllCertsAndSignatures();
  int getCertificateInfos(LUM_CArray<NEB_CCertificateInfo> &infos);
  int getTrustedPeerInfos(LUM_CArray<NEB_CCertificateInfo> &infos);
  int getAuthenticatorInfos(LUM_CArray<NEB_CCertificateInfo> &infos);
  int getSignatures(LUM_CArray<NEB_CCertificateInfo> &infos);
  int getAuthenticatorList(LUM_CArray<LUM_CUid> &uids);
  int importSignature(LUM_VREN_HUid huid, const NEB_CBuffer &signature);
  int getSignature(const LUM_CUid &uid, NEB_CBuffer &signature);
  int setAuthenticationsTrusted(LUM_VREN_HUid huid, bool trusted);

  static LUM_VREN_CVREN *m_pcInstance;
  static bool m_bShutdownOccurred;

private:
  LUM_VREN_CVREN();
  int initialize();
  void shutdown();

  // The steps of initialize.
  void openPreferences();
  int checkIpsecSupport();
  int loadSecurityProvider();
  void bindProvider(const LUM_CString &path);
  void readNetworkSettings();
  void settleTransport();
  int establishLocalUid();
  // Reports the first failure as made by method.
  void wipeTempDir(const TCHAR *method);

  bool readTrueOnlyFor1(LUM_CPreferences *section, const TCHAR *key, const TCHAR *defaultValue);
  bool readFalseOnlyFor0(LUM_CPreferences *section, const TCHAR *key, const TCHAR *defaultValue);
  LUM_CString readText(LUM_CPreferences *section, const TCHAR *key, const TCHAR *defaultValue);
  void checkInitDone(const TCHAR *methodName, int line, const TCHAR *text = nullptr);
  CConnectionTableMgr *connectionTable();
  CTcpipNetworkConnector *tcpipConnector();
  bool isOwnAddress(const LUM_CString &host);

  VREN_CServiceMgr *m_pServiceMgr;
  bool m_bConnectionTimeoutsEnabled;
  unsigned short m_usUDPPort;
  unsigned short m_usTCPPort;
  LUM_CUid m_cLocalUid;
  bool m_bInitDone;
  LUM_CPreferences *m_pVRENPrefs;
  LUM_CPreferences *m_pSecurityPrefs;
  bool m_bEndpointLoggingEnabled;
  NEB_SEC_ECryptoTypes m_eCryptoType;
  NEB_SEC_CSSLProvider *m_pSSLProvider;
  void *m_hProviderLibrary;
  // What the transport is given of this middleware; it also holds the discovery switches.
  std::shared_ptr<nia_CContext> m_pTransport;
  unsigned int m_uFileTransferTimeoutSeconds = 60;
  bool m_bHighSecurityEnabled;
  bool m_bSecurityInstalled;
  LUM_VREN_ESecurityLevel m_eSecurityLevel;
  bool m_bIpsecEnabled;
  bool m_bDeactivatingNetworking;
};
