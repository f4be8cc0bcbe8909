// CfrmShutdown: both texts go into their statics by data exchange.
#include "CfrmShutdown.h"

// Puts the message and the second text into the dialog through data exchange, which runs at
// initialization; a text set later needs UpdateData(FALSE) to appear.
BEGIN_MESSAGE_MAP(CfrmShutdown, CDialog)
END_MESSAGE_MAP()

CfrmShutdown::CfrmShutdown(const CString &text, const CString &title) : m_strText(text), m_strTitle(title) {
  m_pParentWnd = CWnd::FromHandle(::GetDesktopWindow());
}

void CfrmShutdown::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, 2066, m_strText);
  DDX_Text(dx, 2067, m_strTitle);
}

BOOL CfrmShutdown::Create(UINT templateId, CWnd *parent) { return CDialog::Create(templateId, parent); }
