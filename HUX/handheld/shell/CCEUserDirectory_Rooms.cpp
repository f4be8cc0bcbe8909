// The user directory's groups and rooms, answered by the membership service (a room is one of
// its saved networks; the empty network name is the public room).
#include "CCEUserDirectory.h"

#include "CCEUIContext.h"
#include "CEMessages.h"
#include "CEResource.h"

#include <objbase.h>

namespace {

// Both ends are included, so the menu has room for 11 entries: the public room and up to 10 saved
// ones.
constexpr UINT kFirstRoomItem = 1198;
constexpr UINT kLastRoomItem = 1208;

// The service's methods take a non-const LPWSTR, hence the cast. The pointer leads into the
// CString's own buffer, so the string must outlive the call.
LPWSTR serviceText(const CString &text) { return const_cast<LPWSTR>(static_cast<LPCWSTR>(text)); }

} // namespace

// Appends to names without clearing it. The service hands over the array and each string in it,
// and both are freed here with the COM task allocator.
bool CCEUserDirectory::getGroupNames(CStringArray &names) {
  int count = 0;
  LPWSTR *groups = nullptr;
  if (m_pMMS == nullptr || m_pMMS->listGroups(&count, &groups) != S_OK) return false;
  for (int index = 0; index < count; ++index) {
    names.Add(CString(groups[index]));
    ::CoTaskMemFree(groups[index]);
  }
  ::CoTaskMemFree(groups);
  return true;
}

// Appends the group's handles to members and, as a side effect, adds directory entries for peers
// not known so far. A handle is listed even when its record cannot be fetched.
bool CCEUserDirectory::getGroupMembers(const CString &group, CDWordArray &members) {
  if (group.IsEmpty() || m_pMMS == nullptr) return false;
  int count = 0;
  unsigned int *handles = nullptr;
  if (m_pMMS->listMembers(serviceText(group), &count, &handles) != S_OK) return false;
  for (int index = 0; index < count; ++index) {
    const unsigned int hUser = handles[index];
    members.Add(hUser);
    // A known peer keeps the record it has, and the local user gets no entry.
    if (findEntry(hUser) != nullptr || hUser == kLocalUser) continue;
    // Fetched into a local first, so a failed call leaves no empty entry in the directory.
    LUM_MMS_TUserInfo info{};
    if (m_pMMS->getRemoteUserInfo(hUser, &info) != S_OK) continue;
    CCEUserDirectoryEntry *entry = addEntry(hUser);
    entry->info = info;
    // The item is filled from the entry's own record, not from the local copy, because its data
    // pointer must still be good after this loop.
    fillListItem(entry->info, entry->item, FALSE);
  }
  ::CoTaskMemFree(handles);
  return true;
}

bool CCEUserDirectory::getRoomNames(CStringList &names, BOOL withPublic) {
  if (m_pMMS == nullptr) return false;
  int count = 0;
  LPWSTR *networks = nullptr;
  if (m_pMMS->getNetworkList(&count, &networks) != S_OK) return false;
  // Added only after the service has answered, so a false return leaves names untouched. The
  // public room comes first.
  if (withPublic) names.AddTail(m_strPublicRoom);
  for (int index = 0; index < count; ++index) {
    names.AddTail(CString(networks[index]));
    ::CoTaskMemFree(networks[index]);
  }
  ::CoTaskMemFree(networks);
  return true;
}

// An empty result means the service is absent or failed; the public room is returned under its
// display name.
CString CCEUserDirectory::getCurrentRoomName() {
  LPWSTR network = nullptr;
  if (m_pMMS == nullptr || m_pMMS->getCurrentNetwork(&network) != S_OK) return CString();
  CString name(network != nullptr ? network : TEXT(""));
  ::CoTaskMemFree(network);
  return name.IsEmpty() ? m_strPublicRoom : name;
}

bool CCEUserDirectory::isPublicRoomCurrent() { return getCurrentRoomName().CompareNoCase(m_strPublicRoom) == 0; }

