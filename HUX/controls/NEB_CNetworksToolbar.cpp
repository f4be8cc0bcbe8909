// NEB_CNetworksToolbar reads the engine's preference that forces room membership: a program
// that links it links the engine too.
#include "NEB_CNetworksToolbar.h"

#include "CAppPreferences.h"

#include <cctype>

// An editable combo box that lists rooms and commands together, told apart by the item data: 0 for
// a room, 1 for a command. A list choice, the Enter key or loss of focus leads to handleCommand or
// handleRoom, which post a registered message with a heap string to the parent window.
// m_currentRoom holds the last accepted room; commands and refused names fall back to it.
BEGIN_MESSAGE_MAP(NEB_CNetworksToolbar, CComboBox)
  ON_MESSAGE(WM_CREATE, &NEB_CNetworksToolbar::OnCreateMsg)
  ON_CONTROL_REFLECT_EX(CBN_SELCHANGE, &NEB_CNetworksToolbar::OnSelChange)
  ON_CONTROL_REFLECT_EX(CBN_KILLFOCUS, &NEB_CNetworksToolbar::OnKillFocusReflect)
END_MESSAGE_MAP()

namespace {
const int kDefaultMaxRoomLength = 24;
const UINT kIdsPublic = 519, kIdsCreateRoom = 520, kIdsOrganizeRooms = 521;

// Letters of any script and digits: what typing past the limit may not add.
bool ntLetterOrDigit(WPARAM c) { return c >= 0x80 || (c < 0x80 && isalnum(int(c))); }

CString ntTrimmed(CString s) {
  s.Trim();
  return s;
}
} // namespace

// Windows gives the same number to everyone who registers the same string, so sender and receiver
// need not share a constant.
UINT NEB_CNetworksToolbar::networkChangeMessage() { return RegisterWindowMessage(TEXT("WM_NEB_NETWORKCHANGE")); }
UINT NEB_CNetworksToolbar::networkCommandMessage() { return RegisterWindowMessage(TEXT("WM_NEB_NETWORKCOMMAND")); }
UINT NEB_CNetworksToolbar::maxLengthMessage() { return RegisterWindowMessage(TEXT("WM_NEB_MAXNETWORKLENGTH")); }

NEB_CNetworksToolbar::NEB_CNetworksToolbar()
    : m_changeMsg(networkChangeMessage()), m_commandMsg(networkCommandMessage()), m_maxLengthMsg(maxLengthMessage()) {}

BOOL NEB_CNetworksToolbar::Create(const RECT &rect, CWnd *parent, UINT id) {
  // Without a sort style, entries stay in the order in which they were added.
  const DWORD style = WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_HASSTRINGS;
  return CreateEx(0, TEXT("COMBOBOX"), TEXT(""), style, rect, parent, id);
}

LRESULT NEB_CNetworksToolbar::OnCreateMsg(WPARAM, LPARAM) {
  // The default handling builds the combo box with its edit field, so it must succeed before a
  // limit can be set.
  if (Default() == -1) return -1;
  m_maxLength = kDefaultMaxRoomLength;
  // The parent gets the address of m_maxLength and may overwrite the default of 24. It has to be
  // sent, not posted, because the value is used on the next line.
  if (HWND parent = ::GetParent(m_hWnd)) ::SendMessage(parent, m_maxLengthMsg, reinterpret_cast<WPARAM>(&m_maxLength), 0);
  SendMessage(CB_LIMITTEXT, WPARAM(m_maxLength));
  return 0;
}

void NEB_CNetworksToolbar::setRooms(const CStringList &rooms) {
  CStringList &list = const_cast<CStringList &>(rooms); // the list class walks only through non-const calls
  for (POSITION p = list.GetHeadPosition(); p;) addRoom(list.GetNext(p));
}

void NEB_CNetworksToolbar::addRoom(LPCTSTR name) {
  const int i = AddString(name);
  // AddString returns a negative value on failure, which must not be used as an index.
  if (i >= 0) SetItemData(i, 0);
}

void NEB_CNetworksToolbar::addCommand(LPCTSTR text) {
  const int i = AddString(text);
  if (i >= 0) SetItemData(i, 1);
}

void NEB_CNetworksToolbar::removeAllRooms() { ResetContent(); }

// Compares whole strings without regard to case, from the top of the list.
int NEB_CNetworksToolbar::findEntry(LPCTSTR text) const { return FindStringExact(-1, text); }

