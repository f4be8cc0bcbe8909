/*
 * Decides whom a named access list of a service admits, and keeps the lists in memory with one
 * file for each. initialize has to run first: it sets the base folder that the file paths are
 * built from and loads what is there. The changing methods look a list up with find, alter its
 * entries and write the whole file through saveToDisk. Users are held as local handles and stored
 * as UIDs, translated by the middleware; groups are held by name and resolved by the group store
 * at each check. Nothing here takes a lock, so callers must not overlap their calls.
 */
#include "MMS_CACLManager.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_CUid.h"
#include "MMS_CGroupStore.h"
#include "MMS_CMemberStore.h"
#include "NEB_CTextStore.h"
#include "VREN_IMiddleware.h"

#include <cstring>
#include <type_traits>

namespace {
const TCHAR kFile[] = _T("MMS/Portable/MMS_CACLManager");
const TCHAR kClass[] = _T("MMS_CACLManager");

MMS_CACLManager *s_instance = nullptr;

void reportAclFailure(const TCHAR *method, int code, const LUM_CString &text) {
  LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, method, code, 0, text, 0);
}

bool sameName(const LUM_CString &a, const LUM_CString &b) { return a.stricmp(b) == 0; }

NEB_CTextStoreNode *valueNode(const TCHAR *name, const LUM_CString &value) {
  auto *node = new NEB_CTextStoreNode(LUM_CString(name));
  node->setValue(value);
  return node;
}
} // namespace

// The instance is made on first use and is empty until initialize has loaded the lists.
MMS_CACLManager *MMS_CACLManager::getInstance() {
  if (s_instance == nullptr)
    s_instance = new MMS_CACLManager();
  return s_instance;
}

// Pointers from earlier getInstance calls are dead after this, and a later call starts again with
// an empty instance.
void MMS_CACLManager::destroy() {
  delete s_instance;
  s_instance = nullptr;
}

// The name becomes a file name, so "." and "..", control characters and names too long with the
// extension are refused on top of the rules for group names.
bool MMS_CACLManager::isValidName(const LUM_CString &name) {
  if (!MMS_CGroupStore::isValidGroupName(name) || name == _T(".") || name == _T(".."))
    return false;
  for (int i = 0; i < name.strlen(); ++i) {
    // Where TCHAR is signed, a byte such as 0xE9 is -23 and would count as below 0x20. Made
    // unsigned first it is 233 and passes.
    unsigned ch = static_cast<std::make_unsigned_t<TCHAR>>(name[i]);
    if (ch < 0x20 || ch == 0x7F)
      return false;
  }
  return MMS_CGroupStore::fitsFileName(name, _T(".acx"));
}

// Gives the position of the user's own entry, or -1. Membership through a group does not count
// here; admits covers that.
int MMS_CACLManager::CACL::findUser(LUM_VREN_HUid huid) const {
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].isGroup && entries[i].huid == huid)
      return int(i);
  return -1;
}

int MMS_CACLManager::CACL::findGroup(const LUM_CString &group) const {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].isGroup && sameName(entries[i].group, group))
      return int(i);
  return -1;
}

// A user is admitted by an own entry or by membership in a listed group. A group lookup that fails
// counts as no membership and the search goes on, so a group that cannot be resolved neither
// admits anybody nor blocks the entries after it. An empty list admits nobody.
bool MMS_CACLManager::CACL::admits(LUM_VREN_HUid huid) const {
  MMS_CGroupStore *groups = MMS_CGroupStore::getInstance();
  for (const Entry &entry : entries) {
    if (!entry.isGroup && entry.huid == huid)
      return true;
    bool member = false;
    if (entry.isGroup && groups->isMember(huid, entry.group, member) == 0 && member)
      return true;
  }
  return false;
}

// Names are compared without regard to case, within one service. The pointer leads into m_acls and
// must not be used after a list has been added or erased.
MMS_CACLManager::CACL *MMS_CACLManager::find(LUM_VREN_EServiceIds serviceId, const LUM_CString &name) {
  for (CACL &acl : m_acls)
    if (acl.m_eServiceID == serviceId && sameName(acl.name, name))
      return &acl;
  return nullptr;
}

const MMS_CACLManager::CACL *MMS_CACLManager::find(LUM_VREN_EServiceIds serviceId, const LUM_CString &name) const {
  // The cast lets both versions share one search; the result is const again for the caller.
  return const_cast<MMS_CACLManager *>(this)->find(serviceId, name);
}

// The folder name is the number of the service, which initialize turns back into the id. For
// service 7 a list "Staff" is kept in "7/Staff.acx" below the base folder.
LUM_CString MMS_CACLManager::folderOf(LUM_VREN_EServiceIds serviceId) const {
  return m_cBaseDir + _T("/") + LUM_CString(unsigned(serviceId));
}

