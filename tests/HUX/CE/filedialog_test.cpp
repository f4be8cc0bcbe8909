// The handheld file dialog on a temporary device's documents folder: browsing, choosing by taps
// and typing, the name checks and their boxes, the folder drop-down, its layout at 240 x 320,
// and the filter it reads. Every dialog runs modally with its steps scripted from inside.
#include "CEFileFilter.h"
#include "CEFolders.h"
#include "CETest.h"
#include "DeviceHome.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using cetest::str;
using guitest::u8;

const char kTextFilter[] = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|";

// Reads up to 511 characters plus the terminator; a longer text would come back cut.
std::string textOf(HWND h) {
  TCHAR text[512] = {};
  GetWindowText(h, text, 512);
  return win32::toUtf8(text);
}

CString wide(const std::string &utf8) { return CString(win32::toUtf16(utf8)); }

// Fixture that gives each test a documents folder of its own and the helpers to drive a dialog in
// it. DoModal blocks, so a test puts its taps and observations into a ModalScript before calling
// it, keeps what it saw in local variables, and checks them after DoModal has returned.
class FileDialog : public cetest::CETest {
protected:
  void SetUp() override {
    cetest::CETest::SetUp();
    docs = home.documentsDir();
    // The folders come before the files, since an ofstream does not create the directory of the
    // path it opens and Letters/old.txt would be missing.
    fs::create_directories(docs / "Letters");
    fs::create_directories(docs / "Photos");
    // Of these names .hidden is not expected in any list; HiddenAndUndecodableNames checks the
    // complete listing.
    for (const char *name : {"report.txt", "notes.txt", "summary.txt", "picture.png", ".hidden", "Letters/old.txt"})
      std::ofstream(docs / name) << "x";
  }
  // Mode 0 opens and mode 1 saves. The start folder is the documents folder; fields not set here,
  // such as m_bMultiple or m_bAskReplace, keep the request's defaults until a test changes them.
  CFileDialogRequest request(int mode, const char *filter = kTextFilter, int index = 0) {
    CFileDialogRequest r;
    r.m_strTitle = TEXT("Choose");
    r.m_nMode = mode;
    r.m_strFolder = wide(docs.string());
    r.m_strFilter = wide(filter);
    r.m_nFilterIndex = index;
    return r;
  }
  std::string path(const char *name) const { return (docs / name).string(); }
  // Keeps the dialog's own order, so comparing the result with a list of paths also checks that
  // order.
  static std::vector<std::string> chosen(NEB_CFileDialog &dialog) {
    std::vector<std::string> out;
    for (int i = 0; i < dialog.getFileCount(); ++i) out.push_back(u8(dialog.getPathName(i)));
    return out;
  }
  // The list item that shows this text.
  static int item(NEB_CFileDialog &dialog, const char *text) { return dialog.list().findItemText(-1, wide(text)); }
  // The middle of the item's text, converted to screen coordinates because the simulated taps take
  // those. The index must be one the list holds, as the item is used without a check.
  static POINT itemPoint(NEB_CFileDialog &dialog, int index) {
    const _LC_ITEM *i = dialog.list().item(index);
    POINT p{(i->rcText.left + i->rcText.right) / 2, (i->rcText.top + i->rcText.bottom) / 2};
    ClientToScreen(dialog.list().m_hWnd, &p);
    return p;
  }
  static void tapItem(NEB_CFileDialog &dialog, const char *text) {
    const int index = item(dialog, text);
    // ASSERT leaves just this helper: a missing item is reported and not tapped, but the script
    // step that called tapItem carries on.
    ASSERT_GE(index, 0) << text;
    const POINT p = itemPoint(dialog, index);
    uitest::Clock::advance(1000); // a tap of its own, never the second half of a double tap
    uitest::Input::click(p.x, p.y);
  }
  // Adds to the selection by holding Ctrl during the tap. The key has to be released again, or the
  // taps that follow would count as Ctrl taps too.
  static void addItem(NEB_CFileDialog &dialog, const char *text) {
    keybd_event(VK_CONTROL, 0, 0, 0);
    tapItem(dialog, text);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
  }
  // Taps the middle of the control whether it is enabled or not; UpOneLevel depends on this when
  // it taps a disabled button and expects nothing to happen.
  static void tapControl(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    uitest::Clock::advance(1000);
    uitest::Input::click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // What a tap on an enabled button posts, left to the dialog's own loop: a box it opens runs
  // the script's next step in its modal loop.
  static void postTap(HWND dialog, int id) {
    // A posted command would reach the dialog even from a disabled button, so the state a real tap
    // depends on is checked here.
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id)));
    PostMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
  }
  // Replaces the whole content of the name field at once. Pumping afterwards lets the dialog react
  // to the new text before the next step looks at it.
  static void type(HWND dialog, const char *text) {
    SetWindowText(GetDlgItem(dialog, 1006), wide(text));
    uihost::pump();
  }
  static std::string name(HWND dialog) { return textOf(GetDlgItem(dialog, 1006)); }
  // Ends a message box by a tap on its button of that result.
  static void closeBoxWith(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    // Looking up the button by its result id also shows that the box offers that answer, for
    // example IDNO on a question.
    ASSERT_NE(nullptr, button) << "no button " << id;
    RECT r{};
    GetWindowRect(button, &r);
    uitest::Input::click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // A control's rectangle in the dialog's client area.
  static RECT placed(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // A RECT is laid out as two points, so mapping 2 points converts both of its corners.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  // A tap on the drop-down's item that shows this folder.
  static void tapFolder(NEB_CMultiCtrl &dropDown, const std::string &folder) {
    // Walks the items from the first one until the handle is 0. The key text of an item is the
    // folder's full path, and that is what is compared.
    for (int h = dropDown.getNextItem(NEB_MCI_FIRST, 0); h; h = dropDown.getNextWithState(h, 0)) {
      NEB_MCItemInfo info;
      info.mask = NEB_MCIF_KEYTEXT;
      dropDown.getItem(h, info);
      if (u8(info.keyText) != folder) continue;
      const _MC_ITEM *i = dropDown.item(h);
      const POINT scroll = dropDown.getScrollPos();
      // textRect is relative to its row and rowRect to the scrolled content, so the two are added
      // and the scroll position is taken off to get a point in the window.
      POINT p{i->rowRect.left + (i->textRect.left + i->textRect.right) / 2 - scroll.x,
              i->rowRect.top + (i->textRect.top + i->textRect.bottom) / 2 - scroll.y};
      ClientToScreen(dropDown.m_hWnd, &p);
      uitest::Clock::advance(1000);
      uitest::Input::click(p.x, p.y);
      // The tap chooses a folder and closes the drop-down, so the walk must not touch it again.
      return;
    }
    ADD_FAILURE() << "no " << folder << " in the drop-down";
  }
  // A last step: a dialog that should have ended by now fails the test instead of waiting.
  static std::function<void(HWND)> endIfOpen(NEB_CFileDialog &dialog) {
    // Holds the dialog by reference, so the dialog has to be declared before the script that uses
    // this step and so outlive it.
    return [&dialog](HWND) {
      ADD_FAILURE() << "the dialog is still open";
      // Cancelling lets DoModal return, and the test can go on to its checks.
      dialog.cancel();
    };
  }
  // Null if the window is not a message box, so a script step can tell a box from the dialog
  // itself.
  static NEB_CMessageBox *box(HWND h) {
    return dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(h));
  }
  // docs points into the folder tree that this object provides, so it has to last as long as the
  // test.
  testsupport::DeviceHome home;
  fs::path docs;
};

