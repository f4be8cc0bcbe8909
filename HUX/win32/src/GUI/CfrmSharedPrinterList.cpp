// CfrmSharedPrinterList and CfrmSelectPrinter. The dialog offers the local printers in name
// order; a printer that already has a system share name keeps it, read-only.
#include "CfrmSharedPrinterList.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CfrmAccessControlDlg.h"
#include "CfrmStaticText.h"
#include "GSI_Text.h"
#include "frmSharing.h"

#include <objbase.h>

namespace {
const TCHAR kAddCaption[] = TEXT("Add Shared Printer");
const TCHAR kRemoveCaption[] = TEXT("Remove Shared Printer");
const TCHAR kShareError[] = TEXT("An error occurred while trying to share the printer.");
const TCHAR kRemoveError[] = TEXT("An error occurred while trying to remove the shared printer.");
// Compared with the rows of the manager's list, which holds printers only, so shared folders do
// not use up places.
constexpr int kMaxShares = 10;
// Applied twice, as the limit of the edit field and in shareNameOf, because EM_LIMITTEXT holds
// back typing but not text that the program sets.
constexpr int kNameChars = 80;

// Set by getInstance and reset in PostNcDestroy, where the window also deletes itself, so a
// pointer from getInstance must not be used after the window is closed.
CfrmSharedPrinterList *s_pInstance = nullptr;

void trace(const char *method, const char *text) { sharingTrace("CfrmSharedPrinterList", method, text); }
} // namespace

// ---- the select dialog ----

BEGIN_MESSAGE_MAP(CfrmSelectPrinter, CDialog)
ON_CBN_SELCHANGE(ID_PRINTERS, &CfrmSelectPrinter::OnPrinterChange)
ON_EN_CHANGE(ID_NAME, &CfrmSelectPrinter::OnChangeName)
END_MESSAGE_MAP()

CfrmSelectPrinter::CfrmSelectPrinter(CWnd *parent) : CDialog(IDD, parent) {}

CString CfrmSelectPrinter::getShareName() const { return trimBlanks(m_strShareName); }

// Suggests the printer's first word as its share name: leading blanks are skipped, then the
// characters up to the next blank are taken. "  HP LaserJet 4" gives at = 2 and end = 4, hence
// "HP". A name of blanks alone gives an empty text, for which applyChoice disables OK.
CString CfrmSelectPrinter::shareNameOf(const CString &printer) {
  int at = 0;
  while (at < printer.GetLength() && printer[at] == ' ')
    ++at;
  int end = at;
  while (end < printer.GetLength() && printer[end] != ' ')
    ++end;
  return firstCharacters(printer.Mid(at, end - at), kNameChars);
}

void CfrmSelectPrinter::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  exchangeText(dx, *this, ID_NAME, m_strShareName);
}

BOOL CfrmSelectPrinter::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(ID_NAME, EM_LIMITTEXT, kNameChars);
  int count = 0;
  LUM_MMS_TPrinterInfo *printers = nullptr;
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  if (manager == nullptr || FAILED(manager->getLocalPrinters(&count, &printers)))
    count = 0;
  for (int i = 0; i < count; ++i) {
    const LUM_MMS_TPrinterInfo &printer = printers[i];
    // If the default printer is among those skipped here, m_strDefault stays empty and the first
    // entry is selected instead.
    if (printer.bSharedToMarvane == 1)
      continue;
    const CString name = GSI_narrow(printer.wszPrinterName);
    // Insertion by name, ignoring case. The combo box is filled in this order and applyChoice uses
    // its selection as an index into m_offered, so a combo box that sorted by itself would pair
    // names with the wrong records.
    auto at = m_offered.begin();
    while (at != m_offered.end() && GSI_narrow(at->wszPrinterName).CompareNoCase(name) < 0)
      ++at;
    m_offered.insert(at, printer);
    if (printer.bIsDefault != 0)
      m_strDefault = name;
  }
  if (count > 0)
    CoTaskMemFree(printers);
  CComboBox *list = static_cast<CComboBox *>(GetDlgItem(ID_PRINTERS));
  for (const LUM_MMS_TPrinterInfo &printer : m_offered)
    list->AddString(GSI_narrow(printer.wszPrinterName));
  if (!m_strDefault.IsEmpty())
    sharinglist::selectPrefix(*list, m_strDefault);
  else if (!m_offered.empty())
    list->SetCurSel(0);
  UpdateData(FALSE);
  applyChoice();
  return TRUE;
}