LUM_CString MMS_CACLManager::fileOf(const CACL &acl) const {
  return folderOf(acl.m_eServiceID) + _T("/") + acl.name + _T(".acx");
}

int MMS_CACLManager::initialize() {
  LUM_CString dataDir;
  LUM_CApp::getInstance()->getAppDataDir(dataDir);
  m_cBaseDir = dataDir + _T("/ACLs");
  if (LUM_CDir::testPathExists(m_cBaseDir) != 0) {
    int result = LUM_CDir::makeDir(m_cBaseDir);
    if (result != 0)
      return result;
  }
  LUM_CDir dir;
  LUM_SDirFileAttributes entry;
  bool found = false;
  dir.findFirst(m_cBaseDir + _T("/*"), entry, found);
  for (; found; dir.findNext(entry, found)) {
    // Plain files, and folders whose name gives the number 0, are passed over.
    unsigned serviceId = entry.m_bDirectory ? entry.m_name.getUnsigned() : 0;
    if (serviceId != 0)
      loadFolder(LUM_VREN_EServiceIds(serviceId), m_cBaseDir + _T("/") + entry.m_name);
  }
  dir.findClose();
  return 0;
}

void MMS_CACLManager::loadFolder(LUM_VREN_EServiceIds serviceId, const LUM_CString &folder) {
  LUM_CDir dir;
  LUM_SDirFileAttributes entry;
  bool found = false;
  dir.findFirst(folder + _T("/*.acx"), entry, found);
  for (; found; dir.findNext(entry, found)) {
    // The result of a single file is not passed on, so one that cannot be loaded does not keep the
    // others from loading.
    if (!entry.m_bDirectory)
      loadFile(serviceId, folder + _T("/") + entry.m_name);
  }
  dir.findClose();
}

// A repeated user or group keeps its first entry: one slip in a file should not take
// everybody's access away.
int MMS_CACLManager::loadFile(LUM_VREN_EServiceIds serviceId, const LUM_CString &path) {
  CACL acl;
  acl.m_eServiceID = serviceId;
  acl.name = MMS_CGroupStore::nameOfFile(path.getFileName());
  // Two files whose names differ only in case stand for the same list; the one found first is
  // kept.
  if (!isValidName(acl.name) || find(serviceId, acl.name) != nullptr)
    return MMS_ACL_ERR_BAD_NAME;
  NEB_CTextStore store(true);
  int result = store.loadFromFile(path);
  if (result != 0)
    return result;
  NEB_CTextStoreNode *top = store.getTopNode();
  if (top == nullptr)
    return MMS_ACL_ERR_BAD_FILE;
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  int repeated = 0;
  // The position of the walk is kept in the parent node, so nothing inside the loop may start
  // another walk over the same parent.
  for (NEB_CTextStoreNode *child = top->getFirstChild(); child != nullptr; child = top->getNextChild()) {
    const LUM_CString *value = child->getValue();
    // A child without a name or value fails the whole file, while one with an unknown name is only
    // skipped further down.
    if (child->getName()->isEmpty() || value == nullptr)
      return MMS_ACL_ERR_BAD_FILE;
    Entry item;
    if (*child->getName() == _T("UID")) {
      // A UID that cannot be parsed or translated ends the loading. The list is still a local one,
      // so nothing of it reaches m_acls.
      LUM_CUid uid;
      result = uid.assignFrom(*value);
      if (result == 0)
        result = middleware->getHUidFromUid(uid, item.huid);
      if (result != 0)
        return result;
      if (acl.findUser(item.huid) >= 0) {
        repeated = MMS_ACL_ERR_USER_PRESENT;
        continue;
      }
    } else if (*child->getName() == _T("Group")) {
      item.isGroup = true;
      item.group = *value;
      if (acl.findGroup(item.group) >= 0) {
        repeated = MMS_ACL_ERR_GROUP_PRESENT;
        continue;
      }
    } else {
      continue;
    }
    acl.entries.push_back(item);
  }
  if (repeated != 0)
    reportAclFailure(_T("loadFile"), repeated, LUM_CString(_T("repeated entries left out of access list file: ")) + path);
  m_acls.push_back(acl);
  return 0;
}

