// A tab control with its page controls laid over its body, as dialog templates have it:
// whatever the template order, the strip's focus and selection changes leave the pages'
// pixels as they were.
#include "DlgBuilder.h"
#include "UiTest.h"
#include "commctrl.h"

#include <string>
#include <vector>

namespace {

// Builds the same dialog four times, with the tab control first or last in the template and with
// or without sibling clipping, and drives the strip by focus, mouse, key and message. Captures of
// the page controls taken at the start are compared after each step. The walk ends in the state it
// began in, tab 0 selected and focus on OK, so one golden image serves for both ends and for all
// four orders.
constexpr WORD kTab = 300;
const std::vector<WORD> kPages{301, 302, 303, 304};

INT_PTR tabDialogProc(HWND dlg, UINT m, WPARAM, LPARAM) {
  if (m != WM_INITDIALOG) return FALSE;
  for (const TCHAR *t : {TEXT("General"), TEXT("Sharing"), TEXT("Advanced")}) {
    TCITEM it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<TCHAR *>(t);
    // The current item count as the index appends, so the tabs keep the order of the list.
    SendDlgItemMessage(dlg, kTab, TCM_INSERTITEM, SendDlgItemMessage(dlg, kTab, TCM_GETITEMCOUNT, 0, 0), (LPARAM)&it);
  }
  SetFocus(GetDlgItem(dlg, IDOK));
  // FALSE tells the dialog manager to leave the focus where SetFocus put it; TRUE would move it to
  // the first tab stop.
  return FALSE;
}

struct Order {
  const char *name;
  bool tabFirst;
  DWORD clip;
};

DlgBuilder tabDialog(const Order &o) {
  DlgBuilder t(WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 150, 118, u"", 8, u"MS Shell Dlg");
  auto tab = [&] {
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | o.clip, 4, 4, 142, 92, kTab, u"SysTabControl32", u"");
  };
  // Template order becomes both z-order and tab order, so a tab control made first lies above the
  // pages and one made last lies below them.
  if (o.tabFirst) tab();
  t.item(WS_CHILD | WS_VISIBLE | SS_LEFT, 12, 26, 40, 8, kPages[0], u"Static", u"&Name:")
      .item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 54, 24, 84, 12, kPages[1], u"Edit",
            u"Projects")
      .item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 12, 44, 100, 10, kPages[2], u"Button",
            u"&Read only")
      .item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 12, 70, 50, 14, kPages[3], u"Button", u"&Browse");
  if (!o.tabFirst) tab();
  // outside the strip: where the focus goes when it leaves the strip
  t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 96, 100, 50, 14, IDOK, u"Button", u"OK");
  return t;
}

class TabPages : public uitest::UiTest {
protected:
  void SetUp() override { InitCommonControls(); }
};

TEST_F(TabPages, FocusAndSelectionLeaveThePagesInEveryTemplateOrder) {
  const Order orders[] = {{"tab first", true, 0},
                          {"tab first, clipping siblings", true, WS_CLIPSIBLINGS},
                          {"tab last", false, 0},
                          {"tab last, clipping siblings", false, WS_CLIPSIBLINGS}};
  for (const Order &o : orders) {
    SCOPED_TRACE(o.name);
    DlgBuilder t = tabDialog(o);
    HWND dlg = CreateDialogIndirectParam(nullptr, t.get(), nullptr, tabDialogProc, 0);
    ASSERT_TRUE(dlg);
    uihost::pump();
    uitest::expectGolden(uihost::captureWindow(dlg), "tab-pages", true);
    std::vector<uihost::Image> before;
    for (WORD id : kPages) before.push_back(uihost::captureWindow(GetDlgItem(dlg, id)));
    HWND tab = GetDlgItem(dlg, kTab);
    auto pagesUnchanged = [&](const char *step) {
      // Pending paints have to run first, or a strip drawing over a page would show up a step
      // late.
      uihost::pump();
      for (size_t i = 0; i < kPages.size(); ++i)
        EXPECT_TRUE(uihost::captureWindow(GetDlgItem(dlg, kPages[i])) == before[i])
            << step << ": page control " << kPages[i] << " was drawn over";
    };
    SetFocus(tab);
    pagesUnchanged("focus in");
    // Tab 0 is selected at the start, so the order 1, 2, 0 makes each click a real change and
    // leaves VK_RIGHT to go from 0 to 1.
    for (int i : {1, 2, 0}) {
      RECT r;
      SendMessage(tab, TCM_GETITEMRECT, i, (LPARAM)&r);
      POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ClientToScreen(tab, &p);
      uitest::Clock::advance(1000);
      uitest::Input::click(p.x, p.y);
      EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), i);
      pagesUnchanged(("tab " + std::to_string(i) + " selected").c_str());
    }
    uitest::Input::key(VK_RIGHT);
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    pagesUnchanged("next tab by key");
    // Puts the selection back to tab 0, which the closing golden comparison needs.
    SendMessage(tab, TCM_SETCURSEL, 0, 0);
    pagesUnchanged("tab selected by the program");
    SetFocus(GetDlgItem(dlg, IDOK));
    pagesUnchanged("focus out");
    // the strip itself is drawn again as it was
    uitest::expectGolden(uihost::captureWindow(dlg), "tab-pages", true);
    DestroyWindow(dlg);
    uihost::pump();
  }
}

} // namespace