// Brings the name field and OK in line with the selected printer, both at the start and after each
// change of selection. A printer with a system share name shows that name locked; for another one
// the suggestion replaces whatever was typed before.
void CfrmSelectPrinter::applyChoice() {
  CComboBox *list = static_cast<CComboBox *>(GetDlgItem(ID_PRINTERS));
  const int selected = list->GetCurSel();
  if (selected == CB_ERR || size_t(selected) >= m_offered.size()) {
    GetDlgItem(IDOK)->EnableWindow(FALSE);
    return;
  }
  list->GetLBText(selected, m_strPrinter);
  const LUM_MMS_TPrinterInfo &printer = m_offered[size_t(selected)];
  CEdit *name = static_cast<CEdit *>(GetDlgItem(ID_NAME));
  if (printer.bShared == 1) {
    m_strShareName = GSI_narrow(printer.wszShareName);
    name->SetReadOnly(TRUE);
    m_bLocked = true;
  } else {
    // m_bLocked remembers that an earlier choice made the field read-only, so it is opened again
    // only when moving from a locked printer to a free one.
    if (m_bLocked) {
      name->SetReadOnly(FALSE);
      m_bLocked = false;
    }
    m_strShareName = shareNameOf(m_strPrinter);
  }
  UpdateData(FALSE);
  // MFC ignores control notifications while UpdateData runs, so OnChangeName does not see the text
  // set above and OK has to be updated here.
  GetDlgItem(IDOK)->EnableWindow(!m_strShareName.IsEmpty());
}

void CfrmSelectPrinter::OnPrinterChange() { applyChoice(); }

void CfrmSelectPrinter::OnChangeName() {
  UpdateData(TRUE);
  // Looks at the untrimmed text, so a name of blanks enables OK; OnOK trims it and refuses it
  // then.
  GetDlgItem(IDOK)->EnableWindow(!m_strShareName.IsEmpty());
}

void CfrmSelectPrinter::OnOK() {
  UpdateData(TRUE);
  const CString name = getShareName();
  if (name.IsEmpty()) {
    ::MessageBox(m_hWnd, TEXT("The share name is empty."), TEXT("Invalid Share Name"), MB_OK);
    return;
  }
  if (!isValidShareName(name)) {
    ::MessageBox(m_hWnd, TEXT("The share name contains invalid characters."), TEXT("Invalid Share Name"), MB_OK);
    return;
  }
  // The name is refused only on a definite answer that it is in use. Without a resource manager,
  // or when the query fails, the dialog closes with OK and the later share request decides.
  if (LUM_MMS_IResourceMgr *manager = sharingResourceManager()) {
    char inUse = 0;
    GSI_CWideText wideName(name), widePrinter(m_strPrinter);
    if (SUCCEEDED(manager->checkNetShareNameInUse(wideName.get(), widePrinter.get(), &inUse)) && inUse != 0) {
      ::MessageBox(m_hWnd, TEXT("This share name is already in use.  Please enter another share name."),
                   TEXT("Share Name In Use"), MB_OK);
      return;
    }
  }
  EndDialog(IDOK);
}

// ---- the manager ----

BEGIN_MESSAGE_MAP(CfrmSharedPrinterList, CDialog)
ON_BN_CLICKED(ID_ADD, &CfrmSharedPrinterList::OnAdd)
ON_BN_CLICKED(ID_REMOVE, &CfrmSharedPrinterList::OnRemove)
ON_BN_CLICKED(ID_ACCESS, &CfrmSharedPrinterList::OnControlaccess)
ON_BN_CLICKED(ID_CLOSE, &CfrmSharedPrinterList::OnClose2355)
ON_WM_DESTROY()
ON_NOTIFY(LVN_ITEMCHANGED, ID_LIST, &CfrmSharedPrinterList::OnItemChanged)
END_MESSAGE_MAP()

bool CfrmSharedPrinterList::isOpen() { return s_pInstance != nullptr; }

CfrmSharedPrinterList *CfrmSharedPrinterList::getInstance() {
  if (s_pInstance == nullptr) {
    auto *manager = new CfrmSharedPrinterList;
    // Set before Create, so that a call of getInstance during OnInitDialog finds this instance and
    // does not make a second one.
    s_pInstance = manager;
    if (!manager->Create(IDD, CWnd::FromHandle(::GetDesktopWindow()))) {
      s_pInstance = nullptr;
      delete manager;
      return nullptr;
    }
    if (CAppEngine *engine = CAppEngine::getInstance())
      engine->addOpenWindow(TEXT("Shared Printers"), manager->m_hWnd);
  }
  return s_pInstance;
}

void CfrmSharedPrinterList::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_LIST, m_list);
}

