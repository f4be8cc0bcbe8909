/*
 * Shows the shared folder settings on a property page and writes them back through m_pGSI.
 * OnInitDialog loads the stored values into the members and then the controls; the click handlers
 * read the controls back, enable or disable what depends on them, and mark the page as modified.
 * Nothing is stored until OnApply, which runs its checks before the first setter, so a refused
 * value leaves the stored settings as they were. The access list lives in m_access, which also
 * remembers whether it could be read.
 */
#include "ppShareOptions.h"

#include "CAppEngine.h"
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
  IDS_SECURE_EVERYONE = 6208, IDS_SECURE_LISTED = 6209, IDS_CHOOSE_DESTINATION = 6210
};
// What the file transfer service keeps of a shared folder's path, in characters.
constexpr size_t kFolderChars = 259;
} // namespace

BEGIN_MESSAGE_MAP(CppShareOptions, CPropertyPage)
ON_WM_CREATE()
ON_BN_CLICKED(ID_ENABLE, &CppShareOptions::OnEnable)
ON_BN_CLICKED(ID_BROWSE, &CppShareOptions::OnBrowse)
ON_BN_CLICKED(ID_ADD, &CppShareOptions::OnAddUsers)
ON_BN_CLICKED(ID_REMOVE, &CppShareOptions::OnRemove)
ON_BN_CLICKED(ID_EVERYONE, &CppShareOptions::OnAccessChoice)
ON_BN_CLICKED(ID_LISTED, &CppShareOptions::OnAccessChoice)
ON_NOTIFY(NEB_LCN_SELCHANGED, ID_LIST, &CppShareOptions::OnListSelChanged)
END_MESSAGE_MAP()

CppShareOptions::CppShareOptions(CAppEngine *engine, CGSI *gsi, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pEngine(engine), m_pGSI(gsi), m_pScheme(scheme), m_access(engine, scheme) {}

CppShareOptions::~CppShareOptions() = default;

// Both radio values are the index within their group: m_nAccess 0 is everyone and 1 the listed
// users, m_nPermission 0 is read-only and 1 writable. OnInitDialog and OnApply rely on this
// numbering.
void CppShareOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Check(dx, ID_ENABLE, m_nEnable);
  DDX_Text(dx, ID_FOLDER, m_strFolder);
  DDX_Radio(dx, ID_EVERYONE, m_nAccess);
  DDX_Radio(dx, ID_GET, m_nPermission);
}

int CppShareOptions::OnCreate(CREATESTRUCT *create) {
  if (CPropertyPage::OnCreate(create) == -1)
    return -1;
  // The list is created with the window, so it exists by the time OnInitDialog places and fills
  // it.
  m_access.create(this, ID_LIST);
  return 0;
}

BOOL CppShareOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  m_access.place(ID_ACCESS_BOX, ID_LISTED, ID_ADD);
  if (m_pGSI != nullptr) {
    UpdateData(TRUE);
    m_nEnable = m_pGSI->getEnableSharedFiles() ? 1 : 0;
    m_nPermission = m_pGSI->isSharedFolderWriteable() ? 1 : 0;
    char everyone = 0;
    m_pGSI->getSharedFolder(m_strFolder, everyone);
    m_nAccess = everyone == 1 ? 0 : 1;
    CUserInfoList stored;
    // A failed read is passed on to load, so that OnApply can tell an unread list from an empty
    // one.
    const bool read = m_pGSI->getSharedFolderACL(stored);
    if (!read)
      sharingTrace("CppShareOptions", "OnInitDialog", "the shared folder's access list could not be read");
    m_access.load(stored, read);
    if (m_pGSI->isSecurityInstalled()) {
      SetDlgItemText(ID_EVERYONE, options::loadText(IDS_SECURE_EVERYONE));
      SetDlgItemText(ID_LISTED, options::loadText(IDS_SECURE_LISTED));
    }
    // The loaded values must reach the controls before updateControls, which starts by reading the
    // controls back and would otherwise overwrite the members with the old control state.
    UpdateData(FALSE);
    updateControls();
  }
  SetModified(FALSE);
  return TRUE;
}

BOOL CppShareOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppShareOptions::updateAccessControls() {
  UpdateData(TRUE);
  // The list can be edited only when sharing is on and the access choice is the listed users.
  m_access.enable(m_nEnable != 0 && m_nAccess != 0, ID_ADD, ID_REMOVE);
}

