// What the handheld build adds to the shared controls: the button's icon faces, the list's
// background band, and the marked-up text's range and HTML file exports.
#include "CEResource.h"
#include "CETest.h"
#include "DeviceHome.h"
#include "ListTest.h"
#include "NEB_CButton.h"
#include "NEB_CTextFormat.h"

#include <filesystem>
#include <fstream>

namespace {

using guitest::u8;

// GetIconInfo fails for a handle that no longer names an icon, so its result tells a live icon
// from a destroyed one; a null handle counts as not alive.
bool iconAlive(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return false;
  // GetIconInfo gives the caller new bitmaps to delete, so without these lines each probe would
  // leak. The color bitmap is null for a black-and-white icon.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return true;
}

// A button without caption as the child of a bare popup, so its preferred width can only come from
// its icons.
class ButtonFaces : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    host = CreateWindowEx(0, TEXT("Static"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                          nullptr, nullptr);
    button = std::make_unique<NEB_CButton>();
    // A fatal failure here keeps the test body from running, so the tests use the button without a
    // null check.
    ASSERT_TRUE(button->Create(TEXT(""), WS_CHILD | WS_VISIBLE | NEB_BS_TRANSPARENT, RECT{0, 0, 30, 30},
                               CWnd::FromHandle(host), 5));
  }
  void TearDown() override {
    // The button goes before the base fixture is torn down. A test may have reset it already; a
    // second reset does nothing.
    button.reset();
    guitest::GuiTest::TearDown();
  }
  HWND host = nullptr;
  std::unique_ptr<NEB_CButton> button;
};

// An icon of the old pair counts as destroyed when it is gone, or when its handle came back
// as one of the new faces (the GDI may hand a freed handle out again).
TEST_F(ButtonFaces, LoadedFacesAreTheButtonsAndReplacedOnce) {
  button->setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  const HICON first = button->iconFace(), firstPressed = button->pressedIconFace();
  ASSERT_TRUE(iconAlive(first));
  ASSERT_TRUE(iconAlive(firstPressed));
  EXPECT_EQ(16, int(button->getPreferredSize().cx));
  // The same ids again: the button must still load a new pair and let go of the old one.
  button->setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  const HICON second = button->iconFace(), secondPressed = button->pressedIconFace();
  EXPECT_TRUE(iconAlive(second));
  EXPECT_TRUE(iconAlive(secondPressed));
  for (HICON old : {first, firstPressed})
    EXPECT_TRUE(!iconAlive(old) || old == second || old == secondPressed) << "the first pair is destroyed";
  // The pressed id is still valid here, yet a first id of 0 drops both faces, and the preferred
  // width falls from 16 to 0.
  button->setIcons(16, 16, 0, IDI_CE_CLOSE_PRESSED);
  EXPECT_EQ(nullptr, button->iconFace()) << "a first id of 0 leaves no icons";
  EXPECT_FALSE(iconAlive(second));
  EXPECT_FALSE(iconAlive(secondPressed));
  EXPECT_EQ(0, int(button->getPreferredSize().cx));
}

// Unlike setIcons, setIconHandles only borrows: the test makes both icons and must destroy them
// itself, after the button has gone.
TEST_F(ButtonFaces, HandedFacesStayTheCallers) {
  HICON face = guitest::solidIcon(16, RGB(200, 0, 0)), pressed = guitest::solidIcon(16, RGB(0, 0, 200));
  button->setIconHandles(16, 16, face, pressed);
  EXPECT_EQ(face, button->iconFace());
  // The normal face is handed in again while the pressed one is replaced by null, so only the
  // pressed icon is let go.
  button->setIconHandles(16, 16, face, nullptr);
  EXPECT_TRUE(iconAlive(pressed)) << "replaced, not destroyed";
  button.reset();
  EXPECT_TRUE(iconAlive(face)) << "the button went, the icons did not";
  DestroyIcon(face);
  DestroyIcon(pressed);
}

class ListBand : public listtest::ListTest {};

// The band's width is what moves the items: with a bitmap 20 wide, each text's left edge goes from
// its old value to that value plus 20, and back once the band is removed.
TEST_F(ListBand, ItemsStartRightOfTheBand) {
  make(0, 200, 150);
  addItems({TEXT("zero"), TEXT("one")});
  std::vector<LONG> before;
  for (int i : {0, 1}) before.push_back(list->item(i)->rcText.left);
  CBitmap band;
  HDC screen = GetDC(nullptr);
  band.Attach(CreateCompatibleBitmap(screen, 20, 8));
  ReleaseDC(nullptr, screen);
  // setBackgroundBand returns the band it replaces: null the first time, the address of the local
  // bitmap the second.
  EXPECT_EQ(nullptr, list->setBackgroundBand(&band));
  for (int i : {0, 1}) EXPECT_EQ(before[size_t(i)] + 20, list->item(i)->rcText.left) << i;
  // The list holds a pointer to a local bitmap, so the band must be taken off before the test
  // returns.
  EXPECT_EQ(&band, list->setBackgroundBand(nullptr));
  for (int i : {0, 1}) EXPECT_EQ(before[size_t(i)], list->item(i)->rcText.left) << i;
}

