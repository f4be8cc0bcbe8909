// The print-files pane: a peer that shares its printer (the host) and up to five files to print
// there. It sends no job itself: Print and Close post "WM_PRINTFILEDIALOGREPLY" to the frame,
// which reads the public members. The printer sharing service is asked only for the file types
// it prints, which make the file dialog's filter. User-interface thread only.
#pragma once

#include "CEButtonTips.h"
#include "LUM_MMS_Types.h"
#include "NEB_CButton.h"
#include "NEB_CListCtrl.h"
#include "NEB_PSS_IService.h"
#include "afxwin.h"
// after afxwin.h, which it builds on
#include "afxcoll.h"

class CCEPrintFilesWnd : public CWnd {
public:
  CCEPrintFilesWnd();
  ~CCEPrintFilesWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Opens with the first user as the host, emptied first unless the frame asked to keep the
  // contents.
  void openForPrinterHost(const CDWordArray &users);

  enum : unsigned int { NoHost = unsigned(-2) };
  enum { MaxFiles = 5 };
  // What Print takes: the printing peer and the files.
  unsigned int m_hHost = NoHost;
  CStringArray m_aFiles;
  // The file dialog's filter: the printer's types, then one entry per type.
  CString m_strFilter;

  // Set when the frame leaves the pane for an accepted chat: the next opening keeps the host
  // and the files.
  BOOL m_bKeepContents = FALSE;

  // For tests: the controls and the host field's text as drawn.
  NEB_CListCtrl &fileList() { return m_files; }
  CWnd &printButton() { return m_btnPrint; }
  CWnd &closeButton() { return m_btnClose; }
  CWnd &addFilesButton() { return m_btnAddFiles; }
  CWnd &removeFileButton() { return m_btnRemoveFile; }
  CWnd &chooseHostButton() { return m_btnHost; }
  CString hostText() const;
  // The host's name as the field shows it, shortened with "..." to the field's width.
  CString fittedHostName();
  void listedPaths(CStringArray &out) const;

protected:
  afx_msg int OnCreate(CREATESTRUCT *createStruct);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void createControls();
  void buildFilter();
  void validateHost();
  bool hostCanPrint() const;
  void OnClose();
  void OnPrint();
  void OnChooseHost();
  void OnAddFiles();
  void OnRemoveFile();
  void updateButtons();
  void layout();
  void paintHost(CDC &dc);
  CSize fitHostName(CDC &dc, CString &name);
  void postToFrame(UINT message, WPARAM wParam);

  CWnd *m_pFrame = nullptr;
  NEB_PSS_IService *m_pPSS = nullptr;
  LUM_MMS_TUserInfo m_hostInfo{};
  CString m_strHostName;
  COLORREF m_hostColor = 0;
  int m_hostImage = -1;
  int m_hostStateImage = -1;
  CRect m_hostField;
  NEB_CButton m_btnClose;
  NEB_CButton m_btnHost;
  NEB_CButton m_btnAddFiles;
  NEB_CButton m_btnRemoveFile;
  CEButtonTips m_tips;
  NEB_CListCtrl m_files;
  NEB_CButton m_btnPrint;
  CBrush m_brBody;
  CBrush m_brHeader;
  CString m_strTitle;
};
