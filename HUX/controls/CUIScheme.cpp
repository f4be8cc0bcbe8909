// CUIScheme: everything is loaded once at construction; only the file-type list and the
// extension map grow later.
#include "CUIScheme.h"

#include "CSchemeDLL.h"
#include "LUM_CApp.h"
#include "shellapi.h"

#include <new>
#include <sys/stat.h>

#ifndef LR_VGACOLOR
#define LR_VGACOLOR 0x0080u
#endif
#ifndef SPI_GETGRADIENTCAPTIONS
#define SPI_GETGRADIENTCAPTIONS 0x1008u
#endif

CUIScheme *CUIScheme::s_pInstance = nullptr;

namespace {

using tstring = std::basic_string<TCHAR>;

struct IconFile {
  const TCHAR *name;
  int width, height;
};

// The scheme icons in load order; certificate and lock come at two sizes.
const IconFile kIcons[] = {
    {TEXT("about.ico"), 16, 16}, {TEXT("accept.ico"), 16, 16}, {TEXT("deny.ico"), 16, 16},
    {TEXT("cancel.ico"), 16, 16}, {TEXT("email.ico"), 16, 16}, {TEXT("ok.ico"), 16, 16},
    {TEXT("close.ico"), 16, 16}, {TEXT("reply.ico"), 16, 16}, {TEXT("folder.ico"), 16, 16},
    {TEXT("file.ico"), 16, 16}, {TEXT("folderup.ico"), 16, 16}, {TEXT("folderopen.ico"), 16, 16},
    {TEXT("printer.ico"), 16, 16}, {TEXT("hyperlink.ico"), 16, 16}, {TEXT("hyperlink-disabled.ico"), 16, 16},
    {TEXT("Calendar.ico"), 16, 16}, {TEXT("NetMeeting.ico"), 16, 16}, {TEXT("creategroup.ico"), 16, 16},
    {TEXT("delgroup.ico"), 16, 16}, {TEXT("adduser.ico"), 16, 16}, {TEXT("removeuser.ico"), 16, 16},
    {TEXT("copy.ico"), 16, 16}, {TEXT("paste.ico"), 16, 16}, {TEXT("ics.ico"), 16, 16},
    {TEXT("help.ico"), 16, 16}, {TEXT("save.ico"), 16, 16}, {TEXT("desktopon.ico"), 16, 16},
    {TEXT("desktopoff.ico"), 16, 16}, {TEXT("portableon.ico"), 16, 16}, {TEXT("portableoff.ico"), 16, 16},
    {TEXT("tableton.ico"), 16, 16}, {TEXT("tabletoff.ico"), 16, 16}, {TEXT("user.ico"), 16, 16},
    {TEXT("group.ico"), 16, 16}, {TEXT("awayover.ico"), 16, 16}, {TEXT("dndover.ico"), 16, 16},
    {TEXT("idleover.ico"), 16, 16}, {TEXT("statusaway.ico"), 16, 16}, {TEXT("statusdnd.ico"), 16, 16},
    {TEXT("statusidle.ico"), 16, 16}, {TEXT("tabletaway.ico"), 16, 16}, {TEXT("tabletdnd.ico"), 16, 16},
    {TEXT("tabletidle.ico"), 16, 16}, {TEXT("sharedfolder.ico"), 16, 16}, {TEXT("sharedprinter.ico"), 16, 16},
    {TEXT("filter.ico"), 16, 16}, {TEXT("refresh.ico"), 16, 16}, {TEXT("dbselect.ico"), 16, 16},
    {TEXT("replicate.ico"), 16, 16}, {TEXT("certificate.ico"), 16, 16}, {TEXT("certificate.ico"), 32, 32},
    {TEXT("lock.ico"), 16, 16}, {TEXT("lock.ico"), 32, 32}, {TEXT("lockflag.ico"), 8, 8},
    {TEXT("brokenlockflag.ico"), 8, 8}, {TEXT("offlinelockflag.ico"), 8, 8},
    {TEXT("offlinebrokenlockflag.ico"), 8, 8}, {TEXT("text.ico"), 16, 16}, {TEXT("image.ico"), 16, 16},
    {TEXT("browseimage.ico"), 16, 16}, {TEXT("recognize.ico"), 16, 16}, {TEXT("erase.ico"), 16, 16},
    {TEXT("userquestion.ico"), 16, 16}, {TEXT("userinformation.ico"), 16, 16}, {TEXT("userwarning.ico"), 16, 16},
    {TEXT("draw.ico"), 16, 16}, {TEXT("drawsend.ico"), 16, 16}, {TEXT("arrowdown.ico"), 8, 16},
    {TEXT("ADHOC_Enabled.ico"), 16, 16}, {TEXT("ADHOC_Disabled.ico"), 16, 16}, {TEXT("ICSCLIENT.ico"), 16, 16},
    {TEXT("ICSHOST.ico"), 16, 16}, {TEXT("doubleup.ico"), 12, 12}, {TEXT("doubledown.ico"), 12, 12},
    {TEXT("snaptogrid.ico"), 12, 12}, {TEXT("closebox.ico"), 12, 12},
};

// Names without .ico; each needs a 16-pixel entry in kIcons. The order sets the image indexes:
// with every icon loaded they run from 0 for desktopon to 28 for idleover.
const TCHAR *const kStatusImages[] = {
    TEXT("desktopon"), TEXT("desktopoff"), TEXT("statusaway"), TEXT("statusdnd"), TEXT("statusidle"),
    TEXT("tableton"), TEXT("tabletoff"), TEXT("tabletaway"), TEXT("tabletdnd"), TEXT("tabletidle"),
    TEXT("portableon"), TEXT("portableoff"), TEXT("group"), TEXT("folder"), TEXT("printer"),
    TEXT("hyperlink"), TEXT("hyperlink-disabled"), TEXT("ics"), TEXT("certificate"), TEXT("drawsend"),
    TEXT("sharedfolder"), TEXT("sharedprinter"), TEXT("replicate"), TEXT("filter"), TEXT("ADHOC_Enabled"),
    TEXT("ADHOC_Disabled"), TEXT("awayover"), TEXT("dndover"), TEXT("idleover"),
};

const TCHAR *const kSecurityImages[] = {TEXT("lockflag"), TEXT("brokenlockflag"), TEXT("offlinelockflag"),
                                        TEXT("offlinebrokenlockflag")};

// Returns the folder with a closing slash, so that file names can be appended: /opt/app becomes
// /opt/app/. The application object has to exist before the scheme is built.
tstring schemeAppFolder() {
  LUM_CString path;
  LUM_CApp::getInstance()->getAppPath(path, false);
  tstring folder(static_cast<const TCHAR *>(path));
  if (folder.empty() || folder.back() != TEXT('/')) folder += TEXT('/');
  return folder;
}

HFONT tahoma(int height, int weight) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = PROOF_QUALITY;
  lstrcpy(lf.lfFaceName, TEXT("Tahoma"));
  return CreateFontIndirect(&lf);
}

} // namespace

