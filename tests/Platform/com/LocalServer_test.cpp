// A local server on a private bus: started by the bus, methods round-trip with their HRESULTs,
// events arrive as signals at advised sinks, and callers outside the allowed group are refused
// by the bus policy and by the server itself.
#include "TestTunnelProxy.h"

#include "ComTestSupport.h"
#include "DeviceHome.h"
#include "PrivateBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <grp.h>
#include <pwd.h>

namespace {

// Runs a COM server in its own process behind a private D-Bus daemon and checks what a client sees
// of it. The fixture registers the server, starts the bus and initialises COM in that order;
// create() then asks for a proxy, and that request has the bus start the server. Calls go out
// through the proxy, while events come back to a sink that stores them under a lock for the test
// to wait on. Refusal of callers is checked twice: once on the bare decision function and once
// with a client process run under another uid.
struct TunnelEvent {
  std::u16string address;
  int present;
  bool operator==(const TunnelEvent &) const = default;
};

class ATL_NO_VTABLE CTunnelSink : public CComObjectRootEx<CComMultiThreadModel>, public _ITestTunnelEvents {
public:
  BEGIN_COM_MAP(CTunnelSink)
  COM_INTERFACE_ENTRY(_ITestTunnelEvents)
  END_COM_MAP()

  STDMETHODIMP onAssociation(LPCWSTR address, int present) override {
    // Done before the event is stored and outside m_lock: once waitFor returns an event, the test
    // can rely on m_held being null, and a proxy that dies here does not do so under the lock.
    m_held.Release();
    std::lock_guard guard(m_lock);
    // The text is copied into the event, because the proxy's pointer is good only for the length
    // of this call.
    m_events.push_back(TunnelEvent{address, present});
    m_changed.notify_all();
    return S_OK;
  }
  // Waits until `count` events have arrived (or the time is up) and returns them all.
  std::vector<TunnelEvent> waitFor(size_t count, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    std::unique_lock guard(m_lock);
    // The predicate covers events that came before the wait began. When the time runs out the list
    // is simply shorter than `count`, so the caller's comparison fails instead of the test
    // hanging.
    m_changed.wait_for(guard, patience, [&] { return m_events.size() >= count; });
    return m_events;
  }

  // Released at the first event.
  CComPtr<ITestTunnel> m_held;

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<TunnelEvent> m_events;
};

// CreateInstance hands back an object with a reference count of zero; the CComPtr built from the
// raw pointer takes the first reference and from then on owns the sink.
CComPtr<CComObject<CTunnelSink>> makeSink() {
  CComObject<CTunnelSink> *raw = nullptr;
  EXPECT_EQ(S_OK, CComObject<CTunnelSink>::CreateInstance(&raw));
  return CComPtr<CComObject<CTunnelSink>>(raw);
}

// A uid without an account gives its number as text, so the registration still gets a user.
std::string userName(uid_t uid) {
  struct passwd *entry = getpwuid(uid);
  return entry ? entry->pw_name : std::to_string(uid);
}

// Holds the bus, the environment and the COM state of one test. The members are destroyed only
// after TearDown, so the daemon can still be asked for the server's process there.
class LocalServer : public ::testing::Test {
protected:
  // Registers the test server for activation on a fresh private bus; `policy` installs its bus
  // policy admitting `group`, which the server also admits on its own check.
  void startServer(bool policy, const std::string &group) {
    // Set before the bus starts: the daemon gets this process's environment when it is spawned and
    // passes it on to the server, which reads the group with getenv.
    m_home.set(TEST_TUNNEL_GROUP_ENV, group);
    // The activation and policy files have to be in their folders before m_bus.start(), since the
    // daemon reads them as it starts.
    ASSERT_EQ(S_OK, com::local::registerLocalServer(CLSID_TestTunnel, "CTestTunnel Class", COM_TEST_TUNNEL_SERVER_PATH,
                                                    m_bus.serviceDir(), policy ? m_bus.policyDir() : "",
                                                    userName(getuid()), group));
    ASSERT_TRUE(m_bus.start()) << "dbus-daemon did not start";
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // Reached only when CoInitializeEx succeeded, as a failed ASSERT leaves the function. TearDown
    // thus calls CoUninitialize only to match a real initialisation.
    m_initialised = true;
    // CoCreateInstance needs a proxy factory for the interface asked for; an interface without one
    // gives E_NOINTERFACE, as ClassesThatCannotBeServedGiveTheirCodes checks.
    com::local::registerProxy(IID_ITestTunnel, &CTestTunnelProxy::create);
  }

