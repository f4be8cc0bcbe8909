// CfrmVCard: the form against the engine's record of the own vCard, and the file dialogs of
// import and export.
#include "CfrmVCard.h"

#include "CAppEngine.h"
#include "GSI_Text.h"
#include "GUIUtil.h"
#include "LUM_CSystem.h"
#include "frmDialogText.h"

#include <afxdlgs.h>

#include <string>

namespace {
enum : UINT {
  ID_FULL_NAME = 2159, ID_TITLE = 2245, ID_COMPANY = 2246, ID_STREET = 2247, ID_CITY = 2258, ID_PROVINCE = 2261,
  ID_ZIP = 2259, ID_COUNTRY = 2260, ID_PHONE = 2248, ID_FAX = 2249, ID_MOBILE = 2250, ID_EMAIL = 2036, ID_WEB = 2252,
  ID_IMPORT = 2253, ID_EXPORT = 2254
};
enum : UINT { IDS_EXPORT_TITLE = 673, IDS_IMPORT_TITLE = 674, IDS_IMPORT_FILTER = 675 };
const DWORD kStructSize = 76; // the older layout of the file dialog's structure
const size_t kNameBuffer = 10000;

CString text(const WCHAR *field) { return GSI_narrow(field); }
void put(const CString &value, WCHAR *field) { GSI_copyShown(GSI_wide(value).c_str(), field, LUM_MMS_VCARD_CHARS); }
// A quoted-printable address line's breaks are dropped when loading.
CString withoutBreaks(const WCHAR *field) {
  CString value = text(field);
  value.Replace(TEXT("=0D=0A"), TEXT(""));
  return value;
}
// ';' separates the address parts in the card.
void putAddress(CString value, WCHAR *field) {
  value.Remove(';');
  put(value, field);
}
CString loadText(UINT id) {
  CString value;
  value.LoadString(id);
  return value;
}
CString documentsFolder() { return CString(static_cast<LPCTSTR>(LUM_CSystem::systemDocDir())); }

// Runs a file dialog from the documents folder; the full path chosen, or empty.
CString chooseFile(CFileDialog &dialog, UINT title) {
  const CString caption = loadText(title), folder = documentsFolder();
  std::string buffer(kNameBuffer, '\0');
  const CString preset = dialog.m_ofn.lpstrFile != nullptr ? CString(dialog.m_ofn.lpstrFile) : CString();
  buffer.replace(0, size_t(preset.GetLength()), static_cast<LPCTSTR>(preset));
  dialog.m_ofn.lStructSize = kStructSize;
  dialog.m_ofn.lpstrTitle = caption;
  dialog.m_ofn.lpstrInitialDir = folder;
  dialog.m_ofn.lpstrFile = buffer.data();
  dialog.m_ofn.nMaxFile = DWORD(kNameBuffer);
  if (dialog.DoModal() != IDOK)
    return CString();
  return dialog.GetPathName();
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmVCard, CDialog)
ON_EN_CHANGE(ID_FULL_NAME, &CfrmVCard::OnFullNameChanged)
ON_BN_CLICKED(ID_IMPORT, &CfrmVCard::OnImport)
ON_BN_CLICKED(ID_EXPORT, &CfrmVCard::OnExport)
END_MESSAGE_MAP()

CfrmVCard::CfrmVCard(CWnd *parent, const CString &email, const CString &phone, CAppEngine *engine)
    : CDialog(IDD, parent), m_strPhone(phone), m_strEmail(email), m_pEngine(engine) {}

void CfrmVCard::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_IMPORT, m_cImport);
  DDX_Control(dx, IDOK, m_cSave);
  DDX_Control(dx, ID_EXPORT, m_cExport);
  const struct {
    UINT id;
    CString *value;
    int limit;
  } fields[] = {{ID_FULL_NAME, &m_strName, 100}, {ID_TITLE, &m_strTitle, 100},   {ID_COMPANY, &m_strCompany, 100},
                {ID_STREET, &m_strStreet, 100},  {ID_CITY, &m_strCity, 100},     {ID_PROVINCE, &m_strProvince, 100},
                {ID_ZIP, &m_strZip, 100},        {ID_COUNTRY, &m_strCountry, 50}, {ID_PHONE, &m_strPhone, 20},
                {ID_FAX, &m_strFax, 20},         {ID_MOBILE, &m_strMobile, 20},  {ID_EMAIL, &m_strEmail, 60},
                {ID_WEB, &m_strWeb, 100}};
  for (const auto &field : fields) {
    DDX_Text(dx, int(field.id), *field.value);
    DDV_MaxChars(dx, *field.value, field.limit);
  }
}

