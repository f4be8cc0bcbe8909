// CUIScheme over the scheme pictures beside the test program: stored indexes and overlays,
// the file-type cache, the OS classes and colours, and missing pictures (in a copy of the
// program beside a scheme folder that lacks some).
#include "CUIScheme.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "TempDir.h"
#include "win32_process.h"
#include "win32_system.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>
#include <sys/wait.h>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

// The scheme and the reported Windows version are shared by the whole process, so both are put
// back after each test.
class Scheme : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    LUM_CApp::getInstance()->initialize();
  }
  // Without the release, a later test would get a scheme holding entries or an OS class from this
  // one. The version is reset because one test changes it.
  void TearDown() override {
    CUIScheme::release();
    win32::resetWindowsVersion();
    GuiTest::TearDown();
  }
};

// A pixel inside the presence marks (which sit in the lower right corner) of an image list's
// image, drawn with an overlay or without.
COLORREF markPixelOf(HIMAGELIST list, int image, int overlay = 0) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bits = CreateBitmap(16, 16, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bits);
  // A white ground gives clear pixels a known colour, so two draws can be compared.
  PatBlt(dc, 0, 0, 16, 16, WHITENESS);
  // With overlay 0 the mask adds no bits, and the image is drawn alone.
  ImageList_Draw(list, image, dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(overlay));
  COLORREF c = GetPixel(dc, 12, 12);
  // The bitmap has to leave the device context before it can be deleted.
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
  // An image's index equals its place in the table, 0 to 28, so a picture added in the middle
  // would shift those after it. The three overlay pictures come last, at 26, 27 and 28.
  for (int i = 0; i < 29; ++i) EXPECT_EQ(scheme->getStatusIndex(status[i]), i) << status[i];
  EXPECT_EQ(scheme->getStatusImageList().GetImageCount(), 29);
  const char *const security[] = {"lockflag", "brokenlockflag", "offlinelockflag", "offlinebrokenlockflag"};
  // The security marks have an image list of their own, so their numbers start again at 0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scheme->getSecurityIndex(security[i]), i);
  EXPECT_EQ(scheme->getFileIndex(), 0);
  EXPECT_EQ(scheme->getFolderIndex(), 1);
  EXPECT_EQ(scheme->getStatusIndex("nothing"), -1);
  // overlays 1 to 3 are the away, do-not-disturb and idle marks
  HIMAGELIST list = scheme->getStatusImageList().GetSafeHandle();
  // Overlay n is image 25 + n: overlay 1 is "awayover" at 26 and overlay 3 is "idleover" at 28.
  // Drawn over image 0, the mark must show the same pixel as when drawn alone.
  for (int overlay = 1; overlay <= 3; ++overlay)
    EXPECT_EQ(markPixelOf(list, 0, overlay), markPixelOf(list, 25 + overlay)) << overlay;
  // The counterpart to the loop: without an overlay the pixel differs, so the equality above comes
  // from the mark and not from the ground.
  EXPECT_NE(markPixelOf(list, 0), markPixelOf(list, 26));
}

// An icon's pixels as grey levels (0 to 255), -1 where it is clear.
std::vector<int> greyPixels(HICON icon) {
  ICONINFO info{};
  // GetIconInfo hands over two new bitmaps, which are deleted below once their pixels are read. An
  // icon it cannot read gives an empty result.
  if (!GetIconInfo(icon, &info)) return {};
  BITMAP bm{};
  GetObject(info.hbmColor, sizeof bm, &bm);
  // Reads either bitmap at the colour bitmap's size and as 32 bits a pixel, so that one index
  // means the same place in both the colours and the mask.
  auto bits = [&](HBITMAP b) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for the top row first.
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> px(size_t(bm.bmWidth) * size_t(bm.bmHeight));
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, b, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    return px;
  };
  const std::vector<uint32_t> colour = bits(info.hbmColor), mask = bits(info.hbmMask);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  std::vector<int> out;
  for (size_t i = 0; i < colour.size(); ++i) {
    const uint32_t c = colour[i];
    // The weights 30, 59 and 11 add up to 100, so the result stays within 0 to 255. Pure red gives
    // 255 * 30 / 100 = 76, white gives 255.
    const int lum = int(((c >> 16) & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + (c & 0xFF) * 11) / 100;
    // A set mask bit reads as white in 32 bits and marks a clear pixel. The top byte is masked off
    // because it carries no colour.
    out.push_back((mask[i] & 0xFFFFFF) ? -1 : lum);
  }
  return out;
}

