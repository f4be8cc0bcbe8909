// The details of a new local certificate: the user's full name and the computer name, each at
// most 60 characters. Generate stays disabled until both show a visible character; the texts
// come back without control characters. A small dialog with a grey title band and a close box,
// centred in the part of the screen the input panel leaves.
#pragma once

#include "NEB_CButton.h"
#include "NEB_CHandheldDialog.h"

class CCEGenerateCertificateDlg : public NEB_CHandheldDialog {
public:
  explicit CCEGenerateCertificateDlg(CWnd *parent);
  ~CCEGenerateCertificateDlg() override;

  INT_PTR DoModal() override;

  CString m_strTitle;
  CString m_strFullName;
  CString m_strComputerName;

  // For tests.
  HWND nameEdit() const { return m_nameEdit.m_hWnd; }
  HWND computerEdit() const { return m_computerEdit.m_hWnd; }
  CWnd &generateButton() { return m_generate; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *control, UINT kind);
  DECLARE_MESSAGE_MAP()

private:
  void createControls();
  void createLabel(CWnd &label, UINT text, UINT id, const RECT &rect, HFONT font);
  void createEdit(CWnd &edit, UINT id, const CString &text, const RECT &rect);
  bool bothFilled() const;
  void updateGenerate();

  CWnd *m_pParent;
  CWnd m_prompt;
  CWnd m_nameLabel;
  CWnd m_computerLabel;
  CWnd m_nameEdit;
  CWnd m_computerEdit;
  NEB_CButton m_generate;
  NEB_CButton m_cancel;
  NEB_CButton m_closeBox;
  CBrush m_brTitle;
  CBitmap m_bmpBody;
  CBrush m_brBody;
};
