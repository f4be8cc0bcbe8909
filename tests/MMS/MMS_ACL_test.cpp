// Access lists through the membership service: their files, what loads from stored files,
// names that cannot name a file, and who is admitted.
#include "MmsStoreFiles.h"
#include "MmsTestSupport.h"

#include "LUM_MMS_TACLEntry.h"
#include "MMS_CACLManager.h"

namespace {

using mmstest::appData;
using mmstest::readStoreFile;
using mmstest::writeStoreFile;

// The numeric value of a service is also its folder name under ACLs, so lists of this one are
// stored in ACLs/3 and those of kCalendar in ACLs/14.
const LUM_VREN_EServiceIds kFolders = LUM_VREN_EServiceIds(3);
const LUM_VREN_EServiceIds kCalendar = LUM_VREN_EServiceIds(14);
// The UID text that stands in a file for LUM_VREN_HUID_LOCAL. Loading it gives that handle back,
// which entriesOf() prints as u4294967295.
const char kLocalUid[] = "11111111-22222222-33333333-44444444";

// The service takes non-const strings, hence the cast. The pointer belongs to the argument: with a
// literal, the temporary string lives until the end of the full expression, long enough for the
// call but not for storing the pointer.
LPWSTR w(const std::u16string &text) { return const_cast<LPWSTR>(text.c_str()); }

// Zero initialisation leaves bIsGroup at 0, which marks the entry as a user, and the group name
// empty.
LUM_MMS_TACLEntry user(unsigned int huid) {
  LUM_MMS_TACLEntry entry = {};
  entry.hUID = huid;
  return entry;
}

LUM_MMS_TACLEntry group(const std::string &name) {
  LUM_MMS_TACLEntry entry = {};
  entry.bIsGroup = 1;
  std::u16string wide = com::widen(name);
  // Copies the terminator along with short names: "Friends" takes 8 units. For a name of 300 units
  // the copy stops at 257, and the next statement turns the last of them into the terminator,
  // leaving 256.
  std::memcpy(entry.szGroupName, wide.c_str(), sizeof(char16_t) * (std::min<size_t>(wide.size(), 256) + 1));
  entry.szGroupName[256] = 0;
  return entry;
}

// Builds the UID the tests expect for the n-th arrived peer: 1 gives
// "aa000001-00000002-00000003-00000004". That is 35 characters plus the terminator, so 40 suffice.
std::string uidText(unsigned int n) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08x-00000002-00000003-00000004", 0xAA000000u + n);
  return text;
}

// Starts the service for each test and wraps its list calls in plain C++ values. Lists are loaded
// from disk when the service is created, so a test that plants files calls release(), writes them
// and then calls create(); restart() does the same without new files, to show that a list survives
// on disk.
class ACL : public mmstest::ServiceTest {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
  }
  void restart() {
    release();
    ASSERT_EQ(S_OK, create());
  }
  std::string aclFile(int service, const std::string &name) {
    return appData() + "/ACLs/" + std::to_string(service) + "/" + name + ".acx";
  }
  // Takes the entries by value because the service wants a writable pointer. An empty list is
  // passed as count 0 with a null pointer.
  HRESULT set(LUM_VREN_EServiceIds service, const std::u16string &name, std::vector<LUM_MMS_TACLEntry> entries) {
    return m_service->setACLContents(service, w(name), int(entries.size()), entries.empty() ? nullptr : entries.data());
  }
  // "u<handle>" or "g<name>" per entry.
  std::vector<std::string> entriesOf(LUM_VREN_EServiceIds service, const std::u16string &name, HRESULT *hr = nullptr) {
    // With -1 and null as starting values, a call that fails without setting them leads to no loop
    // pass and a harmless CoTaskMemFree(nullptr).
    int count = -1;
    LUM_MMS_TACLEntry *records = nullptr;
    HRESULT result = m_service->getACL(service, w(name), &count, &records);
    if (hr != nullptr)
      *hr = result;
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i)
      entries.push_back(records[i].bIsGroup ? "g" + com::narrow(records[i].szGroupName)
                                            : "u" + std::to_string(records[i].hUID));
    // The caller owns the records, which come as one block. The names are already copied into
    // entries, so nothing points into it afterwards.
    CoTaskMemFree(records);
    return entries;
  }
  char admitted(LUM_VREN_EServiceIds service, const std::u16string &name, unsigned int huid, HRESULT expected) {
    // 7 is neither of the expected answers, so a call that leaves the flag unset fails the
    // comparison with 0 as well as with 1.
    char flag = 7;
    EXPECT_EQ(expected, m_service->checkUserInACL(service, w(name), huid, &flag));
    return flag;
  }
  // Asks the fake for the handle behind a UID, for handles that are not known in advance.
  LUM_VREN_HUid handleOf(const std::string &uid) {
    LUM_VREN_HUid huid = 0;
    m_fake.getHUidFromUid(LUM_CUid(LUM_CString(uid.c_str())), huid);
    return huid;
  }
};

