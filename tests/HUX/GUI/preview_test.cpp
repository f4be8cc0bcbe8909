// NEB_CImagePreview and its rendering threads: the box filter's results, requests replacing
// each other, progress and status texts, cancelling and stopping, the .bmp header readers and
// damaged or hostile files (also run under AddressSanitizer).
#include "NEB_CImagePreview.h"
#include "UiTest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One notification, with the status text as it read at the moment of arrival; later changes do not
// alter it.
struct Note {
  int code;
  std::string status;
};
std::vector<Note> &notes() {
  static std::vector<Note> n;
  return n;
}
// The preview whose status parentProc reads. It is null outside the span from SetUp to TearDown,
// and notes then get an empty text.
NEB_CImagePreview *g_watched = nullptr;

// Narrows character by character, which is enough for the plain ASCII status texts used here in
// either build.
std::string text(const CString &s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) out += char(s.GetString()[i]);
  return out;
}

LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // 5 is the child id SetUp gives the preview. A control with another id, such as the hand cursor
  // one with 6, leaves no notes.
  if (m == WM_NOTIFY && reinterpret_cast<NMHDR *>(lp)->idFrom == 5) {
    notes().push_back(Note{int(reinterpret_cast<NMHDR *>(lp)->code), g_watched ? text(g_watched->statusText()) : ""});
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

// Reports a rendering thread posts, in order, for a thread driven without a window.
std::vector<std::pair<UINT, WPARAM>> &reports() {
  static std::vector<std::pair<UINT, WPARAM>> r;
  return r;
}
LRESULT sinkProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // Relies on the report codes being consecutive from LOADING to RENDERFAILED.
  if (m >= NEB_RTR_LOADING && m <= NEB_RTR_RENDERFAILED) {
    reports().push_back({m, wp});
    // A posted picture belongs to whoever receives it, so the sink deletes it. The recorded wParam
    // is afterwards just a number and must not be used as a bitmap.
    if ((m == NEB_RTR_LOADED || m == NEB_RTR_RENDERED) && wp) DeleteObject(HBITMAP(wp));
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

int count(int code) {
  int n = 0;
  for (const Note &note : notes()) n += note.code == code;
  return n;
}

// Waits on a condition while the queue runs, with a limit no loaded machine reaches.
template <typename F> bool waitFor(F done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The condition is tested again after each single message, so the wait ends as soon as it holds
  // and leaves later messages queued. The limit runs on the real clock, not the test clock,
  // because the rendering threads work in real time.
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    } else {
      // Sleeps at most 20 ms, so that a condition which changes without a message is still
      // noticed.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  return true;
}

// A pattern in which neighbouring pixels differ, so a shift by one row or column shows.
// pixelAt(100, 49) has red 700 & 0xFF = 188, green 637 & 0xFF = 125 and blue 149, which gives
// 0xBC7D95.
uint32_t pixelAt(int x, int y) { return uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 13) & 0xFF) << 8 | uint32_t((x + y) & 0xFF); }

