// CfrmEditDBPrefs: the pickers are read and written directly (there is no data exchange for
// them); the elapsed text follows every change of either picker.
#include "CfrmEditDBPrefs.h"

#include "GUIUtil.h"

#include <commctrl.h>

#include <cmath>

// Lets the user pick a moment and a mode, holding the moment as two values: m_date counts for its
// calendar date, m_time for its time of day. chosen() joins them, and the elapsed text, the check
// for a future moment and getSince() go through it. The caller sets the values before DoModal,
// since OnInitDialog copies them to the controls, and reads them back after IDOK.
BEGIN_MESSAGE_MAP(CfrmEditDBPrefs, CDialog)
ON_NOTIFY(DTN_DATETIMECHANGE, CfrmEditDBPrefs::IDC_TIME, &CfrmEditDBPrefs::OnPickerChange)
ON_NOTIFY(DTN_DATETIMECHANGE, CfrmEditDBPrefs::IDC_DATE, &CfrmEditDBPrefs::OnPickerChange)
ON_BN_CLICKED(IDHELP, &CfrmEditDBPrefs::OnHelp)
END_MESSAGE_MAP()

namespace {
// Any answer but GDT_VALID, such as an error or a picker without a value, gives the caller's
// fallback, so readPickers keeps the value it had.
COleDateTime pickerValue(HWND dialog, int id, const COleDateTime &fallback) {
  SYSTEMTIME st{};
  if (::SendMessage(::GetDlgItem(dialog, id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID)
    return fallback;
  return COleDateTime(st);
}
void setPicker(HWND dialog, int id, const COleDateTime &value) {
  SYSTEMTIME st{};
  if (value.GetAsSystemTime(st))
    ::SendMessage(::GetDlgItem(dialog, id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}
} // namespace

// m_time copies m_date, which works because m_date is declared first; one clock reading serves
// both.
CfrmEditDBPrefs::CfrmEditDBPrefs(CWnd *parent, CUIScheme *scheme)
    : CDialog(IDD, parent), m_pScheme(scheme), m_date(clock()()), m_time(m_date) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls); // the pickers' class
}

std::function<COleDateTime()> &CfrmEditDBPrefs::clock() {
  static std::function<COleDateTime()> now = [] { return COleDateTime::GetCurrentTime(); };
  return now;
}

void CfrmEditDBPrefs::setSince(const COleDateTime &date, const COleDateTime &time) {
  m_date = date;
  m_time = time;
}

void CfrmEditDBPrefs::setMode(int mode) { m_nMode = mode == 1 || mode == 2 ? mode : 0; }

// DDX_Radio stores -1 when no button is checked; that reads as 0 here.
int CfrmEditDBPrefs::getMode() const { return m_nMode == 1 || m_nMode == 2 ? m_nMode : 0; }

COleDateTime CfrmEditDBPrefs::chosen() const {
  return COleDateTime(m_date.GetYear(), m_date.GetMonth(), m_date.GetDay(), m_time.GetHour(), m_time.GetMinute(),
                      m_time.GetSecond());
}

void CfrmEditDBPrefs::getSince(COleDateTime &date, COleDateTime &time) const {
  date = chosen();
  time = date;
}

CString CfrmEditDBPrefs::elapsedText(const COleDateTime &since, const COleDateTime &now) {
  // COleDateTime counts in days, so the difference is a fraction; rounding keeps 59.9999 seconds
  // from becoming 59. For 90061 seconds the divisions below give 1 day, 1 hour, 1 min, 1 sec.
  long long seconds = std::llround((double(now) - double(since)) * 86400.0);
  if (seconds < 0)
    seconds = 0;
  CString text;
  text.Format(_T("(%lld days, %lld hours, %lld min, %lld sec)"), seconds / 86400, seconds % 86400 / 3600,
              seconds % 3600 / 60, seconds % 60);
  return text;
}

void CfrmEditDBPrefs::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Radio(dx, IDC_SEND_RECEIVE, m_nMode);
  DDX_Text(dx, IDC_ELAPSED, m_strElapsed);
}

BOOL CfrmEditDBPrefs::OnInitDialog() {
  // Set before the base call, whose UpdateData(FALSE) writes it to the control.
  m_strElapsed = elapsedText(chosen(), clock()());
  CDialog::OnInitDialog();
  setPicker(m_hWnd, IDC_DATE, m_date);
  setPicker(m_hWnd, IDC_TIME, m_time);
  return TRUE;
}

void CfrmEditDBPrefs::readPickers() {
  m_date = pickerValue(m_hWnd, IDC_DATE, m_date);
  m_time = pickerValue(m_hWnd, IDC_TIME, m_time);
}

void CfrmEditDBPrefs::showElapsed() {
  m_strElapsed = elapsedText(chosen(), clock()());
  SetDlgItemText(IDC_ELAPSED, m_strElapsed);
}

void CfrmEditDBPrefs::OnPickerChange(NMHDR *, LRESULT *result) {
  readPickers();
  showElapsed();
  *result = 0;
}

void CfrmEditDBPrefs::OnOK() {
  readPickers();
  // A moment equal to now passes. Returning without the base call keeps the dialog open until the
  // time is corrected.
  if (clock()() < chosen()) {
    MessageBox(_T("The Replication Time is set to a time in the future.  Please change it to a time in the past."),
               _T("Replication Time Error"), MB_OK | MB_ICONWARNING);
    return;
  }
  CDialog::OnOK();
}

void CfrmEditDBPrefs::OnHelp() { showHelpTopic(_T("#EditingDBPrefs")); }
