// NEB_CWindowMenu: numbering and ids of the entries, the "- none -" placeholder, the check on
// the window last activated and bringing a window back.
#include "GuiTest.h"
#include "NEB_CWindowMenu.h"

using namespace guitest;

namespace {

// An entry's id is kFirst plus its position in the menu. The placeholder uses kFirst too, so it
// and a first entry share an id and never stand in the menu together.
const int kFirst = 1500;

// Comparing text, id and grayed state together lets a test check a whole menu in one expectation,
// order and length included.
struct Entry {
  std::string text;
  UINT id;
  bool grayed;
  bool operator==(const Entry &o) const { return text == o.text && id == o.id && grayed == o.grayed; }
};

// Lets a failed expectation print readable entries; it has to stay in the namespace of Entry for
// the lookup to find it.
std::ostream &operator<<(std::ostream &os, const Entry &e) {
  return os << "{" << e.text << ", " << e.id << (e.grayed ? ", grayed}" : "}");
}

// Reads by position, so the ids are a result to be checked and not an assumption of the lookup.
std::vector<Entry> entries(HMENU menu) {
  std::vector<Entry> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    TCHAR text[128] = {};
    GetMenuString(menu, UINT(i), text, 128, MF_BYPOSITION);
    out.push_back({u8(text), GetMenuItemID(menu, i), (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_GRAYED) != 0});
  }
  return out;
}

// Records what the update handler sets.
class RecordingCmdUI : public CCmdUI {
public:
  void Enable(BOOL on) override { enabled = on != 0; }
  void SetCheck(int check) override { checked = check; }
  bool enabled = false;
  // -1 tells a handler that never calls SetCheck from one that sets 0.
  int checked = -1;
};

int checkedOf(NEB_CWindowMenu &menu, int id) {
  RecordingCmdUI ui;
  menu.updateCommandUI(id, &ui);
  EXPECT_TRUE(ui.enabled);
  return ui.checked;
}

class WindowMenu : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    menu = CreatePopupMenu();
    // The menu starts out as the window menu leaves it when its last entry goes: one grayed
    // placeholder with the first id.
    AppendMenu(menu, MF_STRING | MF_GRAYED, kFirst, TEXT("- none -"));
    for (HWND &w : windows) w = makeParent(100, 50);
  }
  void TearDown() override {
    // The menu is attached to no window, so nothing else frees it.
    DestroyMenu(menu);
    GuiTest::TearDown();
  }
  HMENU menu = nullptr;
  HWND windows[3] = {};
};

TEST_F(WindowMenu, EntriesAreRenumberedWhenOneGoes) {
  NEB_CWindowMenu windowMenu(menu, kFirst, 495);
  EXPECT_EQ(windowMenu.addItem(TEXT("A"), windows[0]), menu);
  windowMenu.addItem(TEXT("B"), windows[1]);
  windowMenu.addItem(TEXT("C"), windows[2]);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(entries(menu), (std::vector<Entry>{{"1 : A", 1500, false}, {"2 : B", 1501, false}, {"3 : C", 1502, false}}));
  // Removing B moves C from 1502 to 1501, so an id is good only until the next removal.
  windowMenu.removeItem(windows[1]);
  EXPECT_EQ(entries(menu), (std::vector<Entry>{{"1 : A", 1500, false}, {"2 : C", 1501, false}}));
  windowMenu.removeItem(windows[1]); // not listed any more: nothing changes
  EXPECT_EQ(entries(menu).size(), 2u);
  windowMenu.removeItem(windows[0]);
  windowMenu.removeItem(windows[2]);
  EXPECT_EQ(entries(menu), (std::vector<Entry>{{"- none -", 1500, true}}));
  windowMenu.addItem(TEXT("D"), windows[1]);
  EXPECT_EQ(entries(menu), (std::vector<Entry>{{"1 : D", 1500, false}}));
  NEB_CWindowMenu noMenu(nullptr, kFirst, 495);
  EXPECT_EQ(noMenu.addItem(TEXT("A"), windows[0]), nullptr);
}

// The check belongs to the window, not to the id: C is checked as 1502, then as 1501 once A is
// gone. When C goes too, B is the only entry left and takes both id 1500 and the check.
TEST_F(WindowMenu, TheCheckStaysOnTheWindowLastActivated) {
  NEB_CWindowMenu windowMenu(menu, kFirst, 495);
  for (int i = 0; i < 3; ++i) windowMenu.addItem(i == 0 ? TEXT("A") : i == 1 ? TEXT("B") : TEXT("C"), windows[i]);
  EXPECT_EQ(checkedOf(windowMenu, 1500), 1); // the first entry until one is activated
  windowMenu.activateItem(1502);
  EXPECT_EQ(GetActiveWindow(), windows[2]);
  EXPECT_EQ(checkedOf(windowMenu, 1502), 1);
  EXPECT_EQ(checkedOf(windowMenu, 1500), 0);
  windowMenu.removeItem(windows[0]); // C moves up to 1501 and keeps its check
  EXPECT_EQ(checkedOf(windowMenu, 1501), 1);
  EXPECT_EQ(checkedOf(windowMenu, 1500), 0);
  windowMenu.removeItem(windows[2]); // the checked window goes: back to the first entry
  EXPECT_EQ(checkedOf(windowMenu, 1500), 1);
  windowMenu.activateItem(1600); // no such entry
  EXPECT_EQ(windowMenu.getActiveCommandId(), 1500);
}

TEST_F(WindowMenu, ActivatingAMinimisedWindowRestoresIt) {
  NEB_CWindowMenu windowMenu(menu, kFirst, 495);
  windowMenu.addItem(TEXT("A"), windows[0]);
  windowMenu.addItem(TEXT("B"), windows[1]);
  ShowWindow(windows[0], SW_MINIMIZE);
  uihost::pump();
  // Without a window that is really minimised, the later check that it is restored would prove
  // nothing.
  ASSERT_TRUE(IsIconic(windows[0]));
  windowMenu.activateItem(1500);
  uihost::pump();
  EXPECT_FALSE(IsIconic(windows[0]));
  EXPECT_EQ(GetActiveWindow(), windows[0]);
}

} // namespace
