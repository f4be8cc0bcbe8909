// The room selector: an editable drop-down of the known rooms followed by command entries.
// Choosing or typing a room tells the parent, which switches rooms and later selects the room
// in force; the selector itself changes nothing in the system.
#pragma once

#include "afxwin.h"
#include "afxcoll.h"

class NEB_CNetworksToolbar : public CComboBox {
public:
  NEB_CNetworksToolbar();
  virtual BOOL Create(const RECT &rect, CWnd *parent, UINT id);
  BOOL PreTranslateMessage(MSG *msg) override;

  void setRooms(const CStringList &rooms);
  void addRoom(LPCTSTR name);
  void addCommand(LPCTSTR text);
  void removeAllRooms();
  bool isCommand(LPCTSTR text) const;
  void selectRoom(LPCTSTR name);
  void clearEditSelection();

  const CString &currentRoom() const { return m_currentRoom; }
  int maxNameLength() const { return m_maxLength; }
  HWND editField() const { return ::GetDlgItem(m_hWnd, 1001); }
  static UINT networkChangeMessage();
  static UINT networkCommandMessage();
  static UINT maxLengthMessage();

protected:
  afx_msg LRESULT OnCreateMsg(WPARAM, LPARAM);
  afx_msg BOOL OnSelChange();
  afx_msg BOOL OnKillFocusReflect();
  DECLARE_MESSAGE_MAP()

private:
  void commit(CString text);
  void handleCommand(const CString &text);
  void handleRoom(CString name);
  void post(UINT message, const CString &text);
  int findEntry(LPCTSTR text) const;

  CString m_currentRoom;
  UINT m_changeMsg;
  UINT m_commandMsg;
  UINT m_maxLengthMsg;
  int m_maxLength = 0;
};
