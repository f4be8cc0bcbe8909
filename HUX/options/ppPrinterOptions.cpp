/*
 * Loads the printer sharing state, the printers and the access list from the service, and the
 * auto-accept flag from the preferences. Clicks pass through updateControls or
 * updateAccessControls, which pull the controls into the members and then enable what fits them.
 * OnApply works on the members as last exchanged, without calling UpdateData, so an exchange must
 * come before it. It stores the timeout first, then runs the checks that can refuse, and after
 * these writes the rest.
 */
#include "ppPrinterOptions.h"

#include "CAppPreferences.h"
#include "CGSI.h"
#include "NEB_CListCtrl.h"
#include "frmSharing.h"
#include "ppOptionsCommon.h"

#include <string>

namespace {
enum : UINT {
  IDS_NO_PRINTERS = 6220, IDS_PRINTER_SHARING = 6221, IDS_NO_PRINTER_SELECTED = 6222, IDS_MAKE_DEFAULT = 6223,
  IDS_ADD_USERS = 6224
};

// Puts the name in place of the first "%1!s!", five characters long; a text without the mark comes
// back unchanged.
CString withName(UINT id, const CString &name) {
  std::string text = static_cast<LPCTSTR>(options::loadText(id));
  const size_t at = text.find("%1!s!");
  if (at != std::string::npos)
    text.replace(at, 5, static_cast<LPCTSTR>(name));
  return CString(text.c_str());
}
} // namespace

BEGIN_MESSAGE_MAP(CppPrinterOptions, options::CAccessListPage)
ON_BN_CLICKED(ID_ENABLE, &CppPrinterOptions::OnEnablePrinterSharing)
ON_BN_CLICKED(ID_EVERYONE, &CppPrinterOptions::OnAccessChoice)
ON_BN_CLICKED(ID_LISTED, &CppPrinterOptions::OnAccessChoice)
END_MESSAGE_MAP()

CppPrinterOptions::CppPrinterOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme)
    : CAccessListPage(IDD, {ID_ACCESS_BOX, ID_EVERYONE, ID_LISTED, ID_ADD, ID_REMOVE, ID_LIST}, engine, gsi, scheme),
      m_pPreferences(preferences) {}

CppPrinterOptions::~CppPrinterOptions() = default;

void CppPrinterOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_PRINTERS, m_cPrinters);
  DDX_Check(dx, ID_ENABLE, m_nEnable);
  DDX_Check(dx, ID_AUTO_ACCEPT, m_nAutoAccept);
  // 0 is everyone, 1 the listed users.
  DDX_Radio(dx, ID_EVERYONE, m_nAccess);
  DDX_Text(dx, ID_TIMEOUT, m_strTimeout);
  DDV_MaxChars(dx, m_strTimeout, 3);
}

BOOL CppPrinterOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  placeAccessList();
  UpdateData(TRUE);
  if (m_pPreferences != nullptr)
    m_nAutoAccept = m_pPreferences->getPSS_AutoAccept() ? 1 : 0;
  if (m_pGSI != nullptr) {
    m_nEnable = m_pGSI->isPrinterSharingEnabled() ? 1 : 0;
    char everyone = 0;
    int timeout = 0;
    m_pGSI->getPrinterSharingOptions(everyone, timeout);
    m_strTimeout.Format(TEXT("%d"), timeout);
    // The service's flag and the radio index run opposite ways: a flag of 1 gives index 0, another
    // value index 1. OnApply turns it back.
    m_nAccess = everyone == 1 ? 0 : 1;
    CList<CString, LPCTSTR> printers;
    m_pGSI->getPrinters(printers);
    for (POSITION at = printers.GetHeadPosition(); at != nullptr;)
      m_cPrinters.AddString(printers.GetNext(at));
    // Only after the list is filled, as the name is looked up among the entries.
    selectPrinter(m_cPrinters, m_pGSI->getDefaultPrinter());
    CUserInfoList stored;
    // The result goes along with the list, so that OnApply can tell a failed read from a list that
    // is really empty.
    const bool read = m_pGSI->getPrinterACL(stored);
    loadAccessList(stored, read, "CppPrinterOptions");
    showSecureChoices();
  }
  // Must precede updateControls, which starts by reading the controls and would otherwise replace
  // the loaded values with the old contents.
  UpdateData(FALSE);
  updateControls();
  SetModified(FALSE);
  return TRUE;
}

// The whole name: "Lab" must not select "Lab2" when "Lab" itself is not listed.
void CppPrinterOptions::selectPrinter(CComboBox &printers, const CString &name) {
  // Clears the selection first, so an empty or unlisted name leaves none.
  printers.SetCurSel(-1);
  if (name.IsEmpty())
    return;
  for (int i = 0; i < printers.GetCount(); ++i) {
    CString listed;
    printers.GetLBText(i, listed);
    if (listed.CompareNoCase(name) == 0) {
      printers.SetCurSel(i);
      return;
    }
  }
}

