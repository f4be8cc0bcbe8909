// CCEVCardFieldsDlg: the edits' limits and bindings, and the dialog's two ways out.
#include "CCEVCardFieldsDlg.h"

#include "CEHelpers.h"
#include "CEResource.h"
#include "sipapi.h"

// Keeps five strings in step with five edits: the constructor copies the values in, OnInitDialog
// shows them, and OnCommand copies each change back. Cancelling does not restore the strings, so a
// caller must look at DoModal's result before using them.
CCEVCardFieldsDlg::CCEVCardFieldsDlg(UINT templateId, const Field (&fields)[FieldCount],
                                     const CString (&values)[FieldCount], CWnd *parent)
    : CDialog(templateId, parent) {
  for (int i = 0; i < FieldCount; ++i) {
    m_fields[i] = fields[i];
    m_strFields[i] = values[i];
  }
}

// Anything but IDOK becomes 2, including the -1 of a dialog that could not be created.
INT_PTR CCEVCardFieldsDlg::DoModal() { return CDialog::DoModal() == IDOK ? 1 : 2; }

BOOL CCEVCardFieldsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int i = 0; i < FieldCount; ++i) {
    // EM_LIMITTEXT restrains only what the user enters, not text set by the program, hence the
    // separate cut below.
    SendDlgItemMessage(m_fields[i].id, EM_LIMITTEXT, WPARAM(m_fields[i].limit), 0);
    // a stored value longer than its edit allows is cut between characters
    m_strFields[i] = FirstCharacters(m_strFields[i], m_fields[i].limit);
    SetDlgItemText(m_fields[i].id, m_strFields[i]);
  }
  SipShowIM(SIPF_ON);
  return TRUE;
}

BOOL CCEVCardFieldsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Setting the text in OnInitDialog also arrives here and merely stores the same value again.
  if (HIWORD(wParam) == EN_CHANGE) {
    for (int i = 0; i < FieldCount; ++i)
      if (m_fields[i].id == id) {
        CString text;
        GetDlgItemText(id, text);
        m_strFields[i] = FirstCharacters(text, m_fields[i].limit);
        return TRUE;
      }
  }
  if (id == IDC_CE_VCARD_DIALOG_CANCEL && HIWORD(wParam) == BN_CLICKED) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}
