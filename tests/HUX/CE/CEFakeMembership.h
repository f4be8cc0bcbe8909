// A membership service for the handheld windows' tests, in one process: the peers' records, the
// groups with their members, the saved networks (at most 10, most recently entered first, names
// of at most 24 characters) and the local user's status, answered as the service answers them
// (strings and arrays from the COM task allocator, S_OK or a failure). Every call the windows
// make is kept in order ("setUserDND 1", "createGroup Untitled", ...).
#pragma once

#include "CeServiceStubs.h"
#include "win32_string.h"

#include <objbase.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace cetest {

// Answers the service's calls from plain public containers, which a test fills or reads directly
// while the windows work on them through the interface. The calls that change something write
// their line to calls before they check their arguments, so a refused request is recorded too; the
// queries write none. Groups and networks are looked up by their whole name, and a name that is
// not found gives E_FAIL and changes nothing. Strings and arrays handed out are fresh copies that
// the caller frees, so later changes here do not reach them.
class FakeMembership : public CeStub_LUM_MMS_IService {
public:
  // Keyed by the peer's handle, the same number as nId in the record. A peer missing here makes
  // getRemoteUserInfo fail.
  std::map<unsigned int, LUM_MMS_TUserInfo> users;
  LUM_MMS_TUserInfo local{};
  // Kept in order of creation, which is the order listGroups reports. createGroup and
  // modifyGroupName keep the names unique; a test that fills this directly must do so itself.
  std::vector<std::pair<std::u16string, std::vector<unsigned int>>> groups;
  std::vector<std::u16string> networks;
  std::u16string currentNetwork;
  bool securityInstalled = false;
  // getUserInfo is counted here and not noted in calls, so a test can compare calls exactly
  // however often the local record is read.
  int userInfoCalls = 0;
  std::vector<std::string> calls;

  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the test owns the object, as DirectoryTest does with its
  // member: no Release destroys it, and it must outlive the windows that hold its pointer.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP getUserInfo(LUM_MMS_TUserInfo *info) override {
    ++userInfoCalls;
    *info = local;
    return S_OK;
  }
  STDMETHODIMP getRemoteUserInfo(unsigned int hUser, LUM_MMS_TUserInfo *info) override {
    const auto found = users.find(hUser);
    if (found == users.end()) return E_FAIL;
    *info = found->second;
    return S_OK;
  }
  STDMETHODIMP isSecurityInstalled(char *installed) override {
    *installed = securityInstalled ? 1 : 0;
    return S_OK;
  }
  STDMETHODIMP setUserDND(char on) override { return status("setUserDND", on, LUM_MMS_EUserStatus_DND); }
  STDMETHODIMP setUserAway(char on) override { return status("setUserAway", on, LUM_MMS_EUserStatus_AWAY); }
  STDMETHODIMP setUserIdle(char on) override { return status("setUserIdle", on, LUM_MMS_EUserStatus_IDLE); }

  STDMETHODIMP createGroup(LPWSTR name) override {
    calls.push_back("createGroup " + utf8(name));
    if (findGroup(name) != groups.end()) return E_FAIL;
    groups.push_back({name, {}});
    return S_OK;
  }
  STDMETHODIMP deleteGroup(LPWSTR name) override {
    calls.push_back("deleteGroup " + utf8(name));
    const auto group = findGroup(name);
    if (group == groups.end()) return E_FAIL;
    groups.erase(group);
    return S_OK;
  }
  STDMETHODIMP addMember(LPWSTR name, unsigned int hUser) override {
    calls.push_back("addMember " + utf8(name) + " " + std::to_string(hUser));
    const auto group = findGroup(name);
    if (group == groups.end()) return E_FAIL;
    // Members are not checked for duplicates: a user added twice is listed twice, and deleteMember
    // takes out only the first entry.
    group->second.push_back(hUser);
    return S_OK;
  }
  STDMETHODIMP deleteMember(LPWSTR name, unsigned int hUser) override {
    calls.push_back("deleteMember " + utf8(name) + " " + std::to_string(hUser));
    const auto group = findGroup(name);
    if (group == groups.end()) return E_FAIL;
    auto &members = group->second;
    const auto member = std::find(members.begin(), members.end(), hUser);
    if (member == members.end()) return E_FAIL;
    members.erase(member);
    return S_OK;
  }
  STDMETHODIMP modifyGroupName(LPWSTR oldName, LPWSTR newName) override {
    calls.push_back("modifyGroupName " + utf8(oldName) + " " + utf8(newName));
    const auto group = findGroup(oldName);
    // Renaming a group to the name it already has fails as well, since the search for the new name
    // finds the group itself.
    if (group == groups.end() || findGroup(newName) != groups.end()) return E_FAIL;
    group->first = newName;
    return S_OK;
  }
  STDMETHODIMP listGroups(int *size, LPWSTR **names) override {
    *size = int(groups.size());
    *names = static_cast<LPWSTR *>(::CoTaskMemAlloc(sizeof(LPWSTR) * (groups.size() + 1)));
    // The array has one element more than the groups, so it is allocated even when there are none.
    // That last element is not filled in; callers must go by size.
    for (size_t index = 0; index < groups.size(); ++index) (*names)[index] = taskString(groups[index].first);
    return S_OK;
  }
  STDMETHODIMP listMembers(LPWSTR name, int *size, unsigned int **members) override {
    const auto group = findGroup(name);
    // An unknown group returns before size and members are written, so the caller's variables keep
    // what they held.
    if (group == groups.end()) return E_FAIL;
    *size = int(group->second.size());
    *members = static_cast<unsigned int *>(::CoTaskMemAlloc(sizeof(unsigned int) * (group->second.size() + 1)));
    std::copy(group->second.begin(), group->second.end(), *members);
    return S_OK;
  }
  STDMETHODIMP getNetworkList(int *size, LPWSTR **names) override {
    *size = int(networks.size());
    *names = static_cast<LPWSTR *>(::CoTaskMemAlloc(sizeof(LPWSTR) * (networks.size() + 1)));
    for (size_t index = 0; index < networks.size(); ++index) (*names)[index] = taskString(networks[index]);
    return S_OK;
  }
  STDMETHODIMP getMaxNetworks(int *count) override {
    *count = 10;
    return S_OK;
  }
  STDMETHODIMP getMaxNetworkNameLength(int *length) override {
    *length = 24;
    return S_OK;
  }
  STDMETHODIMP setCurrentNetwork(LPWSTR name) override {
    // A null name counts as empty. An empty name clears the current network and leaves the saved
    // ones alone.
    const std::u16string network = name != nullptr ? name : u"";
    calls.push_back("setCurrentNetwork " + utf8(network.c_str()));
    if (network.size() > 24) return E_INVALIDARG;
    currentNetwork = network;
    if (network.empty()) return S_OK;
    // Taking the name out first moves a network entered again to the front without a duplicate.
    // With ten saved, entering one of them goes to nine and back to ten; a new name makes eleven,
    // and the last, least recently entered one is dropped.
    networks.erase(std::remove(networks.begin(), networks.end(), network), networks.end());
    networks.insert(networks.begin(), network);
    if (networks.size() > 10) networks.pop_back();
    return S_OK;
  }
  STDMETHODIMP getCurrentNetwork(LPWSTR *name) override {
    *name = taskString(currentNetwork);
    return S_OK;
  }
  STDMETHODIMP renameNetwork(LPWSTR oldName, LPWSTR newName) override {
    calls.push_back("renameNetwork " + utf8(oldName) + " " + utf8(newName));
    const auto found = std::find(networks.begin(), networks.end(), std::u16string(oldName));
    if (found == networks.end()) return E_FAIL;
    *found = newName;
    // The renamed entry keeps its place in the list, and the current network follows the new name.
    if (currentNetwork == oldName) currentNetwork = newName;
    return S_OK;
  }
  STDMETHODIMP removeNetwork(LPWSTR name) override {
    calls.push_back("removeNetwork " + utf8(name));
    const auto found = std::find(networks.begin(), networks.end(), std::u16string(name));
    if (found == networks.end()) return E_FAIL;
    networks.erase(found);
    if (currentNetwork == name) currentNetwork.clear();
    return S_OK;
  }

  static std::string utf8(const char16_t *text) { return win32::toUtf8(text); }