// A .bmp file: headers as given, then the rows.
std::string bmpBytes(int width, int height, int bits, uint32_t compression = 0, uint32_t infoSize = 40) {
  // Rows are padded to 4 bytes: 101 pixels of 24 bits need 303 bytes and get 304. A bit count of 0
  // is laid out as 24, so the file still has rows. A width of -4 gives -8 here, the pixel loop
  // then writes nothing, and the claim stands in the header alone.
  const int rowBytes = ((width * (bits ? bits : 24) + 31) / 32) * 4;
  // claims of thousands of rows get a few: the file is short of its claim
  const int rows = std::abs(height) > 1000 ? 8 : std::abs(height);
  const uint32_t dataSize = uint32_t(rowBytes) * uint32_t(rows);
  std::string b;
  auto put16 = [&](uint32_t v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  b += "BM";
  // The file size, and two fields on the offset of the pixels: 14 bytes of file header and the
  // info header, 54 with the usual 40.
  put32(14 + infoSize + dataSize);
  put32(0);
  put32(14 + infoSize);
  put32(infoSize);
  // The 12-byte core header stores width and height in 16 bits and ends after the bit count.
  if (infoSize == 12) {
    put16(uint32_t(width));
    put16(uint32_t(height));
    put16(1);
    put16(uint32_t(bits));
  } else {
    put32(uint32_t(width));
    put32(uint32_t(height));
    put16(1);
    put16(uint32_t(bits));
    put32(compression);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
  }
  // Writes the highest y first, as a bottom-up file stores it, each pixel as blue, green, red.
  // With 5 pixels a row is 16 bytes, and byte 15 falls on px 5, past the width, so it becomes zero
  // padding.
  for (int y = rows - 1; y >= 0; --y)
    for (int x = 0; x < rowBytes; ++x) {
      const int px = x / 3, c = x % 3;
      const uint32_t p = pixelAt(px, y);
      b += char(px < width ? (c == 0 ? p & 0xFF : c == 1 ? (p >> 8) & 0xFF : (p >> 16) & 0xFF) : 0);
    }
  return b;
}

class Preview : public uitest::UiTest {
protected:
  void SetUp() override {
    // Window classes last as long as the process and cannot be registered twice, so the static
    // runs this for the first test alone.
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = TEXT("PreviewParent");
      RegisterClass(&wc);
      wc.lpfnWndProc = sinkProc;
      wc.lpszClassName = TEXT("ReportSink");
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    // A writable array, because mkdtemp puts the real name in place of the X characters.
    char dir[] = "/tmp/preview-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    m_dir = dir;
    parent = CreateWindowEx(0, TEXT("PreviewParent"), TEXT("P"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 150,
                            nullptr, nullptr, nullptr, nullptr);
    preview = std::make_unique<NEB_CImagePreview>();
    ASSERT_TRUE(preview->Create(0, WS_CHILD | WS_VISIBLE, RECT{5, 5, 195, 145}, CWnd::FromHandle(parent), 5));
    preview->setStatusTexts(TEXT("(Loading Image...)"), TEXT("(Load Complete)"), TEXT("(Load Failed)"),
                            TEXT("(Rendering Image...)"), TEXT("(Rendering Image - %u%%)"),
                            TEXT("(Image Rendering Failed)"));
    // Set and cleared after the control is created, so each test counts from zero whatever
    // creation itself reported.
    g_watched = preview.get();
    notes().clear();
    reports().clear();
  }
  void TearDown() override {
    // Before the preview goes, so that a notification sent while it is being destroyed does not
    // read a half-destroyed object.
    g_watched = nullptr;
    preview.reset();
    uitest::UiTest::TearDown();
    // Drops the temporary wrapper that CWnd::FromHandle made for the parent window.
    CWnd::DeleteTempMap();
    std::string cmd = "rm -rf '" + m_dir + "'";
    (void)system(cmd.c_str());
  }
  std::basic_string<TCHAR> file(const std::string &name, const std::string &bytes) {
    const std::string path = m_dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed on. Using a name again overwrites the earlier file.
    std::ofstream(path, std::ios::binary) << bytes;
    return std::basic_string<TCHAR>(path.begin(), path.end());
  }
  // A 32-bit picture of the test pattern.
  static HBITMAP picture(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // Negative for top-down rows, so that p[y * width + x] below is row y from the top; 32-bit
    // rows need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto *p = static_cast<uint32_t *>(bits);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p[y * width + x] = pixelAt(x, y);
    return b;
  }
  static std::vector<uint32_t> pixelsOf(HBITMAP b, int *width, int *height) {
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> out(size_t(bm.bmWidth) * size_t(bm.bmHeight));
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, b, 0, UINT(bm.bmHeight), out.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // The fourth byte of a 32-bit pixel carries no colour, so it is cleared before pixels are
    // compared.
    for (uint32_t &p : out) p &= 0xFFFFFF;
    return out;
  }
  // Waits until the preview's first thread has posted its picture, leaving it queued.
  bool waitForLate(MSG &late) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Looks without removing and dispatches nothing, so the preview has not seen its picture yet
    // when the caller goes on.
    while (!PeekMessage(&late, preview->m_hWnd, NEB_RTR_LOADED, NEB_RTR_LOADED, PM_NOREMOVE)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE);
    }
    return true;
  }
  static void drain() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  bool rendered() {
    // A failed rendering ends the wait too, instead of using up the limit. Old notes count as
    // well, so a test that renders twice has to clear them in between.
    return waitFor([&] { return count(int(NEB_IPN_RENDERED)) + count(int(NEB_IPN_RENDERFAILED)) > 0; });
  }

  std::string m_dir;
  HWND parent = nullptr;
  std::unique_ptr<NEB_CImagePreview> preview;
};

