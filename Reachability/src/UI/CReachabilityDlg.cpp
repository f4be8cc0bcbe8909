#include "CReachabilityDlg.h"

#include <commctrl.h>

#include <vector>

#include "CAddIpDlg.h"
#include "CLocalInfoDlg.h"
#include "resource.h"

struct CReachabilityDlg::Record {
  LUM_CString label;
  int column;
  int quality;
  // As wide as the counters, so that a large sequence number never shows negative.
  int64_t received;
  int64_t total;
};

namespace {

// The list's columns in order; each is centred and as wide as its heading.
const TCHAR *const kHeadings[] = {_T("IP-Address (name)"),  _T("Quality (%)"),      _T("Mcast (Recv/Total)"),
                                  _T("Tcpip (Recv/Total)"), _T("Udp (Recv/Total)"), _T("Ping (Ack/Sent)")};

// The list column of each view column (multicast, udp, tcpip, ping).
const int kListColumn[] = {2, 4, 3, 5};

} // namespace

BEGIN_MESSAGE_MAP(CReachabilityDlg, CDialog)
ON_BN_CLICKED(IDC_START, &CReachabilityDlg::OnStart)
ON_BN_CLICKED(IDC_STOP, &CReachabilityDlg::OnStop)
ON_BN_CLICKED(IDC_RESET, &CReachabilityDlg::OnReset)
ON_BN_CLICKED(IDC_LOG, &CReachabilityDlg::OnLog)
ON_BN_CLICKED(IDC_ADD_IP, &CReachabilityDlg::OnAddIp)
ON_BN_CLICKED(IDC_INFO, &CReachabilityDlg::OnInfo)
ON_NOTIFY(NM_CLICK, IDC_RESULTS, &CReachabilityDlg::OnResultsClick)
ON_MESSAGE(CReachabilityDlg::WM_NEB_RESULT, &CReachabilityDlg::OnResult)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CReachabilityDlg::CReachabilityDlg(CWnd *parent) : CDialog(IDD, parent), m_window(nullptr), m_hIcon(nullptr) {}

CReachabilityDlg::~CReachabilityDlg() {
  // A dialog never shown, or destroyed without its window (the manager ends its probes).
  stopPosting();
  m_pManager.reset();
}

std::unique_ptr<NEB_CTestManager> CReachabilityDlg::createTestManager() {
  return std::make_unique<NEB_CTestManager>(this, true);
}

void CReachabilityDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_START, m_start);
  DDX_Control(dx, IDC_STOP, m_stop);
  DDX_Control(dx, IDC_RESULTS, m_results);
}

BOOL CReachabilityDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  insertColumns();
  m_hIcon = AfxGetApp() != nullptr ? AfxGetApp()->LoadIcon(IDR_MAINFRAME)
                                   : ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
  SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_hIcon));
  m_stop.EnableWindow(FALSE);
  {
    std::lock_guard<std::mutex> guard(m_postLock);
    m_window = m_hWnd;
  }
  m_pManager = createTestManager();
  SetWindowText(m_pManager->getLocalAddressText().c_str());
  return TRUE;
}

void CReachabilityDlg::insertColumns() {
  int count = 0;
  for (const TCHAR *heading : kHeadings)
    m_results.InsertColumn(count++, heading, LVCFMT_CENTER);
  // Sized once all are in: a last column sized to its heading would take the rest of the list.
  for (int column = 0; column < count; ++column)
    m_results.SendMessage(LVM_SETCOLUMNWIDTH, WPARAM(column), LPARAM(LVSCW_AUTOSIZE_USEHEADER));
}

void CReachabilityDlg::updateResult(const LUM_CString &label, int quality, int column, int64_t received,
                                    int64_t total) {
  if (column < 0 || column > PING)
    return;
  std::lock_guard<std::mutex> guard(m_postLock);
  if (m_window == nullptr)
    return;
  Record *record = new Record{label, kListColumn[column], quality, received, total};
  // The window may be gone meanwhile: then no one else frees the record.
  if (!::PostMessage(m_window, WM_NEB_RESULT, WPARAM(record), 0))
    delete record;
}

