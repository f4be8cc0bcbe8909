// The privileged network service end to end: the NEB_PWS program registered on a device's
// private bus, started there by bus activation, reached through CoCreateInstance and the real
// proxy, running the IPsec policy manager against the IPsec tool stand-ins.
#include "NEB_PWS_CServiceProxy.h"

#include "ComTestSupport.h"
#include "DeviceHome.h"
#include "PwsBus.h"

#include "atlbase.h"
#include "com_local.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sstream>

namespace {

const char16_t kKeyA[] = u"00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
const char16_t kKeyB[] = u"FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100";
const std::string kKeyAText = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
const std::string kKeyBText = "FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100";
// In-process kinds are accepted too, yet the object still comes from a separate process, because
// the registration offers a local server.
const DWORD kAnyContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// A file that cannot be opened gives an empty string, not an error. The registration test relies
// on this: after unregistering, a search in the absent activation or policy file simply finds
// nothing.
std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A test calls startBus first; service() and associations() depend on the bus it creates. The
// client side lives in the test process, the service in its own, and the two share the device
// home. That home is declared first among the members, so it is destroyed last, after the proxy
// pointer and the bus.
class PwsService : public ::testing::Test {
protected:
  // Registers NEB_PWS on a fresh private bus of this test's device, emulating `windows`.
  void startBus(const std::string &windows, const std::string &group = "", bool busPolicy = true) {
    // The options carry everything the service process is to see: its program, its device home and
    // the Windows version to emulate. They are complete before the bus object is built from them.
    testsupport::PwsBus::Options options;
    options.program = NEB_PWS_PROGRAM_PATH;
    options.home = m_home.str();
    options.environment = {"MARVANE_WINDOWS_VERSION=" + windows};
    options.allowedGroup = group;
    options.busPolicy = busPolicy;
    m_bus = std::make_unique<testsupport::PwsBus>(options);
    // A failed assertion leaves only this helper. m_initialised is then still false, which keeps
    // TearDown from uninitialising COM that was not initialised.
    ASSERT_TRUE(m_bus->start()) << m_bus->error();
    m_scope.emplace(m_bus->address());
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // Set only after CoInitializeEx succeeded, since each successful initialisation needs exactly
    // one CoUninitialize.
    m_initialised = true;
    NEB_PWS_registerServiceProxy();
  }

  void TearDown() override {
    // The order matters. The proxy is released while COM and the connection still work, then the
    // connection is closed, then COM is shut down, and the bus goes last so that nothing before it
    // talks to a dead peer.
    m_service.Release();
    com::local::closeClientConnection();
    if (m_initialised)
      CoUninitialize();
    m_bus.reset();
  }

  // The service as the middleware creates it.
  NEB_PWS_IService *service() {
    // The object is created on the first call and reused afterwards, so one test keeps talking
    // through one proxy. A failed creation is a non-fatal failure and returns null, which is why
    // callers assert on the pointer before using it. The pointer stays owned by m_service; callers
    // must not release it.
    if (!m_service) {
      EXPECT_EQ(S_OK, CoCreateInstance(CLSID_NEB_PWS_CService, nullptr, kAnyContext, IID_NEB_PWS_IService,
                                       reinterpret_cast<void **>(&m_service.p)));
    }
    return m_service;
  }

  std::map<std::string, std::string> associations() { return m_bus->associations(); }
  // Each call overwrites the file, so only the latest text is in force. An empty text leaves a
  // single blank line, which switches the failures off again.
  void failToolCommandsWith(const std::string &text) {
    std::filesystem::create_directories(m_home.machineDir());
    std::ofstream(m_home.machineDir() / "ipsec-tools.fail") << text << "\n";
  }

