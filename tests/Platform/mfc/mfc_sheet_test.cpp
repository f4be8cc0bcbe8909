// Property sheets: pages made on their first visit, Apply after a change, OK applying the
// pages that were shown, a refusing page kept in front with its control focused, Help,
// Ctrl+Tab, and the tree sheet's list of captions.
#include "MfcTest.h"
#include "afxdlgs.h"
#include "res/mfc_resource.h"

#include <string>
#include <vector>

namespace {

// Pages record their callbacks here in call order; tests clear it midway to look at one action by
// itself.
std::vector<std::string> g_events;

// Each callback logs first and then passes on to the base class, so the sheet behaves as it would
// with ordinary pages.
class CTestPage : public CPropertyPage {
public:
  CTestPage(UINT id, const char *name) : CPropertyPage(id), name(name) {}
  std::string name;
  bool refuse = false;
  CString value;
  BOOL OnSetActive() override {
    g_events.push_back(name + " setactive");
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    g_events.push_back(name + " killactive");
    return CPropertyPage::OnKillActive();
  }
  BOOL OnApply() override {
    g_events.push_back(name + " apply");
    if (refuse) {
      // The focus is moved to the edit control before refusing. FALSE stops the sheet from
      // applying the pages after this one and from closing.
      GotoDlgCtrl(GetDlgItem(IDC_PAGE_EDIT));
      return FALSE;
    }
    return CPropertyPage::OnApply();
  }
  // One function serves both directions: the exchange object decides whether value goes into the
  // edit control or is read from it.
  void DoDataExchange(CDataExchange *dx) override { DDX_Text(dx, IDC_PAGE_EDIT, value); }
};

// The sheet is given the addresses of these pages, so tests declare Pages before the sheet, and it
// is destroyed after it. The order of adding fixes the indices: calendar 0, chat 1, general 2.
struct Pages {
  CTestPage calendar{IDD_PAGE_CALENDAR, "calendar"}, chat{IDD_PAGE_CHAT, "chat"}, general{IDD_PAGE_GENERAL, "general"};
  void addTo(CPropertySheet &s) {
    s.AddPage(&calendar);
    s.AddPage(&chat);
    s.AddPage(&general);
  }
};

class Sheets : public MfcTest {
protected:
  void SetUp() override {
    MfcTest::SetUp();
    g_events.clear();
  }
};

TEST_F(Sheets, PagesAreMadeOnTheirFirstVisit) {
  Pages p;
  // The last argument is the start page, index 1, so chat is the page made by Create.
  CPropertySheet sheet(TEXT("Options"), nullptr, 1);
  p.addTo(sheet);
  ASSERT_TRUE(sheet.Create());
  // A null handle shows that a page has been added but has no window yet.
  EXPECT_EQ(p.calendar.m_hWnd, nullptr);
  ASSERT_TRUE(p.chat.m_hWnd);
  EXPECT_EQ(p.general.m_hWnd, nullptr);
  EXPECT_EQ(sheet.GetActivePage(), &p.chat);
  EXPECT_TRUE(::IsChild(sheet.m_hWnd, p.chat.m_hWnd));
  // the pages' captions on the tabs, the start page's tab chosen
  HWND tabs = ::FindWindowEx(sheet.m_hWnd, nullptr, WC_TABCONTROL, nullptr);
  ASSERT_TRUE(tabs);
  EXPECT_EQ(::SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(::SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
  ASSERT_TRUE(sheet.SetActivePage(2));
  ASSERT_TRUE(p.general.m_hWnd);
  // The page that was left is hidden, not destroyed, so its controls keep their contents for the
  // next visit.
  EXPECT_FALSE(p.chat.IsWindowVisible());
  EXPECT_TRUE(p.general.IsWindowVisible());
  EXPECT_EQ(p.calendar.m_hWnd, nullptr);
  // The old page is asked to let go before the new one becomes active. Calendar is absent because
  // it was never visited.
  EXPECT_EQ(g_events, (std::vector<std::string>{"chat setactive", "chat killactive", "general setactive"}));
  // every page lies in the same rectangle, as large as the largest template
  CRect a, b;
  p.chat.GetWindowRect(&a);
  p.general.GetWindowRect(&b);
  // A hidden window still has its rectangle, so chat can be measured although general is in front.
  EXPECT_TRUE(a == b);
}

TEST_F(Sheets, AClickOnATabShowsItsPageAndLeavingAPageTakesItsValues) {
  Pages p;
  CPropertySheet sheet(TEXT("Options"));
  p.addTo(sheet);
  ASSERT_TRUE(sheet.Create());
  HWND tabs = ::FindWindowEx(sheet.m_hWnd, nullptr, WC_TABCONTROL, nullptr);
  ASSERT_TRUE(tabs);
  // Clicks the middle of a tab with real input, so the tab control itself has to notice the change
  // and tell the sheet. The item rectangle is in the control's client coordinates while the click
  // needs screen coordinates, hence the conversion.
  auto clickTab = [&](int i) {
    RECT r;
    ::SendMessage(tabs, TCM_GETITEMRECT, WPARAM(i), LPARAM(&r));
    POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ClientToScreen(tabs, &c);
    uitest::Input::click(c.x, c.y);
  };
  // Drops the "calendar setactive" that Create logged for the default start page 0.
  g_events.clear();
  clickTab(2);
  EXPECT_EQ(sheet.GetActivePage(), &p.general);
  EXPECT_EQ(::SendMessage(tabs, TCM_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(g_events, (std::vector<std::string>{"calendar killactive", "general setactive"}));
  // leaving a page takes its values
  p.general.SetDlgItemText(IDC_PAGE_EDIT, TEXT("x"));
  // Leaving general runs its exchange, which copies the "x" from the edit control into value.
  sheet.SetActivePage(0);
  EXPECT_TRUE(p.general.value == TEXT("x"));
}

TEST_F(Sheets, SetModifiedEnablesApplyAndOkAppliesVisitedPagesOnly) {
  Pages p;
  CPropertySheet sheet(TEXT("Options"));
  p.addTo(sheet);
  ASSERT_TRUE(sheet.Create());
  HWND apply = ::GetDlgItem(sheet.m_hWnd, ID_APPLY_NOW);
  ASSERT_TRUE(apply);
  EXPECT_FALSE(::IsWindowEnabled(apply));
  // Calendar was visited by Create and general is visited here; chat stays unvisited, which the
  // apply lists below depend on.
  sheet.SetActivePage(2);
  p.general.SetDlgItemText(IDC_PAGE_EDIT, TEXT("changed"));
  p.general.SetModified();
  EXPECT_TRUE(::IsWindowEnabled(apply));
  g_events.clear();
  sheet.PressButton(PSBTN_APPLYNOW);
  EXPECT_FALSE(::IsWindowEnabled(apply));
  EXPECT_TRUE(p.general.value == TEXT("changed"));
  // The page in front is asked to let go first, so its values are stored before anything is
  // applied. Then the visited pages are applied in the order they were added, with chat skipped.
  EXPECT_EQ(g_events, (std::vector<std::string>{"general killactive", "calendar apply", "general apply"}));
  ASSERT_TRUE(::IsWindow(sheet.m_hWnd));
  g_events.clear();
  // Nothing has changed since Apply, yet OK applies the same two pages again before closing.
  sheet.PressButton(PSBTN_OK);
  EXPECT_EQ(g_events, (std::vector<std::string>{"general killactive", "calendar apply", "general apply"}));
  EXPECT_EQ(sheet.m_hWnd, nullptr) << "a modeless sheet goes on OK";
}

TEST_F(Sheets, ARefusedApplyKeepsItsPageWithTheControlFocused) {
  Pages p;
  p.chat.refuse = true;
  CPropertySheet sheet(TEXT("Options"));
  p.addTo(sheet);
  ASSERT_TRUE(sheet.Create());
  // Chat has to be visited or it would not be asked to apply; moving on to general then puts
  // another page in front, so the sheet must come back by itself.
  sheet.SetActivePage(1);
  sheet.SetActivePage(2);
  g_events.clear();
  sheet.PressButton(PSBTN_OK);
  ASSERT_TRUE(::IsWindow(sheet.m_hWnd));
  EXPECT_EQ(sheet.GetActivePage(), &p.chat);
  EXPECT_TRUE(p.chat.IsWindowVisible());
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(p.chat.m_hWnd, IDC_PAGE_EDIT));
  // the page after the refusing one was not asked
  EXPECT_EQ(g_events, (std::vector<std::string>{"general killactive", "calendar apply", "chat apply",
                                                "general killactive", "chat setactive"}));
}

// The sheet in its modal run: Help reaches its window procedure with id 9, Ctrl+Tab
// moves on, Cancel ends it.
class CHelpSheet : public CPropertySheet {
public:
  using CPropertySheet::CPropertySheet;
  int helps = 0;
  std::vector<int> pagesSeen;
  LRESULT DefWindowProc(UINT m, WPARAM wp, LPARAM lp) override {
    // Only counts: the message still goes on to the base class below.
    if (m == WM_COMMAND && wp == IDHELP) ++helps;
    if (m == WM_APP) {
      // Noted before the keys are sent, so this records page 0. The keystrokes wait in the input
      // queue until the sheet's loop takes them, and the next step sees page 1.
      pagesSeen.push_back(GetActiveIndex());
      keybd_event(VK_CONTROL, 0, 0, 0);
      keyDownUp(VK_TAB);
      // Ctrl has to be released, or later keys in the process would arrive as Ctrl combinations.
      keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
      return 0;
    }
    if (m == WM_APP + 1) {
      pagesSeen.push_back(GetActiveIndex());
      // Help goes before Cancel because Cancel ends the modal run.
      PressButton(PSBTN_HELP);
      PressButton(PSBTN_CANCEL);
      return 0;
    }
    return CPropertySheet::DefWindowProc(m, wp, lp);
  }
};

// The sheet's owner runs the script's steps each time the sheet's loop waits (the sheet
// is shown by the first time).
class CKick : public CWnd {
public:
  CWnd *sheet = nullptr;
  UINT step = 0;
  LRESULT OnEnterIdle(WPARAM, LPARAM) {
    // Posts WM_APP at the first wait and WM_APP + 1 at the second, then nothing more. Waiting for
    // the loop to go idle between them lets Ctrl+Tab take effect before the second step looks at
    // the active page.
    if (sheet && step < 2) sheet->PostMessage(WM_APP + step++);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKick, CWnd)
ON_MESSAGE(WM_ENTERIDLE, &CKick::OnEnterIdle)
END_MESSAGE_MAP()

TEST_F(Sheets, ModalRunWithHelpAndCtrlTab) {
  Pages p;
  CKick owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), TEXT("Owner"), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
  CHelpSheet sheet(TEXT("Options"), &owner);
  // Must be set before DoModal, which does not return until the sheet closes; with a null sheet no
  // step would be posted and nothing would cancel it.
  owner.sheet = &sheet;
  p.addTo(sheet);
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_TRUE(owner.IsWindowEnabled()) << "the owner is back after the sheet";
  EXPECT_EQ(sheet.helps, 1);
  EXPECT_EQ(sheet.pagesSeen, (std::vector<int>{0, 1}));
  EXPECT_EQ(p.general.m_hWnd, nullptr) << "never shown, never made";
}

TEST_F(Sheets, TreeSheetListsCaptionsInAddedOrderWithTheCaptionAbovePage) {
  Pages p;
  // Start page 2 differs from the first caption in the list, so a selection left at 0 would be
  // noticed.
  CTreePropSheet sheet(TEXT("Options"), nullptr, 2);
  ASSERT_TRUE(sheet.SetTreeViewMode(TRUE, TRUE, FALSE));
  p.addTo(sheet);
  ASSERT_TRUE(sheet.Create());
  HWND list = sheet.GetPageList();
  ASSERT_TRUE(list);
  std::vector<CString> captions;
  for (int i = 0; i < int(::SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
    TCHAR buf[64];
    ::SendMessage(list, LB_GETTEXT, WPARAM(i), LPARAM(buf));
    captions.push_back(buf);
  }
  // Fatal on a mismatch, because the next line indexes three captions.
  ASSERT_EQ(captions.size(), 3u);
  EXPECT_TRUE(captions[0] == TEXT("Calendar") && captions[1] == TEXT("Chat") && captions[2] == TEXT("General"));
  // the start page is shown and selected
  EXPECT_EQ(sheet.GetActivePage(), &p.general);
  EXPECT_EQ(::SendMessage(list, LB_GETCURSEL, 0, 0), 2);
  CRect listRect, pageRect;
  ::GetWindowRect(list, &listRect);
  p.general.GetWindowRect(&pageRect);
  EXPECT_EQ(listRect.Width(), 150);
  EXPECT_GE(pageRect.left, listRect.right);
  // the caption of the page stands above it
  HWND caption = ::GetWindow(list, GW_HWNDNEXT);
  // The caption window is found as the list's next sibling in z-order, so this lookup depends on
  // the two staying adjacent.
  TCHAR text[64];
  ::GetWindowText(caption, text, 64);
  EXPECT_TRUE(CString(text) == TEXT("General"));
  CRect captionRect;
  ::GetWindowRect(caption, &captionRect);
  EXPECT_LE(captionRect.bottom, pageRect.top);
  // choosing in the list shows that page, made then
  EXPECT_EQ(p.calendar.m_hWnd, nullptr);
  ::SendMessage(list, LB_SETCURSEL, 0, 0);
  // LB_SETCURSEL changes the selection without notifying the parent, so the test sends the
  // notification that a user's click would have caused.
  sheet.SendMessage(WM_COMMAND, MAKEWPARAM(0x3030, LBN_SELCHANGE), LPARAM(list));
  EXPECT_EQ(sheet.GetActivePage(), &p.calendar);
  ::GetWindowText(caption, text, 64);
  EXPECT_TRUE(CString(text) == TEXT("Calendar"));
}

} // namespace