// The public room contains everyone. A peer in "Lab" is therefore in the public room and in "LAB"
// but not in "Den", while a peer with an empty network name is in the public room alone.
bool CCEUserDirectory::isInRoom(const LUM_MMS_TUserInfo &info, const CString &room) const {
  if (room.CompareNoCase(m_strPublicRoom) == 0) return true;
  const CString userRoom = info.wszNetworkName[0] != 0 ? CString(info.wszNetworkName) : m_strPublicRoom;
  return userRoom.CompareNoCase(room) == 0;
}

bool CCEUserDirectory::isInCurrentRoom(const LUM_MMS_TUserInfo &info) { return isInRoom(info, getCurrentRoomName()); }

void CCEUserDirectory::selectRoom(const CString &room) {
  if (m_pMMS == nullptr) return;
  // The display name of the public room is turned back into the empty name the service uses for
  // it.
  const CString network = room.CompareNoCase(m_strPublicRoom) == 0 ? CString() : room;
  m_pMMS->setCurrentNetwork(serviceText(network));
}

void CCEUserDirectory::refreshRooms() { selectRoom(m_strPublicRoom); }

void CCEUserDirectory::renameRoom(const CString &oldName, const CString &newName) {
  if (m_pMMS != nullptr) m_pMMS->renameNetwork(serviceText(oldName), serviceText(newName));
  setCurrentRoom();
}

void CCEUserDirectory::removeRoom(const CString &name) {
  if (m_pMMS != nullptr) m_pMMS->removeNetwork(serviceText(name));
  setCurrentRoom();
}

// A current room the service kept that is no longer among the saved rooms (removed, or lost
// with the list) would grey every user: the public room takes its place.
void CCEUserDirectory::dropMissingCurrentRoom() {
  LPWSTR network = nullptr;
  if (m_pMMS == nullptr || m_pMMS->getCurrentNetwork(&network) != S_OK) return;
  const CString current(network != nullptr ? network : TEXT(""));
  ::CoTaskMemFree(network);
  CStringList rooms;
  // An empty name is the public room and cannot be missing. If the list cannot be read, the room
  // is kept, since a failed call does not prove it is gone.
  if (current.IsEmpty() || !getRoomNames(rooms, FALSE)) return;
  for (POSITION position = rooms.GetHeadPosition(); position != nullptr;)
    if (rooms.GetNext(position).CompareNoCase(current) == 0) return;
  selectRoom(m_strPublicRoom);
}

// The order matters: a missing room is replaced first, so that the menu and the owner see the
// final state. SendMessage returns only after the owner has handled the change.
void CCEUserDirectory::setCurrentRoom() {
  dropMissingCurrentRoom();
  buildRoomsMenu(CCEUIContext::instance().m_hRoomsMenu);
  if (HWND owner = ownerWindow()) ::SendMessage(owner, WM_CURRENTNETWORKCHANGE, 0, 0);
}

void CCEUserDirectory::buildRoomsMenu(HMENU menu) {
  if (menu == nullptr) return;
  // Deletes by command id, so menu items outside the room range stay. An id that is not in the
  // menu does no harm.
  for (UINT id = kFirstRoomItem; id <= kLastRoomItem; ++id) ::DeleteMenu(menu, id, MF_BYCOMMAND);
  CStringList rooms;
  if (!getRoomNames(rooms, TRUE)) return;
  UINT id = kFirstRoomItem;
  // The list may be longer than the id range; rooms past the last id are left out of the menu.
  for (POSITION position = rooms.GetHeadPosition(); position != nullptr && id <= kLastRoomItem; ++id)
    ::AppendMenu(menu, MF_STRING, id, rooms.GetNext(position));
}

int CCEUserDirectory::getMaxRoomNameLength() {
  int length = 0;
  if (m_pMMS == nullptr || m_pMMS->getMaxNetworkNameLength(&length) != S_OK) return 0;
  return length;
}
