// The windows that show the brand library's pictures: the start-up backdrop (the splash picture
// centred in the visible area) and the About window (the About picture under a title band, the
// version at the bottom), with the test brand libraries beside the program.
#include "CCEAboutWnd.h"
#include "CCEDialogBackdrop.h"
#include "CCEUIContext.h"
#include "CETest.h"
#include "CEBrandLibrary.h"
#include "LUM_CApp.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace {

using cetest::EnvScope;
using cetest::str;

const COLORREF kSplash = RGB(200, 0, 0); // the test library's splash picture
const COLORREF kAbout = RGB(0, 200, 0);  // and its About picture

class BrandWindows : public cetest::CETest {
protected:
  void SetUp() override {
    cetest::CETest::SetUp();
    LUM_CApp::getInstance()->initialize();
    CCEUIContext::instance().loadResources(nullptr, nullptr);
  }
  void TearDown() override {
    CCEUIContext::instance().releaseResources();
    cetest::CETest::TearDown();
  }
  // A brand library loaded as the program loads its own.
  static std::unique_ptr<CSchemeDLL> library(LPCTSTR name) {
    auto brand = std::make_unique<CSchemeDLL>(name);
    brand->load();
    return brand;
  }
  static RECT clientOnScreen(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    MapWindowPoints(h, nullptr, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
};

TEST_F(BrandWindows, TheBackdropIsCentredInTheVisibleArea) {
  const struct {
    const char *size;
    bool panel;
    const char *placed;
  } cases[] = {
      {"100x60", false, "70,130,170,190"},
      {"100x60", true, "70,90,170,150"},     // above the panel
      {"300x400", false, "-30,-40,270,360"}, // larger: equal overhang on every side
      {"241x321", false, "0,0,241,321"},     // odd overhang rounds toward zero
  };
  auto brand = library(TEXT("MarvaneBrand.dll"));
  for (const auto &c : cases) {
    EnvScope size("BRAND_PICTURE_SIZE", c.size);
    if (c.panel) SipShowIM(SIPF_ON);
    CCEDialogBackdrop backdrop(brand.get());
    ASSERT_TRUE(backdrop.create(WS_EX_TOPMOST | WS_EX_CAPTIONOKBTN, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_CHILD))
        << c.size;
    uihost::pump();
    HWND h = backdrop.GetSafeHwnd();
    EXPECT_EQ(c.placed, str(windowRect(h))) << c.size << (c.panel ? " panel up" : "");
    EXPECT_EQ(DWORD(WS_POPUP | WS_VISIBLE), GetWindowLong(h, GWL_STYLE) & (WS_POPUP | WS_VISIBLE | WS_CHILD | WS_BORDER))
        << "a bare popup";
    const DWORD exStyle = DWORD(GetWindowLong(h, GWL_EXSTYLE));
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_FALSE(exStyle & WS_EX_CAPTIONOKBTN) << "no OK button in the caption";
    EXPECT_EQ(nullptr, GetParent(h));
    const RECT client = clientOnScreen(h);
    EXPECT_EQ(kSplash, guitest::pixelAt(h, (client.right - client.left) / 2, (client.bottom - client.top) / 2));
    backdrop.close();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(nullptr, backdrop.GetSafeHwnd());
    SipShowIM(SIPF_OFF);
  }
}

// The window is hidden before it goes, so that nothing of it shows while the frame appears.
TEST_F(BrandWindows, TheBackdropClosesHiddenAndOnlyOnce) {
  auto brand = library(TEXT("MarvaneBrand.dll"));
  CCEDialogBackdrop never(brand.get());
  never.close(); // no window: nothing happens
  EXPECT_EQ(nullptr, never.GetSafeHwnd());

  CCEDialogBackdrop backdrop(brand.get());
  ASSERT_TRUE(backdrop.create(WS_EX_TOPMOST, 0x90000000));
  HWND h = backdrop.GetSafeHwnd();
  uitest::Recorder recorder;
  recorder.watch(h);
  recorder.only({WM_SHOWWINDOW, WM_DESTROY});
  recorder.start();
  backdrop.close();
  const auto first = recorder.sequence({{h, "b"}});
  ASSERT_FALSE(first.empty());
  EXPECT_EQ("b:WM_SHOWWINDOW", first.front());
  EXPECT_EQ("b:WM_DESTROY", first.back());
  EXPECT_FALSE(IsWindow(h));
  recorder.start();
  backdrop.close();
  recorder.stop();
  EXPECT_TRUE(recorder.entries().empty()) << "closed twice: nothing more";
}

// Without a splash picture the frame starts without a backdrop: nothing is made and nothing
// stays allocated (the sanitizer build checks the latter).
TEST_F(BrandWindows, NoSplashPictureNoBackdrop) {
  const struct {
    const char *name;
    LPCTSTR library;
    bool load;
  } cases[] = {
      {"pictures come back empty", TEXT("BrandNullPictures.dll"), true},
      {"another brand's library", TEXT("BrandOther.dll"), true},
      {"no library loaded", TEXT("MarvaneBrand.dll"), false},
  };
  for (const auto &c : cases) {
    CSchemeDLL brand(c.library);
    if (c.load) brand.load();
    CCEDialogBackdrop backdrop(&brand);
    EXPECT_FALSE(backdrop.create(WS_EX_TOPMOST, 0x90000000)) << c.name;
    EXPECT_EQ(nullptr, backdrop.GetSafeHwnd()) << c.name;
    EXPECT_EQ(0, backdrop.bitmapInfo().bmWidth) << c.name;
    backdrop.close();
  }
}

TEST_F(BrandWindows, TheProgramsOwnLibraryServesByDefault) {
  CEBrandLibrary().unload();
  CCEDialogBackdrop before;
  EXPECT_FALSE(before.create(WS_EX_TOPMOST, 0x90000000)) << "not loaded yet";
  ASSERT_EQ(1, CEBrandLibrary().load()) << "MarvaneBrand beside the program";
  CCEDialogBackdrop backdrop;
  EXPECT_TRUE(backdrop.create(WS_EX_TOPMOST, 0x90000000));
  backdrop.close();
  CEBrandLibrary().unload();
}

// The About window with a picture: as wide as it and 20 taller, the band in grey with its close
// box at the right end, the picture below, the version at the bottom left.
TEST_F(BrandWindows, AboutShowsThePictureTheBandAndTheVersion) {
  EnvScope size("BRAND_PICTURE_SIZE", "150x90");
  auto brand = library(TEXT("MarvaneBrand.dll"));
  CCEAboutWnd about(nullptr, brand.get());
  about.setVersion(4, 0, 0, 20);
  EXPECT_EQ("4.0.0.20", guitest::u8(about.m_strVersion));
  RECT client{}, closeBox{};
  COLORREF band = 0, picture = 0, belowBand = 0;
  RECT ink{INT_MAX, INT_MAX, -1, -1};
  guitest::ModalScript script({[&](HWND d) {
    uihost::pump();
    GetClientRect(d, &client);
    HWND box = about.closeBox();
    GetWindowRect(box, &closeBox);
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT *>(&closeBox), 2);
    band = guitest::pixelAt(d, 40, 2);
    picture = guitest::pixelAt(d, 140, 40);
    belowBand = guitest::pixelAt(d, 140, 20);
    // where anything but the picture is drawn in the body: the version text alone
    const uihost::Image image = uihost::captureWindow(d);
    POINT origin{0, 0};
    ClientToScreen(d, &origin);
    const RECT frame = windowRect(d);
    for (int y = 20; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) {
        const uint32_t argb = image.at(origin.x - frame.left + x, origin.y - frame.top + y);
        if (RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF) == kAbout) continue;
        ink.left = std::min(ink.left, LONG(x));
        ink.top = std::min(ink.top, LONG(y));
        ink.right = std::max(ink.right, LONG(x + 1));
        ink.bottom = std::max(ink.bottom, LONG(y + 1));
      }
    POINT centre{(closeBox.left + closeBox.right) / 2, (closeBox.top + closeBox.bottom) / 2};
    ClientToScreen(d, &centre);
    uitest::Input::click(centre.x, centre.y);
  }});
  EXPECT_EQ(IDCANCEL, about.DoModal()) << "the close box ends it like Cancel";
  EXPECT_EQ("0,0,150,110", str(client));
  EXPECT_EQ(RGB(128, 128, 128), band);
  EXPECT_EQ(kAbout, picture);
  EXPECT_EQ(kAbout, belowBand) << "the picture starts at the band's lower edge";
  EXPECT_GE(closeBox.top, 0);
  EXPECT_LE(closeBox.bottom, 20);
  EXPECT_EQ(16, closeBox.right - closeBox.left);
  EXPECT_EQ(150 - 3, closeBox.right) << "inset from the right";

