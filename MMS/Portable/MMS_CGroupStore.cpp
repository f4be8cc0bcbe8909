/*
 * Keeps named groups of peer handles in memory and mirrors each to one text file in the Groups
 * folder. Loading turns stored UIDs into handles through the middleware and saving turns them
 * back, so the files hold UIDs, not handles. Changes are made in memory and then saved, except
 * deletion, which removes the file first. Dropping a member or a group also asks the member store
 * to let go of unreferenced peers, and deleting or renaming a group is carried into the access
 * lists. No lock is taken here.
 */
#include "MMS_CGroupStore.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_CUid.h"
#include "MMS_CACLManager.h"
#include "MMS_CMemberStore.h"
#include "NEB_CTextStore.h"
#include "VREN_IMiddleware.h"

#include <cstring>

namespace {
const TCHAR kFile[] = _T("MMS/Portable/MMS_CGroupStore");
const TCHAR kClass[] = _T("MMS_CGroupStore");

MMS_CGroupStore *s_instance = nullptr;

void reportGroupStoreFailure(const TCHAR *method, int code, const LUM_CString &text) {
  LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, method, code, 0, text, 0);
}

// Names match without regard to case, so "Staff" and "staff" are one group.
bool sameName(const LUM_CString &a, const LUM_CString &b) { return a.stricmp(b) == 0; }

NEB_CTextStoreNode *valueNode(const TCHAR *name, const LUM_CString &value) {
  auto *node = new NEB_CTextStoreNode(LUM_CString(name));
  node->setValue(value);
  return node;
}
} // namespace

MMS_CGroupStore *MMS_CGroupStore::getInstance() {
  if (s_instance == nullptr)
    s_instance = new MMS_CGroupStore();
  return s_instance;
}

// A later getInstance makes a new, empty store that needs initialize again.
void MMS_CGroupStore::destroy() {
  delete s_instance;
  s_instance = nullptr;
}

// The limit counts bytes of the converted name, not characters: ".grx" takes 4, which leaves 251
// for the name.
bool MMS_CGroupStore::fitsFileName(const LUM_CString &name, const TCHAR *extension) {
  LUM_CString fileName = name + extension;
  return std::strlen(static_cast<const char *>(fileName.mb_str())) <= 255;
}

// The empty name passes; its file is just ".grx".
bool MMS_CGroupStore::isValidGroupName(const LUM_CString &name) {
  return name.strpbrk(_T("/\\:*?\"<>|")) < 0 && fitsFileName(name, _T(".grx"));
}

// The file name without its extension; ".grx" is the file of the group without a name.
LUM_CString MMS_CGroupStore::nameOfFile(const LUM_CString &fileName) {
  // Cuts at the last dot, so "a.b.grx" gives "a.b".
  int dot = fileName.strrchr(_T('.'));
  return dot < 0 ? fileName : fileName.leftString(dot);
}

bool MMS_CGroupStore::Group::hasMember(LUM_VREN_HUid huid) const {
  for (LUM_VREN_HUid member : members)
    if (member == huid)
      return true;
  return false;
}

MMS_CGroupStore::Group *MMS_CGroupStore::find(const LUM_CString &name) {
  // The result points into m_groups and is good only until a group is added or erased.
  for (Group &group : m_groups)
    if (sameName(group.name, name))
      return &group;
  return nullptr;
}

const MMS_CGroupStore::Group *MMS_CGroupStore::find(const LUM_CString &name) const {
  // The other find only reads, so the cast lets both share one search.
  return const_cast<MMS_CGroupStore *>(this)->find(name);
}

LUM_CString MMS_CGroupStore::fileOf(const LUM_CString &name) const { return m_cFolder + _T("/") + name + _T(".grx"); }

int MMS_CGroupStore::initialize() {
  LUM_CString dataDir;
  LUM_CApp::getInstance()->getAppDataDir(dataDir);
  m_cFolder = dataDir + _T("/Groups");
  // Nonzero means the folder is not there. A new folder has no files to load, and a failure to
  // make it is reported while initialize still returns 0.
  if (LUM_CDir::testPathExists(m_cFolder) != 0) {
    int result = LUM_CDir::makeDir(m_cFolder);
    if (result != 0)
      reportGroupStoreFailure(_T("initialize"), result, LUM_CString(_T("cannot create directory for groups")));
    return 0;
  }
  LUM_CDir dir;
  LUM_SDirFileAttributes entry;
  bool found = false;
  dir.findFirst(m_cFolder + _T("/*.grx"), entry, found);
  for (; found; dir.findNext(entry, found)) {
    if (entry.m_bDirectory)
      continue;
    int result = loadFile(m_cFolder + _T("/") + entry.m_name);
    // A file that fails is reported and the loop goes on with the next.
    if (result != 0)
      reportGroupStoreFailure(_T("initialize"), result, LUM_CString(_T("failed to load group file: ")) + entry.m_name);
  }
  dir.findClose();
  return 0;
}

