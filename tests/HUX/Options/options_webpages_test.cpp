// The Shared Web Pages page against the real resource manager: its buttons, order, enabled
// flags and what Apply hands over.
#include "OptionsTest.h"

#include "GSI_Text.h"
#include "GuiTest.h"
#include "NEB_CMultiCtrl.h"
#include "ppWebPagesOptions.h"

#include "TempDir.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using optionstest::OptionsFixture;
using optionstest::setText;

using guitest::ModalScript;
using guitest::pressButton;

namespace {

using W = CppWebPagesOptions;

struct Stored {
  std::string name, url;
  int enabled;
  unsigned handle;
};

class OptionsWebPages : public OptionsFixture {
protected:
  void TearDown() override {
    if (m_seeded && m_engine != nullptr)
      m_engine->getGSI()->updateResourceList(LUM_MMS_EResourceType_WEB_PAGE, 0, nullptr);
    OptionsFixture::TearDown();
  }
  // The stored list replaced by pages named by these texts ("name" -> http://name.example).
  std::vector<unsigned> seed(const std::vector<std::string> &names) {
    CGSI *gsi = m_engine->getGSI();
    std::vector<LUM_MMS_TSharedResource> records(names.size());
    std::vector<unsigned> handles;
    for (size_t i = 0; i < names.size(); ++i) {
      std::memset(&records[i], 0, sizeof records[i]);
      records[i].hResource = gsi->getNewResourceHandle();
      records[i].eType = LUM_MMS_EResourceType_WEB_PAGE;
      records[i].bEnabled = 1;
      GSI_copyShown(GSI_CWideText(names[i].c_str()).get(), records[i].wszDisplayName, 25);
      GSI_copyShown(GSI_CWideText(("http://" + names[i] + ".example").c_str()).get(), records[i].wszURL, 501);
      handles.push_back(records[i].hResource);
    }
    gsi->updateResourceList(LUM_MMS_EResourceType_WEB_PAGE, int(records.size()), records.data());
    m_seeded = true;
    return handles;
  }
  std::vector<Stored> stored() {
    LUM_MMS_TSharedResource *list = nullptr;
    const int count = m_engine->getGSI()->getResourceList(LUM_MMS_EResourceType_WEB_PAGE, &list);
    std::vector<Stored> out;
    for (int i = 0; i < count; ++i)
      out.push_back({std::string(GSI_narrow(list[i].wszDisplayName)), std::string(GSI_narrow(list[i].wszURL)),
                     int(list[i].bEnabled), list[i].hResource});
    CoTaskMemFree(list);
    return out;
  }
  std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    for (const Stored &s : stored())
      names.push_back(s.name);
    return names;
  }
  W &page() { return *static_cast<W *>(m_sheet->pageOfRow(options::Row_SharedWebPages)); }
  NEB_CMultiCtrl &list() { return *page().list(); }
  std::vector<int> items() {
    std::vector<int> out;
    for (int item = list().getNextItem(4, 0); item != 0; item = list().getNextItem(0, item))
      out.push_back(item);
    return out;
  }
  std::vector<std::string> itemTexts() {
    std::vector<std::string> out;
    for (int item : items())
      out.push_back(std::string(static_cast<LPCTSTR>(list().item(item)->text)));
    return out;
  }
  // A click on the item as the user gives it.
  void select(int item, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP) {
    RECT client{};
    list().GetClientRect(&client);
    for (int y = 1; y < client.bottom; y += 2)
      for (int x = 1; x < client.right; x += 4)
        if (list().hitTest(POINT{x, y}, NEB_MCHT_IMAGE | NEB_MCHT_TEXT) == item) {
          list().SendMessage(down, down == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
          list().SendMessage(up, 0, MAKELPARAM(x, y));
          pump();
          return;
        }
    ADD_FAILURE() << "item " << item << " not on the list";
  }
  void command(int id) {
    page().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page().GetSafeHwnd(), id)));
    pump();
  }
  // Which of Modify, Add, Remove, Test, Up, Down are enabled, as "MARTUD" with '-' for disabled.
  std::string buttons() {
    std::string out;
    const std::pair<int, char> ids[] = {{W::ID_MODIFY, 'M'}, {W::ID_ADD, 'A'}, {W::ID_REMOVE, 'R'},
                                        {W::ID_TEST, 'T'},   {W::ID_UP, 'U'},  {W::ID_DOWN, 'D'}};
    for (const auto &id : ids)
      out += enabled(page().GetSafeHwnd(), id.first) ? id.second : '-';
    return out;
  }
  // The right click on an item (0: the empty area below them); the menu closed at once.
  void rightClick(int item) {
    ModalScript script({[](HWND) { ::EndMenu(); }});
    if (item != 0) {
      select(item, WM_RBUTTONDOWN, WM_RBUTTONUP);
    } else {
      RECT client{};
      list().GetClientRect(&client);
      list().SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(client.right - 4, client.bottom - 4));
      list().SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(client.right - 4, client.bottom - 4));
    }
    pump();
  }
  static UINT menuState(HMENU menu, int id) { return ::GetMenuState(menu, UINT(id), MF_BYCOMMAND); }

  bool m_seeded = false;
};

