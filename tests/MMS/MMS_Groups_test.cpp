// Groups through the membership service, their files, and the member store's keeping rule
// now that groups and access lists refer to peers.
#include "MmsStoreFiles.h"
#include "MmsTestSupport.h"

#include "LUM_MMS_TACLEntry.h"

namespace {

using mmstest::appData;
using mmstest::readStoreFile;
using mmstest::writeStoreFile;

// Tests groups together with what depends on them: group files, access lists that name groups, and
// the store of known peers. The fixture creates and activates a service over a fake middleware;
// tests change groups through the service interface and then read the files back, or restart the
// service to see what was really saved. Files prepared by hand are written while no service
// exists, because groups are loaded on creation. This id also names the directory of the access
// lists, as in "/ACLs/3/".
const LUM_VREN_EServiceIds kFolders = LUM_VREN_EServiceIds(3);

// The interface takes non-const strings, so the const is cast away. The pointer is valid only as
// long as the string: with a temporary argument that is the end of the calling expression, so the
// result must not be stored.
LPWSTR w(const std::u16string &text) { return const_cast<LPWSTR>(text.c_str()); }

// The text form of a test peer's UID: n = 1 gives "aa000001-00000002-00000003-00000004", 35
// characters that fit the buffer with their terminator. The tests count on the first known peer
// having number 1, the second number 2, and so on.
std::string uidText(unsigned int n) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08x-00000002-00000003-00000004", 0xAA000000u + n);
  return text;
}

class Groups : public mmstest::ServiceTest {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->activate());
  }
  // Replaces the service but keeps the fake middleware, so peer handles taken before a restart can
  // be compared with those read after it. The new service is not activated; loading groups and
  // access lists does not need that.
  void restart() {
    release();
    ASSERT_EQ(S_OK, create());
  }
  std::string groupFile(const std::string &name) { return appData() + "/Groups/" + name + ".grx"; }
  // The caller owns both the array and each string in it, so every name is freed before the array.
  // The count starts at -1, so a call that fails without setting it skips the loop. Tests that
  // expect several names sort them first.
  std::vector<std::string> groups() {
    int count = -1;
    LPWSTR *names = nullptr;
    EXPECT_EQ(S_OK, m_service->listGroups(&count, &names));
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
      result.push_back(com::narrow(names[i]));
      CoTaskMemFree(names[i]);
    }
    CoTaskMemFree(names);
    return result;
  }
  std::vector<unsigned int> members(const std::u16string &name, HRESULT expected = S_OK) {
    int count = 0;
    // Not null on purpose: a failing call has to set the pointer to null itself, or the code below
    // would use this address.
    unsigned int *handles = reinterpret_cast<unsigned int *>(1);
    EXPECT_EQ(expected, m_service->listMembers(w(name), &count, &handles));
    std::vector<unsigned int> result;
    if (handles != nullptr)
      result.assign(handles, handles + count);
    CoTaskMemFree(handles);
    return result;
  }
  // Returns only the group entries of an access list. The names are held inside the records, so
  // one free releases everything.
  std::vector<std::string> aclGroups(const std::u16string &name) {
    int count = 0;
    LUM_MMS_TACLEntry *records = nullptr;
    EXPECT_EQ(S_OK, m_service->getACL(kFolders, w(name), &count, &records));
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
      if (records[i].bIsGroup)
        result.push_back(com::narrow(records[i].szGroupName));
    CoTaskMemFree(records);
    return result;
  }
  // Replaces the whole content of the access list with a single group entry. The copy includes the
  // terminator, and its length is not checked against szGroupName, so the name has to fit.
  HRESULT aclWithGroup(const std::u16string &acl, const std::u16string &groupName) {
    LUM_MMS_TACLEntry entry = {};
    entry.bIsGroup = 1;
    std::memcpy(entry.szGroupName, groupName.c_str(), sizeof(char16_t) * (groupName.size() + 1));
    return m_service->setACLContents(kFolders, w(acl), 1, &entry);
  }
  // A peer that arrived and told who it is.
  LUM_VREN_HUid knownPeer(bool secure = true) {
    testsupport::FakeMiddleware::Peer peer;
    peer.secure = secure;
    LUM_VREN_HUid huid = arrivedPeer(peer);
    // The message carries the peer's details, among them the friendly name "Bert" that a later
    // test finds again after a restart.
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(mmstest::PeerInfo(), 0));
    return huid;
  }
  // The status is written only when the record exists, so callers preset it with -1, which no
  // check expects.
  bool stored(LUM_VREN_HUid huid, int *status = nullptr) {
    LUM_MMS_TUserInfo info;
    if (!storedRecord(huid, info))
      return false;
    if (status != nullptr)
      *status = info.eRealStatus;
    return true;
  }
};