BOOL CfrmSharedPrinterList::OnInitDialog() {
  CDialog::OnInitDialog();
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  CUIScheme *scheme = CUIScheme::getInstance();
  if (manager == nullptr || scheme == nullptr)
    return TRUE;
  SendMessage(WM_SETICON, ICON_BIG, LPARAM(scheme->getAppIcon(false)));
  SendMessage(WM_SETICON, ICON_SMALL, LPARAM(scheme->getAppIcon(true)));
  m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  sharinglist::setSmallImages(m_list, scheme->getStatusImageList());
  m_list.InsertColumn(0, TEXT(""), LVCFMT_LEFT, 20);
  m_list.InsertColumn(1, TEXT("Share Name"), LVCFMT_LEFT, 130);
  m_list.InsertColumn(2, TEXT("Printer Name"), LVCFMT_LEFT, 255);
  int count = 0;
  LUM_MMS_TSharedResource *records = nullptr;
  if (FAILED(manager->getResourceList(LUM_MMS_EResourceType_NETWORK_SHARE, &count, &records))) {
    trace("OnInitDialog", "LUM_MMS_IResourceMgr::getResourceList() failed");
    count = 0;
  }
  for (int i = 0; i < count; ++i)
    if (records[i].eShareType == LUM_MMS_ENetworkShareType_PRINTER)
      insertRow(m_list.GetItemCount(), records[i]);
  // The array belongs to the caller and is freed once the rows have been filled from it.
  if (records != nullptr)
    CoTaskMemFree(records);
  updateButtons();
  return TRUE;
}

// Stores the resource handle as the row's data, from which updateButtons and OnRemove later
// identify the share. Without a scheme the row gets image -1.
void CfrmSharedPrinterList::insertRow(int index, const LUM_MMS_TSharedResource &record) {
  CUIScheme *scheme = CUIScheme::getInstance();
  const int image = scheme != nullptr ? scheme->getStatusIndex(TEXT("sharedprinter")) : -1;
  const int row = sharinglist::insert(m_list, index, image, record.hResource);
  if (row < 0)
    return;
  m_list.SetItemText(row, 1, GSI_narrow(record.wszDisplayName));
  m_list.SetItemText(row, 2, GSI_narrow(record.wszURL));
}

// Remove is enabled only when a row is selected and the manager confirms that this share can be
// removed. No selection, no manager or a failed query all disable it.
void CfrmSharedPrinterList::updateButtons() {
  const int row = sharinglist::firstSelected(m_list);
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  LUM_MMS_TSharedResource record{};
  const bool removable = row >= 0 && manager != nullptr &&
                         SUCCEEDED(manager->getResourceInfo(sharinglist::data(m_list, row), &record)) &&
                         record.bCanBeRemoved != 0;
  GetDlgItem(ID_REMOVE)->EnableWindow(removable);
}

void CfrmSharedPrinterList::OnItemChanged(NMHDR *, LRESULT *result) {
  updateButtons();
  *result = 0;
}

// Begins the wait for the status of a request already accepted by the manager. Disabling the
// window keeps the user from starting a second request or changing the selection, on which the
// removal in onShareRequestStatus relies.
void CfrmSharedPrinterList::wait(unsigned int transaction, const TCHAR *caption, const TCHAR *text) {
  m_hTransaction = transaction;
  m_pProgress = new CfrmStaticText(this, caption, text);
  EnableWindow(FALSE);
  m_bWaiting = true;
}

void CfrmSharedPrinterList::endWait() {
  m_bWaiting = false;
  m_hTransaction = 0;
  if (m_pProgress != nullptr) {
    // The window is enabled before the progress window goes, since Windows cannot give the
    // activation back to a disabled window and would pass it to another one.
    EnableWindow(TRUE);
    m_pProgress->DestroyWindow();
    delete m_pProgress;
    m_pProgress = nullptr;
  }
}

void CfrmSharedPrinterList::OnAdd() {
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  if (manager == nullptr)
    return;
  if (m_list.GetItemCount() >= kMaxShares) {
    ::MessageBox(m_hWnd,
                 TEXT("The maximum number of shared printers has been reached.  You\nmust remove a shared printer "
                      "before you can add another one."),
                 kAddCaption, MB_OK | MB_ICONINFORMATION);
    return;
  }
  CfrmSelectPrinter dialog(this);
  if (dialog.DoModal() != IDOK)
    return;
  GSI_CWideText name(dialog.getShareName()), printer(dialog.getFolderPath());
  unsigned int transaction = 0;
  if (manager->sharePrinter(name.get(), printer.get(), &transaction) < 0) {
    ::MessageBox(m_hWnd, kShareError, kAddCaption, MB_OK);
    return;
  }
  // The row is not added yet: the call only starts the request, and onShareRequestStatus adds it
  // when the status with this transaction reports success.
  wait(transaction, kAddCaption, TEXT("Sharing printer ..."));
}

