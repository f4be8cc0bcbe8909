// The calendar window: the users whose calendars are shown on the left, and on the right the
// free/busy view (tabs "Free Slots" and "Calendar") and the appointment editor ("New
// Appointment"); a status panel stands in for the tabs until the own calendar is open. The
// calendar manager creates, closes and deletes it.
#pragma once

#include <afxwin.h>

#include "CTabCtrlEx.h"
#include "CUserInfo.h"
#include "GSI_Records.h"

#include <unordered_map>

class CAppEngine;
class CCalendarManager;
class CGSI;
class CUIScheme;
class CfrmFreeBusyView;
class CfrmNewAppointment;
class NEB_CEdit;
class NEB_CListCtrl;

class CfrmCalendar : public CDialog {
public:
  enum { IDD = 1007 };
  enum {
    ID_USERS = 2220, ID_TABS = 2223, ID_STATUS_TEXT = 2257, ID_STATUS_ICON = 2306, ID_STATUS_OK = 2304,
    ID_STATUS_HELP = 2305, ID_ADD_USERS = 2017, ID_REMOVE_USERS = 2019
  };
  enum { TAB_FREE_SLOTS = 0, TAB_CALENDAR = 1, TAB_NEW_APPOINTMENT = 2 };
  // The key of the local user's own calendar.
  static constexpr UINT OWN_CALENDAR = 0xFFFFFFFFu;
  static constexpr COLORREF PENDING_COLOUR = RGB(0, 0, 198);

  CfrmCalendar(CCalendarManager *manager, CUIScheme *scheme, CAppEngine *engine, CGSI *gsi);
  ~CfrmCalendar() override;
  BOOL create();

  // Adds the users in order up to the first without a name.
  void addUsers(const CUserInfoList &users);
  void onStartSessionResult(NEB_PDS_EStartSessionResult result);
  void onQueryReply(UINT peer, const CList<CPDSAppInfo, const CPDSAppInfo &> &appointments);
  void onRequestFailed(UINT peer, int reason);
  void addOwnAppointment(const SYSTEMTIME &start, const SYSTEMTIME &end, NEB_PDS_EAppointmentStatus status);
  void markAllPending();
  void showNewAppointment();
  void addMeetingToViews(const SYSTEMTIME &start, const SYSTEMTIME &end, NEB_PDS_EAppointmentStatus status,
                         bool includeOwn);
  bool hasSeveralUsers() const { return m_received.size() > 1; }
  // Selects a tab as a click on it does.
  void selectTab(int tab);

  NEB_CListCtrl *userList() const { return m_pUsers; }
  CfrmFreeBusyView *freeBusyView() const { return m_pView; }
  CfrmNewAppointment *appointmentEditor() const { return m_pEditor; }
  CTabCtrlEx &tabs() { return m_tabs; }
  const CString &statusText() const { return m_strStatus; }
  int answeredCount() const;
  int totalCount() const { return int(m_received.size()); }
  bool isAnswered(UINT peer) const;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  struct UserItem {
    UINT peer;
    int pending;
    CString name;
  };

  void createChildren();
  void layout();
  void layoutStatusPanel();
  void showStatus(UINT textId, LPCTSTR icon, bool failed);
  void updateCounters();
  void updateRemoveButton();
  int findItem(UINT peer) const;
  UserItem *itemRecord(int row) const;
  void removeItem(int row);
  void removeAllItems();
  void setItemPending(int row, bool pending);
  void showOwnCalendarFailure();
  void postClose();
  void onAddUsers();
  void onRemoveUsers();
  void onUserUpdate(WPARAM record);
  void onTabChanging();
  void onTabChanged();
  void onDestroy();
  void onPaint();
  void holdSizeLimits(WINDOWPOS *pos) const;

  CCalendarManager *m_pManager;
  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine;
  CGSI *m_pGSI;
  NEB_CListCtrl *m_pUsers = nullptr;
  CfrmFreeBusyView *m_pView = nullptr;
  CfrmNewAppointment *m_pEditor = nullptr;
  NEB_CEdit *m_pStatus = nullptr;
  CString m_strStatus;
  CTabCtrlEx m_tabs;
  std::unordered_map<UINT, bool> m_received;
  bool m_bDragging = false;
  CPoint m_dragOrigin;
  bool m_bInitialised = false;
  UINT m_uUserUpdate = 0;
  UINT m_uCommandMessage = 0;
};
