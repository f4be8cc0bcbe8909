// The tray icon's tip, as the notification area holds it: as much of the text as its 127 bytes
// hold, cut between UTF-8 characters.
#include "CSysTrayIcon.h"

#include "shellapi.h"
#include "win32_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Looks for the entry with this window and id 1. When there is none it returns a text no table row
// expects, so a missing icon fails the comparison.
std::string tipShown(HWND owner) {
  for (const shell::TrayIcon &icon : shell::trayIcons())
    if (icon.hwnd == owner && icon.id == 1)
      return win32::toUtf8(icon.tip);
  return "(no icon)";
}

TEST(TrayTip, ALongTipIsCutBetweenCharacters) {
  static const DWORD icons[1] = {0};
  CSysTrayIcon tray;
  HWND owner = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, owner);
  tray.setIcons(icons, 1);
  tray.setNotifyWindow(owner, WM_APP + 1);
  const std::string euro = "\xE2\x82\xAC", eAcute = "\xC3\xA9";
  // The prefix takes 20 bytes and leaves 107, a multiple of neither 3 nor 2, so a cut at exactly
  // 127 bytes would split a character in both strings.
  std::string threes = "Marvane Workgroup: a", twos = "Marvane Workgroup: a", ascii(200, 'x');
  for (int i = 0; i < 60; ++i)
    threes += euro, twos += eAcute;
  struct {
    std::string text;
    // Whole characters only: 20 + 35 * 3 = 125 and 20 + 53 * 2 = 126. The 23-byte tip fits uncut.
    size_t kept; // bytes
  } table[] = {{threes, 125}, {twos, 126}, {ascii, 127}, {"Marvane Workgroup: Anna", 23}};
  bool added = false;
  for (const auto &c : table) {
    // Only the first row adds the icon; later rows replace its tip, so both calls are checked.
    if (!added) {
      tray.notifyIcon(NIM_ADD, 0, CString(c.text.c_str()));
      added = true;
    } else {
      tray.setIcon(CString(c.text.c_str()));
    }
    EXPECT_EQ(c.text.substr(0, c.kept), tipShown(owner)) << c.text;
  }
  tray.notifyIcon(NIM_DELETE, 0, CString());
  DestroyWindow(owner);
}

} // namespace
