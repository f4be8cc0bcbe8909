// The rooms dialog.
#include "CCERoomsDlg.h"

#include "CCEUIContext.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"

namespace {
const UINT kCreateButton = 1216;
// The id means Rename only in Organize mode; in the other two modes it closes the dialog as Cancel
// through isCancel.
const UINT kSecondButton = 1217; // Cancel, or Rename when organising
const UINT kDeleteButton = 1218;
} // namespace

CCENameDlg::Mode CCERoomsDlg::describe(int mode) const {
  if (mode == Organize)
    return Mode{210, 150, IDS_CE_ORGANIZE_ROOMS, IDS_CE_ROOM_SELECT_PROMPT, false,
                {{kCreateButton, IDS_CE_CREATE_BUTTON}, {kSecondButton, IDS_CE_RENAME_BUTTON},
                 {kDeleteButton, IDS_CE_DELETE_BUTTON}},
                kSecondButton};
  if (mode == Rename)
    return Mode{180, 84, IDS_CE_RENAME_ROOM_TITLE, IDS_CE_ROOM_RENAME_PROMPT, true,
                {{kCreateButton, IDS_CE_ACCEPT_BUTTON}, {kSecondButton, IDS_CE_CANCEL_BUTTON}}, kCreateButton};
  return Mode{180, 84, IDS_CE_CREATE_ROOM_TITLE, IDS_CE_ROOM_NAME_PROMPT, true,
              {{kCreateButton, IDS_CE_CREATE_BUTTON}, {kSecondButton, IDS_CE_CANCEL_BUTTON}}, kCreateButton};
}

UINT CCERoomsDlg::duplicateText() const { return IDS_CE_ROOM_EXISTS; }

int CCERoomsDlg::maxNameCharacters() { return CCEUserDirectory::instance().getMaxRoomNameLength(); }

// Every room (the public one first) and the rooms menu's own items.
void CCERoomsDlg::reserveEveryRoom(CCENameDlg &dialog) const {
  // The caller runs this on the inner dialog before DoModal, so the names are in place before
  // anything can be typed.
  CStringList rooms;
  CCEUserDirectory::instance().getRoomNames(rooms, TRUE);
  for (POSITION position = rooms.GetHeadPosition(); position != nullptr;)
    dialog.addReservedName(rooms.GetNext(position));
  CString text;
  text.LoadString(IDS_CE_CREATE_ROOM);
  dialog.addReservedName(text);
  text.LoadString(IDS_CE_ORGANIZE_ROOMS);
  dialog.addReservedName(text);
}

void CCERoomsDlg::refill() {
  CStringList rooms;
  CCEUserDirectory::instance().getRoomNames(rooms, FALSE);
  fillList(rooms);
}

// Returns true when the id is one of this dialog's list buttons, even if nothing was changed.
// Create and Rename open a second CCERoomsDlg in the matching mode on top of this one.
bool CCERoomsDlg::onListButton(UINT id) {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  if (id == kCreateButton) {
    CCERoomsDlg create(Create, this);
    reserveEveryRoom(create);
    if (create.DoModal() == IDOK) {
      // The new name reaches the directory through selectRoom alone; the list is then read again
      // to show it.
      directory.selectRoom(create.getResultName());
      refill();
    }
    return true;
  }
  // A copy, because the name is still needed after its row has been deleted.
  const CString room = selectedName();
  // Rename and Delete need exactly one named room; otherwise they count as handled and do nothing.
  if (m_list.getSelectedCount() != 1 || room.IsEmpty()) return id == kSecondButton || id == kDeleteButton;
  if (id == kSecondButton) {
    CCERoomsDlg rename(Rename, this);
    rename.setInitialName(room);
    // The room is still in the directory here, so its own present name is among the reserved ones.
    reserveEveryRoom(rename);
    rename.addReservedName(directory.getPublicRoomLabel());
    if (rename.DoModal() == IDOK) {
      directory.renameRoom(room, rename.getResultName());
      refill();
    }
  } else if (id == kDeleteButton) {
    CString format, question, caption;
    format.LoadString(IDS_CE_DELETE_ROOM_QUESTION);
    question.Format(format, static_cast<LPCTSTR>(room));
    caption.LoadString(IDS_CE_APP_TITLE);
    if (ShowMessageBox(this, question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
      // The row is looked up by its selection, so it goes before anything can refill the list or
      // move the selection.
      m_list.deleteItem(m_list.getNextItem(-1, NEB_LCIS_SELECTED));
      directory.removeRoom(room);
      validate();
    }
  } else {
    return false;
  }
  // Reached after Rename and Delete, also when the user backed out; Create has returned earlier
  // and leaves the result alone.
  m_strResult.Empty();
  return true;
}