// A laid-out text block for the exports.
class TextExports : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    dc = CreateCompatibleDC(nullptr);
    text.setFont(listtest::listFont());
    text.setWidth(200, dc);
  }
  void TearDown() override {
    DeleteDC(dc);
    guitest::GuiTest::TearDown();
  }
  // Read as binary so the bytes compare exactly as written; a file that cannot be opened gives an
  // empty string.
  static std::string fileText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static CString w(const char *utf8) { return CString(win32::toUtf16(utf8).c_str()); }
  HDC dc = nullptr;
  NEB_CTextFormat text;
  testsupport::DeviceHome home;
};

// An end of -1 means up to the end of the text, while a start of -1 is refused. Plain export drops
// the ^b marks; markup export keeps them.
TEST_F(TextExports, RangesInEachFormAndTheLimit) {
  text.setText(TEXT("one ^btwo^b"), dc);
  CString out;
  ASSERT_TRUE(text.getFormattedText(0, -1, out, NEB_ETFExport_PLAIN));
  EXPECT_EQ("one two", u8(out));
  ASSERT_TRUE(text.getFormattedText(4, -1, out, NEB_ETFExport_MARKUP));
  EXPECT_EQ("^btwo^b", u8(out));
  EXPECT_FALSE(text.getFormattedText(-1, -1, out, NEB_ETFExport_PLAIN));
  // The limit is inclusive: 32768 characters are exported, 32769 are refused.
  text.setText(CString(TEXT('x'), 32768), dc);
  EXPECT_TRUE(text.getFormattedText(0, -1, out, NEB_ETFExport_PLAIN));
  EXPECT_EQ(32768, out.GetLength());
  text.setText(CString(TEXT('x'), 32769), dc);
  // A known value put in first shows that a refused export leaves the caller's string untouched.
  out = TEXT("kept");
  EXPECT_FALSE(text.getFormattedText(0, -1, out, NEB_ETFExport_PLAIN)) << "longer than 32768";
  EXPECT_EQ("kept", u8(out));
}

// Both kinds of empty are tried: a text never set, and one set to an empty string.
TEST_F(TextExports, AnEmptyTranscriptMakesNoFile) {
  const auto path = home.path() / "empty.htm";
  EXPECT_FALSE(text.saveAsHtmlFile(w("Chat"), w(path.c_str())));
  text.setText(TEXT(""), dc);
  EXPECT_FALSE(text.saveAsHtmlFile(w("Chat"), w(path.c_str())));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// UTF-8 whatever the locale, the title escaped, nothing between the pieces.
TEST_F(TextExports, TheDocumentIsUtf8UnderAnyLocale) {
  cetest::EnvScope all("LC_ALL", "C"), lang("LANG", "C");
  // Cyrillic has no place in the C locale's character set, so a conversion through the locale
  // would lose these letters.
  text.setText(w("Привет ^bмир^b"), dc);
  const auto path = home.path() / "transcript.htm";
  const BOOL saved1 = text.saveAsHtmlFile(w("<b>& Чат"), w(path.c_str()));
  ASSERT_TRUE(saved1);
  const std::string html = fileText(path);
  // Found at 0, so neither a byte order mark nor a line break comes before the first tag.
  EXPECT_EQ(0u, html.find("<html><title>&lt;b&gt;&amp; Чат</title><body><p>")) << html;
  EXPECT_NE(std::string::npos, html.find("Привет")) << html;
  EXPECT_NE(std::string::npos, html.find("<b>мир</b>")) << html;
  // The closing tags are 18 characters long, and their last occurrence must start 18 before the
  // end: nothing follows them.
  EXPECT_EQ(html.size() - std::string("</p></body></html>").size(), html.rfind("</p></body></html>")) << html;
}

// The new document replaces the old whole, or not at all.
TEST_F(TextExports, AFailedSaveKeepsTheOldFileAndLeavesNoPart) {
  text.setText(TEXT("new text"), dc);
  const auto path = home.path() / "t.htm";
  // The temporary stream closes at the end of the statement, so the old text is on disk before the
  // save.
  std::ofstream(path) << "old";
  ASSERT_TRUE(text.saveAsHtmlFile(w("T"), w(path.c_str())));
  EXPECT_NE(std::string::npos, fileText(path).find("new text"));
  const auto folder = home.path() / "a folder";
  std::filesystem::create_directory(folder);
  // With a file inside, the folder can be neither overwritten by a rename nor removed as an empty
  // one.
  std::ofstream(folder / "inside") << "x";
  EXPECT_FALSE(text.saveAsHtmlFile(w("T"), w(folder.c_str()))) << "a folder cannot be replaced";
  EXPECT_TRUE(std::filesystem::exists(folder / "inside"));
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(home.path())) names.push_back(e.path().filename().string());
  // The dot matters: a leftover such as "a folder.tmp" would match, the folder itself does not.
  for (const std::string &n : names) EXPECT_EQ(std::string::npos, n.find("a folder.")) << "a half file was left: " << n;
  // through a link the target is replaced and the link stays one
  const auto target = home.path() / "target.htm";
  std::ofstream(target) << "old";
  std::filesystem::create_symlink(target, home.path() / "link.htm");
  ASSERT_TRUE(text.saveAsHtmlFile(w("T"), w((home.path() / "link.htm").c_str())));
  // A rename onto the link's own path would leave a plain file there and the old text in the
  // target; this check and the next rule out both.
  EXPECT_TRUE(std::filesystem::is_symlink(home.path() / "link.htm"));
  EXPECT_NE(std::string::npos, fileText(target).find("new text"));
}

} // namespace
