// The handheld client's UI context.
#include "CCEUIContext.h"

#include "CEResource.h"
#include "LUM_CApp.h"
#include "shellapi.h"
#include "wince.h"
#include "win32_registry.h"

#include <algorithm>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

using tstring = std::basic_string<TCHAR>;

// The buffer starts zeroed, so a failed call gives an empty string. TRUE asks the shell to create
// the folder when it is missing.
CString documentsFolder() {
  TCHAR path[MAX_PATH] = {};
  SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, TRUE);
  return CString(path);
}

// The emptiness test comes first because the last index of an empty string would be -1. An empty
// folder gives "/".
CString withSlash(const CString &folder) {
  return !folder.IsEmpty() && folder[folder.GetLength() - 1] == TEXT('/') ? folder : folder + TEXT("/");
}

// A static inside a function, returned by reference, so that the setter can assign to it and it
// exists before its first use.
CString &programFolderForTests() {
  static CString folder;
  return folder;
}

// The test folder wins whenever it is set; setting an empty one goes back to the application's
// path. Without an application object the result is empty.
CString programFolder() {
  if (!programFolderForTests().IsEmpty()) return programFolderForTests();
  LUM_CString folder;
  if (LUM_CApp *app = LUM_CApp::getInstance()) app->getAppPath(folder, false);
  return CString(static_cast<const TCHAR *>(folder));
}

// True for a folder as well as a file. The getters answer an empty path when they find nothing,
// and that counts as not installed.
bool fileExists(const CString &path) {
  return !path.IsEmpty() && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Loaded without LR_SHARED, so each handle belongs to the caller, who has to destroy it.
HICON loadIcon(UINT id, int size) {
  return HICON(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_ICON, size, size, 0));
}

// A list with a mask, growing by its icon count, filled with the icons in order.
std::unique_ptr<CImageList> makeImageList(int size, std::initializer_list<UINT> icons) {
  auto list = std::make_unique<CImageList>();
  if (!list->Create(size, size, ILC_COLOR32 | ILC_MASK, 0, int(icons.size()))) return nullptr;
  // An image's index is its position in this sequence, and other code refers to images by that
  // index, so new icons belong at the end.
  for (UINT id : icons) {
    HICON icon = loadIcon(id, size);
    list->Add(icon);
    // The image list keeps its own copy of the picture, so the loaded icon is released at once.
    if (icon) DestroyIcon(icon);
  }
  return list;
}

// A positive height is the cell height, with internal leading, not the character height. The
// zeroed fields leave width, angles and quality to the font mapper's defaults.
HFONT contextFont(int height, int weight, BYTE underline, BYTE italic) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfUnderline = underline;
  lf.lfItalic = italic;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpy(lf.lfFaceName, TEXT("Tahoma"));
  return CreateFontIndirect(&lf);
}

// Takes the handle by reference and clears it, so that a second release finds null and does
// nothing.
void destroyMenu(HMENU &menu) {
  if (menu) DestroyMenu(menu);
  menu = nullptr;
}

void destroyIcon(HICON &icon) {
  if (icon) DestroyIcon(icon);
  icon = nullptr;
}

} // namespace

CCEUIContext::CCEUIContext() {
  m_strLastFolder = documentsFolder();
  m_strLastCertificateFolder = m_strLastFolder;
}

// The frame has normally released the resources already; the repeated call finds empty pointers
// and null handles. The icons are not part of releaseResources and live until the context itself
// goes.
CCEUIContext::~CCEUIContext() {
  releaseResources();
  for (HICON *icon : {&m_hIconLarge, &m_hIconSmall, &m_hIconActivity1, &m_hIconActivity2, &m_hIconActivity3,
                      &m_hIconLarge2})
    destroyIcon(*icon);
}

CCEUIContext &CCEUIContext::instance() {
  static CCEUIContext context;
  return context;
}

