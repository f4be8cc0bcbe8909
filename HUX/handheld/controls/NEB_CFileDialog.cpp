// NEB_CFileDialog: its life as a modal dialog, the OK checks and what it hands back.
#include "NEB_CFileDialog.h"

#include "CEResource.h"
#include "CEShellCalls.h"
#include "NEB_CMessageBox.h"

namespace {
// Runs a modal file dialog from its construction to the paths it hands back. The constructor
// prepares the template, OnInitDialog creates the controls and enters a starting folder, and OnOK
// turns the name field into full paths in m_chosen. enterFolder checks and reads a folder before
// it changes m_strFolder and m_strWorkingFolder, so a refused folder leaves the dialog as it was.
// OnDestroy removes the controls but leaves m_chosen, which is how the getters can answer after
// DoModal returns.
const TCHAR kForbidden[] = TEXT("\\/:*?<>|");
const TCHAR kQuote = TEXT('"');
// 0x0136 - 0x0132 = 4.
const UINT kDialogColour = WM_CTLCOLORDLG - WM_CTLCOLORMSGBOX; // the kind OnCtlColor gets for it

// "/docs/a.txt" gives "a.txt"; text without the separator comes back whole.
CString afterLast(const CString &text, TCHAR separator) {
  const int at = text.ReverseFind(separator);
  return at < 0 ? text : text.Mid(at + 1);
}
} // namespace

BEGIN_MESSAGE_MAP(NEB_CFileDialog, CDialog)
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_BN_CLICKED(1001, &NEB_CFileDialog::OnLookIn)
ON_BN_CLICKED(1002, &NEB_CFileDialog::OnUp)
ON_BN_CLICKED(1003, &NEB_CFileDialog::OnRootButton)
ON_EN_CHANGE(1006, &NEB_CFileDialog::OnNameChange)
ON_CBN_SELCHANGE(1008, &NEB_CFileDialog::OnTypeChange)
END_MESSAGE_MAP()

NEB_CFileDialog::NEB_CFileDialog(const CFileDialogRequest &request, CWnd *parent)
    : m_brBackground(RGB(192, 192, 192)), m_request(request),
      m_labels(CFileDialogLabels::builtIn(request.isSave())) {
  // Saving takes a single name. Clearing the flag here also keeps the list single-select and makes
  // the double quote a forbidden character.
  if (m_request.isSave()) m_request.m_bMultiple = FALSE;
  ::GetObject(GetStockObject(SYSTEM_FONT), sizeof m_logFont, &m_logFont);
  m_logFont.lfHeight = 13;
  const CString face = TEXT("Tahoma");
  // Runs one step past the text so that the closing zero is copied too: for the six letters of
  // "Tahoma", index 6 receives 0 and cuts off the rest of the system font's name.
  for (int i = 0; i <= face.GetLength() && i < LF_FACESIZE; ++i)
    m_logFont.lfFaceName[i] = i < face.GetLength() ? face.GetAt(i) : 0;
  m_font.CreateFontIndirect(&m_logFont);
  m_nDirBrowseCancel = RegisterWindowMessage(TEXT("WM_DIRBROWSE_CANCEL"));
  buildTemplate();
  // The dialog is created from these bytes later, in DoModal, so they are kept in a member and not
  // in a local buffer.
  InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATE>(m_template.data()), parent);
}

NEB_CFileDialog::~NEB_CFileDialog() {
  // the shell's image list is only borrowed
  m_systemImages.Detach();
  // OnDestroy sets the handle to nullptr after freeing it, so the icon is not destroyed twice.
  if (m_hUpIcon) DestroyIcon(m_hUpIcon);
}

void NEB_CFileDialog::setLabels(const CFileDialogLabels &labels) {
  // Controls take their captions from m_labels when they are created; a later change would make
  // the widths measured in layout disagree with the captions shown.
  if (!m_hWnd) m_labels = labels;
}

INT_PTR NEB_CFileDialog::DoModal() {
  // Sampled before the window exists, because OnInitDialog may raise the panel. OnDestroy uses the
  // answer to decide whether to lower it again.
  m_bSipWasUp = ceshell::sipIsUp() ? TRUE : FALSE;
  return CDialog::DoModal();
}

void NEB_CFileDialog::close() {
  if (m_hWnd) EndDialog(NEB_FD_CLOSED);
}

void NEB_CFileDialog::cancel() {
  if (m_hWnd) OnCancel();
}

void NEB_CFileDialog::DoDataExchange(CDataExchange *) {}

