// NEB_CClockSyncDlg: two marked-up text blocks over the template's static areas and a one-second
// timer. The countdown stops at 0; only the buttons end the dialog.
#include "NEB_CClockSyncDlg.h"

namespace {
const TCHAR kExplanation[] =
    _T("The clocks of all participants are not synchronized.\n\nIf you proceed now, recent database changes may ")
    _T("not be replicated.\n\nTo guarantee replication of recent changes, you should synchronize all participants' ")
    _T("clocks.  After adjusting the clock, you must exit and restart Marvane (and the groupware client, if it is ")
    _T("running).\n\nOr, instead of synchronizing clocks, you may simply wait for the specified time to elapse.\n");
} // namespace

BEGIN_MESSAGE_MAP(NEB_CClockSyncDlg, CDialog)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

NEB_CClockSyncDlg::NEB_CClockSyncDlg(HWND engine, WPARAM countdown, CWnd *)
    : m_hEngine(engine), m_nWait(int(countdown)), m_uCancel(::RegisterWindowMessage(_T("WM_CLOCKSYNC_CANCEL"))),
      m_uProceed(::RegisterWindowMessage(_T("WM_CLOCKSYNC_PROCEED"))) {
  // The parent argument is ignored in favour of the desktop window.
  m_pParentWnd = CWnd::FromHandle(::GetDesktopWindow());
}

BOOL NEB_CClockSyncDlg::Create(UINT templateId, CWnd *) { return CDialog::Create(templateId, nullptr); }

CString NEB_CClockSyncDlg::countdownText() const {
  CString text;
  text.Format(_T("^B^bWait time (in seconds): %d^b^B"), m_nWait);
  return text;
}

// Gives the control's rectangle in this dialog's client coordinates. GetWindowRect reports screen
// coordinates, and mapping two points converts both corners at once. OnInitDialog places the texts
// with it and OnTimer uses it to repaint the countdown.
CRect NEB_CClockSyncDlg::areaOf(int id) const {
  CRect area;
  HWND control = ::GetDlgItem(m_hWnd, id);
  if (control == nullptr)
    return area;
  ::GetWindowRect(control, &area);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&area), 2);
  return area;
}

BOOL NEB_CClockSyncDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LOGFONT font{};
  // A positive height asks GDI for the cell height, internal leading included, not the character
  // height.
  font.lfHeight = 13;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = PROOF_QUALITY;
  lstrcpy(font.lfFaceName, _T("Tahoma"));
  m_font.CreateFontIndirect(&font);
  CClientDC dc(this);
  const CRect explanation = areaOf(IDC_EXPLANATION);
  m_explanation.setFont(&m_font);
  m_explanation.setWidth(explanation.Width(), &dc);
  m_explanation.setText(kExplanation, &dc);
  m_explanation.setOrigin(explanation.TopLeft());
  const CRect countdown = areaOf(IDC_COUNTDOWN);
  m_countdown.setFont(&m_font);
  m_countdown.setWidth(countdown.Width(), &dc);
  m_countdown.setText(countdownText(), &dc);
  m_countdown.setOrigin(countdown.TopLeft());
  // SetTimer returns 0 on failure; the flag then stays false and stopTimer() has nothing to kill.
  m_bTimer = SetTimer(TIMER_ID, TIMER_PERIOD, nullptr) != 0;
  return TRUE;
}

// Each tick takes one second off before showing it. Starting from 2, the first tick shows 1, the
// second shows 0, and the third finds -1, puts the value back to 0 and stops the timer.
void NEB_CClockSyncDlg::OnTimer(UINT_PTR id) {
  if (id != TIMER_ID) {
    CDialog::OnTimer(id);
    return;
  }
  // Once used up the line keeps showing 0 and the timer goes.
  if (--m_nWait < 0) {
    m_nWait = 0;
    stopTimer();
    return;
  }
  CClientDC dc(this);
  m_countdown.setText(countdownText(), &dc);
  // The invalidation also erases the background. OnPaint draws the text transparently, so without
  // the erase the new number would appear on top of the old one.
  InvalidateRect(areaOf(IDC_COUNTDOWN));
}

void NEB_CClockSyncDlg::OnPaint() {
  CPaintDC dc(this);
  const int mode = dc.SetBkMode(TRANSPARENT);
  m_explanation.draw(&dc, nullptr);
  m_countdown.draw(&dc, nullptr);
  dc.SetBkMode(mode);
}

// Can be called repeatedly, since the flag is cleared after the first call. A button press comes
// here twice: from answer() and again from OnDestroy while the window is going away.
void NEB_CClockSyncDlg::stopTimer() {
  if (m_bTimer && m_hWnd != nullptr)
    KillTimer(TIMER_ID);
  m_bTimer = false;
}

// The order matters: DestroyWindow ends in PostNcDestroy, which deletes this object, so the engine
// handle must be used first and no member may be touched afterwards. The message is posted, so the
// dialog does not wait for the engine to handle it.
void NEB_CClockSyncDlg::answer(UINT message) {
  stopTimer();
  ::PostMessage(m_hEngine, message, 0, 0);
  DestroyWindow();
}

// The base handlers are not called because they use EndDialog, which only hides a modeless dialog
// and would leave the window and this object alive.
void NEB_CClockSyncDlg::OnOK() { answer(m_uProceed); }
void NEB_CClockSyncDlg::OnCancel() { answer(m_uCancel); }

void NEB_CClockSyncDlg::OnDestroy() {
  stopTimer();
  CDialog::OnDestroy();
}

// The object must therefore be allocated with new, and pointers to it are invalid once the window
// has been destroyed.
void NEB_CClockSyncDlg::PostNcDestroy() { delete this; }
