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

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace {

using guitest::u8;

// The device's home is a member, so it exists before SetUp runs and lasts until the fixture is
// destroyed, after TearDown. SetUp can therefore rebuild the application object on folders that
// are already there, and each test starts with its own device.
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
  // The item is looked up by position, so separators and popups count too. The buffer starts
  // zeroed, which makes an item without text, or one that does not exist, come back as an empty
  // string, and a label is cut at 255 characters.
  static std::string menuText(HMENU menu, int position) {
    TCHAR text[256] = {};
    GetMenuString(menu, UINT(position), text, 256, MF_BYPOSITION);
    return win32::toUtf8(text);
  }
  testsupport::DeviceHome home;
};

// A list that was not loaded counts as -1, which no expected count equals, so the comparison fails
// cleanly instead of dereferencing null.
int imageCount(const std::unique_ptr<CImageList> &list) { return list ? list->GetImageCount() : -1; }

// One number stands for a square image. Images that are not square give -1, and a null list leaves
// both sides at 0, so neither can match an expected size such as 16.
int iconSize(const std::unique_ptr<CImageList> &list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list->GetSafeHandle(), &cx, &cy);
  return cx == cy ? cx : -1;
}

TEST_F(UIContext, ResourcesComeFromTheProgram) {
  CCEUIContext context;
  // The second argument is where a brand library can be handed in; with null the pictures have to
  // come from the program itself.
  context.loadResources(nullptr, nullptr);
  const struct {
    // The table refers to the context's own pointers, because a unique_ptr cannot be copied and
    // moving it would empty the context that the later checks use.
    const std::unique_ptr<CImageList> &list;
    int size, count;
  } lists[] = {{context.m_pImageList32, 32, 2}, {context.m_pImageList16, 16, 26}, {context.m_pImageList12, 12, 33},
               {context.m_pImageList8, 8, 4}};
  for (const auto &l : lists) {
    EXPECT_EQ(l.count, imageCount(l.list)) << l.size;
    EXPECT_EQ(l.size, iconSize(l.list));
  }
  ASSERT_NE(nullptr, context.m_pSystemImageList);
  // The system's list has no fixed length to compare with, so it only has to hold something.
  EXPECT_GT(context.m_pSystemImageList->GetImageCount(), 0);
  for (HICON icon : {context.m_hIconLarge, context.m_hIconSmall, context.m_hIconActivity1, context.m_hIconActivity2,
                     context.m_hIconActivity3, context.m_hIconLarge2})
    EXPECT_NE(nullptr, icon);
  ICONINFO info{};
  // GetIconInfo hands out new bitmaps that belong to the caller, which is why both are deleted
  // below.
  ASSERT_TRUE(GetIconInfo(context.m_hIconLarge, &info));
  BITMAP bm{};
  // A monochrome icon has no colour bitmap. Its mask stacks two images and is twice as high, but
  // has the icon's width, so only the width is compared.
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
  // The heights are expected as positive numbers, which GDI takes as the height of the whole
  // character cell; a negative height would mean the character height without the internal
  // leading. Switching the sign would change the size of the text even with the same number.
  for (const auto &f : fonts) {
    LOGFONT lf{};
    // GetObject returns 0 for a null font, so a font that was not made stops the test here, before
    // the zeroed LOGFONT is compared.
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
  // The application's name is put into the label at run time, so the expected text is built from
  // the application object and not from a literal.
  EXPECT_EQ("&Open " + win32::toUtf8(static_cast<const TCHAR *>(name)), menuText(tray, 0));
  EXPECT_EQ(UINT(ID_CE_OPEN), GetMenuItemID(tray, 0));
  EXPECT_TRUE(GetMenuState(tray, 1, MF_BYPOSITION) & MF_SEPARATOR);
  // GetMenuItemCount gives -1 for an invalid handle, so 0 shows that the menu exists and is still
  // empty.
  EXPECT_EQ(0, GetMenuItemCount(context.m_hFilterButtonMenu));
  ASSERT_NE(nullptr, context.m_hAuthenticateMenu);
  EXPECT_EQ(UINT(ID_CE_AUTHENTICATE), GetMenuItemID(GetSubMenu(context.m_hAuthenticateMenu, 0), 0));

  // The count is taken before the insertion, because the addition adds two items to the popup, the
  // command and its separator: a popup of 5 items must have 7 afterwards.
  const int users = GetMenuItemCount(GetSubMenu(context.m_hPopupMenus, 2));
  context.addAuthenticateMenuItems();
  // Both popups receive the pair at the top, so items that were at position 0 move to position 2
  // and anything addressing them by position has to allow for it.
  for (int position : {2, 4}) {
    HMENU popup = GetSubMenu(context.m_hPopupMenus, position);
    EXPECT_EQ("&Authenticate", menuText(popup, 0));
    EXPECT_EQ(UINT(ID_CE_AUTHENTICATE), GetMenuItemID(popup, 0));
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR);
  }
  EXPECT_EQ(users + 2, GetMenuItemCount(GetSubMenu(context.m_hPopupMenus, 2)));

  // Releasing must also reset the members to null, not only free what they hold, since code that
  // tests a handle for null would otherwise use a dead one.
  context.releaseResources();
  EXPECT_EQ(nullptr, context.m_pImageList12);
  EXPECT_EQ(nullptr, context.m_hFontText);
  EXPECT_EQ(nullptr, context.m_hPopupMenus);
}

