// The user directory: the client's one copy of every peer's membership record, with their
// display names, authentication state and list items, the current user filter and the rooms.
// Only the frame feeds it; every window asks it instead of the membership service. One per
// process, held by the UI context. User-interface thread only.
#pragma once

#include "CCEUserDirectoryEntry.h"
#include "CCEUserFilter.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_IService.h"
#include "afxcoll.h"
#include "afxwin.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CCEUserDirectory {
public:
  static constexpr unsigned int kLocalUser = 0xFFFFFFFFu;

  CCEUserDirectory() = default;
  ~CCEUserDirectory() = default;
  CCEUserDirectory(const CCEUserDirectory &) = delete;
  CCEUserDirectory &operator=(const CCEUserDirectory &) = delete;

  // The UI context's directory.
  static CCEUserDirectory &instance();

  // The window told of new and changed users, the filter and the rooms (the frame).
  void setOwnerWindow(CWnd *owner);
  // The service pointers ("WM_COMPTR_NOTIFY" 2 and 8), a name preference change, and the
  // membership records the frame takes from its queue ("WM_MMS_EVENT", wParam the record).
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void onRemoteUserUpdate(const LUM_MMS_TUserInfo *info, BOOL flag);

  // -- users
  bool getUserInfo(unsigned int hUser, LUM_MMS_TUserInfo *info);
  // Whether the user's record has reached the directory (getUserInfo may still ask the service).
  bool knowsUser(unsigned int hUser) const { return findEntry(hUser) != nullptr; }
  CString getDisplayName(unsigned int hUser);
  void getUserHandles(CDWordArray &handles) const;
  CString formatDisplayName(const LUM_MMS_TUserInfo &info) const;
  void fillListItem(const LUM_MMS_TUserInfo &info, _LC_ITEMINFO &item, BOOL applyFilter);
  bool needsAuthentication(unsigned int hUser);
  bool isNotAuthenticatedStatus(LUM_MMS_ESecurityStatuses status) const;
  bool isStatusTrusted(LUM_MMS_ESecurityStatuses status) const;
  int securityLevelFromStatus(LUM_MMS_ESecurityStatuses status) const;
  int getSecurityLevel(unsigned int hUser);
  void refreshDisplayNames();

  // -- filters
  bool matchesCurrentFilter(const LUM_MMS_TUserInfo &info);
  void initFilters();
  const CCEUserFilter &getCurrentFilter() const { return m_currentFilter; }
  void setCurrentFilter(const CCEUserFilter &filter);
  int getFilterCount() const { return int(m_namedFilters.GetSize()); }
  void getFilterNames(CStringArray &names) const;
  bool removeFilter(const CString &name);
  void rebuildFilterMenus();
  void buildFilterMenu(HMENU menu);
  void buildMenus();
  // Whether the filter dialog runs (the user list then keeps its place under the input panel).
  BOOL isFilterDialogOpen() const { return m_bFilterDialogOpen; }
  void setFilterDialogOpen(BOOL open) { m_bFilterDialogOpen = open; }

  // -- groups
  bool getGroupNames(CStringArray &names);
  bool getGroupMembers(const CString &group, CDWordArray &members);

  // -- rooms
  bool getRoomNames(CStringList &names, BOOL withPublic);
  CString getCurrentRoomName();
  bool isPublicRoomCurrent();
  bool isInRoom(const LUM_MMS_TUserInfo &info, const CString &room) const;
  bool isInCurrentRoom(const LUM_MMS_TUserInfo &info);
  void selectRoom(const CString &room);
  // Back to the public room (rooms switched off, and at start).
  void refreshRooms();
  void renameRoom(const CString &oldName, const CString &newName);
  void removeRoom(const CString &name);
  // Falls back to the public room when the current one is no longer saved, rebuilds the rooms
  // menu and tells the frame.
  void setCurrentRoom();
  void buildRoomsMenu(HMENU menu);
  int getMaxRoomNameLength();
  const CString &getPublicRoomLabel() const { return m_strPublicRoom; }

  LUM_MMS_IService *getMembership() const { return m_pMMS; }
  // The frame lets its services go: the directory forgets their pointers.
  void releaseServices() {
    m_pMMS = nullptr;
    m_pResourceMgr = nullptr;
  }

private:
  CCEUserDirectoryEntry *findEntry(unsigned int hUser) const;
  CCEUserDirectoryEntry *addEntry(unsigned int hUser);
  void notifyDisplayNameChange(unsigned int hUser, const CString &oldName, const CCEUserDirectoryEntry &entry);
  void notifyInfoChange(const LUM_MMS_TUserInfo &oldInfo, const LUM_MMS_TUserInfo &newInfo);
  void postToOwner(UINT message, WPARAM wParam, LPARAM lParam);
  HWND ownerWindow() const;
  bool isSecurityInstalled() const;
  void dropMissingCurrentRoom();
  bool serviceSaysSecurityInstalled();

  CWnd *m_pOwner = nullptr;
  LUM_MMS_IService *m_pMMS = nullptr; // owned by the frame
  // In the order first seen; the index finds them by handle.
  std::vector<std::unique_ptr<CCEUserDirectoryEntry>> m_entries;
  std::unordered_map<unsigned int, CCEUserDirectoryEntry *> m_index;
  CStringArray m_namedFilters;
  CCEUserFilter m_currentFilter;
  CString m_strPublicRoom;
  LUM_MMS_IResourceMgr *m_pResourceMgr = nullptr; // owned by the frame
  BOOL m_bFilterDialogOpen = FALSE;
};
