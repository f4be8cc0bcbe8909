// CfrmSharedPrinterList and CfrmSelectPrinter. The dialog offers the local printers in name
// order; a printer that already has a system share name keeps it, read-only.
#include "CfrmSharedPrinterList.h"

#include "CUIScheme.h"
#include "GSI_Text.h"
#include "frmSharing.h"

#include <objbase.h>

namespace {
// Keeps one modeless window that lists the shared printers, and a modal dialog that picks another
// one to share. Adding and removing only send a request to the resource manager and then wait();
// the list itself changes later, when onShareRequestStatus() receives the status of that same
// transaction. In the dialog, OnInitDialog() fills m_offered and the combo box with the same
// printers in the same order, and applyChoice() relies on their indexes matching. s_pInstance
// points to the manager from before its window is created until PostNcDestroy() deletes it.
const TCHAR kAddCaption[] = TEXT("Add Shared Printer");
const TCHAR kRemoveCaption[] = TEXT("Remove Shared Printer");
const TCHAR kShareError[] = TEXT("An error occurred while trying to share the printer.");
const TCHAR kRemoveError[] = TEXT("An error occurred while trying to remove the shared printer.");
// Compared with the rows in the list before the dialog opens: with 10 rows, an eleventh share is
// refused.
constexpr int kMaxShares = 10;
constexpr int kNameChars = 80;

CfrmSharedPrinterList *s_pInstance = nullptr;
} // namespace

// ---- the select dialog ----

BEGIN_MESSAGE_MAP(CfrmSelectPrinter, CDialog)
ON_CBN_SELCHANGE(ID_PRINTERS, &CfrmSelectPrinter::OnPrinterChange)
ON_EN_CHANGE(ID_NAME, &CfrmSelectPrinter::OnChangeName)
END_MESSAGE_MAP()

CfrmSelectPrinter::CfrmSelectPrinter(CWnd *parent) : CDialog(IDD, parent) {}

CString CfrmSelectPrinter::getShareName() const { return trimBlanks(m_strShareName); }

// Only ' ' separates words: "  Office Laser 2" gives "Office". A name of blanks alone gives an
// empty share name, which leaves OK disabled in applyChoice().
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
  // With the count at zero, the array is neither read nor freed below.
  if (manager == nullptr || FAILED(manager->getLocalPrinters(&count, &printers)))
    count = 0;
  for (int i = 0; i < count; ++i) {
    const LUM_MMS_TPrinterInfo &printer = printers[i];
    if (printer.bSharedToMarvane == 1)
      continue;
    const CString name = GSI_narrow(printer.wszPrinterName);
    // Insertion sort, ignoring case: the new printer goes before the first name that is not less
    // than its own.
    auto at = m_offered.begin();
    while (at != m_offered.end() && GSI_narrow(at->wszPrinterName).CompareNoCase(name) < 0)
      ++at;
    m_offered.insert(at, printer);
    // Kept by name, because the index can still shift as later printers are inserted before it. A
    // default printer skipped above leaves this empty, and the first row is selected instead.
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
  // Selecting an entry from code sends no CBN_SELCHANGE, so the first choice is applied by hand.
  applyChoice();
  return TRUE;
}

void CfrmSelectPrinter::applyChoice() {
  CComboBox *list = static_cast<CComboBox *>(GetDlgItem(ID_PRINTERS));
  const int selected = list->GetCurSel();
  // Covers an empty offer as well as no selection; CB_ERR is negative and must be caught before
  // the cast to size_t.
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
    // Remembers that the edit is read-only, so that the next unshared printer makes it writable
    // again.
    m_bLocked = true;
  } else {
    if (m_bLocked) {
      name->SetReadOnly(FALSE);
      m_bLocked = false;
    }
    m_strShareName = shareNameOf(m_strPrinter);
  }
  // MFC holds back control notifications during UpdateData(), so OnChangeName() does not run for
  // this text and OK has to be set here.
  UpdateData(FALSE);
  GetDlgItem(IDOK)->EnableWindow(!m_strShareName.IsEmpty());
}

void CfrmSelectPrinter::OnPrinterChange() { applyChoice(); }

void CfrmSelectPrinter::OnChangeName() {
  UpdateData(TRUE);
  // Tests the text as typed, so blanks alone enable OK; OnOK() checks the name that getShareName()
  // has trimmed.
  GetDlgItem(IDOK)->EnableWindow(!m_strShareName.IsEmpty());
}

void CfrmSelectPrinter::OnOK() {
  UpdateData(TRUE);
  // When the check fails, the dialog stays open with the entries as they are.
  if (checkShareName(m_hWnd, getShareName(), m_strPrinter))
    EndDialog(IDOK);
}

// ---- the manager ----