  void TearDown() override {
    stopServer();
    com::local::closeClientConnection();
    if (m_initialised)
      CoUninitialize();
  }

  // Asks the bus about the server's name.
  bool serverRunning() {
    try {
      auto connection = sdbus::createSessionBusConnectionWithAddress(m_bus.address());
      auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
      bool owned = false;
      // NameHasOwner is answered by the bus itself and does not activate the name, so asking
      // cannot start the server being asked about.
      bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(com::local::busNameOf(CLSID_TestTunnel)).storeResultsTo(owned);
      return owned;
    } catch (const sdbus::Error &) {
      // A bus that cannot be reached counts as no server running.
      return false;
    }
  }

  // Finds the process through the owner of the server's bus name and sends it SIGTERM, without
  // waiting for it to end: it is the daemon's child, not this process's.
  void stopServer() {
    // The address is filled in only by a successful start, so a test that skipped or failed
    // earlier has nothing to stop.
    if (m_bus.address().empty())
      return;
    try {
      auto connection = sdbus::createSessionBusConnectionWithAddress(m_bus.address());
      auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
      uint32_t pid = 0;
      bus->callMethod("GetConnectionUnixProcessID").onInterface("org.freedesktop.DBus").withArguments(com::local::busNameOf(CLSID_TestTunnel)).storeResultsTo(pid);
      // With no owner for the name the bus answers with an error, which the catch below drops. The
      // check for a positive pid matters because kill with 0 would signal the test's own process
      // group.
      if (pid > 0)
        kill(pid_t(pid), SIGTERM);
    } catch (const sdbus::Error &) {
    }
  }

  // A failure is reported here but does not end the test; the caller gets a null pointer and has
  // to check it before use.
  CComPtr<ITestTunnel> create() {
    CComPtr<ITestTunnel> tunnel;
    EXPECT_EQ(S_OK, tunnel.CoCreateInstance(CLSID_TestTunnel, nullptr, CLSCTX_LOCAL_SERVER));
    return tunnel;
  }