  testsupport::DeviceHome m_home;
  std::unique_ptr<testsupport::PwsBus> m_bus;
  std::optional<testsupport::PwsBus::Scope> m_scope;
  bool m_initialised = false;
  CComPtr<NEB_PWS_IService> m_service;
};

TEST_F(PwsService, TheBusStartsTheServiceAndTheFiveMethodsRoundTripWithTheirResults) {
  startBus("xp-sp2");
  // Starting the bus registers the service without running it. Checking for pid 0 before service()
  // is called makes the later positive pid proof of activation on demand.
  EXPECT_EQ(0, m_bus->serverPid()) << "not running before the first client";
  NEB_PWS_IService *pws = service();
  ASSERT_NE(nullptr, pws);
  EXPECT_GT(m_bus->serverPid(), 0) << "started by bus activation";

  typedef std::map<std::string, std::string> Held;
  const Held none;
  const Held onlyA = {{"10.1.0.1", kKeyAText}};
  const Held both = {{"10.1.0.1", kKeyAText}, {"10.1.0.2", kKeyBText}};
  // The rows form one sequence, and each depends on the state the earlier ones left. For example,
  // "delete" leaves only the first address, so "delete again" finds nothing and answers
  // 0x80040230, which is the manager's code 560 (0x230) OR 0x80040000. A row inserted or moved
  // changes what the following rows should hold.
  struct Step {
    const char *what;
    std::function<HRESULT()> call;
    HRESULT expected;
    Held held; // the stand-in's associations afterwards
  } steps[] = {
      {"create before initialising", [&] { return pws->createIpsecAssociation(u"10.1.0.1", kKeyA); }, E_UNEXPECTED,
       none},
      {"delete all before initialising", [&] { return pws->deleteAllIpsecAssociations(); }, E_UNEXPECTED, none},
      {"initialise", [&] { return pws->initializeIpsec(0, 0); }, S_OK, none},
      {"create", [&] { return pws->createIpsecAssociation(u"10.1.0.1", kKeyA); }, S_OK, onlyA},
      {"create a second", [&] { return pws->createIpsecAssociation(u"10.1.0.2", kKeyB); }, S_OK, both},
      {"create with a key that is not 64 hex digits",
       [&] { return pws->createIpsecAssociation(u"10.1.0.3", u"secret"); }, HRESULT(0x80040234), both},
      {"delete an address without association", [&] { return pws->deleteIpsecAssociation(u"10.1.0.9"); },
       HRESULT(0x80040230), both},
      {"delete", [&] { return pws->deleteIpsecAssociation(u"10.1.0.2"); }, S_OK, onlyA},
      {"delete again", [&] { return pws->deleteIpsecAssociation(u"10.1.0.2"); }, HRESULT(0x80040230), onlyA},
      {"replace the key", [&] { return pws->createIpsecAssociation(u"10.1.0.1", kKeyB); }, S_OK,
       Held{{"10.1.0.1", kKeyBText}}},
      {"delete all", [&] { return pws->deleteAllIpsecAssociations(); }, S_OK, none},
      {"delete all of none", [&] { return pws->deleteAllIpsecAssociations(); }, S_OK, none},
      {"shut down", [&] { return pws->shutdownIpsec(); }, S_OK, none},
      {"create after shutting down", [&] { return pws->createIpsecAssociation(u"10.1.0.1", kKeyA); }, E_UNEXPECTED,
       none},
      {"initialise again", [&] { return pws->initializeIpsec(1, 0); }, S_OK, none},
      {"create after the restart", [&] { return pws->createIpsecAssociation(u"10.1.0.2", kKeyA); }, S_OK,
       Held{{"10.1.0.2", kKeyAText}}},
      {"shut down with an association", [&] { return pws->shutdownIpsec(); }, S_OK, none},
  };
  // The call and the look at the associations are separate statements, so the store is read after
  // the call has finished. Comparing the whole map also catches a refused call that changed
  // another address.
  for (const Step &step : steps) {
    EXPECT_EQ(step.expected, step.call()) << step.what;
    EXPECT_EQ(step.held, associations()) << step.what;
  }

  // The keys went to the stand-in's policy store only: no log or other file holds them.
  for (const auto &entry : std::filesystem::recursive_directory_iterator(m_home.path())) {
    // The prefix match skips registry.db together with any companion file whose name starts the
    // same way. That store legitimately holds the keys, so searching it would always fail the
    // test.
    if (!entry.is_regular_file() || entry.path().filename().string().rfind("registry.db", 0) == 0)
      continue;
    std::string text = readFile(entry.path());
    EXPECT_EQ(std::string::npos, text.find(kKeyAText)) << entry.path();
    EXPECT_EQ(std::string::npos, text.find(kKeyBText)) << entry.path();
  }
  // Without this the search for keys would also pass if no tool had run and nothing had been
  // logged.
  EXPECT_FALSE(readFile(m_home.machineDir() / "ipsec-tools.log").empty()) << "the tools were run";
}

TEST_F(PwsService, BadAddressTextIsRefusedAndChangesNothing) {
  startBus("xp-sp2");
  NEB_PWS_IService *pws = service();
  ASSERT_NE(nullptr, pws);
  ASSERT_EQ(S_OK, pws->initializeIpsec(0, 0));
  ASSERT_EQ(S_OK, pws->createIpsecAssociation(u"10.1.0.1", kKeyA));
  // Taken after one association exists, so that a bad call which deletes or replaces it shows up
  // as a difference. With an empty store a stray delete would go unnoticed.
  const std::map<std::string, std::string> before = associations();
  const char16_t *bad[] = {u"",         u"10.1.0",      u"10.1.0.256", u"10.1.0.1 ", u" 10.1.0.1",
                           u"1.2.3.4.5", u"peer.local", u"::1",        u"10.1.0.01", u"10.1.0.\u0661"};
  for (const char16_t *address : bad) {
    std::string shown = com::narrow(address);
    EXPECT_EQ(NEB_PWS_E_BAD_ARGUMENT, pws->createIpsecAssociation(address, kKeyB)) << "create '" << shown << "'";
    EXPECT_EQ(NEB_PWS_E_BAD_ARGUMENT, pws->deleteIpsecAssociation(address)) << "delete '" << shown << "'";
  }
  // A null pointer has its own answer, E_POINTER, distinct from the code for text that is present
  // but malformed. It applies to the key as well as to the address.
  EXPECT_EQ(E_POINTER, pws->createIpsecAssociation(nullptr, kKeyB));
  EXPECT_EQ(E_POINTER, pws->createIpsecAssociation(u"10.1.0.2", nullptr));
  EXPECT_EQ(E_POINTER, pws->deleteIpsecAssociation(nullptr));
  EXPECT_EQ(before, associations());
  EXPECT_EQ(S_OK, pws->deleteIpsecAssociation(u"10.1.0.1")) << "the server still serves";
}

// The manager's own failures reach the caller as its code OR 0x80040000.
TEST_F(PwsService, AManagerThatCannotRunOnThisWindowsAnswersItsCode) {
  startBus("98");
  NEB_PWS_IService *pws = service();
  ASSERT_NE(nullptr, pws);
  // The manager's code here is 562 (0x232), carried in the low bits of the result.
  EXPECT_EQ(HRESULT(0x80040232), pws->initializeIpsec(1, 0)) << "no IPsec on Windows 98";
  EXPECT_EQ(E_UNEXPECTED, pws->createIpsecAssociation(u"10.1.0.1", kKeyA)) << "no policy without a start";
  EXPECT_EQ(E_UNEXPECTED, pws->deleteAllIpsecAssociations());
  // Shutting down succeeds although initialising failed, so a client may call it without tracking
  // whether the start worked.
  EXPECT_EQ(S_OK, pws->shutdownIpsec());
  EXPECT_TRUE(associations().empty());
}

TEST_F(PwsService, ToolAndServiceFailuresOfTheManagerComeBackAsItsCodeOr0x80040000) {
  startBus("xp-sp2");
  NEB_PWS_IService *pws = service();
  ASSERT_NE(nullptr, pws);
  // These are the manager's codes 564 (0x234) and 565 (0x235) under the 0x80040000 bits. The first
  // is also the answer to a key that is not 64 hex digits, so the code alone does not tell a bad
  // key from a failing tool.
  const HRESULT toolFailed = HRESULT(0x80040234);
  const HRESULT agentWouldNotStop = HRESULT(0x80040235);
  // The steps run in order on one service. Initialising with 1 as first argument makes it restart
  // the agent after changes, which is why a create can fail on an agent that refuses to stop. The
  // final row shows that a shutdown reporting failure still ends the initialised state: the next
  // create answers E_UNEXPECTED.
  struct Step {
    const char *what;
    const char *failing; // tool commands whose arguments hold this text fail; "" none
    const char *agentStop; // how the IPsec policy agent stand-in answers a stop request
    std::function<HRESULT()> call;
    HRESULT expected;
  } steps[] = {
      {"initialise, restarting the agent after changes", "", "stop", [&] { return pws->initializeIpsec(1, 0); }, S_OK},
      {"create", "", "stop", [&] { return pws->createIpsecAssociation(u"10.1.0.1", kKeyA); }, S_OK},
      {"create with a failing tool", "10.1.0.2", "stop",
       [&] { return pws->createIpsecAssociation(u"10.1.0.2", kKeyB); }, toolFailed},
      {"create while the agent will not restart", "", "refuse",
       [&] { return pws->createIpsecAssociation(u"10.1.0.3", kKeyB); }, agentWouldNotStop},
      {"delete all with a failing tool", "Marvane IPsec Policy", "stop",
       [&] { return pws->deleteAllIpsecAssociations(); }, toolFailed},
      {"shut down while the agent will not restart", "", "refuse", [&] { return pws->shutdownIpsec(); },
       agentWouldNotStop},
      {"create after the shutdown", "", "stop", [&] { return pws->createIpsecAssociation(u"10.1.0.1", kKeyA); },
       E_UNEXPECTED},
  };
  for (const Step &step : steps) {
    // Written for every step, including those with no failure, so that the text of one step does
    // not carry over into the next.
    failToolCommandsWith(step.failing);
    // The record is read afresh and only onStop is changed. Writing a newly built record instead
    // would overwrite the state that the service's own restarts have left there.
    win32::ServiceRecord agent;
    ASSERT_TRUE(win32::readServiceRecord("PolicyAgent", agent));
    agent.onStop = step.agentStop;
    ASSERT_TRUE(win32::writeServiceRecord(agent));
    EXPECT_EQ(step.expected, step.call()) << step.what;
  }
}

TEST_F(PwsService, ASecondClientProcessReachesTheSameServer) {
  startBus("xp-sp2");
  NEB_PWS_IService *pws = service();
  ASSERT_NE(nullptr, pws);
  ASSERT_EQ(S_OK, pws->initializeIpsec(0, 0));
  ASSERT_EQ(S_OK, pws->createIpsecAssociation(u"10.1.0.1", kKeyA));
  // Kept so that the pid can be compared after the second client has run; an unchanged pid rules
  // out a server started for that client.
  pid_t server = m_bus->serverPid();

  // The other process knows the association only if it reached this server's manager.
  comtest::ProgramResult other = comtest::run({PWS_TEST_CLIENT_PATH, "cocreate", "delete", "10.1.0.1"});
  ASSERT_EQ(0, other.exitCode);
  // The client prints the result of opening the service and of the call separately, so a refusal
  // to connect can be told from a failing method.
  EXPECT_EQ("open=0x00000000 call=0x00000000\n", other.output);
  EXPECT_EQ(server, m_bus->serverPid()) << "no second server";
  EXPECT_TRUE(associations().empty());
  // The first client sees the deletion made by the other process: its own delete finds no
  // association any more.
  EXPECT_EQ(HRESULT(0x80040230), pws->deleteIpsecAssociation(u"10.1.0.1"));

  other = comtest::run({PWS_TEST_CLIENT_PATH, "cocreate", "create", "10.1.0.5", kKeyBText});
  EXPECT_EQ("open=0x00000000 call=0x00000000\n", other.output);
  EXPECT_EQ((std::map<std::string, std::string>{{"10.1.0.5", kKeyBText}}), associations());
}

// A string value under HKEY_CLASSES_ROOT; "(missing)" when the key or value is absent.
std::string classesRootValue(const std::string &subkey, const char *name = "") {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "(missing)";
  // The buffer is zeroed and one byte is held back from the size, so a value stored without a
  // terminator still ends. At most 4095 bytes fit; a longer value makes the query fail and is
  // reported as "(missing)".
  char value[4096] = {};
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  // An empty name, the default argument, reads the key's default value.
  LONG read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS ? std::string(value) : std::string("(missing)");
}

TEST(PwsRegistration, TheCommandLineRegistersAsLocalServerOrServiceAndUnregistersWhole) {
  testsupport::DeviceHome home;
  // A run that is not a registration must find no bus of this machine.
  home.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string());
  HKEY key = nullptr;
  // The group has to be in the hive before the program registers, because the policy file written
  // at registration is expected to name it.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Marvane Networks\\Marvane\\PWS", 0, nullptr,
                                           0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const char group[] = "pws-callers";
  // The size of a REG_SZ value counts its terminator: sizeof gives 12 for the 11 letters and signs
  // of the group name.
  RegSetValueExA(key, "AllowedGroup", 0, REG_SZ, reinterpret_cast<const BYTE *>(group), sizeof group);
  RegCloseKey(key);

