// The new appointment page: its fields, the end rule, All Day and the reminder, and the request
// it hands to the calendar service.
#include "CCENewAppointmentDlg.h"

#include "CEMessages.h"
#include "CEResource.h"

CCENewAppointmentDlg::CCENewAppointmentDlg() = default;

CCENewAppointmentDlg::~CCENewAppointmentDlg() = default;

BOOL CCENewAppointmentDlg::create(CWnd *pane, UINT id) {
  if (!CDialog::Create(IDD_CE_CALENDAR_NEW_APPOINTMENT, pane)) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWLP_ID, LONG_PTR(id));
  return TRUE;
}

BOOL CCENewAppointmentDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  reset();
  return FALSE;
}

void CCENewAppointmentDlg::reset() {
  ::GetLocalTime(&m_start);
  m_end = m_start;
  m_strComment.Empty();
}

void CCENewAppointmentDlg::setTimes(const SYSTEMTIME &start, const SYSTEMTIME &end) {
  m_start = start;
  m_end = end;
}

void CCENewAppointmentDlg::setEntryCount(int count) { m_nEntryCount = count; }

BOOL CCENewAppointmentDlg::OnCommand(WPARAM wParam, LPARAM lParam) { return CDialog::OnCommand(wParam, lParam); }

BOOL CCENewAppointmentDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  return CDialog::OnNotify(wParam, lParam, result);
}

LRESULT CCENewAppointmentDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMPTR_NOTIFY && message != 0) {
    if (wParam == 7) m_pCalendar = reinterpret_cast<NEB_PDS_IService *>(lParam);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
