// The appointment editor on the calendar window's "New Appointment" tab: one appointment,
// sent as a meeting request to everybody in the calendar session (with the user alone, saved
// in the own calendar), then drawn into the free/busy view.
#pragma once

#include <afxwin.h>

#include "NEB_CXPButton.h"
#include "NEB_PDS_Types.h"

class CAppEngine;
class CGSI;
class CUIScheme;
class CfrmCalendar;

class CfrmNewAppointment : public CDialog {
public:
  enum { IDD = 609 };
  enum {
    ID_SUBJECT = 2159, ID_LOCATION = 2160, ID_START_DATE = 2266, ID_START_DATE_BUTTON = 2265, ID_START_TIME = 2230,
    ID_END_DATE = 2267, ID_END_DATE_BUTTON = 2268, ID_END_TIME = 2231, ID_ALL_DAY = 2232, ID_REMINDER = 2233,
    ID_LEAD_TIME = 2234, ID_SHOW_AS = 2236, ID_NOTE = 2238, ID_SAVE = 2239
  };
  enum { SUBJECT_LIMIT = 255, NOTE_LIMIT = 512, DEFAULT_LEAD_INDEX = 3, DEFAULT_SHOW_AS_INDEX = 1 };

  CfrmNewAppointment(CfrmCalendar *calendar, CUIScheme *scheme, CAppEngine *engine, CGSI *gsi);
  BOOL create(CWnd *parent);

  // Local start and end, as a free/busy selection gives them.
  void setTimes(const SYSTEMTIME &start, const SYSTEMTIME &end);
  void setSingleUser(bool single);
  // The default times for this moment (local): the next half hour, one hour long.
  void setDefaultTimes(const SYSTEMTIME &now);

  // The lead time in minutes of a reminder list index.
  static long leadTimeOf(int index);
  // The picture of the time pickers in the user's locale.
  static CString timePicture();
  // Start and end as the controls show them (local).
  void readControls(SYSTEMTIME &start, SYSTEMTIME &end) const;
  // Sends the appointment; what the Save button does.
  void save();

protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void fillLists();
  void replaceDateButton(NEB_CXPButton &button, int id);
  void showStart();
  void showEnd();
  void showTimes();
  void keepDuration();
  void adjustEnd();
  void pickDate(bool start);
  void enableSave();
  void resetForm();
  bool buildRequest(NEB_PDS_TMeetingRequest &request, SYSTEMTIME &start, SYSTEMTIME &end);
  void tellOutcome(bool sent);
  CString controlText(int id, int limit) const;

  CfrmCalendar *m_pCalendar;
  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine;
  CGSI *m_pGSI;
  NEB_CXPButton m_startDateButton, m_endDateButton;
  SYSTEMTIME m_startTime{}, m_endTime{};
  SYSTEMTIME m_startDate{}, m_endDate{};
  bool m_bFilling = false;
};