  // Both bus files are named after a bus name derived from the class ID, so the test computes the
  // paths the same way and does not spell them out.
  const std::string busName = com::local::busNameOf(CLSID_NEB_PWS_CService);
  const std::filesystem::path activation = home.path() / "dbus" / "system-services" / (busName + ".service");
  const std::filesystem::path policy = home.path() / "dbus" / "system.d" / (busName + ".conf");
  const std::string clsid = com::guidToString(CLSID_NEB_PWS_CService);
  const std::string appId = "AppID\\{B5A4CFB2-01BF-4574-B2C9-ED5D7924DFC3}";
  // The two flags are not independent in the table below: asService is set only together with
  // registered.
  struct State {
    bool registered; // class, ProgIDs, AppID, activation file, policy
    bool asService;  // LocalService, ServiceParameters, the ZIVEve service, SystemdService
  };
  // Checks the complete registration after a step, not just what the step should have changed, so
  // leftovers of an earlier step are caught as well.
  auto check = [&](const std::string &step, State expected) {
    SCOPED_TRACE(step);
    const std::string missing = "(missing)";
    // One list of values serves both directions. With registered set, each must equal the wanted
    // text; otherwise the same entry must be gone, which proves that unregistering removes what
    // registering wrote.
    auto expectValue = [&](const std::string &actual, const std::string &wanted) {
      EXPECT_EQ(expected.registered ? wanted : missing, actual);
    };
    expectValue(classesRootValue("CLSID\\" + clsid + "\\LocalServer32"), NEB_PWS_PROGRAM_PATH);
    expectValue(classesRootValue("CLSID\\" + clsid), "NEB_PWS_CService Class");
    expectValue(classesRootValue("CLSID\\" + clsid, "AppID"), "{B5A4CFB2-01BF-4574-B2C9-ED5D7924DFC3}");
    expectValue(classesRootValue("CLSID\\" + clsid + "\\ProgID"), "NEB_PWS.NEB_PWS_CService.1");
    expectValue(classesRootValue("CLSID\\" + clsid + "\\VersionIndependentProgID"), "NEB_PWS.NEB_PWS_CService");
    expectValue(classesRootValue("CLSID\\" + clsid + "\\TypeLib"), "{E289DC88-656E-43B7-B328-8A322C94858F}");
    expectValue(classesRootValue("NEB_PWS.NEB_PWS_CService.1\\CLSID"), clsid);
    expectValue(classesRootValue("NEB_PWS.NEB_PWS_CService\\CurVer"), "NEB_PWS.NEB_PWS_CService.1");
    expectValue(classesRootValue(appId), "ZIVEve");
    expectValue(classesRootValue("AppID\\ZIVEve.EXE", "AppID"), "{B5A4CFB2-01BF-4574-B2C9-ED5D7924DFC3}");
    EXPECT_EQ(expected.asService ? "ZIVEve" : missing, classesRootValue(appId, "LocalService"));
    EXPECT_EQ(expected.asService ? "-Service" : missing, classesRootValue(appId, "ServiceParameters"));
    std::string activationText = readFile(activation);
    // Comparing the search result with the flag covers absence too: with no activation file the
    // text is empty, nothing is found, and false is expected.
    EXPECT_EQ(expected.registered,
              activationText.find(std::string("Exec='") + NEB_PWS_PROGRAM_PATH + "' -Embedding") != std::string::npos);
    EXPECT_EQ(expected.asService, activationText.find("SystemdService=ZIVEve.service\n") != std::string::npos);
    std::string policyText = readFile(policy);
    EXPECT_EQ(expected.registered, policyText.find("<policy group=\"pws-callers\">") != std::string::npos);
    win32::ServiceRecord service;
    bool installed = win32::readServiceRecord("ZIVEve", service);
    EXPECT_EQ(expected.asService, installed);
    // The details are compared only if a record exists; the line above has already reported a
    // record that is wrongly there or wrongly absent.
    if (installed) {
      EXPECT_EQ("Marvane Admin", service.displayName);
      EXPECT_EQ("Performs administrative functions on behalf of the Marvane application.", service.description);
      EXPECT_EQ(NEB_PWS_PROGRAM_PATH, service.binaryPath);
      EXPECT_EQ(DWORD(SERVICE_DEMAND_START), service.startType);
      EXPECT_EQ(DWORD(0x110), service.serviceType);
    }
  };

