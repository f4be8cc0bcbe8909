// What the main window's list and tree do alike with a drop: read the dropped paths and hand the
// parent a contact record.
#pragma once

#include "CUserInfo.h"
#include "afxole.h"

namespace huxdrop {

// Every path of the drop, taken whole: its length is asked first, since a path cut short names
// another file.
inline void readPaths(HDROP drop, CStringArray &paths) {
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFile(drop, i, nullptr, 0);
    CString path;
    DragQueryFile(drop, i, path.GetBuffer(int(length) + 1), length + 1);
    path.ReleaseBuffer(int(length));
    paths.Add(path);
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
