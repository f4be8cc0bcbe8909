// The calendar windows' manager: opens the shared calendar and turns the calendar service's
// answers into the window's updates or into notifications.
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"
#include "GSI_Records.h"

class CAppEngine;
class CGSI;
class CPagerManager;
class CUIScheme;

class CCalendarManager {
public:
  CCalendarManager(CUIScheme *scheme, CAppEngine *engine, CGSI *gsi, CPagerManager *pagers);
  virtual ~CCalendarManager();

  void onStartSessionResult(WPARAM record);
  void onQueryReply(UINT peer, const CList<CPDSAppInfo, const CPDSAppInfo &> &appointments);
  void onRequestFailed(UINT peer, int reason);
  void onMeetingRequest(UINT peer, UINT appointment, const NEB_PDS_TMeetingRequest &request);
  void onMeetingReply(UINT peer, UINT reply, const NEB_PDS_TMeetingRequest &request);
  void forwardToCalendar(const SYSTEMTIME &start, const SYSTEMTIME &end, int flag);
  // Opens the calendar window or brings the open one to the front; null on failure.
  CWnd *openCalendar(const CUserInfoList &users, const CList<UINT, UINT> &ids, int x, int y, int width, int height);

private:
  CAppEngine *m_pEngine;
  CGSI *m_pGSI;
  CWnd *m_pWindow = nullptr;
};
