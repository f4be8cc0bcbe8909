/*
 * Edits a timeout, a log size, a compression flag and a root folder that the service keeps.
 * OnInitDialog loads them into the members and the controls; the change handlers and OnBrowse mark
 * the page modified. OnApply checks folder, timeout and log size in that order and writes to the
 * service after the last check, so a refusal leaves the stored values alone. A folder made on the
 * way stays on disk even when a later check refuses.
 */
#include "ppNORSOptions.h"

#include "CGSI.h"
#include "GUIUtil.h"
#include "GSI_Text.h"
#include "LUM_CApp.h"
#include "ppFTSOptions.h"
#include "ppOptionsCommon.h"

#include <string>
#include <sys/stat.h>

BEGIN_MESSAGE_MAP(CppNORSOptions, CPropertyPage)
ON_BN_CLICKED(ID_BROWSE, &CppNORSOptions::OnBrowse)
ON_BN_CLICKED(ID_COMPRESSION, &CppNORSOptions::OnChanged)
ON_EN_CHANGE(ID_TIMEOUT, &CppNORSOptions::OnChanged)
ON_EN_CHANGE(ID_LOG_SIZE, &CppNORSOptions::OnChanged)
END_MESSAGE_MAP()

namespace {
// Kilobytes, both ends allowed; the same constants feed the check in OnApply and the refusal's
// text, so the two cannot drift apart.
const int kLowestLogSize = 10, kHighestLogSize = 1000;

// False for a path that does not exist and also for one that names a plain file; stat follows
// links, so a link to a folder passes.
bool isFolder(const CString &path) {
  struct stat info {};
  return ::stat(static_cast<LPCTSTR>(path), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

CppNORSOptions::CppNORSOptions(CGSI *gsi, CUIScheme *scheme) : CPropertyPage(IDD), m_pGSI(gsi), m_pScheme(scheme) {}
CppNORSOptions::~CppNORSOptions() = default;

void CppNORSOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_TIMEOUT, m_cTimeout);
  DDX_Control(dx, ID_LOG_SIZE, m_cLogSize);
  DDX_Control(dx, ID_FOLDER, m_cFolder);
  DDX_Text(dx, ID_TIMEOUT, m_strTimeout);
  // DDV_MaxChars acts on the control exchanged just before it, so it must directly follow that
  // field's DDX_Text. Three characters hold the highest timeout, 300; four below hold the highest
  // log size, 1000.
  DDV_MaxChars(dx, m_strTimeout, 3);
  DDX_Text(dx, ID_LOG_SIZE, m_strLogSize);
  DDV_MaxChars(dx, m_strLogSize, 4);
  DDX_Text(dx, ID_FOLDER, m_strFolder);
  DDX_Check(dx, ID_COMPRESSION, m_compression);
}

BOOL CppNORSOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  options::sendFontToChildren(this, m_pScheme);
  UpdateData(TRUE);
  if (m_pGSI != nullptr) {
    char compression = 0;
    int timeout = 0, logSize = 0;
    m_pGSI->getNORSOptions(compression, timeout, logSize);
    m_compression = compression == 1 ? 1 : 0;
    m_strTimeout.Format(TEXT("%d"), timeout);
    m_strLogSize.Format(TEXT("%d"), logSize);
    m_pGSI->getNotesIdFile(m_strFolder);
  }
  UpdateData(FALSE);
  // Last, because UpdateData(FALSE) fills edit fields whose EN_CHANGE handler marks the page
  // modified.
  SetModified(FALSE);
  return TRUE;
}

void CppNORSOptions::OnChanged() { SetModified(TRUE); }

void CppNORSOptions::OnBrowse() {
  CString chosen;
  if (!browseForFolder(GetSafeHwnd(), options::loadText(IDS_BROWSE_TITLE), m_strFolder, chosen))
    return;
  // Reads the controls before the member is replaced: the other fields' unsaved edits survive the
  // write back, and the chosen folder is not overwritten by the old text.
  UpdateData(TRUE);
  m_strFolder = chosen;
  UpdateData(FALSE);
  // The message map has no entry for the folder field, so the change is reported here.
  SetModified(TRUE);
}

