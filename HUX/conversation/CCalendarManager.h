// The calendar windows' manager: owns the one calendar window and the one calendar session,
// turns the calendar service's answers into the window's updates or into notifications, and
// closes the window when the window asks for it ("WM_CALVIEWER_COMMAND" posted to its hidden
// window, so the close happens after the asking window's handler has returned).
#pragma once

#include <afxwin.h>

#include "CUserInfo.h"
#include "GSI_Records.h"

class CAppEngine;
class CGSI;
class CPagerManager;
class CUIScheme;
class CfrmCalendar;

// The marked-up summary of a meeting request (subject, location and time lines, each starting
// on a new line); peer texts in it show literally.
CString formatAppointmentSummary(const NEB_PDS_TMeetingRequest &request);

class CCalendarManager : public CWnd {
public:
  enum { COMMAND_CLOSE = 2142, COMMAND_CANCEL = 2 };

  CCalendarManager(CUIScheme *scheme, CAppEngine *engine, CGSI *gsi, CPagerManager *pagers);
  ~CCalendarManager() override;

  void onStartSessionResult(WPARAM result);
  void onQueryReply(UINT peer, const CList<CPDSAppInfo, const CPDSAppInfo &> &appointments);
  void onRequestFailed(UINT peer, int reason);
  void onMeetingRequest(UINT peer, UINT appointment, const NEB_PDS_TMeetingRequest &request);
  void onMeetingReply(UINT peer, UINT reply, const NEB_PDS_TMeetingRequest &request);
  void forwardToCalendar(const SYSTEMTIME &start, const SYSTEMTIME &end, int status);
  // Opens the calendar window and starts a session; the window of a newly created window, else
  // null (a session already open, or the window kept from a session that failed to start).
  CWnd *openCalendar(const CUserInfoList &users, const CList<UINT, UINT> &ids, int x, int y, int width, int height);
  void closeCalendar();

  CfrmCalendar *calendarWindow() const { return m_pCalendar; }
  bool isSessionOpen() const { return m_bSessionOpen; }
  UINT commandMessage() const { return m_uCommandMessage; }

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void onCalViewerCommand(WPARAM code);
  // The calendar window while it has a window (the engine destroys open windows at shutdown).
  CfrmCalendar *liveWindow() const;
  CfrmCalendar *createCalendarWindow(int x, int y, int width, int height);

  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine;
  CPagerManager *m_pPagers;
  CGSI *m_pGSI;
  bool m_bSessionOpen = false;
  CfrmCalendar *m_pCalendar = nullptr;
  UINT m_uCommandMessage = 0;
};