TEST_F(ACL, FileHoldsUsersAndGroupsInOrderAndLoadsBack) {
  LUM_VREN_HUid peer = arrivedPeer();
  ASSERT_EQ(S_OK, set(kFolders, u"Folder Sharing ACL", {user(peer), user(LUM_VREN_HUID_LOCAL), group("Friends")}));
  EXPECT_EQ("ACL\r\n\tUID=" + uidText(1) + "\r\n\tUID=" + kLocalUid + "\r\n\tGroup=Friends\r\n",
            readStoreFile(aclFile(3, "Folder Sharing ACL")));
  // A list without entries still gets a file, holding just the top line. That is what tells it
  // apart from no list after a restart.
  ASSERT_EQ(S_OK, m_service->createACL(kCalendar, w(u"Calendar Sharing ACL"), 0, nullptr));
  EXPECT_EQ("ACL\r\n", readStoreFile(aclFile(14, "Calendar Sharing ACL")));

  restart();
  std::vector<std::string> expected = {"u" + std::to_string(peer), "u4294967295", "gFriends"};
  // The name is given in lower case on purpose: lists are found regardless of case.
  EXPECT_EQ(expected, entriesOf(kFolders, u"folder sharing acl"));
  // Starts as a failure so that S_OK has to come from the call. The empty result alone could not
  // tell an empty list from a missing one.
  HRESULT hr = E_FAIL;
  EXPECT_TRUE(entriesOf(kCalendar, u"Calendar Sharing ACL", &hr).empty());
  EXPECT_EQ(S_OK, hr);
  char exists = 0;
  EXPECT_EQ(S_OK, m_service->doesACLExist(kCalendar, w(u"Calendar Sharing ACL"), &exists));
  EXPECT_EQ(1, exists);
  // The same name under another service is a different list, so this one must not be found.
  EXPECT_EQ(S_OK, m_service->doesACLExist(kFolders, w(u"Calendar Sharing ACL"), &exists));
  EXPECT_EQ(0, exists);
  entriesOf(kFolders, u"Nothing", &hr);
  EXPECT_EQ(HRESULT(0x80040500), hr);
}

// Stored files as the next start finds them.
TEST_F(ACL, LoadsWhatItCanFromStoredFiles) {
  release();
  std::string stranger = "0badcafe-00000001-00000002-00000003";
  // One stored file and what should become of it. "u*" stands for the stranger's handle, which is
  // known only after the service has loaded the files. In "Repeated", five entries become three:
  // the second UID and "TEAM" are dropped, and the first spelling and position stay.
  struct Case {
    std::string folder, name, text;
    std::vector<std::string> entries; // empty with loads false: left out
    bool loads;
  } cases[] = {
      {"0", "Zero", "ACL\r\n\tGroup=A\r\n", {}, false},
      {"files", "Word", "ACL\r\n\tGroup=A\r\n", {}, false},
      {"14", "Local", std::string("ACL\r\n\tUID=") + kLocalUid + "\r\n", {"u4294967295"}, true},
      {"14", "Stranger", "ACL\r\n\tUID=" + stranger + "\r\n\tOther=x\r\n", {"u*"}, true},
      {"14", "Repeated",
       "ACL\r\n\tUID=" + stranger + "\r\n\tGroup=Team\r\n\tUID=" + stranger + "\r\n\tGroup=TEAM\r\n\tGroup=B\r\n",
       {"u*", "gTeam", "gB"}, true},
      {"14", "Empty", "ACL\r\n", {}, true},
      {"14", "NoValue", "ACL\r\n\tUID\r\n", {}, false},
      {"14", "NoTop", "", {}, false},
      {"14", "NotUid", "ACL\r\n\tUID=hello\r\n", {}, false},
      {"14", "ControlUid", "ACL\r\n\tUID=\x01\x1b[0m\r\n", {}, false},
      {"14", "SlashUid", "ACL\r\n\tUID=/\r\n", {}, false},
      {"14", "ControlGroup", "ACL\r\n\tGroup=Te\x07am\r\n\tGroup=/\r\n", {"gTe\x07am", "g/"}, true},
  };
  for (const Case &c : cases)
    writeStoreFile(appData() + "/ACLs/" + c.folder + "/" + c.name + ".acx", c.text);
  ASSERT_EQ(S_OK, create());
  // No peer with this UID has arrived, yet its entry must load, so the handle is looked up after
  // create() and put in place of "u*" below.
  std::string strangerHandle = "u" + std::to_string(handleOf(stranger));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder + "/" + c.name);
    // The folder "files" is no service number, so its list is looked for under 14, where it must
    // not turn up either.
    LUM_VREN_EServiceIds service = LUM_VREN_EServiceIds(c.folder == "0" ? 0 : 14);
    char exists = 0;
    m_service->doesACLExist(service, w(com::widen(c.name)), &exists);
    EXPECT_EQ(c.loads, exists != 0);
    std::vector<std::string> expected = c.entries;
    for (std::string &entry : expected)
      if (entry == "u*")
        entry = strangerHandle;
    if (c.loads) {
      EXPECT_EQ(expected, entriesOf(service, com::widen(c.name)));
    }
  }
  // What the loader says of the two broken files.
  EXPECT_EQ(MMS_ACL_ERR_BAD_FILE,
            MMS_CACLManager::getInstance()->loadFile(kFolders, LUM_CString((appData() + "/ACLs/14/NoTop.acx").c_str())));
  // The service itself started with S_OK despite these files, so the loader is called directly to
  // see its error code.
  EXPECT_EQ(MMS_ACL_ERR_BAD_FILE,
            MMS_CACLManager::getInstance()->loadFile(kFolders, LUM_CString((appData() + "/ACLs/14/NoValue.acx").c_str())));
}

