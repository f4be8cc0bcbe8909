// CfrmShareFolder and CfrmAddShareDlg.
#include "CfrmShareFolder.h"

#include "CUIScheme.h"
#include "GSI_Text.h"
#include "GUIUtil.h"
#include "frmSharing.h"

#include <objbase.h>

namespace {
// Manages shared folders through a modeless list window and a modal dialog for adding or changing
// one share. The manager collects input from CfrmAddShareDlg, hands the request to the resource
// manager and waits on the transaction number it gets back. The outcome arrives later in
// onShareRequestStatus, which updates the list or shows an error, so the handlers themselves don't
// touch the rows. One manager window exists at a time; it is created by getInstance and deletes
// itself when its window is destroyed.
const TCHAR kAddCaption[] = TEXT("Add Shared Folder");
const TCHAR kModifyCaption[] = TEXT("Modify Shared Folder");
const TCHAR kRemoveCaption[] = TEXT("Remove Shared Folder");
const TCHAR kShareError[] = TEXT("An error occurred while trying to share the folder.");
const TCHAR kModifyError[] = TEXT("An error occurred while trying to modify the shared folder.");
const TCHAR kRemoveError[] = TEXT("An error occurred while trying to remove the shared folder.");
constexpr int kMaxShares = 10;
constexpr int kNameChars = 80;

// Set by getInstance and cleared when opening fails or in PostNcDestroy, so a non-null value means
// the window is open or opening.
CfrmShareFolder *s_pInstance = nullptr;

CString permissionsText(LUM_MMS_EResourcePermissions permissions) {
  // Every value other than READ_ONLY is shown as Read-Write.
  return permissions == LUM_MMS_EResourcePermissions_READ_ONLY ? TEXT("Read-Only") : TEXT("Read-Write");
}

} // namespace

// ---- the add dialog ----

BEGIN_MESSAGE_MAP(CfrmAddShareDlg, CDialog)
ON_EN_CHANGE(ID_NAME, &CfrmAddShareDlg::OnChangeName)
ON_BN_CLICKED(ID_BROWSE, &CfrmAddShareDlg::OnBrowse)
ON_BN_CLICKED(ID_READONLY, &CfrmAddShareDlg::OnReadOnly)
ON_BN_CLICKED(ID_READWRITE, &CfrmAddShareDlg::OnReadWrite)
ON_CBN_SELCHANGE(ID_DRIVES, &CfrmAddShareDlg::OnDriveChange)
END_MESSAGE_MAP()

CfrmAddShareDlg::CfrmAddShareDlg(CWnd *parent) : CDialog(IDD, parent) {}

void CfrmAddShareDlg::setDriveNames(const CStringArray &names, const CString &defaultDrive) {
  m_driveNames.Copy(names);
  m_strDefaultDrive = defaultDrive;
}

void CfrmAddShareDlg::setAccessMode(LUM_MMS_EResourcePermissions mode) {
  m_eAccessMode = mode;
  // The index mirrors the mode for DDX_Radio: 0 is the read-only button, 1 the read-write one.
  // Both members must change together or the dialog shows the wrong choice.
  m_nAccessRadio = mode == LUM_MMS_EResourcePermissions_READ_ONLY ? 0 : 1;
}

CString CfrmAddShareDlg::getShareName() const { return trimBlanks(m_strShareName); }

// Keeps what follows the last separator: for "/home/user/Music" the cut is at 10, leaving "Music".
// Without a separator, cut stays -1 and the whole text is used; a path ending in one gives an
// empty name, which keeps OK disabled until the user types one.
CString CfrmAddShareDlg::shareNameOf(const CString &path) {
  int cut = -1;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
      cut = i;
  return firstCharacters(path.Mid(cut + 1), kNameChars);
}

void CfrmAddShareDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  exchangeText(dx, *this, ID_NAME, m_strShareName);
  exchangeText(dx, *this, ID_PATH, m_strFolderPath);
  // The radio group starts at ID_READONLY, so the index counts from that button; reading gives -1
  // if none is checked.
  DDX_Radio(dx, ID_READONLY, m_nAccessRadio);
}

BOOL CfrmAddShareDlg::OnInitDialog() {
  // The base shows the data too: the name's change handler would read the radio buttons back
  // before they are checked and lose the access mode's index.
  m_bShowing = true;
  CDialog::OnInitDialog();
  m_bShowing = false;
  // This limits what the user types, not text set by the program, which is why shareNameOf applies
  // the same limit itself.
  SendDlgItemMessage(ID_NAME, EM_LIMITTEXT, kNameChars);
  CComboBox *drives = static_cast<CComboBox *>(GetDlgItem(ID_DRIVES));
  for (INT_PTR i = 0; i < m_driveNames.GetSize(); ++i)
    drives->AddString(m_driveNames[i]);
  sharinglist::selectPrefix(*drives, m_strDefaultDrive);
  // When modifying, just the permissions and the default drive can change, so the name and folder
  // are locked and keep the values set before DoModal. When adding, both start empty.
  if (m_bModify) {
    static_cast<CEdit *>(GetDlgItem(ID_NAME))->SetReadOnly(TRUE);
    GetDlgItem(ID_BROWSE)->EnableWindow(FALSE);
  } else {
    m_strShareName.Empty();
    static_cast<CEdit *>(GetDlgItem(ID_NAME))->SetReadOnly(FALSE);
    m_strFolderPath.Empty();
    GetDlgItem(ID_BROWSE)->EnableWindow(TRUE);
  }
  showData();
  if (m_bModify)
    SetWindowText(kModifyCaption);
  else
    GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}

void CfrmAddShareDlg::updateOk() {
  // Tests the members, not the controls, so callers must exchange the data first.
  GetDlgItem(IDOK)->EnableWindow(!m_strShareName.IsEmpty() && !m_strFolderPath.IsEmpty());
}

void CfrmAddShareDlg::OnChangeName() {
  if (m_bShowing)
    return;
  UpdateData(TRUE);
  updateOk();
}

void CfrmAddShareDlg::takeFolder(const CString &path) {
  m_strFolderPath = path;
  // Choosing a folder replaces any name the user has already typed.
  m_strShareName = shareNameOf(path);
  showData();
  updateOk();
}

void CfrmAddShareDlg::OnBrowse() {
  CString path;
  if (browseForFolder(m_hWnd, TEXT("Select a folder to share:"), nullptr, path))
    takeFolder(path);
}

void CfrmAddShareDlg::OnReadOnly() {
  // Clicking the button that is already chosen marks nothing as modified. Switching away and back
  // does leave the flags set, so OnModify still sends a request.
  if (m_eAccessMode == LUM_MMS_EResourcePermissions_READ_WRITE) {
    m_eAccessMode = LUM_MMS_EResourcePermissions_READ_ONLY;
    m_bModified = m_bPermissionChanged = true;
  }
  // Brings m_nAccessRadio in line with the buttons, so a later showData doesn't restore the old
  // choice.
  UpdateData(TRUE);
}

void CfrmAddShareDlg::OnReadWrite() {
  if (m_eAccessMode == LUM_MMS_EResourcePermissions_READ_ONLY) {
    m_eAccessMode = LUM_MMS_EResourcePermissions_READ_WRITE;
    m_bModified = m_bPermissionChanged = true;
  }
  UpdateData(TRUE);
}

void CfrmAddShareDlg::OnDriveChange() {
  CComboBox *drives = static_cast<CComboBox *>(GetDlgItem(ID_DRIVES));
  const int selected = drives->GetCurSel();
  if (selected != CB_ERR)
    drives->GetLBText(selected, m_strDefaultDrive);
  // A drive change sets m_bModified but not m_bPermissionChanged; OnModify uses the difference to
  // decide on a progress window.
  m_bModified = true;
}