// The buttons by the number of entries and the selection: none selected, first, middle, last,
// a single entry; at 10 entries Add is off and the empty area's Add greyed.
TEST_F(OptionsWebPages, ButtonsFollowTheEntriesAndTheSelection) {
  ASSERT_TRUE(startOptions());
  seed({"Wiki", "Intranet", "Docs"});
  open();
  ASSERT_NE(nullptr, show(options::Row_SharedWebPages));
  EXPECT_EQ((std::vector<std::string>{"Wiki", "Intranet", "Docs"}), itemTexts());
  EXPECT_EQ("-A----", buttons());
  const std::vector<int> rows = items();
  const struct {
    int index;
    const char *buttons;
  } cases[] = {{0, "MART-D"}, {1, "MARTUD"}, {2, "MARTU-"}};
  for (const auto &c : cases) {
    select(rows[size_t(c.index)]);
    EXPECT_EQ(c.buttons, buttons()) << c.index;
  }
  m_sheet.reset();

  seed({"Solo"});
  open();
  show(options::Row_SharedWebPages);
  select(items()[0]);
  EXPECT_EQ("MART--", buttons());
  m_sheet.reset();

  seed({"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"});
  open();
  show(options::Row_SharedWebPages);
  select(items()[3]);
  EXPECT_EQ("M-RTUD", buttons());
  list().clearSelection();
  rightClick(0);
  ASSERT_NE(nullptr, page().emptyMenu());
  EXPECT_NE(0u, menuState(page().emptyMenu(), W::ID_ADD) & MF_GRAYED);
  command(W::ID_ADD); // does nothing: no dialog runs
  EXPECT_EQ(10u, items().size());
}

// Up on the second entry makes it first, Down on the last does nothing; Apply writes the
// list's order; a cancelled sheet writes nothing.
TEST_F(OptionsWebPages, UpDownAndApplyKeepTheListsOrder) {
  ASSERT_TRUE(startOptions());
  const std::vector<unsigned> handles = seed({"Wiki", "Intranet", "Docs"});
  open();
  show(options::Row_SharedWebPages);
  select(items()[1]);
  command(W::ID_UP);
  EXPECT_EQ((std::vector<std::string>{"Intranet", "Wiki", "Docs"}), itemTexts());
  EXPECT_EQ("MART-D", buttons());
  EXPECT_TRUE(applyEnabled());
  select(items()[2]);
  command(W::ID_DOWN);
  EXPECT_EQ((std::vector<std::string>{"Intranet", "Wiki", "Docs"}), itemTexts());
  EXPECT_TRUE(apply());
  const std::vector<Stored> after = stored();
  ASSERT_EQ(3u, after.size());
  EXPECT_EQ("Intranet", after[0].name);
  EXPECT_EQ(handles[1], after[0].handle);
  EXPECT_EQ("http://Intranet.example", after[0].url);
  EXPECT_EQ(handles[0], after[1].handle);

  // removed, then the sheet cancelled: the stored list stays
  select(items()[0]);
  command(W::ID_REMOVE);
  EXPECT_EQ((std::vector<std::string>{"Wiki", "Docs"}), itemTexts());
  m_sheet->PressButton(PSBTN_CANCEL);
  pump();
  EXPECT_EQ((std::vector<std::string>{"Intranet", "Wiki", "Docs"}), storedNames());
}