BOOL NEB_CFileDialog::OnInitDialog() {
  m_bClosing = FALSE;
  ceshell::sipPreference(m_hWnd, m_request.isSave() ? SIP_UP : SIP_UNCHANGED);
  // This can size the dialog before its controls exist; the check of the list's window in OnSize
  // covers that.
  ceshell::initDialog(m_hWnd, SHIDIF_SIZEDLG);
  ceshell::windowSetup(m_hWnd);
  ::SetForegroundWindow(m_hWnd);
  ::ReleaseCapture();
  // Also creates the controls, so layout and every use of the type box or name field must come
  // after it.
  attachSystemImageList();
  layout();
  m_filter.parse(m_request.m_strFilter);
  for (int i = 0; i < m_filter.count(); ++i) m_typeBox.AddString(m_filter.entry(i).description);
  if (m_filter.count() < 2) m_typeBox.EnableWindow(FALSE);
  // An index outside the filter's entries leaves the type box without a selection.
  if (m_request.m_nFilterIndex >= 0 && m_request.m_nFilterIndex < m_filter.count())
    m_typeBox.SetCurSel(m_request.m_nFilterIndex);
  // Must be set before the first enterFolder, since isAllowed compares against it.
  m_strDocuments = cefolders::documentsFolder();
  // The requested folder is tried first, then the documents folder, both without a message box.
  if (!enterFolder(m_request.m_strFolder, false) && !enterFolder(m_strDocuments, false)) {
    // names still go to the documents folder, never to a relative path
    m_strFolder = m_strDocuments;
    m_strWorkingFolder = cefolders::working(m_strDocuments);
    showFolderButton();
  }
  if (!m_request.m_strFileName.IsEmpty()) {
    // SetWindowText makes the edit control send EN_CHANGE, which arrives at OnNameChange; the
    // guard is non-zero while the preset name goes in.
    m_nUpdateGuard = 2;
    // The extension is kept apart from the name: for "report.txt" the field shows "report", and
    // collectNames appends the extension again on OK.
    m_strDefaultExt = getExtension(m_request.m_strFileName);
    const CString name = m_request.m_strFileName;
    m_nameEdit.SetWindowText(m_strDefaultExt.IsEmpty() ? name : name.Left(name.ReverseFind(TEXT('.'))));
    m_nameEdit.SendMessage(EM_SETSEL, 0, -1);
    m_nameEdit.SendMessage(EM_SCROLLCARET, 0, 0);
    enableOk(true);
    m_nUpdateGuard = 0;
  }
  SendMessage(WM_NEXTDLGCTL, WPARAM(m_nameEdit.m_hWnd), TRUE);
  // FALSE because the focus was set just above; TRUE would let the dialog manager move it to a
  // control of its own choice.
  return FALSE;
}

bool NEB_CFileDialog::isAllowed(const CString &folder) const {
  return cefolders::isAllowed(folder, m_strDocuments, m_request.m_bAnywhere != FALSE);
}

void NEB_CFileDialog::OnOK() {
  // A selected folder takes precedence over the typed name, so OK or a double tap on it browses
  // instead of closing the dialog.
  if (openSelectedFolder()) return;
  CString typed;
  m_nameEdit.GetWindowText(typed);
  CString forbidden;
  if (hasForbiddenCharacter(typed, forbidden)) return refuseName(forbidden);
  CStringArray names;
  // forbidden was filled by the check above even though the name passed, so the box for "." or
  // ".." has its list of characters too.
  if (!collectNames(typed, names)) return refuseName(forbidden);
  // A blank field, or quotes with no name between them, leaves the dialog open without a message.
  if (names.GetSize() == 0) return;
  m_chosen.RemoveAll();
  for (INT_PTR i = 0; i < names.GetSize(); ++i) m_chosen.Add(m_strWorkingFolder + names[i]);
  // checkChosen reads the full paths from m_chosen, so they are stored first and removed again on
  // refusal; getFileCount then stays 0 unless OK succeeds.
  if (!checkChosen()) {
    m_chosen.RemoveAll();
    return;
  }
  EndDialog(IDOK);
}

bool NEB_CFileDialog::openSelectedFolder() {
  const cefolders::Entry *entry = entryOf(m_list.getNextItem(-1, NEB_LCIS_SELECTED));
  if (!entry || !entry->folder) return false;
  enterFolder(m_strWorkingFolder + entry->name, true);
  // True even when the folder could not be entered: enterFolder has already told the user, and
  // OnOK must not go on to take the name field as a file.
  return true;
}

