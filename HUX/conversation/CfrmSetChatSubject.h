// The subject of a chat session: asked before a new chat starts (with "Don't prompt me for this
// again") or changed from the chat window. The caller sets the subject before DoModal and reads
// it after OK; empty means none.
#pragma once

#include <afxwin.h>

#include "NEB_CPlaceholderEdit.h"

class CfrmSetChatSubject : public CDialog {
public:
  enum { IDD = 655, ID_SUBJECT = 2159, ID_DONT_PROMPT = 2329 };
  static constexpr int kSubjectLimit = 24;

  CfrmSetChatSubject(BOOL prompt, CWnd *parent);

  CString m_strSubject;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()
  afx_msg void OnDontPrompt();

private:
  CButton m_dontPrompt;
  NEB_CPlaceholderEdit m_subject;
  BOOL m_bPrompt;
};