// Disabling through the item menu: grey text, the disabled icon, the page modified; the menu
// shows the entry's state; Apply stores it.
TEST_F(OptionsWebPages, TheItemMenuDisablesAnEntry) {
  ASSERT_TRUE(startOptions());
  seed({"Wiki", "Intranet"});
  open();
  show(options::Row_SharedWebPages);
  const int wiki = items()[0];
  rightClick(wiki);
  ASSERT_NE(nullptr, page().itemMenu());
  EXPECT_NE(0u, menuState(page().itemMenu(), W::ID_ENABLED) & MF_CHECKED);
  EXPECT_NE(0u, menuState(page().itemMenu(), W::ID_UP) & MF_GRAYED);
  EXPECT_EQ(0u, menuState(page().itemMenu(), W::ID_DOWN) & MF_GRAYED);
  EXPECT_FALSE(applyEnabled());
  command(W::ID_ENABLED);
  CUIScheme *scheme = CUIScheme::getInstance();
  EXPECT_EQ(W::kDisabledColor, list().item(wiki)->color);
  EXPECT_EQ(scheme->getStatusIndex("hyperlink-disabled"), list().item(wiki)->image);
  EXPECT_EQ(scheme->getStatusIndex("hyperlink"), list().item(items()[1])->image);
  EXPECT_TRUE(applyEnabled());
  rightClick(wiki);
  EXPECT_EQ(0u, menuState(page().itemMenu(), W::ID_ENABLED) & MF_CHECKED);
  EXPECT_TRUE(apply());
  const std::vector<Stored> after = stored();
  ASSERT_EQ(2u, after.size());
  EXPECT_EQ(0, after[0].enabled);
  EXPECT_EQ(1, after[1].enabled);
}

