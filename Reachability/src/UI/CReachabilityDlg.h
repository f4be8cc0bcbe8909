// The tool's window: the list of peers with their results, and the buttons that start and
// stop a test, reset the figures, log the statistics, add a peer and show the local
// information. Results come on probe threads; each is posted to the window as a record
// and applied on the window's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <afxcmn.h>
#include <afxwin.h>

#include "NEB_CTestManager.h"
#include "NEB_IResultView.h"

class CReachabilityDlg : public CDialog, public NEB_IResultView {
public:
  enum { IDD = 102 };
  // Carries a result record (wParam) to the window; its handler frees the record.
  static const UINT WM_NEB_RESULT = WM_USER + 101;

  explicit CReachabilityDlg(CWnd *parent = nullptr);
  ~CReachabilityDlg() override;

  // Any thread: posts the result to the window while it exists.
  void updateResult(const LUM_CString &label, int quality, int column, int64_t received, int64_t total) override;

protected:
  // The dialog's test manager, logging on (tests give one with their own names).
  virtual std::unique_ptr<NEB_CTestManager> createTestManager();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  afx_msg void OnStart();
  afx_msg void OnStop();
  afx_msg void OnReset();
  afx_msg void OnLog();
  afx_msg void OnAddIp();
  afx_msg void OnInfo();
  afx_msg void OnResultsClick(NMHDR *header, LRESULT *result);
  afx_msg LRESULT OnResult(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CButton m_start;
  CButton m_stop;
  CListCtrl m_results;
  std::unique_ptr<NEB_CTestManager> m_pManager;

private:
  struct Record;
  void insertColumns();
  int findRow(const LUM_CString &label);
  void stopPosting();
  void freePendingResults();

  // The window as probe threads see it: set once the list is ready, cleared on destroy. A
  // result is posted under the lock, so none arrives after the window stopped taking them.
  std::mutex m_postLock;
  HWND m_window;
  HICON m_hIcon;
};