// forbidden receives the set the name is checked against, for the box.
bool NEB_CFileDialog::hasForbiddenCharacter(const CString &name, CString &forbidden) const {
  forbidden = kForbidden;
  // With several files allowed, the double quote separates names and so must pass.
  if (!m_request.m_bMultiple) forbidden += kQuote;
  return name.FindOneOf(forbidden) >= 0;
}

// The names typed: one, or several in double quotes. FALSE for "." or "..", which would name
// the folder itself or the one above it rather than a file in it.
bool NEB_CFileDialog::collectNames(const CString &typed, CStringArray &names) const {
  CString text = typed;
  text.TrimLeft(TEXT(" "));
  text.TrimRight(TEXT(" "));
  if (text.IsEmpty()) return true;
  auto refused = [](const CString &name) { return name == TEXT(".") || name == TEXT(".."); };
  if (text.GetAt(0) != kQuote) {
    if (refused(text)) return false;
    // With the default extension "txt", "notes" becomes "notes.txt". Quoted names below get no
    // extension added.
    names.Add(m_strDefaultExt.IsEmpty() ? text : text + TEXT(".") + m_strDefaultExt);
    return true;
  }
  // For "a.txt" "b.txt" in quotes, the first pair is at 0 and 6 and gives the five characters from
  // 1; the search resumes at 7, finds the next pair at 8 and 14 and gives the five from 9. Spaces
  // between pairs are skipped, those inside a pair are kept.
  for (int open = text.Find(kQuote); open >= 0;) {
    const int end = text.Find(kQuote, open + 1);
    if (end < 0) break; // an unclosed last name is dropped
    const CString name = text.Mid(open + 1, end - open - 1);
    // One refused name rejects the whole input; names already added are discarded by OnOK.
    if (refused(name)) return false;
    if (!name.IsEmpty()) names.Add(name);
    open = text.Find(kQuote, end + 1);
  }
  return true;
}

void NEB_CFileDialog::refuseName(const CString &forbidden) {
  CString text;
  text.Format(m_labels.m_strInvalidText, static_cast<LPCTSTR>(forbidden));
  ShowMessageBox(this, text, m_labels.m_strInvalidCaption, MB_ICONEXCLAMATION | MB_OK);
}

// Open mode: every file must exist. Save mode: ask before replacing, when the caller wants it.
bool NEB_CFileDialog::checkChosen() {
  // Stops at the first file that fails, so at most one box about a missing file appears for each
  // OK.
  for (INT_PTR i = 0; i < m_chosen.GetSize(); ++i) {
    const bool exists = cefolders::exists(m_chosen[i]);
    const CString name = afterLast(m_chosen[i], TEXT('/'));
    if (!m_request.isSave() && !exists) {
      ShowMessageBox(this, m_labels.m_strNotFound, name, MB_ICONEXCLAMATION | MB_OK);
      return false;
    }
    if (m_request.isSave() && m_request.m_bAskReplace && exists &&
        ShowMessageBox(this, m_labels.m_strReplace, name, MB_ICONQUESTION | MB_YESNO) == IDNO)
      return false;
  }
  return true;
}

// A folder the dialog may not show or cannot read is not entered: with tell set a box names it,
// and the dialog stays where it was.
bool NEB_CFileDialog::enterFolder(const CString &folder, bool tell) {
  // Read into a local list, so that a failure halfway leaves the shown entries untouched.
  std::vector<cefolders::Entry> entries;
  const CString plain = cefolders::normalised(folder);
  if (!isAllowed(plain) || !cefolders::read(plain, entries)) {
    if (tell) {
      CString text;
      text.LoadString(IDS_CE_FOLDER_UNREADABLE);
      ShowMessageBox(this, text, afterLast(plain, TEXT('/')), MB_ICONEXCLAMATION | MB_OK);
    }
    return false;
  }
  m_strFolder = plain;
  // The form with the trailing '/' is what OnOK and openSelectedFolder put names behind.
  m_strWorkingFolder = cefolders::working(plain);
  fillList(entries);
  return true;
}

void NEB_CFileDialog::OnUp() {
  const CString parent = cefolders::parentOf(m_strFolder);
  // At "/" there is no parent and nothing happens. Above the documents folder isAllowed refuses
  // unless m_bAnywhere is set, and the user gets the box.
  if (!parent.IsEmpty()) enterFolder(parent, true);
}

void NEB_CFileDialog::OnRootButton() {}

void NEB_CFileDialog::OnLButtonDown(UINT, CPoint) { Default(); }

void NEB_CFileDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // Size messages can arrive before createControls has run, when there is nothing to place.
  if (m_list.m_hWnd) layout();
}

