// The instant-network button: entering and leaving, the entered state on the button, the menu and
// the status bar, the switch's progress from the card-control manager and the rejoin question.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmEnteringInstantNetwork.h"
#include "GSI_Text.h"
#include "LUM_CError.h"
#include "NEB_CDlgConfirmation.h"
#include "NEB_CTextFormat.h"
#include "frmMain_Text.h"

namespace {

// The switch helper answers this when its own parts are missing from the installation.
const HRESULT kPartialUninstall = HRESULT(0x80040BC4);

// Shared frame of the leave and rejoin questions. One 16-pixel icon fills both icon slots; without
// a scheme the slots keep their defaults.
NEB_DialogContent questionContent(CUIScheme *scheme, int width, const CString &caption, const CString &text,
                                  LPCTSTR icon) {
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

// Captions and ids are parallel lists, so each button must add to both. The callers give the
// agreeing answer id 1 and compare the dialog's result with it.
void addButton(NEB_DialogContent &content, UINT text, UINT id) {
  content.buttonCaptions.push_back(mainText(text));
  content.buttonIds.push_back(id);
}

void traceButton(const TCHAR *text) {
  // Tracing needs both its bit in the mask and an existing error handler.
  if ((LUM_CError::getCumulativeTraceMask() & 0x01) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(0x01, LUM_ETraceDirection_INFO, TEXT(__FILE__), __LINE__, TEXT("frmMain"),
                                         TEXT("OnConnectNeighbours"), text);
}

} // namespace

bool CfrmMain::isInInstantNetwork() { return m_bInInstantNetwork; }

void CfrmMain::onConnectNeighbours() {
  traceButton(TEXT("Entering OnConnectNeighbours"));
  // Clicks are ignored while a switch is under way. This test also guarantees the engine pointer
  // that chooseInstantNetwork uses without a check of its own.
  if (m_pcEngine != nullptr && !m_pcEngine->getNetworkChangePending()) {
    if (m_bInInstantNetwork)
      askLeaveInstantNetwork();
    else
      chooseInstantNetwork();
  }
  traceButton(TEXT("Leaving OnConnectNeighbours"));
}

// The name stands in bold; a '^' of the user's own name is text, not a format mark.
void CfrmMain::askLeaveInstantNetwork() {
  NEB_DialogContent content = questionContent(m_pcScheme, 450, mainText(IDS_MAIN_LEAVE_NETWORK_CAPTION),
                                              mainFormat(IDS_MAIN_LEAVE_NETWORK, toMarkupText(m_strInstantNetworkName, 0)),
                                              TEXT("userquestion.ico"));
  addButton(content, IDS_MAIN_LEAVE_YES, 1);
  addButton(content, IDS_MAIN_LEAVE_NO, 2);
  NEB_CDlgConfirmation dialog(content, this);
  // Focus starts on the button that keeps the network.
  dialog.setFocusControl(2);
  // Every other result, closing the dialog included, counts as staying.
  if (dialog.DoModal() == 1) {
    leaveInstantNetwork();
    // setInstantNetworkButton reads this mark when the switch ends, to tell a leave the user asked
    // for from one that came about otherwise.
    m_bLeaveRequested = true;
  } else {
    // Nothing was switched, so the entered state is put back on the button, the menu and the
    // status bar.
    setInstantNetworkState(true);
  }
}

void CfrmMain::chooseInstantNetwork() {
  CGSI *gsi = m_pcEngine->getGSI();
  int first = -1;
  // The search from -1 only finds out whether there is a permanent network to offer; the id it
  // returns is not used.
  if (gsi == nullptr || FAILED(gsi->getNextNetwork(NEB_VREN_ENetworkStatus_PERMANENT, -1, &first))) {
    setInstantNetworkState(false);
    MessageBox(mainText(IDS_MAIN_NO_NETWORKS), mainText(IDS_MAIN_NO_NETWORKS_CAPTION), MB_ICONINFORMATION);
    return;
  }
  CfrmEnteringInstantNetwork chooser(m_pcScheme, this);
  if (chooser.DoModal() != IDYES) {
    setInstantNetworkState(false);
    return;
  }
  const HRESULT result = enterInstantNetwork(chooser.getNetwork());
  // This reports a switch that could not be started. One that has started is followed up in
  // setInstantNetworkButton.
  if (FAILED(result))
    ::MessageBox(m_hWnd, mainText(result == kPartialUninstall ? IDS_MAIN_PARTIAL_UNINSTALL : IDS_MAIN_CONNECT_FAILED),
                 nullptr, MB_OK);
}

// Success means that the switch has begun, not that the network is entered: the pending mark is
// set and the displayed state waits for setInstantNetworkButton. On failure the display goes back
// to not entered. Without an engine the result is E_FAIL and nothing is touched.
HRESULT CfrmMain::enterInstantNetwork(int network) {
  if (m_pcEngine == nullptr)
    return E_FAIL;
  const HRESULT result = m_pcEngine->switchIntoInstantNetwork(network);
  if (FAILED(result))
    setInstantNetworkState(false);
  else
    m_pcEngine->setNetworkChangePending(true);
  return result;
}

// Mirror of enterInstantNetwork: a failed start shows the network as still entered, and a
// successful one leaves the display alone until the switch ends.
HRESULT CfrmMain::leaveInstantNetwork() {
  if (m_pcEngine == nullptr)
    return E_FAIL;
  const HRESULT result = m_pcEngine->switchOutOfInstantNetwork();
  if (FAILED(result))
    setInstantNetworkState(true);
  else
    m_pcEngine->setNetworkChangePending(true);
  return result;
}

// The entered network's name comes from the facade; a network it cannot look up shows as entered
// without a name.
void CfrmMain::setInstantNetworkState(bool entered) {
  // Besides the display, this keeps two pairs of id and name. Entering fills the current pair and
  // clears the last one; leaving moves the current pair to the last one, which the rejoin question
  // needs.
  m_bInInstantNetwork = entered;
  CGSI *gsi = m_pcEngine != nullptr ? m_pcEngine->getGSI() : nullptr;
  if (entered) {
    NEB_VREN_TInstantNetworksState state{};
    NEB_VREN_TNetworkInfo info{};
    NEB_VREN_TParseResults parse{};
    if (gsi != nullptr && SUCCEEDED(gsi->getInstantNetworksState(&state)) &&
        SUCCEEDED(gsi->getNetworkInfo(state.hCurrentAdhocNetwork, &info, &parse))) {
      m_nInstantNetworkId = state.hCurrentAdhocNetwork;
      // The name is cut at 24 characters so that it is surely terminated before it is converted.
      info.wcszFriendlyName[24] = 0;
      m_strInstantNetworkName = GSI_narrow(info.wcszFriendlyName);
      m_nLastInstantNetworkId = -1;
      m_strLastInstantNetworkName.Empty();
    } else {
      m_nInstantNetworkId = -1;
      m_strInstantNetworkName.Empty();
    }
  }
  // One base name serves the button image and, with ".ico" added, the menu icon, so the two change
  // together.
  LPCTSTR picture = entered ? TEXT("ADHOC_Enabled") : TEXT("ADHOC_Disabled");
  // A negative id means that the button bar has no such button.
  if (m_nInstantNetworkButtonId >= 0 && m_cButtonBar.GetSafeHwnd() != nullptr) {
    C32BUTTONINFO info{};
    info.mask = C32BIF_IMAGE | C32BIF_CHECKED;
    info.image = m_pcScheme != nullptr ? m_pcScheme->getStatusIndex(picture) : -1;
    info.checked = entered ? 1 : 0;
    m_cButtonBar.setButton(m_nInstantNetworkButtonId, &info);
  }
  if (m_pcScheme != nullptr)
    NEB_CCmdBar::setCommandIcon(3225, m_pcScheme->getIcon(CString(picture) + TEXT(".ico"), 16));
  if (entered) {
    // The tip contains the network's name, so this must follow the lookup above.
    if (m_cStatusBar.GetSafeHwnd() != nullptr)
      m_cStatusBar.setTrayIcon(0, m_pcScheme != nullptr ? m_pcScheme->getIcon(TEXT("ADHOC_Enabled.ico"), 16) : nullptr,
                               mainFormat(IDS_MAIN_CURRENT_NETWORK, m_strInstantNetworkName), 0);
  } else {
    if (m_cStatusBar.GetSafeHwnd() != nullptr)
      m_cStatusBar.removeTrayIcon(0);
    // The test protects the remembered network when the state is set to not entered twice. Leaving
    // network 7 makes 7 the last and -1 the current id; a second call finds -1 and keeps the 7.
    if (m_nInstantNetworkId != -1) {
      m_nLastInstantNetworkId = m_nInstantNetworkId;
      m_strLastInstantNetworkName = m_strInstantNetworkName;
    }
    m_nInstantNetworkId = -1;
    m_strInstantNetworkName.Empty();
  }
  updateToolTips();
}

// A switch has begun: the button waits for its end.
void CfrmMain::resetInstantNetworkButton() { enableInstantNetworkButton(false); }

// A switch has ended; 1 flips the entered state. Only a leave the user asked for is reported.
void CfrmMain::setInstantNetworkButton(int toggled) {
  enableInstantNetworkButton(true);
  // The pending mark falls before the state is shown, so the next click on the button is accepted
  // again.
  if (m_pcEngine != nullptr)
    m_pcEngine->setNetworkChangePending(false);
  // Any value other than 1 keeps the state, yet it is applied again so that the button, menu and
  // status bar agree with it.
  const bool entered = toggled == 1 ? !m_bInInstantNetwork : m_bInInstantNetwork;
  setInstantNetworkState(entered);
  if (toggled == 1 && !entered && m_bLeaveRequested)
    showLeftInstantNetworkMessage(false);
  // Cleared at the end of every switch, so a leave that did not succeed cannot make a later,
  // unasked one look requested.
  m_bLeaveRequested = false;
}

void CfrmMain::enableInstantNetworkButton(bool enabled) {
  if (m_nInstantNetworkButtonId < 0 || m_cButtonBar.GetSafeHwnd() == nullptr)
    return;
  C32BUTTONINFO info{};
  // The mask names only the enabled field, so the button's picture and check mark stay as they
  // are.
  info.mask = C32BIF_ENABLED;
  info.enabled = enabled ? 1 : 0;
  m_cButtonBar.setButton(m_nInstantNetworkButtonId, &info);
}

void CfrmMain::askRejoinInstantNetwork() {
  ::MessageBeep(MB_ICONQUESTION);
  NEB_DialogContent content = questionContent(m_pcScheme, 400, mainText(IDS_MAIN_REJOIN_CAPTION),
                                              mainText(IDS_MAIN_REJOIN), TEXT("userquestion.ico"));
  addButton(content, IDS_MAIN_REJOIN_YES, 1);
  addButton(content, IDS_MAIN_REJOIN_NO, 2);
  NEB_CDialog dialog(content, this);
  // The id is the one remembered when the network was left. Any answer other than 1 shows the
  // message about having left.
  if (dialog.DoModal() == 1)
    enterInstantNetwork(m_nLastInstantNetworkId);
  else
    showLeftInstantNetworkMessage(false);
}
