// The handheld client's helper functions: the edge cases of each, in tables.
#include "CEHelpers.h"
#include "CEResource.h"
#include "DeviceHome.h"
#include "CETest.h"
#include "LUM_CApp.h"
#include "win32_registry.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using cetest::EnvScope;
using guitest::u8;


// Exercises the handheld client's free helpers: text and path conversions, size, date and meeting
// texts, fitting a text to a pixel width, menu copies and opening an address. Inputs are UTF-8
// literals that w turns into CString and u8 turns back, so expected values read as plain strings
// and a failing row prints its input. Where the output depends on locale or time zone, the test
// pins it first. The fitting tests take their limits from the same device context the helper
// measures with, and the browser tests register a script as handler and read back what it wrote.
CString w(const char *utf8) { return CString(win32::toUtf16(utf8).c_str()); }

TEST(CEHelpers, TextConversionsTable) {
  // The helpers share one signature, so a row can name its function by pointer. Entities are
  // decoded in a single pass: "&amp;lt;" becomes "&lt;" and stops there, not "<". In
  // "x<b>y</b>>z<i" the stray '>' is dropped and the tag left open swallows the rest, which leaves
  // "xyz".
  const struct {
    CString (*f)(const CString &);
    const char *in, *out;
  } cases[] = {
      {HtmlToPlainText, "a<BR>b&lt;c&amp;lt;", "a\nb<c&lt;"},
      {HtmlToPlainText, "x<b>y</b>>z<i", "xyz"},
      {HtmlToPlainText, "&quot;&gt;&amp;amp;", "\">&amp;"},
      {EscapeHtml, "a\"b&<c>", "a&quot;b&amp;&lt;c&gt;"},
      {EscapeUrlPath, "100% done", "100%25%20done"},
      {MakeFileUrl, "/home/u/My Files/100%.txt", "file:/home/u/My%20Files/100%25.txt"},
      {StripFileNameChars, "(a/b\\c:d*e?f\"g<h>i|j)", "abcdefghij"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.out, u8(c.f(w(c.in)))) << c.in;
}

TEST(CEHelpers, ControlCharactersAndBlanks) {
  EXPECT_EQ("", u8(StripControlChars(w("     "), TRUE)));
  // Blanks, tabs, line breaks and control characters in a row count as one gap and give one blank;
  // TRUE also trims both ends. The hex escape in "\x01 b" ends at the blank, so the input holds
  // the character 1, a blank and 'b'.
  EXPECT_EQ("a b", u8(StripControlChars(w(" \ta\x01 b\n "), TRUE)));
  EXPECT_EQ(" a b ", u8(StripControlChars(w(" \ta\x01 b\n "), FALSE)));
  EXPECT_FALSE(HasVisibleChars(w(" \t\n ")));
  EXPECT_TRUE(HasVisibleChars(w("  !")));
}

// Local paths use '/', a peer's keep '\': both split; a root or a drive keeps its separator,
// and nothing adds a second one.
TEST(CEHelpers, PathPartsTable) {
  // The flag asks for the separator at the end of the folder. A bare "a.txt" has no folder and
  // stays empty even with TRUE, so it does not turn into a path at the root. A path that ends in a
  // separator has an empty name.
  const struct {
    const char *path;
    BOOL slash;
    const char *folder, *name;
  } cases[] = {
      {"/home/u/a.txt", FALSE, "/home/u", "a.txt"}, {"/home/u/a.txt", TRUE, "/home/u/", "a.txt"},
      {"/a.txt", FALSE, "/", "a.txt"},              {"a.txt", TRUE, "", "a.txt"},
      {"C:\\a.txt", FALSE, "C:\\", "a.txt"},        {"\\a.txt", FALSE, "\\", "a.txt"},
      {"Share\\Sub\\b.doc", FALSE, "Share\\Sub", "b.doc"}, {"Share\\Sub\\b.doc", TRUE, "Share\\Sub\\", "b.doc"},
      {"/home/u/", FALSE, "/home/u", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.folder, u8(GetFolderOfPath(w(c.path), c.slash))) << c.path << " " << c.slash;
    EXPECT_EQ(c.name, u8(GetFileNameOfPath(w(c.path)))) << c.path;
  }
}

TEST(CEHelpers, FileSizesTakeTheLocalesSeparator) {
  const struct {
    const char *locale, *in, *out;
  } cases[] = {{"en_US.UTF-8", "1234567", "1,234,567"}, {"de_DE.UTF-8", "1234567", "1.234.567"},
               {"en_US.UTF-8", "123", "123"},           {"de_DE.UTF-8", "1000", "1.000"},
               {"en_US.UTF-8", "", ""}};
  for (const auto &c : cases) {
    // The grouping character follows LC_ALL, so the scope has to be alive when FormatFileSize
    // runs; it lasts to the end of the row.
    EnvScope locale("LC_ALL", c.locale);
    CString digits = w(c.in);
    // Rewrites its argument in place, hence the named CString. Fewer than four digits, or none at
    // all, come back unchanged.
    FormatFileSize(digits);
    EXPECT_EQ(c.out, u8(digits)) << c.locale << " " << c.in;
  }
}

NEB_PDS_TMeetingRequest meeting(const char16_t *subject, const char16_t *location, SYSTEMTIME start, SYSTEMTIME end,
                                NEB_PDS_EAppointmentType type) {
  // Zeroed first, so the fields a test does not set are 0. The copies take length + 1 units to
  // bring the terminator along, and nothing checks the room: subject and location must fit the
  // request's arrays.
  NEB_PDS_TMeetingRequest r{};
  std::char_traits<char16_t>::copy(r.wszSubject, subject, std::char_traits<char16_t>::length(subject) + 1);
  std::char_traits<char16_t>::copy(r.wszLocation, location, std::char_traits<char16_t>::length(location) + 1);
  r.stStarts = start;
  r.stEnds = end;
  r.eAppType = type;
  return r;
}

// Times are UTC in the request and shown in the device's zone (pinned an hour east of UTC).
TEST(CEHelpers, MeetingRequestSummaries) {
  // POSIX counts the offset westward, so minus one means east. The string has no daylight saving
  // rule, which keeps the shift at one hour on every date.
  EnvScope zone("TZ", "CET-1");
  EnvScope locale("LC_ALL", "en_US.UTF-8");
  // The fields run year, month, weekday, day, hour, minute, second, millisecond; the weekday is
  // left at 0. lateEvening is 23:30 UTC, which is 00:30 on the 16th in the pinned zone, so that
  // meeting ends on another date than it starts.
  const SYSTEMTIME nine{2027, 3, 0, 15, 9, 0, 0, 0}, ten{2027, 3, 0, 15, 10, 30, 0, 0},
      nextDay{2027, 3, 0, 16, 8, 0, 0, 0}, lateEvening{2027, 3, 0, 15, 23, 30, 0, 0};
  // "^b" switches bold in the shown text, so a '^' in a subject must be doubled to appear as
  // itself. An empty subject or location loses its whole line. The end date appears when it
  // differs from the start date, and an all-day meeting shows dates without times.
  const struct {
    NEB_PDS_TMeetingRequest request;
    const char *shown;
  } cases[] = {
      {meeting(u"Plan ^ it", u"Room 2", nine, ten, NEB_PDS_EAppointmentType_NORMAL),
       "\n^bSubject:^b Plan ^^ it\n^bLocation:^b Room 2\n^bTime:^b 03/15/2027  10:00 AM - 11:30 AM"},
      {meeting(u"", u"", nine, lateEvening, NEB_PDS_EAppointmentType_NORMAL),
       "\n^bTime:^b 03/15/2027  10:00 AM - 03/16/2027  12:30 AM"},
      {meeting(u"Trip", u"", nine, nextDay, NEB_PDS_EAppointmentType_ALLDAY),
       "\n^bSubject:^b Trip\n^bTime:^b 03/15/2027 - 03/16/2027 (All Day)"},
      {meeting(u"", u"", nine, ten, NEB_PDS_EAppointmentType_ALLDAY), "\n^bTime:^b 03/15/2027 (All Day)"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.shown, u8(FormatMeetingRequest(c.request)));
  // The two differ in zone: FormatDateTime converts from UTC, so nine reads 10:00 AM, while
  // FormatTimeRange takes its times as already local and shows 9:00 AM.
  EXPECT_EQ("03/15/2027 10:00 AM", u8(FormatDateTime(nine)));
  EXPECT_EQ("03/15/2027  9:00 AM / 03/16/2027  8:00 AM", u8(FormatTimeRange(nine, nextDay, w(" / "))));
}

TEST(CEHelpers, FingerprintsStandOnTwoLines) {
  // Sixteen bytes give 32 hex digits in eight groups of four. The hyphen after the fourth group
  // stays in front of the line break.
  const BYTE bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  EXPECT_EQ("0123-4567-89AB-CDEF-\nFEDC-BA98-7654-3210", u8(FormatFingerprint(bytes)));
}

// Gives the fitting tests a memory device context with a Tahoma font selected. Limits are computed
// with width in that same context, so the tests hold whatever pixel widths the font really has.
class CEFit : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    dc.Attach(CreateCompatibleDC(nullptr));
    LOGFONT lf{};
    lf.lfHeight = 13;
    lstrcpy(lf.lfFaceName, TEXT("Tahoma"));
    font = CreateFontIndirect(&lf);
    old = SelectObject(dc.GetSafeHdc(), font);
  }
  void TearDown() override {
    // The font must be selected out before it is deleted. Detach hands the context back, so that
    // the CDC member, destroyed later, does not delete it a second time.
    SelectObject(dc.GetSafeHdc(), old);
    DeleteDC(dc.Detach());
    DeleteObject(font);
    guitest::GuiTest::TearDown();
  }
  int width(const CString &s) { return int(dc.GetTextExtent(s).cx); }
  CDC dc;
  HFONT font = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(CEFit, ATextThatFitsStaysWhole) {
  CString text = w("Tom && Jerry");
  // With FALSE the text is read as a label, where "&&" is drawn as one '&'; the size returned is
  // that of the drawn text, while the string keeps both.
  const CSize size = FitTextWithEllipsis(text, &dc, 500, FALSE);
  EXPECT_EQ("Tom && Jerry", u8(text));
  EXPECT_EQ(width(w("Tom & Jerry")), size.cx) << "measured with one '&'";
  CString plain = w("Tom && Jerry");
  // A limit of -1 cuts nothing.
  FitTextWithEllipsis(plain, &dc, -1, TRUE);
  EXPECT_EQ("Tom && Jerry", u8(plain));
}

// The cut ends between characters: a pair of UTF-16 units goes whole, and the '&' markers
// before the cut come back ("&&" as it was).
TEST_F(CEFit, CutsEndBetweenCharactersAndKeepTheMarkers) {
  const CString face = w("A&&B\xF0\x9F\x98\x80");  // A&&B then U+1F600
  // Written with one '&' because the limit has to match what is drawn, while the string handed
  // over holds "&&".
  const CString shownWithPair = w("A&B\xF0\x9F\x98\x80...");
  CString text = face + w("xyz");
  const int limit = width(shownWithPair) + 1; // room for the pair, not for 'x'
  const CSize size = FitTextWithEllipsis(text, &dc, limit, FALSE);
  EXPECT_EQ(u8(face) + "...", u8(text));
  EXPECT_LE(size.cx, limit);
  CString tight = face + w("xyz");
  // One pixel less than the text with the pair needs, so the pair has to go; dropping one of its
  // two units would leave an invalid string.
  FitTextWithEllipsis(tight, &dc, width(shownWithPair) - 1, FALSE);
  EXPECT_EQ("A&&B...", u8(tight)) << "the pair goes whole, never half of it";
  CString plain = w("A&&B") + w("xyz");
  // With TRUE both ampersands are drawn, so here the limit is measured over both of them.
  FitTextWithEllipsis(plain, &dc, width(w("A&&B...")), TRUE);
  EXPECT_EQ("A&&B...", u8(plain)) << "a plain text keeps its ampersands as characters";
}

TEST_F(CEFit, PathsKeepTheirEnds) {
  const CString path = w("/home/user/Documents/Reports/2027/summary.txt");
  // Each limit is exactly the width of the expected text, so a longer candidate cannot fit. As
  // room shrinks the path first gives up its middle, then the last folder, then the leading '/',
  // and keeps the file name throughout.
  const struct {
    const char *shown;
  } cases[] = {{"/.../2027/summary.txt"}, {"/.../summary.txt"}, {".../summary.txt"}};
  for (const auto &c : cases) {
    CString p = path;
    FitPathWithEllipsis(p, &dc, width(w(c.shown)));
    EXPECT_EQ(c.shown, u8(p));
  }
  CString tiny = path;
  FitPathWithEllipsis(tiny, &dc, width(w("/h...")));
  EXPECT_EQ("/h...", u8(tiny)) << "no candidate fits: cut at the end";
}

TEST(CEHelpers, MenuCopiesKeepSubmenusAndStates) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenu(sub, MF_STRING, 11, TEXT("Inner"));
  AppendMenu(sub, MF_SEPARATOR, 0, nullptr);
  AppendMenu(sub, MF_STRING | MF_GRAYED, 12, TEXT("Grey"));
  // An item with an empty text, which the copy is expected to turn into a separator.
  AppendMenu(sub, MF_STRING, 13, TEXT(""));
  AppendMenu(menu, MF_STRING | MF_CHECKED, 10, TEXT("&First"));
  AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), TEXT("Sub"));
  HMENU copy = CopyMenu(menu);
  // Destroying a menu destroys its submenus too. Done before the checks, so a copy that merely
  // shared the submenu's handle would fail them.
  DestroyMenu(menu);
  ASSERT_TRUE(IsMenuHandle(copy));
  ASSERT_EQ(2, GetMenuItemCountByHandle(copy));
  CString text;
  // The length returned counts the '&' of "&First", hence six.
  EXPECT_EQ(6, GetMenuStringByHandle(copy, 0, text, MF_BYPOSITION));
  EXPECT_EQ("&First", u8(text));
  EXPECT_EQ(10u, GetMenuItemIDByHandle(copy, 0));
  EXPECT_TRUE(GetMenuStateByHandle(copy, 0, MF_BYPOSITION) & MF_CHECKED);
  HMENU inner = GetSubMenu(copy, 1);
  ASSERT_NE(nullptr, inner);
  EXPECT_NE(sub, inner) << "a copy of its own, which lives on without the original";
  ASSERT_EQ(4, GetMenuItemCountByHandle(inner));
  EXPECT_TRUE(GetMenuStateByHandle(inner, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_TRUE(GetMenuStateByHandle(inner, 2, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_EQ(12u, GetMenuItemIDByHandle(inner, 2));
  EXPECT_TRUE(GetMenuStateByHandle(inner, 3, MF_BYPOSITION) & MF_SEPARATOR) << "an item without text";
  DestroyMenu(copy);
  EXPECT_EQ(nullptr, CopyMenu(nullptr));
  EXPECT_FALSE(IsMenuHandle(nullptr));
}

// The browser is the handler the registry names for the address's scheme (here a script that
// writes its arguments); it gets the address as one argument, and only the addresses allowed.
class CEBrowser : public ::testing::Test {
protected:
  void SetUp() override {
    // a fresh application object: its folders follow this test's device
    LUM_CApp::getInstance()->shutdown();
    LUM_CApp::getInstance()->initialize();
    handler = home.path() / "browser.sh";
    // The script writes to a temporary name and renames it when done, so whoever waits for the
    // .out file finds it complete.
    std::ofstream(handler) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out.tmp\"\n"
                              "mv \"$0.out.tmp\" \"$0.out\"\n";
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    for (const char *scheme : {"http", "file"}) {
      HKEY key = nullptr;
      const std::u16string path = win32::toUtf16(std::string("Software\\Classes\\") + scheme + "\\shell\\open\\command");
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                               &key, nullptr));
      // Both the program and "%1" stand in quotes, so an address with blanks stays one argument.
      const std::u16string command = win32::toUtf16("\"" + handler.string() + "\" \"%1\"");
      // A null name sets the key's default value, where the open command is looked up. The size is
      // in bytes and includes the terminator: two bytes per UTF-16 unit.
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                     DWORD((command.size() + 1) * 2));
      RegCloseKey(key);
    }
  }
  // What the handler was given, once it has run.
  std::string arguments() {
    const auto out = std::filesystem::path(handler.string() + ".out");
    // The handler runs as a process of its own, so this polls for its file, up to 500 times 20 ms
    // or ten seconds. If none appears the result is an empty string, and the comparison fails
    // instead of hanging.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    // Removed so that a later call waits for a new run instead of reading the old answer.
    std::filesystem::remove(out);
    return s.str();
  }
  testsupport::DeviceHome home;
  std::filesystem::path handler;
};

