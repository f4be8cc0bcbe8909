// The membership service's access-list methods: thin wrappers around the ACL manager,
// each under the object lock.
#include "LUM_MMS_CService.h"

#include "LUM_MMS_TACLEntry.h"
#include "MMS_CACLManager.h"
#include "MMS_CGroupStore.h"
#include "MMS_TaskList.h"
#include "MMS_Text.h"
#include "com_runtime.h"

#include <cstring>

namespace {
// Zero is tested first so that callers can pass every manager result through without looking at
// it. Only a bad list name counts as the caller's mistake; other codes take the service's general
// failure mapping.
HRESULT aclFailure(int code) {
  if (code == 0)
    return S_OK;
  return code == MMS_ACL_ERR_BAD_NAME ? E_INVALIDARG : comServiceFailure(code);
}
} // namespace

// The ACL manager is asked only when no group holds the user. No lock is taken here.
bool LUM_MMS_CService::isMemberReferenced(LUM_VREN_HUid huid) {
  return MMS_CGroupStore::getInstance()->isUserInAnyGroup(huid) || MMS_CACLManager::getInstance()->isUserInAnyACL(huid);
}

// The member store is saved and gone by now; its keeping rule goes with the stores it asks.
void LUM_MMS_CService::releaseGroupsAndACLs() {
  MMS_CMemberStore::setReferenceCheck(nullptr);
  MMS_CACLManager::destroy();
  MMS_CGroupStore::destroy();
  m_pGroupStore = nullptr;
}

// Takes no lock itself: removeFromGroupsAndACLs holds it around the call, as does receiveMessage
// on the way through readUserInfo to applyIncomingSecurity.
void LUM_MMS_CService::removeFromGroupsAndLists(LUM_VREN_HUid huid) {
  MMS_CACLManager::getInstance()->removeUserFromAllACLs(huid);
  MMS_CGroupStore::getInstance()->removeUserFromAllGroups(huid);
}

// Creating shares one path with setting, so the argument checks, the conversion and the result
// codes are those of setACLContents.
STDMETHODIMP LUM_MMS_CService::createACL(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int nEntries,
                                         LUM_MMS_TACLEntry *pEntries) {
  return setACLContents(eServiceID, szACLName, nEntries, pEntries);
}

STDMETHODIMP LUM_MMS_CService::setACLContents(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int nEntries,
                                              LUM_MMS_TACLEntry *pEntries) {
  // A null array is fine as long as the count is not positive: 0 entries with a null pointer sets
  // an empty list.
  if (szACLName == nullptr || (nEntries > 0 && pEntries == nullptr))
    return E_POINTER;
  if (nEntries < 0)
    return E_INVALIDARG;
  std::vector<MMS_CACLManager::Entry> entries;
  for (int i = 0; i < nEntries; ++i) {
    MMS_CACLManager::Entry entry;
    entry.isGroup = pEntries[i].bIsGroup != 0;
    // The flag decides which field of the record is read: a group is known by its name, a user by
    // its id. The other field is ignored.
    if (entry.isGroup) {
      WCHAR name[LUM_MMS_ACL_GROUP_NAME_MAX + 1];
      std::memcpy(name, pEntries[i].szGroupName, sizeof(name));
      name[LUM_MMS_ACL_GROUP_NAME_MAX] = 0; // a record that is not terminated stops at its end
      entry.group = mms::fromWide(name);
    } else {
      entry.huid = pEntries[i].hUID;
    }
    entries.push_back(entry);
  }
  // The lock starts only now, since the conversion above touches nothing but the caller's array
  // and locals.
  ObjectLock lock(this);
  return aclFailure(MMS_CACLManager::getInstance()->setACL(eServiceID, mms::fromWide(szACLName), entries));
}