// Meant for one call: the icon, font and menu handles are overwritten without releasing earlier
// ones. Without an application object the preference sections are opened under an empty
// application name, and without a brand library the list band stays empty.
void CCEUIContext::loadResources(CWnd *frame, CSchemeDLL *brand) {
  m_pFrame = frame;
  TCHAR program[512] = {};
  GetModuleFileName(nullptr, program, 512);
  // Quoted so that a path with spaces stays one argument in a command line. attachSystemImageList
  // asks for the path again because it needs it unquoted.
  m_strQuotedAppPath = CString(TEXT("\"")) + program + TEXT("\"");
  LUM_CString application;
  if (LUM_CApp *app = LUM_CApp::getInstance()) app->getAppNameAndInstance(application);
  m_pPrefGeneral = std::make_unique<LUM_CPreferences>(application, TEXT("General"), TEXT(""));
  m_pPrefCHS = std::make_unique<LUM_CPreferences>(application, TEXT("CHS"), TEXT(""));
  m_pPrefSecurity = std::make_unique<LUM_CPreferences>(application, TEXT("Security"), TEXT(""));
  createImageLists();
  if (brand) brand->loadListBand(m_bmpListBand);
  attachSystemImageList();
  loadIcons();
  createFonts();
  loadMenus();
}

void CCEUIContext::createImageLists() {
  m_pImageList32 = makeImageList(32, {198, 196});
  m_pImageList16 = makeImageList(16, {115, 138, 134, 133, 116, 113, 140, 136, 135, 117, 121, 122, 137, 144, 158, 159,
                                      192, 196, 202, 224, 220, 223, 221, 222, 215, 238});
  m_pImageList12 = makeImageList(12, {105, 108, 109, 107, 124, 111, 110, 112, 128, 127, 129, 130, 131, 132, 126,
                                      143, 144, 146, 147, 148, 149, 152, 157, 159, 160, 163, 174, 192, 216, 217,
                                      218, 219, 243});
  // Makes image 19 of this list, resource 148, its overlay number 1. The number counts from zero
  // in the sequence above, so it has to follow any change of order.
  if (m_pImageList12) ImageList_SetOverlayImage(m_pImageList12->GetSafeHandle(), 19, 1);
  m_pImageList8 = makeImageList(8, {240, 239, 241, 242});
}

void CCEUIContext::attachSystemImageList() {
  // the program's own file: the shell here takes paths as they are, without quotes
  TCHAR program[512] = {};
  GetModuleFileName(nullptr, program, 512);
  SHFILEINFO info{};
  // With SHGFI_SYSICONINDEX the return value is the handle of the system image list itself, not
  // just a success flag.
  const DWORD_PTR list = SHGetFileInfo(program, 0, &info, sizeof info,
                                       SHGFI_SMALLICON | SHGFI_SYSICONINDEX | SHGFI_ICON);
  if (info.hIcon) DestroyIcon(info.hIcon); // only the list is wanted
  if (!list) return;
  m_pSystemImageList = std::make_unique<CImageList>();
  // Attach makes the wrapper treat the list as its own, which is why releaseResources has to
  // detach it before the wrapper is deleted.
  m_pSystemImageList->Attach(reinterpret_cast<HIMAGELIST>(list));
}

void CCEUIContext::loadIcons() {
  m_hIconLarge = loadIcon(IDI_CE_APPLICATION, 32);
  m_hIconSmall = loadIcon(IDI_CE_APPLICATION, 16);
  m_hIconActivity1 = loadIcon(IDI_CE_ACTIVITY1, 16);
  m_hIconActivity2 = loadIcon(IDI_CE_ACTIVITY2, 16);
  m_hIconActivity3 = loadIcon(IDI_CE_ACTIVITY3, 16);
  m_hIconLarge2 = loadIcon(IDI_CE_APPLICATION2, 32);
}