TEST_F(Preview, ScalingAveragesEachBoxOfSourcePixels) {
  ASSERT_EQ(preview->loadImage(picture(101, 50), FALSE), 1);
  ASSERT_EQ(preview->startRendering(2), 1);
  ASSERT_TRUE(rendered());
  ASSERT_TRUE(preview->hasImage());
  int w, h;
  const std::vector<uint32_t> got = pixelsOf(preview->renderedPicture(), &w, &h);
  // 101 / 2 is rounded up to 51, so the odd last column keeps a place of its own.
  ASSERT_EQ(w, 51);
  ASSERT_EQ(h, 25);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned r = 0, g = 0, b = 0, n = 0;
      // Recomputes each box by hand, cut off at the picture's edge. Column 50 would cover source
      // columns 100 and 101, but 101 does not exist, so it averages 2 pixels instead of 4. The
      // division drops the remainder, and the filter must do the same to match exactly.
      for (int sy = 2 * y; sy < std::min(50, 2 * y + 2); ++sy)
        for (int sx = 2 * x; sx < std::min(101, 2 * x + 2); ++sx) {
          const uint32_t p = pixelAt(sx, sy);
          r += p >> 16;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
          ++n;
        }
      wrong += got[size_t(y * w + x)] != ((r / n) << 16 | (g / n) << 8 | (b / n));
    }
  EXPECT_EQ(wrong, 0) << "the last column averages only the source's last column";
  // the same scale again: nothing new
  const HBITMAP before = preview->renderedPicture();
  notes().clear();
  EXPECT_EQ(preview->startRendering(2), 1);
  EXPECT_EQ(preview->renderedPicture(), before);
  // A repeated scale must not start a thread; the unchanged handle above shows that the picture
  // was not rebuilt either.
  EXPECT_EQ(preview->threadCount(), 0u);
  EXPECT_EQ(count(int(NEB_IPN_RENDERED)), 0);
  // scale 0 is taken as 1: a copy
  notes().clear();
  ASSERT_EQ(preview->startRendering(0), 1);
  ASSERT_TRUE(rendered());
  EXPECT_EQ(preview->renderedScale(), 1);
  const std::vector<uint32_t> copy = pixelsOf(preview->renderedPicture(), &w, &h);
  // Width and height in one number: 101 * 1000 + 50.
  ASSERT_EQ(w * 1000 + h, 101050);
  EXPECT_EQ(copy[size_t(49 * 101 + 100)], pixelAt(100, 49));
  EXPECT_EQ(preview->calcScaledSize(SIZE{101, 50}, 2, FALSE).cx, 51);
  EXPECT_EQ(preview->getBitmapSize(preview->sourcePicture(), 0, FALSE).cy, 50);
}

TEST_F(Preview, ProgressRunsFrom0To100AndTheStatusFollowsTheReports) {
  const auto path = file("a.bmp", bmpBytes(60, 40, 24));
  // Returns once the load has begun; the outcome comes later as a notification, hence the wait.
  ASSERT_EQ(preview->setImageFile(path.c_str()), 1);
  ASSERT_TRUE(waitFor([&] { return count(int(NEB_IPN_LOADED)) > 0; }));
  EXPECT_EQ(text(preview->statusText()), "(Load Complete)");
  notes().clear();
  ASSERT_EQ(preview->startRendering(2), 1);
  ASSERT_TRUE(rendered());
  std::vector<std::string> statuses;
  for (const Note &n : notes())
    if (n.code == int(NEB_IPN_STATUSCHANGED)) statuses.push_back(n.status);
  // One cleared text, one "rendering" text and the 101 values from 0 to 100. Percent p is
  // therefore found at index p + 2.
  ASSERT_EQ(statuses.size(), 103u) << "cleared, rendering, then each percent once";
  EXPECT_EQ(statuses[0], "");
  EXPECT_EQ(statuses[1], "(Rendering Image...)");
  for (int p = 0; p <= 100; ++p) EXPECT_EQ(statuses[size_t(p + 2)], "(Rendering Image - " + std::to_string(p) + "%)");
  EXPECT_EQ(preview->threadCount(), 0u) << "every finished thread is joined";
}