  // Steps build on each other. "-RegServer" after "/service" must take the service parts away
  // again, going from {true, true} to {true, false}. Either switch sign and any of the shown
  // letter cases are accepted. "-Service" followed by "-x" is no registration: it exits with 1 and
  // leaves the earlier state untouched.
  const struct {
    std::vector<std::string> arguments;
    bool registration; // ends with 0; else it tries to serve and finds no bus (1)
    State after;
  } steps[] = {
      {{"-RegServer"}, true, {true, false}},
      {{"/service"}, true, {true, true}},
      {{"-RegServer"}, true, {true, false}},
      {{"-Service"}, true, {true, true}},
      {{"/unregserver"}, true, {false, false}},
      {{"/REGSERVER"}, true, {true, false}},
      {{"-Service", "-x"}, false, {true, false}},
      {{"-Embedding"}, false, {true, false}},
      {{"-UnregServer"}, true, {false, false}},
  };
  for (const auto &step : steps) {
    std::vector<std::string> command = {NEB_PWS_PROGRAM_PATH};
    command.insert(command.end(), step.arguments.begin(), step.arguments.end());
    std::string shown = step.arguments[0] + (step.arguments.size() > 1 ? " " + step.arguments[1] : "");
    // The exit code alone does not prove a registration, so check() follows for every step,
    // including the ones that should change nothing.
    EXPECT_EQ(step.registration ? 0 : 1, comtest::run(command).exitCode) << shown;
    check(shown, step.after);
  }
}

