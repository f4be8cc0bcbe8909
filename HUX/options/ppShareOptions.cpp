/*
 * Loads the shared folder, its access list and its permission from the service and enables the
 * controls according to the sharing switch. Handlers exchange the controls with the members before
 * acting, so unsaved edits are kept. OnApply uses the members as last exchanged, without an
 * UpdateData of its own. It runs its checks before the first write to the service, though a folder
 * the user agrees to create is made during them. The preferences also receive a copy of the folder
 * path.
 */
#include "ppShareOptions.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "GSI_Text.h"
#include "GUIUtil.h"
#include "NEB_CListCtrl.h"
#include "frmSharing.h"
#include "ppOptionsCommon.h"

#include <unistd.h>

namespace {
enum : UINT {
  IDS_FILL_LOCATION = 6200, IDS_LOCATION_CAPTION = 6201, IDS_CREATE_LOCATION = 6202, IDS_NO_LOCATION = 6203,
  IDS_CANNOT_CREATE = 6204, IDS_ADD_USERS = 6205, IDS_FOLDER_SHARING = 6206, IDS_PATH_TOO_LONG = 6207,
  IDS_CHOOSE_DESTINATION = 6210
};
// What the file transfer service keeps of a shared folder's path, in characters.
constexpr size_t kFolderChars = 259;
} // namespace

BEGIN_MESSAGE_MAP(CppShareOptions, options::CAccessListPage)
ON_BN_CLICKED(ID_ENABLE, &CppShareOptions::OnEnable)
ON_BN_CLICKED(ID_BROWSE, &CppShareOptions::OnBrowse)
ON_BN_CLICKED(ID_EVERYONE, &CppShareOptions::OnAccessChoice)
ON_BN_CLICKED(ID_LISTED, &CppShareOptions::OnAccessChoice)
END_MESSAGE_MAP()

CppShareOptions::CppShareOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme)
    : CAccessListPage(IDD, {ID_ACCESS_BOX, ID_EVERYONE, ID_LISTED, ID_ADD, ID_REMOVE, ID_LIST}, engine, gsi, scheme),
      m_pPreferences(preferences) {}

CppShareOptions::~CppShareOptions() = default;

void CppShareOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Check(dx, ID_ENABLE, m_nEnable);
  DDX_Text(dx, ID_FOLDER, m_strFolder);
  DDX_Radio(dx, ID_EVERYONE, m_nAccess);
  // 0 is ID_GET, read-only; 1 is ID_GET_PUT, writeable.
  DDX_Radio(dx, ID_GET, m_nPermission);
}

BOOL CppShareOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  placeAccessList();
  // Without a service nothing is loaded and the enabling is left as the dialog template has it.
  if (m_pGSI != nullptr) {
    UpdateData(TRUE);
    m_nEnable = m_pGSI->getEnableSharedFiles() ? 1 : 0;
    m_nPermission = m_pGSI->isSharedFolderWriteable() ? 1 : 0;
    char everyone = 0;
    m_pGSI->getSharedFolder(m_strFolder, everyone);
    // A flag of 1 means everyone, which is radio index 0; OnApply reverses this.
    m_nAccess = everyone == 1 ? 0 : 1;
    CUserInfoList stored;
    // The result is kept with the list: a failed read must not look like an empty list when the
    // page is applied.
    const bool read = m_pGSI->getSharedFolderACL(stored);
    loadAccessList(stored, read, "CppShareOptions");
    showSecureChoices();
    // Before updateControls, whose first step reads the controls back into the members.
    UpdateData(FALSE);
    updateControls();
  }
  SetModified(FALSE);
  return TRUE;
}

void CppShareOptions::updateAccessControls() {
  UpdateData(TRUE);
  // Sharing must be on and the second radio button, listed users, selected.
  enableAccessList(m_nEnable != 0 && m_nAccess != 0);
}

// The folder field is never disabled: it is read-only, and its path stays readable.
void CppShareOptions::updateControls() {
  UpdateData(TRUE);
  const BOOL on = m_nEnable != 0;
  for (int id : {int(ID_BROWSE), int(ID_EVERYONE), int(ID_LISTED)})
    GetDlgItem(id)->EnableWindow(on);
  // Handles the access list apart, since it depends on the radio choice as well as on the switch.
  updateAccessControls();
  for (int id : {int(ID_GET), int(ID_GET_PUT)})
    GetDlgItem(id)->EnableWindow(on);
}

void CppShareOptions::OnEnable() {
  updateControls();
  SetModified(TRUE);
}

void CppShareOptions::OnAccessChoice() {
  updateAccessControls();
  SetModified(TRUE);
}