// Empty e-mail and telephone in the card keep the presets the caller gave.
void CfrmVCard::load() {
  if (m_pEngine == nullptr)
    return;
  LUM_MMS_TVCardInfo card{};
  m_pEngine->getMyVCardInfo(card);
  if (card.wszEMail[0] != 0)
    m_strEmail = text(card.wszEMail);
  if (card.wszTelWork[0] != 0)
    m_strPhone = text(card.wszTelWork);
  m_strCompany = text(card.wszOrg);
  m_strName = text(card.wszFN);
  m_strMobile = text(card.wszTelCell);
  m_strFax = text(card.wszTelFax);
  m_strTitle = text(card.wszTitle);
  m_strWeb = text(card.wszUrlWork);
  m_strStreet = withoutBreaks(card.wszAdrWorkStreet);
  m_strCountry = withoutBreaks(card.wszAdrWorkCountry);
  m_strCity = withoutBreaks(card.wszAdrWorkCity);
  m_strZip = withoutBreaks(card.wszAdrWorkZip);
  m_strProvince = withoutBreaks(card.wszAdrWorkProvince);
}

bool CfrmVCard::save() {
  UpdateData(TRUE);
  LUM_MMS_TVCardInfo card{};
  put(m_strName, card.wszN);
  put(m_strName, card.wszFN);
  put(m_strTitle, card.wszTitle);
  put(m_strCompany, card.wszOrg);
  put(m_strPhone, card.wszTelWork);
  put(m_strFax, card.wszTelFax);
  put(m_strMobile, card.wszTelCell);
  put(m_strEmail, card.wszEMail);
  put(m_strWeb, card.wszUrlWork);
  putAddress(m_strStreet, card.wszAdrWorkStreet);
  putAddress(m_strCity, card.wszAdrWorkCity);
  putAddress(m_strProvince, card.wszAdrWorkProvince);
  putAddress(m_strZip, card.wszAdrWorkZip);
  putAddress(m_strCountry, card.wszAdrWorkCountry);
  return m_pEngine != nullptr && m_pEngine->createMyVCard(card);
}

void CfrmVCard::enableSaving() {
  const BOOL enable = m_strFullName.IsEmpty() ? FALSE : TRUE;
  m_cSave.EnableWindow(enable);
  m_cExport.EnableWindow(enable);
}

// The cleaned name is kept for the export but not written back to the edit.
void CfrmVCard::checkFullName() {
  UpdateData(TRUE);
  m_strFullName = cleanDialogText(m_strName);
  enableSaving();
}

// Writing the full name to its edit reports a change while the other fields are not written
// yet: reading the controls then would lose them.
void CfrmVCard::fillControls() {
  m_bFilling = true;
  UpdateData(FALSE);
  m_bFilling = false;
}

BOOL CfrmVCard::OnInitDialog() {
  load();
  m_bFilling = true;
  CDialog::OnInitDialog();
  m_bFilling = false;
  checkFullName();
  return TRUE;
}

void CfrmVCard::OnFullNameChanged() {
  if (!m_bFilling)
    checkFullName();
}

void CfrmVCard::OnOK() {
  save();
  fillControls();
  EndDialog(IDOK);
}

void CfrmVCard::OnCancel() { CDialog::OnCancel(); }

// The engine gets the full path the file dialog chose; a failed import keeps the form.
void CfrmVCard::OnImport() {
  CFileDialog dialog(TRUE, nullptr, nullptr,
                     OFN_LONGNAMES | OFN_SHAREAWARE | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                     loadText(IDS_IMPORT_FILTER), this);
  const CString path = chooseFile(dialog, IDS_IMPORT_TITLE);
  if (!path.IsEmpty() && m_pEngine != nullptr && m_pEngine->importVCard(path)) {
    load();
    fillControls();
  }
  enableSaving();
}

// The export always ends in ".vcf", in the folder chosen, under the chosen name's stem; the
// default name passes the file-name check, so a '/' in the name cannot name a folder.
void CfrmVCard::OnExport() {
  const CString defaultName = makeValidFileName(static_cast<LPCTSTR>(m_strFullName)) + TEXT(".vcf");
  CFileDialog dialog(FALSE, nullptr, defaultName,
                     OFN_LONGNAMES | OFN_SHAREAWARE | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     TEXT("*.vcf"), this);
  const CString chosen = chooseFile(dialog, IDS_EXPORT_TITLE);
  if (chosen.IsEmpty())
    return;
  const int slash = chosen.ReverseFind('/');
  CString folder = slash >= 0 ? chosen.Left(slash + 1) : CString();
  CString stem = slash >= 0 ? chosen.Mid(slash + 1) : chosen;
  const int dot = stem.ReverseFind('.');
  if (dot > 0)
    stem = stem.Left(dot);
  if (save() && m_pEngine != nullptr)
    m_pEngine->exportVCard(folder + stem + TEXT(".vcf"));
}
