// The free/busy view on the calendar window's first two tabs: the week grid of everybody's busy
// times, week navigation that asks the calendar service again, the count of calendars received,
// a hover tip listing the appointments under the mouse, and the selection handed to the
// appointment editor.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "GSI_Records.h"
#include "NEB_CFreeBusyCtrl.h"
#include "NEB_CInfoTip.h"
#include "NEB_CXPButton.h"

class CAppEngine;
class CGSI;
class CUIScheme;
class CfrmCalendar;

class CfrmFreeBusyView : public CDialog {
public:
  enum { IDD = 610 };
  enum {
    ID_MONTH = 2221, ID_TODAY = 2242, ID_BACK = 2215, ID_FORWARD = 2214, ID_ALL_HOURS = 2267, ID_RECEIVED = 2219,
    ID_REFRESH = 2285, ID_GRID = 3200
  };

  CfrmFreeBusyView(CfrmCalendar *calendar, CUIScheme *scheme, CAppEngine *engine, CGSI *gsi);
  BOOL create(CWnd *parent);

  // Grid style bits to remove and to add (FBS_WEEKGRID: calendar mode, FBS_FREESLOTS: free slots).
  void setMode(DWORD remove, DWORD add);
  void refresh();
  void addBusyTimes(UINT peer, const CList<CPDSAppInfo, const CPDSAppInfo &> &appointments);
  void addBlock(UINT owner, const SYSTEMTIME &start, const SYSTEMTIME &end, int status);
  void removeUser(UINT owner);
  bool hasSelection() const;
  // Local times; in free-slots mode the end is one slot length after the start.
  bool getSelection(SYSTEMTIME &start, SYSTEMTIME &end) const;
  void setReceivedCount(int answered, int total);
  void setTitles(bool singleUser);
  // The grid shows the week of this local date; asks again when the week changed.
  void goToDate(const SYSTEMTIME &date);
  // The hover tip's text for a range of UTC times; empty when no block there is busy.
  CString hoverText(const SYSTEMTIME &start, const SYSTEMTIME &end) const;

  NEB_CFreeBusyCtrl &grid() { return m_grid; }
  NEB_CInfoTip &hoverTip() { return m_tip; }
  const SYSTEMTIME &viewDate() const { return m_viewDate; }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG *message) override;

private:
  void requery();
  void sendQuery();
  void moveWeek(int days);
  void goToToday();
  void pickMonth();
  void setShowAllHours(bool all);
  void showHoverTip(const FB_NMREGION &region);
  void showEarliestMeeting();
  void layout();
  void registerRefreshTip();
  SYSTEMTIME firstShownDay() const;

  CfrmCalendar *m_pCalendar;
  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine;
  CGSI *m_pGSI;
  NEB_CFreeBusyCtrl m_grid;
  NEB_CInfoTip m_tip;
  NEB_CXPButton m_refresh;
  CToolTipCtrl m_tooltip;
  SYSTEMTIME m_viewDate{};
  bool m_bInitialised = false;
  bool m_bQueryDeferred = false;
};
