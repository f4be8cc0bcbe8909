// The main window's instant-network messages (the address warnings and the message after
// leaving) and the question offered when discovery finds nobody for a long time.
#include "CfrmMain.h"

#include "CAppPreferences.h"
#include "CUIScheme.h"
#include "GUI_Utils.h"
#include "NEB_CDialogBase.h"
#include "frmMain_Text.h"

namespace {

// The look every message of this window shares: Tahoma 13, no picture beside the text, and a
// scheme icon as the caption's icon.
NEB_DialogContent messageContent(CUIScheme *scheme, int width, const CString &caption, const CString &text,
                                 LPCTSTR icon) {
  // Without a scheme the content is complete except for its icons.
  NEB_DialogContent content;
  content.fontFace = TEXT("Tahoma");
  content.fontHeight = 13;
  content.width = width;
  content.title = caption;
  content.text = text;
  if (scheme != nullptr)
    content.bigIcon = content.smallIcon = scheme->getIcon(icon, 16);
  return content;
}

// Captions and ids are parallel lists, so they must grow together; the id is what DoModal returns
// for the button.
void addButton(NEB_DialogContent &content, UINT text, UINT id) {
  content.buttonCaptions.push_back(mainText(text));
  content.buttonIds.push_back(id);
}

// Caption and text are string resource ids, resolved only when the message is shown. The topic is
// the help page opened by the Help button.
struct AddressWarning {
  UINT reason;
  UINT caption;
  UINT text;
  bool checkBox;
  LPCTSTR topic;
};

// The rows with a check box are exactly the reasons that addressWarningWanted and
// keepAddressWarning have a case for. A new reason with a check box needs a case in both, or
// ticking it has no effect.
const AddressWarning kAddressWarnings[] = {
    {13, IDS_MAIN_ADDRESS_WARNING_CAPTION, IDS_MAIN_MEDIA_DISCONNECTED, true, TEXT("#Media_Disconnected_Warning")},
    {14, IDS_MAIN_ADDRESS_WARNING_CAPTION, IDS_MAIN_NO_ADDRESS, true, TEXT("#No_Addr_Warning")},
    {15, IDS_MAIN_BAD_ADDRESS_CAPTION, IDS_MAIN_BAD_ADDRESS, false, TEXT("#Bad_Addr_Error")},
    {16, IDS_MAIN_ADDRESS_WARNING_CAPTION, IDS_MAIN_FOREIGN_DHCP, true,
     TEXT("#Private_Addr_Not_From_Local_DHCP_Warning")},
};

// Null means an unknown reason; showAddressWarning then falls back to its error text.
const AddressWarning *findAddressWarning(UINT reason) {
  for (const AddressWarning &warning : kAddressWarnings)
    if (warning.reason == reason)
      return &warning;
  return nullptr;
}

// Whether the user still wants this reason's warning; 15 and unknown reasons always show.
bool addressWarningWanted(CAppPreferences &preferences, UINT reason) {
  switch (reason) {
  case 13: return preferences.getDisplayMediaDisconnectedDialog();
  case 14: return preferences.getDisplayNullIpDialog();
  case 16: return preferences.getDisplayPrivateAddrNotFromLocalDhcpDialog();
  default: return true;
  }
}

// A reason without a stored preference is ignored, so the caller may pass any reason, also one
// whose dialog had no check box.
void keepAddressWarning(CAppPreferences &preferences, UINT reason, bool show) {
  switch (reason) {
  case 13: preferences.setDisplayMediaDisconnectedDialog(show); break;
  case 14: preferences.setDisplayNullIpDialog(show); break;
  case 16: preferences.setDisplayPrivateAddrNotFromLocalDhcpDialog(show); break;
  default: break;
  }
}

} // namespace

