// The common part of the My vCard page's two small dialogs: five strings edited in place by
// five edits of a template, each change copied into its string at once; Enter ends the dialog
// with OK and the "Cancel" button without.
#pragma once

#include "afxwin.h"

class CCEVCardFieldsDlg : public CDialog {
public:
  struct Field {
    UINT id;
    int limit;
  };
  static const int FieldCount = 5;

  // 1 when the dialog ended with OK, 2 otherwise.
  INT_PTR DoModal() override;
  CString m_strFields[FieldCount];

protected:
  CCEVCardFieldsDlg(UINT templateId, const Field (&fields)[FieldCount], const CString (&values)[FieldCount],
                    CWnd *parent);
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  Field m_fields[FieldCount];
};
