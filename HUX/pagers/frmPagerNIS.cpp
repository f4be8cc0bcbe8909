// The conference invitation pager.
#include "CfrmPagerNIS.h"

#include "CAppEngine.h"
#include "CAppEngine_Internal.h"
#include "CGSI.h"
#include "CfrmPagerButtonList.h"
#include "CfrmPagerGroupware_Text.h"
#include "NEB_CTextFormat.h"

#include <string>

namespace {
// Carries a conference invitation through its states: while being sent it can be cancelled, and
// while asked it is answered by a button or by the timeout. The service knows the invitation by
// m_uKey. A cancel or timeout sets m_nState first and then rebuilds the buttons, while a button's
// answer closes the pager through the manager.
const int kConferenceKind = 9; // the pager manager's kind of the conference invitations
}

CfrmPagerNIS::CfrmPagerNIS(CGSI *gsi) : CfrmPagerRequest(gsi), m_pGSI(gsi) { m_bTransactionActive = 1; }

void CfrmPagerNIS::updateButtons() {
  traced("updateButtons");
  if (m_nState == STATE_RUNNING)
    return; // an accepted invitation keeps what it shows
  CfrmPagerButtonList buttons(*this, m_pScheme);
  addRequestButtons(buttons, ID_CANCEL);
  buttons.create();
}

bool CfrmPagerNIS::handleCommand(UINT id) {
  CAppEngine *engine = m_pEngine;
  UINT key = m_uKey;
  switch (m_nState) {
  case STATE_SENDING:
    if (id != ID_CANCEL)
      return false;
    m_bTransactionActive = 0;
    m_pGSI->cancelNetMeetingRequest(key);
    m_nState = STATE_ENDED;
    setMessageText(pagerString(IDS_NIS_PAGER_CANCELLED), -1, TRUE);
    cancelActiveItems();
    updateButtons();
    return true;
  case STATE_ENDED:
  case STATE_TIMED_OUT:
  case STATE_FINISHED:
    m_bTransactionActive = 0;
    engine->notifyPagerManager(kConferenceKind, m_uKey);
    return true;
  case STATE_ASKED:
    // The button's id goes out as the answer code, so renumbering a button changes what the
    // service receives. The timeout sends 2 through the same call.
    m_pGSI->replyNetMeetingRequest(key, int(id));
    m_bTransactionActive = 0;
    engine->notifyPagerManager(kConferenceKind, m_uKey);
    return true;
  default:
    return false;
  }
}

void CfrmPagerNIS::timeOut() {
  traced("timeOut");
  if (m_nState != STATE_ASKED && m_nState != STATE_RUNNING)
    return;
  if (m_pGSI != nullptr) {
    UINT key = m_uKey;
    m_pGSI->replyNetMeetingRequest(key, 2);
  }
  setCaption(pagerString(IDS_NIS_PAGER_TIMED_OUT));
  // Must come before updateButtons(), which returns at once in STATE_RUNNING and would leave the
  // old buttons standing.
  m_nState = STATE_TIMED_OUT;
  updateButtons();
}

void CfrmPagerNIS::peerCancelled(int user) {
  traced("peerCancelled", CString(std::to_string(user).c_str()));
  // Only an open question is withdrawn: a cancel that arrives after the timeout, for example,
  // leaves the caption and state as they are.
  if (m_nState != STATE_ASKED)
    return;
  stopCountdown();
  m_nState = STATE_FINISHED;
  // The inviter's name is a peer's text: it shows literally.
  const CString name = m_pEngine != nullptr ? m_pEngine->getUserDisplayName(user) : CString();
  setMessageText(engineFormat(pagerString(IDS_NIS_PAGER_CANCELLED_BY), {toMarkupText(name, 0)}), -1, TRUE);
  updateButtons();
}
