// CfrmInstantNetworkProperties: the profile's fields, the key edits' masking and the checks
// before anything is stored.
#include "CfrmInstantNetworkProperties.h"

#include "CGSI.h"
#include "GSI_Text.h"
#include "frmDialogText.h"

#include <string>

namespace {
// Runs a modal dialog over one profile record that the caller owns. The record is loaded into the
// controls once, edited there, and written back only when OK passes every check. The handlers for
// the WEP box, the two entry-method buttons and the key-length list share three remembered values:
// the last length, the last method and whether the key edits show a mask. While the mask is on,
// the edits hold asterisks instead of the key, so checking and storing leave the key alone.
// Changing the length or method, or turning WEP off, ends the mask.
enum : UINT {
  ID_NAME = 1003, ID_SSID = 1001, ID_GROUP = 1022, ID_WEP = 1002, ID_KEYLENGTH_LABEL = 1018, ID_KEYLENGTH = 1017,
  ID_DIRECT = 1015, ID_PASSPHRASE = 1016, ID_KEY_LABEL = 1020, ID_KEY = 1005, ID_CONFIRM_LABEL = 1021, ID_CONFIRM = 1006
};
enum : UINT {
  IDS_CREATE_CAPTION = 6000, IDS_MODIFY_CAPTION = 6001, IDS_CREATE = 6002, IDS_APPLY = 6003, IDS_WEP_KEY = 6004,
  IDS_PASSPHRASE = 6005, IDS_INVALID_ENTRY = 6006, IDS_NO_NAME = 6007, IDS_NO_SSID = 6008, IDS_BAD_KEY_40 = 6009,
  IDS_BAD_KEY_104 = 6010, IDS_NO_PASSPHRASE = 6011, IDS_CONFIRM_FAILED = 6012, IDS_KEYS_DIFFER = 6013,
  IDS_PASSPHRASES_DIFFER = 6014, IDS_NAME_IN_USE = 6015
};
const int kIndex104 = 1;        // "104-bit" in the key-length list
const int kKeyLimit = 32;       // a WEP key, hexadecimal or ASCII
const int kPassphraseLimit = 50;
// A fixed run of fifteen asterisks, whatever the stored key is, so the edits do not show its
// length.
const TCHAR kMask[] = TEXT("***************");

CString loadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}
CString windowText(const CWnd &control) {
  CString text;
  control.GetWindowText(text);
  return text;
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmInstantNetworkProperties, CDialog)
ON_BN_CLICKED(ID_WEP, &CfrmInstantNetworkProperties::OnWepClicked)
ON_BN_CLICKED(ID_DIRECT, &CfrmInstantNetworkProperties::OnDirectClicked)
ON_BN_CLICKED(ID_PASSPHRASE, &CfrmInstantNetworkProperties::OnPassphraseClicked)
ON_CBN_SELCHANGE(ID_KEYLENGTH, &CfrmInstantNetworkProperties::OnKeyLengthChanged)
END_MESSAGE_MAP()

CfrmInstantNetworkProperties::CfrmInstantNetworkProperties(CWnd *parent, CInstantNetworkNames *names)
    : CDialog(IDD, parent), m_pPage(parent), m_pNames(names) {}

// The record and mode must be set before DoModal, because OnInitDialog reads both. The pointer is
// kept, not copied, so the record has to outlive the call.
INT_PTR CfrmInstantNetworkProperties::editProfile(NEB_VREN_TNetworkInfo *record, int mode) {
  m_pRecord = record;
  m_nMode = mode;
  return DoModal();
}

// The base OnInitDialog gets here and binds the members to their controls; until then they have no
// window to work on.
void CfrmInstantNetworkProperties::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDOK, m_cOK);
  DDX_Control(dx, ID_NAME, m_cName);
  DDX_Control(dx, ID_CONFIRM_LABEL, m_cConfirmLabel);
  DDX_Control(dx, ID_CONFIRM, m_cConfirm);
  DDX_Control(dx, ID_KEY_LABEL, m_cKeyLabel);
  DDX_Control(dx, ID_KEY, m_cKey);
  DDX_Control(dx, ID_DIRECT, m_cDirect);
  DDX_Control(dx, ID_PASSPHRASE, m_cPassphrase);
  DDX_Control(dx, ID_KEYLENGTH, m_cKeyLength);
  DDX_Control(dx, ID_KEYLENGTH_LABEL, m_cKeyLengthLabel);
  DDX_Control(dx, ID_GROUP, m_cGroup);
  DDX_Control(dx, ID_WEP, m_cWep);
  DDX_Control(dx, ID_SSID, m_cSSID);
}