  // the version's text box: x 3, bottom 2 above the client's bottom, in the small font
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, CCEUIContext::instance().m_hFontSmall);
  SIZE text{};
  GetTextExtentPoint32(dc, TEXT("4.0.0.20"), 8, &text);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  ASSERT_GT(ink.right, 0) << "the version is drawn";
  EXPECT_GE(ink.left, 3);
  EXPECT_LE(ink.right, 3 + text.cx);
  EXPECT_GE(ink.top, 110 - 2 - text.cy);
  EXPECT_LE(ink.bottom, 110 - 2);
}

// No About picture (another brand's library, or none loaded): the window still opens, at a small
// size of its own, and its close box ends it.
TEST_F(BrandWindows, AboutWithoutAPictureStillOpens) {
  const struct {
    const char *name;
    LPCTSTR library;
    bool load;
  } cases[] = {{"another brand", TEXT("BrandOther.dll"), true},
               {"no library", TEXT("MarvaneBrand.dll"), false},
               {"empty pictures", TEXT("BrandNullPictures.dll"), true}};
  for (const auto &c : cases) {
    CSchemeDLL brand(c.library);
    if (c.load) brand.load();
    CCEAboutWnd about(nullptr, &brand);
    EXPECT_EQ(0, about.pictureSize().cx) << c.name;
    RECT client{};
    guitest::ModalScript script({[&](HWND d) {
      GetClientRect(d, &client);
      guitest::pressButton(d, IDCANCEL);
    }});
    EXPECT_EQ(IDCANCEL, about.DoModal()) << c.name;
    EXPECT_EQ("0,0,120,60", str(client)) << c.name;
  }
}

TEST_F(BrandWindows, Goldens) {
  auto brand = library(TEXT("MarvaneBrand.dll"));
  {
    EnvScope size("BRAND_PICTURE_SIZE", "200x120");
    CCEDialogBackdrop backdrop(brand.get());
    ASSERT_TRUE(backdrop.create(WS_EX_TOPMOST, 0x90000000));
    uihost::pump();
    uitest::expectGolden(uihost::captureScreen(), "backdrop", false);
    backdrop.close();
  }
  EnvScope size("BRAND_PICTURE_SIZE", "180x120");
  CCEAboutWnd about(nullptr, brand.get());
  about.setVersion(4, 0, 0, 20);
  uihost::Image shot;
  guitest::ModalScript script({[&](HWND d) {
    uihost::pump();
    shot = uihost::captureScreen();
    guitest::pressButton(d, IDCANCEL);
  }});
  about.DoModal();
  uitest::expectGolden(shot, "about", true);
}

} // namespace
