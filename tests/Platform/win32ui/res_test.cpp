// Resources compiled into this test program by marvane-rc, against bytes written by hand
// from the classic layouts, and the calls that read them.
#include "UiTest.h"
#include "res/resource.h"

#include "win32_error.h"
#include "win32_res.h"

#include <gtest/gtest.h>

#include "TempDir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// Little-endian bytes, written field by field.
struct Bytes {
  std::vector<uint8_t> b;
  // Low byte first, so 0x0409 becomes 09 04. Returning the object lets a whole layout be written
  // as one chain.
  Bytes &w(uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  // Low word first: 0xFEEF04BD becomes BD 04 EF FE.
  Bytes &d(uint32_t v) { return w(uint16_t(v)).w(uint16_t(v >> 16)); }
  // Writes UTF-16 units and a terminating zero word; an empty string is just that zero word.
  Bytes &s(const std::u16string &t) {
    for (char16_t c : t) w(c);
    return w(0);
  }
  // Counts from the start of this buffer, so 6 bytes grow to 8 and 8 stay 8.
  Bytes &pad() {
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
};

// Copies a resource out of this program's own module. A missing resource gives an empty vector,
// which then differs from the expected bytes.
std::vector<uint8_t> resourceBytes(const void *type, int id) {
  HMODULE self = GetModuleHandle(nullptr);
  HRSRC r = FindResourceW(self, MAKEINTRESOURCEW(id), static_cast<LPCWSTR>(type));
  if (!r) return {};
  auto *p = static_cast<const uint8_t *>(LockResource(LoadResource(self, r)));
  return std::vector<uint8_t>(p, p + SizeofResource(self, r));
}

// Resource types are small integers carried in a pointer: 4 is a menu, 5 a dialog, 6 a string
// block and 16 a version.
const void *type(int t) { return MAKEINTRESOURCEW(t); }

TEST(Resources, PlainDialogTemplateHasTheClassicLayout) {
  // style, extended style, no items, position and size, then no menu, class or title
  Bytes want;
  want.d(0x96000A04u).d(0).w(0).w(0).w(0).w(80).w(60).w(0).w(0).w(0);
  EXPECT_EQ(resourceBytes(type(5), IDD_PLAIN), want.b);
}

TEST(Resources, ExtendedDialogTemplateWithControls) {
  Bytes want;
  DWORD style = 0x40u | 0x80u | 0x80000000u | 0x00C00000u | 0x00080000u;
  // Version 1 followed by 0xFFFF marks the extended form. Help id, extended style and style come
  // next, then two controls and the rectangle 10, 20, 120, 50.
  want.w(1).w(0xFFFF).d(0).d(0).d(style).w(2).w(10).w(20).w(120).w(50);
  want.w(0).w(0).s(u"Form");
  // Point size and weight are words, but italic and character set are single bytes, so they are
  // pushed directly instead of through w().
  want.w(8).w(400).b.push_back(0);
  want.b.push_back(1);
  want.s(u"MS Shell Dlg");
  // Each control starts on a 4-byte bound. Unlike the plain form, it begins with a help id and has
  // a 32-bit control id; the last zero word says that no extra data follows.
  want.pad().d(0).d(0).d(0x50010000u).w(4).w(30).w(40).w(14).d(IDC_GO).s(u"TestButton").s(u"&Go").w(0);
  want.pad().d(0).d(0x200).d(0x40010000u).w(4).w(4).w(100).w(12).d(IDC_NAME).s(u"TestEdit").s(u"").w(0);
  EXPECT_EQ(resourceBytes(type(5), IDD_FORM), want.b);
}

TEST(Resources, MenuTemplate) {
  Bytes want;
  want.w(0).w(0);
  // A popup entry has no id word; its text follows the flags directly, and its items come next.
  want.w(0x10).s(u"&File");
  want.w(0).w(ID_OPEN).s(u"&Open");
  // A separator is an item with zero flags, a zero id and empty text.
  want.w(0).w(0).s(u"");
  // Flag 0x80 marks the last item of its level: here it ends the File popup, and on Help it ends
  // the menu bar.
  want.w(0x80 | 0x01).w(ID_EXIT).s(u"E&xit");
  want.w(0x80).w(ID_HELP).s(u"&Help");
  EXPECT_EQ(resourceBytes(type(4), IDM_MAIN), want.b);
}

TEST(Resources, StringBlock) {
  // ids 16..31 share block 2: sixteen lengths, each followed by its characters
  Bytes want;
  // A string's block is id / 16 + 1, so 16 / 16 + 1 = 2, and its slot is id % 16, which puts 31 in
  // slot 15. The texts have no terminator, hence the loop in place of s(), and an unused id is a
  // single zero length.
  for (int id = 16; id < 32; ++id) {
    std::u16string s = id == IDS_FIRST ? u"Members" : id == IDS_SECOND ? u"Caf\u00e9 \"quoted\"" : id == IDS_LAST ? u"Last" : u"";
    want.w(uint16_t(s.size()));
    for (char16_t c : s) want.w(c);
  }
  EXPECT_EQ(resourceBytes(type(6), 2), want.b);
}

TEST(Resources, VersionBlock) {
  // each node: length, value length, type, key, padding, value, children on 4-byte bounds
  auto node = [](const std::u16string &key, uint16_t type, uint16_t valueLength, const std::vector<uint8_t> &value,
                 const std::vector<std::vector<uint8_t>> &children) {
    Bytes n;
    n.w(0).w(valueLength).w(type).s(key).pad();
    n.b.insert(n.b.end(), value.begin(), value.end());
    for (auto &c : children) {
      n.pad();
      n.b.insert(n.b.end(), c.begin(), c.end());
    }
    // The length is known only once the children are in, so it replaces the zero written first. It
    // includes padding between children but none after the last.
    n.b[0] = uint8_t(n.b.size());
    n.b[1] = uint8_t(n.b.size() >> 8);
    return n.b;
  };
  Bytes fixed;
  fixed.d(0xFEEF04BDu).d(0x00010000u).d(0x00010002u).d(0x00030004u).d(0x00010002u).d(0).d(0x3F).d(0).d(0x40004)
      .d(1).d(0).d(0).d(0);
  Bytes text;
  text.s(u"Marvane");
  Bytes translation;
  // The same pair names the string table: 0x0409 is the language and 1200 is 0x04b0, giving the
  // key 040904b0.
  translation.w(0x409).w(1200);
  // Text values count their length in characters, 7 plus the terminator, while the binary
  // translation below counts 4 bytes.
  auto product = node(u"ProductName", 1, 8, text.b, {});
  auto table = node(u"040904b0", 1, 0, {}, {product});
  auto strings = node(u"StringFileInfo", 1, 0, {}, {table});
  auto var = node(u"Translation", 0, 4, translation.b, {});
  auto vars = node(u"VarFileInfo", 1, 0, {}, {var});
  auto root = node(u"VS_VERSION_INFO", 0, 52, fixed.b, {strings, vars});
  EXPECT_EQ(resourceBytes(type(16), 1), root);
}

TEST(Resources, VersionInformationOfAFile) {
  // Starts at 1 so that the zero expected below must have been written by the call.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeA("/proc/self/exe", &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoA("/proc/self/exe", 0, size, info.data()));
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT len = 0;
  // The query hands back a pointer into info, so the vector must outlive its use.
  ASSERT_TRUE(VerQueryValue(info.data(), TEXT("\\"), reinterpret_cast<LPVOID *>(&fixed), &len));
  EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  TCHAR *name = nullptr;
  // The block spells this key 040904b0; the capital B shows that keys match in any case.
  ASSERT_TRUE(VerQueryValue(info.data(), TEXT("\\StringFileInfo\\040904B0\\ProductName"), reinterpret_cast<LPVOID *>(&name), &len));
  EXPECT_EQ(std::basic_string<TCHAR>(name), std::basic_string<TCHAR>(TEXT("Marvane")));
  EXPECT_FALSE(VerQueryValue(info.data(), TEXT("\\StringFileInfo\\040904b0\\Missing"), reinterpret_cast<LPVOID *>(&name), &len));
  // the program's first script (ahead.rc) has no version: the one of test.rc is found behind it
  TCHAR ahead[16] = {};
  EXPECT_EQ(LoadString(nullptr, IDS_AHEAD, ahead, 16), 5);
  EXPECT_EQ(GetFileVersionInfoSizeA("/nonexistent/file", &handle), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA("/etc/hostname", &handle), 0u) << "not a module";
}

// A file's version is kept between the call for its size and the one for the block: a file
// written again in place (same path and inode) is read again, never answered from before.
TEST(Resources, VersionInformationFollowsAFileWrittenAgain) {
  testsupport::TempDir dir;
  const std::string module = (dir / "module").string();
  std::filesystem::copy_file("/proc/self/exe", module);
  DWORD handle = 0;
  ASSERT_GT(GetFileVersionInfoSizeA(module.c_str(), &handle), 0u);
  {
    // Truncating keeps the path and inode. The inner scope closes the stream, so the new text is
    // on file before the next query.
    std::ofstream rewritten(module, std::ios::binary | std::ios::trunc);
    rewritten << "no longer a module";
  }
  EXPECT_EQ(GetFileVersionInfoSizeA(module.c_str(), &handle), 0u);
  std::vector<uint8_t> info(64, 0xEE);
  EXPECT_FALSE(GetFileVersionInfoA(module.c_str(), 0, DWORD(info.size()), info.data()));
  // With the program copied back the size is found again, so the failure must not be kept either.
  std::filesystem::copy_file("/proc/self/exe", module, std::filesystem::copy_options::overwrite_existing);
  EXPECT_GT(GetFileVersionInfoSizeA(module.c_str(), &handle), 0u);
}

TEST(Resources, LoadStringTerminatesWithinTheBuffer) {
  HINSTANCE self = GetModuleHandle(nullptr);
  TCHAR buf[5];
  // Five characters hold four of "Members" and the terminator; the result doesn't count the
  // terminator.
  EXPECT_EQ(LoadString(self, IDS_FIRST, buf, 5), 4);
  EXPECT_EQ(std::basic_string<TCHAR>(buf), std::basic_string<TCHAR>(TEXT("Memb")));
  TCHAR full[64];
  EXPECT_EQ(LoadString(self, IDS_LAST, full, 64), 4);
  EXPECT_EQ(LoadString(self, 30, full, 64), 0) << "an empty slot of a block";
  // The buffer held "Last" from the call before, so this shows that a failed load empties it.
  EXPECT_EQ(full[0], 0);
  EXPECT_EQ(LoadString(self, 9999, full, 64), 0);
  // narrow text never ends in half a character
  char narrow[2];
  EXPECT_EQ(LoadStringA(self, IDS_LONG, narrow, 2), 0) << "'\u00dc' takes two bytes and one is left";
  EXPECT_STREQ(narrow, "");
  char enough[4];
  // Two bytes for the first letter, one for the second, and one left for the terminator.
  EXPECT_EQ(LoadStringA(self, IDS_LONG, enough, 4), 3);
  EXPECT_STREQ(enough, "\xc3\x9cn");
  // the wide form can hand out the text in place
  const WCHAR *text = nullptr;
  // With a size of 0 the buffer argument is the address of a pointer to fill. The text in the
  // block isn't terminated, so it must be read by the returned length: 4 + 1 + 8 = 13.
  EXPECT_EQ(LoadStringW(self, IDS_SECOND, reinterpret_cast<LPWSTR>(&text), 0), 13);
  EXPECT_EQ(std::u16string(text, 4), u"Caf\u00e9");
}

TEST(Resources, IconsBitmapsAndOwnTypes) {
  HINSTANCE self = GetModuleHandle(nullptr);
  HICON icon = LoadIcon(self, MAKEINTRESOURCE(IDI_APP));
  ASSERT_NE(icon, nullptr);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  BITMAP bm{};
  GetObject(ii.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  // GetIconInfo makes new bitmaps that belong to the caller.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  HBITMAP bmp = LoadBitmap(self, MAKEINTRESOURCE(IDB_PIXELS));
  ASSERT_NE(bmp, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  // A bitmap still selected into a device context can't be deleted, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  HRSRC wave = FindResource(self, TEXT("chime"), TEXT("wave"));
  ASSERT_NE(wave, nullptr) << "names and types of the script's own match in any case";
  EXPECT_EQ(SizeofResource(self, wave), 12u);
}

TEST(Resources, LibrariesByNameInAnyCase) {
  SetLastError(0);
  EXPECT_EQ(LoadLibrary(TEXT("UxTheme.dll")), nullptr) << "no visual styles: the classic paths run";
  HMODULE img = LoadLibrary(TEXT("Msimg32.dll"));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(img, "GradientFill")), reinterpret_cast<void *>(&GradientFill));
  EXPECT_EQ(GetProcAddress(img, "AlphaBlend"), nullptr);
  EXPECT_EQ(LoadLibrary(TEXT("NoSuchLibrary.dll")), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

// A dialog made from a compiled template.
INT_PTR quiet(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }
// Stands in for the control classes that the template names, leaving all behaviour to the default
// procedure.
LRESULT testControl(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }

class ResourceDialog : public UiTest {};

TEST_F(ResourceDialog, DialogFromTheModuleResources) {
  // The classes must exist before the dialog is created, because its template makes controls of
  // them.
  for (const char16_t *n : {u"TestButton", u"TestEdit"}) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = testControl;
    wc.lpszClassName = n;
    RegisterClassW(&wc); // another test may have made it already
  }
  HWND dlg = CreateDialogParam(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDD_FORM), nullptr, quiet, 0);
  ASSERT_TRUE(dlg);
  HWND go = GetDlgItem(dlg, IDC_GO), name = GetDlgItem(dlg, IDC_NAME);
  ASSERT_TRUE(go && name);
  EXPECT_FALSE(IsWindowVisible(name)) << "NOT WS_VISIBLE in the script";
  // The button's place from the template in dialog units: 4, 30 with size 40 by 14 ends at 44, 44.
  // MapDialogRect turns it into pixels for the dialog's font.
  RECT r{4, 30, 44, 44};
  MapDialogRect(dlg, &r);
  RECT actual;
  GetWindowRect(go, &actual);
  POINT p{actual.left, actual.top};
  ScreenToClient(dlg, &p);
  EXPECT_EQ(p.x, r.left);
  EXPECT_EQ(p.y, r.top);
  EXPECT_EQ(actual.right - actual.left, r.right - r.left);
}

} // namespace