// The group's name is its file's: a file renamed by hand loads under its new name. A member
// that is no UID is left out and reported; the rest of the group loads.
int MMS_CGroupStore::loadFile(const LUM_CString &path) {
  Group group;
  group.name = nameOfFile(path.getFileName());
  // Of two files whose names differ only in case, the first one found is kept.
  if (find(group.name) != nullptr)
    return MMS_GROUP_ERR_EXISTS;
  NEB_CTextStore store(true);
  int result = store.loadFromFile(path);
  if (result != 0)
    return result;
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  // A file without a top node loads as an empty group.
  if (NEB_CTextStoreNode *top = store.getTopNode()) {
    for (NEB_CTextStoreNode *child = top->getFirstChild(); child != nullptr; child = top->getNextChild()) {
      const LUM_CString *value = child->getValue();
      // An entry without a value rejects the whole file, since the group joins m_groups only at
      // the end.
      if (value == nullptr)
        return MMS_GROUP_ERR_MEMBER_NO_VALUE;
      LUM_CUid uid;
      LUM_VREN_HUid huid = LUM_VREN_HUID_NONE;
      result = uid.assignFrom(*value);
      if (result == 0)
        result = middleware->getHUidFromUid(uid, huid);
      if (result != 0) {
        reportGroupStoreFailure(_T("loadFile"), result, LUM_CString(_T("group member that is no UID left out: ")) + path);
        continue;
      }
      group.members.push_back(huid);
    }
  }
  m_groups.push_back(group);
  return 0;
}

// A member the middleware cannot name is left out of the file (and reported): written as an
// empty or wrong UID, it would stop the group loading or load as somebody else.
int MMS_CGroupStore::save(const Group &group) const {
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  NEB_CTextStore store(true);
  NEB_CTextStoreNode *top = valueNode(_T("Group"), group.name);
  store.setTopNode(top);
  for (LUM_VREN_HUid huid : group.members) {
    LUM_CUid uid;
    int result = middleware->getUidFromHUid(huid, uid);
    if (result != 0) {
      reportGroupStoreFailure(_T("save"), result, LUM_CString(_T("group member without UID not written: ")) + group.name);
      continue;
    }
    top->addChild(valueNode(_T("Member"), static_cast<const LUM_CString &>(uid)), true);
  }
  return store.saveToFile(fileOf(group.name));
}

// A file that is not there (its group was never saved) counts as removed.
int MMS_CGroupStore::removeFileOf(const LUM_CString &name) const {
  LUM_CString path = fileOf(name);
  // Both tests give nonzero when nothing is there. Anything found at the path goes on to
  // removeFile, whose failure is passed back.
  if (LUM_CDir::testFileExists(path) != 0 && LUM_CDir::testPathExists(path) != 0)
    return 0;
  return LUM_CDir::removeFile(path);
}

int MMS_CGroupStore::createGroup(const LUM_CString &name) {
  if (!isValidGroupName(name))
    return MMS_GROUP_ERR_BAD_NAME;
  if (find(name) != nullptr)
    return MMS_GROUP_ERR_EXISTS;
  // The group is in memory before it is saved, so a failed save returns its code with the group
  // already listed.
  m_groups.push_back(Group{name, {}});
  return save(m_groups.back());
}

// The file goes first: a group whose file stays would come back at the next start.
int MMS_CGroupStore::deleteGroup(const LUM_CString &name) {
  Group *group = find(name);
  if (group == nullptr)
    return MMS_GROUP_ERR_NO_GROUP;
  // Copied because the erase below destroys the group, while its stored spelling is still needed
  // for the access lists.
  LUM_CString stored = group->name;
  int result = removeFileOf(stored);
  if (result != 0)
    return result;
  // The pointer difference is the index: the group at data() + 2 is erased at begin() + 2.
  m_groups.erase(m_groups.begin() + (group - m_groups.data()));
  // Runs after the erase, when isUserInAnyGroup no longer finds the members through this group.
  MMS_CMemberStore::getInstance()->purgeUnreferenced();
  MMS_CACLManager::getInstance()->removeGroupFromAllACLs(stored);
  return 0;
}

