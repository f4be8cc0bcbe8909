// The service facade with the real services of this tree, registered into the test device's
// hive and created through COM as the client creates them, and with the fakes of the three
// outside services under their class ids: creation and release order, activation, failing
// services and their boxes, and the wrappers' conversions against the real services.
#include <gtest/gtest.h>

#include "CGSI.h"
#include "EngineRecorder.h"
#include "FakeOutsideServices.h"
#include "GSI_Convert.h"
#include "HUX_TestDevice.h"
#include "QuietService.h"

#include "LUM_CErrorClient.h"
#include "LUM_CTime.h"
#include "LUM_VREN_CVREN.h"
#include "com_register.h"
#include "com_runtime.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using huxtest::kServices;
using huxtest::registerLibrary;

using namespace std::chrono_literals;

// The facade's trace lines (bit 0x80), in order.
class Traces : public LUM_CErrorClient {
public:
  Traces() { LUM_CError::m_pcErrorHandlerGlb->addClient(this, 0x80); }
  ~Traces() { LUM_CError::m_pcErrorHandlerGlb->removeClient(this); }
  void onTraceMessage(const LUM_CString &text, unsigned int) override {
    std::string line = static_cast<const TCHAR *>(text);
    static const char *const kFacade[] = {"setting up", "finished", "releasing", "deactivat", "activating",
                                          "reactivating"};
    for (const char *prefix : kFacade)
      if (line.find(prefix) != std::string::npos) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(line);
        return;
      }
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

struct Box {
  std::string caption, text;
  UINT type;
};

class Facade : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (s_control != nullptr)
      return;
    for (const char *service : kServices)
      ASSERT_EQ(S_OK, registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so")) << service;
    ASSERT_EQ(S_OK, registerLibrary(FAKE_OUTSIDE_LIBRARY));
    s_fakes = dlopen(FAKE_OUTSIDE_LIBRARY, RTLD_NOW);
    ASSERT_NE(nullptr, s_fakes);
    s_control = reinterpret_cast<FakeOutsideControlFunction>(dlsym(s_fakes, "fakeOutsideControl"))();
    // The middleware stays up while services come and go between the tests.
    static testsupport::QuietService keeper;
    ASSERT_EQ(0, LUM_VREN_CVREN::getInstance()->registerService(&keeper, LUM_VREN_EServiceIds_TEST_1));
  }

  void SetUp() override {
    control().reset();
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT type) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_boxes.push_back({caption, text, type});
      return IDOK;
    });
  }
  void TearDown() override {
    CGSI::release();
    huxtest::quietBoxes();
  }

  CGSI &facade() {
    CGSI *made = CGSI::getInstance();
    made->initialize(recorder.hwnd());
    return *made;
  }
  std::vector<std::string> boxTexts() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> texts;
    for (const Box &box : m_boxes)
      texts.push_back(box.text);
    return texts;
  }
  std::vector<Box> boxes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_boxes;
  }
  static FakeOutsideControl &control() { return *s_control; }
  std::vector<std::string> discoveryPosts() { return discoveryPosts(recorder.lines()); }
  static std::vector<std::string> discoveryPosts(const std::vector<std::string> &lines) {
    std::vector<std::string> found;
    for (const std::string &line : lines)
      if (line.rfind("WM_MMS_DISCOVERYACTIVE", 0) == 0)
        found.push_back(line);
    return found;
  }

  testsupport::EngineRecorder recorder;
  std::mutex m_lock;
  std::vector<Box> m_boxes;
  static inline void *s_fakes = nullptr;
  static inline FakeOutsideControl *s_control = nullptr;
};

TEST_F(Facade, CreatesAndReleasesEveryServiceInItsOrder) {
  Traces traces;
  LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0x80);
  facade();
  CGSI::release();
  LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0);
  std::vector<std::string> expected = {
      "setting up MMS", "setting up VREN", "setting up IMS", "setting up CHS", "setting up FTS", "setting up PSS",
      "setting up NORS", "setting up ICS", "setting up NIS", "setting up PDS", "setting up WBS", "setting up DBG",
      "setting up Resource Manager", "finished setting up services", "deactivating MMS", "releasing DBG",
      "releasing WBS", "releasing NORS", "releasing ICS", "releasing PSS", "releasing FTS", "releasing CHS",
      "releasing IMS", "releasing PDS", "releasing NIS", "releasing ResourceManager", "releasing VREN",
      "releasing MMS", "finished releasing services"};
  std::vector<std::string> seen = traces.lines();
  ASSERT_EQ(expected.size(), seen.size()) << ::testing::PrintToString(seen);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(std::string::npos, seen[i].find(expected[i])) << i << ": " << seen[i];
  EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxTexts());
}

