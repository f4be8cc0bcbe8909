// Connect addresses and the connector manager.
#include <gtest/gtest.h>

#include <tchar.h>

#include "LUM_CUid.h"
#include "TransportFixture.h"
#include "nia_CConnectorMgr.h"
#include "nia_CUCA.h"

using transport_test::narrow;

namespace {

// The constructor taking a text and a port makes an address of the TCP/IP kind, which the
// "(TCPIP)" suffix in the string tests confirms.
nia_CUCA tcp(const TCHAR *ip, unsigned int port) { return nia_CUCA(ip, port); }


TEST(niaCUCA, EqualityAndSameAddressCompareTypeAndAddressOnly) {
  nia_CUCA a = tcp(_T("10.0.0.1"), 7550);
  nia_CUCA b = tcp(_T("10.0.0.1"), 7550);
  a.setAttemptId(LUM_CUid(1, 2, 3, 4));
  b.setAttemptId(LUM_CUid(5, 6, 7, 8));
  b.setAddedByAddress(true);
  EXPECT_TRUE(a == b) << "attempt ids and flags do not count";
  EXPECT_TRUE(a.sameConnectAddress(b));
  // Equal addresses can still belong to different attempts: the ids 1-2-3-4 and 5-6-7-8 keep these
  // two apart although both comparisons above say yes.
  EXPECT_FALSE(a.isSameAttempt(b));

  struct Case {
    nia_CUCA other;
    bool equal;
  } cases[] = {
      {tcp(_T("10.0.0.1"), 7551), false},
      {tcp(_T("10.0.0.2"), 7550), false},
      {tcp(_T("10.0.0.10"), 7550), false},
      {nia_CUCA(), false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.equal, a == c.other);
    EXPECT_EQ(c.equal, a.sameConnectAddress(c.other));
  }
}

TEST(niaCUCA, CopiesOwnTheirRecordsAndKeepFlagsAndAttemptId) {
  nia_CUCA original = tcp(_T("192.168.1.20"), 80);
  original.setAttemptId(LUM_CUid(9, 9, 9, 9));
  original.setAddedByAddress(true);
  original.setReportFailure();
  nia_CUCA copy(original);
  original = tcp(_T("1.1.1.1"), 1);
  LUM_CString text;
  copy.getAddressString(text, true);
  EXPECT_EQ("192.168.1.20:80(TCPIP)", narrow(text));
  EXPECT_TRUE(copy.getAddedByAddress());
  EXPECT_TRUE(copy.getReportFailure());
  nia_CUCA sameAttempt = copy;
  EXPECT_TRUE(copy.isSameAttempt(sameAttempt));
  // This compares pointers, not texts: the two copies hold the same address but must each have a
  // record of their own.
  EXPECT_NE(copy.getIPAddress(), sameAttempt.getIPAddress());
}

TEST(niaCUCA, AddressStrings) {
  LUM_CString text;
  nia_CUCA().getAddressString(text, true);
  EXPECT_EQ("(No address set)", narrow(text));
  tcp(_T("10.0.0.1"), 7550).getAddressString(text, false);
  EXPECT_EQ("10.0.0.1:7550", narrow(text));
  tcp(_T("10.0.0.1"), 7550).getAddressString(text, true);
  EXPECT_EQ("10.0.0.1:7550(TCPIP)", narrow(text));
}

TEST(niaCUCA, AnOverlongAddressTextIsCut) {
  // The text has 25 characters and 19 must remain. Only the length is checked, which also shows
  // that the stored text is still terminated.
  nia_CUCA address(_T("0123456789012345678901234"), 5);
  EXPECT_EQ(19u, _tcslen(address.getIPAddress()->m_szIPAddr));
}

#ifdef MARVANE_HANDHELD
TEST(niaCUCA, SharedMemoryAddressesNameThePeerByTheFirstNumber) {
  // The second numbers, 2 and 3, differ while the first is the same, so this is the kind where
  // sameConnectAddress and == part ways.
  nia_CUCA a(Ect_SHARED_MEMORY, 1, 2);
  nia_CUCA b(Ect_SHARED_MEMORY, 1, 3);
  EXPECT_TRUE(a.sameConnectAddress(b));
  EXPECT_FALSE(a == b);
  LUM_CString text;
  a.getAddressString(text, true);
  EXPECT_EQ("1-2(SharedMem)", narrow(text));
}
#endif

// Writes what the manager does to it into a log owned by the fixture, not by the connector, so
// that its own destruction can still be recorded. The log must outlive the connector.
class FakeConnector : public nia_CConnector {
public:
  explicit FakeConnector(std::vector<std::string> &log) : m_log(log) {}
  ~FakeConnector() override { m_log.push_back("destroyed"); }
  int init() override { return 0; }
  int broadcastIAmHere() override { return m_broadcastResult; }
  int connect(const nia_CUCA &address) override {
    LUM_CString text;
    address.getAddressString(text, false);
    m_log.push_back(std::string("connect ") + std::string(text.mb_str()));
    return m_connectResult;
  }
  int shutdown() override {
    m_log.push_back("shutdown");
    // The connector ends its own life here, so nothing after this line may touch a member, and
    // g_lastConnector dangles once shutdown has run. The destructor adds "destroyed" behind
    // "shutdown" in the log.
    delete this;
    return 0;
  }
  int m_broadcastResult = 0;
  int m_connectResult = 0;

private:
  std::vector<std::string> &m_log;
};

// The factory receives nothing but a context, so the log goes in and the new connector comes out
// through these globals. SetUp must have set g_log before a manager is initialised.
std::vector<std::string> *g_log = nullptr;
FakeConnector *g_lastConnector = nullptr;
nia_CConnector *makeFake(const nia_ContextRef &) { return g_lastConnector = new FakeConnector(*g_log); }

// The callbacks are left empty because these tests look only at how the manager treats its
// connectors.
class Manager : public nia_CConnectorMgr {
public:
  void onConnectEstablished(nia_CEndpoint *) override {}
  void onConnectDenied(nia_CEndpoint *) override {}
  void onImHere(const LUM_CUid &, nia_CUCA **) override {}
};

class ConnectorMgrTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_log = &log;
    nia_CConnectorMgr::setTcpipConnectorFactory(makeFake);
  }
  // The factory is set on the class and not on one manager, so it would stay in force after the
  // test, when g_log points to a log that is gone.
  void TearDown() override { nia_CConnectorMgr::setTcpipConnectorFactory(nullptr); }
  std::vector<std::string> log;
};

