// Image lists by pixel probes: masked adds, transparent draws over a pattern, the 50%
// blend's pixel parity, overlays, masks, removal and icons.
#include "UiTest.h"
#include "commctrl.h"

#include <cstring>
#include <functional>

namespace {

const COLORREF kKey = RGB(255, 0, 255), kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 200), kWhite = RGB(255, 255, 255);

// A 32-bit memory canvas to draw into and probe.
struct Canvas {
  HDC dc;
  HBITMAP bmp, old;
  Canvas(int w, int h, COLORREF fill = kWhite) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = (HBITMAP)SelectObject(dc, bmp);
    RECT r{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  COLORREF at(int x, int y) { return GetPixel(dc, x, y); }
};

// Two 16 x 16 images on a magenta key: a red square inset by 4, and a blue 4 x 4 dot in the
// middle (the overlay).
HBITMAP strip() {
  Canvas c(32, 16, kKey);
  RECT sq{4, 4, 12, 12}, dot{16 + 6, 6, 16 + 10, 10};
  HBRUSH red = CreateSolidBrush(kRed), blue = CreateSolidBrush(kBlue);
  FillRect(c.dc, &sq, red);
  FillRect(c.dc, &dot, blue);
  DeleteObject(red);
  DeleteObject(blue);
  SelectObject(c.dc, c.old);
  HBITMAP b = c.bmp;
  c.bmp = CreateCompatibleBitmap(c.dc, 1, 1); // the canvas frees a stand-in
  c.old = (HBITMAP)SelectObject(c.dc, c.bmp);
  return b;
}

HIMAGELIST maskedList() {
  HIMAGELIST l = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
  HBITMAP b = strip();
  EXPECT_EQ(ImageList_AddMasked(l, b, kKey), 0);
  DeleteObject(b);
  EXPECT_EQ(ImageList_GetImageCount(l), 2);
  return l;
}

class ImageLists : public uitest::UiTest {};

TEST_F(ImageLists, MaskedAddDrawsOnlyTheImage) {
  HIMAGELIST l = maskedList();
  Canvas c(20, 20);
  ImageList_Draw(l, 0, c.dc, 2, 2, ILD_TRANSPARENT);
  EXPECT_EQ(c.at(2, 2), kWhite) << "the key colour is transparent";
  EXPECT_EQ(c.at(2 + 8, 2 + 8), kRed);
  EXPECT_EQ(c.at(2 + 4, 2 + 4), kRed);
  EXPECT_EQ(c.at(2 + 3, 2 + 3), kWhite);
  // a list without a mask draws every pixel
  HIMAGELIST plain = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  HBITMAP b = strip();
  ImageList_Add(plain, b, nullptr);
  DeleteObject(b);
  ImageList_Draw(plain, 0, c.dc, 2, 2, ILD_TRANSPARENT);
  EXPECT_EQ(c.at(2, 2), kKey);
  ImageList_Destroy(plain);
  ImageList_Destroy(l);
}

// A transparent draw leaves a pattern brush's pixels of both colours where the mask is.
TEST_F(ImageLists, TransparentOverAPatternBrush) {
  HIMAGELIST l = maskedList();
  Canvas c(20, 20);
  WORD checker[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, checker);
  HBRUSH brush = CreatePatternBrush(pat);
  SetTextColor(c.dc, RGB(0, 128, 0));
  SetBkColor(c.dc, RGB(255, 255, 0));
  RECT all{0, 0, 20, 20};
  FillRect(c.dc, &all, brush);
  COLORREF before00 = c.at(2, 2), before01 = c.at(3, 2);
  ASSERT_NE(before00, before01) << "the pattern has two colours side by side";
  ImageList_Draw(l, 0, c.dc, 2, 2, ILD_TRANSPARENT);
  EXPECT_EQ(c.at(2, 2), before00);
  EXPECT_EQ(c.at(3, 2), before01);
  EXPECT_EQ(c.at(10, 10), kRed);
  DeleteObject(brush);
  DeleteObject(pat);
  ImageList_Destroy(l);
}

// A 50% blend tints every other image pixel with the highlight colour, by screen
// position, and leaves the rest of the image and its surroundings alone.
TEST_F(ImageLists, Blend50Parity) {
  HIMAGELIST l = maskedList();
  const COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
  for (int origin : {2, 3}) {
    Canvas c(24, 24);
    ImageList_Draw(l, 0, c.dc, origin, origin, ILD_BLEND50);
    int tinted = 0, plain = 0;
    for (int y = origin + 4; y < origin + 12; ++y)
      for (int x = origin + 4; x < origin + 12; ++x) {
        COLORREF want = ((x + y) % 2 == 0) ? hi : kRed;
        EXPECT_EQ(c.at(x, y), want) << x << "," << y;
        (want == hi ? tinted : plain)++;
      }
    EXPECT_EQ(tinted, 32);
    EXPECT_EQ(plain, 32);
    EXPECT_EQ(c.at(origin, origin), kWhite) << "transparent pixels stay as they were";
  }
  ImageList_Destroy(l);
}

// Where the target bends the drawing (a clip through the image, a moved viewport, a width
// narrower than the image, a black-and-white bitmap), the image lands as drawn plainly, cut or
// moved the same way.
TEST_F(ImageLists, DrawnThroughClipViewportWidthAndMonochrome) {
  HIMAGELIST l = maskedList();
  Canvas plain(24, 24);
  ImageList_Draw(l, 0, plain.dc, 2, 2, ILD_TRANSPARENT);
  struct Case {
    const char *name;
    std::function<void(HDC)> prepare;
    int width;                                   // of the draw, 0 for the image's
    std::function<COLORREF(int, int)> expected; // from the plain drawing
  };
  const Case cases[] = {
      {"clip", [](HDC dc) { IntersectClipRect(dc, 0, 0, 9, 20); }, 0,
       [&](int x, int y) { return x < 9 && y < 20 ? plain.at(x, y) : kWhite; }},
      {"viewport", [](HDC dc) { SetViewportOrgEx(dc, 3, -1, nullptr); }, 0,
       [&](int x, int y) { return x >= 3 && y < 23 ? plain.at(x - 3, y + 1) : kWhite; }},
      {"narrow", [](HDC) {}, 7, [&](int x, int y) { return x < 2 + 7 ? plain.at(x, y) : kWhite; }},
  };
  for (const Case &c : cases) {
    Canvas drawn(24, 24);
    c.prepare(drawn.dc);
    ImageList_DrawEx(l, 0, drawn.dc, 2, 2, c.width, 0, CLR_NONE, CLR_DEFAULT, ILD_TRANSPARENT);
    SetViewportOrgEx(drawn.dc, 0, 0, nullptr);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) ASSERT_EQ(drawn.at(x, y), c.expected(x, y)) << c.name << " " << x << "," << y;
  }
  EXPECT_EQ(plain.at(2 + 5, 2 + 5), kRed);
  // a monochrome bitmap takes red as black
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP bits = CreateBitmap(24, 24, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono, bits);
  PatBlt(mono, 0, 0, 24, 24, WHITENESS);
  ImageList_Draw(l, 0, mono, 2, 2, ILD_TRANSPARENT);
  EXPECT_EQ(GetPixel(mono, 2 + 5, 2 + 5), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono, 2 + 1, 2 + 1), kWhite);
  SelectObject(mono, old);
  DeleteObject(bits);
  DeleteDC(mono);
  ImageList_Destroy(l);
}