// Writes the complete list, not just the change. The root is given to the store before it is
// filled, so the early returns leave no tree without a holder.
int MMS_CACLManager::saveToDisk(const CACL &acl) const {
  VREN_IMiddleware *middleware = VREN_IMiddleware::get();
  auto *top = new NEB_CTextStoreNode(LUM_CString(_T("ACL")));
  NEB_CTextStore store(true);
  store.setTopNode(top);
  for (const Entry &entry : acl.entries) {
    if (entry.isGroup) {
      top->addChild(valueNode(_T("Group"), entry.group), true);
      continue;
    }
    LUM_CUid uid;
    // The file has not been touched yet, so a failed translation leaves the stored list as it was.
    int result = middleware->getUidFromHUid(entry.huid, uid);
    if (result != 0)
      return result;
    top->addChild(valueNode(_T("UID"), static_cast<const LUM_CString &>(uid)), true);
  }
  if (acl.m_eServiceID == LUM_VREN_EServiceIds_NULL)
    reportAclFailure(_T("saveToDisk"), 0, LUM_CString(_T("m_eServiceID != LUM_VREN_EServiceIds_NULL")));
  LUM_CString folder = folderOf(acl.m_eServiceID);
  if (LUM_CDir::testPathExists(folder) != 0) {
    int result = LUM_CDir::makeDir(folder);
    if (result != 0)
      return result;
  }
  return store.saveToFile(fileOf(acl));
}

// Creates the list or replaces its entries as a whole; nothing is merged with the old ones.
int MMS_CACLManager::setACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, const std::vector<Entry> &entries) {
  if (!isValidName(name))
    return MMS_ACL_ERR_BAD_NAME;
  CACL *acl = find(serviceId, name);
  const bool created = acl == nullptr;
  // The list changes only once it is saved: a list that could not be saved stays as it was.
  CACL updated;
  if (created) {
    updated.m_eServiceID = serviceId;
    updated.name = name;
  } else {
    // The copy keeps the stored spelling of the name. Setting "staff" when "Staff" exists
    // therefore writes to the same file and does not start a second one.
    updated = *acl;
  }
  // A repeated user or group would make the file unloadable as written; the first stays.
  CACL seen;
  // Entries are compared with those already taken over: Staff, user 5, STAFF becomes Staff, user
  // 5. The order of the rest is kept.
  for (const Entry &entry : entries) {
    if (entry.isGroup ? seen.findGroup(entry.group) >= 0 : seen.findUser(entry.huid) >= 0)
      continue;
    seen.entries.push_back(entry);
  }
  updated.entries = std::move(seen.entries);
  int result = saveToDisk(updated);
  if (result != 0)
    return result;
  if (created) {
    m_acls.push_back(updated);
    MMS_CMemberStore::getInstance()->purgeUnreferenced();
  } else {
    *acl = std::move(updated);
  }
  return 0;
}

int MMS_CACLManager::getACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, std::vector<Entry> &entries) const {
  // Cleared before the lookup, so an unknown list leaves no old entries with the caller. An
  // existing but empty list gives the same vector and differs only in the code 0.
  entries.clear();
  const CACL *acl = find(serviceId, name);
  if (acl == nullptr)
    return MMS_ACL_ERR_NO_ACL;
  entries = acl->entries;
  return 0;
}

int MMS_CACLManager::checkUserInACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, LUM_VREN_HUid huid,
                                    bool &admitted) const {
  // Set first, so that a caller who ignores the code for an unknown list sees a refusal.
  admitted = false;
  const CACL *acl = find(serviceId, name);
  if (acl == nullptr)
    return MMS_ACL_ERR_NO_ACL;
  admitted = acl->admits(huid);
  return 0;
}

bool MMS_CACLManager::doesACLExist(LUM_VREN_EServiceIds serviceId, const LUM_CString &name) const {
  return find(serviceId, name) != nullptr;
}

int MMS_CACLManager::deleteACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name) {
  CACL *acl = find(serviceId, name);
  if (acl == nullptr)
    return MMS_ACL_ERR_NO_ACL;
  // A file that is not there (its list was never saved) counts as removed.
  LUM_CString path = fileOf(*acl);
  bool present = LUM_CDir::testFileExists(path) == 0 || LUM_CDir::testPathExists(path) == 0;
  // The file goes first. If it cannot be removed, the list stays in memory too and the two still
  // agree.
  int result = present ? LUM_CDir::removeFile(path) : 0;
  if (result != 0)
    return result;
  // The distance from the start of the vector is the position of the list. The pointer is no
  // longer valid after the erase, which is why the path was worked out before.
  m_acls.erase(m_acls.begin() + (acl - m_acls.data()));
  MMS_CMemberStore::getInstance()->purgeUnreferenced();
  return 0;
}

// The list goes on existing, in memory and as a file, but admits nobody. deleteACL removes it
// altogether.
int MMS_CACLManager::clearACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name) {
  CACL *acl = find(serviceId, name);
  if (acl == nullptr)
    return MMS_ACL_ERR_NO_ACL;
  acl->entries.clear();
  MMS_CMemberStore::getInstance()->purgeUnreferenced();
  return saveToDisk(*acl);
}

