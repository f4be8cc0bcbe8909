// The rooms and filter dialogs: which names they accept, refuse (with the error and a beep) and
// hand back, organising rooms, and the name limit in characters.
#include "CCEFilterDlg.h"
#include "CCERoomsDlg.h"
#include "CEDirectoryTest.h"
#include "CEResource.h"
#include "win32_system.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the rooms and filter dialogs against a user directory connected to a membership with two
// rooms, Lab and Attic. Scripts type names into the dialogs, press their buttons and look at what
// is enabled, whether the error shows and how often it beeped; the result code and name are
// checked once DoModal has returned. The dialogs compare a typed name with the reserved names the
// caller added, so each test sets those up before the dialog opens. The last test goes through a
// nested dialog and a confirmation.
std::string text(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }

class NameDialogs : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    // Set before the connection is made, so the directory finds both rooms when it connects.
    membership.networks = {u"Lab", u"Attic"};
    connect(CCEUserDirectory::instance());
    win32::setSoundSink([this](const win32::SoundEvent &event) {
      if (event.kind == win32::SoundEvent::Kind::Beep) ++beeps;
    });
  }
  void TearDown() override {
    win32::setSoundSink(nullptr);
    DirectoryTest::TearDown();
  }
  static void type(HWND dialog, UINT edit, const std::u16string &typed) {
    ::SetWindowText(::GetDlgItem(dialog, int(edit)), typed.c_str());
    // Lets the dialog handle the edit's change before the test looks at its buttons or error.
    uihost::pump();
  }
  static bool enabled(HWND dialog, UINT id) { return ::IsWindowEnabled(::GetDlgItem(dialog, int(id))) != FALSE; }
  static std::u16string typedText(HWND dialog, UINT edit) {
    TCHAR buffer[256] = {};
    ::GetWindowText(::GetDlgItem(dialog, int(edit)), buffer, 256);
    return buffer;
  }
  // What a tap on an enabled button posts: a step that opens a nested dialog must return first.
  static void postButton(HWND dialog, int id) {
    ::PostMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
  }
  int beeps = 0;
};

