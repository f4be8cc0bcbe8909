// CSchemeDLL against brand libraries built for the test beside the program: the brand check,
// each picture, a missing export, and a load per request. Also the product's own brand
// library: its pictures are its art.
#include "CSchemeDLL.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "TempDir.h"

#include <dlfcn.h>

#include <fstream>

using namespace guitest;

namespace {

class Brand : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    LUM_CApp::getInstance()->initialize(); // the client's brand is 1
  }
};

SIZE sizeOf(CBitmap &bitmap) {
  BITMAP bm{};
  if (!bitmap.GetSafeHandle() || !GetObject(bitmap.GetSafeHandle(), sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

TEST_F(Brand, TheClientsBrandLibraryGivesEveryPicture) {
  CSchemeDLL brand; // the desktop's own name, beside the program
  EXPECT_EQ(brand.isPresent(), 1);
  CBitmap splash, about, band;
  EXPECT_EQ(brand.loadSplashScreen(splash), 1);
  EXPECT_EQ(brand.loadAboutScreen(about), 1);
  EXPECT_EQ(brand.loadListBand(band), 1);
  for (CBitmap *b : {&splash, &about, &band}) {
    EXPECT_EQ(sizeOf(*b).cx, 8);
    EXPECT_EQ(sizeOf(*b).cy, 4);
  }
}

TEST_F(Brand, LibrariesThatDoNotServe) {
  struct Case {
    const char *library;
    int present, splash, band;
  };
  const Case cases[] = {
      {"BrandOther.dll", 0, 0, 0},      // another brand
      {"BrandNoAppBrand.dll", 0, 0, 0}, // no brand at all
      {"BrandNoBand.dll", 1, 1, 0},     // the splash still loads
      {"NoSuchBrand.dll", 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.library);
    CSchemeDLL brand(c.library);
    EXPECT_EQ(brand.isPresent(), c.present);
    CBitmap splash, band;
    EXPECT_EQ(brand.loadSplashScreen(splash), c.splash);
    EXPECT_EQ(brand.loadListBand(band), c.band);
    EXPECT_EQ(splash.GetSafeHandle() != nullptr, c.splash == 1); // untouched on failure
    EXPECT_EQ(band.GetSafeHandle() != nullptr, c.band == 1);
  }
}

TEST_F(Brand, EveryRequestLoadsTheLibraryAgain) {
  testsupport::TempDir dir;
  const std::string log = (dir.path() / "loads").string();
  setenv("BRAND_LOAD_LOG", log.c_str(), 1);
  CSchemeDLL brand;
  CBitmap first, second;
  EXPECT_EQ(brand.loadSplashScreen(first), 1);
  EXPECT_EQ(brand.loadAboutScreen(second), 1);
  unsetenv("BRAND_LOAD_LOG");
  std::ifstream in(log);
  int loads = 0;
  for (std::string line; std::getline(in, line);) loads += line == "load";
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(sizeOf(first).cx, 8); // pictures outlive the library
}

// The product's splash and About pictures at their sizes, with the accent stripe and the logo's
// green, and the About picture's lower left corner free for the version the box writes there.
TEST_F(Brand, TheProductsPicturesAreItsArt) {
  void *library = dlopen(MARVANE_PRODUCT_BRAND, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Loader = HBITMAP (*)();
  struct Case {
    const char *loader;
    SIZE size;
    POINT logo; // a point on the logo's green
    RECT versionCorner;
  };
  const Case cases[] = {
      {"LoadSplashScreen", {400, 200}, {302, 92}, {0, 0, 0, 0}},
      {"LoadAboutScreen", {340, 170}, {272, 120}, {0, 150, 180, 170}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.loader);
    auto load = reinterpret_cast<Loader>(dlsym(library, c.loader));
    ASSERT_NE(load, nullptr);
    CBitmap picture;
    picture.Attach(load());
    ASSERT_EQ(sizeOf(picture).cx, c.size.cx);
    ASSERT_EQ(sizeOf(picture).cy, c.size.cy);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture.GetSafeHandle());
    EXPECT_EQ(GetPixel(dc, c.size.cx / 2, 2), RGB(0, 125, 0)); // the stripe
    const COLORREF logo = GetPixel(dc, c.logo.x, c.logo.y);
    EXPECT_GT(GetGValue(logo), 2 * GetRValue(logo)) << std::hex << logo;
    int marks = 0; // anything darker than the light ground
    for (int y = c.versionCorner.top; y < c.versionCorner.bottom; ++y)
      for (int x = c.versionCorner.left; x < c.versionCorner.right; ++x)
        marks += GetGValue(GetPixel(dc, x, y)) < 200;
    EXPECT_EQ(marks, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  dlclose(library);
}

} // namespace