// The other tests create their files under home.documentsDir(). They test the dialog just because
// the program looks up the very same folder.
TEST_F(FileDialog, TheDocumentsFolderIsTheDevicesOwn) {
  EXPECT_EQ(home.documentsDir().string(), u8(cefolders::documentsFolder()));
}

// Choosing files, one row each: what the user does, and what comes back.
TEST_F(FileDialog, ChoosingFiles) {
  struct Case {
    const char *name;
    int mode;
    BOOL multiple;
    // What the user does before OK. The loop below reads the state of OK and taps it, so a row
    // leaves both out.
    std::function<void(FileDialog &, NEB_CFileDialog &, HWND)> act;
    // Relative to the documents folder, in the order the dialog is expected to return them.
    std::vector<const char *> paths;
  };
  // The extension is appended without looking at what was typed, so "report.txt" comes back as
  // report.txt.txt. A single choice shows the name without extension, while several choices show
  // complete names, each in quotes, so that names with blanks stay apart.
  const Case cases[] = {
      {"typed name gets the type's extension", 1, FALSE, [](FileDialog &, NEB_CFileDialog &, HWND d) { type(d, "report"); },
       {"report.txt"}},
      {"typed name with the extension gets it again", 1, FALSE,
       [](FileDialog &, NEB_CFileDialog &, HWND d) { type(d, "report.txt"); }, {"report.txt.txt"}},
      {"one selected file", 0, FALSE,
       [](FileDialog &, NEB_CFileDialog &dialog, HWND d) {
         tapItem(dialog, "notes");
         EXPECT_EQ("notes", name(d)) << "shown without its extension";
       },
       {"notes.txt"}},
      {"three selected files", 0, TRUE,
       [](FileDialog &, NEB_CFileDialog &dialog, HWND d) {
         tapItem(dialog, "notes");
         addItem(dialog, "report");
         addItem(dialog, "summary");
         EXPECT_EQ("\"notes.txt\" \"report.txt\" \"summary.txt\"", name(d));
       },
       {"notes.txt", "report.txt", "summary.txt"}},
  };
  for (const Case &c : cases) {
    CFileDialogRequest r = request(c.mode);
    r.m_bMultiple = c.multiple;
    NEB_CFileDialog dialog(r, nullptr);
    bool okEnabled = false;
    guitest::ModalScript script({[&](HWND d) {
      c.act(*this, dialog, d);
      // Read before the tap, since the dialog and its button are gone by the time the result is
      // checked.
      okEnabled = IsWindowEnabled(GetDlgItem(d, IDOK));
      tapControl(d, IDOK);
    }, endIfOpen(dialog)});
    EXPECT_EQ(IDOK, dialog.DoModal()) << c.name;
    EXPECT_TRUE(okEnabled) << c.name;
    std::vector<std::string> expected;
    for (const char *p : c.paths) expected.push_back(path(p));
    EXPECT_EQ(expected, chosen(dialog)) << c.name;
  }
}

TEST_F(FileDialog, ASelectedFolderIsOpenedByOk) {
  NEB_CFileDialog dialog(request(0), nullptr);
  // The labels are read first and then one is changed, so the other captions keep their defaults.
  CFileDialogLabels labels;
  dialog.getLabels(labels);
  labels.m_strOpenFolder = TEXT("&Go");
  dialog.setLabels(labels);
  std::string caption, after, shown;
  bool stillOpen = false;
  guitest::ModalScript script({[&](HWND d) {
                                 // With a folder selected the OK button takes the open-folder
                                 // label, here the "&Go" set above, and a tap on it enters the
                                 // folder instead of ending the dialog.
                                 tapItem(dialog, "Letters");
                                 caption = textOf(GetDlgItem(d, IDOK));
                                 tapControl(d, IDOK);
                                 stillOpen = IsWindow(d);
                                 after = u8(dialog.getFolderPath());
                                 // The button shows the last part of the path, while getFolderPath
                                 // gives all of it.
                                 shown = textOf(GetDlgItem(d, 1001));
                                 // The list now holds the content of Letters. Selecting a file
                                 // there turns the caption back to the one for opening files.
                                 tapItem(dialog, "old");
                                 EXPECT_EQ("&Open", textOf(GetDlgItem(d, IDOK))) << "a file again";
                               },
                               [&](HWND d) { tapControl(d, IDOK); }, endIfOpen(dialog)});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ("&Go", caption);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(path("Letters"), after);
  EXPECT_EQ("Letters", shown) << "the Look-in button names the folder";
  EXPECT_EQ(std::vector<std::string>{path("Letters/old.txt")}, chosen(dialog));
}

