// Protects file and printer sharing traffic (TCP 139 and 445) between this computer and
// chosen peers with IPsec. It keeps one policy of the system's own in the machine's IPsec
// policy store, with one pre-shared-key rule per peer, and drives the IPsec command-line
// tool of the running Windows version. Before its first policy it saves the machine's
// previous IPsec state in the registry and puts it back at shutdown and at the next start
// after a run that did not end cleanly. One process-wide object; calls come one at a time.
#pragma once

#include <netinet/in.h>

#include "LUM_CArray.h"
#include "LUM_CString.h"

enum {
  NEB_CIpsecManager_NO_ASSOCIATION = 560,
  NEB_CIpsecManager_NOT_SUPPORTED = 562,
  NEB_CIpsecManager_NO_POLICY = 563,
  NEB_CIpsecManager_TOOL_FAILED = 564,
  NEB_CIpsecManager_SERVICE_STOP_FAILED = 565,
  NEB_CIpsecManager_SERVICE_START_FAILED = 566,
  NEB_CIpsecManager_SERVICE_STATE_FAILED = 567,
  NEB_CIpsecManager_EMPTY_NAME = 568
};

struct NEB_TIpsecAssociation {
  in_addr m_address; // network byte order
  LUM_CString m_key;
};

class NEB_CIpsecManager {
public:
  static NEB_CIpsecManager *getInstance();

  int initialize(LUM_CString namePrefix, bool restartService, int delaySeconds);
  // key: the pre-shared key, 64 hexadecimal digits. It goes to the tool on its standard
  // input and never into a command line or a trace.
  int createIpsecAssociation(in_addr address, LUM_CString key);
  int deleteAssociation(in_addr address);
  int deleteAllAssociations();
  bool isPolicyCreated() const { return m_bPolicyCreated; }
  // Restores the machine's previous IPsec state and destroys the manager.
  int shutdown();

private:
  enum EPlatform { EPlatform_WIN9X = 0, EPlatform_WIN2K = 1, EPlatform_WINXP = 2, EPlatform_OTHER = 3 };

  NEB_CIpsecManager();
  virtual ~NEB_CIpsecManager();
  NEB_CIpsecManager(const NEB_CIpsecManager &) = delete;
  NEB_CIpsecManager &operator=(const NEB_CIpsecManager &) = delete;

  int executeCommand(const LUM_CString &command, const char *standardInput = nullptr);
  int addRuleToCurrentPolicy(const NEB_TIpsecAssociation &association, bool firstRule);
  int createAndActivateNewPolicy();
  int createNewIpsecPolicy(const LUM_CString &policyName);
  int activatePolicyFromName(const LUM_CString &policyName, bool active);
  int destroyPolicy(const LUM_CString &policyRef, const LUM_CString &policyName, bool deactivateFirst);
  int destroyPolicyFromName(const LUM_CString &policyName, bool deactivateFirst);
  int destroyPolicyFromRef(const LUM_CString &policyRef, bool deactivateFirst);
  bool isIpPresent(in_addr address, bool remove);
  int afterChange();
  LUM_CString policyName(int number) const;

  // The policy store and the saved state.
  void readActivePolicy(LUM_CString &policyRef);
  bool checkForMarvanePolicy(const LUM_CString &policyRef);
  int getIpsecPolicyNameFromRef(const LUM_CString &policyRef, LUM_CString &name);
  void getIpsecPolicyRefFromName(const LUM_CString &name, bool &found, LUM_CString &policyRef);
  int getIsakmpRefOfPolicy(const LUM_CString &policyRef, LUM_CString &isakmpRef);
  int getDefaultNegoPolicy(const LUM_CString &policyRef, LUM_CString &negoRef);
  int getUuidFromRef(LUM_CString &id, const LUM_CString &reference);
  void getOutsideIpsecPolicy(bool &found, LUM_CString &id);
  int activatePolicyFromRef(const LUM_CString &policyRef);
  void restoreIpsecPolicy(const LUM_CString &policyRef);
  void deleteRegistryKey(const LUM_CString &reference);
  void readPolicyRegistryEntry(bool &found, LUM_CString &policyRef);
  void writePolicyRegistryEntry(const LUM_CString &id);
  void readServiceRegistryEntry(bool &found, LUM_CString &status);
  void writeServiceRegistryEntry(const LUM_CString &status);
  void readIsakmpRegistryEntry(bool &found, LUM_CString &isakmpRef);
  void writeIsakmpRegistryEntry(const LUM_CString &id);
  void saveIsakmpReference();
  int getServiceStatusAndStartupType(bool &enabled, bool &running);
  int enableAndStartService(bool enable, bool start);
  int restartIpsecService();
  int storeIpsecConfiguration();
  int restoreIpsecConfiguration();

  LUM_CString m_namePrefix;
  bool m_bPolicyCreated;
  LUM_CString m_policyBaseName;
  LUM_CString m_currentPolicyName;
  int m_nCurrentPolicyNumber;
  LUM_CString m_toolCommand;
  int m_nPlatform;
  LUM_CArray<NEB_TIpsecAssociation> m_associations;
  bool m_bRestartService;
  int m_nDelay;

  static NEB_CIpsecManager *m_pInstance;
};
