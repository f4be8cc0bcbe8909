// Saved networks: the list of recent networks and its file, the current network and what
// changing it does to the peers' shown status, and the fixed answers to invitations.
#include "MmsTestSupport.h"

#include "LUM_CPreferences.h"

#include <filesystem>
#include <fstream>

using mmstest::hex;
using mmstest::messageOf;
using mmstest::narrow;
using mmstest::PeerInfo;
using mmstest::peerMessage;

namespace {

// Drives saved networks through the service's own calls and checks the list, its file, the notices
// to the sink and what peers are sent. set() names the current network; list(), current() and
// changes() read the results back as plain strings. The list is read when a service starts, so
// release() followed by create() serves as a restart, and a file planted by hand has to be written
// between the two.
class Networks : public mmstest::ServiceTest {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
  }
  // The interface takes a non-const LPWSTR, hence the cast; the string still belongs to the
  // caller.
  HRESULT set(const std::u16string &name) { return m_service->setCurrentNetwork(const_cast<LPWSTR>(name.c_str())); }
  // Both the names and the array holding them are the caller's to free, the names first, since
  // they are reached through the array. For an empty list the pointer is null, which CoTaskMemFree
  // accepts.
  std::vector<std::string> list() {
    int count = -1;
    LPWSTR *names = nullptr;
    EXPECT_EQ(S_OK, m_service->getNetworkList(&count, &names));
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
      result.push_back(narrow(names[i]));
      CoTaskMemFree(names[i]);
    }
    CoTaskMemFree(names);
    return result;
  }
  // Tells a null pointer from an empty name. Having no current network is expected to give the
  // empty name.
  std::string current() {
    LPWSTR name = nullptr;
    EXPECT_EQ(S_OK, m_service->getCurrentNetwork(&name));
    std::string text = name != nullptr ? narrow(name) : "<null>";
    CoTaskMemFree(name);
    return text;
  }
  std::filesystem::path storePath() {
    LUM_CString dataDir;
    LUM_CApp::getInstance()->getAppDataDir(dataDir);
    return std::filesystem::path(static_cast<const char *>(dataDir.mb_str())) / "Networks" / "NetworkStore.mbr";
  }
  std::string fileBytes() {
    std::ifstream in(storePath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Returns a copy taken under the sink's lock, so the caller can compare it without holding the
  // lock.
  std::vector<std::string> changes() {
    std::lock_guard<std::mutex> guard(m_sink->m_lock);
    return m_sink->networkChanges;
  }
};

TEST_F(Networks, LimitsAndAnEmptyList) {
  int value = 0;
  ASSERT_EQ(S_OK, m_service->getMaxNetworks(&value));
  EXPECT_EQ(10, value);
  ASSERT_EQ(S_OK, m_service->getMaxNetworkNameLength(&value));
  EXPECT_EQ(24, value);
  int count = -1;
  // Starts out as a non-null pointer, so the nullptr check below proves that the call writes it
  // even for an empty list. It is not dereferenced.
  LPWSTR *names = reinterpret_cast<LPWSTR *>(&value);
  ASSERT_EQ(S_OK, m_service->getNetworkList(&count, &names));
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, names);
  EXPECT_EQ("", current());
}

// The list as a sequence of calls: recent first, ten kept, letter case ignored, the length
// limit, and the codes of rename and remove.
TEST_F(Networks, MostRecentlyUsedList) {
  // Eleven names go into a list that holds ten, so Net1 falls out and Net11 stands first, down to
  // Net2.
  for (int i = 1; i <= 11; ++i)
    ASSERT_EQ(S_OK, set(mmstest::wide("Net" + std::to_string(i))));
  std::vector<std::string> expected;
  for (int i = 11; i >= 2; --i)
    expected.push_back("Net" + std::to_string(i));
  EXPECT_EQ(expected, list()) << "the first one set is dropped";

  // Net5 is already listed. Setting it in other letters moves the entry to the front and takes the
  // new spelling, and the list stays at ten.
  ASSERT_EQ(S_OK, set(u"NET5"));
  std::vector<std::string> now = list();
  ASSERT_EQ(10u, now.size());
  EXPECT_EQ("NET5", now[0]);
  // Counts both spellings, so an entry added next to the old one would give 2.
  EXPECT_EQ(1, std::count_if(now.begin(), now.end(), [](const std::string &n) { return n == "Net5" || n == "NET5"; }));
  ASSERT_EQ(S_OK, set(u"net5")) << "the same network in other letters changes nothing";
  EXPECT_EQ("NET5", current());
  EXPECT_EQ("NET5", list()[0]);

  // Exactly at the limit and one over it. The longer name is refused with the current network and
  // the list left as they were; the shorter one becomes current and pushes Net2 off the full list.
  const std::u16string name24 = u"abcdefghijklmnopqrstuvwx";
  const std::u16string name25 = name24 + u"y";
  EXPECT_EQ(HRESULT(0x80040006), set(name25));
  EXPECT_EQ("NET5", current());
  EXPECT_EQ(now, list());
  ASSERT_EQ(S_OK, set(name24));
  EXPECT_EQ(narrow(name24.c_str()), current());

  // The rows build on each other: the three refusals must leave Net3 in place, or the last row
  // would have nothing to rename. The clash in the first row is found although net4 differs from
  // Net4 in letter case.
  struct Case {
    const char *what;
    std::u16string oldName, newName;
    HRESULT expected;
  } cases[] = {
      {"to a listed name", u"Net3", u"net4", HRESULT(0x800404EE)},
      {"an unknown name", u"Nowhere", u"Else", HRESULT(0x800404EF)},
      {"to 25 characters", u"Net3", name25, HRESULT(0x80040006)},
      {"to 24 characters", u"Net3", u"Third network renamed 24", S_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, m_service->renameNetwork(const_cast<LPWSTR>(c.oldName.c_str()),
                                                   const_cast<LPWSTR>(c.newName.c_str())));
  }
  std::vector<std::string> renamed = list();
  EXPECT_NE(renamed.end(), std::find(renamed.begin(), renamed.end(), "Third network renamed 24"));
  EXPECT_EQ(renamed.end(), std::find(renamed.begin(), renamed.end(), "Net3"));
  // The rename took the name Net3 off the list, so removing it now gives the same code as renaming
  // an unknown name.
  EXPECT_EQ(HRESULT(0x800404EF), m_service->removeNetwork(const_cast<LPWSTR>(u"Net3")));
  ASSERT_EQ(S_OK, m_service->removeNetwork(const_cast<LPWSTR>(u"Net4")));
  EXPECT_EQ(9u, list().size());
}