TEST_F(Facade, ActivationPostsEachChangeAndDeactivationWithoutNoticeLeavesSharingAlone) {
  CGSI &gsi = facade();
  gsi.deactivateMMS(true); // not active: nothing
  gsi.activateMMS();
  gsi.activateMMS(); // activates again, announced again
  gsi.reactivateMMS(); // active: nothing
  ASSERT_TRUE(recorder.waitUntil([](auto &lines) { return lines.size() >= 2; }));
  control().takeCalls();
  gsi.deactivateMMS(false);
  EXPECT_TRUE(control().takeCalls().empty());
  gsi.deactivateMMS(false); // inactive: nothing
  gsi.reactivateMMS();
  CGSI::release(); // deactivates with notice
  std::vector<std::string> calls = control().takeCalls();
  EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "ICS notifyMembershipShuttingDown"));
  ASSERT_TRUE(recorder.waitUntil([](auto &lines) { return discoveryPosts(lines).size() >= 5; }));
  EXPECT_EQ((std::vector<std::string>{"WM_MMS_DISCOVERYACTIVE 1 0", "WM_MMS_DISCOVERYACTIVE 1 0",
                                      "WM_MMS_DISCOVERYACTIVE 0 0", "WM_MMS_DISCOVERYACTIVE 1 0",
                                      "WM_MMS_DISCOVERYACTIVE 0 0"}),
            discoveryPosts());
}

TEST_F(Facade, AnUnregisteredChatServiceShowsItsBoxAndTheRestComeUp) {
  ASSERT_EQ(ERROR_SUCCESS, com::deleteClassesRootTree("CLSID\\{744AD052-78F0-49EB-A210-04A3608C432F}"));
  control().hostStatus = 19;
  CGSI &gsi = facade();
  std::vector<std::string> texts = boxTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("CHS: Could not instantiate the server", texts[0]);
  EXPECT_EQ(nullptr, gsi.getCHSService());
  // Later slots were still set up: the connection sharing fake answers.
  EXPECT_EQ(19, gsi.getICSStatus());
  EXPECT_NE(nullptr, gsi.getVRENService());
  // Chat wrappers answer neutrally.
  CList<UINT, UINT> users;
  users.AddTail(3);
  UINT session = 7;
  EXPECT_FALSE(gsi.createNewChatSession(users, "subject", session));
  EXPECT_EQ(0, gsi.exitChatSession(session));
  EXPECT_FALSE(gsi.sendChatImage(session, "/tmp/a.png", "x"));
  CGSI::release();
  ASSERT_EQ(S_OK, registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/LUM_CHS.so"));
}

TEST_F(Facade, NotesReplicationExplainsItsStartFailuresAndTheOtherOutsideServicesFailSilently) {
  const struct {
    HRESULT failure;
    const char *text;
  } cases[] = {
      {HRESULT(0x80040422), "The Notes Replication service failed to start.  This error was caused by the groupware "
                            "client not starting properly due to a configuration problem or a missing configuration "
                            "file."},
      {HRESULT(0x80040425), "The Notes Replication service failed to start.  This problem is likely due to a previous "
                            "ungraceful shutdown of this application or the groupware client.  To fix this problem, it "
                            "will be necessary to reboot your computer.  You may continue to use this application now "
                            "without the Notes Replication service."},
  };
  for (const auto &c : cases) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_boxes.clear();
    }
    control().noteCreation = c.failure;
    control().sharingCreation = E_FAIL;
    control().meetingCreation = E_OUTOFMEMORY;
    CGSI &gsi = facade();
    std::vector<Box> shown = boxes();
    ASSERT_EQ(1u, shown.size()) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(c.text, shown[0].text);
    EXPECT_EQ(MB_OK | MB_ICONINFORMATION, shown[0].type);
    EXPECT_FALSE(gsi.isNORSAvailable());
    EXPECT_FALSE(gsi.isICSAvailable());
    EXPECT_EQ(-1, gsi.getICSStatus());
    EXPECT_EQ(-1, gsi.getICSError());
    EXPECT_TRUE(gsi.isICSClientConnected());
    EXPECT_FALSE(gsi.isNetMeetingAvailable());
    CGSI::release();
  }
}

