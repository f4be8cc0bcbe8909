// The IPsec policy manager against the IPsec tool stand-ins, the policy store in the
// machine hive and the policy agent stand-in.
#include "NEB_CIpsecManager.h"
#include "NetcfgMachine.h"

#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each key is 64 hex digits, the form the manager accepts. The two differ, so a test can show that
// a second call for the same peer replaces the first key, and can search logs for either one.
const char *const kKeyA = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const char *const kKeyB = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
const TCHAR *const kStore = _T("SOFTWARE\\Policies\\Microsoft\\Windows\\IPSec\\Policy\\Local");
const TCHAR *const kSaved = _T("SOFTWARE\\Marvane Networks\\Marvane\\IPSEC");

// inet_pton fills the address in network byte order, the form the manager's calls take here.
in_addr ip(const char *text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address;
}

class NEB_CIpsecManagerTest : public netcfgtest::NetcfgMachine {
protected:
  void SetUp() override {
    // Tracing starts out off for each test; a test that examines traces sets its own mask after
    // this.
    LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0);
    installAgent(SERVICE_DEMAND_START, SERVICE_RUNNING);
  }
  void TearDown() override {
    // A test that already called the fixture's shutdown() left a null pointer here, so the manager
    // is not shut down twice. This runs before the base teardown, so the manager still has the
    // simulated machine to put back.
    if (m_manager)
      m_manager->shutdown();
    NetcfgMachine::TearDown();
  }

  // The Windows flavour is chosen before the manager is obtained and initialized. The expected
  // code is a parameter so that refused starts can use this too. The check is an EXPECT because a
  // fatal ASSERT needs a function that returns void.
  NEB_CIpsecManager &start(const char *windows, int expected = 0) {
    useWindows(windows);
    m_manager = NEB_CIpsecManager::getInstance();
    EXPECT_EQ(m_manager->initialize(_T("Test"), false, 0), expected);
    return *m_manager;
  }
  // Clearing the pointer tells TearDown that there is nothing left to shut down. The next start()
  // obtains the instance again.
  int shutdown() {
    int result = m_manager->shutdown();
    m_manager = nullptr;
    return result;
  }

  // The rule command as the manager builds it, with the key's place taken by "-".
  static std::string rule(const std::string &tool, const std::string &peer, int policy, bool first) {
    // Four filters cover ports 139 and 445 in both directions between this host and the peer. Only
    // the rule that opens a policy carries the -1s and -1k main-mode options, so a second peer
    // added to the same policy must pass first as false.
    return tool + " -f 0+" + peer + ":139:TCP 0:139+" + peer + "::TCP 0+" + peer + ":445:TCP 0:445+" + peer +
           "::TCP -n esp[3des,sha]100000K/900S -a PRESHARE:\"-\" " + (first ? "-1s 3DES-SHA-2 -1k 28800S " : "") +
           "-w REG -p \"Test IPsec Policy - " + std::to_string(policy) + "\" -r \"Marvane Rule - " + peer + "\" -x";
  }
  static std::string policyCommand(const std::string &tool, int policy, const char *flag) {
    return tool + " -w REG -p \"Test IPsec Policy - " + std::to_string(policy) + "\" " + flag;
  }

  // The lookup takes two steps: ActivePolicy holds the path of the policy's key, and that key
  // holds the readable name. A value that is absent and one that is empty both count as no active
  // policy.
  std::string activePolicyName() {
    std::string ref = machineString(_T("HKEY_LOCAL_MACHINE"), kStore, _T("ActivePolicy"));
    if (ref == "(missing)" || ref.empty())
      return "(none)";
    return machineString(_T("HKEY_LOCAL_MACHINE"), LUM_CString(ref.c_str()), _T("ipsecName"));
  }
  std::string saved(const TCHAR *name) { return machineString(_T("HKEY_LOCAL_MACHINE"), kSaved, name); }

  // Makes a policy of someone else's with the stand-in itself and makes it active.
  void foreignPolicy(const char *name) {
    // A failed ASSERT in here ends only this helper, not the calling test. The log is cleared
    // last, so that later log checks see only the manager's own commands.
    pid_t pid = -1;
    std::string tool = win32::installFolder() + "/ipseccmdsp2";
    ASSERT_EQ(win32::spawnProcess({tool, "-w", "REG", "-p", name, "-x"}, {}, pid), ERROR_SUCCESS);
    win32::waitForProcess(pid, 5000, -1, nullptr, -1, "");
    clearToolLog();
  }
  // Each line goes through received() to give the argument lists that toolLog() is compared with.
  std::vector<std::vector<std::string>> expectedLog(std::initializer_list<std::string> lines) {
    std::vector<std::vector<std::string>> result;
    for (const auto &line : lines)
      result.push_back(received(line));
    return result;
  }

  NEB_CIpsecManager *m_manager = nullptr;
};

