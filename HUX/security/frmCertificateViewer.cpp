// CfrmCertificateViewer: the rows own heap copies of their UIDs (row data), freed when a row
// goes and when the window is destroyed. The window itself acts on nothing: every command goes
// to the security manager.
#include "CfrmCertificateViewer.h"

#include "CSecurityManager.h"
#include "CUIScheme.h"
#include "NEB_CDialogBase.h"
#include "NEB_CertificateText.h"
#include "frmSecurity_Text.h"

#include <commctrl.h>

namespace {
// These are the list's subitem indexes, so their order must match the order in which OnInitDialog
// inserts the columns. Column 0 has an empty text and carries only the row's icon and UID pointer.
enum EColumn { kIconColumn, kNameColumn, kDeviceColumn, kFingerprintColumn, kExpiryColumn };

// The list's key notification: the header and the key.
struct ListKeyDown {
  // OnNotify casts the notification's lParam to this struct, so the header has to stay first and
  // the key straight after it.
  NMHDR header;
  WORD key;
  UINT flags;
};
} // namespace

// Only closing and destruction go through the map; buttons and list notifications are caught in
// the OnCommand and OnNotify overrides.
BEGIN_MESSAGE_MAP(CfrmCertificateViewer, CDialog)
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CfrmCertificateViewer::CfrmCertificateViewer(CWnd *parent, CSecurityManager *manager, CUIScheme *scheme,
                                             CAppEngine *engine)
    : CDialog(IDD, parent), m_pManager(manager), m_pScheme(scheme), m_pEngine(engine),
      m_uCommandMessage(::RegisterWindowMessageA("WM_CERTVIEWER_COMMAND")) {
  // The list view class has to be registered before the dialog is created, or a template that
  // holds such a control cannot be built.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  // OnInitDialog runs inside this call, so the manager and scheme pointers must already be set by
  // the initialiser list.
  Create(IDD, parent);
}

// The window must go while this is still a CfrmCertificateViewer: destroyed later, from the base
// destructor, it would no longer reach OnDestroy here and the rows' UIDs would leak.
CfrmCertificateViewer::~CfrmCertificateViewer() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
    DestroyWindow();
}

void CfrmCertificateViewer::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_LIST, m_list);
}

BOOL CfrmCertificateViewer::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches m_list to its control; nothing below may use
  // the list before it.
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_pScheme->getAppIcon(true)));
    m_list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(m_pScheme->getStatusImageList().GetSafeHandle()));
  }
  CenterWindow(CWnd::FromHandle(::GetDesktopWindow()));
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  m_list.InsertColumn(kIconColumn, TEXT(""), LVCFMT_LEFT, 20);
  m_list.InsertColumn(kNameColumn, securityText(IDS_CERT_COLUMN_NAME), LVCFMT_LEFT, 120);
  m_list.InsertColumn(kDeviceColumn, securityText(IDS_CERT_COLUMN_DEVICE), LVCFMT_LEFT, 120);
  m_list.InsertColumn(kFingerprintColumn, securityText(IDS_CERT_COLUMN_FINGERPRINT), LVCFMT_LEFT, 140);
  m_list.InsertColumn(kExpiryColumn, securityText(IDS_CERT_COLUMN_EXPIRY), LVCFMT_LEFT, 100);
  updateButtons();
  return TRUE;
}

// The pointer still belongs to the row, so it is good only until that row is removed or the list
// refilled. Null means that the row could not be read.
const std::u16string *CfrmCertificateViewer::rowUid(int row) const {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!m_list.SendMessage(LVM_GETITEM, 0, LPARAM(&item)))
    return nullptr;
  return reinterpret_cast<const std::u16string *>(item.lParam);
}

CString CfrmCertificateViewer::rowText(int row, int column) const {
  // Longer texts are cut to 511 characters and the terminator.
  TCHAR buffer[512] = {};
  LVITEM item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = int(sizeof buffer / sizeof buffer[0]);
  m_list.SendMessage(LVM_GETITEMTEXT, WPARAM(row), LPARAM(&item));
  return CString(buffer);
}