TEST_F(Facade, GroupsAndRoomsRoundTripThroughTheMembershipService) {
  CGSI &gsi = facade();
  const CString group = "\xc3\x89quipe \xf0\x9f\x98\x80 \xe4\xb8\xad";
  gsi.createGroup(group);
  CList<CString, LPCTSTR> groups;
  ASSERT_TRUE(gsi.listGroups(groups));
  bool found = false;
  for (POSITION at = groups.GetHeadPosition(); at != nullptr;)
    found = found || groups.GetNext(at) == group;
  EXPECT_TRUE(found);
  gsi.deleteGroup(group);

  // The default room: "public" in any case sends the empty name, which reads back as "Public".
  gsi.setCurrentNetwork("pUBLIC");
  EXPECT_STREQ("Public", gsi.getCurrentNetwork());
  CList<CString, LPCTSTR> rooms;
  ASSERT_TRUE(gsi.getNetworkList(rooms, true));
  ASSERT_GE(rooms.GetCount(), 1);
  EXPECT_STREQ("Public", rooms.GetHead());
  EXPECT_EQ(24, gsi.getMaxNetworkNameLength());

  // An address longer than the interface's 20 characters is refused, not cut.
  EXPECT_FALSE(gsi.addPeer("1234567890.1234567890.1"));
  EXPECT_TRUE(gsi.addPeer("127.0.0.1"));
  // Without a security provider there is no valid certificate: no answer counts as one.
  EXPECT_FALSE(gsi.isValidCertificatePresent());
}

TEST_F(Facade, AccessListsCrossTheOutsideInterfaceBothWays) {
  CGSI &gsi = facade();
  int timeout = 0, maxUsers = 0;
  bool autoAccept = false, everyone = true;
  CUserInfoList acl;
  gsi.getICSOptions(timeout, maxUsers, autoAccept, everyone, acl);
  EXPECT_EQ(45, timeout);
  EXPECT_EQ(3, maxUsers);
  EXPECT_TRUE(autoAccept);
  EXPECT_FALSE(everyone);
  ASSERT_EQ(2, acl.GetCount());
  EXPECT_EQ(17, acl.GetHead().m_nUserId);
  EXPECT_EQ(-2, acl.GetTail().m_nUserId);
  EXPECT_STREQ("Team", acl.GetTail().m_strName);
  control().takeCalls();
  CUserInfo group;
  group.m_strName = "\xc3\x89quipe";
  acl.AddTail(group);
  EXPECT_TRUE(gsi.setICSOptions(60, 4, 1, 1, acl));
  EXPECT_EQ((std::vector<std::string>{"ICS setOptions 60 4 1 0 [user 17][group Team][group \xc3\x89quipe]"}),
            control().takeCalls());
  // A group name longer than an entry holds sends nothing.
  CUserInfo longGroup;
  longGroup.m_strName = CString(std::string(300, 'g').c_str());
  acl.AddTail(longGroup);
  EXPECT_FALSE(gsi.setICSOptions(60, 4, 1, 1, acl));
  EXPECT_TRUE(control().takeCalls().empty());

  CList<CString, LPCTSTR> names;
  ASSERT_TRUE(gsi.getICSState(0, names));
  EXPECT_EQ(2, names.GetCount());
  ASSERT_TRUE(gsi.getICSState(1, names));
  EXPECT_EQ(1, names.GetCount());
}

TEST_F(Facade, FlagsCountOnlyOnSuccessAndMendedWrappersReportTheRealOutcome) {
  CGSI &gsi = facade();
  const struct {
    HRESULT result;
    char flag;
    bool connected;
  } cases[] = {{S_OK, 0, false}, {S_OK, 1, true}, {S_FALSE, 0, true}, {E_FAIL, 0, true}};
  for (const auto &c : cases) {
    control().clientConnectedResult = c.result;
    control().clientConnected = c.flag;
    EXPECT_EQ(c.connected, gsi.isICSClientConnected()) << std::hex << c.result << " " << int(c.flag);
  }
  CList<UINT, UINT> users;
  users.AddTail(4);
  UINT invitation = 0;
  control().inviteResult = E_FAIL;
  EXPECT_FALSE(gsi.sendNetMeetingRequest(users, invitation));
  control().inviteResult = S_OK;
  EXPECT_TRUE(gsi.sendNetMeetingRequest(users, invitation));
  EXPECT_EQ(5u, invitation);
}