  testsupport::DeviceHome m_home;
  testsupport::PrivateBus m_bus;
  bool m_initialised = false;
};

TEST_F(LocalServer, TheBusStartsTheServerAndMethodsRoundTripWithTheirHresults) {
  startServer(false, "");
  // Asked before create(): registering the class and starting the bus must not run the server yet.
  EXPECT_FALSE(serverRunning());
  CComPtr<ITestTunnel> tunnel = create();
  ASSERT_TRUE(tunnel);
  EXPECT_TRUE(serverRunning()) << "started by bus activation";

  // The calls are wrapped in lambdas so that they run in table order, and later rows build on
  // earlier ones: \"delete\" needs the association from \"create\". The server's codes show up as
  // 0x80040000 plus the number, for example TESTTUNNEL_BAD_ADDRESS, 564 or 0x234, as 0x80040234.
  struct Step {
    const char *what;
    std::function<HRESULT()> call;
    HRESULT expected;
  } steps[] = {
      {"initialise", [&] { return tunnel->initializeTunnels(1, 30); }, S_OK},
      {"initialise with a bad delay", [&] { return tunnel->initializeTunnels(0, -1); }, E_INVALIDARG},
      {"create", [&] { return tunnel->createAssociation(u"10.0.0.2", u"k1"); }, S_OK},
      {"create with a bad address", [&] { return tunnel->createAssociation(u"10.0.0", u"k"); }, HRESULT(0x80040234)},
      {"create without a key", [&] { return tunnel->createAssociation(u"10.0.0.3", u""); }, HRESULT(0x80040235)},
      {"delete an unknown address", [&] { return tunnel->deleteAssociation(u"10.0.0.9"); }, HRESULT(0x80040230)},
      {"delete", [&] { return tunnel->deleteAssociation(u"10.0.0.2"); }, S_OK},
      {"delete again", [&] { return tunnel->deleteAssociation(u"10.0.0.2"); }, HRESULT(0x80040230)},
      {"delete all of none", [&] { return tunnel->deleteAllAssociations(); }, S_OK},
      {"shut down", [&] { return tunnel->shutdownTunnels(); }, S_OK},
  };
  for (const Step &step : steps)
    EXPECT_EQ(step.expected, step.call()) << step.what;
}

TEST_F(LocalServer, OutStringsCrossAsWideTextAllocatedForTheCaller) {
  startServer(false, "");
  CComPtr<ITestTunnel> tunnel = create();
  ASSERT_TRUE(tunnel);
  // The key mixes Latin, Cyrillic and a character beyond U+FFFF, which takes two UTF-16 units, so
  // the conversions to the wire and back must handle surrogate pairs.
  const char16_t key[] = u"schl\u00fcssel-\u043a\u043b\u044e\u0447-\U0001F511";
  ASSERT_EQ(S_OK, tunnel->createAssociation(u"192.168.7.1", key));

  LPWSTR got = nullptr;
  ASSERT_EQ(S_OK, tunnel->getAssociationKey(u"192.168.7.1", &got));
  ASSERT_NE(nullptr, got);
  // Building a string from the bare pointer reads up to the terminator, so this covers the
  // terminating zero the proxy writes as well as the text.
  EXPECT_EQ(std::u16string(key), std::u16string(got));
  CoTaskMemFree(got);

  // Starts from a non-null value so that the null checked below can only come from the call.
  got = reinterpret_cast<LPWSTR>(0x1);
  EXPECT_EQ(HRESULT(0x80040230), tunnel->getAssociationKey(u"192.168.7.2", &got));
  EXPECT_EQ(nullptr, got) << "a failed call hands out nothing";
}

TEST_F(LocalServer, SignalsReachAdvisedSinksInOrderUntilUnadvised) {
  startServer(false, "");
  CComPtr<ITestTunnel> tunnel = create();
  ASSERT_TRUE(tunnel);
  CComQIPtr<IConnectionPointContainer> container(tunnel);
  ASSERT_TRUE(container);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID__ITestTunnelEvents, &point));
  auto sink = makeSink();
  DWORD cookie = 0;
  // Advised before the first change, so that no event can be missed.
  ASSERT_EQ(S_OK, point->Advise(sink, &cookie));

  ASSERT_EQ(S_OK, tunnel->createAssociation(u"10.0.0.7", u"k"));
  ASSERT_EQ(S_OK, tunnel->createAssociation(u"10.0.0.8", u"k"));
  ASSERT_EQ(S_OK, tunnel->deleteAssociation(u"10.0.0.7"));
  std::vector<TunnelEvent> expected = {{u"10.0.0.7", 1}, {u"10.0.0.8", 1}, {u"10.0.0.7", 0}};
  EXPECT_EQ(expected, sink->waitFor(3));

  ASSERT_EQ(S_OK, point->Unadvise(cookie));
  ASSERT_EQ(S_OK, tunnel->deleteAllAssociations());
  ASSERT_EQ(S_OK, tunnel->createAssociation(u"10.0.0.9", u"k"));
  LPWSTR key = nullptr;
  // A full round trip after the two changes: its reply follows any signals the server sent for
  // them, which gives stray events time to arrive before the check.
  ASSERT_EQ(S_OK, tunnel->getAssociationKey(u"10.0.0.9", &key));
  CoTaskMemFree(key);
  // Asks for a fourth event that must not come, so this waits the whole 300 ms and then returns
  // the three old ones.
  EXPECT_EQ(expected, sink->waitFor(4, std::chrono::milliseconds(300))) << "no events after Unadvise";
}

