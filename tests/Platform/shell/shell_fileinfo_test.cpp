// File information: type names from the registry, the type icons of the system image lists,
// and names that need no file.
#include "DeviceHome.h"
#include "ShellTest.h"
#include "commctrl.h"
#include "shellapi.h"
#include "win32_registry.h"

#include <filesystem>
#include <fstream>

namespace {

// Writes the default value of a key under the user's Software\Classes, where file types are looked
// up.
void setClass(const char *key, const char *value) {
  HKEY h = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (std::string("Software\\Classes\\") + key).c_str(), 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
  // The size includes the closing null, as REG_SZ data requires.
  RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), DWORD(strlen(value) + 1));
  RegCloseKey(h);
}

class FileInfoTest : public uitest::UiTest {
protected:
  // The type name takes two lookups: ".txt" leads to "txtfile", whose default value is "Text
  // Document".
  void SetUp() override {
    setClass(".txt", "txtfile");
    setClass("txtfile", "Text Document");
    std::filesystem::create_directories(home.path() / "Shared Files");
    std::ofstream(home.path() / "notes.txt") << "x";
  }
  testsupport::DeviceHome home;
};

// With SHGFI_USEFILEATTRIBUTES the path need not exist and the attributes decide between file and
// folder; the other rows use real paths. An unregistered extension gives "QQQ File", a name
// without one just "File", and ".TXT" finds the ".txt" key despite its case.
TEST_F(FileInfoTest, KindsTypeNamesAndIndexes) {
  struct Case {
    std::string path;
    DWORD attributes;
    UINT extra;
    std::string display, type;
    // Expected place in the system image list.
    int index;
  } cases[] = {
      {(home.path() / "Shared Files").string(), 0, 0, "Shared Files", "File Folder", 1},
      {(home.path() / "Shared Files").string(), 0, SHGFI_OPENICON, "Shared Files", "File Folder", 2},
      {"/nowhere/report.TXT", FILE_ATTRIBUTE_NORMAL, SHGFI_USEFILEATTRIBUTES, "report.TXT", "Text Document", 3},
      {"/nowhere/photo.qqq", FILE_ATTRIBUTE_NORMAL, SHGFI_USEFILEATTRIBUTES, "photo.qqq", "QQQ File", 0},
      {"/nowhere/Makefile", FILE_ATTRIBUTE_NORMAL, SHGFI_USEFILEATTRIBUTES, "Makefile", "File", 0},
      {"/nowhere/some folder", FILE_ATTRIBUTE_DIRECTORY, SHGFI_USEFILEATTRIBUTES, "some folder", "File Folder", 1},
      {(home.path() / "notes.txt").string(), 0, 0, "notes.txt", "Text Document", 3},
  };
  DWORD_PTR list = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Asking again must give the same index and not add another image for the type.
    for (int twice = 0; twice < 2; ++twice) {
      SHFILEINFO sfi{};
      tstring p = tstr(c.path);
      DWORD_PTR r = SHGetFileInfo(p.c_str(), c.attributes, &sfi, sizeof sfi,
                                  SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_DISPLAYNAME | SHGFI_TYPENAME | c.extra);
      ASSERT_NE(0u, r);
      if (!list) list = r;
      EXPECT_EQ(list, r); // one small system list
      EXPECT_EQ(c.index, sfi.iIcon);
      EXPECT_EQ(c.display, fromT(sfi.szDisplayName));
      EXPECT_EQ(c.type, fromT(sfi.szTypeName));
    }
  }
  // The highest index expected is 3, so at least four images must be there.
  EXPECT_GE(ImageList_GetImageCount(reinterpret_cast<HIMAGELIST>(list)), 4);
}

TEST_F(FileInfoTest, IconsAreCopiesAndMissingFilesAnswerNothing) {
  SHFILEINFO sfi{};
  tstring p = tstr((home.path() / "notes.txt").string());
  // With SHGFI_ICON alone the result is a plain success value and not an image list.
  ASSERT_EQ(1u, SHGetFileInfo(p.c_str(), 0, &sfi, sizeof sfi, SHGFI_ICON | SHGFI_SMALLICON));
  ASSERT_NE(nullptr, sfi.hIcon);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(sfi.hIcon, &ii));
  BITMAP bm{};
  GetObject(ii.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(16, bm.bmWidth);
  // GetIconInfo makes new bitmaps, which the caller has to delete.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  // The icon is the caller's own copy, so destroying it leaves the system list as it was; the next
  // query still succeeds.
  EXPECT_TRUE(DestroyIcon(sfi.hIcon));
  SHFILEINFO large{};
  ASSERT_NE(0u, SHGetFileInfo(p.c_str(), 0, &large, sizeof large, SHGFI_SYSICONINDEX | SHGFI_LARGEICON));
  tstring missing = tstr((home.path() / "absent.txt").string());
  // Without SHGFI_USEFILEATTRIBUTES the file must exist, or the result is 0.
  EXPECT_EQ(0u, SHGetFileInfo(missing.c_str(), 0, &sfi, sizeof sfi, SHGFI_TYPENAME));
}

} // namespace
