/*
 * Lets the user switch calendar sharing on and choose whether everyone or only listed users get
 * access. OnInitDialog reads the stored state through CGSI into the page, the click handlers keep
 * the controls consistent, and OnApply alone writes back. The user list is held by m_access, which
 * must be created in OnCreate before OnInitDialog places and fills it. Whether that list could be
 * read decides if OnApply may store it.
 */
#include "ppCalendarOptions.h"

#include "CGSI.h"
#include "NEB_CListCtrl.h"
#include "frmSharing.h"
#include "ppOptionsCommon.h"

namespace {
enum : UINT { IDS_ADD_USERS = 6230, IDS_CALENDAR_SHARING = 6231, IDS_SECURE_EVERYONE = 6208, IDS_SECURE_LISTED = 6209 };
} // namespace

BEGIN_MESSAGE_MAP(CppCalendarOptions, CPropertyPage)
ON_WM_CREATE()
ON_BN_CLICKED(ID_ENABLE, &CppCalendarOptions::OnEnable)
ON_BN_CLICKED(ID_ADD, &CppCalendarOptions::OnAddUsers)
ON_BN_CLICKED(ID_REMOVE, &CppCalendarOptions::OnRemove)
ON_BN_CLICKED(ID_EVERYONE, &CppCalendarOptions::OnAccessChoice)
ON_BN_CLICKED(ID_LISTED, &CppCalendarOptions::OnAccessChoice)
ON_NOTIFY(NEB_LCN_SELCHANGED, ID_LIST, &CppCalendarOptions::OnListSelChanged)
END_MESSAGE_MAP()

CppCalendarOptions::CppCalendarOptions(CAppEngine *engine, CGSI *gsi, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pGSI(gsi), m_pScheme(scheme), m_access(engine, scheme) {}

CppCalendarOptions::~CppCalendarOptions() = default;

void CppCalendarOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Check(dx, ID_ENABLE, m_nEnable);
  DDX_Radio(dx, ID_EVERYONE, m_nAccess);
}

int CppCalendarOptions::OnCreate(CREATESTRUCT *create) {
  if (CPropertyPage::OnCreate(create) == -1)
    return -1;
  // The template's controls do not exist yet at WM_CREATE, so the list is placed among them only
  // in OnInitDialog.
  m_access.create(this, ID_LIST);
  return 0;
}

BOOL CppCalendarOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  m_access.place(ID_ACCESS_BOX, ID_LISTED, ID_ADD);
  UpdateData(TRUE);
  if (m_pGSI != nullptr) {
    m_nEnable = m_pGSI->isCalendarEnabled() ? 1 : 0;
    char everyone = 0;
    m_pGSI->getCalendarOptions(everyone, m_eFirstDay);
    // The radio index runs opposite to the flag: everyone = 1 gives 0 (ID_EVERYONE), everyone = 0
    // gives 1 (ID_LISTED). OnApply turns it back.
    m_nAccess = everyone == 1 ? 0 : 1;
    CUserInfoList stored;
    const bool read = m_pGSI->getCalendarACL(stored);
    if (!read)
      sharingTrace("CppCalendarOptions", "OnInitDialog", "the calendar's access list could not be read");
    m_access.load(stored, read);
    if (m_pGSI->isSecurityInstalled()) {
      SetDlgItemText(ID_EVERYONE, options::loadText(IDS_SECURE_EVERYONE));
      SetDlgItemText(ID_LISTED, options::loadText(IDS_SECURE_LISTED));
    }
  }
  UpdateData(FALSE);
  updateControls();
  SetModified(FALSE);
  return TRUE;
}

BOOL CppCalendarOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppCalendarOptions::updateControls() {
  // Brings m_nEnable and m_nAccess up to date after a click, also for OnApply, which does not read
  // the controls itself.
  UpdateData(TRUE);
  const BOOL on = m_nEnable != 0;
  GetDlgItem(ID_EVERYONE)->EnableWindow(on);
  GetDlgItem(ID_LISTED)->EnableWindow(on);
  m_access.enable(on && m_nAccess == 1, ID_ADD, ID_REMOVE);
}

void CppCalendarOptions::OnEnable() {
  SetModified(TRUE);
  updateControls();
}

void CppCalendarOptions::OnAccessChoice() {
  updateControls();
  SetModified(TRUE);
}

void CppCalendarOptions::OnListSelChanged(NMHDR *, LRESULT *result) {
  m_access.updateRemove(ID_REMOVE);
  *result = 0;
}

void CppCalendarOptions::OnAddUsers() {
  m_access.addUsers(this);
  m_access.updateRemove(ID_REMOVE);
  SetModified(TRUE);
}

void CppCalendarOptions::OnRemove() {
  m_access.removeSelected();
  m_access.updateRemove(ID_REMOVE);
  SetModified(TRUE);
}

BOOL CppCalendarOptions::OnApply() {
  const int everyone = m_nAccess == 0 ? 1 : 0;
  // Sharing with listed users needs at least one entry. A list that could not be read is exempt,
  // since its being empty says nothing about the stored one.
  if (m_nAccess != 0 && m_nEnable != 0 && m_access.readOk() && m_access.empty())
    return options::refuseValue(this, options::loadText(IDS_ADD_USERS), options::loadText(IDS_CALENDAR_SHARING),
                                ID_ADD);
  if (m_pGSI == nullptr)
    return TRUE;
  if (m_nEnable != 0)
    m_pGSI->enableCalendarSharing();
  else
    m_pGSI->disableCalendarSharing();
  // The first day goes back as OnInitDialog read it, because the call takes both values.
  m_pGSI->setCalendarOptions(everyone, m_eFirstDay);
  if (m_access.readOk())
    m_pGSI->setCalendarACL(m_access.entries());
  else
    sharingTrace("CppCalendarOptions", "OnApply", "the access list was not read; it is left as stored");
  return TRUE;
}