TEST_F(Groups, FileHoldsNameAndMembersAndLoadsBack) {
  LUM_VREN_HUid first = knownPeer(), second = knownPeer();
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Friends")));
  ASSERT_EQ(S_OK, m_service->addMember(w(u"friends"), second));
  ASSERT_EQ(S_OK, m_service->addMember(w(u"Friends"), first));
  // Adding a member twice succeeds but changes nothing: the file lists peer 2 once, in the place
  // of its first addition, and then peer 1.
  ASSERT_EQ(S_OK, m_service->addMember(w(u"Friends"), second));
  EXPECT_EQ("Group=Friends\r\n\tMember=" + uidText(2) + "\r\n\tMember=" + uidText(1) + "\r\n",
            readStoreFile(groupFile("Friends")));
  // The empty name is a valid group name, which leaves a file made of the extension alone.
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"")));
  EXPECT_TRUE(mmstest::exists(appData() + "/Groups/.grx"));

  restart();
  EXPECT_EQ((std::vector<std::string>{"", "Friends"}), [&] {
    auto names = groups();
    std::sort(names.begin(), names.end());
    return names;
  }());
  // The order of addition survives the file, and names are matched without regard to case.
  EXPECT_EQ((std::vector<unsigned int>{second, first}), members(u"FRIENDS"));
  // Removing a handle that is not a member counts as success, while an unknown group gives
  // 0x800404C7 and an empty list.
  EXPECT_EQ(S_OK, m_service->deleteMember(w(u"Friends"), 4711));
  EXPECT_TRUE(members(u"Nobody", HRESULT(0x800404C7)).empty());
}

TEST_F(Groups, NamesWithPathCharactersOrTooLongOrTakenAreRefused) {
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Team")));
  for (const char *bad : {"a/b", "a\\b", "c:d", "x*", "why?", "\"q\"", "<", ">", "p|q"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(HRESULT(0x800404C8), m_service->createGroup(w(com::widen(bad))));
    EXPECT_EQ(HRESULT(0x800404C8), m_service->modifyGroupName(w(u"Team"), w(com::widen(bad))));
  }
  // The extension ".grx" takes 4 characters: 252 + 4 = 256 is one more than the 255 a file name
  // may usually have, while 251 + 4 just fits.
  EXPECT_EQ(HRESULT(0x800404C8), m_service->createGroup(w(com::widen(std::string(252, 'n')))));
  EXPECT_EQ(S_OK, m_service->createGroup(w(com::widen(std::string(251, 'n')))));
  EXPECT_EQ(HRESULT(0x800404C6), m_service->createGroup(w(u"TEAM")));
  // A new name that differs from the old one only in case counts as taken, by the group itself.
  EXPECT_EQ(HRESULT(0x800404C6), m_service->modifyGroupName(w(u"Team"), w(u"team")));
  EXPECT_EQ(HRESULT(0x800404C7), m_service->modifyGroupName(w(u"Nobody"), w(u"Other")));
  EXPECT_EQ(2u, groups().size());
  std::vector<std::string> files;
  // Reads the directory itself to show that none of the refused calls left a file behind. In the
  // sorted list "Team.grx" comes first because capitals sort before small letters.
  for (const auto &entry : std::filesystem::directory_iterator(appData() + "/Groups"))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::string>{"Team.grx", std::string(251, 'n') + ".grx"}), files);
}

