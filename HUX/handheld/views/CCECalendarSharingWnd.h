// The calendar pane: the users whose calendars are compared, the free/busy view of a week in
// its two forms and the new appointment page, switched by a mode bar at the bottom. It runs one
// session of the calendar service itself: logs into the local calendar, asks the session's
// users for the shown week, counts the answers in its status text and reports refusals. Close
// posts "WM_CALENDARDIALOGREPLY" to the frame. User-interface thread only.
#pragma once

#include "CCECalendarQueryEntry.h"
#include "CCECalendarToolBar.h"
#include "CCECalendarUserSelectDlg.h"
#include "CCEFreeBusyDayView.h"
#include "CCENewAppointmentDlg.h"
#include "NEB_CButton.h"
#include "NEB_PDS_IService.h"
#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

#include <vector>

class CCECalendarSharingWnd : public CWnd {
public:
  enum EMode { EMode_Users = 0, EMode_FreeSlots = 1, EMode_Grid = 2, EMode_Appointment = 3 };

  CCECalendarSharingWnd();
  ~CCECalendarSharingWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // The users become the selection, the view shows today and the pane opens in the mode
  // (the frame passes 1, the free slots); a session starts unless one is open.
  void openForUsers(const CDWordArray &users, int mode);

  // For tests: the state and the windows.
  int mode() const { return m_nMode; }
  bool sessionStarted() const { return m_bStarted; }
  bool loggedIn() const { return m_bLoggedIn; }
  bool queryActive() const { return m_bQueryActive; }
  const std::vector<CCECalendarQueryEntry> &entries() const { return m_entries; }
  CString statusText() const;
  CCECalendarUserSelectDlg &userPage() { return m_userPage; }
  CCEFreeBusyDayView &dayView() { return m_dayView; }
  CCENewAppointmentDlg &appointmentPage() { return m_appointmentPage; }
  CCECalendarToolBar &toolBar() { return m_toolBar; }
  NEB_CButton &closeButton() { return m_btnClose; }
  CStatic &statusLabel() { return m_status; }

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void createControls();
  void applyMode(int mode);
  void layout();
  HBRUSH colourFor(UINT message, HDC dc, HWND control);
  bool handleCalendarMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);

  // the session and its query
  void startSession();
  void closeSession();
  void endQuery();
  void runQuery();
  void onStartSessionResult(WPARAM record);
  void onQueryReply(WPARAM record);
  void onRequestFailed(WPARAM record);
  void onUserAdded(unsigned int hUser);
  void onUserRemoved(unsigned int hUser);
  int userStatus(unsigned int hUser) const;
  void onNewSelection();
  void onAppointmentSent(WPARAM record);
  void onClose();
  CCECalendarQueryEntry *findEntry(unsigned int hUser);
  const CCECalendarQueryEntry *findEntry(unsigned int hUser) const;
  void addEntry(unsigned int hUser);
  void updateStatus();
  void updateEntryCount();

  CWnd *m_pFrame = nullptr;
  NEB_PDS_IService *m_pCalendar = nullptr;
  int m_nMode = EMode_FreeSlots;
  bool m_bStarted = false;
  bool m_bLoggedIn = false;
  bool m_bQueryActive = false;
  std::vector<CCECalendarQueryEntry> m_entries;

  CBrush m_brHeader;
  CBrush m_brBody;
  NEB_CButton m_btnClose;
  CCECalendarUserSelectDlg m_userPage;
  CCEFreeBusyDayView m_dayView;
  CCENewAppointmentDlg m_appointmentPage;
  CCECalendarToolBar m_toolBar;
  CStatic m_status;
};