TEST_F(ConnectorMgrTest, AddressesGoToTheConnectorOfTheirKindAndTheLastResultCounts) {
  Manager manager;
  // The list ends at its null pointer, so this one holds no address. It is passed before init,
  // which shows that 610 needs no connector.
  nia_CUCA *none[] = {nullptr};
  EXPECT_EQ(610, manager.nia_connect(none)) << "an empty list";
  ASSERT_EQ(0, manager.init(2, nullptr));
  ASSERT_NE(nullptr, manager.getTcpipConnector());
  nia_CUCA first = tcp(_T("10.0.0.1"), 1), second = tcp(_T("10.0.0.2"), 2);
  nia_CUCA *both[] = {&first, &second, nullptr};
  g_lastConnector->m_connectResult = 0;
  EXPECT_EQ(0, manager.nia_connect(both));
  EXPECT_EQ((std::vector<std::string>{"connect 10.0.0.1:1", "connect 10.0.0.2:2"}), log);
  // A default-made address matches no connector, so no connect is attempted and the answer is the
  // same 610 as for the empty list.
  nia_CUCA unset;
  nia_CUCA *bad[] = {&unset, nullptr};
  EXPECT_EQ(610, manager.nia_connect(bad)) << "an address of no kind is skipped";
}

TEST_F(ConnectorMgrTest, BroadcastStopsAtTheFirstFailure) {
  Manager manager;
  EXPECT_EQ(0, manager.nia_broadcastIAmHere()) << "no connector, nothing to fail";
  manager.init(4, nullptr);
  g_lastConnector->m_broadcastResult = 612;
  EXPECT_EQ(612, manager.nia_broadcastIAmHere());
}

TEST_F(ConnectorMgrTest, ShutdownRunsOnceAndALaterInitMakesAFreshConnector) {
  Manager manager;
  manager.init(2, nullptr);
  EXPECT_EQ(0, manager.shutdown());
  // The second call must fail without reaching the connector, which has already deleted itself.
  // The log below proves it by holding a single "shutdown" and a single "destroyed".
  EXPECT_NE(0, manager.shutdown());
  EXPECT_EQ((std::vector<std::string>{"shutdown", "destroyed"}), log);
  EXPECT_EQ(nullptr, manager.getTcpipConnector());
  manager.init(2, nullptr);
  EXPECT_NE(nullptr, manager.getTcpipConnector());
}

TEST_F(ConnectorMgrTest, OtherKindsBuildNoConnector) {
  Manager manager;
  // The first argument decides what is built: 2 and 4 give a TCP/IP connector in the tests above,
  // 1 gives none.
  manager.init(1, nullptr);
  EXPECT_EQ(nullptr, manager.getTcpipConnector());
}

} // namespace
