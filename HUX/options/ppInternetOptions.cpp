/*
 * Loads the connection sharing settings from the service facade into a property page and writes
 * them back on Apply. OnInitDialog reads the values and the access list together, fills the
 * controls, and disables them when the system class is not supported. Changes to the edits and the
 * check box only mark the page modified, while the two access buttons also switch the list on or
 * off. OnApply checks the members first, then gets the list from listToStore and passes everything
 * to the service in one call.
 */
#include "ppInternetOptions.h"

#include "CGSI.h"
#include "CUIScheme.h"
#include "frmSharing.h"
#include "ppOptionsCommon.h"

namespace {
enum : UINT { IDS_MAX_USERS = 6232, IDS_MAX_USERS_CAPTION = 6233, IDS_ADD_USERS = 6234, IDS_INTERNET_SHARING = 6235 };
constexpr int kMinTimeout = 5, kMaxTimeout = 300, kMinUsers = 1, kMaxUsers = 30;
} // namespace

BEGIN_MESSAGE_MAP(CppInternetOptions, options::CAccessListPage)
ON_BN_CLICKED(ID_EVERYONE, &CppInternetOptions::OnAccessChoice)
ON_BN_CLICKED(ID_LISTED, &CppInternetOptions::OnAccessChoice)
ON_BN_CLICKED(ID_AUTO_ACCEPT, &CppInternetOptions::OnChanged)
ON_EN_CHANGE(ID_TIMEOUT, &CppInternetOptions::OnChanged)
ON_EN_CHANGE(ID_MAX_USERS, &CppInternetOptions::OnChanged)
END_MESSAGE_MAP()

CppInternetOptions::CppInternetOptions(CAppEngine *engine, CGSI *gsi, CUIScheme *scheme)
    : CAccessListPage(IDD, {ID_ACCESS_BOX, ID_EVERYONE, ID_LISTED, ID_ADD, ID_REMOVE, ID_LIST}, engine, gsi, scheme) {}

CppInternetOptions::~CppInternetOptions() = default;

void CppInternetOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, ID_TIMEOUT, m_strTimeout);
  // Three characters are enough for the longest timeout, 300, and two for the largest user count,
  // 30.
  DDV_MaxChars(dx, m_strTimeout, 3);
  DDX_Text(dx, ID_MAX_USERS, m_strMaxUsers);
  DDV_MaxChars(dx, m_strMaxUsers, 2);
  DDX_Check(dx, ID_AUTO_ACCEPT, m_nAutoAccept);
  // The group starts at ID_EVERYONE, so m_nAccess is 0 for everyone, 1 for the list and -1 while
  // neither button is checked.
  DDX_Radio(dx, ID_EVERYONE, m_nAccess);
}

bool CppInternetOptions::supported() const {
  // Without a scheme the class is 0, which counts as not supported.
  const int osClass = m_pScheme != nullptr ? m_pScheme->getOSClass() : 0;
  return osClass == 6 || osClass == 9;
}

BOOL CppInternetOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  placeAccessList();
  UpdateData(TRUE);
  if (m_pGSI != nullptr) {
    int timeout = 0, maxUsers = 0;
    bool autoAccept = false, everyone = true;
    CUserInfoList stored;
    const bool read = m_pGSI->getICSOptions(timeout, maxUsers, autoAccept, everyone, stored);
    m_strTimeout.Format(TEXT("%d"), timeout);
    m_strMaxUsers.Format(TEXT("%d"), maxUsers);
    m_nAutoAccept = autoAccept ? 1 : 0;
    m_nAccess = everyone ? 0 : 1;
    loadAccessList(stored, read, "CppInternetOptions");
    showSecureChoices();
  }
  // The loaded values must reach the controls before updateAccessControls, whose UpdateData(TRUE)
  // would otherwise read the old control contents back over them.
  UpdateData(FALSE);
  if (supported()) {
    updateAccessControls();
  } else {
    // the stored values stay readable; Apply still checks and writes them
    for (int id : {int(ID_TIMEOUT), int(ID_MAX_USERS), int(ID_AUTO_ACCEPT), int(ID_EVERYONE), int(ID_LISTED)})
      GetDlgItem(id)->EnableWindow(FALSE);
    enableAccessList(false);
    GetDlgItem(ID_NOTE)->ShowWindow(SW_SHOW);
  }
  SetModified(FALSE);
  return TRUE;
}

void CppInternetOptions::updateAccessControls() {
  UpdateData(TRUE);
  enableAccessList(m_nAccess == 1);
}

void CppInternetOptions::OnAccessChoice() {
  updateAccessControls();
  SetModified(TRUE);
}

void CppInternetOptions::OnChanged() { SetModified(TRUE); }

// The list as stored now is read again: a user taken out of the lists meanwhile stays out.
bool CppInternetOptions::listToStore(CUserInfoList &list) {
  int timeout = 0, maxUsers = 0;
  bool autoAccept = false, everyone = true;
  CUserInfoList now;
  const bool read = m_pGSI->getICSOptions(timeout, maxUsers, autoAccept, everyone, now);
  // A list read at opening is the page's to write: laid over the current one, or as it stands if
  // this second read fails.
  if (m_access.readOk()) {
    list = read ? m_access.entriesOver(now) : m_access.entries();
    return true;
  }
  // The opening read failed, so the service's own list goes back and the page's entries are not
  // used.
  list = now;
  return read;
}

// The service takes its values and its list in one call: when the list is not known, nothing
// is written rather than a guessed list.
BOOL CppInternetOptions::OnApply() {
  const int timeout = short(options::decimalValue(m_strTimeout));
  const int maxUsers = short(options::decimalValue(m_strMaxUsers));
  const int autoAccept = m_nAutoAccept != 0 ? 1 : 0;
  const int everyone = m_nAccess == 0 ? 1 : 0;
  if (!options::checkTimeout(this, timeout, kMinTimeout, kMaxTimeout, options::IDS_UNIT_SECONDS, ID_TIMEOUT))
    return FALSE;
  // Both ends are allowed: 1 and 30 pass, 0 and 31 are refused.
  if (maxUsers < kMinUsers || maxUsers > kMaxUsers)
    return options::refuseValue(this, options::loadText(IDS_MAX_USERS), options::loadText(IDS_MAX_USERS_CAPTION),
                                ID_MAX_USERS);
  // An empty list is refused only when it was really read; after a failed read, emptiness says
  // nothing about the stored list.
  if (everyone == 0 && m_access.readOk() && m_access.empty())
    return options::refuseValue(this, options::loadText(IDS_ADD_USERS), options::loadText(IDS_INTERNET_SHARING),
                                ID_ADD);
  // listToStore uses the facade without a check, so this test has to come before it.
  if (m_pGSI == nullptr)
    return TRUE;
  CUserInfoList list;
  if (!listToStore(list)) {
    sharingTrace("CppInternetOptions", "OnApply", "the access list is not known; nothing is written");
    return TRUE;
  }
  if (!m_pGSI->setICSOptions(timeout, maxUsers, autoAccept, everyone, list))
    sharingTrace("CppInternetOptions", "OnApply", "the connection sharing service did not take the options");
  return TRUE;
}
