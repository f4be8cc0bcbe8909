// The dialog in which the new appointment page edits the appointment's comment (512 characters
// at most). DoModal answers IDOK, with m_strComment then holding the text, or IDCANCEL (the close
// box), which leaves m_strComment as it was.
#pragma once

#include "NEB_CButton.h"
#include "NEB_CHandheldDialog.h"
#include "NEB_CLineEdit.h"

class CCEAddCommentDlg : public NEB_CHandheldDialog {
public:
  static constexpr int kMaxCommentCharacters = 512;

  CCEAddCommentDlg(CWnd *parent, const CString &comment);
  ~CCEAddCommentDlg() override;
  INT_PTR DoModal() override;

  CString m_strComment;

  // For tests: the comment edit.
  HWND commentEdit() const { return m_edit.m_hWnd; }

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void createControls();
  void layout();
  void paint();
  void keepToLimit();
  HBRUSH brushFor(HWND control) const;

  CWnd *m_pParent;
  CString m_strTitle;
  CBrush m_brBand;
  CBitmap m_bmpBody;
  CBrush m_brBody;
  NEB_CButton m_btnClose;
  NEB_CButton m_btnOk;
  NEB_CLineEdit m_edit;
  bool m_bCutting = false;
};