TEST_F(CEBrowser, WebAddressesGoToTheBrowserAsOneArgument) {
  // The blank, ';' and '&' would split or end a command in a shell; a single line in the output
  // shows that the address arrived in one piece.
  EXPECT_TRUE(LaunchBrowser(w("http://example.org/a b;c&d")));
  EXPECT_EQ("http://example.org/a b;c&d\n", arguments());
}

TEST_F(CEBrowser, OtherAddressesOpenNothing) {
  const std::filesystem::path outside = home.path() / "outside.htm";
  std::ofstream(outside) << "<html></html>";
  LUM_CString data;
  LUM_CApp::getInstance()->getAppDataDir(data);
  const std::filesystem::path inside = std::filesystem::path(win32::toUtf8(static_cast<const TCHAR *>(data))) / "my page.htm";
  std::ofstream(inside) << "<html></html>";
  // Refused are a scheme other than web or file, an empty address, an existing page outside the
  // data folder, the same page reached from inside that folder through "..", and a name inside it
  // that does not exist. So the path must be resolved before it is compared with the folder.
  for (const std::string &refused :
       {std::string("javascript:x"), std::string(""), "file:" + outside.string(),
        "file:" + (inside.parent_path() / std::filesystem::relative(outside, inside.parent_path())).string(), "file:" + inside.string() + ".missing"})
    EXPECT_FALSE(LaunchBrowser(w(refused.c_str()))) << refused;
  // a page of the application's own, as MakeFileUrl names it, opens
  EXPECT_TRUE(LaunchBrowser(MakeFileUrl(w(inside.c_str()))));
  // The handler gets the address still encoded, with the blank of "my page.htm" as %20.
  EXPECT_EQ(u8(MakeFileUrl(w(inside.c_str()))) + "\n", arguments());
}

} // namespace
