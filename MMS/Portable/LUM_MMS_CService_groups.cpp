// The membership service's group methods: thin wrappers around the group store, each under
// the object lock.
#include "LUM_MMS_CService.h"

#include "MMS_CGroupStore.h"
#include "MMS_TaskList.h"
#include "MMS_Text.h"
#include "com_runtime.h"

namespace {
// The store answers with an int where 0 means success; any other value goes through
// comServiceFailure to become the HRESULT the caller sees.
HRESULT groupResult(int code) { return code == 0 ? S_OK : comServiceFailure(code); }
} // namespace

// The null test precedes the lock, so a bad call leaves with E_POINTER without waiting. The lock
// then lives to the end of the method and covers both the store call and the mapping of its
// result.
STDMETHODIMP LUM_MMS_CService::createGroup(LPWSTR pwszGroupName) {
  if (pwszGroupName == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  return groupResult(MMS_CGroupStore::getInstance()->createGroup(mms::fromWide(pwszGroupName)));
}

STDMETHODIMP LUM_MMS_CService::deleteGroup(LPWSTR pwszGroupName) {
  if (pwszGroupName == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  return groupResult(MMS_CGroupStore::getInstance()->deleteGroup(mms::fromWide(pwszGroupName)));
}

STDMETHODIMP LUM_MMS_CService::addMember(LPWSTR pwszGroupName, unsigned int nMemberId) {
  if (pwszGroupName == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  return groupResult(MMS_CGroupStore::getInstance()->addMember(mms::fromWide(pwszGroupName), nMemberId));
}

STDMETHODIMP LUM_MMS_CService::deleteMember(LPWSTR pwszGroupName, unsigned int nMemberId) {
  if (pwszGroupName == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  return groupResult(MMS_CGroupStore::getInstance()->deleteMember(mms::fromWide(pwszGroupName), nMemberId));
}

STDMETHODIMP LUM_MMS_CService::modifyGroupName(LPWSTR pwszOldName, LPWSTR pwszNewName) {
  if (pwszOldName == nullptr || pwszNewName == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  return groupResult(
      MMS_CGroupStore::getInstance()->modifyGroupName(mms::fromWide(pwszOldName), mms::fromWide(pwszNewName)));
}

// The list pointer is cleared before the store is asked, while the count is written last: when
// building the array fails, *pSize still holds the caller's own value.
STDMETHODIMP LUM_MMS_CService::listGroups(int *pSize, LPWSTR **ppGroupInfo) {
  if (pSize == nullptr || ppGroupInfo == nullptr)
    return E_POINTER;
  *ppGroupInfo = nullptr;
  std::vector<LUM_CString> names;
  {
    // Only the read of the store needs the lock. The names land in a local vector, so the array
    // for the caller is built after the lock is released.
    ObjectLock lock(this);
    MMS_CGroupStore::getInstance()->listGroups(names);
  }
  HRESULT hr = mms::taskStringArray(names, ppGroupInfo);
  if (FAILED(hr))
    return hr;
  *pSize = int(names.size());
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::listMembers(LPWSTR pwszGroupName, int *pSize, unsigned int **ppMemberList) {
  if (pwszGroupName == nullptr || pSize == nullptr || ppMemberList == nullptr)
    return E_POINTER;
  *ppMemberList = nullptr;
  std::vector<LUM_VREN_HUid> members;
  {
    ObjectLock lock(this);
    int result = MMS_CGroupStore::getInstance()->listMembers(mms::fromWide(pwszGroupName), members);
    if (result != 0)
      return groupResult(result);
  }
  // An empty group succeeds with a null list and a count of 0, and nothing is allocated.
  if (!members.empty()) {
    // The array passes to the caller, who frees it with CoTaskMemFree; three members take 12
    // bytes.
    auto *handles = static_cast<unsigned int *>(CoTaskMemAlloc(sizeof(unsigned int) * members.size()));
    if (handles == nullptr)
      return E_OUTOFMEMORY;
    for (size_t i = 0; i < members.size(); ++i)
      handles[i] = members[i];
    *ppMemberList = handles;
  }
  *pSize = int(members.size());
  return S_OK;
}