void CppPrinterOptions::updateAccessControls() {
  UpdateData(TRUE);
  // The list matters only while sharing is on and access is limited to listed users.
  enableAccessList(m_nEnable != 0 && m_nAccess != 0);
}

// The timeout field is never disabled: it is stored whether sharing is on or not.
void CppPrinterOptions::updateControls() {
  UpdateData(TRUE);
  const BOOL on = m_nEnable != 0;
  for (int id : {int(ID_PRINTERS), int(ID_EVERYONE), int(ID_LISTED), int(ID_AUTO_ACCEPT)})
    GetDlgItem(id)->EnableWindow(on);
  // Settles the access list last, from the same switch and the radio choice.
  updateAccessControls();
}

// Sharing cannot be switched on without a printer: the box is cleared at once.
void CppPrinterOptions::OnEnablePrinterSharing() {
  const CString current = m_pGSI != nullptr ? m_pGSI->getDefaultPrinter() : CString();
  if (!current.IsEmpty()) {
    SetModified(TRUE);
  } else {
    // Both the member and the button are cleared: updateControls below reads the button again and
    // would bring back a 1 left there.
    m_nEnable = 0;
    ::CheckDlgButton(GetSafeHwnd(), ID_ENABLE, BST_UNCHECKED);
    MessageBox(options::loadText(IDS_NO_PRINTERS), options::loadText(IDS_PRINTER_SHARING), MB_OK | MB_ICONEXCLAMATION);
  }
  updateControls();
}

void CppPrinterOptions::OnAccessChoice() {
  updateAccessControls();
  SetModified(TRUE);
}

BOOL CppPrinterOptions::refuse(UINT text, int control) {
  return options::refuseValue(this, options::loadText(text), options::loadText(IDS_PRINTER_SHARING), control);
}

// The timeout is written before the other checks: a later refusal keeps it.
BOOL CppPrinterOptions::OnApply() {
  const int timeout = options::decimalValue(m_strTimeout);
  if (!options::checkTimeout(this, timeout, 5, 300, options::IDS_UNIT_SECONDS, ID_TIMEOUT))
    return FALSE;
  if (m_pGSI != nullptr)
    m_pGSI->setPrinterRequestTimeout(timeout);
  // Stays empty when no printer is selected, which is refused below only if sharing is on.
  CString chosen;
  if (m_cPrinters.GetCurSel() != CB_ERR)
    m_cPrinters.GetLBText(m_cPrinters.GetCurSel(), chosen);
  const CString current = m_pGSI != nullptr ? m_pGSI->getDefaultPrinter() : CString();
  if (chosen.IsEmpty() && m_nEnable != 0)
    return refuse(IDS_NO_PRINTER_SELECTED, ID_PRINTERS);
  const int everyone = m_nAccess == 0 ? 1 : 0;
  // A list not known is not refused as empty; it is not written either.
  if (everyone == 0 && m_nEnable != 0 && m_access.readOk() && m_access.empty())
    return refuse(IDS_ADD_USERS, ID_ADD);
  // The shared printer has to be the default one, so a different choice needs the user's consent.
  // With "Lab" as default, "lab" asks nothing, while "Lab2" does.
  if (m_nEnable != 0 && chosen.CompareNoCase(current) != 0) {
    if (MessageBox(withName(IDS_MAKE_DEFAULT, chosen), options::loadText(IDS_PRINTER_SHARING),
                   MB_YESNO | MB_ICONQUESTION) != IDYES) {
      // "No" works like a refusal without a box: the page is made current, the printer list gets
      // the focus and FALSE stops the apply.
      CWnd *parent = GetParent();
      if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CTreePropSheet)))
        static_cast<CTreePropSheet *>(parent)->SetActivePage(this);
      SendMessage(WM_NEXTDLGCTL, WPARAM(m_cPrinters.GetSafeHwnd()), TRUE);
      return FALSE;
    }
    if (m_pGSI != nullptr)
      m_pGSI->setDefaultPrinter(chosen);
  }
  // Stored before the test for the service, so the flag is kept even without one.
  if (m_pPreferences != nullptr)
    m_pPreferences->setPSS_AutoAccept(m_nAutoAccept == 1);
  if (m_pGSI == nullptr)
    return TRUE;
  if (m_nEnable != 0)
    m_pGSI->enablePrinterSharing(chosen);
  else
    m_pGSI->disablePrinterSharing();
  m_pGSI->setPrinterShareWithEveryone(everyone);
  if (m_access.readOk()) {
    // read again: a user taken out of the lists meanwhile stays out
    CUserInfoList now;
    // If the second read fails, the page's own entries are written as they are.
    m_pGSI->setPrinterACL(m_pGSI->getPrinterACL(now) ? m_access.entriesOver(now) : m_access.entries());
  }
  else
    sharingTrace("CppPrinterOptions", "OnApply", "the access list was not read; it is left as stored");
  return TRUE;
}