// The outside services' events, fired from the fakes' own threads, reach the engine window
// through the sinks the facade advised.
TEST_F(Facade, OutsideServiceEventsArriveThroughTheAdvisedSinks) {
  facade();
  ASSERT_TRUE(control().fireNotes && control().fireSharing && control().fireMeeting);
  std::u16string path = u"C:\\notes\\data\\mail\\a.nsf";
  LPWSTR paths[] = {path.data()};
  control().fireNotes([&](_LUM_NORS_IServiceEvents *sink) { sink->onRequest(1, 6, 1, paths, 3, nullptr); });
  control().fireSharing([](_NEB_ICS_IServiceEvents *sink) { sink->onHostDisconnect(6, 1); });
  control().fireMeeting([](_NEB_NIS_IServiceEvents *sink) { sink->onInvitation(9, 6, 2); });
  EXPECT_EQ("WM_NORS_REQUEST peer=6 mode=2 databases=1 value=3 noText=1 paths=[...\\mail\\a.nsf]",
            recorder.lineStarting("WM_NORS_REQUEST"));
  EXPECT_EQ("WM_ICS_HOST_DISCONNECT host=6 reason=1", recorder.lineStarting("WM_ICS_HOST_DISCONNECT"));
  EXPECT_EQ("WM_NIS_INVITE 9 6 2", recorder.lineStarting("WM_NIS_INVITE"));
  CGSI::release();
  EXPECT_FALSE(control().fireNotes); // released: the fake's object is gone
}

// A value of -1 skips its call; a positive flag is sent as 1.
TEST_F(Facade, OptionSettersSkipTheValuesTheyAreNotGiven) {
  CGSI &gsi = facade();
  control().takeCalls();
  gsi.setNetMeetingOptions(-1, -1);
  gsi.setNORSOptions(-1, -1, -1);
  EXPECT_TRUE(control().takeCalls().empty());
  gsi.setNetMeetingOptions(90, 2);
  gsi.setNORSOptions(2, -1, 500);
  EXPECT_EQ((std::vector<std::string>{"NIS setAutoAccept 1", "NIS setRequestTimeout 90", "NORS setCompression 1",
                                      "NORS setMaxLogSize 500"}),
            control().takeCalls());
  char autoAccept = 1;
  int timeout = 0;
  EXPECT_EQ(S_OK, gsi.getNetMeetingOptions(autoAccept, timeout));
  EXPECT_EQ(0, autoAccept);
  EXPECT_EQ(60, timeout);
}

TEST_F(Facade, NotesDatabaseTitleAndReplicationRecords) {
  CGSI &gsi = facade();
  CString title;
  control().lookupTitle = u"Mail of Anna";
  gsi.getNotesDatabaseTitle("mail\\anna.nsf", title);
  EXPECT_STREQ("Mail of Anna", title);
  control().lookupPathAnswer = u"other.nsf";
  gsi.getNotesDatabaseTitle("mail\\anna.nsf", title);
  EXPECT_STREQ("Error Looking Up Database Name", title);

  // Two records as the service receives them, byte for byte.
  CList<UINT, UINT> users;
  users.AddTail(8);
  users.AddTail(9);
  CList<NEB_CDBInfo, const NEB_CDBInfo &> databases;
  NEB_CDBInfo first, second;
  first.m_strPath = "a.nsf";
  second.m_strPath = "d\\\xc3\xa9.nsf";
  databases.AddTail(first);
  databases.AddTail(second);
  CList<CString, LPCTSTR> missing, duplicates;
  LUM_CTime since(2026, 3, 4, 5, 6, 7, 0);
  EXPECT_EQ(0, gsi.startReplication(users, databases, 2, since, missing, duplicates));
  ASSERT_EQ(2u, control().replicatedRecords.size());
  for (size_t d = 0; d < 2; ++d) {
    const std::vector<uint8_t> &bytes = control().replicatedRecords[d];
    ASSERT_EQ(1068u, bytes.size());
    std::u16string path = d == 0 ? u"a.nsf" : u"d\\\u00e9.nsf";
    std::vector<uint8_t> expected(1068, 0);
    std::memcpy(expected.data(), path.data(), path.size() * 2);
    expected[1024] = 1; // direction of mode 2
    expected[1028] = 1; // always 1
    // 2026-03-04 05:06:07 in the device's zone (UTC), a Wednesday, as the base library breaks a
    // time down: no day of the year, daylight saving unknown.
    const int32_t tm[9] = {7, 6, 5, 4, 2, 126, 3, 0, -1};
    std::memcpy(expected.data() + 1032, tm, sizeof(tm));
    for (size_t at = 0; at < bytes.size(); ++at)
      EXPECT_EQ(int(expected[at]), int(bytes[at])) << "record " << d << " byte " << at;
  }

  // Missing and duplicate databases: both lists filled, one result.
  control().missing = {u"gone.nsf"};
  control().duplicates = {{u"x.nsf", u"y.nsf"}};
  EXPECT_EQ(int(0x8004041C), gsi.startReplication(users, databases, 1, since, missing, duplicates));
  EXPECT_EQ(1, missing.GetCount());
  EXPECT_EQ(2, duplicates.GetCount());

  // A path longer than the client's 260 characters is refused before anything is sent.
  control().takeCalls();
  NEB_CDBInfo tooLong;
  tooLong.m_strPath = CString(std::string(300, 'p').c_str());
  databases.AddTail(tooLong);
  EXPECT_EQ(E_INVALIDARG, gsi.startReplication(users, databases, 1, since, missing, duplicates));
  EXPECT_TRUE(control().takeCalls().empty());
}

