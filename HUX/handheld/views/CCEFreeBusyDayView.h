// The free/busy page of the calendar pane: the week grid of the session users' replies for the
// week of a view date, week moves and a month calendar, the free-slot and per-user forms, the
// selection for a new appointment and a tip naming who is busy in a tapped slot. It tells its
// parent (the pane) of a new range, a new selection and a double tap; it calls no service.
// User-interface thread only.
#pragma once

#include "NEB_CButton.h"
#include "NEB_CFreeBusyCtrl.h"
#include "NEB_CInfoTip.h"
#include "NEB_PDS_Types.h"
#include "afxwin.h"

class CCEFreeBusyDayView : public CWnd {
public:
  CCEFreeBusyDayView();
  ~CCEFreeBusyDayView() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // Today, an empty grid and the saved working hours; posts nothing.
  void reset();
  void enterAvailableSlots();
  void enterGrid();
  // The shown week from its first day's midnight to the midnight after its last day, in UTC as
  // the calendar service takes a range.
  void getRange(SYSTEMTIME *start, SYSTEMTIME *end) const;
  // The selected range in local time; false when nothing is selected.
  bool getSelection(SYSTEMTIME *start, SYSTEMTIME *end) const;
  // One appointment of a user's reply (UTC times); one that names no real moment is refused
  // and traced.
  bool addAppointment(unsigned int hUser, const NEB_PDS_TAppInfo &appointment);
  void removeUser(unsigned int hUser);
  // The number of calendars in the session: the free-slot titles say "(group)" from two.
  void setEntryCount(int count);
  // The day picked in the month calendar becomes the view date.
  void showDate(const SYSTEMTIME &date);

  // For tests: the state and the controls.
  const SYSTEMTIME &viewDate() const { return m_viewDate; }
  const CString &dateFormat() const { return m_strDateFormat; }
  NEB_CFreeBusyCtrl &grid() { return m_grid; }
  NEB_CButton &dateButton() { return m_btnDate; }
  NEB_CButton &todayButton() { return m_btnToday; }
  NEB_CButton &backButton() { return m_btnBack; }
  NEB_CButton &forwardButton() { return m_btnForward; }
  NEB_CButton &refreshButton() { return m_btnRefresh; }
  CButton &allHoursBox() { return m_chkAllHours; }
  NEB_CInfoTip &slotTip() { return m_tip; }
  const CString &slotText() const { return m_strSlotText; }

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void createControls();
  void takeWorkingHours();
  void setViewDate(const SYSTEMTIME &date);
  void showViewDate();
  void moveWeek(int days);
  void pickDate();
  void refresh();
  void applyWorkingHours();
  void updateTitles();
  void showSlotTip(const FB_NMREGION &region);
  CString describeSlot(const SYSTEMTIME &startUtc, const SYSTEMTIME &endUtc) const;
  void postToParent(UINT message);
  void layout();

  CWnd *m_pParent = nullptr;
  SYSTEMTIME m_viewDate{};
  CString m_strDateFormat;
  FB_WORKINGHOURS m_savedHours{};
  int m_nEntryCount = 1;
  CString m_strSlotText;

  NEB_CButton m_btnDate;
  NEB_CButton m_btnToday;
  NEB_CButton m_btnBack;
  NEB_CButton m_btnForward;
  NEB_CFreeBusyCtrl m_grid;
  CButton m_chkAllHours;
  NEB_CButton m_btnRefresh;
  NEB_CInfoTip m_tip;
};