void CfrmAddShareDlg::OnOK() {
  // The name and folder can't have changed here, so the checks below are not needed.
  if (m_bModify) {
    CDialog::OnOK();
    return;
  }
  UpdateData(TRUE);
  // This system's only root is "/".
  if (m_strFolderPath == TEXT("/") &&
      ::MessageBox(m_hWnd,
                   TEXT("You have selected the root directory.  Sharing the root directory can\ntake some time.  "
                        "Are you sure that you want to proceed?"),
                   kAddCaption, MB_OKCANCEL) != IDOK)
    return;
  // If the check fails, the dialog stays open with the user's input.
  if (checkShareName(m_hWnd, getShareName(), m_strFolderPath))
    EndDialog(IDOK);
}

// ---- the manager ----

BEGIN_MESSAGE_MAP(CfrmShareFolder, CfrmSharingManager)
ON_BN_CLICKED(ID_ADD, &CfrmShareFolder::OnAdd)
ON_BN_CLICKED(ID_MODIFY, &CfrmShareFolder::OnModify)
ON_BN_CLICKED(ID_REMOVE, &CfrmShareFolder::OnRemove)
ON_BN_CLICKED(ID_ACCESS, &CfrmShareFolder::OnModifyAccessCtrlList)
ON_BN_CLICKED(ID_CLOSE, &CfrmShareFolder::OnClose2336)
ON_NOTIFY(LVN_ITEMCHANGED, ID_LIST, &CfrmShareFolder::OnItemChanged)
ON_NOTIFY(NM_DBLCLK, ID_LIST, &CfrmShareFolder::OnDblClk)
END_MESSAGE_MAP()

CfrmShareFolder::CfrmShareFolder() : CfrmSharingManager(IDD, ID_LIST, "CfrmShareFolder") {}

bool CfrmShareFolder::isOpen() { return s_pInstance != nullptr; }

// Creates the window on first use and returns the existing one afterwards. The result is null if
// opening fails, so callers must check it.
CfrmShareFolder *CfrmShareFolder::getInstance() {
  if (s_pInstance == nullptr) {
    auto *manager = new CfrmShareFolder;
    s_pInstance = manager;
    if (!manager->open(TEXT("Shared Folders"))) {
      s_pInstance = nullptr;
      delete manager;
    }
  }
  return s_pInstance;
}

BOOL CfrmShareFolder::OnInitDialog() {
  CfrmSharingManager::OnInitDialog();
  // The order of these columns is fixed by the indexes 1 to 4 used in insertRow and
  // onShareRequestStatus; column 0 holds the icon.
  if (fillList({{TEXT(""), 20},
                {TEXT("Share Name"), 110},
                {TEXT("Folder Location"), 205},
                {TEXT("Permissions"), 75},
                {TEXT("Default Drive"), 85}},
               LUM_MMS_ENetworkShareType_FOLDER))
    updateButtons();
  return TRUE;
}

void CfrmShareFolder::insertRow(int index, const LUM_MMS_TSharedResource &record) {
  CUIScheme *scheme = CUIScheme::getInstance();
  const int image = scheme != nullptr ? scheme->getStatusIndex(TEXT("sharedfolder")) : -1;
  const int row = sharinglist::insert(m_list, index, image, record.hResource);
  if (row < 0)
    return;
  // The cells go to the row that insert reported, which need not be taken to equal the requested
  // index.
  m_list.SetItemText(row, 1, GSI_narrow(record.wszDisplayName));
  m_list.SetItemText(row, 2, GSI_narrow(record.wszURL));
  m_list.SetItemText(row, 3, permissionsText(record.ePermissions));
  m_list.SetItemText(row, 4, GSI_narrow(record.wszDefaultDrive));
}