// Browsing restricted to the documents folder: no way up from it, and the drop-down's chain
// starts there. Anywhere, the root has no parent either.
TEST_F(FileDialog, UpOneLevel) {
  // The rows differ in whether browsing is restricted and where it starts. The drop-down's first
  // item is the top of the allowed chain: the documents folder if restricted, otherwise the root.
  const struct {
    const char *name;
    BOOL anywhere;
    std::string folder;
    bool upEnabled;
    std::string firstInDropDown;
  } cases[] = {
      {"restricted, in Documents", FALSE, docs.string(), false, docs.string()},
      {"restricted, below Documents", FALSE, (docs / "Letters").string(), true, docs.string()},
      {"anywhere, at the root", TRUE, "/", false, "/"},
      {"anywhere, in Documents", TRUE, docs.string(), true, "/"},
  };
  for (const auto &c : cases) {
    CFileDialogRequest r = request(0);
    r.m_bAnywhere = c.anywhere;
    r.m_strFolder = wide(c.folder);
    NEB_CFileDialog dialog(r, nullptr);
    // Starts as the opposite of what is expected, so a script that did not run cannot pass.
    bool upEnabled = !c.upEnabled;
    std::string first, folderAfterUp;
    guitest::ModalScript script({[&](HWND d) {
      upEnabled = IsWindowEnabled(GetDlgItem(d, 1002));
      tapControl(d, 1001);
      ASSERT_NE(nullptr, dialog.dropDown()) << c.name;
      NEB_MCItemInfo info;
      info.mask = NEB_MCIF_KEYTEXT;
      // Asks for the key text alone; the mask tells getItem which fields to fill.
      dialog.dropDown()->getItem(dialog.dropDown()->getNextItem(NEB_MCI_FIRST, 0), info);
      first = u8(info.keyText);
      SetFocus(GetDlgItem(d, 1006)); // closes it
      uihost::pump();
      // Tapped even where the button is disabled: the folder must then stay the same.
      tapControl(d, 1002);
      folderAfterUp = u8(dialog.getFolderPath());
      guitest::pressButton(d, IDCANCEL);
    }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal()) << c.name;
    EXPECT_EQ(c.upEnabled, upEnabled) << c.name;
    EXPECT_EQ(c.firstInDropDown, first) << c.name;
    // Below Documents, in Letters, up leads to Documents. From Documents it leads to the parent if
    // browsing is free, and the rows with a disabled button keep their folder.
    const std::string up = c.upEnabled ? fs::path(c.folder).parent_path().string() : c.folder;
    EXPECT_EQ(up, folderAfterUp) << c.name;
  }
}

// Files of another type stay in the list, greyed, and a tap does not select them; choosing the
// other type lets them be chosen. Folders always pass.
TEST_F(FileDialog, FilesOfAnotherTypeAreGreyed) {
  NEB_CFileDialog dialog(request(0), nullptr);
  UINT pictureState = 0, folderState = 0, afterTypeChange = 0;
  std::string nameAfterTap;
  guitest::ModalScript script({[&](HWND d) {
    // Read with a mask of eight state bits, so the checks below demand that the picture is
    // disabled and nothing more, and that the folder has none of these bits set.
    pictureState = dialog.list().getItemState(item(dialog, "picture"), 0xFF);
    folderState = dialog.list().getItemState(item(dialog, "Photos"), 0xFF);
    // The tap on the greyed file must leave neither a selection nor a name in the field.
    tapItem(dialog, "picture");
    nameAfterTap = name(d);
    EXPECT_EQ(0, dialog.list().getSelectedCount());
    HWND types = GetDlgItem(d, 1008);
    SendMessage(types, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL sends no notification when a program changes the selection, so the one a user's
    // choice would cause is sent by hand. Without it the dialog would not learn of the new type.
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1008, CBN_SELCHANGE), LPARAM(types));
    afterTypeChange = dialog.list().getItemState(item(dialog, "picture"), 0xFF);
    // The same tap that did nothing before now selects the file, because entry 1 passes every
    // name.
    tapItem(dialog, "picture");
    tapControl(d, IDOK);
  }, endIfOpen(dialog)});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(UINT(NEB_LCIS_DISABLED), pictureState);
  EXPECT_EQ(0u, folderState);
  EXPECT_EQ("", nameAfterTap);
  EXPECT_EQ(0u, afterTypeChange & NEB_LCIS_DISABLED);
  EXPECT_EQ(std::vector<std::string>{path("picture.png")}, chosen(dialog));
}

