// The window shown while the client shuts down (dialog template 1023): the application's icon,
// a message and a second text. The owner sets the texts, creates, centres and shows it.
#pragma once

#include <afxwin.h>

class CfrmShutdown : public CDialog {
public:
  enum { IDD = 1023 };

  // The message text and the second text (the application's name).
  CfrmShutdown(const CString &text, const CString &title);
  void setText(const CString &text) { m_strText = text; }
  // Creates the window from the template, without an owner when `parent` is null.
  BOOL Create(UINT templateId, CWnd *parent);

  CString m_strText;
  CString m_strTitle;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  DECLARE_MESSAGE_MAP()
};