BOOL NEB_CFileDialog::OnEraseBkgnd(CDC *dc) {
  RECT client;
  GetClientRect(&client);
  ::FillRect(dc->GetSafeHdc(), &client, m_brBackground);
  // Tells Windows that the background is done, so it does not erase it again.
  return TRUE;
}

// Labels sit on the grey, and the buttons that ask for their background get it; the edit and
// the type box keep their own colours.
HBRUSH NEB_CFileDialog::OnCtlColor(CDC *dc, CWnd *, UINT kind) {
  if (kind == kDialogColour) return m_brBackground;
  if (kind != CTLCOLOR_STATIC) return HBRUSH(Default());
  ::SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
  return m_brBackground;
}

BOOL NEB_CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *hdr = reinterpret_cast<const NMHDR *>(lParam);
  // The drop-down exists only while open, so its pointer is tested before its window is compared.
  if (m_pDropDown && hdr->hwndFrom == m_pDropDown->m_hWnd) {
    *result = onDropDownNotify(*hdr);
    return TRUE;
  }
  if (hdr->hwndFrom == m_list.m_hWnd) {
    // A double tap goes through OnOK and so gets the same folder handling and name checks as the
    // button.
    if (hdr->code == NEB_LCN_SELCHANGED) onSelectionChanged(*reinterpret_cast<const NEB_NMLCSELCHANGED *>(hdr));
    else if (hdr->code == UINT(NM_DBLCLK)) OnOK();
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

// The input panel rising or falling while the dialog is open: the dialog takes the screen less
// the task bar and the panel again, so that the name row and the buttons stay above the panel.
LRESULT NEB_CFileDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The second test matters if registration failed: the id is then 0, which would match WM_NULL.
  if (message == m_nDirBrowseCancel && m_nDirBrowseCancel) onDirBrowseCancel();
  if (message == WM_SETTINGCHANGE && wParam == SPI_SETSIPINFO && !m_bClosing) {
    ceshell::initDialog(m_hWnd, SHIDIF_SIZEDLG);
    // The shell's resize runs layout through OnSize, so the button may have moved and the
    // drop-down has to follow it.
    if (m_pDropDown) placeDropDown();
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

void NEB_CFileDialog::OnDestroy() {
  // Set first, because lowering the panel below can send WM_SETTINGCHANGE, and DefWindowProc must
  // not resize a dialog that is going away.
  m_bClosing = TRUE;
  closeDropDown();
  clearList();
  m_filter.clear();
  // The panel is lowered only if it was down before DoModal; otherwise it is left to the owner's
  // window.
  if (!m_bSipWasUp) ceshell::sipPreference(m_hWnd, SIP_FORCEDOWN);
  // The casts give the braced list one element type, which the loop needs to deduce it.
  for (CWnd *control : {static_cast<CWnd *>(&m_folderLabel), static_cast<CWnd *>(&m_btnLookIn),
                        static_cast<CWnd *>(&m_btnUp), static_cast<CWnd *>(&m_btnRoot), static_cast<CWnd *>(&m_list),
                        static_cast<CWnd *>(&m_nameLabel), static_cast<CWnd *>(&m_nameEdit),
                        static_cast<CWnd *>(&m_typeLabel), static_cast<CWnd *>(&m_typeBox),
                        static_cast<CWnd *>(&m_btnOk), static_cast<CWnd *>(&m_btnCancel)})
    if (control->m_hWnd) control->DestroyWindow();
  // The icon and the image list are let go after the controls that draw with them.
  if (m_hUpIcon) DestroyIcon(m_hUpIcon);
  m_hUpIcon = nullptr;
  m_systemImages.Detach();
  CDialog::OnDestroy();
}

CString NEB_CFileDialog::getPathName(int index) const {
  // An index out of range gives an empty string, and the name and title getters built on this one
  // then return empty as well.
  return index >= 0 && index < getFileCount() ? m_chosen[index] : CString();
}

CString NEB_CFileDialog::getFileName(int index) const { return afterLast(getPathName(index), TEXT('/')); }

CString NEB_CFileDialog::getFileTitle(int index) const {
  const CString name = getFileName(index);
  const int dot = name.ReverseFind(TEXT('.'));
  // Only the last extension is removed: "a.tar.gz" gives "a.tar".
  return dot < 0 ? name : name.Left(dot);
}

CString NEB_CFileDialog::getFileExt(int index) const { return getExtension(getFileName(index)); }

CString NEB_CFileDialog::getExtension(const CString &path) { return CEFileFilter::extensionOf(path); }
