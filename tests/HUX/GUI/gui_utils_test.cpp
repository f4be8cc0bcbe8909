// The helper functions under the engine's signatures (GUI_Utils.h) as the program links them:
// each gives what the control library's own function gives, with the engine's inputs.
#include "DeviceHome.h"
#include "GUI_Utils.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "resource.h"

namespace {

// Compares what the text, query and file-name helpers write with fixed strings. The tests share no
// state. Only the identification test needs a DeviceHome and an initialized application object,
// made in that order before the product and brand are read.
TEST(GuiUtilsForTheEngine, TextOfAPeerShowsLiterallyAndLinksOnlyWhenAsked) {
  struct Case {
    const char *text;
    int flag;
    const char *marked;
  } cases[] = {
      {"see http://example.org now", 1, "see ^hhttp://example.org^h now"},
      {"see http://example.org now", 0, "see http://example.org now"},
      {"^Bbold^B and www.example.org", 1, "^^Bbold^^B and ^hwww.example.org^h"},
      {"caret ^ alone", 0, "caret ^^ alone"},
  };
  for (const Case &c : cases) {
    CString out;
    findHyperlinks(out, c.text, c.flag);
    EXPECT_STREQ(out, c.marked) << c.text << " flag " << c.flag;
  }
}

TEST(GuiUtilsForTheEngine, AQueryValueCannotEndOrChangeTheQuery) {
  CString out;
  joinStrings(out, "Anna \"Lind\"&id=7#x");
  const std::string escaped = static_cast<LPCTSTR>(out);
  // A blank, quote, ampersand or hash left as it is would fail here, while the letters of Anna
  // must come through unchanged.
  for (char c : std::string(" \"&#"))
    EXPECT_EQ(std::string::npos, escaped.find(c)) << escaped;
  EXPECT_EQ(0u, escaped.rfind("Anna", 0)) << escaped;
}

TEST(GuiUtilsForTheEngine, ThePagesIdentificationHasProductVersionSystemAndBrand) {
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  CString product, brand, address;
  getProductCodeText(product);
  getUserModeCode(brand);
  EXPECT_STREQ(product, "0001");
  EXPECT_STREQ(brand, "0000"); // unset
  buildWebPageQuery(address, IDS_TUTORIAL_QUERY);
  // The digits are four groups in a row: product 0001, version 0100, system 0006 and brand 0000.
  EXPECT_STREQ(address, "/online/tutorial.asp?ID=0001010000060000");
}

TEST(GuiUtilsForTheEngine, AFileNameLosesWhatNoFileNameMayHold) {
  EXPECT_STREQ(makeValidFileName(CString("a/b\\c:d*e?f\"g<h>i|j")), "abcdefghij");
}

} // namespace
