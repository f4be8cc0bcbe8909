// The handheld client's UI context: the shared resources from the program's resources, the
// preferences it reads and writes, and the folders and files it finds.
#include "CCEUIContext.h"
#include "CEResource.h"
#include "DeviceHome.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "win32_registry.h"
#include "win32_res.h"
#include "wince.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using guitest::u8;

class UIContext : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    // a fresh application object: its folders follow this test's device
    LUM_CApp::getInstance()->shutdown();
    LUM_CApp::getInstance()->initialize();
  }
  std::string appData() {
    LUM_CString data;
    LUM_CApp::getInstance()->getAppDataDir(data);
    return win32::toUtf8(static_cast<const TCHAR *>(data));
  }
  static std::string menuText(HMENU menu, int position) {
    TCHAR text[256] = {};
    GetMenuString(menu, UINT(position), text, 256, MF_BYPOSITION);
    return win32::toUtf8(text);
  }
  testsupport::DeviceHome home;
};

int imageCount(const std::unique_ptr<CImageList> &list) { return list ? list->GetImageCount() : -1; }

int iconSize(const std::unique_ptr<CImageList> &list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list->GetSafeHandle(), &cx, &cy);
  return cx == cy ? cx : -1;
}

TEST_F(UIContext, ResourcesComeFromTheProgram) {
  CCEUIContext context;
  context.loadResources(nullptr, nullptr);
  const struct {
    const std::unique_ptr<CImageList> &list;
    int size, count;
  } lists[] = {{context.m_pImageList32, 32, 2}, {context.m_pImageList16, 16, 26}, {context.m_pImageList12, 12, 33},
               {context.m_pImageList8, 8, 4}};
  for (const auto &l : lists) {
    EXPECT_EQ(l.count, imageCount(l.list)) << l.size;
    EXPECT_EQ(l.size, iconSize(l.list));
  }
  ASSERT_NE(nullptr, context.m_pSystemImageList);
  EXPECT_GT(context.m_pSystemImageList->GetImageCount(), 0);
  for (HICON icon : {context.m_hIconLarge, context.m_hIconSmall, context.m_hIconActivity1, context.m_hIconActivity2,
                     context.m_hIconActivity3, context.m_hIconLarge2})
    EXPECT_NE(nullptr, icon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(context.m_hIconLarge, &info));
  BITMAP bm{};
  GetObject(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(32, bm.bmWidth);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);

  const struct {
    HFONT font;
    LONG height, weight;
    BYTE underline, italic;
  } fonts[] = {{context.m_hFontSmall, 12, 400, 0, 0},  {context.m_hFontText, 13, 400, 0, 0},
               {context.m_hFontUnderline, 13, 400, 1, 0}, {context.m_hFontBold, 13, 700, 0, 0},
               {context.m_hFontItalic, 13, 400, 0, 1}, {context.m_hFontLarge, 14, 400, 0, 0},
               {context.m_hFontLargeBold, 14, 700, 0, 0}};
  for (const auto &f : fonts) {
    LOGFONT lf{};
    ASSERT_TRUE(GetObject(f.font, sizeof lf, &lf));
    EXPECT_EQ("Tahoma", win32::toUtf8(lf.lfFaceName));
    EXPECT_EQ(f.height, lf.lfHeight);
    EXPECT_EQ(f.weight, lf.lfWeight);
    EXPECT_EQ(f.underline, lf.lfUnderline);
    EXPECT_EQ(f.italic, lf.lfItalic);
  }

  // the popups of menu 145, the tray's opened by "&Open <application>", and menu 201
  ASSERT_NE(nullptr, context.m_hPopupMenus);
  EXPECT_EQ(7, GetMenuItemCount(context.m_hPopupMenus));
  HMENU tray = GetSubMenu(context.m_hPopupMenus, 1);
  LUM_CString name;
  LUM_CApp::getInstance()->getFullAppName(name);
  EXPECT_EQ("&Open " + win32::toUtf8(static_cast<const TCHAR *>(name)), menuText(tray, 0));
  EXPECT_EQ(UINT(ID_CE_OPEN), GetMenuItemID(tray, 0));
  EXPECT_TRUE(GetMenuState(tray, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(0, GetMenuItemCount(context.m_hFilterButtonMenu));
  ASSERT_NE(nullptr, context.m_hAuthenticateMenu);
  EXPECT_EQ(UINT(ID_CE_AUTHENTICATE), GetMenuItemID(GetSubMenu(context.m_hAuthenticateMenu, 0), 0));

  const int users = GetMenuItemCount(GetSubMenu(context.m_hPopupMenus, 2));
  context.addAuthenticateMenuItems();
  for (int position : {2, 4}) {
    HMENU popup = GetSubMenu(context.m_hPopupMenus, position);
    EXPECT_EQ("&Authenticate", menuText(popup, 0));
    EXPECT_EQ(UINT(ID_CE_AUTHENTICATE), GetMenuItemID(popup, 0));
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR);
  }
  EXPECT_EQ(users + 2, GetMenuItemCount(GetSubMenu(context.m_hPopupMenus, 2)));

  context.releaseResources();
  EXPECT_EQ(nullptr, context.m_pImageList12);
  EXPECT_EQ(nullptr, context.m_hFontText);
  EXPECT_EQ(nullptr, context.m_hPopupMenus);
}

TEST_F(UIContext, FoldersAndLimitsOfANewContext) {
  CCEUIContext context;
  EXPECT_EQ(home.documentsDir().string(), u8(context.m_strLastFolder)) << "the user's documents folder";
  EXPECT_EQ(home.documentsDir().string(), u8(context.m_strLastCertificateFolder));
  EXPECT_EQ(10, context.m_nMaxFiles);
  EXPECT_EQ(10, context.m_nMaxRecipients);
}

TEST_F(UIContext, ChatSubjectPromptIsOnUntilTurnedOff) {
  CCEUIContext context;
  context.loadResources(nullptr, nullptr);
  EXPECT_TRUE(context.isPromptForChatSubject()) << "a new installation asks";
  context.setPromptForChatSubject(false);
  EXPECT_FALSE(context.isPromptForChatSubject());
  CCEUIContext other;
  other.loadResources(nullptr, nullptr);
  EXPECT_FALSE(other.isPromptForChatSubject()) << "kept in the preferences";
  other.setPromptForChatSubject(true);
  EXPECT_TRUE(context.isPromptForChatSubject());
}

TEST_F(UIContext, LogFolderIsMadeOnceBelowTheApplicationData) {
  CCEUIContext context;
  const std::string expected = appData() + "/Log Files";
  ASSERT_FALSE(std::filesystem::exists(expected));
  EXPECT_EQ(expected, u8(context.getLogFolder()));
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  std::ofstream(expected + "/kept.log") << "x";
  EXPECT_EQ(expected, u8(context.getLogFolder())) << "the same folder, no second separator";
  EXPECT_TRUE(std::filesystem::exists(expected + "/kept.log"));
}

// The help file's path is the machine's "Help" value of the application's key.
TEST_F(UIContext, HelpPathOnlyFromTheMachinesValue) {
  CCEUIContext context;
  EXPECT_EQ("", u8(context.getHelpFilePath()));
  EXPECT_FALSE(context.isHelpFileInstalled());
  LUM_CString company, name;
  LUM_CApp::getInstance()->getCompanyName(company);
  LUM_CApp::getInstance()->getFullAppName(name);
  const CString key = CString(TEXT("SOFTWARE\\")) + static_cast<const TCHAR *>(company) + TEXT("\\") +
                      static_cast<const TCHAR *>(name);
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                                          nullptr));
  EXPECT_EQ("", u8(context.getHelpFilePath())) << "a key without the value";
  const std::string help = (home.path() / "help.htm").string();
  const std::u16string value = win32::toUtf16(help);
  RegSetValueEx(handle, TEXT("Help"), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                DWORD((value.size() + 1) * 2));
  RegCloseKey(handle);
  EXPECT_EQ(help, u8(context.getHelpFilePath()));
  EXPECT_FALSE(context.isHelpFileInstalled()) << "the file is not there";
  std::ofstream(help) << "<html></html>";
  EXPECT_TRUE(context.isHelpFileInstalled());
}