// Builds the scheme on first use; returns null if memory runs out, and the next call tries again.
CUIScheme *CUIScheme::getInstance() {
  if (!s_pInstance) s_pInstance = new (std::nothrow) CUIScheme;
  return s_pInstance;
}

// Icons obtained from getIcon become invalid here. A later getInstance builds a new scheme from
// scratch.
void CUIScheme::release() {
  CUIScheme *scheme = s_pInstance;
  s_pInstance = nullptr;
  delete scheme;
}

// Maps the Windows version to the number that readColors branches on. In the Windows 95 family
// minor version 0 gives 2, 10 gives 3 and 90 gives 7; in the NT family 5.0 gives 6 and 5.1 gives
// 9. NT versions from 6 up give 0, as does an unknown platform.
int CUIScheme::osClassOf(const OSVERSIONINFO &v) {
  switch (v.dwPlatformId) {
  case VER_PLATFORM_WIN32s: return 1;
  case VER_PLATFORM_WIN32_WINDOWS: return v.dwMinorVersion < 10 ? 2 : v.dwMinorVersion < 90 ? 3 : 7;
  case VER_PLATFORM_WIN32_NT:
    if (v.dwMajorVersion == 3) return 4;
    if (v.dwMajorVersion == 4) return 5;
    if (v.dwMajorVersion == 5) return v.dwMinorVersion == 0 ? 6 : 9;
    return 0;
  default: return 0;
  }
}

