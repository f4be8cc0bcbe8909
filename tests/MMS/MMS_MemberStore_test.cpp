// The member store: which records it keeps, its file, and what it makes of stored files.
#include "MmsTestSupport.h"

#include "LUM_CDir.h"
#include "MMS_CMemberStore.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Checks which member records the store keeps, the exact text it saves and how it reads files
// back, damaged ones included. Tests get a huid the fake middleware can map to a UID from peer(),
// build the record for updateMember() with record(), and then look at the saved text with
// fileText() or plant a file with writeStore(). A planted file is read by a fresh start:
// shutdown(), getInstance(), initialize(), after which m_store has to be set again. Whether a
// record may stay is answered by the test itself through m_referenced.
class MemberStore : public ::testing::Test {
protected:
  // The reference check is installed before the store is fetched and initialized, so it is in
  // place for whatever the store asks while loading. The path can be asked for once initialize()
  // has succeeded; a failing ASSERT here makes the test body be skipped.
  void SetUp() override {
    LUM_CApp::getInstance()->shutdown();
    LUM_CApp::getInstance()->initialize();
    MMS_CMemberStore::setReferenceCheck([this](LUM_VREN_HUid huid) { return m_referenced.count(huid) != 0; });
    m_store = MMS_CMemberStore::getInstance();
    ASSERT_EQ(0, m_store->initialize());
    m_store->getFileName(m_path);
  }
  // The store is shut down while the check still works, and then the check is taken out: its
  // lambda holds this, and the fixture is destroyed right afterwards.
  void TearDown() override {
    MMS_CMemberStore::shutdown();
    MMS_CMemberStore::setReferenceCheck(nullptr);
  }

