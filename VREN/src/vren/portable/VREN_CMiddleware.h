// The real middleware behind VREN_IMiddleware: every call goes to the facade of this process
// (LUM_VREN_CVREN) or to the calling service's own base. Once the facade has shut down the
// calls answer as a missing service manager would (680), or with empty results.
#pragma once

#include "VREN_IMiddleware.h"

// A forward declaration is enough because this header only names a pointer to the class. The full
// definition is included in the .cpp, which keeps users of this header independent of it.
class LUM_VREN_CVREN;

// Has no data members, so there is no state to guard or reset here; what changes over time lives
// in the facade and the services. A method added to the interface needs an override here with its
// own answer for the case without a facade.
class VREN_CMiddleware : public VREN_IMiddleware {
public:
  // One shared object for the process, owned by the function itself.
  static VREN_CMiddleware *instance();

  bool isAvailable() override;
  int registerService(LUM_VREN_CService *service, LUM_VREN_EServiceIds serviceId) override;
  int unregisterService(LUM_VREN_CService *service) override;
  // From here to sendFileControl the given service does the work, so it must be a valid pointer
  // and the facade's state is not checked first.
  int sendMsg(LUM_VREN_CService *service, LUM_VREN_HUid huid, LUM_VREN_EServiceIds destination,
              const LUM_CMessage &message) override;
  int broadcastMsg(LUM_VREN_CService *service, LUM_VREN_EServiceIds destination, const LUM_CMessage &message) override;
  int broadcastIAmHere(LUM_VREN_CService *service) override;
  int addRemotePeer(LUM_VREN_CService *service, const LUM_CString &address) override;
  int sendFiles(LUM_VREN_CService *service, const LUM_CString &offerText, LUM_CArray<LUM_VREN_HUid> &users,
                LUM_CArray<LUM_CString> &paths, LUM_VREN_EServiceIds destination, bool compress, int timeout,
                LUM_CMessage &attached, unsigned int &transferHandle) override;
  int sendFileControl(LUM_VREN_CService *service, unsigned int transferHandle, LUM_VREN_HUid huid,
                      LUM_VREN_EFtControlCodes code, int &result) override;
  void activateNetworking() override;
  void deactivateNetworking() override;
  int addRemotePeersFromList() override;
  int getHUidFromUid(const LUM_CUid &uid, LUM_VREN_HUid &huid) override;
  int getUidFromHUid(LUM_VREN_HUid huid, LUM_CUid &uid) override;
  // Fills the caller's array, which must have room for LUM_VREN_SERVICE_SLOTS entries.
  void getServiceProfile(LUM_VREN_TServiceInfo profile[LUM_VREN_SERVICE_SLOTS]) override;
  void getIPAddress(LUM_CString &address) override;
  void getIPAddressesList(LUM_CArray<LUM_CString> &addresses) override;
  int getPeerIPAddr(LUM_VREN_HUid huid, LUM_CString &address) override;
  // Gives 0 when there is no facade.
  int getTTL() override;
  void setTTL(int ttl) override;
  void getTCPListenInfo(bool &listening, int &requestedPort, int &highestPort, int &resultingPort) override;
  void dumpConnectionTable(LUM_CString &text) override;
  LUM_VREN_ESecurityLevel getSecurityLevel() override;
  bool isPeerSecure(LUM_VREN_HUid huid) override;
  int setPeerAuthenticated(LUM_VREN_HUid huid, bool authenticated) override;
  bool isSecurityInstalled() override;
  bool isHighSecurityEnabled() override;
  void setHighSecurityEnabled(bool enabled) override;
  // From here on the missing facade is reported as LUM_VREN_NO_SECURITY_PROVIDER, not as a missing
  // service manager, so callers handle it like a device without security.
  int isValidCertificatePresent(bool &present) override;
  int generateLocalCertificate(const LUM_CString &userName, const LUM_CString &organisation,
                               const LUM_CString &deviceName, const LUM_CString &description, int days) override;
  int getLocalCertificateInfo(NEB_CCertificateInfo &info) override;
  int exportLocalCertificate(const LUM_CString &path) override;
  int getCertificateInfos(LUM_CArray<NEB_CCertificateInfo> &infos) override;
  int getInBandCertificateInfo(LUM_VREN_HUid huid, NEB_CCertificateInfo &info) override;
  int isInBandCertificateTrusted(LUM_VREN_HUid huid, bool &trusted) override;
  int getPeerCertificate(LUM_VREN_HUid huid, NEB_CBuffer &certificate) override;
  int compareCertificateSubjects(const NEB_CBuffer &first, const NEB_CBuffer &second, bool &same) override;
  int signCertificate(NEB_CBuffer &signature, const NEB_CBuffer &certificate, bool flag, const LUM_CString &text1,
                      const LUM_CString &text2, int value) override;
  int importPeerCertificate(LUM_VREN_HUid huid, const NEB_CBuffer &certificate) override;
  int importSignature(LUM_VREN_HUid huid, const NEB_CBuffer &signature) override;
  // The only method here that calls the security provider itself; valid is false unless the
  // provider sets it.
  int verifySignature(const NEB_CBuffer &signature, const NEB_CBuffer &certificate, const NEB_CBuffer &signer,
                      bool &valid) override;
  int removeCertificate(LUM_VREN_HUid huid) override;
  int removeCertAndSignature(const LUM_CUid &uid) override;
  int removeCertsAndSignatures(const LUM_CTime &cutOff) override;
  int setAuthenticationsTrusted(LUM_VREN_HUid huid, bool trusted) override;
  int deriveDynamicFingerprint(const NEB_CBuffer &certificate, const NEB_CBuffer &salt, NEB_CBuffer &digest) override;

private:
  // May return null, so each use has to test the pointer. Do not keep it beyond the call, because
  // the facade can shut down in between.
  static LUM_VREN_CVREN *facade();
};
