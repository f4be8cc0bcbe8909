// CUIScheme over the scheme pictures beside the test program: stored indexes and overlays,
// the file-type cache, the OS classes and colours, and missing pictures (in a copy of the
// program beside a scheme folder that lacks some).
#include "CUIScheme.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "TempDir.h"
#include "win32_process.h"
#include "win32_system.h"

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

class Scheme : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    LUM_CApp::getInstance()->initialize();
  }
  void TearDown() override {
    CUIScheme::release();
    win32::resetWindowsVersion();
    GuiTest::TearDown();
  }
};

// The centre pixel of an image list's image, drawn with an overlay or without.
COLORREF centreOf(HIMAGELIST list, int image, int overlay = 0) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bits = CreateBitmap(16, 16, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bits);
  PatBlt(dc, 0, 0, 16, 16, WHITENESS);
  ImageList_Draw(list, image, dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(overlay));
  COLORREF c = GetPixel(dc, 8, 8);
  SelectObject(dc, old);
  DeleteObject(bits);
  DeleteDC(dc);
  return c;
}

TEST_F(Scheme, ImageListsKeepTheirIndexesInTableOrder) {
  CUIScheme *scheme = CUIScheme::getInstance();
  ASSERT_NE(scheme, nullptr);
  EXPECT_EQ(CUIScheme::getInstance(), scheme);
  const char *const status[] = {"desktopon", "desktopoff", "statusaway", "statusdnd", "statusidle", "tableton",
                                "tabletoff", "tabletaway", "tabletdnd", "tabletidle", "portableon", "portableoff",
                                "group", "folder", "printer", "hyperlink", "hyperlink-disabled", "ics",
                                "certificate", "drawsend", "sharedfolder", "sharedprinter", "replicate", "filter",
                                "ADHOC_Enabled", "ADHOC_Disabled", "awayover", "dndover", "idleover"};
  for (int i = 0; i < 29; ++i) EXPECT_EQ(scheme->getStatusIndex(status[i]), i) << status[i];
  EXPECT_EQ(scheme->getStatusImageList().GetImageCount(), 29);
  const char *const security[] = {"lockflag", "brokenlockflag", "offlinelockflag", "offlinebrokenlockflag"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scheme->getSecurityIndex(security[i]), i);
  EXPECT_EQ(scheme->getFileIndex(), 0);
  EXPECT_EQ(scheme->getFolderIndex(), 1);
  EXPECT_EQ(scheme->getStatusIndex("nothing"), -1);
  // overlays 1 to 3 are the away, do-not-disturb and idle marks
  HIMAGELIST list = scheme->getStatusImageList().GetSafeHandle();
  for (int overlay = 1; overlay <= 3; ++overlay)
    EXPECT_EQ(centreOf(list, 0, overlay), centreOf(list, 25 + overlay)) << overlay;
  EXPECT_NE(centreOf(list, 0), centreOf(list, 26));
}