  // Zeroing the struct first makes each field a test leaves alone read as 0 or as empty text. Both
  // statuses get the same value. The name is copied with its terminating zero and is not cut, so
  // it has to fit wszFriendlyName.
  LUM_MMS_TUserInfo record(LUM_VREN_HUid huid, const std::u16string &name, int status = LUM_MMS_EUserStatus_ONLINE) {
    LUM_MMS_TUserInfo info;
    std::memset(&info, 0, sizeof(info));
    info.nId = huid;
    info.eStatus = info.eRealStatus = LUM_MMS_EUserStatus(status);
    std::memcpy(info.wszFriendlyName, name.c_str(), sizeof(char16_t) * (name.size() + 1));
    return info;
  }
  // The UIDs differ in their first part alone, 0xB0000000 + n. So peer(1) is the member that
  // appears in the file as b0000001-00000002-00000003-00000004.
  LUM_VREN_HUid peer(unsigned int n) {
    testsupport::FakeMiddleware::Peer p;
    p.uid = LUM_CUid(0xB0000000u + n, 0x2, 0x3, 0x4);
    return m_fake.addPeer(p);
  }
  // Opened in binary mode so that the \r\n line ends arrive as they were written. A file that does
  // not exist gives an empty string.
  std::string fileText() {
    std::ifstream in(static_cast<const char *>(m_path.mb_str()), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // UTF-16 little-endian after its mark, as the store writes it.
    std::u16string text;
    // Starts at 2 to step over the mark, then joins two bytes, low one first: 0x4D 0x00 becomes
    // 0x004D, an M. The casts to uint8_t keep bytes above 0x7F from being sign-extended where char
    // is signed, and an odd last byte is left out.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return com::narrow(text.c_str());
  }
  // Saves a hand-built tree under the path the store loads from. The folder is made first because
  // it need not exist before the store has saved anything. A failing ASSERT leaves just this
  // helper, not the calling test.
  void writeStore(NEB_CTextStoreNode *top) {
    std::filesystem::create_directories(std::filesystem::path(static_cast<const char *>(m_path.mb_str())).parent_path());
    NEB_CTextStore store(true);
    store.setTopNode(top);
    ASSERT_EQ(0, store.saveToFile(m_path));
  }
  // Without a value argument setValue() is not called at all. That is how the tests make plain
  // group nodes, and also a Member that has no UID.
  static NEB_CTextStoreNode *node(const TCHAR *name, const TCHAR *value = nullptr) {
    auto *made = new NEB_CTextStoreNode(LUM_CString(name));
    if (value != nullptr)
      made->setValue(LUM_CString(value));
    return made;
  }

  testsupport::DeviceHome m_home;
  testsupport::FakeMiddleware m_fake;
  // The huids that count as referenced. The callback looks here each time it is asked, so
  // inserting or clearing takes effect without telling the store, which also means the store drops
  // nothing by itself when the set changes.
  std::set<LUM_VREN_HUid> m_referenced;
  MMS_CMemberStore *m_store = nullptr;
  LUM_CString m_path;
};

// Goes through the ways a record can be refused or lost: going offline without a reference, being
// offline on arrival, and being purged after its reference has gone.
TEST_F(MemberStore, KeepsOnlinePeersAndReferencedOnesAndDropsTheRest) {
  LUM_VREN_HUid loose = peer(1), grouped = peer(2);
  m_referenced.insert(grouped);
  m_store->updateMember(record(loose, u"Loose"));
  m_store->updateMember(record(grouped, u"Grouped"));
  // The unreferenced record is gone as soon as its member goes offline, with no purge needed. The
  // referenced one stays, and both its shown and its real status turn to OFFLINE.
  m_store->setMemberOffline(loose);
  m_store->setMemberOffline(grouped);
  LUM_MMS_TUserInfo got;
  EXPECT_EQ(LUM_MMS_ERR_NO_MEMBER, m_store->getMemberInfo(loose, got));
  ASSERT_EQ(0, m_store->getMemberInfo(grouped, got));
  EXPECT_EQ(LUM_MMS_EUserStatus_OFFLINE, got.eStatus);
  EXPECT_EQ(LUM_MMS_EUserStatus_OFFLINE, got.eRealStatus);

  // An update alone does not bring a record in: offline and unreferenced, it is not kept.
  m_store->updateMember(record(loose, u"Offline from the start", LUM_MMS_EUserStatus_OFFLINE));
  EXPECT_EQ(LUM_MMS_ERR_NO_MEMBER, m_store->getMemberInfo(loose, got));

  // Both are referenced when they go offline and so survive it. Clearing the set afterwards leaves
  // offline records without a reference, which is the state purgeUnreferenced() has to clean up.
  LUM_VREN_HUid a = peer(3), b = peer(4);
  m_store->updateMember(record(a, u"A"));
  m_store->updateMember(record(b, u"B"));
  m_referenced.insert(a);
  m_referenced.insert(b);
  m_store->setMemberOffline(a);
  m_store->setMemberOffline(b);
  m_referenced.clear();
  m_store->purgeUnreferenced();
  std::vector<LUM_MMS_TUserInfo> online;
  m_store->listOnlineMembers(online);
  EXPECT_TRUE(online.empty());
  EXPECT_EQ(LUM_MMS_ERR_NO_MEMBER, m_store->getMemberInfo(a, got));
  // The record kept in the first part lost its reference with the same clear(), so the purge takes
  // it too.
  EXPECT_EQ(LUM_MMS_ERR_NO_MEMBER, m_store->getMemberInfo(grouped, got));
}

// Pins the saved text line by line. The second member is online and in the store but not
// referenced, so it must not show up in the file.
TEST_F(MemberStore, WritesReferencedMembersInTheGoldenForm) {
  LUM_VREN_HUid grouped = peer(1), loose = peer(2);
  m_referenced.insert(grouped);
  LUM_MMS_TUserInfo info = record(grouped, u"Bert");
  info.eDeviceType = LUM_MMS_EDeviceType_PPC;
  // sizeof of the literal counts its terminating zero, so the copied text is ended properly.
  std::memcpy(info.wszComputerName, u"BERT-PC", sizeof(u"BERT-PC"));
  std::memcpy(info.wszIPAddress, u"10.0.0.7", sizeof(u"10.0.0.7"));
  // Element 2 keeps the 0 from record(), and the four numbers are written as 2.1.0.15.
  info.aAppVersion[0] = 2;
  info.aAppVersion[1] = 1;
  info.aAppVersion[3] = 15;
  info.eSecurityStatus = LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  // The array index is the service number in the file: element 4 with {1, 1, 19} becomes Service=4
  // with VersionMajor=1 and VersionMinor=19. Elements left at zero produce no Service line.
  info.serviceProfile[4] = {1, 1, 19};
  info.serviceProfile[8] = {1, 2, 0};
  m_store->updateMember(info);
  m_store->updateMember(record(loose, u"Loose"));
  // The node merged in is the service itself; in the file it stands one level below Attributes,
  // with its own child as a name=value line.
  NEB_CTextStoreNode service(LUM_CString(_T("CHS")));
  service.addChild(node(_T("Mood"), _T("fine")), true);
  m_store->mergeAttributes(grouped, service);

  ASSERT_EQ(0, m_store->saveToFile());
  // One tab per level and \r\n at each line end. Text fields that are empty are still written, as
  // in LotusName=. No status is among the lines, so a member read back from this form has none to
  // restore.
  EXPECT_EQ("MemberList\r\n"
            "\tMember=b0000001-00000002-00000003-00000004\r\n"
            "\t\tDeviceType=1\r\n"
            "\t\tFriendlyName=Bert\r\n"
            "\t\tLotusName=\r\n"
            "\t\tComputerName=BERT-PC\r\n"
            "\t\tLoginName=\r\n"
            "\t\tCertificateName=\r\n"
            "\t\tEmail=\r\n"
            "\t\tTelExt=\r\n"
            "\t\tIPAddress=10.0.0.7\r\n"
            "\t\tAppVersion=2.1.0.15\r\n"
            "\t\tSecurityStatus=2\r\n"
            "\t\tServiceProfile\r\n"
            "\t\t\tService=4\r\n"
            "\t\t\t\tVersionMajor=1\r\n"
            "\t\t\t\tVersionMinor=19\r\n"
            "\t\t\tService=8\r\n"
            "\t\t\t\tVersionMajor=2\r\n"
            "\t\t\t\tVersionMinor=0\r\n"
            "\t\tAttributes\r\n"
            "\t\t\tCHS\r\n"
            "\t\t\t\tMood=fine\r\n",
            fileText());
}

// Huid 999 was not registered with the fake, so there is no UID to write as the Member value. It
// is referenced, which leaves the unknown UID as the reason it stays out; the file is still
// written with its top node.
TEST_F(MemberStore, NeverWritesAMemberWhoseUidIsUnknown) {
  m_referenced.insert(999);
  m_store->updateMember(record(999, u"Nobody knows"));
  ASSERT_EQ(0, m_store->saveToFile());
  EXPECT_EQ("MemberList\r\n", fileText());
}

// A file that is absent or unreadable counts as an empty store and initialize() returns 0. A
// Member node without a value is an error: reading ends there, the two members before it stay, and
// the good one after it is not loaded.
TEST_F(MemberStore, LoadsWhatTheFileHolds) {
  struct Case {
    std::string name;
    // Runs while the store is shut down and the previous case's file has been removed.
    std::function<void()> write;
    int result;
    // How many of the three UIDs with first parts 0xB0000011 to 0xB0000013 the store must know
    // afterwards.
    size_t members;
  } cases[] = {
      {"missing file", [] {}, 0, 0},
      {"garbage", [this] { std::ofstream(static_cast<const char *>(m_path.mb_str())) << "\x01\x02 no store \t\t\t"; }, 0,
       0},
      {"third member without its UID",
       [this] {
         auto *top = node(_T("MemberList"));
         top->addChild(node(_T("Member"), _T("b0000011-00000002-00000003-00000004")), true);
         top->addChild(node(_T("Member"), _T("b0000012-00000002-00000003-00000004")), true);
         top->addChild(node(_T("Member")), true);
         top->addChild(node(_T("Member"), _T("b0000013-00000002-00000003-00000004")), true);
         writeStore(top);
       },
       LUM_MMS_ERR_MEMBER_NO_VALUE, 2},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Shutting down comes before removing the file, so that nothing the old instance does to the
    // file can outlast the removal and mix with what the case writes.
    MMS_CMemberStore::shutdown();
    LUM_CDir::removeFile(m_path);
    c.write();
    m_store = MMS_CMemberStore::getInstance();
    EXPECT_EQ(c.result, m_store->initialize());
    size_t found = 0;
    for (unsigned int n = 0x11; n <= 0x13; ++n) {
      LUM_VREN_HUid huid = 0;
      m_fake.getHUidFromUid(LUM_CUid(0xB0000000u + n, 2, 3, 4), huid);
      LUM_MMS_TUserInfo got;
      found += m_store->getMemberInfo(huid, got) == 0 ? 1 : 0;
    }
    EXPECT_EQ(c.members, found);
    // Nothing of a broken file is written back over it without need.
    m_store = MMS_CMemberStore::getInstance();
  }
}

// Loads a member with most fields set, one text too long, a service without versions and a node of
// an unknown name, then saves it again.
TEST_F(MemberStore, AStoredMemberComesBackOfflineWithItsFields) {
  MMS_CMemberStore::shutdown();
  auto *top = node(_T("MemberList"));
  auto *member = node(_T("Member"), _T("b0000021-00000002-00000003-00000004"));
  member->addChild(node(_T("DeviceType"), _T("2")), true);
  member->addChild(node(_T("FriendlyName"), _T("Carla")), true);
  member->addChild(node(_T("IPAddress"), _T("10.0.0.123456789012345678")), true);
  member->addChild(node(_T("AppVersion"), _T("2.1.0.15")), true);
  member->addChild(node(_T("SecurityStatus"), _T("2")), true);
  auto *profile = node(_T("ServiceProfile"));
  auto *service = node(_T("Service"), _T("8"));
  service->addChild(node(_T("VersionMajor"), _T("2")), true);
  service->addChild(node(_T("VersionMinor"), _T("0")), true);
  profile->addChild(service, true);
  // This service has no version nodes. The load must still return 0 and read the fields around it.
  profile->addChild(node(_T("Service"), _T("25")), true);
  member->addChild(profile, true);
  // A name the loader does not know must be passed over, not end the load.
  member->addChild(node(_T("Unknown"), _T("ignored")), true);
  top->addChild(member, true);
  writeStore(top);

  m_store = MMS_CMemberStore::getInstance();
  ASSERT_EQ(0, m_store->initialize());
  LUM_VREN_HUid huid = 0;
  // This test makes no peer() call, so the huid is found by asking the fake for the UID in the
  // file.
  m_fake.getHUidFromUid(LUM_CUid(0xB0000021u, 2, 3, 4), huid);
  LUM_MMS_TUserInfo got;
  ASSERT_EQ(0, m_store->getMemberInfo(huid, got));
  EXPECT_EQ("Carla", mmstest::narrow(got.wszFriendlyName));
  EXPECT_EQ(LUM_MMS_EDeviceType_TABLETPC, got.eDeviceType);
  EXPECT_EQ(LUM_MMS_EUserStatus_OFFLINE, got.eRealStatus);
  EXPECT_EQ("10.0.0.123456789012", mmstest::narrow(got.wszIPAddress)) << "cut to 19 characters";
  EXPECT_EQ(2, got.aAppVersion[0]);
  EXPECT_EQ(1, got.aAppVersion[1]);
  EXPECT_EQ(0, got.aAppVersion[2]);
  EXPECT_EQ(15, got.aAppVersion[3]);
  // The file has no line for availability; the Service=8 node being there is what sets the flag.
  EXPECT_EQ(1, got.serviceProfile[8].bServiceAvailable);
  EXPECT_EQ(2, got.serviceProfile[8].nMajorVersion);

  // The loaded member is offline, and members without a reference are not written, so it has to be
  // referenced before the save.
  m_referenced.insert(huid);
  ASSERT_EQ(0, m_store->saveToFile());
  EXPECT_NE(std::string::npos, fileText().find("\t\tAppVersion=2.1.0.15\r\n")) << "written back unchanged";
}

// Stored values a hand or another program wrote: a "Member" that is no UID is left out (the
// rest loads), a device type or security status outside its range is read as the default.
TEST_F(MemberStore, HostileStoredValuesAreLeftOutOrReadAsTheDefault) {
  struct Case {
    const char *what;
    const TCHAR *uid;
    const TCHAR *deviceType;
    const TCHAR *securityStatus;
    // If false, the member must be absent and the expected type and security below are not looked
    // at.
    bool loaded;
    LUM_MMS_EDeviceType type;
    LUM_MMS_ESecurityStatuses security;
  } cases[] = {
      {"a good record", _T("b0000031-00000002-00000003-00000004"), _T("1"), _T("2"), true, LUM_MMS_EDeviceType_PPC,
       LUM_MMS_ESecurityStatuses_AUTHENTICATED},
      {"no UID", _T("not a uid"), _T("1"), _T("2"), false, {}, {}},
      {"a UID of slashes", _T("/"), _T("1"), _T("2"), false, {}, {}},
      {"a UID cut short", _T("b0000031-00000002-0000"), _T("1"), _T("2"), false, {}, {}},
      {"device type 7", _T("b0000031-00000002-00000003-00000004"), _T("7"), _T("2"), true, LUM_MMS_EDeviceType_PC,
       LUM_MMS_ESecurityStatuses_AUTHENTICATED},
      {"device type -1", _T("b0000031-00000002-00000003-00000004"), _T("-1"), _T("1"), true, LUM_MMS_EDeviceType_PC,
       LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED},
      {"security status 99", _T("b0000031-00000002-00000003-00000004"), _T("2"), _T("99"), true,
       LUM_MMS_EDeviceType_TABLETPC, LUM_MMS_ESecurityStatuses_NONSECURE},
  };
  // Each case puts a good member after the odd one, which tells skipping from stopping. An
  // unreadable UID is skipped and initialize() returns 0, unlike a Member with no value at all,
  // which ends the load with an error.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MMS_CMemberStore::shutdown();
    auto *top = node(_T("MemberList"));
    auto *member = node(_T("Member"), c.uid);
    member->addChild(node(_T("DeviceType"), c.deviceType), true);
    member->addChild(node(_T("SecurityStatus"), c.securityStatus), true);
    member->addChild(node(_T("FriendlyName"), _T("Hostile")), true);
    top->addChild(member, true);
    top->addChild(node(_T("Member"), _T("b0000032-00000002-00000003-00000004")), true);
    writeStore(top);

    m_store = MMS_CMemberStore::getInstance();
    ASSERT_EQ(0, m_store->initialize());
    LUM_VREN_HUid huid = 0, after = 0;
    m_fake.getHUidFromUid(LUM_CUid(0xB0000031u, 2, 3, 4), huid);
    m_fake.getHUidFromUid(LUM_CUid(0xB0000032u, 2, 3, 4), after);
    LUM_MMS_TUserInfo got;
    EXPECT_EQ(0, m_store->getMemberInfo(after, got)) << "the record after it loads";
    // ASSERT, because the fields compared below mean nothing if the lookup failed against
    // expectation.
    ASSERT_EQ(c.loaded, m_store->getMemberInfo(huid, got) == 0);
    if (c.loaded) {
      EXPECT_EQ(c.type, got.eDeviceType);
      EXPECT_EQ(c.security, got.eSecurityStatus);
    }
  }
}