// The pixels a picture covers, drawn over two grounds: where both draws agree the picture is
// opaque. `draw` paints the picture at (0, 0) of the device context.
template <class Draw> std::vector<COLORREF> coveredPixels(int size, Draw draw) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made to match the screen and not the memory context: a new memory context holds
  // a single monochrome pixel, and a bitmap compatible with it would lose all colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::vector<COLORREF> over[2];
  // Magenta and green differ in all three channels, so whatever share of the ground shows through
  // a pixel makes the two readings differ.
  const COLORREF grounds[] = {RGB(255, 0, 255), RGB(0, 255, 0)};
  for (int g = 0; g < 2; ++g) {
    HBRUSH brush = CreateSolidBrush(grounds[g]);
    const RECT all{0, 0, size, size};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    draw(dc);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) over[g].push_back(GetPixel(dc, x, y));
  }
  // The bitmap has to be selected out before it is deleted, since GDI does not delete a bitmap
  // that a device context still holds.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  std::vector<COLORREF> covered;
  // An opaque pixel of RGB(200, 0, 0) reads the same over both grounds and is kept. An untouched
  // one reads magenta and then green, and becomes CLR_INVALID. Each pixel keeps its place, row by
  // row, so two results can be compared directly.
  for (size_t i = 0; i < over[0].size(); ++i)
    if (over[0][i] == over[1][i]) covered.push_back(over[0][i]);
    else covered.push_back(CLR_INVALID);
  return covered;
}

// The marker for uncovered pixels is taken out of the set, or every picture with a transparent
// corner would gain a colour it does not have.
size_t distinctColours(const std::vector<COLORREF> &pixels) {
  std::set<COLORREF> colours(pixels.begin(), pixels.end());
  colours.erase(CLR_INVALID);
  return colours.size();
}

// The marker is filtered out before the test is asked, because its channel bytes would read as 255
// each and pass for white. The test is a plain function pointer, so a lambda given here cannot
// capture anything.
size_t countWhere(const std::vector<COLORREF> &pixels, bool (*test)(COLORREF)) {
  return size_t(std::count_if(pixels.begin(), pixels.end(), [test](COLORREF c) { return c != CLR_INVALID && test(c); }));
}

// ILD_TRANSPARENT draws through the mask whatever background colour the list has; a painted
// background would look the same over both grounds and count as covered.
std::vector<COLORREF> listImage(const std::unique_ptr<CImageList> &list, int size, int index) {
  return coveredPixels(size, [&](HDC dc) { ImageList_Draw(list->GetSafeHandle(), index, dc, 0, 0, ILD_TRANSPARENT); });
}