TEST_F(LocalServer, ASinkMayReleaseTheLastReferenceToTheProxyDuringAnEvent) {
  startServer(false, "");
  auto holding = makeSink();
  {
    CComPtr<ITestTunnel> first = create();
    ASSERT_TRUE(first);
    CComQIPtr<IConnectionPointContainer> container(first);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID__ITestTunnelEvents, &point));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(holding, &cookie));
    // The proxy holds the sink through Advise and the sink now holds the proxy, a cycle that lasts
    // until the first event clears m_held.
    holding->m_held = first; // from here on the sink holds the first proxy's last reference
  }

  // A second proxy causes the event; the first proxy goes inside its own event.
  auto listening = makeSink();
  CComPtr<ITestTunnel> second = create();
  ASSERT_TRUE(second);
  CComQIPtr<IConnectionPointContainer> container(second);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID__ITestTunnelEvents, &point));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point->Advise(listening, &cookie));
  // One change at the server is signalled to both proxies, so this call sets off the first proxy's
  // event too.
  ASSERT_EQ(S_OK, second->createAssociation(u"10.0.1.1", u"k"));
  ASSERT_EQ(1u, holding->waitFor(1).size());
  EXPECT_EQ(nullptr, holding->m_held.p);

  ASSERT_EQ(S_OK, second->deleteAssociation(u"10.0.1.1"));
  EXPECT_EQ((std::vector<TunnelEvent>{{u"10.0.1.1", 1}, {u"10.0.1.1", 0}}), listening->waitFor(2));
  // One event is already stored, so this returns at once; it is asked after `listening` has had
  // the removal event.
  EXPECT_EQ(1u, holding->waitFor(1).size()) << "the released proxy's sink hears no more";
  ASSERT_EQ(S_OK, point->Unadvise(cookie));
}

TEST_F(LocalServer, ClassesThatCannotBeServedGiveTheirCodes) {
  // Differs from CLSID_TestTunnel only in the first field and is never registered, whereas
  // `broken` is registered with a program path that does not exist.
  const CLSID unknown = {0x9C41D5AE, 0x03B2, 0x4E77, {0x8A, 0x5D, 0x61, 0x0F, 0x22, 0x9B, 0x3C, 0x10}};
  const CLSID broken = {0x9C41D5AD, 0x03B2, 0x4E77, {0x8A, 0x5D, 0x61, 0x0F, 0x22, 0x9B, 0x3C, 0x10}};
  ASSERT_EQ(S_OK, com::local::registerLocalServer(broken, "Broken", (m_home.path() / "no such server").string(),
                                                  m_bus.serviceDir(), "", userName(getuid()), ""));
  startServer(false, "");
  struct Case {
    const CLSID *clsid;
    const IID *iid;
    HRESULT expected;
  } cases[] = {
      {&unknown, &IID_ITestTunnel, REGDB_E_CLASSNOTREG},
      {&CLSID_TestTunnel, &IID_IClassFactory, E_NOINTERFACE},  // no proxy for that interface
      {&broken, &IID_ITestTunnel, CO_E_SERVER_EXEC_FAILURE},   // the bus cannot start it
  };
  for (const Case &c : cases) {
    // Non-null at first, to show that a failed CoCreateInstance clears the result.
    void *out = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(c.expected, CoCreateInstance(*c.clsid, nullptr, CLSCTX_LOCAL_SERVER, *c.iid, &out))
        << com::guidToString(*c.clsid);
    EXPECT_EQ(nullptr, out);
  }
  // The same class registered without trouble above, so it is the apostrophe in the path that is
  // refused.
  EXPECT_EQ(E_INVALIDARG, com::local::registerLocalServer(broken, "Broken", "/opt/it's/server", m_bus.serviceDir(), "",
                                                          userName(getuid()), ""));
}