void CfrmShareFolder::updateButtons() {
  LUM_MMS_TSharedResource record{};
  // Modify and Remove need a selected row whose record can be read, so both are disabled when
  // nothing is selected.
  const bool removable = readSelected(record);
  GetDlgItem(ID_MODIFY)->EnableWindow(removable);
  GetDlgItem(ID_REMOVE)->EnableWindow(removable);
}

void CfrmShareFolder::OnItemChanged(NMHDR *, LRESULT *result) {
  updateButtons();
  *result = 0;
}

void CfrmShareFolder::OnDblClk(NMHDR *, LRESULT *result) {
  // A double-click on empty space is harmless, because OnModify returns when no record can be
  // read.
  OnModify();
  *result = 0;
}

// The caller must have checked that the resource manager exists, as it is used here without a
// test. If a query fails, names gets no entries or next keeps its value.
void CfrmShareFolder::getDrives(CStringArray &names, CString &next) {
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  LPWSTR text = nullptr;
  if (SUCCEEDED(manager->getDriveNames(&text)) && text != nullptr) {
    const CString all = GSI_narrow(text);
    int at = 0;
    // Tokenize sets the position to -1 when no token is left, which ends the loop. The text "E:
    // F:" gives two names.
    for (CString name = all.Tokenize(TEXT(" "), at); at != -1; name = all.Tokenize(TEXT(" "), at))
      names.Add(name);
  }
  if (text != nullptr)
    CoTaskMemFree(text);
  LPWSTR mapping = nullptr;
  if (SUCCEEDED(manager->getNextDriveMapping(&mapping)) && mapping != nullptr)
    next = GSI_narrow(mapping);
  if (mapping != nullptr)
    CoTaskMemFree(mapping);
}

void CfrmShareFolder::OnAdd() {
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  if (manager == nullptr)
    return;
  // Counts the rows shown: with 9 an add goes ahead, with 10 it is refused before the dialog
  // opens.
  if (m_list.GetItemCount() >= kMaxShares) {
    ::MessageBox(m_hWnd,
                 TEXT("The maximum number of shared folders has been reached.  You\nmust remove a shared folder before "
                      "you can add another one."),
                 kAddCaption, MB_OK | MB_ICONINFORMATION);
    return;
  }
  CStringArray drives;
  CString next;
  getDrives(drives, next);
  CfrmAddShareDlg dialog(this);
  dialog.setDriveNames(drives, next);
  dialog.setModifyMode(0);
  if (dialog.DoModal() != IDOK)
    return;
  // These wide copies are named locals, so the pointers from get() stay valid throughout the
  // shareFolder call.
  GSI_CWideText name(dialog.getShareName()), path(dialog.getFolderPath()), drive(dialog.getDefaultDrive());
  unsigned int transaction = 0;
  if (manager->shareFolder(name.get(), path.get(), dialog.getAccessMode(), drive.get(), &transaction) < 0) {
    ::MessageBox(m_hWnd, kShareError, kAddCaption, MB_OK);
    return;
  }
  // A result that isn't negative means the request was taken, not that the folder is shared; the
  // new row is added when the status arrives.
  wait(transaction, kAddCaption, TEXT("Sharing folder ..."));
}

void CfrmShareFolder::OnModify() {
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  LUM_MMS_TSharedResource record{};
  if (manager == nullptr || !readSelected(record))
    return;
  CStringArray drives;
  CString next;
  getDrives(drives, next);
  CfrmAddShareDlg dialog(this);
  dialog.setDriveNames(drives, GSI_narrow(record.wszDefaultDrive));
  dialog.setFolderPath(GSI_narrow(record.wszURL));
  dialog.setShareName(GSI_narrow(record.wszDisplayName));
  dialog.setAccessMode(record.ePermissions);
  // The mode must be set before DoModal, since OnInitDialog would otherwise clear the name and
  // folder given above.
  dialog.setModifyMode(1);
  // Confirming without a change sends no request.
  if (dialog.DoModal() != IDOK || !dialog.isModified())
    return;
  GSI_CWideText drive(dialog.getDefaultDrive());
  unsigned int transaction = 0;
  // The share is identified by its handle; its name and path are not sent because they can't be
  // changed.
  if (manager->modifySharedFolder(record.hResource, dialog.getAccessMode(), drive.get(), &transaction) < 0) {
    ::MessageBox(m_hWnd, kModifyError, kModifyCaption, MB_OK);
    return;
  }
  // A new default drive alone is quick: the manager waits without a progress window.
  wait(transaction, dialog.isPermissionChanged() ? kModifyCaption : nullptr,
       TEXT("Modifying shared folder properties ..."));
}

