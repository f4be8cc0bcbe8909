// Meeting invitations: inviting users to a conference, an incoming invitation and the status of
// an invitation in the meeting pagers.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CPagerManager.h"
#include "GSI_Records.h"
#include "resource.h"

#include <memory>

bool CAppEngine::isNetMeetingInstalled() { return m_pGSI != nullptr && m_pGSI->isNetMeetingInstalled(); }

// An empty list makes the user choose, and the choice lands in the caller's own list. If it is
// still empty afterwards, nothing is sent.
void CAppEngine::inviteToNetMeeting(CUserInfoList &users) {
  if (users.IsEmpty()) {
    selectUsers(users, engineString(IDS_NIS_CAPTION), engineString(IDS_NIS_SELECT_PROMPT), 2062, 0, 1, 1);
    if (users.IsEmpty())
      return;
  }
  sendNetMeetingInvitation(users, -2, CString());
}

void CAppEngine::sendNetMeetingInvitation(const CUserInfoList &users, int, const CString &) {
  if (m_pGSI == nullptr)
    return;
  // The question is asked only when NetMeeting is not available; OK sends the request all the
  // same.
  if (!m_pGSI->isNetMeetingAvailable() &&
      showEngineBox(this, engineString(IDS_NIS_NOT_CONFIGURED), engineString(IDS_NIS_NOT_CONFIGURED_CAPTION),
                    MB_OKCANCEL) != IDOK)
    return;
  CList<UINT, UINT> ids;
  userIdsFromList(users, ids);
  UINT invitation = 0;
  m_pGSI->sendNetMeetingRequest(ids, invitation);
}

void CAppEngine::onNISInvite(CNISEventRecord *record) {
  // Owns the record from the first line on, so each return frees it, including the one for a
  // sender that is not known.
  std::unique_ptr<CNISEventRecord> owned(record);
  CString name;
  if (record == nullptr || !knownSender(record->m_hUser, name))
    return;
  m_pPagerManager->showNetMeetingRequest(record->m_hInvitation, int(record->m_hUser), name, 1, int(record->m_nValue));
}

// The value in the record selects the pager action. updateItem gets 50 while the meeting is being
// launched and 100 for an end state, whether launched (7), not set up (6) or cancelled (10).
void CAppEngine::onNISStatus(CNISEventRecord *record) {
  std::unique_ptr<CNISEventRecord> owned(record);
  if (record == nullptr || m_pPagerManager == nullptr)
    return;
  const EPagerKind kind = EPagerKind(9);
  const UINT id = record->m_hInvitation;
  // The user's number names the row to update, except for status 3, where the same field is handed
  // on as the pager's value.
  const int row = int(record->m_hUser);
  switch (record->m_nValue) {
  case 0:
    m_pPagerManager->updateItem(kind, id, row, 50, engineString(IDS_NIS_LAUNCHING));
    break;
  case 1:
    m_pPagerManager->showDenied(kind, id);
    break;
  case 2:
    m_pPagerManager->showTimedOut(kind, id);
    break;
  case 3:
    m_pPagerManager->setPagerValue(kind, id, record->m_hUser);
    break;
  case 4:
    m_pPagerManager->finishPager(kind, id);
    break;
  case 6:
    m_pPagerManager->updateItem(kind, id, row, 100, engineString(IDS_NIS_NOT_SET_UP));
    break;
  case 7:
    m_pPagerManager->updateItem(kind, id, row, 100, engineString(IDS_NIS_LAUNCHED));
    break;
  // The participants are asked for afresh and turned into list entries. userIdsToMembers drops
  // those without a display name, so the list shown can be shorter than ids.
  case 8: {
    CList<UINT, UINT> ids;
    if (m_pGSI == nullptr || !m_pGSI->getNetMeetingParticipants(id, ids))
      break;
    CUserInfoList participants;
    userIdsToMembers(ids, participants);
    m_pPagerManager->showNetMeetingStatus(id, participants);
    break;
  }
  case 10:
    m_pPagerManager->updateItem(kind, id, row, 100, engineString(IDS_NIS_USER_CANCELLED));
    break;
  default:
    break; // 5, 9 and values above 10 ask nothing of the client
  }
}