// An install folder's path has no fixed length: a value longer than the old 260-byte read
// names its page whole, so help stays on.
TEST_F(UIContext, ALongHelpValueNamesItsPageWhole) {
  LUM_CString company, name;
  LUM_CApp::getInstance()->getCompanyName(company);
  LUM_CApp::getInstance()->getFullAppName(name);
  const CString key = CString(TEXT("SOFTWARE\\")) + static_cast<const TCHAR *>(company) + TEXT("\\") +
                      static_cast<const TCHAR *>(name);
  std::string folder = home.path().string() + "/";
  if (folder.size() > 140) GTEST_SKIP() << "the device's home is too deep for a 160-character path";
  folder += std::string(160 - folder.size() - std::string("/help.htm").size(), 'p');
  std::filesystem::create_directories(folder);
  const std::string help = folder + "/help.htm";
  ASSERT_EQ(160u, help.size());
  std::ofstream(help) << "<html></html>";
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                                          nullptr));
  const std::u16string value = win32::toUtf16(help);
  RegSetValueEx(handle, TEXT("Help"), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                DWORD((value.size() + 1) * 2));
  RegCloseKey(handle);
  CCEUIContext context;
  EXPECT_EQ(help, u8(context.getHelpFilePath()));
  EXPECT_TRUE(context.isHelpFileInstalled());
}

TEST_F(UIContext, CompanionFilesBesideTheProgram) {
  CCEUIContext context;
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppPath(folder, false);
  const std::string program = win32::toUtf8(static_cast<const TCHAR *>(folder));
  EXPECT_EQ(program + "/marvane-diagnostic", u8(context.getDiagnosticToolPath())) << "a Pocket PC";
  EXPECT_EQ(program + "/quickref.htm", u8(context.getQuickReferencePath()));
  EXPECT_FALSE(context.isDiagnosticToolInstalled());
}

// The program's other resources: its version, read from its file, and the alert sound, whose
// bytes are the same in every build.
TEST(CEResources, VersionAndAlertSound) {
  TCHAR program[512] = {};
  GetModuleFileName(nullptr, program, 512);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(program, &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfo(program, handle, size, block.data()));
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValue(block.data(), TEXT("\\"), reinterpret_cast<LPVOID *>(&fixed), &length));
  EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
  HRSRC sound = FindResource(nullptr, MAKEINTRESOURCE(IDR_CE_ALERT_SOUND), TEXT("WAVE"));
  ASSERT_NE(nullptr, sound);
  const BYTE *wave = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, sound)));
  ASSERT_NE(nullptr, wave);
  EXPECT_EQ(0, std::memcmp(wave, "RIFF", 4));
  EXPECT_EQ(0, std::memcmp(wave + 8, "WAVEfmt ", 8));
}

} // namespace