// The order matters: readColors needs m_nOSClass, and buildImageLists takes its pictures from the
// icons that loadIcons has stored. A picture file that fails to load leaves a null handle and does
// not stop construction.
CUIScheme::CUIScheme() {
  OSVERSIONINFO version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionEx(&version)) m_nOSClass = osClassOf(version);
  readColors();
  makeFonts();
  loadIcons();
  m_mainBitmap = static_cast<HBITMAP>(
      LoadImage(nullptr, (schemeAppFolder() + TEXT("scheme/main.bmp")).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  CSchemeDLL brand;
  CBitmap band;
  // Detach hands the bitmap to the scheme; otherwise band would delete it at the end of the
  // constructor.
  if (brand.loadListBand(band)) m_listBand = static_cast<HBITMAP>(band.Detach());
  buildImageLists();
}

CUIScheme::~CUIScheme() {
  for (HFONT f : m_fonts)
    if (f) DeleteObject(f);
  m_statusImages.DeleteImageList();
  m_securityImages.DeleteImageList();
  m_fileTypeImages.DeleteImageList();
  for (SchemeIcon &i : m_icons)
    if (i.icon) DestroyIcon(i.icon);
  for (HICON i : {m_hAppIcon, m_hAppIconSmall, m_hPasteIcon2, m_hFolderOpenIcon, m_hIcon677})
    if (i) DestroyIcon(i);
  if (m_mainBitmap) DeleteObject(m_mainBitmap);
  if (m_listBand) DeleteObject(m_listBand);
}

// Class 6 follows the user's system colours; the others get a fixed palette in which just the two
// selection colours come from the system.
void CUIScheme::readColors() {
  if (m_nOSClass == 6) {
    // Indexed like m_colors, so the order must match the colour enumeration. An entry of -1 has no
    // system colour and starts as 0; Link and Green are set after both branches in any case.
    const int system[ColorCount] = {COLOR_INFOBK, COLOR_INFOBK, COLOR_INFOTEXT, -1, COLOR_HIGHLIGHTTEXT,
                                    COLOR_HIGHLIGHT, -1, COLOR_GRADIENTACTIVECAPTION, COLOR_ACTIVECAPTION,
                                    COLOR_BTNFACE};
    for (int i = 0; i < ColorCount; ++i) m_colors[i] = system[i] >= 0 ? GetSysColor(system[i]) : 0;
    BOOL gradient = FALSE;
    SystemParametersInfo(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
    m_bGradientCaptions = gradient ? 1 : 0;
  } else {
    m_colors[TipBackground] = m_colors[TipBackground2] = RGB(255, 255, 225);
    m_colors[TipText] = 0;
    m_colors[SelectionText] = GetSysColor(COLOR_HIGHLIGHTTEXT);
    m_colors[Selection] = GetSysColor(COLOR_HIGHLIGHT);
    m_colors[CaptionGradient] = RGB(166, 202, 240);
    m_colors[Caption] = RGB(10, 36, 106);
    m_colors[ButtonFace] = RGB(212, 208, 200);
    m_bGradientCaptions = m_nOSClass == 3 ? 1 : 0;
  }
  m_colors[Link] = RGB(0, 0, 180);
  m_colors[Green] = RGB(0, 125, 0);
}

void CUIScheme::makeFonts() {
  m_fonts[FontNormal] = tahoma(13, FW_NORMAL);
  m_fonts[FontBold] = tahoma(13, FW_BOLD);
  m_fonts[FontLargeBold] = tahoma(15, FW_BOLD);
}

HICON CUIScheme::loadSchemeIcon(LPCTSTR name, int width, int height) {
  const tstring path = schemeAppFolder() + TEXT("scheme/") + name;
  return static_cast<HICON>(LoadImage(nullptr, path.c_str(), IMAGE_ICON, width, height, LR_LOADFROMFILE));
}

void CUIScheme::loadIcons() {
  HINSTANCE program = AfxGetResourceHandle();
  // Loaded without LR_SHARED, so these icons are the scheme's own and the destructor destroys
  // them.
  m_hAppIcon = static_cast<HICON>(LoadImage(program, MAKEINTRESOURCE(1), IMAGE_ICON, 32, 32, 0));
  m_hAppIconSmall = static_cast<HICON>(LoadImage(program, MAKEINTRESOURCE(1), IMAGE_ICON, 16, 16, 0));
  // Counts entries from 1: the shell's folder icon is fetched after the 17th, NetMeeting.ico, and
  // resource 677 after the 21st, removeuser.ico. An entry added earlier in kIcons moves both
  // points.
  int number = 0;
  for (const IconFile &f : kIcons) {
    m_icons.push_back({f.name, f.width, f.height, loadSchemeIcon(f.name, f.width, f.height)});
    if (++number == 17) {
      // the folder icon of the shell; Linux has no Windows folder, the root stands for it
      SHFILEINFO info{};
      // SHGFI_ICON hands over a handle that the receiver must destroy, which the destructor does.
      if (SHGetFileInfo(TEXT("/"), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | SHGFI_OPENICON))
        m_hFolderOpenIcon = info.hIcon;
    } else if (number == 21) {
      m_hIcon677 = static_cast<HICON>(LoadImage(program, MAKEINTRESOURCE(677), IMAGE_ICON, 0, 0, LR_VGACOLOR));
    }
  }
  // A second handle to the same picture, apart from the one in m_icons, so each is destroyed once.
  m_hPasteIcon2 = loadSchemeIcon(TEXT("paste.ico"), 16, 16);
}

// The first match in load order wins: lock.ico with size 0 or 16 gives the small icon, with 32 the
// large one. size is compared with the width, so arrowdown.ico, 8 by 16, is found with 8. An icon
// that failed to load comes back as null.
HICON CUIScheme::getIcon(LPCTSTR fileName, int size) const {
  for (const SchemeIcon &i : m_icons)
    if (i.name == fileName && (size == 0 || i.width == size)) return i.icon;
  return nullptr;
}

// Exact, case-sensitive match. -1 means either an unknown name or a listed one whose icon did not
// load.
int CUIScheme::indexOf(const std::vector<std::pair<tstring, int>> &table, LPCTSTR name) {
  for (auto &entry : table)
    if (entry.first == name) return entry.second;
  return -1;
}

int CUIScheme::getStatusIndex(LPCTSTR name) const { return indexOf(m_statusIndexes, name); }
int CUIScheme::getSecurityIndex(LPCTSTR name) const { return indexOf(m_securityIndexes, name); }

void CUIScheme::buildImageLists() {
  m_statusImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 32);
  for (const TCHAR *name : kStatusImages) {
    const tstring file = tstring(name) + TEXT(".ico");
    HICON icon = getIcon(file.c_str(), 16);
    // Add copies the picture, so m_icons keeps its handle. The index is recorded because a missing
    // icon gets -1 and those after it move down by one.
    m_statusIndexes.push_back({name, icon ? m_statusImages.Add(icon) : -1});
  }
  const TCHAR *const overlays[] = {TEXT("awayover"), TEXT("dndover"), TEXT("idleover")};
  for (int i = 0; i < 3; ++i) {
    const int index = getStatusIndex(overlays[i]);
    // Overlay numbers start at 1: awayover becomes 1, dndover 2 and idleover 3.
    if (index >= 0) ImageList_SetOverlayImage(m_statusImages.GetSafeHandle(), index, i + 1);
  }
  m_fileTypeImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 10);
  HICON file = getIcon(TEXT("file.ico")), folder = getIcon(TEXT("folder.ico"));
  m_nFileIndex = file ? m_fileTypeImages.Add(file) : -1;
  m_nFolderIndex = folder ? m_fileTypeImages.Add(folder) : -1;
  m_extensions.rehash(20);
  m_securityImages.Create(8, 8, ILC_COLOR24 | ILC_MASK, 0, 1);
  for (const TCHAR *name : kSecurityImages) {
    const tstring fileName = tstring(name) + TEXT(".ico");
    HICON icon = getIcon(fileName.c_str());
    m_securityIndexes.push_back({name, icon ? m_securityImages.Add(icon) : -1});
  }
}

// The path has to exist, otherwise the plain file icon is returned, as it is for a path without a
// dot. /tmp/report.pdf is looked up as .pdf, and once that extension has an index the shell is not
// asked for it again.
int CUIScheme::getFileIconIndex(LPCTSTR pathIn) {
  const tstring path = pathIn ? pathIn : TEXT("");
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return m_nFileIndex;
  if (S_ISDIR(st.st_mode)) return m_nFolderIndex;
  const size_t dot = path.find_last_of(TEXT('.'));
  if (dot == tstring::npos) return m_nFileIndex;
  const tstring extension = path.substr(dot);
  auto found = m_extensions.find(extension);
  if (found != m_extensions.end()) return found->second;
  SHFILEINFO info{};
  // SHGFI_USEFILEATTRIBUTES makes the shell judge by the extension alone, without looking for a
  // file of that name.
  SHGetFileInfo(extension.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON);
  // Not entered in the map, so the shell is asked again next time.
  if (!info.hIcon) return m_nFileIndex;
  const int index = m_fileTypeImages.Add(info.hIcon);
  // The image list has its own copy.
  DestroyIcon(info.hIcon);
  m_extensions[extension] = index;
  return index;
}
