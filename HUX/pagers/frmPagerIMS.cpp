// The sticky-note pager: the note with its links, its picture, Reply, Chat and Close.
#include "CfrmPagerKinds.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CUserAction.h"
#include "CfrmPager_Text.h"
#include "GUI_LinkAddress.h"
#include "NEB_CTextFormat.h"


void CfrmPagerIMS::setSender(const CUserInfo &sender) { m_sender = sender; }

void CfrmPagerIMS::setNoteText(const CString &text) {
  m_strNote = text;
  setMessageText(toMarkupText(text, 1), -1, TRUE);
}

void CfrmPagerIMS::enableReply(BYTE enable) {
  enableButton(ID_REPLY, enable == 1);
  enableButton(ID_CHAT, enable == 1);
}

void CfrmPagerIMS::updateButtons() {
  HICON reply = m_pScheme != nullptr ? m_pScheme->getIcon(TEXT("reply.ico"), 16) : nullptr;
  HICON ok = m_pScheme != nullptr ? m_pScheme->getIcon(TEXT("ok.ico"), 16) : nullptr;
  CStringArray labels;
  CUIntArray icons, ids;
  labels.Add(pagerString(IDS_PAGER_REPLY));
  icons.Add(UINT(addButtonIcon(reply)));
  ids.Add(ID_REPLY);
  labels.Add(pagerString(IDS_PAGER_CHAT));
  icons.Add(UINT(addButtonIcon(reply)));
  ids.Add(ID_CHAT);
  labels.Add(pagerString(IDS_PAGER_CLOSE));
  icons.Add(UINT(addButtonIcon(ok)));
  ids.Add(ID_CLOSE);
  createButtons(labels, icons, ids);
}

BOOL CfrmPagerIMS::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) != BN_CLICKED || (id != ID_REPLY && id != ID_CHAT && id != ID_CLOSE))
    return CfrmPager::OnCommand(wParam, lParam);
  // The manager deletes this pager while it closes it: nothing of it is used after that.
  CAppEngine *engine = m_pEngine;
  const UINT key = m_uKey;
  if (id != ID_CLOSE && engine != nullptr) {
    auto *action = new CUserAction;
    action->m_nType = id == ID_REPLY ? 1 : 5;
    action->m_users.AddTail(m_sender);
    if (id == ID_CHAT)
      action->m_bFlag = 1;
    engine->performUserAction(action);
  }
  if (engine != nullptr)
    engine->notifyPagerManager(0, key);
  return TRUE;
}

void CfrmPagerIMS::linkClicked(UINT, const NEB_NMEDITLINK &link) {
  // a note is a peer's text: its links open by the rule of every peer's text, and one the rule
  // refuses says so rather than doing nothing
  const CString shown = CfrmPagerLayout::noteLinkText(m_strNote, link.link);
  if (shown.IsEmpty())
    return;
  CString target;
  const gui::ELinkRefusal why = gui::readLinkAddress(shown, target);
  if (why == gui::ELinkRefusal_NONE)
    postShellOpen(target);
  else
    ::MessageBox(m_hWnd, gui::linkRefusalText(shown, why, false), gui::linkRefusalCaption(), MB_OK | MB_ICONEXCLAMATION);
}