bool NEB_CNetworksToolbar::isCommand(LPCTSTR text) const {
  const int i = findEntry(text);
  return i >= 0 && GetItemData(i) == 1;
}

// Tells the parent nothing. A name that is not in the list leaves both the selection and
// m_currentRoom as they were.
void NEB_CNetworksToolbar::selectRoom(LPCTSTR name) {
  const int i = findEntry(name);
  if (i < 0) return;
  SetCurSel(i);
  m_currentRoom = name;
}

void NEB_CNetworksToolbar::clearEditSelection() {
  HWND edit = editField();
  // A start of -1 drops the selection; a field that has the focus is left alone, so the user's own
  // selection survives.
  if (edit && ::GetFocus() != edit) ::SendMessage(edit, EM_SETSEL, WPARAM(-1), 0);
}

// The string is the receiver's from the post on; a post that fails (the parent is gone) would
// leave it to nobody, so it is deleted here.
void NEB_CNetworksToolbar::post(UINT message, const CString &text) {
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  auto *copy = new CString(text);
  if (!::PostMessage(parent, message, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

void NEB_CNetworksToolbar::handleCommand(const CString &text) {
  // A command is not a room, so the current room is shown again before the parent hears of it.
  selectRoom(m_currentRoom);
  post(m_commandMsg, text);
}

void NEB_CNetworksToolbar::handleRoom(CString name) {
  name.Trim();
  if (CAppPreferences::getInstance()->getForceRoomMembership()) {
    // When membership is forced, an empty name and the three reserved texts, compared without
    // case, are turned down.
    bool refused = name.IsEmpty();
    for (UINT id : {kIdsPublic, kIdsCreateRoom, kIdsOrganizeRooms}) {
      CString reserved;
      if (reserved.LoadString(id) && name.CompareNoCase(reserved) == 0) refused = true;
    }
    if (refused) {
      // The old room comes back fully selected, so typing replaces it.
      SetWindowText(m_currentRoom);
      SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
      if (HWND parent = ::GetParent(m_hWnd))
        ::PostMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 5), reinterpret_cast<LPARAM>(m_hWnd));
      return;
    }
  }
  // Enter followed by loss of focus commits the same text twice; this test keeps the second one
  // from posting again.
  if (name != m_currentRoom) {
    m_currentRoom = name;
    post(m_changeMsg, name);
  }
  const int i = findEntry(name);
  if (i >= 0) SetCurSel(i);
}

void NEB_CNetworksToolbar::commit(CString text) {
  if (isCommand(text)) handleCommand(text);
  else handleRoom(text);
}

BOOL NEB_CNetworksToolbar::OnSelChange() {
  // The text is read from the list, since the edit field still holds the old text when this
  // notification arrives.
  const int i = GetCurSel();
  if (i < 0) return FALSE;
  const int length = int(SendMessage(CB_GETLBTEXTLEN, WPARAM(i)));
  if (length < 0) return FALSE;
  CString text;
  SendMessage(CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.GetBuffer(length + 1)));
  text.ReleaseBuffer(length);
  text = ntTrimmed(text);
  // The item data of the chosen entry decides, so a room and a command with equal text are still
  // told apart.
  if (GetItemData(i)) handleCommand(text);
  else handleRoom(text);
  // FALSE lets the notification go on to the parent.
  return FALSE;
}

BOOL NEB_CNetworksToolbar::OnKillFocusReflect() {
  CString text;
  GetWindowText(text);
  commit(text);
  return FALSE;
}

BOOL NEB_CNetworksToolbar::PreTranslateMessage(MSG *msg) {
  // Keystrokes go to the inner edit field, not to the combo box itself, so both windows count.
  const bool ours = msg->hwnd == m_hWnd || msg->hwnd == editField();
  if (ours && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    CString text;
    GetWindowText(text);
    commit(text);
    // Swallowing Enter keeps a dialog from taking it as its default button.
    return TRUE;
  }
  if (msg->message == WM_CHAR && msg->hwnd == editField() && ntLetterOrDigit(msg->wParam)) {
    DWORD start = 0, end = 0;
    ::SendMessage(editField(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
    // At the limit a letter or digit is dropped unless it replaces a selection. Other characters,
    // backspace among them, pass through.
    if (GetWindowTextLength() >= m_maxLength && start == end) return TRUE;
  }
  return CComboBox::PreTranslateMessage(msg);
}