void CfrmShareFolder::OnRemove() {
  removeSelected(TEXT("Do you really want to stop sharing this folder?\n\nAny other users accessing this folder "
                      "will be disconnected."),
                 kRemoveCaption, kRemoveError, TEXT("Removing shared folder ..."));
}

void CfrmShareFolder::OnModifyAccessCtrlList() {
  controlAccess("OnModifyAccessCtrlList", "Folder access Control List modified");
}

void CfrmShareFolder::onShareRequestStatus(const CShareRequestStatusRecord &record) {
  // A status that endWaitFor doesn't accept is ignored, leaving the list as it is.
  if (!endWaitFor(record))
    return;
  const bool success = record.m_eStatus == LUM_MMS_EShareRequestStatus_SUCCESS;
  // Modify and remove results are applied to the row selected now, so the selection must still be
  // the one the request was made for.
  const int selected = sharinglist::firstSelected(m_list);
  switch (record.m_eRequestType) {
  case LUM_MMS_EShareRequestType_ADD_SHARE:
    if (success)
      addAndSelectItem(record.m_hResource);
    else if (record.m_eStatus == LUM_MMS_EShareRequestStatus_MARVANE_SHARE_EXISTS)
      ::MessageBox(m_hWnd, TEXT("The folder is already shared with authenticated Marvane users."), kAddCaption, MB_OK);
    else
      ::MessageBox(m_hWnd, kShareError, kAddCaption, MB_OK);
    break;
  case LUM_MMS_EShareRequestType_MODIFY_SHARE:
    if (!success) {
      ::MessageBox(m_hWnd, kModifyError, kModifyCaption, MB_OK);
    } else {
      LUM_MMS_TSharedResource info{};
      LUM_MMS_IResourceMgr *manager = sharingResourceManager();
      // The values are read back from the resource manager, so the row shows what was actually
      // stored and not what the dialog asked for.
      if (selected >= 0 && manager != nullptr && SUCCEEDED(manager->getResourceInfo(record.m_hResource, &info))) {
        m_list.SetItemText(selected, 3, permissionsText(info.ePermissions));
        m_list.SetItemText(selected, 4, GSI_narrow(info.wszDefaultDrive));
      }
    }
    break;
  case LUM_MMS_EShareRequestType_REMOVE_SHARE:
    if (selected < 0)
      break;
    if (success)
      sharinglist::remove(m_list, selected);
    else
      ::MessageBox(m_hWnd, kRemoveError, kRemoveCaption, MB_OK);
    break;
  }
  // The selection or its record may have changed, so the buttons are evaluated again after every
  // accepted status.
  updateButtons();
}

void CfrmShareFolder::OnClose2336() { close(); }

void CfrmShareFolder::PostNcDestroy() {
  if (s_pInstance == this)
    s_pInstance = nullptr;
  // MFC calls this last, once the window is gone. The object must come from new, as in
  // getInstance, and no member may be used after this line.
  delete this;
}

// Showing one field changes it, and its change handler would read the others back before they
// are shown: the handlers wait until every field is shown.
void CfrmAddShareDlg::showData() {
  m_bShowing = true;
  UpdateData(FALSE);
  m_bShowing = false;
}