// The caller receives one CoTaskMemAlloc block and frees it with a single CoTaskMemFree, as the
// group names lie inside the records. Both outputs are cleared before the name is checked, so
// later failures leave a count of 0 and a null pointer.
STDMETHODIMP LUM_MMS_CService::getACL(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, int *nEntries,
                                      LUM_MMS_TACLEntry **pEntries) {
  if (nEntries == nullptr || pEntries == nullptr)
    return E_POINTER;
  *nEntries = 0;
  *pEntries = nullptr;
  if (szACLName == nullptr)
    return E_POINTER;
  std::vector<MMS_CACLManager::Entry> entries;
  {
    // Held just for the copy into the local vector; building the records needs no shared state.
    ObjectLock lock(this);
    int result = MMS_CACLManager::getInstance()->getACL(eServiceID, mms::fromWide(szACLName), entries);
    if (result != 0)
      return aclFailure(result);
  }
  // An empty list is a success with count 0 and a null pointer, so there is nothing to free.
  if (entries.empty())
    return S_OK;
  auto *records = static_cast<LUM_MMS_TACLEntry *>(CoTaskMemAlloc(sizeof(LUM_MMS_TACLEntry) * entries.size()));
  if (records == nullptr)
    return E_OUTOFMEMORY;
  // CoTaskMemAlloc does not clear its memory. Zeroing gives the field that a record's kind leaves
  // unused, id or group name, a defined value.
  std::memset(records, 0, sizeof(LUM_MMS_TACLEntry) * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    records[i].bIsGroup = entries[i].isGroup ? 1 : 0;
    if (entries[i].isGroup)
      mms::copyToField(records[i].szGroupName, LUM_MMS_ACL_GROUP_NAME_MAX + 1, entries[i].group);
    else
      records[i].hUID = entries[i].huid;
  }
  *nEntries = int(entries.size());
  *pEntries = records;
  return S_OK;
}

// An offline member is never admitted, whatever the list says.
STDMETHODIMP LUM_MMS_CService::checkUserInACL(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, unsigned int hUID,
                                              char *bUserInACL) {
  if (bUserInACL == nullptr)
    return E_POINTER;
  *bUserInACL = 0;
  if (szACLName == nullptr)
    return E_POINTER;
  // One lock spans the status lookup and the list check, so both answers belong to the same
  // moment.
  ObjectLock lock(this);
  LUM_MMS_TUserInfo record;
  HRESULT hr = getRemoteUserInfo(hUID, &record);
  if (FAILED(hr))
    return hr;
  // The real status counts, not eStatus: applyPublicStatus can show a connected peer of another
  // network as offline in eStatus, and such a peer may still be admitted.
  if (record.eRealStatus == LUM_MMS_EUserStatus_OFFLINE)
    return S_OK;
  bool admitted = false;
  int result = MMS_CACLManager::getInstance()->checkUserInACL(eServiceID, mms::fromWide(szACLName), hUID, admitted);
  *bUserInACL = admitted ? 1 : 0;
  return aclFailure(result);
}

STDMETHODIMP LUM_MMS_CService::doesACLExist(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName, char *bACLExists) {
  if (bACLExists == nullptr)
    return E_POINTER;
  *bACLExists = 0;
  if (szACLName == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *bACLExists = MMS_CACLManager::getInstance()->doesACLExist(eServiceID, mms::fromWide(szACLName)) ? 1 : 0;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::deleteACL(LUM_VREN_EServiceIds eServiceID, LPWSTR szACLName) {
  if (szACLName == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  return aclFailure(MMS_CACLManager::getInstance()->deleteACL(eServiceID, mms::fromWide(szACLName)));
}

STDMETHODIMP LUM_MMS_CService::getGroupsAndACLs(unsigned int hUID, int *nGroups, LPWSTR **pppGroups, int *nACLs,
                                                LPWSTR **pppACLs) {
  if (nGroups == nullptr || pppGroups == nullptr || nACLs == nullptr || pppACLs == nullptr)
    return E_POINTER;
  *nGroups = 0;
  *nACLs = 0;
  *pppGroups = nullptr;
  *pppACLs = nullptr;
  std::vector<LUM_CString> groups, lists;
  {
    // Groups and lists are gathered under one lock so that the two answers fit together.
    ObjectLock lock(this);
    std::vector<MMS_CACLManager::Id> ids;
    MMS_CACLManager::getInstance()->getACLsOfUser(hUID, ids);
    // Only names are handed out, although a list is addressed by service and name together.
    for (const MMS_CACLManager::Id &id : ids)
      lists.push_back(id.name);
    MMS_CGroupStore::getInstance()->getGroupsOfUser(hUID, groups);
  }
  HRESULT hr = mms::taskStringArray(groups, pppGroups);
  if (FAILED(hr))
    return hr;
  hr = mms::taskStringArray(lists, pppACLs);
  if (FAILED(hr)) {
    // On failure the caller gets nothing to free, so the group array already built is undone here:
    // each string first, then the array that points to them. The counts are still 0, as they are
    // set only after both arrays exist.
    for (size_t i = 0; i < groups.size(); ++i)
      CoTaskMemFree((*pppGroups)[i]);
    CoTaskMemFree(*pppGroups);
    *pppGroups = nullptr;
    return hr;
  }
  *nGroups = int(groups.size());
  *nACLs = int(lists.size());
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::removeFromGroupsAndACLs(unsigned int hUID) {
  ObjectLock lock(this);
  removeFromGroupsAndLists(hUID);
  return S_OK;
}