TEST_F(Preview, ASecondLoadStopsTheFirstAndDeletesItsLatePicture) {
  const auto first = file("first.bmp", bmpBytes(30, 20, 24));
  const auto second = file("second.bmp", bmpBytes(8, 6, 24));
  ASSERT_EQ(preview->setImageFile(first.c_str()), 1);
  // the first thread's picture waits in the queue
  MSG late{};
  // Nothing may run the queue between here and the second load, or the preview would take the
  // first picture in the normal way.
  ASSERT_TRUE(waitForLate(late));
  ASSERT_NE(late.wParam, 0u);
  BITMAP bm{};
  ASSERT_NE(GetObject(HBITMAP(late.wParam), sizeof bm, &bm), 0);
  ASSERT_EQ(preview->setImageFile(second.c_str()), 1);
  // GetObject fails on a handle that is gone. The deletion must have happened inside setImageFile,
  // since no message was dispatched since.
  EXPECT_EQ(GetObject(HBITMAP(late.wParam), sizeof bm, &bm), 0) << "the late picture is deleted";
  ASSERT_TRUE(waitFor([&] { return count(int(NEB_IPN_LOADED)) > 0; }));
  // Two loads but one report: the replaced one stays silent, and the width of 8 below is the
  // second file's, not the first's 30.
  EXPECT_EQ(count(int(NEB_IPN_LOADED)), 1);
  EXPECT_EQ(preview->getBitmapSize(preview->sourcePicture(), 1, FALSE).cx, 8);
  EXPECT_EQ(preview->threadCount(), 0u);
}

TEST_F(Preview, CancellingReportsAndStoppingEndsTheThreadSilently) {
  HWND sink = CreateWindowEx(0, TEXT("ReportSink"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Large enough to keep the thread busy, so that the request posted right behind the rendering
  // reaches it before the end.
  HBITMAP source = picture(2000, 1000);
  for (UINT request : {NEB_RT_CANCEL, NEB_RT_STOP}) {
    reports().clear();
    __CRenderingThread thread;
    // The thread object lives on the stack, so MFC must not delete it when the thread ends. Its
    // handle also stays valid for the wait below.
    thread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread.CreateThread());
    // The owner goes first, as it is the window the reports of the rendering are posted to.
    thread.PostThreadMessage(NEB_RT_SETOWNER, WPARAM(sink), 0);
    thread.PostThreadMessage(NEB_RT_RENDER, 2, LPARAM(source));
    thread.PostThreadMessage(request, 0, 0);
    if (request == NEB_RT_CANCEL) {
      ASSERT_TRUE(waitFor([&] { return !reports().empty() && reports().back().first == NEB_RTR_CANCELLED; }));
      // Cancelling ends the rendering but not the thread, which goes on waiting for messages;
      // without this stop the wait below would time out.
      thread.PostThreadMessage(NEB_RT_STOP, 0, 0);
    }
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 60000), WAIT_OBJECT_0);
    // The thread has ended, so its last reports are all in the queue by now and one pass delivers
    // them.
    drain();
    ASSERT_GE(reports().size(), 2u);
    EXPECT_EQ(reports()[0].first, NEB_RTR_RENDERING);
    EXPECT_EQ(reports()[1].first, NEB_RTR_PROGRESS);
    EXPECT_EQ(reports()[1].second, 0u);
    // Everything between the first report and the last must be progress; the last one is checked
    // separately, as it differs between the two requests.
    for (size_t i = 1; i + 1 < reports().size(); ++i) EXPECT_EQ(reports()[i].first, NEB_RTR_PROGRESS);
    if (request == NEB_RT_CANCEL) EXPECT_EQ(reports().back().first, NEB_RTR_CANCELLED);
    else EXPECT_EQ(reports().back().first, NEB_RTR_PROGRESS) << "stopped without a report";
  }
  DeleteObject(source);
  DestroyWindow(sink);
}

TEST_F(Preview, HeaderReaders) {
  const auto bmp24 = file("24.bmp", bmpBytes(101, 50, 24));
  // The length is given because the data contains zero bytes, at which a plain string constructor
  // would stop. The digits stand in a literal of their own, or the \x00 before them would take
  // them in as hex digits.
  const std::string jpegBytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                              "0123456789012345678901234567890123456789",
                              60);
  const auto jpeg = file("photo.jpg", jpegBytes);
  EXPECT_EQ(getBmpBitCount(bmp24.c_str()), 24);
  EXPECT_EQ(getBmpBitCount(jpeg.c_str()), -1);
  EXPECT_EQ(getBmpBitCount(TEXT("/nonexistent/file.bmp")), -1);
  SIZE s = preview->getImageFileSize(bmp24.c_str(), 2, FALSE);
  // 101 x 50 at scale 2 is 51 x 25, written as 51 * 1000 + 25. It matches the size of the rendered
  // picture in the scaling test.
  EXPECT_EQ(s.cx * 1000 + s.cy, 51025);
  s = preview->getImageFileSize(jpeg.c_str(), 1, FALSE);
  EXPECT_EQ(s.cx + s.cy, 0);
  EXPECT_EQ(preview->getBitmapSize(nullptr, 1, FALSE).cx, 0);
}

