// The modal "Change Replication Settings" dialog: the moment since which changes are replicated
// (a date picker and a time picker) and the replication mode (send and receive, send only,
// receive only). It refuses a moment in the future and shows how long ago the moment is.
#pragma once

#include <afxdisp.h>
#include <afxwin.h>

#include <functional>

class CUIScheme;

class CfrmEditDBPrefs : public CDialog {
public:
  enum { IDD = 644 };
  enum { IDC_TIME = 2393, IDC_DATE = 2394, IDC_ELAPSED = 2395, IDC_SEND_RECEIVE = 2396, IDC_SEND = 2397,
         IDC_RECEIVE = 2398 };

  CfrmEditDBPrefs(CWnd *parent, CUIScheme *scheme);
  // The date picker takes the date of `date`, the time picker the time of day of `time`.
  void setSince(const COleDateTime &date, const COleDateTime &time);
  // 1 send only, 2 receive only, anything else send and receive.
  void setMode(int mode);
  // Both get the chosen date with the chosen time of day.
  void getSince(COleDateTime &date, COleDateTime &time) const;
  int getMode() const;

  // "(d days, h hours, m min, s sec)" from `since` to `now`; a moment after `now` (the clock
  // went back) reads as no time at all.
  static CString elapsedText(const COleDateTime &since, const COleDateTime &now);
  // The clock the dialog compares with; tests set a fixed one.
  static std::function<COleDateTime()> &clock();

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  afx_msg void OnPickerChange(NMHDR *header, LRESULT *result);
  afx_msg void OnHelp();
  DECLARE_MESSAGE_MAP()

private:
  COleDateTime chosen() const;
  void readPickers();
  void showElapsed();

  CUIScheme *m_pScheme;
  int m_nMode = 0;
  COleDateTime m_date;
  COleDateTime m_time;
  CString m_strElapsed;
};