BOOL CfrmInstantNetworkProperties::OnInitDialog() {
  CDialog::OnInitDialog();
  const bool create = m_nMode == MODE_CREATE;
  SetWindowText(loadText(create ? IDS_CREATE_CAPTION : IDS_MODIFY_CAPTION));
  m_cOK.SetWindowText(loadText(create ? IDS_CREATE : IDS_APPLY));
  // These limits hold back typing only. Text set by the program, as below, is not cut by them.
  m_cName.SetLimitText(24);
  m_cSSID.SetLimitText(32);
  m_cKey.setPlaceholderLocked(FALSE);
  m_cConfirm.setPlaceholderLocked(TRUE);
  // Creating resets the record before the controls are filled, so both modes share the code below.
  // The reset happens on opening, so the old content is gone even if the user cancels.
  if (m_pRecord != nullptr && create) {
    *m_pRecord = NEB_VREN_TNetworkInfo{};
    m_pRecord->eStatus = NEB_VREN_ENetworkStatus_PERMANENT;
    m_pRecord->eKeyLength = NEB_VREN_EKeyLength_NOWEP;
    m_pRecord->eKeyEntryMethod = NEB_VREN_EKeyEntryMethod_DIRECT;
    m_pRecord->bEditable = 1;
  }
  // A new record has just been given NOWEP, so creating takes the branch without a key.
  const bool withKey = m_pRecord != nullptr && m_pRecord->eKeyLength != NEB_VREN_EKeyLength_NOWEP;
  if (m_pRecord != nullptr) {
    m_cName.SetWindowText(GSI_narrow(m_pRecord->wcszFriendlyName));
    m_cSSID.SetWindowText(GSI_narrow(m_pRecord->wcszSSID));
    // Anything but 104-bit selects entry 0, which includes a profile without WEP.
    m_nKeyLengthIndex = m_pRecord->eKeyLength == NEB_VREN_EKeyLength_104BIT ? kIndex104 : 0;
    m_cKeyLength.SetCurSel(m_nKeyLengthIndex);
  }
  if (withKey) {
    m_cWep.SetCheck(BST_CHECKED);
    m_bPassphrase = m_pRecord->eKeyEntryMethod == NEB_VREN_EKeyEntryMethod_PASSPHRASE ? 1 : 0;
    m_cDirect.SetCheck(m_bPassphrase ? BST_UNCHECKED : BST_CHECKED);
    m_cPassphrase.SetCheck(m_bPassphrase ? BST_CHECKED : BST_UNCHECKED);
    // The real key is never put into the edits; the mask only shows that one exists.
    m_cKey.SetWindowText(kMask);
    m_cConfirm.SetWindowText(kMask);
    setKeyMasked(true);
  } else {
    m_cWep.SetCheck(BST_UNCHECKED);
    m_cDirect.SetCheck(BST_CHECKED);
    m_cPassphrase.SetCheck(BST_UNCHECKED);
    m_bPassphrase = 0;
    clearKeys();
  }
  // Must come last, since it derives the enabled state, label and limits from the boxes set above.
  // With WEP off it also unticks the direct button that was just ticked.
  refresh();
  return TRUE;
}

// The flag and both edits change together here, because validate and store go by the flag alone.
void CfrmInstantNetworkProperties::setKeyMasked(bool masked) {
  m_bMasked = masked ? 1 : 0;
  m_cKey.setPlaceholderMode(masked ? TRUE : FALSE);
  m_cConfirm.setPlaceholderMode(masked ? TRUE : FALSE);
}

// Both key edits empty and showing what is typed.
void CfrmInstantNetworkProperties::clearKeys() {
  m_cKey.SetWindowText(TEXT(""));
  m_cConfirm.SetWindowText(TEXT(""));
  setKeyMasked(false);
}

