// CVCardUserInfo: loading from and saving to the membership service's store, the two dialogs,
// and the file exchange through the handheld file dialog.
#include "CVCardUserInfo.h"

#include "CCEVCardAddressDlg.h"
#include "CCEVCardDetailsDlg.h"
#include "CEHelpers.h"
#include "CEResource.h"
#include "CFileDialogLabels.h"
#include "CFileDialogRequest.h"
#include "GUI_FileBeside.h"
#include "LUM_MMS_IService.h"
#include "LUM_MMS_TVCardInfo.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"
#include "NEB_CVCardStore.h"
#include "sipapi.h"
#include "win32_string.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Edits the user's own vCard, with the membership service's store as the lasting copy. Each
// activation loads the card into the fields and controls; edits and the two dialogs raise
// m_bCardChanged, and save() builds a complete card when the page is left or before an export.
// save() works from the fields and not from the controls, so readPage() has to run before it. An
// import goes through the service first, and the page is then loaded again from the store.
const int kNameCharacters = 100, kEMailCharacters = 60, kTelephoneCharacters = 20;

// A record's text with its first line feed removed.
CString fieldText(const WCHAR *value) {
  CString text(value);
  const int feed = text.Find(TEXT('\n'));
  // Delete removes a single character here, so "a\nb\nc" becomes "ab\nc".
  if (feed >= 0) text.Delete(feed);
  return text;
}

void putField(WCHAR (&target)[LUM_MMS_VCARD_CHARS], const CString &value) {
  // One unit is kept back for the terminator, which wcsncpy does not write when the text fills the
  // whole count.
  const CString cut = FirstCharacters(value, LUM_MMS_VCARD_CHARS - 1);
  wcsncpy(target, static_cast<LPCWSTR>(cut), LUM_MMS_VCARD_CHARS - 1);
  target[LUM_MMS_VCARD_CHARS - 1] = 0;
}

// An address part without the card's component separator and its encoded line break; removed
// until neither is left, so that taking one out cannot join the pieces of another.
CString addressPart(CString text) {
  for (;;) {
    // Both replacements can only shorten the text, so an unchanged length means that nothing was
    // found. "=0D;=0A" has 7 characters: the first pass takes out the semicolon and leaves
    // "=0D=0A", the second removes that, and the third finds nothing and returns the empty text.
    const int before = text.GetLength();
    text.Replace(TEXT("=0D=0A"), TEXT(""));
    text.Replace(TEXT(";"), TEXT(""));
    if (text.GetLength() == before) return text;
  }
}

// The same rule the store reads a card by: a BEGIN line, then an END line.
bool readableCard(const CString &path) {
  NEB_CVCardStore reader;
  if (reader.loadFromFile(LUM_CString(static_cast<LPCWSTR>(path))) != 0) return false;
  bool begun = false;
  LUM_CString line;
  while (reader.getNextLine(line)) {
    const CString text(line.wc_str());
    // The first END line settles the answer: it is true only if a BEGIN line came before it. A
    // file that runs out without an END line is refused.
    if (text.Left(5) == TEXT("BEGIN")) begun = true;
    else if (text.Left(3) == TEXT("END")) return begun;
  }
  return false;
}

// The dialog gives the name as typed with the type's extension added: the chosen name without
// that one extension is the title ("J. R. Smith.vcf" stays "J. R. Smith", "x.txt.vcf" is "x.txt").
CString typedTitle(const CString &chosen) {
  // The test is for more than 0, so a name whose only dot is its first character stays whole, as
  // does one without a dot, where ReverseFind gives -1.
  const int dot = chosen.ReverseFind(TEXT('.'));
  return dot > 0 ? chosen.Left(dot) : chosen;
}

void fileLabels(NEB_CFileDialog &dialog, bool save) {
  // Starting from the built-in set means that a label not replaced below keeps its built-in text.
  CFileDialogLabels labels = CFileDialogLabels::builtIn(save);
  labels.m_strFolder = LoadedString(save ? IDS_CE_SAVE_IN : IDS_CE_LOOK_IN);
  labels.m_strName = LoadedString(IDS_CE_FILE_NAME);
  labels.m_strType = LoadedString(IDS_CE_FILE_TYPE);
  labels.m_strOpen = LoadedString(save ? IDS_CE_FILE_OPEN : IDS_CE_FILE_ADD);
  labels.m_strOpenFolder = LoadedString(IDS_CE_FOLDER_OPEN);
  labels.m_strSave = LoadedString(IDS_CE_FILE_SAVE);
  labels.m_strCancel = LoadedString(IDS_CE_FILE_CANCEL);
  labels.m_strReplace = LoadedString(IDS_CE_FILE_REPLACE);
  labels.m_strNotFound = LoadedString(IDS_CE_FILE_NOT_FOUND);
  labels.m_strInvalidCaption = LoadedString(IDS_CE_INVALID_CHARACTERS_CAPTION);
  labels.m_strInvalidText = LoadedString(IDS_CE_INVALID_CHARACTERS);
  dialog.setLabels(labels);
}

} // namespace