// Every picture of the handheld is drawn art: shaded, not one flat colour or a framed square of
// two, and it covers a fair part of its square.
TEST_F(UIContext, EveryPictureIsDrawnArt) {
  CCEUIContext context;
  context.loadResources(nullptr, nullptr);
  const struct {
    const std::unique_ptr<CImageList> &list;
    int size;
  } lists[] = {{context.m_pImageList32, 32}, {context.m_pImageList16, 16}, {context.m_pImageList12, 12},
               {context.m_pImageList8, 8}};
  for (const auto &l : lists) {
    ASSERT_NE(nullptr, l.list);
    for (int i = 0; i < l.list->GetImageCount(); ++i) {
      const std::vector<COLORREF> pixels = listImage(l.list, l.size, i);
      EXPECT_GE(distinctColours(pixels), 4u) << l.size << "-pixel image " << i;
      // The test accepts every colour, so this counts the covered pixels. The division is between
      // whole numbers: 85 of 1024 for size 32, 21 of 256 for 16, 12 of 144 for 12 and 5 of 64 for
      // 8.
      EXPECT_GE(countWhere(pixels, [](COLORREF) { return true; }), size_t(l.size * l.size / 12))
          << l.size << "-pixel image " << i;
    }
  }
  // the icons loaded by resource: the program and tray, close boxes, page arrows, buttons, boxes
  const struct {
    UINT id;
    int size;
  } icons[] = {{IDI_CE_APPLICATION, 32}, {IDI_CE_APPLICATION, 16}, {IDI_CE_APPLICATION2, 32}, {IDI_CE_ACTIVITY1, 16},
               {IDI_CE_ACTIVITY2, 16}, {IDI_CE_ACTIVITY3, 16}, {IDI_CE_CLOSE, 16}, {IDI_CE_CLOSE_PRESSED, 16},
               {IDI_CE_QUESTION, 16}, {IDI_CE_INFORMATION, 16}, {IDI_CE_WARNING, 16}, {IDI_CE_ERROR, 16},
               {IDI_CE_SECURITY, 16}, {IDI_CE_REFRESH, 12}, {IDI_CE_VIEW, 12}, {IDI_CE_REMOVE, 12},
               {IDI_CE_FOLDER_UP, 12}, {183, 12}, {185, 12}, {187, 12}, {189, 12}, {176, 12}, {178, 12},
               {180, 12}, {181, 12}};
  for (const auto &icon : icons) {
    // The application icon is requested at 32 and at 16, so both sizes are looked at. Loaded
    // without LR_SHARED, each handle belongs to the test and is destroyed once its pixels have
    // been copied out.
    HICON handle = HICON(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(icon.id), IMAGE_ICON, icon.size, icon.size, 0));
    ASSERT_NE(nullptr, handle) << icon.id;
    const std::vector<COLORREF> pixels =
        coveredPixels(icon.size, [&](HDC dc) { DrawIconEx(dc, 0, 0, handle, icon.size, icon.size, 0, nullptr, DI_NORMAL); });
    DestroyIcon(handle);
    EXPECT_GE(distinctColours(pixels), 4u) << "icon " << icon.id;
  }
}

// A notification's Accept and Decline (and yes and no) are told apart by their pictures alone: a
// green check and a red cross.
TEST_F(UIContext, AcceptAndDeclineDiffer) {
  CCEUIContext context;
  context.loadResources(nullptr, nullptr);
  // These are positions in the 12-pixel list, so inserting a picture before them shifts both.
  const int accept = 5, decline = 6;
  const std::vector<COLORREF> yes = listImage(context.m_pImageList12, 12, accept);
  const std::vector<COLORREF> no = listImage(context.m_pImageList12, 12, decline);
  EXPECT_NE(yes, no);
  // The margin of 40 keeps greys and faint tints out of either group: RGB(60, 160, 60) is green,
  // RGB(128, 128, 128) is neither. The bytes are widened to int before the addition, so it cannot
  // wrap.
  auto green = [](COLORREF c) { return GetGValue(c) > GetRValue(c) + 40; };
  auto red = [](COLORREF c) { return GetRValue(c) > GetGValue(c) + 40; };
  // Some pixels of the other colour are allowed, in proportion: without red at least 9 green ones
  // are needed, with 3 red ones at least 21.
  EXPECT_GT(countWhere(yes, green), 4 * countWhere(yes, red) + 8) << "accept is green";
  EXPECT_GT(countWhere(no, red), 4 * countWhere(no, green) + 8) << "decline is red";
}