// Brings the dependent controls in line with the WEP box and can be called repeatedly. Turning WEP
// off wipes the edits and the mask, so ticking it again selects direct entry and asks for a new
// key. The key length chosen before stays selected.
void CfrmInstantNetworkProperties::refresh() {
  const bool wep = m_cWep.GetCheck() == BST_CHECKED;
  if (wep) {
    if (m_cDirect.GetCheck() != BST_CHECKED && m_cPassphrase.GetCheck() != BST_CHECKED) {
      m_cDirect.SetCheck(BST_CHECKED);
      m_bPassphrase = 0;
    }
    if (m_cKeyLength.GetCurSel() < 0) {
      m_cKeyLength.SetCurSel(0);
      m_nKeyLengthIndex = 0;
    }
  } else {
    clearKeys();
    m_cDirect.SetCheck(BST_UNCHECKED);
    m_cPassphrase.SetCheck(BST_UNCHECKED);
    m_bPassphrase = 0;
  }
  const bool passphrase = m_cPassphrase.GetCheck() == BST_CHECKED;
  m_cKeyLabel.SetWindowText(loadText(passphrase ? IDS_PASSPHRASE : IDS_WEP_KEY));
  // A change of method empties the edits before this runs, so a 40-character phrase cannot remain
  // under the 32-character limit of a key.
  m_cKey.SetLimitText(passphrase ? kPassphraseLimit : kKeyLimit);
  m_cConfirm.SetLimitText(passphrase ? kPassphraseLimit : kKeyLimit);
  // Only the key controls follow the WEP box; name and SSID can be edited in either state.
  for (CWnd *control : {static_cast<CWnd *>(&m_cConfirmLabel), static_cast<CWnd *>(&m_cKey),
                        static_cast<CWnd *>(&m_cConfirm), static_cast<CWnd *>(&m_cKeyLabel),
                        static_cast<CWnd *>(&m_cDirect), static_cast<CWnd *>(&m_cPassphrase),
                        static_cast<CWnd *>(&m_cKeyLength), static_cast<CWnd *>(&m_cKeyLengthLabel)})
    control->EnableWindow(wep ? TRUE : FALSE);
}

void CfrmInstantNetworkProperties::OnWepClicked() { refresh(); }

void CfrmInstantNetworkProperties::OnDirectClicked() {
  // A click on the button that is already chosen also arrives here. Comparing with the remembered
  // method keeps such a click from wiping the key or the mask.
  if (m_bPassphrase == 1) {
    m_bPassphrase = 0;
    clearKeys();
  }
  refresh();
}

void CfrmInstantNetworkProperties::OnPassphraseClicked() {
  if (m_bPassphrase == 0) {
    m_bPassphrase = 1;
    clearKeys();
  }
  refresh();
}

void CfrmInstantNetworkProperties::OnKeyLengthChanged() {
  const int selected = m_cKeyLength.GetCurSel();
  // Picking the same entry again keeps the key. Another length drops it, mask included, because a
  // key made for one length does not serve the other.
  if (selected == m_nKeyLengthIndex)
    return;
  m_nKeyLengthIndex = selected;
  clearKeys();
}

