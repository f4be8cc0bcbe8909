// CSchemeDLL against brand libraries built for the test beside the program: the brand check,
// each picture, a missing export, and a load per request.
#include "CSchemeDLL.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "TempDir.h"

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

} // namespace