// Users are compared by handle and groups without regard to case, keeping the first of each. The
// second look, after restart(), shows that the file holds the reduced list too.
TEST_F(ACL, RepeatedUsersAndGroupsAreStoredOnce) {
  LUM_VREN_HUid peer = arrivedPeer();
  ASSERT_EQ(S_OK, set(kFolders, u"Twice", {user(peer), group("Team"), user(peer), group("team"), group("B")}));
  std::vector<std::string> expected = {"u" + std::to_string(peer), "gTeam", "gB"};
  EXPECT_EQ(expected, entriesOf(kFolders, u"Twice"));
  restart();
  EXPECT_EQ(expected, entriesOf(kFolders, u"Twice"));
}

TEST_F(ACL, NamesThatCannotNameAFileAreRefused) {
  // The limit counts UTF-8 bytes of the whole file name. One more letter makes 252 + 4 = 256 and
  // is refused; the accented name has just 126 characters but also comes to 256 bytes.
  std::string longest(251, 'a'); // with ".acx": 255 bytes
  std::string accented;
  for (int i = 0; i < 126; ++i)
    accented += "\xC3\xA9"; // 252 bytes
  for (const std::string &name : {std::string("a/b"), std::string("a\\b"), std::string("c:d"), std::string("*"),
                                   std::string("?"), std::string("\"q\""), std::string("<"), std::string(">"),
                                   std::string("|"), std::string("tab\there"), std::string("line\nend"),
                                   std::string("."), std::string(".."), longest + "b", accented}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(E_INVALIDARG, set(kFolders, com::widen(name), {}));
    char exists = 1;
    m_service->doesACLExist(kFolders, w(com::widen(name)), &exists);
    EXPECT_EQ(0, exists);
  }
  // After the refusals not even the folder of the service exists, so the name has to be checked
  // before anything is created on disk.
  EXPECT_FALSE(mmstest::exists(appData() + "/ACLs/3"));
  EXPECT_FALSE(mmstest::exists(appData() + "/ACLs/b"));
  EXPECT_EQ(S_OK, set(kFolders, com::widen(longest), {}));
  EXPECT_TRUE(mmstest::exists(aclFile(3, longest)));
  // Three dots are an ordinary file name, unlike "." and "..", which name directories.
  EXPECT_EQ(S_OK, set(kFolders, u"...", {}));
}

