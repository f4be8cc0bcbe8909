// A toolbar in a dialog made by a narrow call asks its owner for tip texts in the narrow
// form, and shows what the owner gives.
#include "DlgBuilder.h"
#include "UiTest.h"
#include "commctrl.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Hovers a toolbar button on a test clock and reads what the tip window then holds. The dialog
// procedure answers the toolbar's narrow tip request and logs each notification code in g_codes,
// which the test clears just before the hover and searches afterwards.
std::vector<UINT> g_codes;

INT_PTR narrowOwner(HWND, UINT m, WPARAM, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto *hdr = reinterpret_cast<NMHDR *>(lp);
    g_codes.push_back(hdr->code);
    if (hdr->code == TTN_NEEDTEXTA) {
      // Fifteen characters, 29 bytes in UTF-8 plus the terminator, fit the 80-byte szText.
      strcpy(reinterpret_cast<NMTTDISPINFOA *>(lp)->szText, "Отправить файлы");
      return TRUE;
    }
    return FALSE;
  }
  return m == WM_INITDIALOG;
}

std::u16string tipText(HWND tips) {
  WCHAR buf[128] = {};
  GetWindowTextW(tips, buf, 128);
  return std::u16string(reinterpret_cast<char16_t *>(buf));
}

class NarrowTips : public uitest::UiTest {};

TEST_F(NarrowTips, ANarrowDialogsToolbarShowsTheOwnersNarrowText) {
  InitCommonControls();
  DlgBuilder t(WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 60, u"", 8, u"MS Shell Dlg");
  HWND dlg = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(t.get()), nullptr, narrowOwner, 0);
  ASSERT_TRUE(dlg);
  SetActiveWindow(dlg);
  HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, u"",
                            WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE, 0,
                            0, 200, 30, dlg, nullptr, nullptr, nullptr);
  ASSERT_TRUE(tb);
  // TB_GETRECT below finds the button by its command id, 10, not by its index.
  TBBUTTON b[] = {{0, 10, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1}};
  SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(b));
  HWND tips = reinterpret_cast<HWND>(SendMessageW(tb, TB_GETTOOLTIPS, 0, 0));
  ASSERT_TRUE(tips);
  RECT r;
  SendMessageW(tb, TB_GETRECT, 10, reinterpret_cast<LPARAM>(&r));
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tb, &p);
  g_codes.clear();
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  // The mouse move has to be delivered before the clock advances, so that the tip's delay is
  // already running when the 500 ms pass.
  uihost::pump();
  uitest::Clock::advance(500);
  uihost::pump();
  EXPECT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(tipText(tips), u"Отправить файлы");
  for (UINT c : g_codes) EXPECT_NE(c, UINT(TTN_NEEDTEXTW));
}

} // namespace