TEST_F(NEB_CIpsecManagerTest, CommandsOnXpSp2ForMakingReplacingAndRemovingAssociations) {
  netcfgtest::TraceCollector traces(0x00200000);
  LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0x00200000);
  NEB_CIpsecManager &manager = start("xp-sp2");
  EXPECT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), kKeyA), 0);
  EXPECT_EQ(activePolicyName(), "Test IPsec Policy - 1");
  EXPECT_EQ(manager.createIpsecAssociation(ip("10.1.0.2"), kKeyB), 0);
  EXPECT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), kKeyB), 0); // replaces
  EXPECT_EQ(manager.deleteAssociation(ip("10.1.0.2")), 0);
  EXPECT_EQ(activePolicyName(), "Test IPsec Policy - 1");
  EXPECT_EQ(manager.deleteAssociation(ip("10.1.0.1")), 0);
  // The peer is already gone, so this returns 560 and adds no command to the log below.
  EXPECT_EQ(manager.deleteAssociation(ip("10.1.0.1")), 560);
  EXPECT_EQ(activePolicyName(), "(none)") << "removing the last peer on XP leaves no policy active";

  const std::string tool = "ipseccmdsp2";
  // The order matters: the replacement policy is made before the old one is deleted with -o, so
  // the peers that stay are not left without a policy. The last peer has no replacement, so its
  // policy gets -y and then -o.
  EXPECT_EQ(toolLog(), expectedLog({
                           rule(tool, "10.1.0.1", 1, true),
                           rule(tool, "10.1.0.2", 1, false),
                           rule(tool, "10.1.0.2", 2, true),
                           policyCommand(tool, 1, "-o"),
                           rule(tool, "10.1.0.1", 2, false),
                           rule(tool, "10.1.0.1", 1, true),
                           policyCommand(tool, 2, "-o"),
                           policyCommand(tool, 1, "-y"),
                           policyCommand(tool, 1, "-o"),
                       }));
  for (const char *key : {kKeyA, kKeyB}) {
    EXPECT_EQ(toolLogText().find(key), std::string::npos) << "a key reached a command line";
    EXPECT_EQ(traces.all().find(key), std::string::npos) << "a key reached a trace";
  }
  // Without this, the searches for the keys above would also pass on an empty trace.
  EXPECT_NE(traces.all().find("10.1.0.1"), std::string::npos) << "the manager's traces were collected";
}