CVCardUserInfo::CVCardUserInfo() : CCEScrollingPage(IDD_CE_VCARD_OPTIONS, IDS_CE_VCARD_PAGE) {}

CVCardUserInfo::~CVCardUserInfo() = default;

void CVCardUserInfo::setCard(const LUM_MMS_TVCardInfo &card) {
  m_strFullName = fieldText(card.wszFN);
  m_strEMail = fieldText(card.wszEMail);
  m_strTelephone = fieldText(card.wszTelWork);
  const WCHAR *address[] = {card.wszAdrWorkStreet, card.wszAdrWorkCity, card.wszAdrWorkProvince,
                            card.wszAdrWorkZip, card.wszAdrWorkCountry};
  // The order must match the indexes by which save() reads m_strDetails: Company, WebAddress,
  // JobTitle, Fax, Mobile. Otherwise values would change places between loading and saving. The
  // address table likewise has to keep the order of the one in save().
  const WCHAR *details[] = {card.wszOrg, card.wszUrlWork, card.wszTitle, card.wszTelFax, card.wszTelCell};
  // One loop serves both tables, which have five entries each, so FieldCount must not exceed five.
  for (int i = 0; i < CCEVCardFieldsDlg::FieldCount; ++i) {
    m_strAddress[i] = fieldText(address[i]);
    m_strDetails[i] = fieldText(details[i]);
  }
}

void CVCardUserInfo::loadFromStore() {
  char present = 0;
  // Without a service, a successful answer or a card, the fields keep what they hold.
  if (m_pMMS == nullptr || FAILED(m_pMMS->isVCardPresent(&present)) || present == 0) return;
  LUM_MMS_TVCardInfo card{};
  if (SUCCEEDED(m_pMMS->getMyVCardInfo(&card))) setCard(card);
}

void CVCardUserInfo::writeControls() {
  // The edits' length limits bind typing only, so longer stored text is cut here.
  SetDlgItemText(IDC_CE_VCARD_NAME, FirstCharacters(m_strFullName, kNameCharacters));
  SetDlgItemText(IDC_CE_VCARD_PHONE, FirstCharacters(m_strTelephone, kTelephoneCharacters));
  SetDlgItemText(IDC_CE_VCARD_EMAIL, FirstCharacters(m_strEMail, kEMailCharacters));
}

BOOL CVCardUserInfo::OnInitDialog() {
  CCEScrollingPage::OnInitDialog();
  SendDlgItemMessage(IDC_CE_VCARD_NAME, EM_LIMITTEXT, kNameCharacters, 0);
  SendDlgItemMessage(IDC_CE_VCARD_EMAIL, EM_LIMITTEXT, kEMailCharacters, 0);
  SendDlgItemMessage(IDC_CE_VCARD_PHONE, EM_LIMITTEXT, kTelephoneCharacters, 0);
  return TRUE;
}

BOOL CVCardUserInfo::OnSetActive() {
  loadFromStore();
  writeControls();
  // Cleared last, because setting an edit's text sends EN_CHANGE too: a stored number of 25
  // characters is shown cut to 20, differs from the field and would count as a user's edit.
  m_bCardChanged = FALSE;
  SipShowIM(SIPF_ON);
  return CCEScrollingPage::OnSetActive();
}

// Takes in the three edits only; address and details reach their fields when their dialogs are
// confirmed.
void CVCardUserInfo::readPage() {
  CString text;
  GetDlgItemText(IDC_CE_VCARD_NAME, text);
  m_strFullName = StripControlChars(FirstCharacters(text, kNameCharacters), FALSE);
  GetDlgItemText(IDC_CE_VCARD_PHONE, text);
  m_strTelephone = FirstCharacters(text, kTelephoneCharacters);
  GetDlgItemText(IDC_CE_VCARD_EMAIL, text);
  m_strEMail = FirstCharacters(text, kEMailCharacters);
}

