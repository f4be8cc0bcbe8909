// What a service asks of the middleware, and nothing more: the facade's calls and the sends
// of its own service base. Services reach the middleware only through get(), so a test can
// install a middleware of its own (tests/support/FakeMiddleware.h) and play any number of
// peers without sockets. The installed one is process-wide, like the middleware itself.
#pragma once

// The transport, the connection table, the router and the session manager are given what
// they need; they never reach up to the services' seam.
#ifdef VREN_BELOW_SERVICES
#error "a module below the service manager includes VREN_IMiddleware.h"
#endif

#include "LUM_CArray.h"
#include "LUM_CMessage.h"
#include "LUM_CString.h"
#include "LUM_CTime.h"
#include "LUM_CUid.h"
#include "LUM_VREN_Defs.h"
#include "NEB_CBuffer.h"
#include "NEB_CCertificateInfo.h"

class LUM_VREN_CService;

class VREN_IMiddleware {
public:
  virtual ~VREN_IMiddleware() = default;

  // The installed middleware, else the real one (which forwards to LUM_VREN_CVREN).
  static VREN_IMiddleware *get();
  // Tests only; null puts the real one back. Not to be changed while services run.
  static void install(VREN_IMiddleware *middleware);

  // False once the middleware has shut down for the process (or could not start).
  virtual bool isAvailable() = 0;

  // Registration (753 NULL id, 754 taken) and its end.
  virtual int registerService(LUM_VREN_CService *service, LUM_VREN_EServiceIds serviceId) = 0;
  virtual int unregisterService(LUM_VREN_CService *service) = 0;

  // Sends of a registered service, as its service base makes them.
  virtual int sendMsg(LUM_VREN_CService *service, LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination,
                      const LUM_CMessage &message) = 0;
  virtual int broadcastMsg(LUM_VREN_CService *service, LUM_VREN_EServiceIds destination,
                           const LUM_CMessage &message) = 0;
  virtual int broadcastIAmHere(LUM_VREN_CService *service) = 0;
  virtual int addRemotePeer(LUM_VREN_CService *service, const LUM_CString &address) = 0;
  virtual int sendFiles(LUM_VREN_CService *service, const LUM_CString &offerText, LUM_CArray<LUM_VREN_HUid> &users,
                        LUM_CArray<LUM_CString> &paths, LUM_VREN_EServiceIds destination, bool compress, int timeout,
                        LUM_CMessage &attached, unsigned int &transferHandle) = 0;
  virtual int sendFileControl(LUM_VREN_CService *service, unsigned int transferHandle, LUM_VREN_HUid huid,
                              LUM_VREN_EFtControlCodes code, int &result) = 0;

  // Networking of the device.
  virtual void activateNetworking() = 0;
  virtual void deactivateNetworking() = 0;
  virtual int addRemotePeersFromList() = 0;

  // Peers and this device.
  virtual int getHUidFromUid(const LUM_CUid &uid, LUM_VREN_HUid &huid) = 0;
  virtual int getUidFromHUid(LUM_VREN_HUid huid, LUM_CUid &uid) = 0;
  virtual void getServiceProfile(LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS]) = 0;
  virtual void getIPAddress(LUM_CString &address) = 0;
  virtual void getIPAddressesList(LUM_CArray<LUM_CString> &addresses) = 0;
  virtual int getPeerIPAddr(LUM_VREN_HUid huid, LUM_CString &address) = 0;
  virtual int getTTL() = 0;
  virtual void setTTL(int ttl) = 0;
  virtual void getTCPListenInfo(bool &listening, int &requestedPort, int &highestPort, int &resultingPort) = 0;
  virtual void dumpConnectionTable(LUM_CString &text) = 0;

  // Security.
  virtual LUM_VREN_ESecurityLevel getSecurityLevel() = 0;
  virtual bool isPeerSecure(LUM_VREN_HUid huid) = 0;
  virtual int setPeerAuthenticated(LUM_VREN_HUid huid, bool authenticated) = 0;
  virtual bool isSecurityInstalled() = 0;
  virtual bool isHighSecurityEnabled() = 0;
  virtual void setHighSecurityEnabled(bool enabled) = 0;
  virtual int isValidCertificatePresent(bool &present) = 0;
  virtual int generateLocalCertificate(const LUM_CString &userName, const LUM_CString &organisation,
                                       const LUM_CString &deviceName, const LUM_CString &description, int days) = 0;
  virtual int getLocalCertificateInfo(NEB_CCertificateInfo &info) = 0;
  virtual int exportLocalCertificate(const LUM_CString &path) = 0;
  virtual int getCertificateInfos(LUM_CArray<NEB_CCertificateInfo> &infos) = 0;
  virtual int getInBandCertificateInfo(LUM_VREN_HUid huid, NEB_CCertificateInfo &info) = 0;
  virtual int isInBandCertificateTrusted(LUM_VREN_HUid huid, bool &trusted) = 0;
  virtual int getPeerCertificate(LUM_VREN_HUid huid, NEB_CBuffer &certificate) = 0;
  virtual int compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &same) = 0;
  virtual int signCertificate(NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool flag,
                              const LUM_CString &text1, const LUM_CString &text2, int value) = 0;
  virtual int importPeerCertificate(LUM_VREN_HUid huid, const NEB_CBuffer &certificate) = 0;
  virtual int importSignature(LUM_VREN_HUid huid, const NEB_CBuffer &signature) = 0;
  // Whether a peer's signature (as importSignature takes it) covers the certificate and was
  // made by the holder of `signer` (the peer's own certificate), by the security provider's
  // check; 604 without a provider. The default knows none.
  virtual int verifySignature(const NEB_CBuffer &signature, const NEB_CBuffer &certificate, const NEB_CBuffer &signer,
                              bool &valid) {
    valid = false;
    (void)signature;
    (void)certificate;
    (void)signer;
    return LUM_VREN_NO_SECURITY_PROVIDER;
  }
  virtual int removeCertificate(LUM_VREN_HUid huid) = 0;
  virtual int removeCertAndSignature(const LUM_CUid &uid) = 0;
  virtual int removeCertsAndSignatures(const LUM_CTime &cutOff) = 0;
  virtual int setAuthenticationsTrusted(LUM_VREN_HUid huid, bool trusted) = 0;
  virtual int deriveDynamicFingerprint(const NEB_CBuffer &certificate, const NEB_CBuffer &salt,
                                       NEB_CBuffer &digest) = 0;
};