TEST_F(NEB_CIpsecManagerTest, TheRuleCarriesTheKeyGivenOnStandardInput) {
  NEB_CIpsecManager &manager = start("xp-sp2");
  ASSERT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), kKeyA), 0);
  // The key is reached by following references: the active policy's key lists its rules in
  // ipsecNFAReference, and the single entry there leads to the rule that holds the preshared key.
  std::string policyRef = machineString(_T("HKEY_LOCAL_MACHINE"), kStore, _T("ActivePolicy"));
  NEB_CRegistryKey policy(_T("HKEY_LOCAL_MACHINE"), LUM_CString(policyRef.c_str()));
  NEB_CRegistryData rules;
  ASSERT_EQ(policy.getValueData(_T("ipsecNFAReference"), rules), 0);
  LUM_CArray<LUM_CString> refs;
  ASSERT_EQ(rules.getMultiString(refs), 0);
  ASSERT_EQ(refs.getNumberOfElements(), 1);
  EXPECT_EQ(machineString(_T("HKEY_LOCAL_MACHINE"), refs[0], _T("ipsecPresharedKey")), kKeyA);
  EXPECT_EQ(machineString(_T("HKEY_LOCAL_MACHINE"), refs[0], _T("ipsecName")), "Marvane Rule - 10.1.0.1");
}

TEST_F(NEB_CIpsecManagerTest, CommandsOnWindows2000KeepAnEmptyPolicyActive) {
  NEB_CIpsecManager &manager = start("2000");
  EXPECT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), kKeyA), 0);
  EXPECT_EQ(manager.deleteAssociation(ip("10.1.0.1")), 0);
  EXPECT_EQ(activePolicyName(), "Test IPsec Policy - 2") << "an empty policy of ours stays active";
  const std::string tool = "ipsecpol";
  // Each policy is first made empty with -x. Deleting the only peer therefore makes an empty
  // policy 2 before policy 1 goes, where XP would leave none. The log is read before shutdown, so
  // the commands of the shutdown are not in it.
  EXPECT_EQ(toolLog(), expectedLog({
                           policyCommand(tool, 1, "-x"),
                           rule(tool, "10.1.0.1", 1, true),
                           policyCommand(tool, 2, "-x"),
                           policyCommand(tool, 1, "-o"),
                       }));
  EXPECT_NE(saved(_T("IsakmpUuid")), "(missing)");

  EXPECT_EQ(shutdown(), 0);
  EXPECT_EQ(activePolicyName(), "(none)");
  // The 2000 tool leaves main-mode and negotiation objects behind; the manager removes them.
  NEB_CRegistryKey store(_T("HKEY_LOCAL_MACHINE"), kStore);
  // Starting at -1 keeps a call that never sets the count from passing as zero objects.
  int objects = -1;
  EXPECT_EQ(store.getNumberOfSubKeys(objects), 0);
  EXPECT_EQ(objects, 0);
  // After shutdown the saved value is present but empty, which machineString tells apart from
  // "(missing)".
  EXPECT_EQ(saved(_T("IsakmpUuid")), "");
}

TEST_F(NEB_CIpsecManagerTest, ADisabledAgentIsEnabledForTheRunAndDisabledAgainAtShutdown) {
  // This replaces the running, demand-start agent that SetUp installed.
  installAgent(SERVICE_DISABLED, SERVICE_STOPPED);
  NEB_CIpsecManager &manager = start("xp-sp2");
  ASSERT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), kKeyA), 0);
  EXPECT_EQ(saved(_T("ServiceStatus")), "DISABLED");
  EXPECT_EQ(saved(_T("IPsecPolicy")), "") << "no previous policy to remember";
  EXPECT_EQ(agent().state, static_cast<DWORD>(SERVICE_RUNNING));

  EXPECT_EQ(shutdown(), 0);
  EXPECT_EQ(activePolicyName(), "(none)");
  EXPECT_EQ(agent().state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(agent().startType, static_cast<DWORD>(SERVICE_DISABLED));
  EXPECT_EQ(saved(_T("ServiceStatus")), "");
  EXPECT_EQ(saved(_T("IPsecPolicy")), "");
}