bool CVCardUserInfo::save() {
  if (m_strFullName.IsEmpty()) {
    ShowMessageBox(this, LoadedString(IDS_CE_VCARD_NAME_REQUIRED), LoadedString(IDS_CE_REQUIRED_ENTRY),
                   MB_ICONASTERISK);
    return false;
  }
  // The card is built anew from zeroes, so a member not set below goes to the service empty.
  LUM_MMS_TVCardInfo card{};
  putField(card.wszFN, m_strFullName);
  putField(card.wszN, m_strFullName);
  putField(card.wszTitle, m_strDetails[CCEVCardDetailsDlg::JobTitle]);
  putField(card.wszOrg, m_strDetails[CCEVCardDetailsDlg::Company]);
  // Pointers to whole arrays keep the length in the type, which putField() needs for its array
  // reference; plain WCHAR pointers would not compile there.
  WCHAR(*address[])[LUM_MMS_VCARD_CHARS] = {&card.wszAdrWorkStreet, &card.wszAdrWorkCity, &card.wszAdrWorkProvince,
                                            &card.wszAdrWorkZip, &card.wszAdrWorkCountry};
  for (int i = 0; i < CCEVCardFieldsDlg::FieldCount; ++i) putField(*address[i], addressPart(m_strAddress[i]));
  putField(card.wszTelWork, m_strTelephone);
  putField(card.wszTelFax, m_strDetails[CCEVCardDetailsDlg::Fax]);
  putField(card.wszTelCell, m_strDetails[CCEVCardDetailsDlg::Mobile]);
  putField(card.wszEMail, m_strEMail);
  putField(card.wszUrlWork, m_strDetails[CCEVCardDetailsDlg::WebAddress]);
  // The flag falls only when the service accepted the card. The return value is false for an empty
  // name alone, so a failed call here does not hold the page.
  if (SUCCEEDED(m_pMMS->createMyVCard(&card))) m_bCardChanged = FALSE;
  return true;
}

BOOL CVCardUserInfo::OnKillActive() {
  readPage();
  // save() is reached only with a change and a service, so an empty name on an untouched page does
  // not stop the user from leaving. On a refusal the input panel stays up.
  if (m_bCardChanged && m_pMMS != nullptr && !save()) return FALSE;
  SipShowIM(SIPF_OFF);
  return CCEScrollingPage::OnKillActive();
}

void CVCardUserInfo::onEditChange(UINT id) {
  CString text;
  GetDlgItemText(id, text);
  const CString &stored =
      id == IDC_CE_VCARD_EMAIL ? m_strEMail : id == IDC_CE_VCARD_PHONE ? m_strTelephone : m_strFullName;
  // The flag is only ever raised here, so text typed and then undone still counts as a change.
  if (text != stored) m_bCardChanged = TRUE;
}

void CVCardUserInfo::editAddress() {
  CCEVCardAddressDlg dialog(m_strAddress, this);
  // 1 is IDOK; any other result leaves the fields and the flag untouched.
  if (dialog.DoModal() != 1) return;
  for (int i = 0; i < CCEVCardFieldsDlg::FieldCount; ++i) m_strAddress[i] = dialog.m_strFields[i];
  m_bCardChanged = TRUE;
}

void CVCardUserInfo::editDetails() {
  CCEVCardDetailsDlg dialog(m_strDetails, this);
  if (dialog.DoModal() != 1) return;
  for (int i = 0; i < CCEVCardFieldsDlg::FieldCount; ++i) m_strDetails[i] = dialog.m_strFields[i];
  m_bCardChanged = TRUE;
}

// The service copies the card to a new file beside the target, which then replaces the target in
// one step: a failed copy leaves an existing file as it was.
bool CVCardUserInfo::exportTo(const CString &target) {
  std::string partialPath;
  const int fd = gui::makeFileBeside(win32::toUtf8(target.str()), partialPath);
  // No partial file has to be removed on this path. Otherwise the descriptor is closed straight
  // away, since the service is given the file by its path.
  if (fd < 0) return false;
  ::close(fd);
  const CString partial(win32::toUtf16(partialPath).c_str());
  // the service answers S_OK also without a card: a copy left empty is no card
  struct stat copied {};
  // The order of the tests matters: the rename runs only after the copy succeeded and proved not
  // empty. If any step fails, control falls through to the unlink, so the partial file is not left
  // behind.
  if (SUCCEEDED(m_pMMS->exportVCard(const_cast<LPWSTR>(static_cast<LPCWSTR>(partial)))) &&
      ::stat(partialPath.c_str(), &copied) == 0 && copied.st_size > 0 &&
      std::rename(partialPath.c_str(), win32::toUtf8(target.str()).c_str()) == 0)
    return true;
  ::unlink(partialPath.c_str());
  return false;
}

