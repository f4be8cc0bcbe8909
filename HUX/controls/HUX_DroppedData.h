// What the main window's list and tree do alike with a drop: read the dropped paths and hand the
// parent a contact record.
#pragma once

#include "CUserInfo.h"
#include "afxole.h"

#include <climits>
#include <vector>

namespace huxdrop {

// Every path of the drop, each asked once and taken whole (a path cut short names another file):
// into a buffer with room for the longest path the system opens; a name that may have been cut
// there (a cut leaves less than a character's room) is asked its length and read again.
inline void readPaths(HDROP drop, CStringArray &paths) {
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  const UINT longestCharacter = 4; // UTF-8 bytes, or two 16-bit units
  std::vector<TCHAR> buffer(PATH_MAX + longestCharacter);
  for (UINT i = 0; i < count; ++i) {
    UINT length = DragQueryFile(drop, i, buffer.data(), UINT(buffer.size()));
    if (length + longestCharacter >= buffer.size()) {
      buffer.resize(DragQueryFile(drop, i, nullptr, 0) + 1);
      length = DragQueryFile(drop, i, buffer.data(), UINT(buffer.size()));
    }
    paths.Add(CString(buffer.data(), int(length)));
  }
}

// Sends the parent of `control` a record of the contact in the drop's private format; the parent
// owns the record (medium and all) from the send on, so without a parent it is freed here.
// Returns whether the drop held that format.
template <class Record>
bool sendContact(HWND control, UINT message, COleDataObject *data, int Record::*kindField, int kind) {
  WORD format = 0;
  if (!hasPrivateMessageFormat(data, &format)) return false;
  auto *record = new Record;
  record->*kindField = kind;
  data->GetData(format, &record->medium);
  if (HWND parent = ::GetParent(control)) {
    ::SendMessage(parent, message, reinterpret_cast<WPARAM>(record), 0);
  } else {
    ReleaseStgMedium(&record->medium);
    delete record;
  }
  return true;
}

} // namespace huxdrop
