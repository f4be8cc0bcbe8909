// The dialog that asks for a chat's subject: before a chat starts (mode 1, with the box that turns
// the question off) and for "Set Chat Subject..." of a running chat (mode 0). The caller sets
// m_strSubject, runs it and on IDOK reads m_strSubject back: empty when the placeholder was left.
#pragma once

#include "NEB_CButton.h"
#include "NEB_CHandheldDialog.h"
#include "NEB_CPlaceholderEdit.h"

class CCESetChatSubjectDlg : public NEB_CHandheldDialog {
public:
  enum { ModeRunningChat = 0, ModeNewChat = 1 };
  static constexpr int kMaxSubjectCharacters = 24;

  CCESetChatSubjectDlg(int mode, CWnd *parent);
  ~CCESetChatSubjectDlg() override;
  INT_PTR DoModal() override;

  CString m_strSubject;

  // For tests: the subject edit.
  HWND subjectEdit() const { return m_edit.m_hWnd; }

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

  int m_nMode;
  CWnd *m_pParent;
  CString m_strTitle;
  CString m_strPrompt;
  CBrush m_brBand;
  CBitmap m_bmpBody;
  CBrush m_brBody;
  NEB_CButton m_btnClose;
  NEB_CButton m_btnOk;
  NEB_CButton m_btnCancel;
  NEB_CPlaceholderEdit m_edit;
  CButton m_checkNoPrompt;
  bool m_bCutting = false;
};
