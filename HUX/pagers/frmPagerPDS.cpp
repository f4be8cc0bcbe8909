// The meeting request pager: the answer goes to the calendar service first, then an accepted
// meeting is shown in the local user's calendar.
#include "CfrmPagerPDS.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CfrmPagerButtonList.h"

namespace {
const int kMeetingKind = 10; // the pager manager's kind of the meeting requests
}

CfrmPagerPDS::CfrmPagerPDS(CGSI *gsi, const SYSTEMTIME &start, const SYSTEMTIME &end, UINT request, int status)
    : CfrmPager(gsi), m_pGSI(gsi), m_start(start), m_end(end), m_uRequest(request), m_nStatus(status) {}

void CfrmPagerPDS::updateButtons() {
  traced("updateButtons");
  CfrmPagerButtonList buttons(*this, m_pScheme);
  buttons.add(IDS_PAGER_ACCEPT, TEXT("accept.ico"), ID_ACCEPT);
  buttons.add(IDS_PAGER_DECLINE, TEXT("deny.ico"), ID_DECLINE);
  buttons.create();
}

BOOL CfrmPagerPDS::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED)
    return CfrmPager::OnCommand(wParam, lParam);
  const UINT id = LOWORD(wParam);
  // Closing deletes the pager: what the answer needs is taken first.
  CAppEngine *engine = m_pEngine;
  const UINT key = m_uKey;
  bool handled = false;
  if (m_pGSI != nullptr && id == ID_ACCEPT) {
    m_pGSI->replyMeetingRequest(m_uRequest, NEB_PDS_EMeetingRequestReply_ACCEPT);
    if (engine != nullptr)
      engine->showFreeBusy(m_start, m_end, m_nStatus);
    handled = true;
  } else if (m_pGSI != nullptr && id == ID_DECLINE) {
    m_pGSI->replyMeetingRequest(m_uRequest, NEB_PDS_EMeetingRequestReply_DECLINE);
    handled = true;
  }
  if (!handled)
    CfrmPager::OnCommand(wParam, lParam);
  if (engine != nullptr)
    engine->notifyPagerManager(kMeetingKind, key);
  return TRUE;
}