TEST_F(NEB_CIpsecManagerTest, ThePreviousPolicyComesBackAtShutdownEvenWhenNoneOfOursIsActive) {
  foreignPolicy("Corporate");
  NEB_CIpsecManager &manager = start("xp-sp2");
  ASSERT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), kKeyA), 0);
  EXPECT_NE(saved(_T("IPsecPolicy")), "(missing)");
  ASSERT_EQ(manager.deleteAssociation(ip("10.1.0.1")), 0);
  // With none of the manager's policies active, shutdown cannot go by the active policy and has to
  // restore from the saved IPsecPolicy value.
  EXPECT_EQ(activePolicyName(), "(none)");
  EXPECT_EQ(shutdown(), 0);
  EXPECT_EQ(activePolicyName(), "Corporate");
}

TEST_F(NEB_CIpsecManagerTest, ASavedPolicyThatNoLongerExistsIsNotActivated) {
  foreignPolicy("Corporate");
  NEB_CIpsecManager &manager = start("xp-sp2");
  ASSERT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), kKeyA), 0);
  pid_t pid = -1;
  std::string tool = win32::installFolder() + "/ipseccmdsp2";
  // Corporate is deleted after the manager has saved it, so the saved reference now leads to
  // nothing. Shutdown must still succeed, clear the saved value and leave no policy active.
  ASSERT_EQ(win32::spawnProcess({tool, "-w", "REG", "-p", "Corporate", "-o"}, {}, pid), ERROR_SUCCESS);
  win32::waitForProcess(pid, 5000, -1, nullptr, -1, "");
  EXPECT_EQ(shutdown(), 0);
  EXPECT_EQ(activePolicyName(), "(none)");
  EXPECT_EQ(saved(_T("IPsecPolicy")), "");
}

TEST_F(NEB_CIpsecManagerTest, AStartAfterACrashPutsBackThePolicyAndTheAgent) {
  foreignPolicy("Corporate");
  installAgent(SERVICE_DEMAND_START, SERVICE_STOPPED);
  useWindows("xp-sp2");
  // The child gets its own copy of the process memory, so the parent's manager knows nothing of
  // the run. What the parent can recover from is the state kept outside the process: the registry
  // and the agent.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The run that crashes: its policy is in place when the process ends without shutdown.
    NEB_CIpsecManager *crashing = NEB_CIpsecManager::getInstance();
    bool ok = crashing->initialize(_T("Test"), false, 0) == 0 &&
              crashing->createIpsecAssociation(ip("10.1.0.1"), kKeyA) == 0;
    // _exit skips destructors and exit handlers, so nothing gets a chance to clean up. The exit
    // status tells the parent whether the setup worked.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // These checks confirm what the crash left behind; otherwise the recovery checks below could
  // pass with nothing to recover.
  ASSERT_EQ(activePolicyName(), "Test IPsec Policy - 1");
  ASSERT_EQ(agent().state, static_cast<DWORD>(SERVICE_RUNNING));
  ASSERT_EQ(saved(_T("ServiceStatus")), "STOPPED");

  m_manager = NEB_CIpsecManager::getInstance();
  // Recovery happens inside initialize, before any association is made.
  EXPECT_EQ(m_manager->initialize(_T("Test"), false, 0), 0);
  EXPECT_EQ(activePolicyName(), "Corporate");
  EXPECT_EQ(agent().state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(agent().startType, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(saved(_T("ServiceStatus")), "");
  EXPECT_EQ(saved(_T("IPsecPolicy")), "");
  NEB_CRegistryKey store(_T("HKEY_LOCAL_MACHINE"), kStore);
  bool oursLeft = false;
  int count = 0;
  store.getNumberOfSubKeys(count);
  for (int i = 0; i < count; ++i) {
    LUM_CString sub;
    store.getSubKeyName(i, sub);
    LUM_CString path = LUM_CString(kStore) + _T("\\") + sub;
    // rfind with position 0 is a prefix test. Both the key name and the policy name must match, so
    // the restored Corporate policy and store objects of other kinds are not counted.
    if (machineString(_T("HKEY_LOCAL_MACHINE"), path, _T("ipsecName")).rfind("Test IPsec Policy", 0) == 0 &&
        std::string(sub.c_str()).rfind("ipsecPolicy{", 0) == 0)
      oursLeft = true;
  }
  EXPECT_FALSE(oursLeft) << "the crashed run's policy is destroyed";
}

TEST_F(NEB_CIpsecManagerTest, OnlyPoliciesWithTheManagersOwnNamesAreTakenForItsOwn) {
  // The name begins with one of the manager's own names, so a mere prefix comparison would wrongly
  // claim it and destroy it at start.
  foreignPolicy("Test IPsec Policy - 1 (copy)");
  start("xp-sp2");
  EXPECT_EQ(activePolicyName(), "Test IPsec Policy - 1 (copy)");
  EXPECT_TRUE(toolLog().empty()) << "nothing was destroyed";
}

TEST_F(NEB_CIpsecManagerTest, KeysOfTheWrongFormAreRefusedBeforeAnyToolRuns) {
  NEB_CIpsecManager &manager = start("xp-sp2");
  // The cases are empty, too short, one digit too long, and 64 characters ending in a non-hex "g".
  // The last is also exactly 64 characters, so only a check of the characters can stop its quotes
  // and -o option.
  const char *keys[] = {"", "abc", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeffa",
                        "00112233445566778899aabbccddeeff00112233445566778899aabbccddeefg",
                        "\" -o \"00112233445566778899aabbccddeeff00112233445566778899aabbcc"};
  for (const char *key : keys)
    EXPECT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), key), 564) << key;
  EXPECT_TRUE(toolLog().empty());
  EXPECT_FALSE(manager.isPolicyCreated());
}