void CppShareOptions::OnBrowse() {
  CString chosen;
  // Cancelling, or a result without a path, changes nothing. Length and existence are left to
  // OnApply.
  if (!browseForFolder(GetSafeHwnd(), options::loadText(IDS_CHOOSE_DESTINATION), m_strFolder, chosen) ||
      chosen.IsEmpty())
    return;
  // Read first, then replace the folder: in the other order the old path would come back from the
  // field.
  UpdateData(TRUE);
  m_strFolder = chosen;
  UpdateData(FALSE);
  SetModified(TRUE);
}

BOOL CppShareOptions::checkFolderExists() {
  if (::access(static_cast<LPCTSTR>(m_strFolder), F_OK) == 0)
    return TRUE;
  const int answer = MessageBox(options::loadText(IDS_CREATE_LOCATION), options::loadText(IDS_NO_LOCATION),
                                MB_YESNO | MB_ICONQUESTION);
  if (answer == IDYES) {
    // A folder just created passes like one that was there before.
    if (ensureFolderExists(m_strFolder))
      return TRUE;
    return options::refuseValue(this, options::loadText(IDS_CANNOT_CREATE), CString(), ID_FOLDER, 0);
  }
  // The user declined, so the stored folder returns to the field while the other unsaved choices
  // are kept.
  UpdateData(TRUE);
  // Needed only as a place for the call's second result; the access choice on the page is not
  // changed by it.
  char everyone = 0;
  if (m_pGSI != nullptr)
    m_pGSI->getSharedFolder(m_strFolder, everyone);
  UpdateData(FALSE);
  CWnd *parent = GetParent();
  if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CTreePropSheet)))
    static_cast<CTreePropSheet *>(parent)->SetActivePage(this);
  if (HWND folder = ::GetDlgItem(GetSafeHwnd(), ID_FOLDER))
    SendMessage(WM_NEXTDLGCTL, WPARAM(folder), TRUE);
  // FALSE although the stored folder is back: the user sees it first and applies again.
  return FALSE;
}

// A list that could not be read is left as stored: writing it would replace it with a guess.
BOOL CppShareOptions::OnApply() {
  const int everyone = m_nAccess == 0 ? 1 : 0;
  // An empty path is refused only while sharing is on; with sharing off it may be stored.
  if (m_nEnable != 0 && m_strFolder.IsEmpty())
    return options::refuseValue(this, options::loadText(IDS_FILL_LOCATION), options::loadText(IDS_LOCATION_CAPTION),
                                ID_FOLDER);
  // The service keeps no longer path: a longer one would be lost while the page reported success.
  if (GSI_wide(m_strFolder).size() > kFolderChars)
    return options::refuseValue(this, options::loadText(IDS_PATH_TOO_LONG), options::loadText(IDS_FOLDER_SHARING),
                                ID_FOLDER);
  // Runs after the length check, so a path over 259 characters never leads to a new folder. With
  // sharing off a missing folder is accepted.
  if (m_nEnable != 0 && !checkFolderExists())
    return FALSE;
  // Sharing with listed users needs at least one; a list that could not be read is let through,
  // since its contents are unknown.
  if (m_nEnable != 0 && m_nAccess != 0 && m_access.readOk() && m_access.empty())
    return options::refuseValue(this, options::loadText(IDS_ADD_USERS), options::loadText(IDS_FOLDER_SHARING), ID_ADD);
  // The checks above work without a service; from here on there must be one.
  if (m_pGSI == nullptr)
    return TRUE;
  if (m_nEnable != 0)
    m_pGSI->enableSharedFiles();
  else
    m_pGSI->disableSharedFiles();
  // Path and access flag are stored also while sharing is off, so they are there when it is
  // switched on again.
  m_pGSI->setSharedFolder(m_strFolder, everyone);
  // An empty path does not replace the one in the preferences.
  if (m_pPreferences != nullptr && !m_strFolder.IsEmpty())
    m_pPreferences->setSharedFolder(m_strFolder);
  if (m_access.readOk()) {
    // read again: a user taken out of the lists meanwhile stays out
    CUserInfoList now;
    // When the second read fails, the page's own entries are written without the comparison.
    m_pGSI->setSharedFolderACL(m_pGSI->getSharedFolderACL(now) ? m_access.entriesOver(now) : m_access.entries());
  }
  else
    sharingTrace("CppShareOptions", "OnApply", "the access list was not read; it is left as stored");
  // Only index 1 gives write access; 0, and -1 for no selection, make the folder read-only.
  if (m_nPermission == 1)
    m_pGSI->setSharedFolderWriteable();
  else
    m_pGSI->setSharedFolderReadOnly();
  return TRUE;
}