// Runs a program with arguments as uid/gid (the test must run as root).
struct CallerCase {
  const char *name;
  bool policy;        // keep the bus policy that registration wrote
  bool nobodysGroup;  // the allowed group is nobody's own group, else "root"
  // The line the client prints, without its newline; the test adds that before comparing.
  const char *expected;
  bool associated;
};

// Makes GoogleTest show the case name in its messages instead of dumping the bytes of the struct.
void PrintTo(const CallerCase &c, std::ostream *os) { *os << c.name; }

class PwsCaller : public PwsService, public ::testing::WithParamInterface<CallerCase> {};

// A real caller under another uid (needs root to switch users).
TEST_P(PwsCaller, AnotherUserIsServedOnlyInsideTheAllowedGroup) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a caller under another uid";
  struct passwd *nobody = getpwnam("nobody");
  if (!nobody)
    GTEST_SKIP() << "no user 'nobody' on this machine";
  const CallerCase &c = GetParam();
  struct group *primary = getgrgid(nobody->pw_gid);
  ASSERT_NE(nullptr, primary);
  // Group and policy together select who refuses. With "root" as the allowed group the caller is
  // an outsider; with the policy dropped as well, the bus no longer stops the call and the
  // server's own check has to.
  startBus("xp-sp2", c.nobodysGroup ? primary->gr_name : "root", c.policy);
  NEB_PWS_IService *pws = service();
  ASSERT_NE(nullptr, pws);
  // Done by the permitted client first, so the other user's create cannot fail merely because the
  // manager is not initialised.
  ASSERT_EQ(S_OK, pws->initializeIpsec(0, 0));

  std::optional<comtest::ProgramResult> result =
      comtest::runCopyAs(nobody->pw_uid, nobody->pw_gid, PWS_TEST_CLIENT_PATH,
                         {"proxy", "create", "10.1.2.3", kKeyAText});
  ASSERT_TRUE(result) << "the client could not be copied or run";
  // The client exits with 0 even when it is refused; the refusal is in its output. A nonzero code
  // therefore means that the client itself went wrong.
  ASSERT_EQ(0, result->exitCode) << result->output;
  EXPECT_EQ(std::string(c.expected) + "\n", result->output);
  // Looks at the store itself, so a call that reports an error but still created the association
  // is caught.
  EXPECT_EQ(c.associated, associations().count("10.1.2.3") == 1);
}

// Both outsider cases expect the same output, so a client sees no difference between the two
// barriers. The last argument turns the case names into test names, which must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Callers, PwsCaller,
    ::testing::Values(CallerCase{"MemberIsServed", true, true, "open=0x00000000 call=0x00000000", true},
                      CallerCase{"OutsiderStoppedByTheBusPolicy", true, false, "open=0x80070005 call=0x80004005", false},
                      CallerCase{"OutsiderStoppedByTheServer", false, false, "open=0x80070005 call=0x80004005", false}),
    [](const ::testing::TestParamInfo<CallerCase> &info) { return std::string(info.param.name); });

} // namespace