TEST_F(NEB_CIpsecManagerTest, AToolThatDoesNotReportSuccessFailsTheOperation) {
  NEB_CIpsecManager &manager = start("xp-sp2");
  std::ofstream(m_home.machineDir() / "ipsec-tools.fail") << "Marvane Rule - 10.1.0.2\n";
  EXPECT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), kKeyA), 0);
  EXPECT_EQ(manager.createIpsecAssociation(ip("10.1.0.2"), kKeyA), 564);
}

TEST_F(NEB_CIpsecManagerTest, InitializeRefusesAnEmptyNameAndUnsupportedWindows) {
  useWindows("xp-sp2");
  m_manager = NEB_CIpsecManager::getInstance();
  EXPECT_EQ(m_manager->initialize(_T(""), false, 0), 568);
  shutdown();
  for (const char *windows : {"98", "2003"}) {
    NEB_CIpsecManager &manager = start(windows, 562);
    // Removing everything is accepted even after a refused initialize and, as the empty log below
    // shows, runs no tool.
    EXPECT_EQ(manager.deleteAllAssociations(), 0);
    shutdown();
  }
  EXPECT_TRUE(toolLog().empty());
}

TEST_F(NEB_CIpsecManagerTest, RemovingEverythingLeavesNoPolicyOfOursActive) {
  NEB_CIpsecManager &manager = start("xp-sp2");
  EXPECT_EQ(manager.deleteAllAssociations(), 0) << "nothing made yet";
  ASSERT_EQ(manager.createIpsecAssociation(ip("10.1.0.1"), kKeyA), 0);
  ASSERT_EQ(manager.createIpsecAssociation(ip("10.1.0.2"), kKeyB), 0);
  EXPECT_EQ(manager.deleteAllAssociations(), 0);
  EXPECT_EQ(activePolicyName(), "(none)");
  EXPECT_EQ(manager.deleteAllAssociations(), 0) << "again, with nothing left";
  // The manager stays usable after a full removal, and its numbering starts at 1 again.
  EXPECT_EQ(manager.createIpsecAssociation(ip("10.1.0.3"), kKeyA), 0);
  EXPECT_EQ(activePolicyName(), "Test IPsec Policy - 1");
}

} // namespace
