// CfrmSharingManager. One request at a time: the manager keeps the handle of the transaction it
// started and ignores every status but that one's.
#include "CfrmSharingManager.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CfrmAccessControlDlg.h"
#include "CfrmStaticText.h"
#include "GSI_Text.h"
#include "frmSharing.h"

#include <objbase.h>

// Gives the sharing windows their list, their wait for a request and their closing. open() creates
// the window; the derived OnInitDialog() calls fillList(), which hands each matching record to the
// derived insertRow(). A request's transaction goes to wait(), which disables the window, and the
// derived status handler passes incoming records to endWaitFor() to learn whether that wait is
// over. close() takes the window off the engine's list and destroys it.
BEGIN_MESSAGE_MAP(CfrmSharingManager, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CfrmSharingManager::CfrmSharingManager(UINT templateId, int listId, const char *className)
    : CDialog(templateId), m_nListId(listId), m_className(className) {}

bool CfrmSharingManager::open(const TCHAR *title) {
  if (!Create(m_lpszTemplateName, CWnd::FromHandle(::GetDesktopWindow())))
    return false;
  // Registered only now because the handle must exist; OnInitDialog() has already run inside
  // Create().
  if (CAppEngine *engine = CAppEngine::getInstance())
    engine->addOpenWindow(title, m_hWnd);
  return true;
}

void CfrmSharingManager::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, m_nListId, m_list);
}

void CfrmSharingManager::trace(const char *method, const char *text) const {
  sharingTrace(m_className, method, text);
}

bool CfrmSharingManager::fillList(std::initializer_list<Column> columns, LUM_MMS_ENetworkShareType type) {
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  CUIScheme *scheme = CUIScheme::getInstance();
  if (manager == nullptr || scheme == nullptr)
    return false;
  SendMessage(WM_SETICON, ICON_BIG, LPARAM(scheme->getAppIcon(false)));
  SendMessage(WM_SETICON, ICON_SMALL, LPARAM(scheme->getAppIcon(true)));
  m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  sharinglist::setSmallImages(m_list, scheme->getStatusImageList());
  int index = 0;
  for (const Column &column : columns)
    m_list.InsertColumn(index++, column.title, LVCFMT_LEFT, column.width);
  int count = 0;
  LUM_MMS_TSharedResource *records = nullptr;
  if (FAILED(manager->getResourceList(LUM_MMS_EResourceType_NETWORK_SHARE, &count, &records))) {
    trace("OnInitDialog", "LUM_MMS_IResourceMgr::getResourceList() failed");
    // A failed call leaves the list empty but the window usable, and the result is still true.
    count = 0;
  }
  // The row index comes from the list, not from i, since other kinds are skipped: for folder,
  // printer, printer, the printers get rows 0 and 1.
  for (int i = 0; i < count; ++i)
    if (records[i].eShareType == type)
      insertRow(m_list.GetItemCount(), records[i]);
  if (records != nullptr)
    CoTaskMemFree(records);
  return true;
}

bool CfrmSharingManager::readSelected(LUM_MMS_TSharedResource &record) {
  const int row = sharinglist::firstSelected(m_list);
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  if (row < 0 || manager == nullptr)
    return false;
  // The record can have been filled even when the answer is false, as for a share that may not be
  // removed.
  return SUCCEEDED(manager->getResourceInfo(sharinglist::data(m_list, row), &record)) && record.bCanBeRemoved != 0;
}

void CfrmSharingManager::wait(unsigned int transaction, const TCHAR *caption, const TCHAR *text) {
  m_hTransaction = transaction;
  if (caption != nullptr)
    m_pProgress = new CfrmStaticText(this, caption, text);
  // Also keeps the user from changing the selection or starting a second request before the status
  // comes.
  EnableWindow(FALSE);
  m_bWaiting = true;
}

bool CfrmSharingManager::endWaitFor(const CShareRequestStatusRecord &record) {
  // The flag is needed besides the handle: when idle the handle is 0, and a status with
  // transaction 0 would match.
  if (!m_bWaiting || record.m_hTransaction != m_hTransaction)
    return false;
  // Enabled before the progress window goes; otherwise Windows could not activate this window and
  // might bring another application forward.
  EnableWindow(TRUE);
  destroyProgress();
  m_bWaiting = false;
  m_hTransaction = 0;
  return true;
}

void CfrmSharingManager::addAndSelectItem(unsigned int resource) {
  LUM_MMS_TSharedResource record{};
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  if (manager == nullptr || FAILED(manager->getResourceInfo(resource, &record))) {
    trace("addAndSelectItem", "LUM_MMS_IResourceMgr::getResourceInfo() failed");
    return;
  }
  // readSelected() takes the first selected row, so older selections must go.
  for (int row = 0; row < m_list.GetItemCount(); ++row)
    sharinglist::setSelected(m_list, row, false);
  const CString name = GSI_narrow(record.wszDisplayName);
  int at = 0;
  // With "alpha", "Beta", "delta" in the list, "beta" passes the equal "Beta" and goes in at 2.
  // The scan stops at the first greater name, whatever follows it.
  while (at < m_list.GetItemCount() && sharinglist::text(m_list, at, 1).CompareNoCase(name) <= 0)
    ++at;
  insertRow(at, record);
  sharinglist::setSelected(m_list, at, true);
}

void CfrmSharingManager::removeSelected(const TCHAR *question, const TCHAR *caption, const TCHAR *error,
                                        const TCHAR *progress) {
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  const int row = sharinglist::firstSelected(m_list);
  if (manager == nullptr || m_list.GetItemCount() == 0 || row < 0)
    return;
  if (::MessageBox(m_hWnd, question, caption, MB_YESNO) != IDYES)
    return;
  char unshared = 0;
  unsigned int transaction = 0;
  // Success means that the request was taken; the row stays until the status handler removes it.
  if (manager->unshareResource(sharinglist::data(m_list, row), &unshared, &transaction) < 0) {
    ::MessageBox(m_hWnd, error, caption, MB_OK);
    return;
  }
  wait(transaction, caption, progress);
}

void CfrmSharingManager::controlAccess(const char *method, const char *modified) {
  CfrmAccessControlDlg dialog(CAppEngine::getInstance(), this);
  if (dialog.DoModal() == IDOK)
    trace(method, modified);
}

void CfrmSharingManager::close() {
  // Must come before DestroyWindow(), which clears m_hWnd and can end with the derived class
  // deleting this object; touch no member after it.
  if (CAppEngine *engine = CAppEngine::getInstance())
    engine->removeOpenWindow(m_hWnd);
  DestroyWindow();
}

// CDialog::OnCancel() would call EndDialog(), which only hides a modeless dialog.
void CfrmSharingManager::OnCancel() { close(); }

void CfrmSharingManager::destroyProgress() {
  if (m_pProgress == nullptr)
    return;
  m_pProgress->DestroyWindow();
  delete m_pProgress;
  m_pProgress = nullptr;
}

void CfrmSharingManager::OnDestroy() {
  // Covers a window closed while still waiting, for which endWaitFor() will not run.
  destroyProgress();
  CDialog::OnDestroy();
}