// Both calls find the network whatever its letter case. As it is the current one, renaming it
// makes House current and removing it leaves none; each step is announced, the removal with an
// empty name.
TEST_F(Networks, RenamingOrRemovingTheCurrentNetworkFollowsIt) {
  ASSERT_EQ(S_OK, set(u"Home"));
  ASSERT_EQ(S_OK, m_service->renameNetwork(const_cast<LPWSTR>(u"HOME"), const_cast<LPWSTR>(u"House")));
  EXPECT_EQ("House", current());
  ASSERT_EQ(S_OK, m_service->removeNetwork(const_cast<LPWSTR>(u"house")));
  EXPECT_EQ("", current());
  EXPECT_EQ((std::vector<std::string>{"Home", "House", ""}), changes());
  EXPECT_TRUE(list().empty()) << "leaving a network never lists the empty name";
}

TEST_F(Networks, FileIsExactAndKeptOverARestart) {
  ASSERT_EQ(S_OK, set(u"Work"));
  ASSERT_EQ(S_OK, set(u"Home"));
  // UTF-16 little-endian text form: top node, then one entry per name, most recent first.
  std::u16string text = u"Network History\r\n\tNetwork=Home\r\n\tNetwork=Work\r\n";
  std::string expected("\xFF\xFE", 2);
  // Writes each character as low byte, then high byte, so N becomes 0x4E 0x00. The comparison is
  // in hex to make a difference readable in the failure text.
  for (char16_t ch : text) {
    expected += char(ch & 0xFF);
    expected += char(ch >> 8);
  }
  std::string written = fileBytes();
  EXPECT_EQ(hex(std::vector<unsigned char>(expected.begin(), expected.end())),
            hex(std::vector<unsigned char>(written.begin(), written.end())));
  // The file has no entry of its own for the current network. After the restart it is Home, the
  // first and most recent name.
  release();
  ASSERT_EQ(S_OK, create());
  EXPECT_EQ((std::vector<std::string>{"Home", "Work"}), list());
  EXPECT_EQ("Home", current());
}

TEST_F(Networks, AStoredEntryWithoutNameEndsTheListThere) {
  // Ends the service made by SetUp() before the file is planted, so that the next create() is the
  // one that reads it.
  release();
  std::filesystem::create_directories(storePath().parent_path());
  {
    NEB_CTextStore store(true);
    auto *top = new NEB_CTextStoreNode(LUM_CString(_T("Network History")));
    auto *first = new NEB_CTextStoreNode(LUM_CString(_T("Network")));
    first->setValue(LUM_CString(_T("First")));
    top->addChild(first, true);
    // Has the right name but no value. Reading stops here, so Third is lost although it is well
    // formed, and create() still succeeds.
    top->addChild(new NEB_CTextStoreNode(LUM_CString(_T("Network"))), true);
    auto *third = new NEB_CTextStoreNode(LUM_CString(_T("Network")));
    third->setValue(LUM_CString(_T("Third")));
    top->addChild(third, true);
    store.setTopNode(top);
    LUM_CString path(storePath().string().c_str());
    ASSERT_EQ(0, store.saveToFile(path));
  }
  ASSERT_EQ(S_OK, create());
  EXPECT_EQ((std::vector<std::string>{"First"}), list());
}

