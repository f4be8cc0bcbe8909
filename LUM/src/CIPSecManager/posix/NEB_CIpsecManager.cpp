/*
 * Protects file-sharing traffic with single peers by running command-line IPsec tools, and puts
 * the machine's own IPsec setup back afterwards. initialize first undoes what an earlier run left
 * behind. The first association saves the active policy and service state in the registry and
 * starts a policy; each association then adds a rule. To remove a rule, a second policy is built
 * from the remaining ones under the alternate name and the old one is destroyed. shutdown restores
 * the saved state and deletes the singleton, so pointers to it end there.
 */
#include "NEB_CIpsecManager.h"

#include "LUM_CError.h"
#include "LUM_CSystem.h"
#include "NEB_CExecute.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"
#include "NEB_CService.h"
#include "windows.h"

#include <arpa/inet.h>
#include <cctype>
#include <new>
#include <string>

NEB_CIpsecManager *NEB_CIpsecManager::m_pInstance = nullptr;

namespace {

const TCHAR *const kFile = _T("LUM/src/CIPSecManager/posix/NEB_CIpsecManager");
const TCHAR *const kClass = _T("NEB_CIpsecManager");
const unsigned kTraceMask = 0x00200000;
const TCHAR *const kMachineHive = _T("HKEY_LOCAL_MACHINE");
const TCHAR *const kStorePath = _T("SOFTWARE\\Policies\\Microsoft\\Windows\\IPSec\\Policy\\Local");
const TCHAR *const kSavedStatePath = _T("SOFTWARE\\Marvane Networks\\Marvane\\IPSEC");
const char *const kPolicyAgent = "PolicyAgent";
const TCHAR *const kToolSuccess = _T("\r\nThe command completed successfully.\r\n");

// The line number is a parameter because __LINE__ has to be expanded at the caller to be of use.
void traceIpsec(int line, const TCHAR *method, const LUM_CString &text, int direction = LUM_ETraceDirection_INFO) {
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  if (!handler || !(LUM_CError::getCumulativeTraceMask() & kTraceMask))
    return;
  handler->trace(kTraceMask, direction, kFile, line, kClass, method, text);
}

LUM_CString dotted(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return LUM_CString(text);
}

// Pre-shared keys are 32 random bytes written as 64 hexadecimal digits; anything else is
// refused before it can reach a tool.
bool validKey(const LUM_CString &key) {
  if (key.strlen() != 64)
    return false;
  for (int i = 0; i < key.strlen(); ++i) {
    TCHAR c = key[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return false;
  }
  return true;
}

// The tools answer within seconds; one that does not is stopped (what it left unfinished in
// the kernel the next command takes out) and its command fails.
const DWORD kToolWaitMs = 120000;

// References are paths below the machine hive, the same form the store uses in its ActivePolicy
// value, so the two can be compared directly.
LUM_CString storeReference(const LUM_CString &subKey) { return LUM_CString(kStorePath) + _T("\\") + subKey; }

// The tools are ours, in the install folder, and are always started by their full path.
LUM_CString toolCommand(const char *tool) {
  // The quotes keep a folder name with spaces in one piece, and the trailing space lets callers
  // append options directly.
  std::string path = "\"" + win32::installFolder() + "/" + tool + "\" ";
  return LUM_CString(path.c_str());
}

// An empty value counts as not saved, so writing an empty string is how the code clears a saved
// value.
bool readSavedValue(const TCHAR *name, LUM_CString &value) {
  NEB_CRegistryKey key(kMachineHive, kSavedStatePath);
  return key.getStringValue(value, name) == 0 && !value.isEmpty();
}

void writeSavedValue(const TCHAR *name, const LUM_CString &value) {
  NEB_CRegistryKey key(kMachineHive, kSavedStatePath);
  NEB_CRegistryData data;
  if (data.setString(value) == 0)
    key.setValueData(name, data);
}

} // namespace

NEB_CIpsecManager *NEB_CIpsecManager::getInstance() {
  // Created on first use, and again on the first use after shutdown. Callers get null when the
  // allocation fails.
  if (!m_pInstance)
    m_pInstance = new (std::nothrow) NEB_CIpsecManager();
  return m_pInstance;
}

// Starting at number 2 makes the first policy number 1, since createAndActivateNewPolicy switches
// between the two. On platforms other than Win2K and WinXP the tool command stays empty, and
// initialize refuses them.
NEB_CIpsecManager::NEB_CIpsecManager()
    : m_bPolicyCreated(false), m_nCurrentPolicyNumber(2), m_nPlatform(EPlatform_OTHER), m_bRestartService(false),
      m_nDelay(0) {
  if (LUM_CSystem::isWin2K()) {
    m_nPlatform = EPlatform_WIN2K;
    m_toolCommand = toolCommand("ipsecpol");
  } else if (LUM_CSystem::isWinXP()) {
    m_nPlatform = EPlatform_WINXP;
    m_toolCommand = toolCommand(LUM_CSystem::isWinXPSp2Later() ? "ipseccmdsp2" : "ipseccmd");
  } else if (LUM_CSystem::isWin98OrME()) {
    m_nPlatform = EPlatform_WIN9X;
  }
}

NEB_CIpsecManager::~NEB_CIpsecManager() = default;

LUM_CString NEB_CIpsecManager::policyName(int number) const { return m_policyBaseName + number; }

// On a new object both early returns leave the policy base name empty, which shutdown takes as a
// sign that there is nothing to restore.
int NEB_CIpsecManager::initialize(LUM_CString namePrefix, bool restartService, int delaySeconds) {
  m_bRestartService = restartService;
  m_nDelay = delaySeconds;
  m_bPolicyCreated = false;
  m_associations.removeAll();
  if (namePrefix.isEmpty())
    return NEB_CIpsecManager_EMPTY_NAME;
  if (m_nPlatform != EPlatform_WIN2K && m_nPlatform != EPlatform_WINXP) {
    traceIpsec(__LINE__, _T("initialize"), _T("Error: IPsec is supported only on Win2K and WinXP"));
    return NEB_CIpsecManager_NOT_SUPPORTED;
  }
  m_namePrefix = namePrefix;
  m_policyBaseName = namePrefix + _T(" IPsec Policy - ");
  // A run that ended without shutdown may have left its policy active and its saved values in the
  // registry; they are dealt with before anything new is saved over them.
  return restoreIpsecConfiguration();
}

int NEB_CIpsecManager::shutdown() {
  // Nothing of ours can be in place before a successful start on a supported platform.
  int result = m_policyBaseName.isEmpty() ? 0 : restoreIpsecConfiguration();
  m_associations.removeAll();
  // Cleared before the delete so that the next getInstance builds a new object. The result sits in
  // a local because no member may be read after the delete.
  m_pInstance = nullptr;
  delete this;
  return result;
}

// --- tools --------------------------------------------------------------------------

int NEB_CIpsecManager::executeCommand(const LUM_CString &command, const char *standardInput) {
  LUM_CString output;
  int result = NEB_CExecute::Execute(command, output, kToolWaitMs, nullptr, 1, standardInput);
  if (result != 0) {
    // The command can be logged in full because it carries "-" where the key would stand; the key
    // travels by standard input.
    traceIpsec(__LINE__, _T("executeCommand"),
          LUM_CString(_T("NEB_CExecute::Execute() failed when processing command \"")) + command +
              _T("\" Error code : ") + result);
    return NEB_CIpsecManager_TOOL_FAILED;
  }
  // A zero result is not enough: the tool must also have printed nothing or exactly the success
  // text. Any other output is logged and treated as a failure.
  if (output.isEmpty() || output == kToolSuccess)
    return 0;
  traceIpsec(__LINE__, _T("executeCommand"),
        LUM_CString(_T("Command \"")) + command + _T("\" FAILED\n") + _T("Error Msg \"") + output + _T("\""));
  return NEB_CIpsecManager_TOOL_FAILED;
}

// Writes four filters per peer: from this machine to the peer's ports 139 and 445, and from its
// own ports 139 and 445 to the peer. That covers the connection whichever of the two is the
// server. The peer's address is also part of the rule name, which keeps the rules of one policy
// apart.
int NEB_CIpsecManager::addRuleToCurrentPolicy(const NEB_TIpsecAssociation &association, bool firstRule) {
  LUM_CString ip = dotted(association.m_address);
  // The key itself goes on standard input: "-" in its place tells the tool to read it there.
  LUM_CString command = m_toolCommand + _T("-f 0+") + ip + _T(":139:TCP ") + _T("0:139+") + ip + _T("::TCP ") +
                        _T("0+") + ip + _T(":445:TCP ") + _T("0:445+") + ip + _T("::TCP ") +
                        _T("-n esp[3des,sha]100000K/900S -a PRESHARE:\"-\" ");
  // These main-mode settings belong to the policy as a whole, so they go along only with its first
  // rule.
  if (firstRule)
    command += _T("-1s 3DES-SHA-2 -1k 28800S ");
  // The -x switch activates the policy. On XP no policy is made beforehand, so the first rule both
  // creates it and makes it active.
  command += LUM_CString(_T("-w REG -p \"")) + m_currentPolicyName + _T("\" -r \"Marvane Rule - ") + ip + _T("\" -x");
  std::string input;
  // Keys were checked to be hexadecimal digits before they were stored, so narrowing each
  // character loses nothing. The newline ends the line the tool reads.
  for (int i = 0; i < association.m_key.strlen(); ++i)
    input += static_cast<char>(association.m_key[i]);
  input += '\n';
  return executeCommand(command, input.c_str());
}

int NEB_CIpsecManager::createNewIpsecPolicy(const LUM_CString &name) {
  return executeCommand(m_toolCommand + _T("-w REG -p \"") + name + _T("\" -x"));
}

int NEB_CIpsecManager::activatePolicyFromName(const LUM_CString &name, bool active) {
  return executeCommand(m_toolCommand + _T("-w REG -p \"") + name + (active ? _T("\" -x") : _T("\" -y")));
}

// Switches to the other policy name, and on Win2K also creates the empty policy. On XP only the
// name changes, and the policy appears with its first rule. If creation fails, the former number
// and name return, so they still refer to the policy in place.
int NEB_CIpsecManager::createAndActivateNewPolicy() {
  int previousNumber = m_nCurrentPolicyNumber;
  LUM_CString previousName = m_currentPolicyName;
  // The two numbers alternate: 3 - 2 gives 1, and 3 - 1 gives 2. The policy just left is therefore
  // found at 3 minus the current number.
  m_nCurrentPolicyNumber = 3 - m_nCurrentPolicyNumber;
  m_currentPolicyName = policyName(m_nCurrentPolicyNumber);
  if (m_nPlatform != EPlatform_WIN2K)
    return 0;
  int result = createNewIpsecPolicy(m_currentPolicyName);
  if (result != 0) {
    m_nCurrentPolicyNumber = previousNumber;
    m_currentPolicyName = previousName;
    return result;
  }
  bool found = false;
  LUM_CString isakmpRef;
  // The saved id still belongs to the previous policy here. Its object must be deleted before
  // saveIsakmpReference overwrites the id with that of the new policy, or the reference to it
  // would be lost.
  readIsakmpRegistryEntry(found, isakmpRef);
  if (found)
    deleteRegistryKey(isakmpRef);
  saveIsakmpReference();
  return 0;
}

int NEB_CIpsecManager::destroyPolicy(const LUM_CString &policyRef, const LUM_CString &name, bool deactivateFirst) {
  LUM_CString negoRef;
  // This reference is reached through the policy's own key, so it has to be read before the tool
  // deletes the policy.
  if (m_nPlatform == EPlatform_WIN2K)
    getDefaultNegoPolicy(policyRef, negoRef);
  if (deactivateFirst)
    activatePolicyFromName(name, false);
  int result = executeCommand(m_toolCommand + _T("-w REG -p \"") + name + _T("\" -o"));
  if (m_nPlatform == EPlatform_WIN2K && !negoRef.isEmpty())
    deleteRegistryKey(negoRef);
  return result;
}

// Answers NO_POLICY when the store holds no object of that name; deleteAllAssociations relies on
// that code.
int NEB_CIpsecManager::destroyPolicyFromName(const LUM_CString &name, bool deactivateFirst) {
  bool found = false;
  LUM_CString policyRef;
  getIpsecPolicyRefFromName(name, found, policyRef);
  if (!found)
    return NEB_CIpsecManager_NO_POLICY;
  return destroyPolicy(policyRef, name, deactivateFirst);
}

int NEB_CIpsecManager::destroyPolicyFromRef(const LUM_CString &policyRef, bool deactivateFirst) {
  LUM_CString name;
  if (getIpsecPolicyNameFromRef(policyRef, name) != 0)
    return NEB_CIpsecManager_NO_POLICY;
  return destroyPolicy(policyRef, name, deactivateFirst);
}

// --- associations -------------------------------------------------------------------

int NEB_CIpsecManager::afterChange() {
  // The configured seconds pass before the restart, and once more after it. With a delay of 5 and
  // the restart enabled that is twice 5000 ms; without the restart it is once.
  if (m_nDelay > 0)
    Sleep(static_cast<DWORD>(m_nDelay) * 1000);
  if (!m_bRestartService)
    return 0;
  int result = restartIpsecService();
  if (result != 0)
    return result;
  if (m_nDelay > 0)
    Sleep(static_cast<DWORD>(m_nDelay) * 1000);
  return 0;
}

int NEB_CIpsecManager::createIpsecAssociation(in_addr address, LUM_CString key) {
  traceIpsec(__LINE__, _T("createIpsecAssociation"), dotted(address), LUM_ETraceDirection_ENTRY);
  if (!validKey(key)) {
    traceIpsec(__LINE__, _T("createIpsecAssociation"), _T("pre-shared key refused: not 64 hexadecimal digits"));
    return NEB_CIpsecManager_TOOL_FAILED;
  }
  // The machine's state is saved only ahead of the first policy, as later the active policy would
  // be this manager's own. The flag is set after both steps succeed, so a failed attempt starts
  // over on the next call.
  if (!m_bPolicyCreated) {
    int result = storeIpsecConfiguration();
    if (result != 0)
      return result;
    result = createAndActivateNewPolicy();
    if (result != 0)
      return result;
    m_bPolicyCreated = true;
  } else if (isIpPresent(address, false)) {
    deleteAssociation(address);
  }
  NEB_TIpsecAssociation association;
  association.m_address = address;
  association.m_key = key;
  m_associations.add(association);
  // The association is already in the list, so a count of 1 means that this is the first rule of
  // the policy.
  int result = addRuleToCurrentPolicy(association, m_associations.getNumberOfElements() == 1);
  if (result != 0)
    return result;
  return afterChange();
}

// With peers A, B and C under policy 1, removing B builds policy 2 with A and C and only then
// destroys policy 1, so the remaining peers have their new rules before the old ones go.
int NEB_CIpsecManager::deleteAssociation(in_addr address) {
  // This call also removes the entry from the list, which is why the loop below can add every
  // association it finds.
  if (!isIpPresent(address, true))
    return NEB_CIpsecManager_NO_ASSOCIATION;
  int result = createAndActivateNewPolicy();
  for (int i = 0; result == 0 && i < m_associations.getNumberOfElements(); ++i)
    result = addRuleToCurrentPolicy(m_associations[i], i == 0);
  if (result != 0)
    return result;
  // On XP an empty rule set means no new policy came into being: the old one is made
  // inactive first so that none stays active.
  bool deactivateFirst = m_nPlatform == EPlatform_WINXP && m_associations.getNumberOfElements() == 0;
  // The number has already switched, so 3 minus the current number names the policy being
  // replaced.
  result = destroyPolicyFromName(policyName(3 - m_nCurrentPolicyNumber), deactivateFirst);
  if (result != 0)
    return result;
  return afterChange();
}

// The policy-created flag stays set, so a later association goes on from here without saving the
// machine's state a second time.
int NEB_CIpsecManager::deleteAllAssociations() {
  if (!m_bPolicyCreated)
    return 0;
  if (m_nPlatform != EPlatform_WIN2K && m_nPlatform != EPlatform_WINXP)
    return NEB_CIpsecManager_NOT_SUPPORTED;
  // Has to be noted before the list is emptied, as it decides below whether a missing policy is
  // acceptable.
  bool hadRules = m_associations.getNumberOfElements() > 0;
  int result = createAndActivateNewPolicy();
  if (result != 0)
    return result;
  m_associations.removeAll();
  // No rule follows the switch of names, so on XP no new policy takes over and the old one is
  // deactivated before it is destroyed.
  result = destroyPolicyFromName(policyName(3 - m_nCurrentPolicyNumber), m_nPlatform == EPlatform_WINXP);
  // On XP the last removal already destroyed the policy: nothing left is not a failure.
  if (result == NEB_CIpsecManager_NO_POLICY && m_nPlatform == EPlatform_WINXP && !hadRules)
    return 0;
  return result;
}

// With remove set this is more than a question: the matching entry leaves the list. Stopping at
// the first match is enough because an address is held only once.
bool NEB_CIpsecManager::isIpPresent(in_addr address, bool remove) {
  traceIpsec(__LINE__, _T("isNewIp"), dotted(address));
  for (int i = 0; i < m_associations.getNumberOfElements(); ++i) {
    if (m_associations[i].m_address.s_addr != address.s_addr)
      continue;
    if (remove)
      m_associations.removeElementAt(i);
    return true;
  }
  return false;
}

// --- the policy store ---------------------------------------------------------------

void NEB_CIpsecManager::readActivePolicy(LUM_CString &policyRef) {
  NEB_CRegistryKey store(kMachineHive, kStorePath);
  LUM_CString value;
  // When the value is missing policyRef is not touched, so callers pass in an empty string and
  // test it afterwards.
  if (store.getStringValue(value, _T("ActivePolicy")) == 0)
    policyRef = value;
}

bool NEB_CIpsecManager::checkForMarvanePolicy(const LUM_CString &policyRef) {
  LUM_CString name;
  if (m_policyBaseName.isEmpty() || getIpsecPolicyNameFromRef(policyRef, name) != 0)
    return false;
  // Only the two names this manager gives its policies; a policy of someone else whose
  // name merely contains ours is not ours to destroy.
  return name == policyName(1) || name == policyName(2);
}

int NEB_CIpsecManager::getIpsecPolicyNameFromRef(const LUM_CString &policyRef, LUM_CString &name) {
  NEB_CRegistryKey key(kMachineHive, policyRef);
  return key.getStringValue(name, _T("ipsecName")) == 0 ? 0 : NEB_CIpsecManager_NO_POLICY;
}

// The store's subkeys are named by type and id, so the readable name has to be read from each
// object in turn. The first match wins, and without one the reference comes back empty.
void NEB_CIpsecManager::getIpsecPolicyRefFromName(const LUM_CString &name, bool &found, LUM_CString &policyRef) {
  found = false;
  policyRef = _T("");
  NEB_CRegistryKey store(kMachineHive, kStorePath);
  int count = 0;
  if (store.getNumberOfSubKeys(count) != 0)
    return;
  for (int i = 0; i < count; ++i) {
    LUM_CString subKey;
    if (store.getSubKeyName(i, subKey) != 0)
      continue;
    LUM_CString objectName;
    NEB_CRegistryKey object(kMachineHive, storeReference(subKey));
    if (object.getStringValue(objectName, _T("ipsecName")) == 0 && objectName == name) {
      found = true;
      policyRef = storeReference(subKey);
      return;
    }
  }
}

int NEB_CIpsecManager::getIsakmpRefOfPolicy(const LUM_CString &policyRef, LUM_CString &isakmpRef) {
  NEB_CRegistryKey policy(kMachineHive, policyRef);
  return policy.getStringValue(isakmpRef, _T("ipsecISAKMPReference"));
}

// Follows two links: from the policy to the first rule it lists, and from that rule to its
// negotiation policy. A policy without rules returns 0 with an empty reference, so the caller
// tests the string rather than the result.
int NEB_CIpsecManager::getDefaultNegoPolicy(const LUM_CString &policyRef, LUM_CString &negoRef) {
  negoRef = _T("");
  NEB_CRegistryKey policy(kMachineHive, policyRef);
  NEB_CRegistryData data;
  int result = policy.getValueData(_T("ipsecNFAReference"), data);
  if (result != 0)
    return result;
  LUM_CArray<LUM_CString> rules;
  if (data.getMultiString(rules) != 0 || rules.getNumberOfElements() == 0)
    return 0;
  NEB_CRegistryKey rule(kMachineHive, rules[0]);
  return rule.getStringValue(negoRef, _T("ipsecNegotiationPolicyReference"));
}

// Takes what stands between the opening brace and the last character, which is expected to be the
// closing brace. For "ipsecPolicy{ab12}" the brace is at 11 and the length is 17, so 17 - 11 - 2 =
// 4 characters, "ab12", are taken.
int NEB_CIpsecManager::getUuidFromRef(LUM_CString &id, const LUM_CString &reference) {
  int open = reference.strchr('{');
  if (open < 0)
    return NEB_CIpsecManager_NO_POLICY;
  id = reference.subString(open + 1, reference.strlen() - open - 2);
  return 0;
}

void NEB_CIpsecManager::getOutsideIpsecPolicy(bool &found, LUM_CString &id) {
  found = false;
  LUM_CString policyRef;
  readActivePolicy(policyRef);
  if (policyRef.isEmpty())
    return;
  found = getUuidFromRef(id, policyRef) == 0;
}

int NEB_CIpsecManager::activatePolicyFromRef(const LUM_CString &policyRef) {
  NEB_CRegistryKey store(kMachineHive, kStorePath);
  NEB_CRegistryData data;
  int result = data.setString(policyRef);
  return result != 0 ? result : store.setValueData(_T("ActivePolicy"), data);
}

// The saved policy may have been deleted in the meantime, so it is made active only if the store
// still has a subkey for it.
void NEB_CIpsecManager::restoreIpsecPolicy(const LUM_CString &policyRef) {
  NEB_CRegistryKey store(kMachineHive, kStorePath);
  int count = 0;
  if (store.getNumberOfSubKeys(count) != 0)
    return;
  for (int i = 0; i < count; ++i) {
    LUM_CString subKey;
    if (store.getSubKeyName(i, subKey) == 0 && storeReference(subKey) == policyRef) {
      activatePolicyFromRef(policyRef);
      return;
    }
  }
}

// Deletes only what lies below the local policy store. The reference must be longer than the
// prefix, so the store itself cannot be the target, and the rest of it is the subkey name to
// delete.
void NEB_CIpsecManager::deleteRegistryKey(const LUM_CString &reference) {
  LUM_CString prefix = LUM_CString(kStorePath) + _T("\\");
  if (reference.strlen() <= prefix.strlen() || !(reference.leftString(prefix.strlen()) == prefix))
    return;
  NEB_CRegistryKey store(kMachineHive, kStorePath);
  store.deleteSubKey(reference.rightString(reference.strlen() - prefix.strlen()));
}

void NEB_CIpsecManager::readPolicyRegistryEntry(bool &found, LUM_CString &policyRef) {
  LUM_CString id;
  found = readSavedValue(_T("IPsecPolicy"), id);
  // Only the bare id is saved, so the full reference is put together again: "ab12" becomes the
  // store path followed by "ipsecPolicy{ab12}".
  if (found)
    policyRef = storeReference(LUM_CString(_T("ipsecPolicy{")) + id + _T("}"));
}

void NEB_CIpsecManager::writePolicyRegistryEntry(const LUM_CString &id) { writeSavedValue(_T("IPsecPolicy"), id); }

void NEB_CIpsecManager::readServiceRegistryEntry(bool &found, LUM_CString &status) {
  found = readSavedValue(_T("ServiceStatus"), status);
}

void NEB_CIpsecManager::writeServiceRegistryEntry(const LUM_CString &status) {
  writeSavedValue(_T("ServiceStatus"), status);
}

void NEB_CIpsecManager::readIsakmpRegistryEntry(bool &found, LUM_CString &isakmpRef) {
  LUM_CString id;
  found = readSavedValue(_T("IsakmpUuid"), id);
  if (found)
    isakmpRef = storeReference(LUM_CString(_T("ipsecISAKMPPolicy{")) + id + _T("}"));
}

void NEB_CIpsecManager::writeIsakmpRegistryEntry(const LUM_CString &id) { writeSavedValue(_T("IsakmpUuid"), id); }

void NEB_CIpsecManager::saveIsakmpReference() {
  bool found = false;
  LUM_CString policyRef;
  LUM_CString isakmpRef;
  getIpsecPolicyRefFromName(m_currentPolicyName, found, policyRef);
  if (found)
    getIsakmpRefOfPolicy(policyRef, isakmpRef);
  else
    traceIpsec(__LINE__, _T("saveIsakmpReference"), _T("Error in creating Ipsec Registry Keys: ISAKMP Policy is empty"));
  LUM_CString id;
  // If the policy was not found the reference is still empty and has no brace, so this fails too
  // and the saved id stays as it was.
  if (getUuidFromRef(id, isakmpRef) != 0) {
    traceIpsec(__LINE__, _T("saveIsakmpReference"), _T("Error getting Uuid of ISAKMP Policy Reg. key"));
    return;
  }
  writeIsakmpRegistryEntry(id);
}

// --- the policy agent ---------------------------------------------------------------

int NEB_CIpsecManager::getServiceStatusAndStartupType(bool &enabled, bool &running) {
  enabled = false;
  running = false;
  NEB_CService agent(kPolicyAgent);
  int isEnabled = 0;
  // The return value tells whether the question could be answered; the answer itself arrives in
  // the argument.
  if (!agent.IsEnabled(isEnabled)) {
    traceIpsec(__LINE__, _T("getServiceStatusAndStartupType"), _T("Failed to check if IPSEC service enabled"));
    return NEB_CIpsecManager_SERVICE_STATE_FAILED;
  }
  enabled = isEnabled != 0;
  // A disabled service is reported as not running without being queried.
  if (!enabled)
    return 0;
  SERVICE_STATUS status{};
  if (!agent.QueryServiceStatus(status)) {
    traceIpsec(__LINE__, _T("getServiceStatusAndStartupType"), _T("Failed to query service status"));
    return NEB_CIpsecManager_SERVICE_STATE_FAILED;
  }
  running = status.dwCurrentState == SERVICE_RUNNING;
  return 0;
}

// Brings the service into one of three states: enabled and running, enabled but stopped, or
// stopped and disabled, in which case start is ignored. Saving the configuration asks for the
// first, while restoring it asks for one of the other two.
int NEB_CIpsecManager::enableAndStartService(bool enable, bool start) {
  const TCHAR *method = _T("enableAndStartService");
  NEB_CService agent(kPolicyAgent);
  int isEnabled = 0;
  if (!agent.IsEnabled(isEnabled)) {
    traceIpsec(__LINE__, method, _T("Check for IPSEC service enabled failed"));
    return NEB_CIpsecManager_SERVICE_STATE_FAILED;
  }
  bool enabledHere = false;
  if (!isEnabled && enable) {
    if (!agent.EnableService()) {
      traceIpsec(__LINE__, method, _T("Failed to enable IPSEC service"));
      return NEB_CIpsecManager_SERVICE_STATE_FAILED;
    }
    enabledHere = true;
  } else if (isEnabled && !enable) {
    // Disabling only prevents later starts, so a running service has to be stopped as well, and
    // that comes first.
    if (!agent.StopService()) {
      traceIpsec(__LINE__, method, _T("Failed to stop IPSEC service"));
      return NEB_CIpsecManager_SERVICE_STOP_FAILED;
    }
    if (!agent.DisableService()) {
      traceIpsec(__LINE__, method, _T("Failed to disable IPSEC service"));
      return NEB_CIpsecManager_SERVICE_STATE_FAILED;
    }
  }
  if (!enable)
    return 0;
  if (!start) {
    if (!agent.StopService()) {
      traceIpsec(__LINE__, method, _T("Failed to stop IPSEC service"));
      return NEB_CIpsecManager_SERVICE_STOP_FAILED;
    }
    return 0;
  }
  int result = 0;
  SERVICE_STATUS status{};
  if (!agent.StartService(0, nullptr)) {
    traceIpsec(__LINE__, method, _T("Failed to start IPSEC service"));
    result = NEB_CIpsecManager_SERVICE_START_FAILED;
  } else {
    // A service can start and exit again at once, so its state is read after half a second, and
    // anything but running counts as a failed start.
    Sleep(500);
    if (!agent.QueryServiceStatus(status)) {
      traceIpsec(__LINE__, method, _T("Failed to query IPSEC service status"));
      result = NEB_CIpsecManager_SERVICE_STATE_FAILED;
    } else if (status.dwCurrentState != SERVICE_RUNNING) {
      traceIpsec(__LINE__, method, _T("IPSEC service started successfully but then exited"));
      result = NEB_CIpsecManager_SERVICE_START_FAILED;
    }
  }
  // Takes back the enabling only if this call did it; a service that was enabled before stays so.
  if (result != 0 && enabledHere)
    agent.DisableService();
  return result;
}

int NEB_CIpsecManager::restartIpsecService() {
  traceIpsec(__LINE__, _T("restartIpsecService"), _T("Restarting IPSEC service"));
  NEB_CService agent(kPolicyAgent);
  if (!agent.StopService()) {
    traceIpsec(__LINE__, _T("restartIpsecService"), _T("Failed to stop IPSEC service"));
    return NEB_CIpsecManager_SERVICE_STOP_FAILED;
  }
  if (!agent.StartService(0, nullptr)) {
    traceIpsec(__LINE__, _T("restartIpsecService"), _T("Failed to start IPSEC service"));
    return NEB_CIpsecManager_SERVICE_START_FAILED;
  }
  return 0;
}

// --- saving and restoring the machine's state ---------------------------------------

int NEB_CIpsecManager::storeIpsecConfiguration() {
  bool found = false;
  LUM_CString id;
  getOutsideIpsecPolicy(found, id);
  if (found)
    writePolicyRegistryEntry(id);
  bool enabled = false;
  bool running = false;
  int result = getServiceStatusAndStartupType(enabled, running);
  if (result != 0) {
    // Nothing has been changed yet, so the saved policy id is dropped; otherwise the next restore
    // would act on it.
    writePolicyRegistryEntry(_T(""));
    return result;
  }
  if (!enabled || !running) {
    // The former state is written before the service is touched, so a run cut short here can still
    // be undone by the next initialize. For a service already running nothing is written, which
    // the restore reads as "only restart".
    writeServiceRegistryEntry(enabled ? _T("STOPPED") : _T("DISABLED"));
    result = enableAndStartService(true, true);
  }
  if (result != 0) {
    writePolicyRegistryEntry(_T(""));
    writeServiceRegistryEntry(_T(""));
    return result;
  }
  return 0;
}

// Removes this manager's policy if it is the active one, reactivates the saved one, and sets the
// service last so that it comes up with the final policy. Each saved value is emptied after use,
// so a second call finds nothing left to restore.
int NEB_CIpsecManager::restoreIpsecConfiguration() {
  bool changed = false;
  int result = 0;
  LUM_CString activeRef;
  readActivePolicy(activeRef);
  if (!activeRef.isEmpty() && checkForMarvanePolicy(activeRef)) {
    changed = true;
    result = destroyPolicyFromRef(activeRef, true);
    if (result != 0)
      traceIpsec(__LINE__, _T("restoreIpsecConfiguration"),
            LUM_CString(_T("destroyPolicyFromRef failed: Marvane error code::")) + result);
  }
  // The previous policy comes back whenever one was saved, also when ours was no longer
  // active (on XP removing the last peer leaves no policy active).
  bool found = false;
  LUM_CString savedRef;
  readPolicyRegistryEntry(found, savedRef);
  if (found) {
    changed = true;
    restoreIpsecPolicy(savedRef);
  }
  writePolicyRegistryEntry(_T(""));
  // Only Win2K policies have their ISAKMP reference saved, so only there can one be left to
  // delete.
  if (m_nPlatform == EPlatform_WIN2K) {
    LUM_CString isakmpRef;
    readIsakmpRegistryEntry(found, isakmpRef);
    if (found) {
      changed = true;
      deleteRegistryKey(isakmpRef);
    }
    writeIsakmpRegistryEntry(_T(""));
  }
  LUM_CString status;
  readServiceRegistryEntry(found, status);
  // A saved status means the service was not running before, so it goes back to disabled or
  // stopped. Without one it was running, and a restart is needed only if a policy or key was
  // changed above.
  if (found) {
    if (status == _T("DISABLED"))
      result = enableAndStartService(false, false);
    else if (status == _T("STOPPED"))
      result = enableAndStartService(true, false);
  } else if (changed) {
    result = restartIpsecService();
  }
  writeServiceRegistryEntry(_T(""));
  return result;
}