// The folder field is never disabled: it is read-only, and its path stays readable.
void CppShareOptions::updateControls() {
  UpdateData(TRUE);
  const BOOL on = m_nEnable != 0;
  for (int id : {int(ID_BROWSE), int(ID_EVERYONE), int(ID_LISTED)})
    GetDlgItem(id)->EnableWindow(on);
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

void CppShareOptions::OnListSelChanged(NMHDR *, LRESULT *result) {
  m_access.updateRemove(ID_REMOVE);
  *result = 0;
}

void CppShareOptions::OnBrowse() {
  CString chosen;
  if (!browseForFolder(GetSafeHwnd(), options::loadText(IDS_CHOOSE_DESTINATION), m_strFolder, chosen) ||
      chosen.IsEmpty())
    return;
  // The other controls are read first because UpdateData(FALSE) rewrites them all; a permission
  // clicked since the last read would otherwise jump back.
  UpdateData(TRUE);
  m_strFolder = chosen;
  UpdateData(FALSE);
  SetModified(TRUE);
}

void CppShareOptions::OnAddUsers() {
  m_access.addUsers(this);
  m_access.updateRemove(ID_REMOVE);
  SetModified(TRUE);
}

void CppShareOptions::OnRemove() {
  m_access.removeSelected();
  m_access.updateRemove(ID_REMOVE);
  SetModified(TRUE);
}

void CppShareOptions::updateUser(LUM_MMS_TUserInfo *record, const CString &name) { m_access.updateUser(record, name); }

void CppShareOptions::removeUser(int user) { m_access.removeUser(user); }

// Returns TRUE when the folder exists or could be created at the user's wish. Answering No puts
// the stored folder back in the field, brings this page to the front with the focus on the folder,
// and returns FALSE so that OnApply stops.
BOOL CppShareOptions::checkFolderExists() {
  if (::access(static_cast<LPCTSTR>(m_strFolder), F_OK) == 0)
    return TRUE;
  const int answer = MessageBox(options::loadText(IDS_CREATE_LOCATION), options::loadText(IDS_NO_LOCATION),
                                MB_YESNO | MB_ICONQUESTION);
  if (answer == IDYES) {
    if (ensureFolderExists(m_strFolder))
      return TRUE;
    return options::refuseValue(this, options::loadText(IDS_CANNOT_CREATE), CString(), ID_FOLDER, 0);
  }
  // Keeps the user's other unsaved choices: only the folder is replaced by the stored one before
  // the controls are rewritten.
  UpdateData(TRUE);
  char everyone = 0;
  if (m_pGSI != nullptr)
    m_pGSI->getSharedFolder(m_strFolder, everyone);
  UpdateData(FALSE);
  CWnd *parent = GetParent();
  if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CTreePropSheet)))
    static_cast<CTreePropSheet *>(parent)->SetActivePage(this);
  if (HWND folder = ::GetDlgItem(GetSafeHwnd(), ID_FOLDER))
    SendMessage(WM_NEXTDLGCTL, WPARAM(folder), TRUE);
  return FALSE;
}

// A list that could not be read is left as stored: writing it would replace it with a guess.
BOOL CppShareOptions::OnApply() {
  // The length is checked even with sharing off, because the path is stored either way: 259 wide
  // characters pass, 260 are refused. The other checks apply only when sharing is on.
  const int everyone = m_nAccess == 0 ? 1 : 0;
  if (m_nEnable != 0 && m_strFolder.IsEmpty())
    return options::refuseValue(this, options::loadText(IDS_FILL_LOCATION), options::loadText(IDS_LOCATION_CAPTION),
                                ID_FOLDER);
  // The service keeps no longer path: a longer one would be lost while the page reported success.
  if (GSI_wide(m_strFolder).size() > kFolderChars)
    return options::refuseValue(this, options::loadText(IDS_PATH_TOO_LONG), options::loadText(IDS_FOLDER_SHARING),
                                ID_FOLDER);
  if (m_nEnable != 0 && !checkFolderExists())
    return FALSE;
  // An unread list also looks empty, so emptiness counts only after a successful read.
  if (m_nEnable != 0 && m_nAccess != 0 && m_access.readOk() && m_access.empty())
    return options::refuseValue(this, options::loadText(IDS_ADD_USERS), options::loadText(IDS_FOLDER_SHARING), ID_ADD);
  if (m_pGSI == nullptr)
    return TRUE;
  if (m_nEnable != 0)
    m_pGSI->enableSharedFiles();
  else
    m_pGSI->disableSharedFiles();
  m_pGSI->setSharedFolder(m_strFolder, everyone);
  if (m_access.readOk())
    m_pGSI->setSharedFolderACL(m_access.entries());
  else
    sharingTrace("CppShareOptions", "OnApply", "the access list was not read; it is left as stored");
  if (m_nPermission == 1)
    m_pGSI->setSharedFolderWriteable();
  else
    m_pGSI->setSharedFolderReadOnly();
  return TRUE;
}
