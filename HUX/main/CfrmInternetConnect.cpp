// CfrmInternetConnect: the silent wait, the shown dialog with its two timers, and the list of
// every check that exists, so that one answer of the facade reaches them all.
#include "CfrmInternetConnect.h"

#include "CGSI.h"
#include "frmMain_Text.h"

#include <algorithm>
#include <vector>

namespace {

// The facade has started the check and will report its outcome later.
const HRESULT kCheckStarted = HRESULT(0x80040BC5);
const DWORD kSilentWaitMs = 2000;
// The silent wait looks at the layer's clock at least this often, also when nothing arrives.
const DWORD kWaitSliceMs = 50;

CfrmInternetConnect::Starter &starter() {
  static CfrmInternetConnect::Starter start = nullptr;
  return start;
}

std::vector<CfrmInternetConnect *> &checks() {
  static std::vector<CfrmInternetConnect *> all;
  return all;
}

} // namespace

BEGIN_MESSAGE_MAP(CfrmInternetConnect, CDialog)
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_BN_CLICKED(CfrmInternetConnect::IDC_CANCEL_CHECK, &CfrmInternetConnect::OnCancelCheck)
END_MESSAGE_MAP()

CfrmInternetConnect::CfrmInternetConnect(CWnd *owner) : CDialog(IDD, owner), m_pOwner(owner) {
  checks().push_back(this);
}

CfrmInternetConnect::~CfrmInternetConnect() {
  std::vector<CfrmInternetConnect *> &all = checks();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void CfrmInternetConnect::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_STATUS, m_cStatus);
  DDX_Control(dx, IDC_PROGRESS, m_cProgress);
  DDX_Control(dx, IDC_CANCEL_CHECK, m_cCancel);
}

INT_PTR CfrmInternetConnect::checkConnection(const CString &caption) {
  CGSI *gsi = CGSI::getInstance();
  // The two silent seconds count from the moment the check is asked for, not from whenever this
  // thread next reads the clock.
  const DWORD asked = win32ui::clockMs();
  const HRESULT started = starter() != nullptr ? starter()()
                          : gsi != nullptr    ? gsi->checkInternetAvailability()
                                              : E_POINTER;
  INT_PTR result = RESULT_UNAVAILABLE;
  if (started == kCheckStarted) {
    if (waitSilently(asked) == RESULT_CANCELLED)
      return RESULT_CANCELLED;
    result = m_nResult != RESULT_NONE ? m_nResult : DoModal();
    if (result != RESULT_UNAVAILABLE)
      return result;
  }
  HWND owner = m_pOwner != nullptr ? m_pOwner->GetSafeHwnd() : nullptr;
  ::MessageBox(owner, mainText(IDS_MAIN_INTERNET_REQUIRED),
               caption.IsEmpty() ? mainText(IDS_MAIN_INTERNET_UNAVAILABLE) : caption, MB_ICONWARNING);
  return RESULT_UNAVAILABLE;
}

// Up to two seconds on the layer's clock, dispatching whatever arrives, before any window shows.
// The wait has its own time-out, so that it ends also when no message comes at all. A quit
// request stays in the queue for the loop that owns it.
int CfrmInternetConnect::waitSilently(DWORD start) {
  m_nWaiting = 1;
  while (m_nResult == RESULT_NONE) {
    const DWORD passed = win32ui::clockMs() - start;
    if (passed >= kSilentWaitMs)
      break;
    MSG msg{};
    if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(int(msg.wParam));
        m_nWaiting = 0;
        return RESULT_CANCELLED;
      }
      ::DispatchMessage(&msg);
      continue;
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min(kSilentWaitMs - passed, kWaitSliceMs), QS_ALLINPUT);
  }
  m_nWaiting = 0;
  return m_nResult;
}

void CfrmInternetConnect::setStarterForTests(Starter start) { starter() = start; }

void CfrmInternetConnect::onInternetAvailability(WPARAM available) {
  const int result = available == 1 ? RESULT_AVAILABLE : RESULT_UNAVAILABLE;
  // A check that ends may destroy another's window; walk a copy.
  const std::vector<CfrmInternetConnect *> all = checks();
  for (CfrmInternetConnect *check : all)
    if (std::find(checks().begin(), checks().end(), check) != checks().end())
      check->answer(result);
}

// An answer during the first two seconds of the shown dialog waits for the minimum-time timer.
void CfrmInternetConnect::answer(int result) {
  const bool shown = GetSafeHwnd() != nullptr;
  if (!shown && m_nWaiting == 0)
    return;
  m_nResult = result;
  if (shown && m_nMinTimeTimer == 0)
    EndDialog(result);
}

BOOL CfrmInternetConnect::OnInitDialog() {
  CDialog::OnInitDialog();
  m_cProgress.SetRange32(0, 100);
  m_cProgress.SetPos(10);
  m_nPosition = 10;
  m_cStatus.SetWindowText(mainText(IDS_MAIN_INTERNET_CHECKING));
  m_cCancel.SetWindowText(mainText(IDS_MAIN_INTERNET_CANCEL));
  SetWindowText(mainText(IDS_MAIN_INTERNET_STATUS));
  m_nResult = RESULT_NONE;
  m_nElapsed = 0;
  m_nMinTimeTimer = SetTimer(MIN_TIME_TIMER, 2000, nullptr);
  m_nProgressTimer = SetTimer(PROGRESS_TIMER, 500, nullptr);
  return TRUE;
}

// Twelve progress ticks (six seconds) without an answer count as unavailable.
void CfrmInternetConnect::OnTimer(UINT_PTR id) {
  if (m_nProgressTimer != 0 && id == m_nProgressTimer) {
    m_nPosition += 10;
    if (m_nPosition > 100)
      m_nPosition = 10;
    m_cProgress.SetPos(m_nPosition);
    m_nElapsed += 500;
    if (m_nElapsed > 5999)
      EndDialog(RESULT_UNAVAILABLE);
  } else if (m_nMinTimeTimer != 0 && id == m_nMinTimeTimer) {
    KillTimer(m_nMinTimeTimer);
    m_nMinTimeTimer = 0;
    if (m_nResult != RESULT_NONE)
      EndDialog(m_nResult);
  }
  CDialog::OnTimer(id);
}

void CfrmInternetConnect::killTimers() {
  if (m_nMinTimeTimer != 0)
    KillTimer(m_nMinTimeTimer);
  if (m_nProgressTimer != 0)
    KillTimer(m_nProgressTimer);
  m_nMinTimeTimer = m_nProgressTimer = 0;
}

void CfrmInternetConnect::OnCancelCheck() {
  killTimers();
  EndDialog(RESULT_CANCELLED);
}

void CfrmInternetConnect::OnClose() {
  killTimers();
  EndDialog(RESULT_CANCELLED);
}

void CfrmInternetConnect::OnDestroy() {
  CDialog::OnDestroy();
  killTimers();
}
