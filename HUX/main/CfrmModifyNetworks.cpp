// The Rooms dialog.
#include "CfrmModifyNetworks.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "frmDialogs_Text.h"

namespace {
// Asks for one room name and passes it to the engine, either as the new name of m_strRoom or as
// the room to enter. OnInitDialog fills the controls and leaves OK disabled; after that
// OnNameChange sets the button at each edit, and OnOK takes the button's state as the verdict on
// the name. OnOK then looks for a clash through roomExists, and refuse reports one while the
// dialog stays open for another try.
constexpr UINT kPromptId = 2165, kNameId = 2159;
constexpr int kDefaultMaxRoomLength = 24;
} // namespace

BEGIN_MESSAGE_MAP(CfrmModifyNetworks, CDialog)
ON_EN_CHANGE(kNameId, &CfrmModifyNetworks::OnNameChange)
END_MESSAGE_MAP()

INT_PTR CfrmModifyNetworks::DoModal() { return CDialog::DoModal(); }

CfrmModifyNetworks::CfrmModifyNetworks(CWnd *parent, CAppEngine *engine, CUIScheme *scheme, int mode,
                                       const CString &room, int switchAtOnce)
    : CDialog(IDD_MODIFY_ROOM, parent), m_pEngine(engine), m_pScheme(scheme), m_nMode(mode), m_strRoom(room),
      m_bSwitchAtOnce(BYTE(switchAtOnce)) {}

void CfrmModifyNetworks::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDCANCEL, m_cancel);
  DDX_Control(dx, IDOK, m_ok);
  DDX_Control(dx, kNameId, m_edit);
  DDX_Control(dx, kPromptId, m_prompt);
}

BOOL CfrmModifyNetworks::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    HFONT normal = m_pScheme->getFont(CUIScheme::FontNormal);
    SendMessage(WM_SETFONT, WPARAM(normal), FALSE);
    m_prompt.SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
    m_edit.SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
  }
  // With no engine, or a limit of 0 or less, 24 applies; EM_LIMITTEXT with 0 would lift the limit
  // rather than block typing.
  const int limit = m_pEngine != nullptr ? m_pEngine->getMaxNetworkNameLength() : kDefaultMaxRoomLength;
  m_edit.SendMessage(EM_LIMITTEXT, WPARAM(limit > 0 ? limit : kDefaultMaxRoomLength));
  const bool rename = m_nMode == RENAME;
  m_ok.SetWindowText(mainText(rename ? IDS_ROOM_ACCEPT_BUTTON : IDS_ROOM_CREATE_BUTTON));
  m_cancel.SetWindowText(mainText(IDS_ROOM_CANCEL_BUTTON));
  SetWindowText(mainText(rename ? IDS_ROOM_RENAME_CAPTION : IDS_ROOM_CREATE_CAPTION));
  m_prompt.SetWindowText(mainText(rename ? IDS_ROOM_RENAME_PROMPT : IDS_ROOM_CREATE_PROMPT));
  m_edit.SetWindowText(m_strRoom);
  m_edit.SetFocus();
  m_edit.SendMessage(EM_SETSEL, 0, -1);
  m_edit.SendMessage(EM_SCROLLCARET);
  // Has to follow SetWindowText, whose EN_CHANGE runs OnNameChange and could enable OK for text
  // the user has not touched.
  m_ok.EnableWindow(FALSE);
  return FALSE;
}

void CfrmModifyNetworks::OnNameChange() {
  CString name;
  m_edit.GetWindowText(name);
  m_ok.EnableWindow(isUsableRoomName(name));
}

// Without an engine or a room list the answer is false, so the name passes as unused.
bool CfrmModifyNetworks::roomExists(const CString &name, bool anyCase) const {
  CStringList rooms;
  if (m_pEngine == nullptr || !m_pEngine->getNetworkList(rooms, true))
    return false;
  for (POSITION at = rooms.GetHeadPosition(); at != nullptr;) {
    const CString &room = rooms.GetNext(at);
    if (anyCase ? room.CompareNoCase(name) == 0 : room == name)
      return true;
  }
  return false;
}

void CfrmModifyNetworks::refuse(const CString &name, UINT caption) {
  MessageBox(mainFormat(IDS_ROOM_EXISTS, name), mainText(caption), MB_OK);
}

void CfrmModifyNetworks::OnOK() {
  // Enter on a refused name does what a disabled OK does: nothing.
  if (!m_ok.IsWindowEnabled())
    return;
  CString name;
  m_edit.GetWindowText(name);
  name.Trim();
  if (m_nMode == RENAME) {
    if (roomExists(name, true)) {
      refuse(name, IDS_ROOM_RENAME_CAPTION);
      return;
    }
    if (m_pEngine != nullptr)
      m_pEngine->renameNetwork(m_strRoom, name);
  } else {
    // Case counts here: "lab" can be created beside "Lab", whereas a rename to "lab" would be
    // refused.
    if (m_bSwitchAtOnce != 1 && roomExists(name, false)) {
      refuse(name, IDS_ROOM_CREATE_CAPTION);
      return;
    }
    if (m_pEngine != nullptr)
      m_pEngine->setCurrentNetwork(name); // entering a room that does not exist creates it
  }
  // Replaced after renameNetwork, which needs the old name; getRoomName returns the new one from
  // here on.
  m_strRoom = name;
  EndDialog(IDOK);
}
