// The access lists the membership service keeps for the device's services. A list belongs to
// one service (its id) and has a name; it admits users (by peer handle) and groups (by name).
// Each list is one file "ACLs/<service id>/<name>.acx" below the application data folder,
// written at once after every change.
//
// One manager per process. It has no lock of its own: every caller holds the membership
// service's object lock.
#pragma once

#include "LUM_CString.h"
#include "LUM_VREN_Defs.h"

#include <vector>

// Failure codes of the manager; the interface methods return code | 0x80040000.
enum {
  MMS_ACL_ERR_NO_ACL = 1280,        // no list with that service id and name
  MMS_ACL_ERR_USER_PRESENT = 1282,  // the user is already in the list
  MMS_ACL_ERR_GROUP_PRESENT = 1283, // the group is already in the list
  MMS_ACL_ERR_BAD_FILE = 1284,      // a list file without its top node, or an entry without name or value
  MMS_ACL_ERR_NO_GROUP = 1285,      // the group is not in the list
  MMS_ACL_ERR_NO_USER = 1286,       // the user is not in the list
  MMS_ACL_ERR_BAD_NAME = 1287       // a list name that cannot name its file
};

class MMS_CACLManager {
public:
  struct Entry {
    bool isGroup = false;
    LUM_VREN_HUid huid = LUM_VREN_HUID_NONE; // 0xFFFFFFFF: this device
    LUM_CString group;
  };
  struct Id {
    LUM_VREN_EServiceIds serviceId;
    LUM_CString name;
  };

  static MMS_CACLManager *getInstance();
  static void destroy();
  // A list name must be usable as a file name: no character a path gives meaning to or a
  // control character, not "." or "..", and its file name at most 255 bytes.
  static bool isValidName(const LUM_CString &name);

  // Creates the base folder and loads every list file below it.
  int initialize();
  // Loads one list file and adds the list: 0, or why it was left out.
  int loadFile(LUM_VREN_EServiceIds serviceId, const LUM_CString &path);

  // Creates or replaces a list, then saves it. A user or group given twice is kept once.
  int setACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, const std::vector<Entry> &entries);
  int getACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, std::vector<Entry> &entries) const;
  int checkUserInACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, LUM_VREN_HUid huid, bool &admitted) const;
  bool doesACLExist(LUM_VREN_EServiceIds serviceId, const LUM_CString &name) const;
  int deleteACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name);
  int clearACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name);
  int addUserToACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, LUM_VREN_HUid huid);
  int removeUserFromACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, LUM_VREN_HUid huid);
  int addGroupToACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, const LUM_CString &group);
  int removeGroupFromACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, const LUM_CString &group);

  void listACLs(std::vector<Id> &lists) const;
  void getACLsOfUser(LUM_VREN_HUid huid, std::vector<Id> &lists) const;
  // User entries only: a group entry keeps nobody in the member store.
  bool isUserInAnyACL(LUM_VREN_HUid huid) const;
  void removeUserFromAllACLs(LUM_VREN_HUid huid);
  void removeGroupFromAllACLs(const LUM_CString &group);
  void renameGroupInAllACLs(const LUM_CString &oldName, const LUM_CString &newName);

private:
  struct CACL {
    LUM_VREN_EServiceIds m_eServiceID = LUM_VREN_EServiceIds_NULL;
    LUM_CString name;
    std::vector<Entry> entries;

    int findUser(LUM_VREN_HUid huid) const;
    int findGroup(const LUM_CString &group) const;
    bool admits(LUM_VREN_HUid huid) const;
  };

  MMS_CACLManager() = default;
  CACL *find(LUM_VREN_EServiceIds serviceId, const LUM_CString &name);
  const CACL *find(LUM_VREN_EServiceIds serviceId, const LUM_CString &name) const;
  LUM_CString folderOf(LUM_VREN_EServiceIds serviceId) const;
  LUM_CString fileOf(const CACL &acl) const;
  int saveToDisk(const CACL &acl) const;
  void loadFolder(LUM_VREN_EServiceIds serviceId, const LUM_CString &folder);

  std::vector<CACL> m_acls;
  LUM_CString m_cBaseDir;
};