TEST_F(Groups, LoadsGroupFilesByTheirFileNames) {
  release();
  writeStoreFile(groupFile("Good"), "Group=Good\r\n\tMember=" + uidText(1) + "\r\n");
  // The file name decides: this group loads as "Renamed", whatever its Group line says.
  writeStoreFile(groupFile("Renamed"), "Group=Old name\r\n\tMember=" + uidText(2) + "\r\n");
  // A Member line without a value makes the whole file unusable, so even its good first member is
  // lost and the group does not appear.
  writeStoreFile(groupFile("NoValue"), "Group=NoValue\r\n\tMember=" + uidText(1) + "\r\n\tMember\r\n");
  // Here the line is well formed and only its value is no UID, so that one member is skipped and
  // the next is kept.
  writeStoreFile(groupFile("NotUid"), "Group=NotUid\r\n\tMember=hello\r\n\tMember=" + uidText(3) + "\r\n");
  // An empty file still stands for a group, one without members.
  writeStoreFile(groupFile("Bare"), "");
  ASSERT_EQ(S_OK, create());
  auto names = groups();
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"Bare", "Good", "NotUid", "Renamed"}), names);
  LUM_VREN_HUid third = 0;
  m_fake.getHUidFromUid(LUM_CUid(LUM_CString(uidText(3).c_str())), third);
  EXPECT_EQ((std::vector<unsigned int>{third}), members(u"NotUid"));
  EXPECT_EQ(1u, members(u"Renamed").size());
  EXPECT_TRUE(members(u"Bare").empty());
}

TEST_F(Groups, MembersWithoutUidAreNotWritten) {
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Team")));
  // No peer has this handle, so there is no UID to write; the call succeeds all the same and the
  // file holds just the group line.
  EXPECT_EQ(S_OK, m_service->addMember(w(u"Team"), 4711));
  EXPECT_EQ("Group=Team\r\n", readStoreFile(groupFile("Team")));
}

TEST_F(Groups, RenameReachesEveryACLAndTheOldFileGoes) {
  LUM_VREN_HUid peer = knownPeer();
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Team")));
  ASSERT_EQ(S_OK, m_service->addMember(w(u"Team"), peer));
  // The entry is written in another case than the group's name, and the rename has to find it
  // nonetheless.
  ASSERT_EQ(S_OK, aclWithGroup(u"One", u"TEAM"));
  ASSERT_EQ(S_OK, aclWithGroup(u"Two", u"Team"));
  ASSERT_EQ(S_OK, m_service->modifyGroupName(w(u"team"), w(u"Crew")));
  EXPECT_FALSE(mmstest::exists(groupFile("Team")));
  EXPECT_EQ((std::vector<unsigned int>{peer}), members(u"Crew"));
  EXPECT_EQ(std::vector<std::string>{"Crew"}, aclGroups(u"One"));
  EXPECT_EQ(std::vector<std::string>{"Crew"}, aclGroups(u"Two"));
  // Loading again shows that the new name reached the files of the group and the access list, not
  // just memory.
  restart();
  EXPECT_EQ(std::vector<std::string>{"Crew"}, groups());
  EXPECT_EQ(std::vector<std::string>{"Crew"}, aclGroups(u"One"));

  // The old file cannot go: the rename is undone, no second group appears.
  mmstest::makeUnremovable(groupFile("Crew"));
  EXPECT_TRUE(FAILED(m_service->modifyGroupName(w(u"Crew"), w(u"Band"))));
  EXPECT_FALSE(mmstest::exists(groupFile("Band")));
  EXPECT_EQ(std::vector<std::string>{"Crew"}, groups());
  EXPECT_EQ(std::vector<std::string>{"Crew"}, aclGroups(u"One"));
}

