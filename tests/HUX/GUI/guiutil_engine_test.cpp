// The utilities that read the engine's preferences: the identification query of the
// program's web pages.
#include "DeviceHome.h"
#include "GUIUtil.h"
#include "GuiTest.h"
#include "LUM_CApp.h"
#include "resource.h"

namespace {

TEST(GuiUtilEngine, WebPageQueryCarriesVersionSystemAndBrand) {
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  EXPECT_STREQ(getBrandCodeText(), "0000"); // unset
  // the engine's version block (1.0.0.1) is the program's; the desktop default is XP
  EXPECT_STREQ(buildWebPageQuery("v=%2&os=%3!s!&oem=%4&rest=%1%5%%"), "v=0100&os=0006&oem=0000&rest=%%");
}

// The program holds two compiled scripts, the engine's and the control library's: the texts
// of both are found.
TEST(GuiUtilEngine, TextsOfBothScriptsAreFound) {
  CString room, caption;
  EXPECT_TRUE(room.LoadString(IDS_DEFAULT_ROOM));
  EXPECT_STREQ(room, "Public");
  EXPECT_TRUE(caption.LoadString(IDS_HELPFILE_NOT_FOUND_CAPTION));
  EXPECT_STREQ(caption, "Error finding help file");
}

} // namespace
