// The chat window's ink: the ink pane shown and hidden (the window growing and shrinking with
// it), the ink erased, the transcription switch and the state of the ink buttons and menu item.
// Where the machine has no handwriting recognizer, transcription says so and stays off, and ink
// goes as a picture.
#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CfrmChat.h"
#include "CfrmChatLayout.h"
#include "CfrmChatLines.h"
#include "CfrmChatText.h"

#include <algorithm>

void CfrmChat::initInk() {
  if (m_input.isInkAvailable() && m_pEngine != nullptr) {
    m_input.setInkMode(m_pEngine->getCHS_InkMode() ? 1 : 0);
    CAppPreferences *preferences = CAppPreferences::getInstance();
    const bool recognise = preferences != nullptr && preferences->getCHS_RecognizeInk() && m_input.canRecognize();
    m_transcribe.SetCheck(recognise ? BST_CHECKED : BST_UNCHECKED);
    m_input.setAutoRecognize(recognise ? 1 : 0);
  } else {
    // Without ink the View menu has nothing to offer.
    m_menu.RemoveMenu(ID_CMD_INK_PANE, MF_BYCOMMAND);
    for (int i = int(m_menu.GetMenuItemCount()) - 1; i >= 0; --i) {
      CMenu *popup = m_menu.GetSubMenu(i);
      if (popup != nullptr && popup->GetMenuItemCount() == 0)
        m_menu.RemoveMenu(UINT(i), MF_BYPOSITION);
    }
  }
  updateInkButtons();
}

void CfrmChat::updateInkButtons() {
  const bool available = m_input.isInkAvailable() != 0;
  const bool shown = available && m_input.getInkMode() != 0;
  if (m_inkToggle.GetSafeHwnd() != nullptr) {
    m_inkToggle.EnableWindow(available);
    m_inkToggle.SetCheck(shown ? BST_CHECKED : BST_UNCHECKED);
  }
  m_menu.EnableMenuItem(ID_CMD_INK_PANE, MF_BYCOMMAND | (available ? MF_ENABLED : MF_GRAYED));
  m_menu.CheckMenuItem(ID_CMD_INK_PANE, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
  if (m_cmdBar.GetSafeHwnd() != nullptr)
    m_cmdBar.updateMenu();
}

// The pane's rows are added to or taken from the window's restored height, never below the
// window's smallest height.
void CfrmChat::toggleInkPane() {
  if (!m_input.isInkAvailable())
    return;
  // the normal rectangle changes, also while the window is maximised: restored, it has the pane's room
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(m_hWnd, &placement))
    return;
  CRect place(placement.rcNormalPosition);
  const bool on = m_input.getInkMode() == 0;
  m_input.setInkMode(on ? 1 : 0);
  const int height = on ? place.Height() + CfrmChatLayout::kInkHeight
                        : std::max(place.Height() - CfrmChatLayout::kInkHeight, int(CfrmChatLayout::kMinHeight));
  place.bottom = place.top + height;
  if (m_pEngine != nullptr)
    m_pEngine->setCHS_InkMode(on);
  updateInkButtons();
  m_normalPlace = place;
  placement.rcNormalPosition = place;
  ::SetWindowPlacement(m_hWnd, &placement);
  recalcLayout();
}

void CfrmChat::OnTranscribe() {
  const bool on = m_transcribe.GetCheck() != BST_CHECKED;
  if (on && !m_input.canRecognize()) {
    m_transcribe.SetCheck(BST_UNCHECKED);
    showStatus(CfrmChatLines::escapeHtml(chatText(IDS_CHAT_NO_RECOGNIZER)));
    return;
  }
  m_transcribe.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
  m_input.setAutoRecognize(on ? 1 : 0);
  if (CAppPreferences *preferences = CAppPreferences::getInstance())
    preferences->setCHS_RecognizeInk(on);
}

void CfrmChat::OnEraseInk() {
  m_input.clearInk();
  OnInputChange();
}