// Add through the dialog: a new entry at the end with a fresh handle, stored by Apply; a
// cancelled modify changes nothing and leaves the page unmodified.
TEST_F(OptionsWebPages, AddAndACancelledModify) {
  ASSERT_TRUE(startOptions());
  const std::vector<unsigned> handles = seed({"Wiki"});
  open();
  show(options::Row_SharedWebPages);
  select(items()[0]);
  {
    ModalScript script({[](HWND dialog) {
      ::SetDlgItemTextA(dialog, 2301, "Changed");
      pressButton(dialog, IDCANCEL);
    }});
    command(W::ID_MODIFY);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ((std::vector<std::string>{"Wiki"}), itemTexts());
  EXPECT_FALSE(applyEnabled());
  {
    ModalScript script({[](HWND dialog) {
      ::SetDlgItemTextA(dialog, 2301, "Team Board");
      ::SetDlgItemTextA(dialog, 2310, "board.example/team");
      pressButton(dialog, IDOK);
    }});
    command(W::ID_ADD);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ((std::vector<std::string>{"Wiki", "Team Board"}), itemTexts());
  EXPECT_EQ(0xFF000000u, list().item(items()[1])->color);
  EXPECT_TRUE(applyEnabled());
  EXPECT_TRUE(apply());
  const std::vector<Stored> after = stored();
  ASSERT_EQ(2u, after.size());
  EXPECT_EQ("Team Board", after[1].name);
  EXPECT_EQ("http://board.example/team", after[1].url);
  EXPECT_NE(0u, after[1].handle);
  EXPECT_NE(handles[0], after[1].handle);
}

// The page as drawn with a disabled entry selected.
TEST_F(OptionsWebPages, Golden) {
  ASSERT_TRUE(startOptions());
  seed({"Wiki", "Intranet", "Docs"});
  m_window->ShowWindow(SW_HIDE);
  CpsOptions &sheet = open();
  show(options::Row_SharedWebPages);
  select(items()[1]);
  command(W::ID_ENABLED);
  maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_web_pages");
}

// The page as drawn with a disabled entry and the item menu open over it.
TEST_F(OptionsWebPages, GoldenWithTheItemMenu) {
  ASSERT_TRUE(startOptions());
  seed({"Wiki", "Intranet", "Docs"});
  m_window->ShowWindow(SW_HIDE);
  CpsOptions &sheet = open();
  show(options::Row_SharedWebPages);
  const int intranet = items()[1];
  select(intranet);
  command(W::ID_ENABLED);
  bool drawn = false;
  ModalScript script({[&](HWND) {
    maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_web_pages_menu");
    drawn = true;
    ::EndMenu();
  }});
  select(intranet, WM_RBUTTONDOWN, WM_RBUTTONUP);
  EXPECT_TRUE(drawn);
}

// Test hands the entry's address to the program that opens web pages, whole as one argument,
// whatever it holds.
TEST_F(OptionsWebPages, TestOpensTheAddressAsOneArgument) {
  ASSERT_TRUE(startOptions());
  testsupport::TempDir temp;
  const fs::path browser = temp.path() / "browser";
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.out\"\n";
  fs::permissions(browser, fs::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\http\\shell\\open\\command", 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  const std::string opener = "\"" + browser.string() + "\" \"%1\"";
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(opener.c_str()), DWORD(opener.size() + 1));
  RegCloseKey(key);
  seed({"Wiki"});
  LUM_MMS_TSharedResource *list = nullptr;
  ASSERT_EQ(1, m_engine->getGSI()->getResourceList(LUM_MMS_EResourceType_WEB_PAGE, &list));
  const std::string address = "http://wiki.example/a b;touch x&y=\"1\"";
  GSI_copyShown(GSI_CWideText(address.c_str()).get(), list[0].wszURL, 501);
  m_engine->getGSI()->updateResourceList(LUM_MMS_EResourceType_WEB_PAGE, 1, list);
  CoTaskMemFree(list);
  open();
  show(options::Row_SharedWebPages);
  select(items()[0]);
  command(W::ID_TEST);
  const fs::path out = temp.path() / "browser.out";
  EXPECT_TRUE(pumpUntil([&] { return fs::exists(out); }));
  ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Classes\\http\\shell\\open\\command");
  std::ifstream in(out);
  std::string count, argument;
  std::getline(in, count);
  std::getline(in, argument);
  EXPECT_EQ("1", count);
  EXPECT_EQ(address, argument);
}

} // namespace

namespace {

// An Add whose new handle an entry already holds (stored by another caller of the resource
// manager, with the number the manager hands out next) adds nothing and says so; the next Add,
// with a fresh handle, is taken.
TEST_F(OptionsWebPages, AnAddWithoutAFreshHandleAddsNothing) {
  ASSERT_TRUE(startOptions());
  CGSI *gsi = m_engine->getGSI();
  const unsigned next = gsi->getNewResourceHandle() + 1;
  LUM_MMS_TSharedResource held;
  std::memset(&held, 0, sizeof held);
  held.hResource = next;
  held.eType = LUM_MMS_EResourceType_WEB_PAGE;
  held.bEnabled = 1;
  GSI_copyShown(GSI_CWideText("Held").get(), held.wszDisplayName, 25);
  GSI_copyShown(GSI_CWideText("http://held.example").get(), held.wszURL, 501);
  gsi->updateResourceList(LUM_MMS_EResourceType_WEB_PAGE, 1, &held);
  m_seeded = true;
  open();
  show(options::Row_SharedWebPages);
  auto addBoard = [this] {
    ModalScript script({[](HWND dialog) {
      ::SetDlgItemTextA(dialog, 2301, "Team Board");
      ::SetDlgItemTextA(dialog, 2310, "board.example/team");
      pressButton(dialog, IDOK);
    }});
    clearBoxes();
    command(W::ID_ADD);
    EXPECT_TRUE(script.finished());
  };
  addBoard();
  EXPECT_EQ((std::vector<std::string>{"Shared Web Pages: The web page could not be added."}), boxTexts());
  EXPECT_EQ((std::vector<std::string>{"Held"}), itemTexts());
  EXPECT_FALSE(applyEnabled());

  addBoard();
  EXPECT_TRUE(boxTexts().empty());
  EXPECT_EQ((std::vector<std::string>{"Held", "Team Board"}), itemTexts());
  EXPECT_TRUE(apply());
  const std::vector<Stored> after = stored();
  ASSERT_EQ(2u, after.size());
  EXPECT_EQ(next, after[0].handle);
  EXPECT_EQ("Team Board", after[1].name);
  EXPECT_NE(0u, after[1].handle);
  EXPECT_NE(next, after[1].handle);
}

} // namespace
