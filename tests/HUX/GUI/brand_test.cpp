// CSchemeDLL against brand libraries built for the test beside the program: the brand check,
// each picture, a missing export, and a load per request. Also the product's own brand
// library: its brand, its four pictures, its five exports and its art.
#include "CSchemeDLL.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "TempDir.h"

#include <dlfcn.h>
#include <elf.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace guitest;

namespace {

class Brand : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    LUM_CApp::getInstance()->initialize(); // the client's brand is 1
  }
};

// The names a shared library defines in its dynamic symbol table (ELF64).
std::set<std::string> definedDynamicSymbols(const char *path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  const auto *header = reinterpret_cast<const Elf64_Ehdr *>(file.data());
  const auto *sections = reinterpret_cast<const Elf64_Shdr *>(file.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    const char *strings = file.data() + sections[sections[i].sh_link].sh_offset;
    const auto *symbols = reinterpret_cast<const Elf64_Sym *>(file.data() + sections[i].sh_offset);
    for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k)
      if (symbols[k].st_shndx != SHN_UNDEF && ELF64_ST_BIND(symbols[k].st_info) != STB_LOCAL)
        names.insert(strings + symbols[k].st_name);
  }
  return names;
}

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

// The product's brand library, as both clients load it: brand 1, and each picture a new bitmap
// of its size from a 24-bit uncompressed resource, owned by the caller (each deleted once; the
// sanitizer build sees leaks).
TEST_F(Brand, TheProductsLibraryGivesItsBrandAndFourPictures) {
  CSchemeDLL product(TEXT(MARVANE_PRODUCT_BRAND));
  EXPECT_EQ(product.isPresent(), 1);
  void *library = dlopen(MARVANE_PRODUCT_BRAND, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto brand = reinterpret_cast<int (*)()>(dlsym(library, "GetAppBrand"));
  ASSERT_NE(brand, nullptr);
  EXPECT_EQ(brand(), 1);
  HMODULE module = LoadLibraryA(MARVANE_PRODUCT_BRAND);
  ASSERT_NE(module, nullptr);
  const struct {
    const char *loader;
    int resource;
    SIZE size;
  } cases[] = {{"LoadSplashScreen", 193, {225, 170}},
               {"LoadAboutScreen", 167, {225, 151}},
               {"LoadInfoDlgBkdrop", 194, {222, 179}},
               {"LoadListBand", 217, {10, 10}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.loader);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(c.resource), RT_BITMAP);
    ASSERT_NE(resource, nullptr);
    const auto *header = static_cast<const BITMAPINFOHEADER *>(LockResource(LoadResource(module, resource)));
    EXPECT_EQ(header->biWidth, c.size.cx);
    EXPECT_EQ(header->biHeight, c.size.cy);
    EXPECT_EQ(header->biBitCount, 24);
    EXPECT_EQ(header->biCompression, DWORD(BI_RGB));
    auto load = reinterpret_cast<HBITMAP (*)()>(dlsym(library, c.loader));
    ASSERT_NE(load, nullptr);
    HBITMAP first = load(), second = load();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    for (HBITMAP picture : {first, second}) {
      BITMAP bm{};
      ASSERT_NE(GetObject(picture, sizeof bm, &bm), 0);
      EXPECT_EQ(bm.bmWidth, c.size.cx);
      EXPECT_EQ(bm.bmHeight, c.size.cy);
      EXPECT_TRUE(DeleteObject(picture));
    }
  }
  FreeLibrary(module);
  dlclose(library);
}

// The library shows its five functions and nothing else.
TEST_F(Brand, TheProductsLibraryExportsOnlyItsFiveFunctions) {
  const std::set<std::string> expected{"GetAppBrand", "LoadSplashScreen", "LoadAboutScreen", "LoadInfoDlgBkdrop",
                                       "LoadListBand"};
  EXPECT_EQ(definedDynamicSymbols(MARVANE_PRODUCT_BRAND), expected);
}

// The splash and About pictures are the brand's art: the accent stripe, the logo's green, and
// the About picture's lower left corner free for the version the box writes there.
TEST_F(Brand, TheProductsPicturesAreItsArt) {
  void *library = dlopen(MARVANE_PRODUCT_BRAND, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Loader = HBITMAP (*)();
  struct Case {
    const char *loader;
    POINT logo; // a point on the logo's green
    RECT versionCorner;
  };
  const Case cases[] = {
      {"LoadSplashScreen", {166, 48}, {0, 0, 0, 0}},
      {"LoadAboutScreen", {171, 41}, {0, 125, 150, 151}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.loader);
    auto load = reinterpret_cast<Loader>(dlsym(library, c.loader));
    ASSERT_NE(load, nullptr);
    CBitmap picture;
    picture.Attach(load());
    const SIZE size = sizeOf(picture);
    ASSERT_GT(size.cx, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture.GetSafeHandle());
    EXPECT_EQ(GetPixel(dc, size.cx / 2, 2), RGB(0, 125, 0)); // the stripe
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