TEST_F(Facade, FilePathsThatDoNotFitAreRefused) {
  CGSI &gsi = facade();
  CList<UINT, UINT> users;
  users.AddTail(3);
  CStringArray files;
  files.Add(CString(std::string(300, 'f').c_str()));
  UINT transaction = 99;
  EXPECT_FALSE(gsi.startFileTransaction(users, files, "hello", transaction));
  EXPECT_EQ(0u, transaction);
  UINT peer = 3;
  CList<CString, LPCTSTR> names;
  EXPECT_FALSE(gsi.getSharedFiles(peer, names)); // none: nothing is asked
  names.AddTail(CString(std::string(260, 'n').c_str()));
  EXPECT_FALSE(gsi.getSharedFiles(peer, names));
}

// The services count files in 16 bits: a longer list than that is refused as too large for an
// offer (which it is), never handed over as a negative count.
TEST_F(Facade, FileListsBeyondTheServicesCountAreRefusedAsTooLarge) {
  CGSI &gsi = facade();
  CList<UINT, UINT> users;
  users.AddTail(3);
  for (const int count : {32768, 40000, 65535}) {
    CStringArray files;
    files.SetSize(count);
    for (int i = 0; i < count; ++i)
      files[i] = "/tmp/item";
    UINT transaction = 99;
    HRESULT failure = S_OK;
    EXPECT_FALSE(gsi.startFileTransaction(users, files, "hello", transaction, &failure)) << count;
    EXPECT_EQ(LUM_FTS_E_OFFER_TOO_LARGE, failure) << count;
    EXPECT_EQ(0u, transaction) << count;
  }
}

// GSI_CNameBuffers hands the service one pointer per name, each to its own name, however long
// the list grows.
TEST(NameBuffers, EveryPointerNamesItsOwnNameAsTheListGrows) {
  GSI_CNameBuffers buffers(16);
  for (int i = 0; i < 5000; ++i)
    ASSERT_TRUE(buffers.add(CString(std::to_string(i).c_str())));
  EXPECT_FALSE(buffers.add(CString(std::string(40, 'x').c_str()))) << "longer than its buffer";
  ASSERT_EQ(5000u, buffers.count());
  for (int i = 0; i < 5000; ++i) {
    const auto *name = reinterpret_cast<const char16_t *>(buffers.pointers()[i]);
    ASSERT_EQ(win32::toUtf16(std::to_string(i)), std::u16string(name)) << i;
  }
}

// The membership sink asks the service for the peer's record inside the status event. The
// service fires it under its own object lock, which is recursive for the firing thread, and
// the sink takes no lock of its own: a cancel on this thread while another thread keeps asking
// for user records returns, and the status arrives.
TEST_F(Facade, AuthenticationStatusAsksTheServiceInsideTheEventWithoutDeadlock) {
  CGSI &gsi = facade();
  std::atomic<bool> stop{false};
  std::thread asking([&] {
    while (!stop) {
      UINT user = 4242;
      LUM_MMS_TUserInfo info{};
      gsi.getRemoteUserInfo(user, info);
    }
  });
  for (int round = 0; round < 20; ++round) {
    unsigned int transaction = 0;
    ASSERT_EQ(S_OK, gsi.startAuthentication(4242, &transaction));
    auto cancelled = std::async(std::launch::async, [&] {
      return gsi.controlAuthentication(transaction, LUM_MMS_EAuthCodes_CANCEL, 0);
    });
    ASSERT_EQ(std::future_status::ready, cancelled.wait_for(60s)) << "the cancel did not return";
    EXPECT_EQ(S_OK, cancelled.get());
  }
  stop = true;
  asking.join();
  EXPECT_TRUE(recorder.waitUntil([](auto &lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
             return line.rfind("WM_MMS_SECURITYSTATUS user=4242", 0) == 0 && line.find("status=6") != std::string::npos;
           }) == 20;
  }));
}

} // namespace