TEST(LocalServerCallerRule, AdmitsRootItselfAndTheGroupOnly) {
  struct passwd *nobody = getpwnam("nobody");
  if (!nobody)
    GTEST_SKIP() << "no user 'nobody' on this machine";
  struct group *primary = getgrgid(nobody->pw_gid);
  ASSERT_NE(nullptr, primary);
  std::string nobodysGroup = primary->gr_name;
  uid_t stranger = 54321;
  // Climbs from 54321 to the first uid that has no account on this machine.
  while (getpwuid(stranger))
    ++stranger;

  // The rows for nobody and the stranger use server uid 0, so the own-user rule cannot admit them
  // and the group alone decides.
  struct Case {
    uid_t caller;
    uid_t server;
    std::string group;
    bool allowed;
  } cases[] = {
      {0, 1000, "", true},                                  // root
      {1000, 1000, "", true},                               // the server's own user
      {nobody->pw_uid, 0, nobodysGroup, true},              // member by primary group
      {nobody->pw_uid, 0, "root", false},                   // not a member
      {nobody->pw_uid, 0, "", false},                       // no group configured
      {nobody->pw_uid, 0, "no-such-group-marvane", false},  // unknown group
      {stranger, 0, nobodysGroup, false},                   // a uid without an account
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.allowed, com::local::callerAllowed(c.caller, c.server, c.group))
        << "caller " << c.caller << " server " << c.server << " group '" << c.group << "'";
}

struct CallerCase {
  const char *name;
  bool policy;
  bool nobodysGroup;  // the allowed group is nobody's own group, else "root"
  // The line the client prints, without its newline.
  const char *expected;
};

// Found by GoogleTest through the argument's namespace; failures then show the case's name instead
// of its raw bytes.
void PrintTo(const CallerCase &c, std::ostream *os) { *os << c.name; }

class LocalServerCaller : public LocalServer, public ::testing::WithParamInterface<CallerCase> {};

// A real caller under another uid (needs root to switch users).
TEST_P(LocalServerCaller, AnotherUserIsServedOnlyInsideTheAllowedGroup) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a caller under another uid; LocalServerCallerRule covers the decision";
  struct passwd *nobody = getpwnam("nobody");
  if (!nobody)
    GTEST_SKIP() << "no user 'nobody' on this machine";
  const CallerCase &c = GetParam();
  struct group *primary = getgrgid(nobody->pw_gid);
  ASSERT_NE(nullptr, primary);
  startServer(c.policy, c.nobodysGroup ? primary->gr_name : "root");

  // A copy: 'nobody' may not be able to enter the checkout (a clone under /root).
  std::optional<comtest::ProgramResult> result =
      comtest::runCopyAs(nobody->pw_uid, nobody->pw_gid, COM_TEST_TUNNEL_CLIENT_PATH);
  ASSERT_TRUE(result) << "the client could not be copied or run";
  // The client ends with 0 even when it is refused, so another code means that it did not run
  // properly.
  ASSERT_EQ(0, result->exitCode) << result->output;
  EXPECT_EQ(std::string(c.expected) + "\n", result->output);
}

// Both refusals print the same line: opening fails with E_ACCESSDENIED, so the client never makes
// its call and prints the E_FAIL that `called` started with. Only the setup tells them apart, with
// the bus policy installed in one case and left out in the other.
INSTANTIATE_TEST_SUITE_P(
    Callers, LocalServerCaller,
    ::testing::Values(CallerCase{"MemberPassesPolicyAndServer", true, true, "open=0x00000000 call=0x00000000"},
                      CallerCase{"OutsiderStoppedByTheBusPolicy", true, false, "open=0x80070005 call=0x80004005"},
                      CallerCase{"OutsiderStoppedByTheServer", false, false, "open=0x80070005 call=0x80004005"}),
    [](const ::testing::TestParamInfo<CallerCase> &info) { return std::string(info.param.name); });

} // namespace