BOOL CppNORSOptions::refuse(const CString &text, const CString &caption, int control, UINT icon) {
  return options::refuseValue(this, text, caption, control, icon);
}

// Fills the numbered inserts of the loaded text. With the unit "KB", "%1!d! %2!s! to %3!d! %4!s!"
// becomes "10 KB to 1000 KB".
CString CppNORSOptions::logSizeRangeText() const {
  std::string text = static_cast<LPCTSTR>(options::loadText(IDS_LOG_SIZE_RANGE));
  const std::string unit = static_cast<LPCTSTR>(options::loadText(IDS_UNIT_KILOBYTES));
  const std::pair<const char *, std::string> inserts[] = {
      {"%1!d!", std::to_string(kLowestLogSize)}, {"%2!s!", unit}, {"%3!d!", std::to_string(kHighestLogSize)},
      {"%4!s!", unit}};
  for (const auto &insert : inserts) {
    // Each insert is sought by its own number, so a translation may order them freely; one that
    // the text lacks is skipped. The 5 in the replacement is the length of a mark such as "%1!d!".
    const size_t at = text.find(insert.first);
    if (at != std::string::npos)
      text.replace(at, 5, insert.second);
  }
  return CString(text.c_str());
}

// The refusal without a box: the page made current, the focus on the folder.
BOOL CppNORSOptions::focusFolder() {
  CWnd *parent = GetParent();
  if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CPropertySheet)))
    static_cast<CPropertySheet *>(parent)->SetActivePage(this);
  SendMessage(WM_NEXTDLGCTL, WPARAM(m_cFolder.GetSafeHwnd()), TRUE);
  return FALSE;
}

// The root folder must be given, fit the service and exist (made on request); "No" to making it
// puts the stored one back.
BOOL CppNORSOptions::checkFolder() {
  const CString caption = options::loadText(IDS_FOLDER_CAPTION);
  if (m_strFolder.IsEmpty())
    return refuse(options::loadText(CppFTSOptions::IDS_FOLDER_EMPTY), caption, ID_FOLDER);
  // the limit counts characters (as the service stores them), not the bytes of their UTF-8
  if (GSI_wide(m_strFolder).size() > size_t(kMaxFolderChars))
    return refuse(options::loadText(CppFTSOptions::IDS_FOLDER_TOO_LONG), caption, ID_FOLDER);
  if (isFolder(m_strFolder))
    return TRUE;
  if (MessageBox(options::loadText(CppFTSOptions::IDS_FOLDER_MISSING),
                 options::loadText(CppFTSOptions::IDS_FOLDER_MISSING_CAPTION), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    if (m_pGSI != nullptr) {
      // Saves the other fields' edits first, as UpdateData(FALSE) writes back the whole page and
      // not just the folder.
      UpdateData(TRUE);
      m_pGSI->getNotesIdFile(m_strFolder);
      UpdateData(FALSE);
    }
    return focusFolder();
  }
  if (ensureFolderExists(m_strFolder))
    return TRUE;
  // This one refusal carries the application's name as its caption and no icon.
  LUM_CString application;
  LUM_CApp::getInstance()->getAppName(application);
  return refuse(options::loadText(CppFTSOptions::IDS_FOLDER_UNCREATABLE), static_cast<const TCHAR *>(application),
                ID_FOLDER, 0);
}

BOOL CppNORSOptions::OnApply() {
  UpdateData(TRUE);
  if (!checkFolder())
    return FALSE;
  const int timeout = options::decimalValue(m_strTimeout);
  if (!options::checkTimeout(this, timeout, 5, 300, options::IDS_UNIT_SECONDS, ID_TIMEOUT))
    return FALSE;
  const int logSize = options::decimalValue(m_strLogSize);
  // 10 and 1000 pass, 9 and 1001 are refused; text without leading digits reads as 0 and is
  // refused too.
  if (logSize < kLowestLogSize || logSize > kHighestLogSize)
    return refuse(logSizeRangeText(), options::loadText(IDS_LOG_SIZE_CAPTION), ID_LOG_SIZE);
  if (m_pGSI != nullptr) {
    m_pGSI->setNORSOptions(m_compression, timeout, logSize);
    m_pGSI->setNotesIdFile(m_strFolder);
  }
  return TRUE;
}