void CfrmSharedPrinterList::OnRemove() {
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  const int row = sharinglist::firstSelected(m_list);
  if (manager == nullptr || m_list.GetItemCount() == 0 || row < 0)
    return;
  if (::MessageBox(m_hWnd, TEXT("Do you really want to stop sharing this printer?"), kRemoveCaption, MB_YESNO) !=
      IDYES)
    return;
  char unshared = 0;
  unsigned int transaction = 0;
  if (manager->unshareResource(sharinglist::data(m_list, row), &unshared, &transaction) < 0) {
    ::MessageBox(m_hWnd, kRemoveError, kRemoveCaption, MB_OK);
    return;
  }
  wait(transaction, kRemoveCaption, TEXT("Removing shared printer ..."));
}

void CfrmSharedPrinterList::OnControlaccess() {
  CfrmAccessControlDlg dialog(CAppEngine::getInstance(), this);
  if (dialog.DoModal() == IDOK)
    trace("OnControlaccess", "Printer access Control List modified");
}

// Adds a newly shared printer at its place by name and makes it the only selected row; the
// selection change then updates Remove through OnItemChanged. If the record cannot be fetched, the
// list stays as it is.
void CfrmSharedPrinterList::addAndSelectItem(unsigned int resource) {
  LUM_MMS_TSharedResource record{};
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  if (manager == nullptr || FAILED(manager->getResourceInfo(resource, &record))) {
    trace("addAndSelectItem", "LUM_MMS_IResourceMgr::getResourceInfo() failed");
    return;
  }
  for (int row = 0; row < m_list.GetItemCount(); ++row)
    sharinglist::setSelected(m_list, row, false);
  const CString name = GSI_narrow(record.wszDisplayName);
  int at = 0;
  // Stops at the first greater name, so an equal one stays in front of the new row. With "Alpha"
  // and "Gamma" listed, "beta" gets at = 1.
  while (at < m_list.GetItemCount() && sharinglist::text(m_list, at, 1).CompareNoCase(name) <= 0)
    ++at;
  insertRow(at, record);
  sharinglist::setSelected(m_list, at, true);
}

// Completes the request that wait began. A status that comes when nothing is awaited, or with
// another transaction, is ignored, so requests made elsewhere do not disturb this window.
void CfrmSharedPrinterList::onShareRequestStatus(const CShareRequestStatusRecord &record) {
  if (!m_bWaiting || record.m_hTransaction != m_hTransaction)
    return;
  // Ends the wait before the outcome is handled, so that an error message opens over an enabled
  // window with the progress window gone.
  endWait();
  const bool success = record.m_eStatus == LUM_MMS_EShareRequestStatus_SUCCESS;
  if (record.m_eRequestType == LUM_MMS_EShareRequestType_ADD_SHARE) {
    if (success)
      addAndSelectItem(record.m_hResource);
    else
      ::MessageBox(m_hWnd, kShareError, kAddCaption, MB_OK);
  } else if (record.m_eRequestType == LUM_MMS_EShareRequestType_REMOVE_SHARE) {
    // The selected row stands for the removed share; the window was disabled since OnRemove read
    // the same selection.
    const int selected = sharinglist::firstSelected(m_list);
    if (!success)
      ::MessageBox(m_hWnd, kRemoveError, kRemoveCaption, MB_OK);
    else if (selected >= 0)
      sharinglist::remove(m_list, selected);
  }
}

// The engine's entry is removed first because it is found by m_hWnd. DestroyWindow leads to
// PostNcDestroy, which deletes this object, so no member may be touched after it.
void CfrmSharedPrinterList::OnClose2355() {
  if (CAppEngine *engine = CAppEngine::getInstance())
    engine->removeOpenWindow(m_hWnd);
  DestroyWindow();
}

// CDialog::OnCancel would call EndDialog, which only hides a modeless dialog and would leave the
// instance and its engine entry behind.
void CfrmSharedPrinterList::OnCancel() { OnClose2355(); }

// Covers a window destroyed during a wait, when endWait will no longer run to free the progress
// window.
void CfrmSharedPrinterList::OnDestroy() {
  if (m_pProgress != nullptr) {
    m_pProgress->DestroyWindow();
    delete m_pProgress;
    m_pProgress = nullptr;
  }
  CDialog::OnDestroy();
}

// The last call MFC makes for the window. Deleting here requires that the object came from new, as
// in getInstance.
void CfrmSharedPrinterList::PostNcDestroy() {
  if (s_pInstance == this)
    s_pInstance = nullptr;
  delete this;
}