// The dialog asked about the path it chose; a name typed in quotes keeps its own extension, so
// the file written can be another one, which is asked about here.
bool CVCardUserInfo::mayReplace(const CString &target, const CString &chosen) {
  struct stat written {}, asked {};
  // If stat fails, no file was found at the target, so there is nothing to ask about.
  if (::stat(win32::toUtf8(target.str()).c_str(), &written) != 0) return true;
  // Device and inode together identify a file however its path is spelled; if both match, the
  // dialog has already asked about this one. A chosen "card.txt" has the title "card", so the
  // target built from it can be a different file.
  if (::stat(win32::toUtf8(chosen.str()).c_str(), &asked) == 0 && asked.st_dev == written.st_dev &&
      asked.st_ino == written.st_ino)
    return true;
  // Without a slash ReverseFind gives -1, and Mid(0) then shows the whole text.
  const int slash = target.ReverseFind(TEXT('/'));
  return ShowMessageBox(this, LoadedString(IDS_CE_FILE_REPLACE), target.Mid(slash + 1),
                        MB_ICONQUESTION | MB_YESNO) == IDYES;
}

void CVCardUserInfo::exportCard() {
  CFileDialogRequest request;
  request.m_nMode = CFileDialogRequest::modeSave;
  request.m_bAskReplace = TRUE;
  request.m_bAnywhere = TRUE;
  request.m_strTitle = LoadedString(IDS_CE_VCARD_EXPORT_TITLE);
  request.m_strFilter = LoadedString(IDS_CE_VCARD_FILTER);
  request.m_strFileName = StripFileNameChars(m_strFullName) + LoadedString(IDS_CE_VCARD_EXTENSION);
  NEB_CFileDialog dialog(request, this);
  fileLabels(dialog, true);
  if (dialog.DoModal() != IDOK || dialog.getFileCount() < 1 || m_pMMS == nullptr) return;
  const CString target = dialog.getFolderPath() + TEXT("/") + typedTitle(dialog.getFileName(0)) +
                         LoadedString(IDS_CE_VCARD_EXTENSION);
  // Asked before the page is read and saved, so a No leaves the stored card as it was.
  if (!mayReplace(target, dialog.getPathName(0))) return;
  // The service is given only a path and exports its own stored card, so pending edits have to be
  // saved first or the file would lack them. An empty name ends the export here, after save() has
  // shown its message.
  readPage();
  if (m_bCardChanged && !save()) return;
  if (!exportTo(target))
    ShowMessageBox(this, FormattedString(IDS_CE_VCARD_EXPORT_FAILED, target), LoadedString(IDS_CE_VCARD_CAPTION),
                   MB_ICONEXCLAMATION);
}

void CVCardUserInfo::importCard() {
  CFileDialogRequest request;
  request.m_bAnywhere = TRUE;
  request.m_strFilter = LoadedString(IDS_CE_VCARD_FILTER);
  request.m_strTitle = LoadedString(IDS_CE_IMPORT_VCARD_TITLE);
  NEB_CFileDialog dialog(request, this);
  fileLabels(dialog, false);
  if (dialog.DoModal() != IDOK || dialog.getFileCount() < 1) return;
  const CString path = dialog.getPathName(0);
  // the extension is compared exactly, and a card the store could not read is not taken in
  if (dialog.getFileExt(0) != TEXT("vcf") || !readableCard(path) || m_pMMS == nullptr ||
      FAILED(m_pMMS->importVCard(const_cast<LPWSTR>(static_cast<LPCWSTR>(path))))) {
    // The conditions are tried from left to right, so importVCard() is reached only with the right
    // extension, a readable card and a service. Whichever one fails, the user sees the same
    // message and the page's fields stay unchanged.
    ShowMessageBox(this, LoadedString(IDS_CE_VCARD_INVALID), LoadedString(IDS_CE_VCARD_CAPTION), MB_ICONEXCLAMATION);
    return;
  }
  // The imported card replaces what the page was showing, including edits not yet saved.
  loadFromStore();
  writeControls();
}

BOOL CVCardUserInfo::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == EN_CHANGE && (id == IDC_CE_VCARD_NAME || id == IDC_CE_VCARD_EMAIL || id == IDC_CE_VCARD_PHONE)) {
    onEditChange(id);
    return TRUE;
  }
  // The ids below are matched for clicks only, so another notification from the same button cannot
  // open a dialog.
  if (HIWORD(wParam) != BN_CLICKED) return CCEScrollingPage::OnCommand(wParam, lParam);
  switch (id) {
  case IDC_CE_VCARD_ADDRESS: editAddress(); return TRUE;
  case IDC_CE_VCARD_DETAILS: editDetails(); return TRUE;
  case IDC_CE_VCARD_EXPORT: exportCard(); return TRUE;
  case IDC_CE_VCARD_IMPORT: importCard(); return TRUE;
  default: return CCEScrollingPage::OnCommand(wParam, lParam);
  }
}