private:
  // There is one status, not three flags: switching on replaces whatever was set, and switching
  // off returns to ONLINE only if that same status still stands. Away on, DND on, away off
  // therefore leaves DND.
  HRESULT status(const char *call, char on, LUM_MMS_EUserStatus status) {
    calls.push_back(std::string(call) + " " + (on ? "1" : "0"));
    if (on) local.eStatus = status;
    else if (local.eStatus == status) local.eStatus = LUM_MMS_EUserStatus_ONLINE;
    return S_OK;
  }
  std::vector<std::pair<std::u16string, std::vector<unsigned int>>>::iterator findGroup(const char16_t *name) {
    return std::find_if(groups.begin(), groups.end(), [&](const auto &group) { return group.first == name; });
  }
  // The buffer comes from the task allocator, as the caller releases it with CoTaskMemFree.
  static LPWSTR taskString(const std::u16string &text) {
    auto *copy = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
  }
};

// A peer's record as the membership service reports it.
inline LUM_MMS_TUserInfo peerRecord(unsigned int hUser, const char16_t *friendly,
                                    LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE,
                                    LUM_MMS_EDeviceType device = LUM_MMS_EDeviceType_PC) {
  LUM_MMS_TUserInfo info{};
  info.nId = hUser;
  info.eStatus = status;
  info.eDeviceType = device;
  info.eSecurityStatus = LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  std::u16string name(friendly);
  // Cut to leave the last element free: the record starts zeroed, so the name stays terminated.
  std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), LUM_MMS_NAME_CHARS - 1), info.wszFriendlyName);
  // Only the handle's last digit is used, so peers 2 and 12 are both DEVICE-2.
  const std::u16string computer = u"DEVICE-" + std::u16string(1, char16_t(u'0' + hUser % 10));
  std::copy(computer.begin(), computer.end(), info.wszComputerName);
  return info;
}

// The field must hold LUM_MMS_NAME_CHARS elements. Clearing all of it first removes the rest of a
// longer old text and leaves the terminator.
inline void setField(WCHAR *field, const std::u16string &text) {
  std::fill(field, field + LUM_MMS_NAME_CHARS, 0);
  std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), LUM_MMS_NAME_CHARS - 1), field);
}

} // namespace cetest