TEST_F(Groups, DeleteLeavesNoTraceOrKeepsTheGroup) {
  LUM_VREN_HUid peer = knownPeer();
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Team")));
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Stuck")));
  ASSERT_EQ(S_OK, m_service->addMember(w(u"Team"), peer));
  ASSERT_EQ(S_OK, aclWithGroup(u"One", u"Team"));
  m_fake.leave(peer);
  int status = -1;
  // The peer has left, but its group membership keeps the record, now marked offline.
  ASSERT_TRUE(stored(peer, &status));
  EXPECT_EQ(LUM_MMS_EUserStatus_OFFLINE, status);

  ASSERT_EQ(S_OK, m_service->deleteGroup(w(u"TEAM")));
  EXPECT_FALSE(mmstest::exists(groupFile("Team")));
  EXPECT_TRUE(aclGroups(u"One").empty());
  // Deleting the group also removed its entry from the access list, so nothing refers to the
  // offline peer any more and its record goes too.
  EXPECT_FALSE(stored(peer));
  EXPECT_EQ(HRESULT(0x800404C7), m_service->deleteGroup(w(u"Team")));

  mmstest::makeUnremovable(groupFile("Stuck"));
  // If the file cannot be deleted the call fails and the group stays listed, so memory and disk
  // still agree.
  EXPECT_TRUE(FAILED(m_service->deleteGroup(w(u"Stuck"))));
  EXPECT_EQ(std::vector<std::string>{"Stuck"}, groups());
}

// The keeping rule as a whole: a group or a user entry keeps an offline peer, nothing else does.
TEST_F(Groups, ReferencedPeersOutliveTheirConnectionAndARestart) {
  LUM_VREN_HUid grouped = knownPeer(), listed = knownPeer(), loose = knownPeer();
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Team")));
  ASSERT_EQ(S_OK, m_service->addMember(w(u"Team"), grouped));
  // The zeroed entry has bIsGroup at 0, which makes it a user entry for the peer set in hUID.
  LUM_MMS_TACLEntry entry = {};
  entry.hUID = listed;
  ASSERT_EQ(S_OK, m_service->setACLContents(kFolders, w(u"Folder Sharing ACL"), 1, &entry));
  for (LUM_VREN_HUid huid : {grouped, listed, loose})
    m_fake.leave(huid);
  int status = -1;
  ASSERT_TRUE(stored(grouped, &status));
  EXPECT_EQ(LUM_MMS_EUserStatus_OFFLINE, status);
  EXPECT_TRUE(stored(listed));
  EXPECT_FALSE(stored(loose));
  ASSERT_EQ(S_OK, m_service->commitMemberChanges());
  std::string file = readStoreFile(appData() + "/Groups/MemberStore.mbr");
  // The peers were made in order, so grouped, listed and loose have numbers 1, 2 and 3; only the
  // first two may be in the file.
  EXPECT_NE(std::string::npos, file.find("Member=" + uidText(1)));
  EXPECT_NE(std::string::npos, file.find("Member=" + uidText(2)));
  EXPECT_EQ(std::string::npos, file.find("Member=" + uidText(3)));

  restart();
  LUM_MMS_TUserInfo info;
  ASSERT_TRUE(storedRecord(grouped, info));
  EXPECT_EQ(LUM_MMS_EUserStatus_OFFLINE, info.eRealStatus);
  // The peer has not come back since the restart, so its name can only come from the store file.
  EXPECT_EQ("Bert", com::narrow(info.wszFriendlyName));
  EXPECT_TRUE(stored(listed));
  EXPECT_FALSE(stored(loose));
}

