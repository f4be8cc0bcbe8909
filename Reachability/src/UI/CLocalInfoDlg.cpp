/*
 * Exchanges m_text with the dialog's text control.
 */
#include "CLocalInfoDlg.h"

#include "resource.h"

void CLocalInfoDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_LOCAL_INFO, m_text);
}