TEST_F(NameDialogs, WhichTypedNamesEnableTheAction) {
  const struct {
    // Refused are names with nothing visible, including a lone control character, and the initial
    // name in any mix of case. A leading blank does no harm as long as something visible follows.
    std::u16string typed;
    bool enabled;
  } cases[] = {{u"", false}, {u"   ", false}, {u"\u0007 ", false}, {u"LAB", false}, {u"lab", false},
               {u"Lab 2", true}, {u" x", true}};
  CCERoomsDlg dialog(CCERoomsDlg::Rename, nullptr);
  dialog.setInitialName(TEXT("Lab"));
  guitest::ModalScript script({[&](HWND d) {
    uihost::pump();
    EXPECT_EQ(u"Lab", typedText(d, 1213)) << "the initial name";
    EXPECT_FALSE(enabled(d, 1216));
    for (const auto &c : cases) {
      type(d, 1213, c.typed);
      EXPECT_EQ(c.enabled, enabled(d, 1216)) << win32::toUtf8(c.typed);
    }
    // Ends the dialog by its cancel button, although the last typed name was valid; the result
    // name must be empty all the same.
    guitest::pressButton(d, 1217);
  }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(script.finished());
  EXPECT_EQ("", text(dialog.getResultName()));
}

TEST_F(NameDialogs, NamesCountCharactersNeverHalfAPair) {
  CCEFilterDlg dialog(CCEFilterDlg::Create, nullptr);
  std::u16string smiles;
  // Each of these characters takes two UTF-16 units, so 30 of them are 60 units.
  for (int i = 0; i < 30; ++i) smiles += u"\U0001F600";
  guitest::ModalScript script({[&](HWND d) {
    uihost::pump();
    type(d, 1168, u"A" + smiles);
    // 'A' and 23 pairs make 1 + 46 = 47 units. A 48th unit would be the first half of the next
    // pair, so the text stops here.
    EXPECT_EQ(u"A" + smiles.substr(0, 46), typedText(d, 1168));
    guitest::pressButton(d, IDOK);
  }});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(47, dialog.getResultName().GetLength());
}

TEST_F(NameDialogs, AReservedNameIsRefusedWithTheErrorAndABeep) {
  CCEFilterDlg dialog(CCEFilterDlg::Create, nullptr);
  for (const TCHAR *name : {TEXT("(No Filter)"), TEXT("Folder Sharing"), TEXT("Printer Sharing"),
                            TEXT("Web Page Sharing")})
    dialog.addReservedName(name);
  guitest::ModalScript script({[&](HWND d) {
    uihost::pump();
    EXPECT_TRUE(CCEUserDirectory::instance().isFilterDialogOpen());
    // Differs from the reserved "Folder Sharing" in case alone, and is refused nevertheless.
    type(d, 1168, u"folder sharing");
    // This press must leave the dialog open; the second one, after the edit, ends it.
    guitest::pressButton(d, IDOK);
    uihost::pump();
    EXPECT_TRUE(dialog.errorShown());
    EXPECT_EQ(1, beeps);
    EXPECT_EQ(u"folder sharing", typedText(d, 1168)) << "the typed text stays";
    type(d, 1168, u"folder sharers");
    EXPECT_FALSE(dialog.errorShown()) << "an edit clears the error";
    guitest::pressButton(d, IDOK);
  }});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ("folder sharers", text(dialog.getResultName()));
  // The directory's flag is on while the dialog is up and must be off again afterwards.
  EXPECT_FALSE(CCEUserDirectory::instance().isFilterDialogOpen());
}

TEST_F(NameDialogs, CreateRoomFromTheMenuTakesAnExistingRoom) {
  CCERoomsDlg dialog(CCERoomsDlg::Create, nullptr);
  // Just the menu's own captions are reserved here. The existing rooms are not, so "Lab" is
  // accepted although the membership already has it.
  dialog.addReservedName(TEXT("Create Room..."));
  dialog.addReservedName(TEXT("Organize Rooms..."));
  guitest::ModalScript script({[&](HWND d) {
    uihost::pump();
    EXPECT_FALSE(::IsWindow(::GetDlgItem(d, 1218))) << "no third button";
    type(d, 1213, u"Lab");
    guitest::pressButton(d, 1216);
  }});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ("Lab", text(dialog.getResultName()));
}

TEST_F(NameDialogs, OrganisingRefusesAnExistingNameAndNoKeepsTheRoom) {
  CCERoomsDlg dialog(CCERoomsDlg::Organize, nullptr);
  CStringList rooms;
  // Here the existing rooms do become reserved names, which is what makes the nested dialog refuse
  // them.
  CCEUserDirectory::instance().getRoomNames(rooms, FALSE);
  for (POSITION position = rooms.GetHeadPosition(); position != nullptr;)
    dialog.addReservedName(rooms.GetNext(position));
  // Counts the steps that ran, so a nested dialog or question that failed to appear shows up at
  // the end as a number below five.
  int step = 0;
  guitest::ModalScript script({
      [&](HWND d) {
        uihost::pump();
        EXPECT_EQ(2, dialog.nameList().getItemCount());
        EXPECT_TRUE(enabled(d, 1216));
        EXPECT_FALSE(enabled(d, 1217));
        // Nothing is selected yet; the same button is enabled once a room has been tapped.
        EXPECT_FALSE(enabled(d, 1218));
        ++step;
        postButton(d, 1216); // the nested Create
      },
      [&](HWND nested) {
        uihost::pump();
        // Matches the room "Attic" without regard to case, so the dialog beeps and stays open.
        type(nested, 1213, u"ATTIC");
        guitest::pressButton(nested, 1216);
        uihost::pump();
        EXPECT_EQ(1, beeps);
        EXPECT_TRUE(::IsWindowVisible(nested)) << "That Room already exists!";
        ++step;
        guitest::pressButton(nested, 1217);
      },
      [&](HWND d) {
        uihost::pump();
        NEB_CListCtrl &list = dialog.nameList();
        const _LC_ITEM *item = list.item(0);
        // The middle of the first item's text, in the list's client coordinates; it has to be
        // converted to screen coordinates before the click.
        POINT p{(item->rcText.left + item->rcText.right) / 2, (item->rcText.top + item->rcText.bottom) / 2};
        ::ClientToScreen(list.m_hWnd, &p);
        uitest::Clock::advance(1000);
        uitest::Input::click(p.x, p.y);
        EXPECT_TRUE(enabled(d, 1218));
        ++step;
        postButton(d, 1218); // asks first
      },
      [&](HWND box) {
        uihost::pump();
        ++step;
        RECT no{};
        ::GetWindowRect(::GetDlgItem(box, IDNO), &no);
        uitest::Input::click((no.left + no.right) / 2, (no.top + no.bottom) / 2);
      },
      [&](HWND d) {
        uihost::pump();
        // Answering No returns to the list with both rooms still in it.
        EXPECT_EQ(2, dialog.nameList().getItemCount());
        ++step;
        guitest::pressButton(d, IDCANCEL);
      },
  });
  dialog.DoModal();
  EXPECT_EQ(5, step);
  // Looks at the calls themselves as well as the room count, so a removal that was sent but had no
  // effect would be noticed too.
  for (const std::string &call : membership.calls) EXPECT_EQ(std::string::npos, call.find("removeNetwork")) << call;
  EXPECT_EQ(2u, membership.networks.size());
}

} // namespace