BEGIN_MESSAGE_MAP(CfrmSharedPrinterList, CfrmSharingManager)
ON_BN_CLICKED(ID_ADD, &CfrmSharedPrinterList::OnAdd)
ON_BN_CLICKED(ID_REMOVE, &CfrmSharedPrinterList::OnRemove)
ON_BN_CLICKED(ID_ACCESS, &CfrmSharedPrinterList::OnControlaccess)
ON_BN_CLICKED(ID_CLOSE, &CfrmSharedPrinterList::OnClose2355)
ON_NOTIFY(LVN_ITEMCHANGED, ID_LIST, &CfrmSharedPrinterList::OnItemChanged)
END_MESSAGE_MAP()

CfrmSharedPrinterList::CfrmSharedPrinterList() : CfrmSharingManager(IDD, ID_LIST, "CfrmSharedPrinterList") {}

bool CfrmSharedPrinterList::isOpen() { return s_pInstance != nullptr; }

CfrmSharedPrinterList *CfrmSharedPrinterList::getInstance() {
  if (s_pInstance == nullptr) {
    auto *manager = new CfrmSharedPrinterList;
    // Set before open(), so that isOpen() and getInstance() already find this manager while its
    // window and list are being built.
    s_pInstance = manager;
    if (!manager->open(TEXT("Shared Printers"))) {
      s_pInstance = nullptr;
      delete manager;
    }
  }
  return s_pInstance;
}

BOOL CfrmSharedPrinterList::OnInitDialog() {
  CfrmSharingManager::OnInitDialog();
  // Column 0 shows only the image. The share name must stay in column 1, where addAndSelectItem()
  // reads it to find a new row's place.
  if (fillList({{TEXT(""), 20}, {TEXT("Share Name"), 130}, {TEXT("Printer Name"), 255}},
               LUM_MMS_ENetworkShareType_PRINTER))
    updateButtons();
  return TRUE;
}

void CfrmSharedPrinterList::insertRow(int index, const LUM_MMS_TSharedResource &record) {
  CUIScheme *scheme = CUIScheme::getInstance();
  const int image = scheme != nullptr ? scheme->getStatusIndex(TEXT("sharedprinter")) : -1;
  // The resource handle goes in as the row's data; readSelected() and removeSelected() take it
  // from there to name the share to the service.
  const int row = sharinglist::insert(m_list, index, image, record.hResource);
  if (row < 0)
    return;
  m_list.SetItemText(row, 1, GSI_narrow(record.wszDisplayName));
  m_list.SetItemText(row, 2, GSI_narrow(record.wszURL));
}

void CfrmSharedPrinterList::updateButtons() {
  LUM_MMS_TSharedResource record{};
  // Remove needs a selected row whose record can be read and whose share may be removed.
  GetDlgItem(ID_REMOVE)->EnableWindow(readSelected(record));
}

void CfrmSharedPrinterList::OnItemChanged(NMHDR *, LRESULT *result) {
  updateButtons();
  *result = 0;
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
  // A negative result is an immediate refusal. Otherwise the request is merely accepted, and no
  // row is added until its status arrives.
  if (manager->sharePrinter(name.get(), printer.get(), &transaction) < 0) {
    ::MessageBox(m_hWnd, kShareError, kAddCaption, MB_OK);
    return;
  }
  wait(transaction, kAddCaption, TEXT("Sharing printer ..."));
}

void CfrmSharedPrinterList::OnRemove() {
  removeSelected(TEXT("Do you really want to stop sharing this printer?"), kRemoveCaption, kRemoveError,
                 TEXT("Removing shared printer ..."));
}

void CfrmSharedPrinterList::OnControlaccess() {
  controlAccess("OnControlaccess", "Printer access Control List modified");
}

void CfrmSharedPrinterList::onShareRequestStatus(const CShareRequestStatusRecord &record) {
  // The wait ends first, so the window is enabled again before a row changes or a message box
  // opens over it.
  if (!endWaitFor(record))
    return;
  const bool success = record.m_eStatus == LUM_MMS_EShareRequestStatus_SUCCESS;
  if (record.m_eRequestType == LUM_MMS_EShareRequestType_ADD_SHARE) {
    if (success)
      addAndSelectItem(record.m_hResource);
    else
      ::MessageBox(m_hWnd, kShareError, kAddCaption, MB_OK);
  } else if (record.m_eRequestType == LUM_MMS_EShareRequestType_REMOVE_SHARE) {
    // The window was disabled during the wait, so the user could not move the selection away from
    // the share being removed.
    const int selected = sharinglist::firstSelected(m_list);
    if (!success)
      ::MessageBox(m_hWnd, kRemoveError, kRemoveCaption, MB_OK);
    else if (selected >= 0)
      sharinglist::remove(m_list, selected);
  }
}

void CfrmSharedPrinterList::OnClose2355() { close(); }

void CfrmSharedPrinterList::PostNcDestroy() {
  // Cleared before the delete, so that the next getInstance() builds a new manager. The object
  // deletes itself and must therefore come from new.
  if (s_pInstance == this)
    s_pInstance = nullptr;
  delete this;
}
