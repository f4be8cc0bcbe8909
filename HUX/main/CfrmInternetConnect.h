// The internet status check: one blocking call over the facade's asynchronous answer. It waits
// two seconds without a window, then shows "Internet Status" for at least two and at most six
// seconds; an unavailable internet is reported to the user.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

class CfrmInternetConnect : public CDialog {
public:
  enum { IDD = 646 };
  enum { IDC_STATUS = 2283, IDC_PROGRESS = 2299, IDC_CANCEL_CHECK = 2153 };
  enum { MIN_TIME_TIMER = 1515, PROGRESS_TIMER = 1818 };
  // The results: no answer yet, available, unavailable, cancelled.
  enum { RESULT_NONE = 11, RESULT_AVAILABLE = IDYES, RESULT_UNAVAILABLE = IDNO, RESULT_CANCELLED = IDCANCEL };

  explicit CfrmInternetConnect(CWnd *owner);
  ~CfrmInternetConnect() override;

  // IDYES when the internet can be reached, IDNO after the warning when it cannot, IDCANCEL when
  // the user cancelled or the program is quitting.
  virtual INT_PTR checkConnection(const CString &caption);
  // The facade's answer (1 = available) for every check that exists.
  static void onInternetAvailability(WPARAM available);
  // What starts a check in place of the facade (null: the facade); the answer still comes as the
  // facade's event through the engine.
  using Starter = HRESULT (*)();
  static void setStarterForTests(Starter start);

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  // Enter and Escape never end the check.
  void OnOK() override {}
  void OnCancel() override {}

  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnClose();
  afx_msg void OnCancelCheck();
  DECLARE_MESSAGE_MAP()

private:
  int waitSilently(DWORD start);
  void answer(int result);
  void killTimers();

  CStatic m_cStatus;
  CProgressCtrl m_cProgress;
  CButton m_cCancel;
  CWnd *m_pOwner;
  int m_nWaiting = 0;
  UINT_PTR m_nMinTimeTimer = 0;
  UINT_PTR m_nProgressTimer = 0;
  int m_nPosition = 0;
  int m_nElapsed = 0;
  int m_nResult = RESULT_NONE;
};
