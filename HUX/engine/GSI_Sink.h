// What every service event sink shares: an object of the multi-threaded model that answers its
// event interface, the engine window it posts to, and the posting of records. Events arrive on
// the services' threads; a sink reads only its window and message ids (set before it is
// advised, never changed afterwards) and the event's own arguments, so it takes no lock.
#pragma once

#include <windows.h>

#include "atlbase.h"
#include "atlcom.h"

#include "win32_ui.h"

class GSI_CSinkBase {
public:
  void setWindow(HWND window) { m_hWnd = window; }
  HWND window() const { return m_hWnd; }

protected:
  static UINT registered(const char *name) { return RegisterWindowMessageA(name); }
  void post(UINT message, WPARAM wParam, LPARAM lParam) const { PostMessageA(m_hWnd, message, wParam, lParam); }
  // The record goes to the engine window's handler, which deletes it; when it cannot be posted
  // (the window gone, its queue closed) nobody would, so it is deleted here.
  template <class Record> void postRecord(UINT message, Record *record) const {
    if (!PostMessageA(m_hWnd, message, reinterpret_cast<WPARAM>(record), 0))
      delete record;
  }
  template <class Record> void postRecordAsLParam(UINT message, Record *record) const {
    if (!PostMessageA(m_hWnd, message, 0, reinterpret_cast<LPARAM>(record)))
      delete record;
  }

private:
  HWND m_hWnd = nullptr;
};