TEST_F(ACL, AdmitsOnlineUsersListedDirectlyOrThroughAGroup) {
  ASSERT_EQ(S_OK, m_service->activate());
  LUM_VREN_HUid listed = arrivedPeer(), grouped = arrivedPeer(), other = arrivedPeer();
  // All three peers send the same message, so what separates them below is how the list refers to
  // them.
  for (LUM_VREN_HUid huid : {listed, grouped, other})
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(mmstest::PeerInfo(), 0));
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Team")));
  ASSERT_EQ(S_OK, m_service->addMember(w(u"Team"), grouped));
  // "TEAM" must match the group "Team" despite its case. "Gone" names no existing group; it must
  // neither make saving fail nor admit anyone.
  ASSERT_EQ(S_OK, set(kFolders, u"Folder Sharing ACL", {user(listed), group("TEAM"), group("Gone")}));

  EXPECT_EQ(1, admitted(kFolders, u"Folder Sharing ACL", listed, S_OK));
  EXPECT_EQ(1, admitted(kFolders, u"Folder Sharing ACL", grouped, S_OK));
  EXPECT_EQ(0, admitted(kFolders, u"Folder Sharing ACL", other, S_OK));
  EXPECT_EQ(0, admitted(kFolders, u"Missing", listed, HRESULT(0x80040500)));
  // An unknown handle gives a different error than a missing list, and the flag is 0 in both
  // cases.
  EXPECT_EQ(0, admitted(kFolders, u"Folder Sharing ACL", 4711, HRESULT(0x800404D9)));

  // Offline but kept by the group: still listed, never admitted.
  m_fake.leave(grouped);
  // S_OK with flag 0: the user is still known, so this is a refusal and not an error.
  EXPECT_EQ(0, admitted(kFolders, u"Folder Sharing ACL", grouped, S_OK));
  int groups = 0, lists = 0;
  LPWSTR *groupNames = nullptr, *listNames = nullptr;
  ASSERT_EQ(S_OK, m_service->getGroupsAndACLs(grouped, &groups, &groupNames, &lists, &listNames));
  // ASSERT, because the code below reads and frees element 0 of both arrays.
  ASSERT_EQ(1, groups);
  ASSERT_EQ(1, lists);
  EXPECT_EQ("Team", com::narrow(groupNames[0]));
  EXPECT_EQ("Folder Sharing ACL", com::narrow(listNames[0]));
  // Each name is its own allocation, so the names are freed before the arrays that hold their
  // pointers.
  CoTaskMemFree(groupNames[0]);
  CoTaskMemFree(listNames[0]);
  CoTaskMemFree(groupNames);
  CoTaskMemFree(listNames);
  // The pointers still hold the freed addresses from the first call, so the null checks below show
  // that the service resets them when there is nothing to return.
  ASSERT_EQ(S_OK, m_service->getGroupsAndACLs(other, &groups, &groupNames, &lists, &listNames));
  EXPECT_EQ(0, groups);
  EXPECT_EQ(0, lists);
  EXPECT_EQ(nullptr, groupNames);
  EXPECT_EQ(nullptr, listNames);
}

TEST_F(ACL, LongGroupNamesComeBackCutTo256) {
  release();
  // The name goes in through a file because group() would already cut it to 256. The record
  // returned has room for 256 units and the terminator.
  std::string name(300, 'g');
  writeStoreFile(aclFile(14, "Long"), "ACL\r\n\tGroup=" + name + "\r\n");
  ASSERT_EQ(S_OK, create());
  std::vector<std::string> expected = {"g" + name.substr(0, 256)};
  EXPECT_EQ(expected, entriesOf(kCalendar, u"Long"));
}

TEST_F(ACL, SavingAHandleWithoutUidFailsAndWritesNothing) {
  // Files store UIDs, not handles, so a handle without a UID cannot be saved. The failed call must
  // leave neither a list in memory nor a file.
  EXPECT_EQ(HRESULT(0x80040282), set(kFolders, u"Unknown", {user(4711)}));
  char exists = 1;
  m_service->doesACLExist(kFolders, w(u"Unknown"), &exists);
  EXPECT_EQ(0, exists);
  EXPECT_FALSE(mmstest::exists(aclFile(3, "Unknown")));
  LUM_VREN_HUid peer = arrivedPeer();
  ASSERT_EQ(S_OK, set(kFolders, u"Known", {user(peer)}));
  std::string before = readStoreFile(aclFile(3, "Known"));
  // Replacing an existing list must fail as a whole: the file stays byte for byte the same and the
  // old entry is still returned.
  EXPECT_EQ(HRESULT(0x80040282), set(kFolders, u"Known", {user(4711)}));
  EXPECT_EQ(before, readStoreFile(aclFile(3, "Known")));
  // the list as the service answers it stays the stored one
  EXPECT_EQ(std::vector<std::string>{"u" + std::to_string(peer)}, entriesOf(kFolders, u"Known"));
}

TEST_F(ACL, DeleteRemovesTheFileOrKeepsTheList) {
  ASSERT_EQ(S_OK, set(kFolders, u"Doomed", {}));
  ASSERT_EQ(S_OK, set(kFolders, u"Stuck", {}));
  // Deleting ignores case as well: "DOOMED" has to remove Doomed.acx.
  EXPECT_EQ(S_OK, m_service->deleteACL(kFolders, w(u"DOOMED")));
  EXPECT_FALSE(mmstest::exists(aclFile(3, "Doomed")));
  EXPECT_EQ(HRESULT(0x80040500), m_service->deleteACL(kFolders, w(u"Doomed")));

  mmstest::makeUnremovable(aclFile(3, "Stuck"));
  // Checks for failure in general, not for one code. The list must stay known, otherwise it would
  // vanish now and come back from its file at the next start.
  EXPECT_TRUE(FAILED(m_service->deleteACL(kFolders, w(u"Stuck"))));
  char exists = 0;
  m_service->doesACLExist(kFolders, w(u"Stuck"), &exists);
  EXPECT_EQ(1, exists);
}

} // namespace