// No resources are loaded here, so the folders and limits have to be set by the constructor alone.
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
  // The first context is not loaded again, yet it follows what the second one wrote, so the answer
  // cannot come from a copy kept since its own call.
  EXPECT_TRUE(context.isPromptForChatSubject());
}

TEST_F(UIContext, LogFolderIsMadeOnceBelowTheApplicationData) {
  CCEUIContext context;
  const std::string expected = appData() + "/Log Files";
  // Constructing the context must not create the folder yet; the first call of getLogFolder does.
  ASSERT_FALSE(std::filesystem::exists(expected));
  EXPECT_EQ(expected, u8(context.getLogFolder()));
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the second call, which must neither empty nor replace the folder.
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
  // The size of a REG_SZ value is given in bytes and includes the terminator: a path of 20
  // characters is stored as (20 + 1) * 2 = 42 bytes.
  const std::u16string value = win32::toUtf16(help);
  RegSetValueEx(handle, TEXT("Help"), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                DWORD((value.size() + 1) * 2));
  RegCloseKey(handle);
  // The same context answered with an empty path before, so the registry is read on each call and
  // not once at construction.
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
  // The padding brings the whole path to 160 characters: with a folder of 60, its slash included,
  // 160 - 60 - 9 gives 91 letters, and 60 + 91 + 9 is 160. The sizes are unsigned, so the limit of
  // 140 above also keeps the subtraction from wrapping.
  folder += std::string(160 - folder.size() - std::string("/help.htm").size(), 'p');
  std::filesystem::create_directories(folder);
  const std::string help = folder + "/help.htm";
  ASSERT_EQ(160u, help.size());
  std::ofstream(help) << "<html></html>";
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                                          nullptr));
  const std::u16string value = win32::toUtf16(help);
  // With the terminator the value takes (160 + 1) * 2 = 322 bytes, more than 260 bytes although it
  // is fewer than 260 characters.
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
  // The expected paths add their own slash, so the folder is needed here without a trailing
  // separator.
  LUM_CApp::getInstance()->getAppPath(folder, false);
  const std::string program = win32::toUtf8(static_cast<const TCHAR *>(folder));
  EXPECT_EQ(program + "/marvane-diagnostic", u8(context.getDiagnosticToolPath())) << "a Pocket PC";
  EXPECT_EQ(program + "/quickref.htm", u8(context.getQuickReferencePath()));
  // The path is formed whether or not the tool exists; only this question looks for the file.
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
  // The pointer received leads into the block, so the vector has to stay alive and unchanged while
  // the fixed information is read.
  ASSERT_TRUE(VerQueryValue(block.data(), TEXT("\\"), reinterpret_cast<LPVOID *>(&fixed), &length));
  // The high word is the major and the low word the minor number, so this is version 1.0.
  EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
  HRSRC sound = FindResource(nullptr, MAKEINTRESOURCE(IDR_CE_ALERT_SOUND), TEXT("WAVE"));
  ASSERT_NE(nullptr, sound);
  // The resource's memory belongs to the loaded module, so nothing is freed afterwards.
  const BYTE *wave = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, sound)));
  ASSERT_NE(nullptr, wave);
  EXPECT_EQ(0, std::memcmp(wave, "RIFF", 4));
  // Bytes 4 to 7 hold the length of the RIFF data and are passed over; the eight bytes compared
  // cover the form type and the id of the first chunk.
  EXPECT_EQ(0, std::memcmp(wave + 8, "WAVEfmt ", 8));
}

} // namespace
