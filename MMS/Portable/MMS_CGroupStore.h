// The user's groups of peers: each group has a name and an ordered list of members (peer
// handles). Each group is one file "Groups/<name>.grx" below the application data folder,
// written at once after every change; an access list naming a group admits its members.
//
// One store per process. It has no lock of its own: every caller holds the membership
// service's object lock.
#pragma once

#include "LUM_CString.h"
#include "LUM_VREN_Defs.h"

#include <vector>

// Failure codes of the store; the interface methods return code | 0x80040000.
enum {
  MMS_GROUP_ERR_MEMBER_NO_VALUE = 1221, // a group file has a member without a value
  MMS_GROUP_ERR_EXISTS = 1222,          // a group of that name exists (any case)
  MMS_GROUP_ERR_NO_GROUP = 1223,        // no group of that name
  MMS_GROUP_ERR_BAD_NAME = 1224         // the name cannot be a group's name
};

class MMS_CGroupStore {
public:
  static MMS_CGroupStore *getInstance();
  static void destroy();
  // None of / \ : * ? " < > | and a file name of at most 255 bytes.
  static bool isValidGroupName(const LUM_CString &name);
  // Whether name + extension fits a file name (255 bytes) of the file system.
  static bool fitsFileName(const LUM_CString &name, const TCHAR *extension);
  // A store file's name without its extension (".grx" gives the empty name).
  static LUM_CString nameOfFile(const LUM_CString &fileName);

  // Creates the groups folder, or loads its group files.
  int initialize();
  // Loads one group file and adds the group: 0, or why it was left out.
  int loadFile(const LUM_CString &path);

  int createGroup(const LUM_CString &name);
  int deleteGroup(const LUM_CString &name);
  int addMember(const LUM_CString &name, LUM_VREN_HUid huid);
  int deleteMember(const LUM_CString &name, LUM_VREN_HUid huid);
  int modifyGroupName(const LUM_CString &oldName, const LUM_CString &newName);
  void listGroups(std::vector<LUM_CString> &names) const;
  int listMembers(const LUM_CString &name, std::vector<LUM_VREN_HUid> &members) const;
  int isMember(LUM_VREN_HUid huid, const LUM_CString &name, bool &member) const;
  bool isUserInAnyGroup(LUM_VREN_HUid huid) const;
  void getGroupsOfUser(LUM_VREN_HUid huid, std::vector<LUM_CString> &names) const;
  void removeUserFromAllGroups(LUM_VREN_HUid huid);

private:
  struct Group {
    LUM_CString name;
    std::vector<LUM_VREN_HUid> members;
    bool hasMember(LUM_VREN_HUid huid) const;
  };

  MMS_CGroupStore() = default;
  Group *find(const LUM_CString &name);
  const Group *find(const LUM_CString &name) const;
  LUM_CString fileOf(const LUM_CString &name) const;
  int save(const Group &group) const;
  int removeFileOf(const LUM_CString &name) const;

  std::vector<Group> m_groups;
  LUM_CString m_cFolder;
};