void CCEUIContext::createFonts() {
  m_hFontSmall = contextFont(12, FW_NORMAL, 0, 0);
  m_hFontText = contextFont(13, FW_NORMAL, 0, 0);
  m_hFontUnderline = contextFont(13, FW_NORMAL, 1, 0);
  m_hFontBold = contextFont(13, FW_BOLD, 0, 0);
  m_hFontItalic = contextFont(13, FW_NORMAL, 0, 1);
  m_hFontLarge = contextFont(14, FW_NORMAL, 0, 0);
  m_hFontLargeBold = contextFont(14, FW_BOLD, 0, 0);
}

void CCEUIContext::loadMenus() {
  // Starts empty; the two menus below come from resources.
  m_hFilterButtonMenu = CreatePopupMenu();
  m_hAuthenticateMenu = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_CE_AUTHENTICATE_MENU));
  m_hPopupMenus = LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_CE_POPUP_MENUS));
  // The popups are found by position in the resource: 1 is changed here, 2 and 4 in
  // addAuthenticateMenuItems. Moving a popup there means changing these numbers. A submenu's
  // handle belongs to its parent and is not destroyed separately.
  HMENU tray = m_hPopupMenus ? GetSubMenu(m_hPopupMenus, 1) : nullptr;
  if (!tray) return;
  LUM_CString name;
  if (LUM_CApp *app = LUM_CApp::getInstance()) app->getFullAppName(name);
  CString format, text;
  format.LoadString(IDS_CE_OPEN_APPLICATION);
  // The resource string is the format, so each translation has to keep a placeholder that takes
  // the name as a string.
  text.Format(format, static_cast<const TCHAR *>(name));
  // The item goes in at 0 and the separator at 1, which puts both above what the resource already
  // holds.
  InsertMenu(tray, 0, MF_BYPOSITION | MF_STRING, ID_CE_OPEN, text);
  InsertMenu(tray, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

// Each call inserts another pair, so it should run once for each loading of the menus, and after
// loadMenus; without the menus it does nothing.
void CCEUIContext::addAuthenticateMenuItems() {
  if (!m_hPopupMenus) return;
  CString text;
  text.LoadString(IDS_CE_AUTHENTICATE);
  for (int position : {2, 4}) {
    HMENU popup = GetSubMenu(m_hPopupMenus, position);
    if (!popup) continue;
    InsertMenu(popup, 0, MF_BYPOSITION | MF_STRING, ID_CE_AUTHENTICATE, text);
    InsertMenu(popup, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  }
}

// Can be called repeatedly, since each step leaves null or an empty object. The preference
// sections are kept, so the chat subject setting can still be read and written afterwards.
void CCEUIContext::releaseResources() {
  m_pImageList8.reset();
  m_pImageList12.reset();
  m_pImageList16.reset();
  m_pImageList32.reset();
  // Deleting an attached CImageList destroys its list, and this one is shared with the whole
  // shell.
  if (m_pSystemImageList) m_pSystemImageList->Detach(); // the shell's own list
  m_pSystemImageList.reset();
  m_bmpListBand.DeleteObject();
  releaseFonts();
  destroyMenus();
}

void CCEUIContext::releaseFonts() {
  // Loops over the addresses of the members, not their values, so that each member itself is set
  // to null after its font is deleted.
  for (HFONT *font : {&m_hFontSmall, &m_hFontText, &m_hFontUnderline, &m_hFontBold, &m_hFontItalic, &m_hFontLarge,
                      &m_hFontLargeBold}) {
    if (*font) DeleteObject(*font);
    *font = nullptr;
  }
}

void CCEUIContext::destroyMenus() {
  destroyMenu(m_hFilterButtonMenu);
  destroyMenu(m_hPopupMenus);
  destroyMenu(m_hAuthenticateMenu);
}

// Reads the value "Help" under the machine's key for company and application name. A missing key,
// a failed read or a value that is not text gives an empty path.
CString CCEUIContext::getHelpFilePath() const {
  LUM_CString company, name;
  if (LUM_CApp *app = LUM_CApp::getInstance()) {
    app->getCompanyName(company);
    app->getFullAppName(name);
  }
  const CString key = CString(TEXT("SOFTWARE\\")) + static_cast<const TCHAR *>(company) + TEXT("\\") +
                      static_cast<const TCHAR *>(name);
  HKEY handle = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return CString();
  // the install folder's path has no fixed limit: ask the value's size, then read it whole
  DWORD bytes = 0, type = 0;
  LONG result = RegQueryValueEx(handle, TEXT("Help"), nullptr, &type, nullptr, &bytes);
  // One zeroed character more than the value needs, because a registry string may be stored
  // without its terminator. With two-byte characters, a 10-byte value gets 12 bytes, and the
  // search for the end stops after 5 characters at the latest.
  std::vector<BYTE> value(bytes + sizeof(TCHAR));
  // If the value has grown since its size was asked, this call fails and the path is empty;
  // nothing is cut short.
  if (result == ERROR_SUCCESS) result = RegQueryValueEx(handle, TEXT("Help"), nullptr, &type, value.data(), &bytes);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return CString();
  const TCHAR *text = reinterpret_cast<const TCHAR *>(value.data());
  // Ends at the first null or at the size read, whichever comes first, so stored terminators do
  // not become part of the path.
  return CString(text, int(std::min<size_t>(std::char_traits<TCHAR>::length(text), bytes / sizeof(TCHAR))));
}

CString CCEUIContext::getProgramFolder() { return programFolder(); }
void CCEUIContext::setProgramFolderForTests(const CString &folder) { programFolderForTests() = folder; }

bool CCEUIContext::isHelpFileInstalled() const { return fileExists(getHelpFilePath()); }

CString CCEUIContext::getDiagnosticToolPath() const {
  TCHAR platform[512] = {};
  // The comparison is exact, case included. A failed query counts as not being a Pocket PC and
  // picks the general tool name.
  const bool pocketPc = SystemParametersInfo(SPI_GETPLATFORMTYPE, 1024, platform, 0) &&
                        CString(platform) == TEXT("PocketPC");
  CString name;
  name.LoadString(pocketPc ? IDS_CE_DIAGNOSTIC_TOOL_POCKETPC : IDS_CE_DIAGNOSTIC_TOOL);
  return withSlash(programFolder()) + name;
}

bool CCEUIContext::isDiagnosticToolInstalled() const { return fileExists(getDiagnosticToolPath()); }

CString CCEUIContext::getQuickReferencePath() const {
  CString name;
  name.LoadString(IDS_CE_QUICK_REFERENCE_FILE);
  return withSlash(programFolder()) + name;
}

bool CCEUIContext::isQuickReferenceInstalled() const { return fileExists(getQuickReferencePath()); }

CString CCEUIContext::getLogFolder() const {
  LUM_CString data;
  if (LUM_CApp *app = LUM_CApp::getInstance()) app->getAppDataDir(data);
  const CString folder = withSlash(CString(static_cast<const TCHAR *>(data))) + TEXT("Log Files");
  const std::string native = win32::toUtf8(folder.str());
  struct stat st{};
  // Only the last level is created, readable by its owner alone. The path is returned whether or
  // not this succeeds.
  if (::stat(native.c_str(), &st) != 0) ::mkdir(native.c_str(), 0700);
  return folder;
}

// Anything but exactly "0" means yes: a missing value reads as the default "1", and before
// loadResources the answer is yes too.
bool CCEUIContext::isPromptForChatSubject() const {
  if (!m_pPrefCHS) return true;
  return CString(static_cast<const TCHAR *>(m_pPrefCHS->getPreference(TEXT("CHS_PromptForSubject"),
                                                                       LUM_CString(TEXT("1")), false))) != TEXT("0");
}

// Before loadResources there is no section to write to, and the choice is dropped.
void CCEUIContext::setPromptForChatSubject(bool prompt) {
  if (m_pPrefCHS) m_pPrefCHS->setPreference(TEXT("CHS_PromptForSubject"), LUM_CString(prompt ? TEXT("1") : TEXT("0")));
}