TEST_F(Preview, DamagedAndHostileFilesEndInTheLoadFailedReport) {
  std::string truncated = bmpBytes(40, 40, 24);
  // 54 bytes of headers leave 146 for pixels: one full row of 120 and a part of the second, where
  // 40 rows are claimed.
  truncated.resize(200);
  std::string wrongMagic = bmpBytes(4, 4, 24);
  wrongMagic[0] = 'X';
  std::string badRle = bmpBytes(8, 8, 8, 1 /* BI_RLE8 */);
  for (size_t i = 54; i < badRle.size(); ++i) badRle[i] = char(0xFF);
  std::string badOffset = bmpBytes(4, 4, 24);
  // Turns the pixel offset from 54 into 0xFFF0 = 65520, far behind the end of a file of 102 bytes.
  badOffset[10] = char(0xF0);
  badOffset[11] = char(0xFF);
  // Each entry breaks one claim of the file. The two large ones claim 400 and 81 million pixels
  // but carry 8 rows, so the test files themselves stay small.
  struct {
    const char *name;
    std::string bytes;
  } table[] = {
      {"truncated", truncated},
      {"wrong magic", wrongMagic},
      {"core header", bmpBytes(4, 4, 24, 0, 12)},
      {"negative width", bmpBytes(-4, 4, 24)},
      {"huge", bmpBytes(20000, 20000, 24)},
      {"over 64 M pixels", bmpBytes(9000, 9000, 24)},
      {"bit count 0", bmpBytes(4, 4, 0)},
      {"bit count 3", bmpBytes(4, 4, 3)},
      {"bit count 64", bmpBytes(4, 4, 64)},
      {"bad RLE", badRle},
      {"pixels beyond the file", badOffset},
      {"empty", std::string()},
      {"headers only", bmpBytes(4, 4, 24).substr(0, 54)},
  };
  for (auto &c : table) {
    notes().clear();
    const auto path = file("hostile.bmp", c.bytes);
    // A file may be refused at once or fail later in the thread, and both are accepted. What
    // counts is that no load is reported and no source picture is left behind.
    if (preview->setImageFile(path.c_str()) == 1) {
      ASSERT_TRUE(waitFor([&] { return count(int(NEB_IPN_LOADFAILED)) + count(int(NEB_IPN_LOADED)) > 0; })) << c.name;
    }
    EXPECT_EQ(count(int(NEB_IPN_LOADED)), 0) << c.name;
    EXPECT_EQ(preview->sourcePicture(), nullptr) << c.name;
  }
  EXPECT_EQ(text(preview->statusText()), "(Load Failed)");
  const auto ok = file("ok.bmp", bmpBytes(5, -3, 24)); // top-down rows are fine
  notes().clear();
  // A good file straight after the bad ones shows that the failures left the preview usable. The
  // height of -3 comes back as 3.
  ASSERT_EQ(preview->setImageFile(ok.c_str()), 1);
  ASSERT_TRUE(waitFor([&] { return count(int(NEB_IPN_LOADED)) > 0; }));
  EXPECT_EQ(preview->getBitmapSize(preview->sourcePicture(), 1, FALSE).cy, 3);
  EXPECT_EQ(preview->setImageFile(TEXT("/nonexistent/picture.bmp")), 0);
}

TEST_F(Preview, PressesAreReportedAndTheHandCursorFollowsTheStyle) {
  EXPECT_EQ(HCURSOR(GetClassLongPtr(preview->m_hWnd, GCLP_HCURSOR)), LoadCursor(nullptr, IDC_ARROW));
  NEB_CImagePreview hand;
  ASSERT_TRUE(hand.Create(0, WS_CHILD | WS_VISIBLE | NEB_IPS_HANDCURSOR, RECT{150, 100, 190, 140},
                          CWnd::FromHandle(parent), 6));
  EXPECT_EQ(HCURSOR(GetClassLongPtr(hand.m_hWnd, GCLP_HCURSOR)), LoadCursor(nullptr, IDC_HAND));
  POINT p{20, 20};
  ClientToScreen(preview->m_hWnd, &p);
  // Moves the test clock well away from any earlier press, so the first click cannot become the
  // second half of a double click.
  uitest::Clock::advance(1000);
  uitest::Input::click(p.x, p.y);
  uitest::Input::click(p.x, p.y);
  // Two clicks at the same clock time give one of each: the second press is reported as a double
  // click and not as another click.
  EXPECT_EQ(count(int(NM_CLICK)), 1);
  EXPECT_EQ(count(int(NM_DBLCLK)), 1);
}

} // namespace