TEST_F(Groups, APeerOverAConnectionThatIsNotSecureLeavesItsGroupsAndACLs) {
  testsupport::FakeMiddleware::Peer peer;
  peer.uid = LUM_CUid(0xCC000001u, 2, 3, 4);
  // The peer is known to the middleware but has not arrived yet, so it can be put into the group
  // and the access list before its connection is judged. Unlike in knownPeer(), its secure flag
  // keeps the default.
  LUM_VREN_HUid huid = m_fake.addPeer(peer);
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Team")));
  ASSERT_EQ(S_OK, m_service->addMember(w(u"Team"), huid));
  LUM_MMS_TACLEntry entry = {};
  entry.hUID = huid;
  ASSERT_EQ(S_OK, m_service->setACLContents(kFolders, w(u"Folder Sharing ACL"), 1, &entry));

  m_fake.arrive(huid);
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(mmstest::PeerInfo(), 0));
  EXPECT_TRUE(members(u"Team").empty());
  EXPECT_EQ("Group=Team\r\n", readStoreFile(groupFile("Team")));
  // Only the heading is left: the user entry is gone from the file as well.
  EXPECT_EQ("ACL\r\n", readStoreFile(appData() + "/ACLs/3/Folder Sharing ACL.acx"));
  m_fake.leave(huid);
  // With its references removed, the peer falls under the same rule as any other and is forgotten
  // once it leaves.
  EXPECT_FALSE(stored(huid));
}

// Stored group files and group names with control characters, line ends, bytes that are no
// UTF-8 or names of "/" only: nothing ends the process, what cannot be read is left out, and a
// good group is written and read back afterwards.
TEST_F(Groups, HostileFilesAndNamesNeverStopTheStore) {
  release();
  const std::string member = "b0000051-00000002-00000003-00000004";
  struct Stored {
    const char *file;
    std::string text; // in the store's form; "raw:" first: these bytes as they stand
  } stored[] = {
      {"Control", "Group\r\n\tMember=\x01\x02\x1b\r\n\tMember=" + member + "\r\n"},
      {"Slashes", "Group\r\n\tMember=/\r\n\tMember=//\r\n"},
      {"Raw", std::string("raw:\xFF\xFE" "G" "\0" "r" "\0" "\xB1\xD8" "\r" "\0" "\n" "\0", 16)},
      {"NotUtf8", "raw:Group\r\n\tMember=\xB1\xFF\r\n"},
  };
  for (const Stored &file : stored) {
    std::string path = groupFile(file.file);
    // Asks only whether the text begins with the marker; substr(4) then cuts it off.
    if (file.text.rfind("raw:", 0) == 0) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the service reads it.
      std::ofstream(path, std::ios::binary) << file.text.substr(4);
    } else {
      writeStoreFile(path, file.text);
    }
  }
  ASSERT_EQ(S_OK, create());
  ASSERT_EQ(S_OK, m_service->activate());
  std::vector<std::string> loaded = groups();
  // Only this file is required to load; for the other three it is enough that reading them does no
  // harm.
  EXPECT_NE(loaded.end(), std::find(loaded.begin(), loaded.end(), "Control"));
  EXPECT_EQ(1u, members(u"Control").size()) << "the member that is a UID";

  for (const std::u16string &name : {std::u16string(u"line\r\nend"), std::u16string(u"/"), std::u16string(u"bell\x07"),
                                     std::u16string(u"\xD800")}) {
    SCOPED_TRACE(mmstest::narrow(name.c_str()));
    // The result is ignored on purpose, since a name may be refused or accepted as long as the
    // process goes on.
    m_service->createGroup(w(name));
  }
  ASSERT_EQ(S_OK, m_service->createGroup(w(u"Good")));
  LUM_VREN_HUid huid = knownPeer();
  ASSERT_EQ(S_OK, m_service->addMember(w(u"Good"), huid));
  // The service now loads the good group next to whatever the odd names and files left in the
  // directory.
  restart();
  EXPECT_EQ(std::vector<unsigned int>{huid}, members(u"Good"));
}

} // namespace