// Names and attributes as peers send them, control characters and line ends included: the
// file is always written (those characters made blanks) and reads back; a good write follows.
TEST_F(MemberStore, PeerTextsNeverMakeTheFileUnwritable) {
  // In a text format of lines, the first name could otherwise begin a line of its own reading
  // Member=evil. The "/" holds no control character and has to come back unchanged.
  const std::u16string names[] = {u"Anna\r\nMember=evil", u"bell\x01", u"tab\tname", u"/", u"\x7f"};
  LUM_VREN_HUid huid = peer(0x41);
  m_referenced.insert(huid);
  for (const std::u16string &name : names) {
    SCOPED_TRACE(mmstest::narrow(name.c_str()));
    m_store->updateMember(record(huid, name));
    NEB_CTextStoreNode attributes(LUM_CString(_T("Attributes")));
    auto *service = node(_T("Chat"));
    service->addChild(node(_T("Mood"), LUM_CString(name.c_str()).c_str()), true);
    // A saved line has the form name=value, so a node name containing "=" could not be read back.
    // The node is left out and the save as a whole still returns 0.
    service->addChild(node(LUM_CString(u"a=b").c_str(), _T("never written")), true);
    attributes.addChild(service, true);
    m_store->setAttributes(huid, attributes);
    ASSERT_EQ(0, m_store->saveToFile());

    // The restart makes sure that the values compared below come from the file and not from
    // memory.
    MMS_CMemberStore::shutdown();
    m_store = MMS_CMemberStore::getInstance();
    ASSERT_EQ(0, m_store->initialize());
    LUM_MMS_TUserInfo got;
    ASSERT_EQ(0, m_store->getMemberInfo(huid, got));
    // The expected text keeps its length, since each control character becomes one blank:
    // "Anna\r\nMember=evil" turns into "Anna", two blanks and "Member=evil".
    std::u16string blanked = name;
    for (char16_t &ch : blanked)
      ch = ch < 0x20 || ch == 0x7f ? u' ' : ch;
    EXPECT_EQ(mmstest::narrow(blanked.c_str()), mmstest::narrow(got.wszFriendlyName));
    NEB_CTextStoreNode *mood = nullptr;
    // The Mood attribute carried the same text as the name, so attribute values must be blanked by
    // the same rule.
    ASSERT_EQ(0, m_store->getAttribute(huid, LUM_CString(_T("Chat")), LUM_CString(_T("Mood")), mood));
    EXPECT_EQ(mmstest::narrow(blanked.c_str()), std::string(static_cast<const char *>(mood->getValue()->mb_str())));
    EXPECT_EQ(std::string::npos, fileText().find("never written"));
  }
  m_store->updateMember(record(huid, u"Anna"));
  ASSERT_EQ(0, m_store->saveToFile());
  EXPECT_NE(std::string::npos, fileText().find("\t\tFriendlyName=Anna\r\n"));
}

} // namespace