TEST_F(Scheme, PicturesFontsAndTheBrandBand) {
  CUIScheme *scheme = CUIScheme::getInstance();
  EXPECT_NE(scheme->getIcon("about.ico"), nullptr);
  EXPECT_NE(scheme->getIcon("certificate.ico", 32), scheme->getIcon("certificate.ico", 16));
  EXPECT_NE(scheme->getSecondPasteIcon(), nullptr);
  EXPECT_NE(scheme->getSecondPasteIcon(), scheme->getIcon("paste.ico"));
  EXPECT_NE(scheme->getAppIcon(false), nullptr);
  EXPECT_NE(scheme->getAppIcon(true), nullptr);
  EXPECT_NE(scheme->getResourceIcon677(), nullptr);
  EXPECT_NE(scheme->getWindowsFolderIcon(), nullptr);
  BITMAP bm{};
  ASSERT_TRUE(GetObject(scheme->getMainBitmap(), sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 64);
  ASSERT_TRUE(GetObject(scheme->getListBand(), sizeof bm, &bm)); // from the brand library beside
  EXPECT_EQ(bm.bmWidth, 8);
  const struct {
    CUIScheme::EFont font;
    int height, weight;
  } fonts[] = {{CUIScheme::FontNormal, 13, 400}, {CUIScheme::FontBold, 13, 700}, {CUIScheme::FontLargeBold, 15, 700}};
  for (auto &f : fonts) {
    LOGFONT lf{};
    ASSERT_TRUE(GetObject(scheme->getFont(f.font), sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, f.height);
    EXPECT_EQ(lf.lfWeight, f.weight);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
  }
}

TEST_F(Scheme, EachExtensionGetsOneEntry) {
  testsupport::TempDir dir;
  for (const char *name : {"a.TXT", "b.txt", "c.txt", "noext"}) std::ofstream(dir.path() / name) << "x";
  fs::create_directories(dir.path() / "folder.with.dot");
  CUIScheme *scheme = CUIScheme::getInstance();
  CImageList &types = scheme->getFileTypeImageList();
  EXPECT_EQ(types.GetImageCount(), 2);
  const int upper = scheme->getFileIconIndex((dir.path() / "a.TXT").c_str());
  const int lower = scheme->getFileIconIndex((dir.path() / "b.txt").c_str());
  EXPECT_EQ(upper, 2);
  EXPECT_EQ(lower, 3); // extensions differ by case: two entries
  EXPECT_EQ(scheme->getFileIconIndex((dir.path() / "c.txt").c_str()), lower);
  EXPECT_EQ(types.GetImageCount(), 4);
  EXPECT_EQ(scheme->getFileIconIndex((dir.path() / "folder.with.dot").c_str()), scheme->getFolderIndex());
  EXPECT_EQ(scheme->getFileIconIndex((dir.path() / "missing.txt").c_str()), scheme->getFileIndex());
  EXPECT_EQ(scheme->getFileIconIndex((dir.path() / "noext").c_str()), scheme->getFileIndex());
  // a scheme made after release starts afresh
  CUIScheme::release();
  EXPECT_EQ(CUIScheme::getInstance()->getFileTypeImageList().GetImageCount(), 2);
}

TEST_F(Scheme, OSClassesAndTheirColours) {
  const struct {
    DWORD platform, major, minor;
    int osClass;
  } versions[] = {{VER_PLATFORM_WIN32s, 3, 10, 1}, {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 2},
                  {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 3}, {VER_PLATFORM_WIN32_WINDOWS, 4, 89, 3},
                  {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 7}, {VER_PLATFORM_WIN32_NT, 3, 51, 4},
                  {VER_PLATFORM_WIN32_NT, 4, 0, 5},       {VER_PLATFORM_WIN32_NT, 5, 0, 6},
                  {VER_PLATFORM_WIN32_NT, 5, 1, 9},       {VER_PLATFORM_WIN32_NT, 5, 2, 9},
                  {VER_PLATFORM_WIN32_NT, 6, 0, 0},       {VER_PLATFORM_WIN32_CE, 3, 0, 0}};
  for (auto &v : versions) {
    OSVERSIONINFO info{};
    info.dwPlatformId = v.platform;
    info.dwMajorVersion = v.major;
    info.dwMinorVersion = v.minor;
    EXPECT_EQ(CUIScheme::osClassOf(info), v.osClass) << v.platform << " " << v.major << "." << v.minor;
  }
  EXPECT_EQ(CUIScheme::getInstance()->getOSClass(), 9); // the desktop default: XP
  EXPECT_EQ(CUIScheme::getInstance()->getColor(CUIScheme::TipBackground), RGB(255, 255, 225));
  EXPECT_EQ(CUIScheme::getInstance()->getColor(CUIScheme::Caption), RGB(10, 36, 106));
  CUIScheme::release();
  win32::WindowsVersion w2k;
  ASSERT_TRUE(win32::windowsVersionPreset("2000", &w2k));
  win32::setWindowsVersion(w2k);
  CUIScheme *scheme = CUIScheme::getInstance();
  EXPECT_EQ(scheme->getOSClass(), 6);
  EXPECT_EQ(scheme->getColor(CUIScheme::TipBackground), GetSysColor(COLOR_INFOBK));
  EXPECT_EQ(scheme->getColor(CUIScheme::ButtonFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(scheme->getColor(CUIScheme::Link), RGB(0, 0, 180));
}

// Runs in the copy of the program beside a scheme folder without desktopoff.ico and
// lockflag.ico (see MissingPicturesGiveNullAndMinusOne).
TEST(SchemeChild, MissingPictures) {
  if (!getenv("SCHEME_CHILD")) GTEST_SKIP() << "runs only in the copy of the program";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(640, 480);
  LUM_CApp::getInstance()->initialize();
  CUIScheme *scheme = CUIScheme::getInstance();
  EXPECT_EQ(scheme->getIcon("desktopoff.ico"), nullptr);
  EXPECT_EQ(scheme->getStatusIndex("desktopoff"), -1);
  EXPECT_EQ(scheme->getStatusIndex("statusaway"), 1);
  EXPECT_EQ(scheme->getSecurityIndex("lockflag"), -1);
  EXPECT_EQ(scheme->getSecurityIndex("brokenlockflag"), 0);
  EXPECT_EQ(scheme->getListBand(), nullptr); // no brand library beside the copy
  CUIScheme::release();
}

TEST_F(Scheme, MissingPicturesGiveNullAndMinusOne) {
  LUM_CString program;
  LUM_CApp::getInstance()->getAppPath(program, true);
  const fs::path original(static_cast<const char *>(program));
  // beside the program, so that a hard link serves as the copy
  std::string pattern = (original.parent_path() / "scheme-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder(pattern);
  std::error_code error;
  fs::create_hard_link(original, folder / original.filename(), error);
  if (error) fs::copy_file(original, folder / original.filename());
  fs::create_directories(folder / "scheme");
  for (auto &entry : fs::directory_iterator(original.parent_path() / "scheme")) {
    const std::string name = entry.path().filename().string();
    if (name != "desktopoff.ico" && name != "lockflag.ico") fs::copy_file(entry.path(), folder / "scheme" / name);
  }
  setenv("SCHEME_CHILD", "1", 1);
  pid_t pid = 0;
  win32::SpawnOptions options;
  const DWORD spawned = win32::spawnProcess(
      {(folder / original.filename()).string(), "--gtest_filter=SchemeChild.MissingPictures"}, options, pid);
  unsetenv("SCHEME_CHILD");
  int status = -1;
  if (spawned == ERROR_SUCCESS) waitpid(pid, &status, 0);
  fs::remove_all(folder);
  ASSERT_EQ(spawned, DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy's checks failed: " << status;
}

} // namespace