TEST_F(ImageLists, OverlayAndMask) {
  HIMAGELIST l = maskedList();
  ASSERT_TRUE(ImageList_SetOverlayImage(l, 1, 1));
  Canvas c(20, 20);
  ImageList_Draw(l, 0, c.dc, 0, 0, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1));
  EXPECT_EQ(c.at(7, 7), kBlue) << "the overlay lies on top";
  EXPECT_EQ(c.at(5, 5), kRed);
  EXPECT_EQ(c.at(1, 1), kWhite);
  Canvas m(20, 20, RGB(1, 2, 3));
  ImageList_Draw(l, 0, m.dc, 0, 0, ILD_MASK);
  EXPECT_EQ(m.at(5, 5), RGB(0, 0, 0));
  EXPECT_EQ(m.at(1, 1), kWhite);
  // an opaque draw fills the mask's holes with the list's background colour
  ImageList_SetBkColor(l, RGB(0, 90, 0));
  Canvas o(20, 20);
  ImageList_Draw(l, 0, o.dc, 0, 0, ILD_NORMAL);
  EXPECT_EQ(o.at(1, 1), RGB(0, 90, 0));
  EXPECT_EQ(o.at(5, 5), kRed);
  ImageList_Destroy(l);
}

TEST_F(ImageLists, RemoveReplaceInfoAndIcons) {
  HIMAGELIST l = maskedList();
  IMAGEINFO ii{};
  ASSERT_TRUE(ImageList_GetImageInfo(l, 1, &ii));
  EXPECT_EQ(ii.rcImage.left, 16);
  EXPECT_EQ(ii.rcImage.right, 32);
  EXPECT_TRUE(ii.hbmImage && ii.hbmMask);
  // the icon of an image draws as the image does
  HICON icon = ImageList_GetIcon(l, 0, ILD_NORMAL);
  ASSERT_TRUE(icon);
  Canvas a(16, 16), b(16, 16);
  ImageList_Draw(l, 0, a.dc, 0, 0, ILD_TRANSPARENT);
  DrawIconEx(b.dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
  EXPECT_EQ(ImageList_AddIcon(l, icon), 2);
  DestroyIcon(icon);
  EXPECT_TRUE(ImageList_Remove(l, 0));
  EXPECT_EQ(ImageList_GetImageCount(l), 2);
  Canvas c(16, 16);
  ImageList_Draw(l, 0, c.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(c.at(7, 7), kBlue) << "the dot moved to index 0";
  EXPECT_EQ(c.at(5, 5), kWhite);
  EXPECT_FALSE(ImageList_Remove(l, 5));
  EXPECT_FALSE(ImageList_Draw(l, 9, c.dc, 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_RemoveAll(l));
  EXPECT_EQ(ImageList_GetImageCount(l), 0);
  ImageList_Destroy(l);
}

// A drag image follows the pointer over the window it is locked to, shows the image at the
// hotspot's offset, and goes with EndDrag.
TEST_F(ImageLists, DragImageFollowsThePointer) {
  HIMAGELIST l = maskedList();
  HWND over = CreateWindowEx(0, TEXT("Static"), TEXT(""), WS_POPUP | WS_VISIBLE, 20, 20, 150, 100, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_TRUE(ImageList_BeginDrag(l, 0, 4, 4));
  ASSERT_TRUE(ImageList_DragEnter(over, 30, 40));
  uihost::pump();
  auto dragWindow = [] {
    HWND found = nullptr;
    EnumWindows(
        [](HWND h, LPARAM lp) {
          TCHAR cls[32] = {};
          GetClassName(h, cls, 32);
          if (std::basic_string<TCHAR>(cls) == TEXT("MarvaneDragImage") && IsWindowVisible(h)) *(HWND *)lp = h;
          return TRUE;
        },
        (LPARAM)&found);
    return found;
  };
  HWND drag = dragWindow();
  ASSERT_TRUE(drag);
  RECT r;
  GetWindowRect(drag, &r);
  EXPECT_EQ(r.left, 20 + 30 - 4);
  EXPECT_EQ(r.top, 20 + 40 - 4);
  ImageList_DragMove(60, 50);
  uihost::pump();
  GetWindowRect(drag, &r);
  EXPECT_EQ(r.left, 20 + 60 - 4);
  uihost::Image screen = uihost::captureScreen();
  EXPECT_EQ(screen.at(r.left + 8, r.top + 8), 0xC80000u) << "the image shows at the pointer";
  ImageList_DragLeave(over);
  EXPECT_FALSE(IsWindowVisible(drag));
  ImageList_EndDrag();
  EXPECT_EQ(dragWindow(), nullptr);
  DestroyWindow(over);
  ImageList_Destroy(l);
}

} // namespace