// Counts distinct colours by their lower 24 bits, so a differing top byte does not make a second
// colour.
int coloursOf(const std::vector<uint32_t> &pixels) {
  std::set<uint32_t> seen;
  for (uint32_t p : pixels) seen.insert(p & 0xFFFFFF);
  return int(seen.size());
}

// The scheme's pictures are drawn art: no icon or bitmap of the scheme folder is one flat
// colour (or a colour and its frame), and the presence marks differ in grey as well as in colour.
TEST_F(Scheme, ThePicturesAreArtAndThePresenceMarksDifferInGrey) {
  LUM_CString app;
  LUM_CApp::getInstance()->getAppPath(app, false);
  const fs::path folder = fs::path(static_cast<const char *>(app)) / "scheme";
  int pictures = 0;
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".ico") {
      // Width and height 0 without LR_DEFAULTSIZE load the picture at its own size.
      HICON icon = static_cast<HICON>(LoadImageA(nullptr, entry.path().c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
      ASSERT_NE(icon, nullptr) << name;
      std::set<int> greys;
      // Clear pixels do not count as a shade. An icon of one colour with a frame has two greys and
      // fails the minimum of 3.
      for (int g : greyPixels(icon))
        if (g >= 0) greys.insert(g);
      EXPECT_GE(greys.size(), 3u) << name << " is a flat colour";
      DestroyIcon(icon);
      ++pictures;
    } else if (entry.path().extension() == ".bmp") {
      HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, entry.path().c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
      ASSERT_NE(bitmap, nullptr) << name;
      BITMAP bm{};
      GetObject(bitmap, sizeof bm, &bm);
      BITMAPINFO bi{};
      // The fields go by position: size, width, negative height for top row first, one plane, 32
      // bits, no compression.
      bi.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      std::vector<uint32_t> px(size_t(bm.bmWidth) * size_t(bm.bmHeight));
      HDC dc = CreateCompatibleDC(nullptr);
      GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
      DeleteDC(dc);
      EXPECT_GE(coloursOf(px), 4) << name << " is a flat colour";
      DeleteObject(bitmap);
      ++pictures;
    }
  }
  // An empty folder would pass the loop without a single check.
  EXPECT_GT(pictures, 0) << "no pictures in " << folder;
  // each presence (and the plain user) against each other: a good share of the pixels differ
  // in their grey level or in being clear
  const char *const marks[] = {"desktopon.ico", "statusaway.ico", "statusdnd.ico", "statusidle.ico"};
  std::vector<std::vector<int>> greys;
  for (const char *m : marks) {
    // All four are loaded at 16 by 16, so their pixel lists have equal length and can be compared
    // index by index.
    HICON icon = static_cast<HICON>(LoadImageA(nullptr, (folder / m).c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr) << m;
    greys.push_back(greyPixels(icon));
    DestroyIcon(icon);
  }
  for (size_t a = 0; a < greys.size(); ++a)
    for (size_t b = a + 1; b < greys.size(); ++b) {
      ASSERT_EQ(greys[a].size(), greys[b].size());
      int differ = 0;
      // A pixel differs when it is clear in just one of the two icons, or when the greys are more
      // than 48 apart. Two clear pixels are both -1 and count as alike.
      for (size_t i = 0; i < greys[a].size(); ++i)
        if ((greys[a][i] < 0) != (greys[b][i] < 0) || std::abs(greys[a][i] - greys[b][i]) > 48) ++differ;
      // For 256 pixels the threshold is 256 / 5 = 51.
      EXPECT_GE(differ, int(greys[a].size()) / 5) << marks[a] << " and " << marks[b] << " look alike in grey";
    }
}

TEST_F(Scheme, PicturesFontsAndTheBrandBand) {
  CUIScheme *scheme = CUIScheme::getInstance();
  EXPECT_NE(scheme->getIcon("about.ico"), nullptr);
  // The size is part of the request: the same name at 32 and at 16 gives two different icon
  // handles.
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
    // A positive height is that of the character cell, a negative one that of the characters
    // alone, so the sign matters here.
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
  // A new list already holds two images, the plain file at 0 and the folder at 1. The first
  // extension looked up therefore gets 2.
  EXPECT_EQ(types.GetImageCount(), 2);
  const int upper = scheme->getFileIconIndex((dir.path() / "a.TXT").c_str());
  const int lower = scheme->getFileIconIndex((dir.path() / "b.txt").c_str());
  EXPECT_EQ(upper, 2);
  EXPECT_EQ(lower, 3); // extensions differ by case: two entries
  // The second ".txt" file reuses the entry of the first, which is why the count stays at 4 after
  // three files.
  EXPECT_EQ(scheme->getFileIconIndex((dir.path() / "c.txt").c_str()), lower);
  EXPECT_EQ(types.GetImageCount(), 4);
  // A directory gets the folder image even though its name seems to have an extension.
  EXPECT_EQ(scheme->getFileIconIndex((dir.path() / "folder.with.dot").c_str()), scheme->getFolderIndex());
  // The ".txt" entry exists by now, yet a path with no file behind it gets the plain file image
  // instead.
  EXPECT_EQ(scheme->getFileIconIndex((dir.path() / "missing.txt").c_str()), scheme->getFileIndex());
  EXPECT_EQ(scheme->getFileIconIndex((dir.path() / "noext").c_str()), scheme->getFileIndex());
  // a scheme made after release starts afresh
  CUIScheme::release();
  // The count would be 4 if the old list had survived. The scheme is fetched anew because the
  // earlier pointer and list reference belong to the released one.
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
  // Minor versions group into classes: 4.10 and 4.89 both give 3 while 4.90 gives 7, and NT 5.1
  // and 5.2 share 9. NT 6.0 and the CE platform fall to class 0.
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
  // The scheme is released before the version changes, so that the next getInstance() builds one
  // under the new version.
  CUIScheme::release();
  win32::WindowsVersion w2k;
  ASSERT_TRUE(win32::windowsVersionPreset("2000", &w2k));
  win32::setWindowsVersion(w2k);
  CUIScheme *scheme = CUIScheme::getInstance();
  EXPECT_EQ(scheme->getOSClass(), 6);
  // In class 6 these two colours follow the system's, where class 9 above had a fixed tip
  // background. The link colour is a fixed value here too.
  EXPECT_EQ(scheme->getColor(CUIScheme::TipBackground), GetSysColor(COLOR_INFOBK));
  EXPECT_EQ(scheme->getColor(CUIScheme::ButtonFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(scheme->getColor(CUIScheme::Link), RGB(0, 0, 180));
}

// Runs in the copy of the program beside a scheme folder without desktopoff.ico and
// lockflag.ico (see MissingPicturesGiveNullAndMinusOne).
TEST(SchemeChild, MissingPictures) {
  if (!getenv("SCHEME_CHILD")) GTEST_SKIP() << "runs only in the copy of the program";
  // This test has no fixture, so it starts the user interface itself. The platform must be set
  // before that start, which reads it.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(640, 480);
  LUM_CApp::getInstance()->initialize();
  CUIScheme *scheme = CUIScheme::getInstance();
  EXPECT_EQ(scheme->getIcon("desktopoff.ico"), nullptr);
  EXPECT_EQ(scheme->getStatusIndex("desktopoff"), -1);
  // A missing picture takes no place in the list, so those behind it move up: "statusaway" is 1
  // here and 2 in the full folder. "brokenlockflag" likewise moves from 1 to 0.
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
  // mkdtemp writes the final name into the pattern itself, so the path must be built from it
  // afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder(pattern);
  std::error_code error;
  // With an error code the call does not throw, and a file system that refuses the link leads to a
  // real copy.
  fs::create_hard_link(original, folder / original.filename(), error);
  if (error) fs::copy_file(original, folder / original.filename());
  fs::create_directories(folder / "scheme");
  for (auto &entry : fs::directory_iterator(original.parent_path() / "scheme")) {
    const std::string name = entry.path().filename().string();
    if (name != "desktopoff.ico" && name != "lockflag.ico") fs::copy_file(entry.path(), folder / "scheme" / name);
  }
  // The child inherits the environment, and this variable keeps its test from being skipped. It is
  // removed after the start so that this process does not keep it.
  setenv("SCHEME_CHILD", "1", 1);
  pid_t pid = 0;
  win32::SpawnOptions options;
  const DWORD spawned = win32::spawnProcess(
      {(folder / original.filename()).string(), "--gtest_filter=SchemeChild.MissingPictures"}, options, pid);
  unsetenv("SCHEME_CHILD");
  int status = -1;
  if (spawned == ERROR_SUCCESS) waitpid(pid, &status, 0);
  // The folder goes before the assertions, since a failed ASSERT leaves the function at once.
  fs::remove_all(folder);
  ASSERT_EQ(spawned, DWORD(ERROR_SUCCESS));
  // Both parts are needed: a child ended by a signal has no exit code, and a failed check in it
  // gives a code other than 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy's checks failed: " << status;
}

} // namespace
