/*
 * Shows and stores whether the calendar is shared and with whom. OnInitDialog moves the stored
 * values into the members and from there to the controls, each click runs updateControls to
 * refresh the members and grey what does not apply, and OnApply writes the switch, then the
 * options, then the access list.
 */
#include "ppCalendarOptions.h"

#include "CGSI.h"
#include "NEB_CListCtrl.h"
#include "frmSharing.h"
#include "ppOptionsCommon.h"

namespace {
enum : UINT { IDS_ADD_USERS = 6230, IDS_CALENDAR_SHARING = 6231 };
} // namespace

BEGIN_MESSAGE_MAP(CppCalendarOptions, options::CAccessListPage)
ON_BN_CLICKED(ID_ENABLE, &CppCalendarOptions::OnEnable)
ON_BN_CLICKED(ID_EVERYONE, &CppCalendarOptions::OnAccessChoice)
ON_BN_CLICKED(ID_LISTED, &CppCalendarOptions::OnAccessChoice)
END_MESSAGE_MAP()

CppCalendarOptions::CppCalendarOptions(CAppEngine *engine, CGSI *gsi, CUIScheme *scheme)
    : CAccessListPage(IDD, {ID_ACCESS_BOX, ID_EVERYONE, ID_LISTED, ID_ADD, ID_REMOVE, ID_LIST}, engine, gsi, scheme) {}

CppCalendarOptions::~CppCalendarOptions() = default;

void CppCalendarOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Check(dx, ID_ENABLE, m_nEnable);
  DDX_Radio(dx, ID_EVERYONE, m_nAccess);
}

BOOL CppCalendarOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  placeAccessList();
  UpdateData(TRUE);
  if (m_pGSI != nullptr) {
    m_nEnable = m_pGSI->isCalendarEnabled() ? 1 : 0;
    char everyone = 0;
    m_pGSI->getCalendarOptions(everyone, m_eFirstDay);
    // The stored flag and the radio index run opposite ways: 1 gives index 0, the first button,
    // and anything else gives index 1. OnApply maps it back.
    m_nAccess = everyone == 1 ? 0 : 1;
    CUserInfoList stored;
    const bool read = m_pGSI->getCalendarACL(stored);
    loadAccessList(stored, read, "CppCalendarOptions");
    showSecureChoices();
  }
  UpdateData(FALSE);
  updateControls();
  SetModified(FALSE);
  return TRUE;
}

void CppCalendarOptions::updateControls() {
  // This copies the controls into the members, so OnInitDialog must push its values out with
  // UpdateData(FALSE) before calling here or they would be lost.
  UpdateData(TRUE);
  const BOOL on = m_nEnable != 0;
  GetDlgItem(ID_EVERYONE)->EnableWindow(on);
  GetDlgItem(ID_LISTED)->EnableWindow(on);
  enableAccessList(on && m_nAccess == 1);
}

void CppCalendarOptions::OnEnable() {
  SetModified(TRUE);
  updateControls();
}

void CppCalendarOptions::OnAccessChoice() {
  updateControls();
  SetModified(TRUE);
}

BOOL CppCalendarOptions::OnApply() {
  const int everyone = m_nAccess == 0 ? 1 : 0;
  // An empty list is refused only where it would count: sharing on, second choice taken, list
  // read. A list that could not be read does not block the Apply.
  if (m_nAccess != 0 && m_nEnable != 0 && m_access.readOk() && m_access.empty())
    return options::refuseValue(this, options::loadText(IDS_ADD_USERS), options::loadText(IDS_CALENDAR_SHARING),
                                ID_ADD);
  if (m_pGSI == nullptr)
    return TRUE;
  if (m_nEnable != 0)
    m_pGSI->enableCalendarSharing();
  else
    m_pGSI->disableCalendarSharing();
  m_pGSI->setCalendarOptions(everyone, m_eFirstDay);
  if (m_access.readOk()) {
    // read again: a user taken out of the lists meanwhile stays out
    CUserInfoList now;
    // If this second read fails, the page's own entries are stored without merging.
    m_pGSI->setCalendarACL(m_pGSI->getCalendarACL(now) ? m_access.entriesOver(now) : m_access.entries());
  }
  else
    sharingTrace("CppCalendarOptions", "OnApply", "the access list was not read; it is left as stored");
  return TRUE;
}