// A key edit in placeholder mode tells its parent when the user types over the mask: the
// stored key is given up and a new key with its confirmation is needed.
LRESULT CfrmInstantNetworkProperties::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == NEB_WM_PLACEHOLDER_GONE) {
    setKeyMasked(false);
    // Only the confirmation is emptied; the key edit is left alone because the user is typing in
    // it.
    m_cConfirm.SetWindowText(TEXT(""));
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

// Gives 2 for 104-bit and 1 for 40-bit, the numbering checkWepKeyText is called with. No selection
// counts as 40-bit.
int CfrmInstantNetworkProperties::selectedKeyLength() const { return m_cKeyLength.GetCurSel() == kIndex104 ? 2 : 1; }

bool CfrmInstantNetworkProperties::refuse(UINT text, const CString &caption, CWnd &focus) {
  ::MessageBox(m_hWnd, loadText(text), caption, MB_OK | MB_ICONSTOP);
  // Moving the focus through the dialog's own message, rather than SetFocus, keeps the default
  // button in step.
  SendMessage(WM_NEXTDLGCTL, WPARAM(focus.m_hWnd), TRUE);
  return false;
}

// Checks in the order name, SSID, key, and stops at the first failure, so the user sees one
// message at a time. Nothing is written to the record here.
bool CfrmInstantNetworkProperties::validate() {
  const CString invalid = loadText(IDS_INVALID_ENTRY);
  const CString name = windowText(m_cName);
  if (!isPrintableText(name))
    return refuse(IDS_NO_NAME, invalid, m_cName);
  // The name is compared in its cleaned form because store writes that form.
  const CString cleaned = cleanDialogText(name);
  std::u16string wide = GSI_wide(cleaned);
  if (m_pNames != nullptr && m_pNames->isNetworkNameUsed(wide.c_str(), m_pRecord) == 1)
    return refuse(IDS_NAME_IN_USE, cleaned, m_cName);
  if (!isPrintableText(windowText(m_cSSID)))
    return refuse(IDS_NO_SSID, invalid, m_cSSID);
  // A masked key was not touched, and its length and method are still those of the record, so
  // there is nothing to check.
  if (m_cWep.GetCheck() != BST_CHECKED || m_bMasked)
    return true;
  const int length = selectedKeyLength();
  CString key = windowText(m_cKey), confirm = windowText(m_cConfirm);
  const bool direct = m_cDirect.GetCheck() == BST_CHECKED;
  if (direct) {
    const int kind = checkWepKeyText(key, length);
    if (kind == 0)
      return refuse(length == 2 ? IDS_BAD_KEY_104 : IDS_BAD_KEY_40, invalid, m_cKey);
    // For this kind, case does not matter: "ab12" confirmed as "AB12" passes. Only these local
    // copies are raised; store reads the edit again and passes on what was typed.
    if (kind == 1) {
      key.MakeUpper();
      confirm.MakeUpper();
    }
  } else if (!isPrintableText(key)) {
    return refuse(IDS_NO_PASSPHRASE, invalid, m_cKey);
  }
  if (key != confirm)
    return refuse(direct ? IDS_KEYS_DIFFER : IDS_PASSPHRASES_DIFFER, loadText(IDS_CONFIRM_FAILED), m_cKey);
  return true;
}

// Relies on validate having passed and on the record not being null. It reads the controls, so it
// must run while the dialog's window still exists.
void CfrmInstantNetworkProperties::store() {
  NEB_VREN_TNetworkInfo &record = *m_pRecord;
  const std::u16string name = GSI_wide(cleanDialogText(windowText(m_cName)));
  const std::u16string ssid = GSI_wide(windowText(m_cSSID));
  // The size is passed in characters, not bytes.
  GSI_copyShown(name.c_str(), record.wcszFriendlyName, sizeof record.wcszFriendlyName / sizeof(WCHAR));
  GSI_copyShown(ssid.c_str(), record.wcszSSID, sizeof record.wcszSSID / sizeof(WCHAR));
  // Without WEP the record gets the same length and method values as a newly created one.
  if (m_cWep.GetCheck() != BST_CHECKED) {
    record.wcszWEPKey[0] = 0;
    record.eKeyLength = NEB_VREN_EKeyLength_NOWEP;
    record.eKeyEntryMethod = NEB_VREN_EKeyEntryMethod_DIRECT;
    return;
  }
  record.eKeyLength = selectedKeyLength() == 2 ? NEB_VREN_EKeyLength_104BIT : NEB_VREN_EKeyLength_40BIT;
  const bool direct = m_cDirect.GetCheck() == BST_CHECKED;
  record.eKeyEntryMethod = direct ? NEB_VREN_EKeyEntryMethod_DIRECT : NEB_VREN_EKeyEntryMethod_PASSPHRASE;
  if (m_bMasked)
    return; // the stored key stays
  std::u16string typed = GSI_wide(windowText(m_cKey));
  if (direct) {
    GSI_copyShown(typed.c_str(), record.wcszWEPKey, sizeof record.wcszWEPKey / sizeof(WCHAR));
    return;
  }
  // The whole phrase goes to the derivation: a phrase cut short would give another key than a
  // peer that typed the same phrase.
  WCHAR key[65] = {};
  CGSI *gsi = CGSI::getInstance();
  if (gsi != nullptr && SUCCEEDED(gsi->generateWepKeyFromPhrase(typed.data(), record.eKeyLength, key)))
    GSI_copyShown(key, record.wcszWEPKey, sizeof record.wcszWEPKey / sizeof(WCHAR));
}

void CfrmInstantNetworkProperties::OnOK() {
  // A refused entry returns before the base call, so the dialog stays open with everything the
  // user typed.
  if (m_pRecord == nullptr || !validate())
    return;
  store();
  CDialog::OnOK();
}