int MMS_CGroupStore::addMember(const LUM_CString &name, LUM_VREN_HUid huid) {
  Group *group = find(name);
  if (group == nullptr)
    return MMS_GROUP_ERR_NO_GROUP;
  // Adding a member who is already present succeeds without writing the file.
  if (group->hasMember(huid))
    return 0;
  group->members.push_back(huid);
  return save(*group);
}

int MMS_CGroupStore::deleteMember(const LUM_CString &name, LUM_VREN_HUid huid) {
  Group *group = find(name);
  if (group == nullptr)
    return MMS_GROUP_ERR_NO_GROUP;
  for (auto it = group->members.begin(); it != group->members.end(); ++it) {
    if (*it == huid) {
      // Erased before the member store is asked, so this group no longer counts as holding the
      // peer. The iterator is invalid from here, and the branch returns without using it.
      group->members.erase(it);
      MMS_CMemberStore::getInstance()->removeIfUnreferenced(huid);
      return save(*group);
    }
  }
  // A handle that is not in the group is no failure, and the file stays untouched.
  return 0;
}

// The new file is written before the old one goes; when the old one cannot go, the new one
// is removed again and the group keeps its name, so no second group appears at the next start.
int MMS_CGroupStore::modifyGroupName(const LUM_CString &oldName, const LUM_CString &newName) {
  if (!isValidGroupName(newName))
    return MMS_GROUP_ERR_BAD_NAME;
  // Since find ignores case, "staff" to "Staff" is refused too; where the file system ignores
  // case, removing the old file would take the new one with it.
  if (find(newName) != nullptr)
    return MMS_GROUP_ERR_EXISTS;
  Group *group = find(oldName);
  if (group == nullptr)
    return MMS_GROUP_ERR_NO_GROUP;
  LUM_CString stored = group->name;
  // save builds the path from group->name, so the name changes first; the old spelling is kept for
  // the removal and for undoing.
  group->name = newName;
  int result = save(*group);
  if (result == 0) {
    result = removeFileOf(stored);
    if (result != 0)
      LUM_CDir::removeFile(fileOf(newName));
  }
  if (result != 0) {
    // Undoes the name in memory whether the save or the removal failed.
    group->name = stored;
    return result;
  }
  // Access lists know groups by name, so they follow only once the rename stands.
  MMS_CACLManager::getInstance()->renameGroupInAllACLs(stored, newName);
  return 0;
}

void MMS_CGroupStore::listGroups(std::vector<LUM_CString> &names) const {
  names.clear();
  for (const Group &group : m_groups)
    names.push_back(group.name);
}

int MMS_CGroupStore::listMembers(const LUM_CString &name, std::vector<LUM_VREN_HUid> &members) const {
  // Emptied first, so an unknown group leaves no old entries beside the error code.
  members.clear();
  const Group *group = find(name);
  if (group == nullptr)
    return MMS_GROUP_ERR_NO_GROUP;
  members = group->members;
  return 0;
}

int MMS_CGroupStore::isMember(LUM_VREN_HUid huid, const LUM_CString &name, bool &member) const {
  // Set before the search, so an unknown group gives a definite false with its error.
  member = false;
  const Group *group = find(name);
  if (group == nullptr)
    return MMS_GROUP_ERR_NO_GROUP;
  member = group->hasMember(huid);
  return 0;
}

bool MMS_CGroupStore::isUserInAnyGroup(LUM_VREN_HUid huid) const {
  for (const Group &group : m_groups)
    if (group.hasMember(huid))
      return true;
  return false;
}

void MMS_CGroupStore::getGroupsOfUser(LUM_VREN_HUid huid, std::vector<LUM_CString> &names) const {
  names.clear();
  for (const Group &group : m_groups)
    if (group.hasMember(huid))
      names.push_back(group.name);
}

void MMS_CGroupStore::removeUserFromAllGroups(LUM_VREN_HUid huid) {
  for (Group &group : m_groups) {
    for (auto it = group.members.begin(); it != group.members.end(); ++it) {
      if (*it == huid) {
        group.members.erase(it);
        save(group);
        // Needed because erase has made the iterator invalid; the next group starts with a new
        // one.
        break;
      }
    }
  }
  // Asked once, after all groups have been gone through, and also when none of them held the
  // handle.
  MMS_CMemberStore::getInstance()->removeIfUnreferenced(huid);
}