int MMS_CACLManager::addUserToACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, LUM_VREN_HUid huid) {
  CACL *acl = find(serviceId, name);
  if (acl == nullptr)
    return MMS_ACL_ERR_NO_ACL;
  // Only own entries are compared, so a user who is already admitted through a group can still be
  // added by name.
  if (acl->findUser(huid) >= 0)
    return MMS_ACL_ERR_USER_PRESENT;
  Entry entry;
  entry.huid = huid;
  acl->entries.push_back(entry);
  return saveToDisk(*acl);
}

// Takes away the user's own entry only; someone who is also in a listed group is still admitted.
int MMS_CACLManager::removeUserFromACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, LUM_VREN_HUid huid) {
  CACL *acl = find(serviceId, name);
  if (acl == nullptr)
    return MMS_ACL_ERR_NO_ACL;
  int at = acl->findUser(huid);
  if (at < 0)
    return MMS_ACL_ERR_NO_USER;
  acl->entries.erase(acl->entries.begin() + at);
  MMS_CMemberStore::getInstance()->removeIfUnreferenced(huid);
  return saveToDisk(*acl);
}

// The group is stored by name and not looked up here. Its members are asked for at each check, so
// later changes in the group count without touching the list.
int MMS_CACLManager::addGroupToACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name, const LUM_CString &group) {
  CACL *acl = find(serviceId, name);
  if (acl == nullptr)
    return MMS_ACL_ERR_NO_ACL;
  if (acl->findGroup(group) >= 0)
    return MMS_ACL_ERR_GROUP_PRESENT;
  Entry entry;
  entry.isGroup = true;
  entry.group = group;
  acl->entries.push_back(entry);
  return saveToDisk(*acl);
}

int MMS_CACLManager::removeGroupFromACL(LUM_VREN_EServiceIds serviceId, const LUM_CString &name,
                                        const LUM_CString &group) {
  CACL *acl = find(serviceId, name);
  if (acl == nullptr)
    return MMS_ACL_ERR_NO_ACL;
  int at = acl->findGroup(group);
  if (at < 0)
    return MMS_ACL_ERR_NO_GROUP;
  acl->entries.erase(acl->entries.begin() + at);
  return saveToDisk(*acl);
}

// The ids are copies and stay usable when lists are changed or deleted afterwards.
void MMS_CACLManager::listACLs(std::vector<Id> &lists) const {
  lists.clear();
  for (const CACL &acl : m_acls)
    lists.push_back(Id{acl.m_eServiceID, acl.name});
}

// Counts membership through groups as well, unlike isUserInAnyACL, which looks for own entries
// only.
void MMS_CACLManager::getACLsOfUser(LUM_VREN_HUid huid, std::vector<Id> &lists) const {
  lists.clear();
  for (const CACL &acl : m_acls)
    if (acl.admits(huid))
      lists.push_back(Id{acl.m_eServiceID, acl.name});
}

bool MMS_CACLManager::isUserInAnyACL(LUM_VREN_HUid huid) const {
  for (const CACL &acl : m_acls)
    if (acl.findUser(huid) >= 0)
      return true;
  return false;
}

// One erase for each list is enough, because the adding and loading methods refuse a second entry
// for the same user. Only the lists that named the user are written again.
void MMS_CACLManager::removeUserFromAllACLs(LUM_VREN_HUid huid) {
  for (CACL &acl : m_acls) {
    int at = acl.findUser(huid);
    if (at < 0)
      continue;
    acl.entries.erase(acl.entries.begin() + at);
    saveToDisk(acl);
  }
  // Asked after the loop, when the lists no longer name the user; someone who is still in a group
  // is kept in the member store.
  if (!isUserInAnyACL(huid) && !MMS_CGroupStore::getInstance()->isUserInAnyGroup(huid))
    MMS_CMemberStore::getInstance()->removeIfUnreferenced(huid);
}

void MMS_CACLManager::removeGroupFromAllACLs(const LUM_CString &group) {
  for (CACL &acl : m_acls) {
    int at = acl.findGroup(group);
    if (at < 0)
      continue;
    acl.entries.erase(acl.entries.begin() + at);
    saveToDisk(acl);
  }
}

void MMS_CACLManager::renameGroupInAllACLs(const LUM_CString &oldName, const LUM_CString &newName) {
  for (CACL &acl : m_acls) {
    int at = acl.findGroup(oldName);
    if (at < 0)
      continue;
    // The entry is changed in place and keeps its position. As the search ignores case, a change
    // from "staff" to "Staff" is carried out too.
    acl.entries[size_t(at)].group = newName;
    saveToDisk(acl);
  }
}
