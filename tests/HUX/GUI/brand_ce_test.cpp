// CSchemeDLL as the handheld builds it: loaded once and kept; picture requests only ask the
// loaded library. Also the product's own library in this width.
#include "CSchemeDLL.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "TempDir.h"

#include <fstream>

using namespace guitest;

namespace {

TEST(BrandHandheld, PicturesComeFromTheLibraryLoadedOnce) {
  LUM_CApp::getInstance()->initialize();
  testsupport::TempDir dir;
  const std::string log = (dir.path() / "loads").string();
  setenv("BRAND_LOAD_LOG", log.c_str(), 1);
  CSchemeDLL brand;
  CBitmap splash, about, backdrop;
  EXPECT_EQ(brand.loadSplashScreen(splash), 0); // not loaded yet
  EXPECT_EQ(splash.GetSafeHandle(), nullptr);
  ASSERT_EQ(brand.load(), 1);
  EXPECT_EQ(brand.loadSplashScreen(splash), 1);
  EXPECT_EQ(brand.loadAboutScreen(about), 1);
  EXPECT_EQ(brand.loadInfoDlgBkdrop(backdrop), 1);
  EXPECT_EQ(brand.isPresent(), 1);
  brand.unload();
  EXPECT_EQ(brand.loadAboutScreen(about), 0);
  unsetenv("BRAND_LOAD_LOG");
  std::ifstream in(log);
  int loads = 0;
  for (std::string line; std::getline(in, line);) loads += line == "load";
  EXPECT_EQ(loads, 1);
  CSchemeDLL other(TEXT("BrandOther.dll"));
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(other.loadSplashScreen(splash), 0); // a library of another brand gives nothing
}

// The product's library, loaded as the handheld keeps it: every picture the handheld asks for.
TEST(BrandHandheld, TheProductsLibraryServesTheHandheld) {
  LUM_CApp::getInstance()->initialize();
  CSchemeDLL brand(TEXT(MARVANE_PRODUCT_BRAND));
  ASSERT_EQ(brand.load(), 1);
  CBitmap splash, about, backdrop, band;
  EXPECT_EQ(brand.loadSplashScreen(splash), 1);
  EXPECT_EQ(brand.loadAboutScreen(about), 1);
  EXPECT_EQ(brand.loadInfoDlgBkdrop(backdrop), 1);
  EXPECT_EQ(brand.loadListBand(band), 1);
  BITMAP bm{};
  ASSERT_NE(GetObject(backdrop.GetSafeHandle(), sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 222);
  EXPECT_EQ(bm.bmHeight, 179);
  brand.unload();
  ASSERT_NE(GetObject(band.GetSafeHandle(), sizeof bm, &bm), 0); // pictures outlive the library
  EXPECT_EQ(bm.bmWidth, 10);
}

} // namespace