// The stored preference decides first whether anything appears. An unknown reason still shows a
// box, with an empty caption, the error text and no check box.
void CfrmMain::showAddressWarning(UINT reason) {
  CAppPreferences *preferences = CAppPreferences::getInstance();
  if (preferences == nullptr || !addressWarningWanted(*preferences, reason))
    return;
  const AddressWarning *warning = findAddressWarning(reason);
  NEB_DialogContent content =
      messageContent(m_pcScheme, 400, warning != nullptr ? mainText(warning->caption) : CString(),
                     warning != nullptr ? mainText(warning->text) : CString(TEXT("ERROR: Invalid reason code")),
                     TEXT("userinformation.ico"));
  // DS_SYSMODAL makes the dialog topmost.
  if (preferences->getDialogsOnTop())
    content.style |= DS_SYSMODAL;
  addButton(content, IDS_MAIN_WARNING_OK, 1);
  addButton(content, IDS_MAIN_HELP, 9);
  if (warning != nullptr && warning->checkBox)
    content.checkText = mainText(IDS_MAIN_DO_NOT_SHOW_AGAIN);
  ::MessageBeep(MB_ICONQUESTION);
  NEB_CDialog dialog(content, this);
  const INT_PTR answer = dialog.DoModal();
  // Saved whatever button closed the dialog. Ticking the box for reason 13 stores false, and the
  // next call for 13 returns before any dialog is built.
  keepAddressWarning(*preferences, reason, dialog.getCheckState() != 1);
  // The help opens only after the dialog has closed, since 9 is simply the answer that ended it.
  if (answer == 9)
    showHelpTopic(CString(warning != nullptr ? warning->topic : TEXT("")));
}

// The bool argument has no influence; only the stored preference decides.
void CfrmMain::showLeftInstantNetworkMessage(bool) {
  CAppPreferences *preferences = CAppPreferences::getInstance();
  if (preferences == nullptr || !preferences->getVREN_LeftAHNMessage())
    return;
  NEB_DialogContent content = messageContent(m_pcScheme, 310, mainText(IDS_MAIN_LEFT_NETWORK_CAPTION),
                                             mainText(IDS_MAIN_LEFT_NETWORK), TEXT("userinformation.ico"));
  addButton(content, IDS_MAIN_OK, 1);
  content.checkText = mainText(IDS_MAIN_DO_NOT_SHOW_AGAIN);
  NEB_CDialog dialog(content, this);
  dialog.DoModal();
  // The preference says whether to show the message, so a ticked box is stored as false.
  preferences->setVREN_LeftAHNMessage(dialog.getCheckState() != 1);
}

// At most once per calendar day, and never while the question is already open.
void CfrmMain::askDiscoveryTroubleshooting() {
  CAppPreferences *preferences = CAppPreferences::getInstance();
  if (preferences == nullptr)
    return;
  SYSTEMTIME today{};
  ::GetLocalTime(&today);
  int year = 0, month = 0, day = 0;
  // The date counts only when the read succeeds, so with nothing stored yet the question may be
  // asked.
  if (preferences->getLastNoDiscoveryWarning(year, month, day) && year == today.wYear && month == today.wMonth &&
      day == today.wDay)
    return;
  // The day is stored before the dialog opens, so a further call arriving during its modal loop
  // stops at the date test above.
  preferences->setLastNoDiscoveryWarning(today.wYear, today.wMonth, today.wDay);
  // Catches a question still open from an earlier day, which the date test lets through.
  if (m_pcDiscoveryDialog != nullptr)
    return;
  NEB_DialogContent content = messageContent(m_pcScheme, 350, mainText(IDS_MAIN_NO_DISCOVERY_CAPTION),
                                             mainText(IDS_MAIN_NO_DISCOVERY), TEXT("userquestion.ico"));
  addButton(content, IDS_MAIN_YES, 1);
  addButton(content, IDS_MAIN_NO, 2);
  auto *dialog = new NEB_CDialog(content, this);
  // The member is set for as long as the modal loop runs, since other code of this window can run
  // meanwhile and must see that the question is open.
  m_pcDiscoveryDialog = dialog;
  ::MessageBeep(MB_ICONQUESTION);
  const INT_PTR answer = dialog->DoModal();
  // Cleared before the delete, so the member never points at a destroyed dialog.
  m_pcDiscoveryDialog = nullptr;
  delete dialog;
  if (answer == 1)
    showHelpTopic(CString(TEXT("#DiscoveryTroubleshooting")));
}

void CfrmMain::OnTimer(UINT_PTR id) {
  // Zero means no discovery timer is running, so it must not be compared with an incoming id.
  if (m_nDiscoveryTimer != 0 && id == m_nDiscoveryTimer) {
    // The timer is stopped and forgotten before the question is asked: DoModal pumps messages, and
    // a timer still running would call in here again while the question is open.
    KillTimer(m_nDiscoveryTimer);
    m_nDiscoveryTimer = 0;
    askDiscoveryTroubleshooting();
  }
  CWnd::OnTimer(id);
}