// The whole stored text is compared: one whole character more than the label is read (the
// list cuts only between characters, of up to four units), so that a longer text never
// matches by its beginning.
int CReachabilityDlg::findRow(const LUM_CString &label) {
  const size_t kLongestCharacter = 4;
  int count = m_results.GetItemCount();
  std::vector<TCHAR> text(static_cast<size_t>(label.strlen()) + kLongestCharacter + 1);
  for (int row = 0; row < count; ++row) {
    LVITEM item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    m_results.SendMessage(LVM_GETITEMTEXT, WPARAM(row), LPARAM(&item));
    if (label == LUM_CString(text.data()))
      return row;
  }
  return -1;
}

LRESULT CReachabilityDlg::OnResult(WPARAM wParam, LPARAM) {
  std::unique_ptr<Record> record(reinterpret_cast<Record *>(wParam));
  if (!record)
    return 1;
  int row = findRow(record->label);
  // The first peer stays on top; every later new peer becomes the second row.
  if (row < 0)
    row = m_results.InsertItem(m_results.GetItemCount() == 0 ? 0 : 1, record->label.c_str());
  LUM_CString figures;
  figures.sprintf(_T("%lld/%lld"), static_cast<long long>(record->received), static_cast<long long>(record->total));
  m_results.SetItemText(row, record->column, figures.c_str());
  LUM_CString quality;
  quality.sprintf(_T("%d"), record->quality);
  m_results.SetItemText(row, 1, quality.c_str());
  return 1;
}

void CReachabilityDlg::OnStart() {
  m_results.DeleteAllItems();
  m_pManager->startTest();
  SetWindowText(m_pManager->getLocalAddressText().c_str());
  m_stop.EnableWindow(TRUE);
  m_start.EnableWindow(FALSE);
  GotoDlgCtrl(&m_stop);
}

void CReachabilityDlg::OnStop() {
  m_pManager->stopTest();
  m_stop.EnableWindow(FALSE);
  m_start.EnableWindow(TRUE);
  GotoDlgCtrl(&m_start);
}

void CReachabilityDlg::OnReset() { m_pManager->resetResults(); }

void CReachabilityDlg::OnLog() { m_pManager->logStatistics(); }

void CReachabilityDlg::OnAddIp() {
  CAddIpDlg dialog(this);
  dialog.DoModal();
  if (!dialog.m_accepted)
    return;
  NEB_TManualPeer peer;
  peer.address = LUM_CString(static_cast<LPCTSTR>(dialog.m_address));
  peer.displayName = LUM_CString(static_cast<LPCTSTR>(dialog.m_displayName));
  m_pManager->addManualPeer(peer);
}

void CReachabilityDlg::OnInfo() {
  CLocalInfoDlg dialog(this);
  dialog.m_text = m_pManager->getSystemInfoText().c_str();
  dialog.DoModal();
}

void CReachabilityDlg::OnResultsClick(NMHDR *, LRESULT *result) { *result = 0; }

void CReachabilityDlg::OnDestroy() {
  // No result is posted from here on; the manager's end stops every probe, and what was
  // posted before is freed here, since a destroyed window gets no more messages.
  stopPosting();
  m_pManager.reset();
  freePendingResults();
  CDialog::OnDestroy();
}

void CReachabilityDlg::stopPosting() {
  std::lock_guard<std::mutex> guard(m_postLock);
  m_window = nullptr;
}

void CReachabilityDlg::freePendingResults() {
  MSG message;
  while (::PeekMessage(&message, m_hWnd, WM_NEB_RESULT, WM_NEB_RESULT, PM_REMOVE))
    delete reinterpret_cast<Record *>(message.wParam);
}