// A peer of network Work who shows DND to others: its real status shows once this user
// joins Work and hides again when this user moves on.
TEST_F(Networks, ChangingTheNetworkRecomputesShownStatusAndAnnounces) {
  ASSERT_EQ(S_OK, m_service->activate());
  LUM_VREN_HUid huid = arrivedPeer();
  PeerInfo info;
  info.network = "Work";
  info.publicStatus = LUM_MMS_EPublicStatus_DND;
  info.status = LUM_MMS_EUserStatus_ONLINE;
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(info, 0));
  LUM_MMS_TUserInfo record;
  ASSERT_TRUE(storedRecord(huid, record));
  EXPECT_EQ(LUM_MMS_EUserStatus_DND, record.eStatus);
  // Drops what the arrival and the first message caused, so the counts below belong to the change
  // of network alone.
  m_sink->clear();
  m_fake.clearSent();

  // The peer's network is Work; joining it as WORK must match. The shown status is worked out anew
  // without another message from the peer, and the listener hears one update for it.
  ASSERT_EQ(S_OK, set(u"WORK"));
  ASSERT_TRUE(storedRecord(huid, record));
  EXPECT_EQ(LUM_MMS_EUserStatus_ONLINE, record.eStatus);
  auto remote = m_sink->remoteUpdates();
  ASSERT_EQ(1u, remote.size());
  EXPECT_EQ(LUM_MMS_EUserStatus_ONLINE, remote[0].info.eStatus);
  EXPECT_EQ((std::vector<std::string>{"WORK"}), changes());
  auto sent = m_fake.sentTo(huid);
  ASSERT_EQ(1u, sent.size()) << "UPDATE_INFO with the new network";
  LUM_CMessage update = messageOf(sent[0].bytes);
  // The message type is the first value popped.
  EXPECT_EQ(LUM_MMS_CService::MMS_EMsgType_UPDATE_INFO, update.popInt());
  LUM_MMS_TUserInfo local;
  ASSERT_EQ(S_OK, m_service->getUserInfo(&local));
  // The user's own record carries the name as it was typed here, not as the peer spells it.
  EXPECT_EQ("WORK", narrow(local.wszNetworkName));

  m_sink->clear();
  // Leaving the shared network hides the real status again, which is once more one update for this
  // peer.
  ASSERT_EQ(S_OK, set(u"Home"));
  ASSERT_TRUE(storedRecord(huid, record));
  EXPECT_EQ(LUM_MMS_EUserStatus_DND, record.eStatus);
  EXPECT_EQ(1u, m_sink->remoteUpdates().size());
}

// Invitations are answered at once and with fixed replies; nothing else happens.
TEST_F(Networks, InvitationsGetFixedReplies) {
  ASSERT_EQ(S_OK, m_service->activate());
  LUM_VREN_HUid huid = arrivedPeer();
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(PeerInfo(), 0));
  m_fake.clearSent();

  unsigned int invitation = 0;
  // The three calls report success, yet no message leaves the device.
  EXPECT_EQ(S_OK, m_service->inviteToNetwork(huid, const_cast<LPWSTR>(u"Work"), &invitation));
  EXPECT_EQ(S_OK, m_service->controlNetworkInvitation(huid, 1, LUM_MMS_ENetworkCodes_ACCEPT));
  EXPECT_EQ(S_OK, m_service->setNetworkInvitationTimeout(5));
  EXPECT_TRUE(m_fake.sent().empty());

  // Values are read last pushed first, so the int each row pushes last, 4 for an invitation and 5
  // for a reply, is the message type. Bodies that are cut short or hold a value of the wrong kind
  // get no answer, and neither does a reply code of 2.
  struct Case {
    const char *what;
    std::function<void(LUM_CMessage &)> body;
    const char *reply; // empty: none
  } cases[] = {
      {"invitation", [](LUM_CMessage &m) { m.pushCString(LUM_CString(_T("Work"))); m.pushUnsigned(77); m.pushInt(4); },
       "054d000000750005000000" "69"},
      {"refusing reply", [](LUM_CMessage &m) { m.pushByte(1); m.pushUnsigned(78); m.pushByte(0); m.pushInt(5); },
       "034e000000750005000000" "69"},
      {"other reply code", [](LUM_CMessage &m) { m.pushByte(2); m.pushUnsigned(79); m.pushByte(0); m.pushInt(5); }, ""},
      {"invitation without handle", [](LUM_CMessage &m) { m.pushInt(4); }, ""},
      {"reply cut short", [](LUM_CMessage &m) { m.pushUnsigned(80); m.pushByte(0); m.pushInt(5); }, ""},
      {"reply with a wrong tag", [](LUM_CMessage &m) { m.pushByte(1); m.pushInt(81); m.pushByte(0); m.pushInt(5); }, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_fake.clearSent();
    LUM_CMessage message;
    c.body(message);
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, message);
    auto sent = m_fake.sentTo(huid);
    if (std::string(c.reply).empty()) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(1u, sent.size());
      EXPECT_EQ(c.reply, hex(sent[0].bytes));
    }
  }
  // Being invited does not switch the current network.
  EXPECT_TRUE(changes().empty());
}

} // namespace