TEST_F(FileDialog, TheTypeBoxNeedsTwoEntries) {
  // A single entry is selected but leaves nothing to choose, so the box is disabled. An index of 2
  // with two entries, 0 and 1, selects none but keeps the box enabled, and an empty filter has no
  // entries at all.
  const struct {
    const char *filter;
    int index;
    bool enabled;
    int selected;
  } cases[] = {{"Text Files (*.txt)|*.txt||", 0, false, 0},
               {kTextFilter, 1, true, 1},
               {kTextFilter, 2, true, -1}, // past the end: none, every file passes
               {"", 0, false, -1}};
  for (const auto &c : cases) {
    NEB_CFileDialog dialog(request(0, c.filter, c.index), nullptr);
    bool enabled = !c.enabled;
    // CB_GETCURSEL gives -1 for no selection, which two rows expect; -2 marks a value that was not
    // read.
    int selected = -2;
    UINT pictureState = 0xFF;
    guitest::ModalScript script({[&](HWND d) {
      enabled = IsWindowEnabled(GetDlgItem(d, 1008));
      selected = int(SendMessage(GetDlgItem(d, 1008), CB_GETCURSEL, 0, 0));
      pictureState = dialog.list().getItemState(item(dialog, "picture"), NEB_LCIS_DISABLED);
      dialog.cancel();
    }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal()) << c.filter;
    EXPECT_EQ(c.enabled, enabled) << c.filter;
    EXPECT_EQ(c.selected, selected) << c.filter;
    // Selection 0 is the text type in each row that has it, so there the picture is greyed. With
    // selection 1, or none, it passes.
    EXPECT_EQ(c.selected == 0 ? UINT(NEB_LCIS_DISABLED) : 0u, pictureState) << c.filter;
  }
}

// Save mode raises the input panel; closing forces it down, unless it was up before.
TEST_F(FileDialog, SaveModeRaisesTheInputPanel) {
  // Saving with the panel down raises it and lowers it again; saving with it already up leaves it
  // up; opening does not touch it.
  const struct {
    int mode;
    bool upBefore, upInside, upAfter;
  } cases[] = {{1, false, true, false}, {1, true, true, true}, {0, false, false, false}};
  for (const auto &c : cases) {
    // Raised before the dialog exists, so that the dialog can find the panel already up.
    if (c.upBefore) SipShowIM(SIPF_ON);
    NEB_CFileDialog dialog(request(c.mode), nullptr);
    bool upInside = !c.upInside;
    RECT window{};
    guitest::ModalScript script({[&](HWND d) {
      upInside = panelUp();
      window = windowRect(d);
      guitest::pressButton(d, IDCANCEL);
    }});
    dialog.DoModal();
    EXPECT_EQ(c.upInside, upInside) << c.mode << c.upBefore;
    EXPECT_EQ(c.upAfter, panelUp()) << c.mode << c.upBefore;
    SIPINFO sip{};
    // The size has to be filled in before SipGetInfo, which uses it to recognise the structure.
    sip.cbSize = sizeof sip;
    SipGetInfo(&sip);
    if (c.upInside) {
      EXPECT_LE(window.bottom, sip.rcVisibleDesktop.bottom) << "sized above the panel";
    }
    // Lowered again, so the next row starts from a known state.
    SipShowIM(SIPF_OFF);
  }
}

// The panel raised or lowered while the dialog is open: the dialog takes the screen less the
// task bar and the panel again, the name and type rows with their buttons above the panel.
TEST_F(FileDialog, TheDialogFollowsThePanelAfterItOpened) {
  for (int mode : {0, 1}) {
    NEB_CFileDialog dialog(request(mode), nullptr);
    // Gathers what is out of place instead of failing inside the script, so one run names every
    // control and panel state that went wrong.
    std::vector<std::string> seen;
    guitest::ModalScript script({[&](HWND d) {
      SetDlgItemText(d, 1006, TEXT("notes")); // a name: OK takes taps
      // Both values are computed before the loop changes anything: the first flips the panel, the
      // second brings back the state it had. Saving starts with the panel up and so goes down,
      // then up; opening goes up, then down.
      for (bool up : {!panelUp(), panelUp()}) {
        SipShowIM(up ? SIPF_ON : SIPF_OFF);
        uihost::pump();
        SIPINFO sip{};
        sip.cbSize = sizeof sip;
        SipGetInfo(&sip);
        const RECT window = windowRect(d);
        if (str(window) != str(sip.rcVisibleDesktop)) seen.push_back("window " + str(window));
        for (int id : {1006, 1008, IDOK, IDCANCEL}) {
          const RECT r = windowRect(GetDlgItem(d, id));
          const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
          // Checks two things: the control ends above the panel, and its middle belongs to the
          // control itself, so nothing lies over it. WindowFromPoint passes over disabled windows,
          // which is why OK needs a name in the field.
          if (r.bottom > sip.rcVisibleDesktop.bottom || WindowFromPoint(middle) != GetDlgItem(d, id))
            seen.push_back(std::to_string(id) + (up ? " under the panel" : " with the panel down"));
        }
      }
      dialog.cancel();
    }, endIfOpen(dialog)});
    dialog.DoModal();
    EXPECT_EQ(std::vector<std::string>{}, seen) << "mode " << mode;
    SipShowIM(SIPF_OFF);
  }
}

// What OK refuses, with the box it shows; after each box the dialog is still up.
TEST_F(FileDialog, OkChecks) {
  struct Case {
    const char *name;
    int mode;
    BOOL multiple, askReplace;
    const char *typed;
    std::string caption;     // of the box; empty: no box
    std::string textStarts;  // its text
    UINT style;
  };
  // The beginning common to both versions of the text. The character list that follows differs:
  // with multiple selection it leaves out the quote, which then encloses names.
  const std::string invalid = "Please enter a file name which does not contain the following characters: ";
  const std::string notFound = "File not found.";
  // The extension is added before the disk is asked, so "gone" is reported as gone.txt. With one
  // name a quote is an invalid character, with several it is part of a name that is not found. "."
  // and ".." are refused like invalid characters, also inside a quoted list.
  const Case cases[] = {
      {"colon", 1, FALSE, FALSE, "a:b", "Invalid Characters", invalid + "\\/:*?<>|\"", MB_ICONEXCLAMATION | MB_OK},
      {"slash", 0, TRUE, FALSE, "x/y", "Invalid Characters", invalid + "\\/:*?<>|", MB_ICONEXCLAMATION | MB_OK},
      {"quote, one file", 1, FALSE, FALSE, "a\"b", "Invalid Characters", invalid, MB_ICONEXCLAMATION | MB_OK},
      {"quote, several files: a missing file", 0, TRUE, FALSE, "a\"b", "a\"b.txt", notFound,
       MB_ICONEXCLAMATION | MB_OK},
      {"missing file to open", 0, FALSE, FALSE, "gone", "gone.txt", notFound, MB_ICONEXCLAMATION | MB_OK},
      {"one of several missing", 0, TRUE, FALSE, "\"notes.txt\" \"lost.txt\"", "lost.txt", notFound,
       MB_ICONEXCLAMATION | MB_OK},
      {"replace refused", 1, FALSE, TRUE, "notes", "notes.txt", "This file already exists.",
       MB_ICONQUESTION | MB_YESNO},
      {"blanks only", 1, FALSE, FALSE, "   ", "", "", 0},
      {"dot", 1, FALSE, FALSE, ".", "Invalid Characters", invalid, MB_ICONEXCLAMATION | MB_OK},
      {"dot dot", 1, FALSE, FALSE, "..", "Invalid Characters", invalid, MB_ICONEXCLAMATION | MB_OK},
      {"quoted dot dot", 0, TRUE, FALSE, "\"notes.txt\" \"..\"", "Invalid Characters", invalid,
       MB_ICONEXCLAMATION | MB_OK},
  };
  for (const Case &c : cases) {
    CFileDialogRequest r = request(c.mode);
    r.m_bMultiple = c.multiple;
    r.m_bAskReplace = c.askReplace;
    NEB_CFileDialog dialog(r, nullptr);
    HWND dialogWindow = nullptr;
    std::string caption, text;
    UINT style = 0;
    bool boxOwnedByDialog = false, stillUp = false;
    guitest::ModalScript script(
        {[&](HWND d) {
           // Remembered so the second step can tell a box from the dialog.
           dialogWindow = d;
           type(d, c.typed);
           postTap(d, IDOK);
         },
         [&](HWND h) {
           // The row with blanks opens no box, so this step gets the dialog itself and has nothing
           // to close; OK was enabled there but did not end the dialog.
           if (h != dialogWindow) {
             NEB_CMessageBox *shown = box(h);
             ASSERT_NE(nullptr, shown) << c.name;
             caption = u8(shown->shownCaption());
             text = u8(shown->text());
             style = shown->style();
             // Either relation to the dialog is accepted, as a box may be tied to it as its owner
             // or as its parent.
             boxOwnedByDialog = GetWindow(h, GW_OWNER) == dialogWindow || GetParent(h) == dialogWindow;
             // The question is answered with No, so the dialog has to stay up after it as well.
             closeBoxWith(h, (c.style & MB_YESNO) ? IDNO : IDOK);
           }
         },
         [&](HWND) {
           stillUp = IsWindow(dialogWindow) && IsWindowVisible(dialogWindow);
           dialog.cancel();
         }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal()) << c.name;
    EXPECT_TRUE(stillUp) << c.name;
    EXPECT_EQ(c.caption, caption) << c.name;
    // Compares the beginning of the text, so a row may give the first words alone.
    EXPECT_EQ(0u, text.rfind(c.textStarts, 0)) << c.name << ": " << text;
    EXPECT_EQ(c.style, style) << c.name;
    if (!c.caption.empty()) {
      EXPECT_TRUE(boxOwnedByDialog) << c.name;
    }
    // Nothing is handed back after a refusal, not even notes.txt in the row where just lost.txt
    // was missing.
    EXPECT_EQ(0, dialog.getFileCount()) << c.name;
  }
}

// Yes to the question ends the dialog with the file.
TEST_F(FileDialog, ReplaceAccepted) {
  CFileDialogRequest r = request(1);
  r.m_bAskReplace = TRUE;
  NEB_CFileDialog dialog(r, nullptr);
  // No third step: after Yes the dialog has to end by itself, without another tap on OK.
  guitest::ModalScript script({[&](HWND d) {
                                 // Becomes notes.txt, which the fixture has created, so the
                                 // question is asked.
                                 type(d, "notes");
                                 postTap(d, IDOK);
                               },
                               [&](HWND h) { closeBoxWith(h, IDYES); }});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(std::vector<std::string>{path("notes.txt")}, chosen(dialog));
}

// Folders outside the documents folder are not shown when browsing is restricted, whatever the
// leading characters of their paths or the links that lead there.
TEST_F(FileDialog, RestrictedBrowsingStaysInTheDocumentsFolder) {
  // Its path begins with the whole path of the documents folder, so comparing the leading
  // characters alone would take it for a folder inside.
  fs::create_directories(docs.string() + "2");
  fs::create_directories(home.path() / "outside");
  std::ofstream(home.path() / "outside" / "secret.txt") << "x";
  // Lies inside by its own path but leads outside, whereas the second link leads to a folder
  // inside.
  fs::create_directory_symlink(home.path() / "outside", docs / "Out");
  fs::create_directory_symlink(docs / "Letters", docs / "Inside");
  // Starts outside the allowed folder, or in a folder that does not exist, fall back to the
  // documents folder. The link that stays inside is kept under its own path and not replaced by
  // its target.
  const struct {
    const char *name;
    std::string folder;
    std::string shown;
  } starts[] = {
      {"a sibling with the same leading characters", docs.string() + "2", docs.string()},
      {"a link leading out", (docs / "Out").string(), docs.string()},
      {"a link that stays inside", (docs / "Inside").string(), (docs / "Inside").string()},
      {"the parent", home.str(), docs.string()},
      {"a missing folder", (docs / "none").string(), docs.string()},
  };
  for (const auto &s : starts) {
    CFileDialogRequest r = request(0);
    r.m_strFolder = wide(s.folder);
    NEB_CFileDialog dialog(r, nullptr);
    std::string shown;
    guitest::ModalScript script({[&](HWND) {
      shown = u8(dialog.getFolderPath());
      // close() ends the dialog with NEB_FD_CLOSED, so the result also shows that it was this step
      // that ended it.
      dialog.close();
    }});
    EXPECT_EQ(NEB_FD_CLOSED, dialog.DoModal()) << s.name;
    EXPECT_EQ(s.shown, shown) << s.name;
  }
  // the link is listed, but opening it leads nowhere: a box, and the dialog stays
  NEB_CFileDialog dialog(request(0), nullptr);
  std::string caption, folder;
  guitest::ModalScript script({[&](HWND d) {
                                 tapItem(dialog, "Out");
                                 postTap(d, IDOK);
                               },
                               [&](HWND h) {
                                 // For a window that is not a message box the caption stays empty,
                                 // and the comparison at the end fails.
                                 if (NEB_CMessageBox *shown = box(h)) caption = u8(shown->shownCaption());
                                 closeBoxWith(h, IDOK);
                               },
                               [&](HWND) {
                                 folder = u8(dialog.getFolderPath());
                                 dialog.cancel();
                               }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ("Out", caption);
  EXPECT_EQ(docs.string(), folder);
}

// A folder that cannot be read is not entered: a box names it and the list stays as it was.
TEST_F(FileDialog, AnUnreadableFolderKeepsTheCurrentOne) {
  fs::create_directories(docs / "Locked");
  // Taking away the permissions does not keep root out, so the test makes the folder unreadable in
  // another way when it runs as root.
  const bool root = geteuid() == 0;
  if (!root) chmod((docs / "Locked").c_str(), 0);
  NEB_CFileDialog dialog(request(0), nullptr);
  std::string caption, folder;
  int items = 0, itemsAfter = 0;
  guitest::ModalScript script({[&](HWND d) {
                                 // Counted before the attempt, to compare with the list after the
                                 // box is closed.
                                 items = dialog.list().getItemCount();
                                 // The folder is selected while it still exists; for root it
                                 // disappears between this tap and OK.
                                 tapItem(dialog, "Locked");
                                 if (root) fs::remove(docs / "Locked"); // root reads any folder: gone instead
                                 postTap(d, IDOK);
                               },
                               [&](HWND h) {
                                 if (NEB_CMessageBox *shown = box(h)) caption = u8(shown->shownCaption());
                                 closeBoxWith(h, IDOK);
                               },
                               [&](HWND) {
                                 folder = u8(dialog.getFolderPath());
                                 itemsAfter = dialog.list().getItemCount();
                                 dialog.cancel();
                               }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  // Gives the permissions back so that the temporary tree can be cleaned up. As root the folder is
  // already gone, and the call simply fails.
  chmod((docs / "Locked").c_str(), 0700);
  EXPECT_EQ("Locked", caption);
  EXPECT_EQ(docs.string(), folder);
  EXPECT_EQ(items, itemsAfter);
}

// Hidden files are not listed, but a typed hidden name is a name like any other; a name that
// is not UTF-8 on disk is listed with U+FFFD and cannot be chosen, nor can one that holds a
// character a chosen name may not hold.
TEST_F(FileDialog, HiddenAndUndecodableNames) {
  // The byte 0xFF does not occur in UTF-8, so this name cannot be converted to a CString and back
  // without loss.
  std::ofstream(docs / "bad\xff.txt") << "x";
  std::ofstream(docs / "say \"hi\".txt") << "x";
  // With "*.*" there is no default extension, so the typed .profile below comes back without an
  // addition.
  CFileDialogRequest r = request(1, "All Files (*.*)|*.*|");
  NEB_CFileDialog dialog(r, nullptr);
  std::vector<std::string> listed;
  UINT badState = 0, quotedState = 0;
  int selectedAfterTap = -1;
  guitest::ModalScript script({[&](HWND d) {
    for (int i = 0; i < dialog.list().getItemCount(); ++i) listed.push_back(u8(dialog.list().getItemText(i)));
    // The three bytes are U+FFFD in UTF-8, the character listed in place of the undecodable byte.
    const int bad = item(dialog, "bad\xef\xbf\xbd");
    // 0xFFFF cannot result from a state masked with 0xFF, so a missing item is not mistaken for
    // any state.
    badState = bad >= 0 ? dialog.list().getItemState(bad, 0xFF) : 0xFFFF;
    quotedState = dialog.list().getItemState(item(dialog, "say \"hi\""), 0xFF);
    if (bad >= 0) {
      const POINT p = itemPoint(dialog, bad);
      uitest::Input::click(p.x, p.y);
    }
    selectedAfterTap = dialog.list().getSelectedCount();
    type(d, ".profile");
    tapControl(d, IDOK);
  }, endIfOpen(dialog)});
  EXPECT_EQ(IDOK, dialog.DoModal());
  // Folders come first, then the files, each group by name and the files without their extensions.
  // The fixture's .hidden is absent.
  EXPECT_EQ((std::vector<std::string>{"Letters", "Photos", "bad\xef\xbf\xbd", "notes", "picture", "report",
                                      "say \"hi\"", "summary"}),
            listed);
  EXPECT_EQ(UINT(NEB_LCIS_DISABLED), badState);
  EXPECT_EQ(UINT(NEB_LCIS_DISABLED), quotedState) << "a quote would split a list of names";
  EXPECT_EQ(0, selectedAfterTap);
  EXPECT_EQ(std::vector<std::string>{path(".profile")}, chosen(dialog));
}

// The two ways to end without a file give different results, NEB_FD_CLOSED and IDCANCEL, so a
// caller can tell them apart.
TEST_F(FileDialog, CloseCancelAndTheGetters) {
  {
    NEB_CFileDialog dialog(request(0), nullptr);
    guitest::ModalScript script({[&](HWND) { dialog.close(); }});
    EXPECT_EQ(NEB_FD_CLOSED, dialog.DoModal());
  }
  {
    NEB_CFileDialog dialog(request(0), nullptr);
    guitest::ModalScript script({[&](HWND) { dialog.cancel(); }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(0, dialog.getFileCount());
  }
  // Two dots show where a name is split: at the last one, giving the title archive.tar and the
  // extension gz.
  std::ofstream(docs / "archive.tar.gz") << "x";
  NEB_CFileDialog dialog(request(0, "All|*.*|"), nullptr);
  guitest::ModalScript script({[&](HWND d) {
    tapItem(dialog, "archive.tar");
    tapControl(d, IDOK);
  }, endIfOpen(dialog)});
  // ASSERT, because the getters below need a chosen file.
  ASSERT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(path("archive.tar.gz"), u8(dialog.getPathName(0)));
  EXPECT_EQ("archive.tar.gz", u8(dialog.getFileName(0)));
  EXPECT_EQ("archive.tar", u8(dialog.getFileTitle(0)));
  EXPECT_EQ("gz", u8(dialog.getFileExt(0)));
  EXPECT_EQ(docs.string(), u8(dialog.getFolderPath()));
  // One file was chosen, so 0 is the one valid index. 1 is just past the end, 5 far past it and -1
  // before the start; each getter answers with an empty string.
  for (int past : {1, 5, -1}) {
    EXPECT_EQ("", u8(dialog.getPathName(past)));
    EXPECT_EQ("", u8(dialog.getFileName(past)));
    EXPECT_EQ("", u8(dialog.getFileTitle(past)));
    EXPECT_EQ("", u8(dialog.getFileExt(past)));
  }
}

// A name whose extension is empty is shown and handed back whole, never as another name.
TEST_F(FileDialog, ANameEndingInADot) {
  // Cutting at the last dot as for other names would leave "draft", which would be a different
  // file.
  std::ofstream(docs / "draft.") << "x";
  NEB_CFileDialog dialog(request(0, "All|*.*|"), nullptr);
  std::string shown;
  guitest::ModalScript script({[&](HWND d) {
                                 tapItem(dialog, "draft.");
                                 shown = name(d);
                                 tapControl(d, IDOK);
                               },
                               endIfOpen(dialog)});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ("draft.", shown);
  EXPECT_EQ(std::vector<std::string>{path("draft.")}, chosen(dialog));
}

// A request's file name starts the name field without its extension, which becomes the
// default; OK is ready at once.
TEST_F(FileDialog, TheRequestsFileName) {
  // The filter offers .txt alone, so getting support.log back shows that the extension of the
  // requested name takes precedence over the filter's.
  CFileDialogRequest r = request(1, "Text Files (*.txt)|*.txt||");
  r.m_strFileName = TEXT("support.log");
  NEB_CFileDialog dialog(r, nullptr);
  std::string shown;
  bool okEnabled = false;
  guitest::ModalScript script({[&](HWND d) {
    shown = name(d);
    okEnabled = IsWindowEnabled(GetDlgItem(d, IDOK));
    // The name field has the focus at once, so the user can type over the suggestion.
    EXPECT_EQ(GetDlgItem(d, 1006), GetFocus());
    tapControl(d, IDOK);
  }, endIfOpen(dialog)});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ("support", shown);
  EXPECT_TRUE(okEnabled);
  EXPECT_EQ(std::vector<std::string>{path("support.log")}, chosen(dialog));
}

// At 240 x 320 the dialog fills the screen above the task bar; its rows sit where the layout
// puts them around a list that takes the rest.
TEST_F(FileDialog, LayoutAt240By320) {
  // The request does not ask for browsing anywhere, which is why the root button is expected to be
  // disabled.
  NEB_CFileDialog dialog(request(0), nullptr);
  RECT client{}, window{}, lookIn{}, up{}, rootButton{}, list{}, edit{}, ok{}, types{}, cancel{};
  bool rootEnabled = true;
  guitest::ModalScript script({[&](HWND d) {
    GetClientRect(d, &client);
    window = windowRect(d);
    // Relative to the client area, as the layout is computed there, whereas the window's own
    // rectangle is compared with the screen.
    lookIn = placed(d, 1001);
    up = placed(d, 1002);
    rootButton = placed(d, 1003);
    rootEnabled = IsWindowEnabled(GetDlgItem(d, 1003));
    list = placed(d, 1004);
    edit = placed(d, 1006);
    ok = placed(d, IDOK);
    types = placed(d, 1008);
    cancel = placed(d, IDCANCEL);
    dialog.cancel();
  }, endIfOpen(dialog)});
  dialog.DoModal();
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  SipGetInfo(&sip);
  EXPECT_EQ(str(sip.rcVisibleDesktop), str(window)) << "sized to the screen less the task bar and the bottom row";
  RECT rc = client;
  // The layout keeps a margin of 5 pixels on each side; the distances below are measured from this
  // inner rectangle.
  InflateRect(&rc, -5, -5);
  // the widest OK or Cancel caption in the dialog's font, markers not counted
  LOGFONT lf{};
  // The stock font serves as a base for the remaining fields; height and face name are then
  // replaced.
  GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  lf.lfHeight = 13;
  const CString tahoma = TEXT("Tahoma");
  // Runs one step past the last letter to write the terminating zero, without which the face name
  // would end in leftovers of the stock font's name.
  for (int i = 0; i <= tahoma.GetLength(); ++i) lf.lfFaceName[i] = i < tahoma.GetLength() ? tahoma.GetAt(i) : 0;
  HFONT font = CreateFontIndirect(&lf);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  LONG widest = 0;
  // "Save" is measured as well although this dialog opens files, since the buttons are as wide as
  // the widest of the three captions needs.
  for (const char *caption : {"Open", "Save", "Cancel"}) {
    SIZE size{};
    const CString text = wide(caption);
    GetTextExtentPoint32(dc, text, text.GetLength(), &size);
    widest = std::max(widest, size.cx);
  }
  // A font must not be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);

  EXPECT_EQ(rc.top, lookIn.top);
  EXPECT_EQ(18, lookIn.bottom - lookIn.top) << "the folder row";
  // The 50 pixels hold two buttons of 20 and a gap of 5 before each: 5 + 20 + 5 + 20.
  EXPECT_EQ(rc.right - 50, lookIn.right);
  EXPECT_EQ(rc.right - 45, up.left);
  EXPECT_EQ(20, up.right - up.left);
  EXPECT_EQ(rc.right - 20, rootButton.left);
  EXPECT_FALSE(rootEnabled);
  // The top is the folder row of 18 plus a gap of 5, so 23. The bottom leaves room for two rows of
  // 18 with a gap above each: 5 + 18 + 5 + 18 = 46.
  EXPECT_EQ(str(RECT{rc.left, rc.top + 23, rc.right, rc.bottom - 46}), cetest::str(list));
  // The text plus 20 pixels of padding; both buttons get the same width.
  EXPECT_EQ(widest + 20, ok.right - ok.left);
  EXPECT_EQ(widest + 20, cancel.right - cancel.left);
  EXPECT_EQ(rc.right, ok.right);
  // Two rows of 18 and the gap of 5 between them make 41.
  EXPECT_EQ(rc.bottom - 41, ok.top);
  EXPECT_EQ(rc.bottom - 18, cancel.top);
  EXPECT_EQ(rc.bottom, cancel.bottom);
  EXPECT_EQ(ok.left - 5, edit.right);
  EXPECT_EQ(cancel.left - 5, types.right);
  // The name field and the type box start in the same column, whatever the widths of the labels
  // before them.
  EXPECT_EQ(edit.left, types.left);
}

// The drop-down under the Look-in button: the chain of folders from the documents folder down
// to the current one, chosen by a tap or the action key; it goes when it loses the focus.
TEST_F(FileDialog, TheFolderDropDown) {
  // Two levels below the documents folder, so the chain has three entries and the current folder
  // is not the first.
  fs::create_directories(docs / "Letters" / "Old");
  CFileDialogRequest r = request(0);
  r.m_strFolder = wide((docs / "Letters" / "Old").string());
  NEB_CFileDialog dialog(r, nullptr);
  RECT button{}, shown{}, client{};
  std::vector<std::string> chain;
  std::string current, afterTap, afterKey;
  bool latched = false, closedAfterTap = false, unlatchedAfterTap = false, closedOnFocus = false;
  guitest::ModalScript script({[&](HWND d) {
    tapControl(d, 1001);
    NEB_CMultiCtrl *dropDown = dialog.dropDown();
    ASSERT_NE(nullptr, dropDown);
    // The button stays pressed in while its drop-down is open, and is released when the drop-down
    // closes.
    latched = static_cast<NEB_CButton *>(CWnd::FromHandlePermanent(GetDlgItem(d, 1001)))->isLatched();
    button = windowRect(GetDlgItem(d, 1001));
    shown = windowRect(dropDown->m_hWnd);
    GetClientRect(d, &client);
    // Converted to screen coordinates, since the rectangles it is compared with are the screen
    // positions of windows.
    MapWindowPoints(d, nullptr, reinterpret_cast<POINT *>(&client), 2);
    for (int h = dropDown->getNextItem(NEB_MCI_FIRST, 0); h; h = dropDown->getNextWithState(h, 0)) {
      NEB_MCItemInfo info;
      info.mask = NEB_MCIF_KEYTEXT;
      dropDown->getItem(h, info);
      chain.push_back(u8(info.keyText));
      // The current folder is the item marked as selected; it should be the last of the chain.
      if (dropDown->item(h)->state & NEB_MCIS_SELECTED) current = u8(info.keyText);
    }
    // The pointer fetched above must not be used after this tap, as the drop-down closes; the
    // later parts ask the dialog for it again.
    tapFolder(*dropDown, docs.string());
    afterTap = u8(dialog.getFolderPath());
    closedAfterTap = dialog.dropDown() == nullptr;
    unlatchedAfterTap = !static_cast<NEB_CButton *>(CWnd::FromHandlePermanent(GetDlgItem(d, 1001)))->isLatched();

    // Goes back into Letters, so the chain is Documents, then Letters. One key up from the current
    // folder reaches Documents, and the action key chooses it.
    tapItem(dialog, "Letters");
    tapControl(d, IDOK);
    tapControl(d, 1001);
    ASSERT_NE(nullptr, dialog.dropDown());
    uitest::Input::key(VK_UP);
    uitest::Input::key(134);
    afterKey = u8(dialog.getFolderPath());

    tapControl(d, 1001);
    ASSERT_NE(nullptr, dialog.dropDown());
    // Moving the focus to the name field has to close the drop-down without choosing a folder.
    SetFocus(GetDlgItem(d, 1006));
    uihost::pump();
    closedOnFocus = dialog.dropDown() == nullptr;
    dialog.cancel();
  }, endIfOpen(dialog)});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_TRUE(latched);
  EXPECT_EQ((std::vector<std::string>{docs.string(), (docs / "Letters").string(), (docs / "Letters" / "Old").string()}),
            chain);
  EXPECT_EQ((docs / "Letters" / "Old").string(), current);
  EXPECT_EQ(button.left, shown.left);
  EXPECT_EQ(button.bottom, shown.top);
  // At least as wide as the button it hangs from, and inside the dialog on the right and at the
  // bottom.
  EXPECT_GE(shown.right, button.right);
  EXPECT_LE(shown.right, client.right);
  EXPECT_LE(shown.bottom, client.bottom);
  EXPECT_EQ(docs.string(), afterTap);
  EXPECT_TRUE(closedAfterTap);
  EXPECT_TRUE(unlatchedAfterTap);
  EXPECT_EQ(docs.string(), afterKey) << "the action key chose the folder above";
  EXPECT_TRUE(closedOnFocus);
}

// A folder name wider than the dialog: the drop-down ends at the dialog's right edge.
TEST_F(FileDialog, TheDropDownStaysInsideTheDialog) {
  // The name is long enough that the width needed for its text cannot fit, so the limit decides
  // the width.
  const fs::path deep = docs / "A folder whose name is far wider than any handheld screen could show";
  fs::create_directories(deep);
  CFileDialogRequest r = request(0);
  r.m_strFolder = wide(deep.string());
  NEB_CFileDialog dialog(r, nullptr);
  RECT shown{}, client{};
  guitest::ModalScript script({[&](HWND d) {
    tapControl(d, 1001);
    ASSERT_NE(nullptr, dialog.dropDown());
    shown = windowRect(dialog.dropDown()->m_hWnd);
    GetClientRect(d, &client);
    MapWindowPoints(d, nullptr, reinterpret_cast<POINT *>(&client), 2);
    dialog.cancel();
  }, endIfOpen(dialog)});
  dialog.DoModal();
  // Equal and not merely smaller: the drop-down uses the full width up to the dialog's edge.
  EXPECT_EQ(client.right, shown.right);
}

// A double tap on a file chooses it; on a folder it opens it.
TEST_F(FileDialog, DoubleTaps) {
  NEB_CFileDialog dialog(request(0), nullptr);
  std::string folder;
  guitest::ModalScript script({[&](HWND) {
                                 tapItem(dialog, "Letters");
                                 // Worked out before the second tap, because opening the folder
                                 // replaces the items. The click follows without moving the clock,
                                 // so it forms a double tap with the first, while tapItem's pause
                                 // keeps the taps on "old" separate from these.
                                 const POINT p = itemPoint(dialog, item(dialog, "Letters"));
                                 uitest::Input::click(p.x, p.y);
                                 folder = u8(dialog.getFolderPath());
                                 tapItem(dialog, "old");
                                 const POINT q = itemPoint(dialog, item(dialog, "old"));
                                 uitest::Input::click(q.x, q.y);
                               },
                               endIfOpen(dialog)});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(path("Letters"), folder);
  EXPECT_EQ(std::vector<std::string>{path("Letters/old.txt")}, chosen(dialog));
}

// The up button's icon is the folder's with an arrow, drawn where a Pocket PC draws it.
TEST_F(FileDialog, TheUpIconsArrow) {
  // Where the arrow is drawn depends on the platform, so the test first makes sure that the device
  // reports itself as a Pocket PC.
  TCHAR platform[32] = {};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof platform, platform, 0));
  EXPECT_EQ("PocketPC", win32::toUtf8(platform));
  NEB_CFileDialog dialog(request(0), nullptr);
  std::vector<std::string> rows;
  guitest::ModalScript script({[&](HWND) {
    ICONINFO info{};
    // GetIconInfo creates copies of the icon's two bitmaps that belong to the caller, hence the
    // two DeleteObject calls below.
    ASSERT_TRUE(GetIconInfo(dialog.upIcon(), &info));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    // the arrow's rows, from y 7: black where the arrow is, '.' elsewhere
    for (int y = 7; y < 12; ++y) {
      std::string row;
      // Nine columns, x from 3 to 11, for each of the five rows, y from 7 to 11; they match the
      // strings compared at the end.
      for (int x = 3; x < 12; ++x) row += GetPixel(dc, x, y) == RGB(0, 0, 0) ? '#' : '.';
      rows.push_back(row);
    }
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    dialog.cancel();
  }, endIfOpen(dialog)});
  dialog.DoModal();
  EXPECT_EQ((std::vector<std::string>{"...#.....", "..###....", ".#####...", "...#.....", "...#####."}), rows);
}

// Compares three screens with stored images: opening with a selected file, saving with the input
// panel up, and the folder drop-down. Each picture is taken inside the script, while the dialog is
// on the screen, and compared after the dialog has ended.
TEST_F(FileDialog, Goldens) {
  {
    NEB_CFileDialog dialog(request(0), nullptr);
    uihost::Image shot;
    guitest::ModalScript script({[&](HWND) {
      tapItem(dialog, "notes");
      // Lets the pending painting finish, so the picture shows the selection.
      uihost::pump();
      shot = uihost::captureScreen();
      dialog.cancel();
    }});
    dialog.DoModal();
    uitest::expectGolden(shot, "filedialog_open", true);
  }
  {
    CFileDialogRequest r = request(1);
    // Fills the name field, so the picture shows a suggested name instead of an empty field.
    r.m_strFileName = TEXT("report.txt");
    NEB_CFileDialog dialog(r, nullptr);
    uihost::Image shot;
    guitest::ModalScript script({[&](HWND) {
      uihost::pump();
      shot = uihost::captureScreen();
      dialog.cancel();
    }});
    dialog.DoModal();
    uitest::expectGolden(shot, "filedialog_save_panel", true);
  }
  CFileDialogRequest r = request(0);
  r.m_strFolder = wide((docs / "Letters").string());
  NEB_CFileDialog dialog(r, nullptr);
  uihost::Image shot;
  guitest::ModalScript script({[&](HWND d) {
    tapControl(d, 1001);
    uihost::pump();
    shot = uihost::captureScreen();
    dialog.cancel();
  }, endIfOpen(dialog)});
  dialog.DoModal();
  uitest::expectGolden(shot, "filedialog_dropdown", true);
}

TEST(FileFilter, Parsing) {
  // Entries are pairs of description and patterns, each part ended by a bar. Blanks stay in
  // descriptions but are trimmed around patterns, and a semicolon separates patterns only. A last
  // pair without its closing bar is dropped, so "One|*.a|Two|*.b" gives just One. "Empty||" is an
  // entry without extensions, and "*.*" becomes "*".
  const struct {
    const char *filter;
    std::vector<std::string> descriptions;
    std::vector<std::vector<std::string>> extensions;
  } cases[] = {
      {"Text Files (*.txt)|*.txt||", {"Text Files (*.txt)"}, {{"txt"}}},
      {" Spaced  name |  *.a ; *.b  |", {" Spaced  name "}, {{"a", "b"}}},
      {"A;B (*.a)|*.a|", {"A;B (*.a)"}, {{"a"}}},
      {"One|*.a|Two|*.b", {"One"}, {{"a"}}},
      {"One|*.a|Two", {"One"}, {{"a"}}},
      {"All|*.*|Logs|*.log;*.txt|", {"All", "Logs"}, {{"*"}, {"log", "txt"}}},
      {"Empty||", {"Empty"}, {{}}},
      {"", {}, {}},
  };
  for (const auto &c : cases) {
    CEFileFilter filter;
    filter.parse(wide(c.filter));
    std::vector<std::string> descriptions;
    std::vector<std::vector<std::string>> extensions;
    for (int i = 0; i < filter.count(); ++i) {
      descriptions.push_back(u8(filter.entry(i).description));
      // Added before the extensions are read, so an entry that has none still shows up as an empty
      // list and the two results stay aligned.
      extensions.emplace_back();
      for (const CString &e : filter.entry(i).extensions) extensions.back().push_back(u8(e));
    }
    EXPECT_EQ(c.descriptions, descriptions) << c.filter;
    EXPECT_EQ(c.extensions, extensions) << c.filter;
  }
}

TEST(FileFilter, Matching) {
  CEFileFilter filter;
  filter.parse(TEXT("All|*.*|Text|*.txt;*.LOG|"));
  // Upper and lower case do not matter on either side: a.TXT passes *.txt and a.log passes *.LOG.
  // A name without extension passes "*.*" but not the text entry. The indexes -1 and 2 name no
  // entry, and then every file passes, as in a dialog whose type box has no selection.
  const struct {
    int entry;
    const char *name;
    bool passes;
  } cases[] = {{0, "a.png", true},  {0, "noext", true},     {1, "a.TXT", true},    {1, "a.log", true},
               {1, "a.png", false}, {1, "noext", false},    {-1, "a.png", true},   {2, "a.png", true}};
  for (const auto &c : cases) EXPECT_EQ(c.passes, filter.passes(c.entry, wide(c.name))) << c.entry << c.name;
  EXPECT_EQ("", u8(filter.defaultExtension(0))) << "\"*\" gives none";
  // The entry lists two extensions; the first one, txt, is the default.
  EXPECT_EQ("txt", u8(filter.defaultExtension(1)));
}

} // namespace