bool CfrmCertificateViewer::isSelected(int row) const {
  return (m_list.SendMessage(LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// UIDs are compared without regard to case, and the first match wins. The index holds only until
// rows are added or removed, so callers look it up afresh each time; -1 means that no row has this
// UID.
int CfrmCertificateViewer::findRow(const CString &uid) const {
  const CString wanted = uid;
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    const std::u16string *own = rowUid(row);
    if (own != nullptr && CString(win32::toUtf8(*own).c_str()).CompareNoCase(wanted) == 0)
      return row;
  }
  return -1;
}

void CfrmCertificateViewer::freeRows() {
  // The strings go first, because once the rows are deleted nothing holds their pointers any more.
  for (int row = 0; row < m_list.GetItemCount(); ++row)
    delete rowUid(row);
  m_list.DeleteAllItems();
}

// Replaces the whole list, so the selection is lost too. A count of 0 or a null array simply
// leaves it empty.
void CfrmCertificateViewer::RefreshCertificateList(int count, const LUM_MMS_TCertificateInfo *infos) {
  ::EnableWindow(::GetDlgItem(m_hWnd, ID_REMOVE), FALSE);
  freeRows();
  const int image = m_pScheme != nullptr ? m_pScheme->getStatusIndex(TEXT("certificate")) : -1;
  for (int i = 0; i < count && infos != nullptr; ++i) {
    const LUM_MMS_TCertificateInfo &info = infos[i];
    std::u16string uid;
    // The copy stops at the terminator or at the array's end, so a UID that fills the array
    // without a terminator is not read past.
    for (int k = 0; k < LUM_MMS_CERTIFICATE_CHARS && info.m_szUID[k] != 0; ++k)
      uid.push_back(char16_t(info.m_szUID[k]));
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = m_list.GetItemCount();
    item.pszText = const_cast<LPTSTR>(TEXT(""));
    item.iImage = image;
    // From a successful insert on, the row owns this string; freeRows or removeCertificateItem
    // deletes it.
    item.lParam = reinterpret_cast<LPARAM>(new std::u16string(uid));
    // The returned index is used for the other columns, since the control decides where the row
    // really lands.
    const int row = int(m_list.SendMessage(LVM_INSERTITEM, 0, LPARAM(&item)));
    if (row < 0) {
      // No row took the string over, so it is freed here and the certificate is skipped; the rest
      // are still added.
      delete reinterpret_cast<std::u16string *>(item.lParam);
      continue;
    }
    m_list.SetItemText(row, kNameColumn, peerPlainText(certificateFieldText(info.m_szUserName)));
    m_list.SetItemText(row, kDeviceColumn, peerPlainText(certificateFieldText(info.m_szDeviceName)));
    m_list.SetItemText(row, kFingerprintColumn, formatFingerprint(info.m_aFingerprint));
    m_list.SetItemText(row, kExpiryColumn, formatCertificateDate(info.m_tExpiryDate));
  }
  updateButtons();
}

// Gives an answer only when exactly one row is selected, and null for none or several. The text
// lives in m_strSelected, so the pointer is good only until the next call; copy it to keep it
// longer.
const char *CfrmCertificateViewer::getSelectedCertificate() {
  if (m_list.SendMessage(LVM_GETSELECTEDCOUNT) != 1)
    return nullptr;
  // Starting from -1 makes the search include row 0.
  const int row = int(m_list.SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  const std::u16string *uid = row >= 0 ? rowUid(row) : nullptr;
  if (uid == nullptr)
    return nullptr;
  m_strSelected = win32::toUtf8(*uid).c_str();
  return m_strSelected;
}

// Adds to the caller's list without emptying it first, in row order.
void CfrmCertificateViewer::getSelectedCertificates(CStringList &uids) {
  for (int row = 0; row < m_list.GetItemCount(); ++row)
    if (isSelected(row))
      if (const std::u16string *uid = rowUid(row))
        uids.AddTail(CString(win32::toUtf8(*uid).c_str()));
}

// Only asks; the row stays until removeCertificateItem is called. An unknown UID returns false
// without a question, just as the answer No does.
bool CfrmCertificateViewer::confirmRemoveCertificate(const CString &uid) {
  const int row = findRow(uid);
  if (row < 0)
    return false;
  return ::MessageBox(m_hWnd, securityFormat(IDS_CERT_REMOVE_QUESTION, {rowText(row, kNameColumn)}),
                      securityText(IDS_CERT_REMOVE_CAPTION), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool CfrmCertificateViewer::removeCertificateItem(const CString &uid) {
  const int row = findRow(uid);
  if (row < 0)
    return false;
  // The string is freed before its row, as the pointer can be reached only through the row.
  // Nothing may call rowUid for this row between the two lines.
  delete rowUid(row);
  m_list.SendMessage(LVM_DELETEITEM, WPARAM(row));
  updateButtons();
  return true;
}

// The row's columns as the dialog shows them; the names were made plain when the row was
// filled, so they are escaped here once for the marked-up text.
CString CfrmCertificateViewer::detailsText(int row) const {
  return securityText(IDS_CERT_NAME_LABEL) + toMarkupText(rowText(row, kNameColumn), 0) + "\n" +
         securityText(IDS_CERT_DEVICE_LABEL) + toMarkupText(rowText(row, kDeviceColumn), 0) + "\n" +
         securityText(IDS_CERT_FINGERPRINT_LABEL) + rowText(row, kFingerprintColumn) + "\n" +
         securityText(IDS_CERT_EXPIRY_LABEL) + rowText(row, kExpiryColumn);
}

// The dialog is filled from the row's texts, not from the certificate record, so it shows what the
// last refresh put there. An unknown UID shows nothing.
void CfrmCertificateViewer::ViewCertificate(const CString &uid) {
  const int row = findRow(uid);
  if (row < 0)
    return;
  NEB_DialogContent content;
  content.fontFace = "Tahoma";
  content.fontHeight = 13;
  content.width = 450;
  if (m_pScheme != nullptr) {
    content.bigIcon = m_pScheme->getAppIcon(false);
    content.smallIcon = m_pScheme->getAppIcon(true);
    content.icon = m_pScheme->getIcon(TEXT("certificate.ico"), 32);
  }
  content.title = rowText(row, kNameColumn);
  content.text = detailsText(row);
  content.buttonCaptions.push_back("OK");
  content.buttonIds.push_back(1);
  NEB_CDialog dialog(content, this);
  // Returns only when the dialog is closed; messages go on being handled meanwhile, so the row
  // index must not be used afterwards.
  dialog.DoModal();
}

// True means only that the message was queued. The manager acts on it later, after the handler
// that posted it may have returned, and must then ask for the selection itself.
bool CfrmCertificateViewer::postCommand(UINT id) {
  if (m_pManager == nullptr)
    return false;
  return ::PostMessage(m_pManager->GetSafeHwnd(), m_uCommandMessage, WPARAM(id & 0xFFFF), 0) != FALSE;
}

void CfrmCertificateViewer::updateButtons() {
  // Before the list is attached the count is taken as 0, which disables both buttons. With three
  // rows selected, View is off and Remove is on.
  const LRESULT selected = m_list.m_hWnd != nullptr ? m_list.SendMessage(LVM_GETSELECTEDCOUNT) : 0;
  ::EnableWindow(::GetDlgItem(m_hWnd, ID_VIEW), selected == 1);
  ::EnableWindow(::GetDlgItem(m_hWnd, ID_REMOVE), selected >= 1);
}

// Buttons and accelerators, also Cancel (Escape): the manager decides.
BOOL CfrmCertificateViewer::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT code = HIWORD(wParam);
  // BN_CLICKED is 0, which menu commands send too, and 1 marks an accelerator. Other codes are
  // dropped.
  if (code == BN_CLICKED || code == 1)
    postCommand(LOWORD(wParam));
  (void)lParam;
  // The base class is not called, so its default handling of OK and Cancel cannot end the dialog
  // before the manager has decided.
  return TRUE;
}

BOOL CfrmCertificateViewer::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header == nullptr || header->idFrom != ID_LIST)
    return CDialog::OnNotify(wParam, lParam, result);
  if (header->code == LVN_ITEMCHANGED) {
    // This notification comes for each row whose state changes, so one click that moves the
    // selection can bring several.
    updateButtons();
  } else if (header->code == LVN_KEYDOWN && reinterpret_cast<const ListKeyDown *>(lParam)->key == VK_DELETE) {
    postCommand(ID_REMOVE);
  }
  *result = 0;
  return TRUE;
}

// The window stays open here; the base handler is left out so that closing is the manager's
// decision.
void CfrmCertificateViewer::OnClose() { postCommand(ID_CLOSE); }

void CfrmCertificateViewer::OnDestroy() {
  // A parent gets WM_DESTROY before its children are destroyed, so the list can still be read
  // here. This is the last chance to free the UIDs.
  freeRows();
  CDialog::OnDestroy();
}
