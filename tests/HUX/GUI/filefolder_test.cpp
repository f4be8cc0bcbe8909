// NEB_CFileFolder, driven from inside its modal loop over a temporary tree: folders and files
// chosen together, the Open button, names typed as a user types them, and Cancel after a double
// click.
#include "GuiTest.h"
#include "NEB_CFileFolder.h"
#include "TempDir.h"
#include "commctrl.h"
#include "commdlg.h"

#include <filesystem>
#include <fstream>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

// Each test runs against its own small tree: folders Alpha and Beta, a file notes.txt beside them
// and inside.txt in Alpha. The static helpers need only the dialog's frame handle, which each
// script step receives, so they work while DoModal is still running. chosen() needs the chooser
// itself and is called once DoModal has returned.
class FileFolder : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    fs::create_directories(dir.path() / "Alpha");
    fs::create_directories(dir.path() / "Beta");
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before any dialog lists the folder.
    std::ofstream(dir.path() / "notes.txt") << "x";
    std::ofstream(dir.path() / "Alpha" / "inside.txt") << "y";
  }
  // GetDlgItem looks only among direct children, so the list view, child 1 of the lst2 control,
  // has to be reached through lst2 in a second lookup.
  static HWND list(HWND frame) { return GetDlgItem(GetDlgItem(frame, lst2), 1); }
  // Gives the index of the item whose whole label equals name. The start index -1 searches from
  // the first item, and the result is -1 when no label matches.
  static int itemOf(HWND frame, const char *name) {
    LVFINDINFO find{};
    find.flags = LVFI_STRING;
    find.psz = name;
    return int(SendMessage(list(frame), LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
  }
  // Replaces the selection rather than adding to it; an empty list of names just clears it. The
  // names must be showing in the current folder, because itemOf gives -1 for an unknown name and
  // LVM_SETITEMSTATE takes -1 as every item.
  static void select(HWND frame, std::vector<const char *> names) {
    LVITEM none{};
    none.stateMask = LVIS_SELECTED;
    // Index -1 addresses all items at once. With the mask set and the state left at zero, this
    // removes the selected bit and leaves the other state bits alone.
    SendMessage(list(frame), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
    for (const char *name : names) {
      LVITEM item{};
      item.stateMask = item.state = LVIS_SELECTED;
      SendMessage(list(frame), LVM_SETITEMSTATE, WPARAM(itemOf(frame, name)), reinterpret_cast<LPARAM>(&item));
    }
  }
  static std::string folderOf(HWND frame) {
    // Zeroed so that a request which writes nothing yields an empty string. The message counts
    // characters, which for a char buffer equals sizeof.
    char buf[4096] = {};
    SendMessage(frame, CDM_GETFOLDERPATH, sizeof buf, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  static bool openEnabled(HWND frame) { return IsWindowEnabled(GetDlgItem(frame, NEB_FILEFOLDER_OPEN_ID)) != 0; }
  // Reads the result through both interfaces, the array and the POSITION walk, and expects the
  // same paths in the same order before handing them to the test.
  std::vector<std::string> chosen(NEB_CFileFolder &chooser) {
    CStringArray files;
    chooser.getSelectedFiles(files);
    std::vector<std::string> out;
    for (int i = 0; i < files.GetSize(); ++i) out.push_back(files[i].GetString());
    std::vector<std::string> iterated;
    // The loop has no step of its own: getNextPath moves p on, and a null position ends it. With
    // nothing chosen, p starts null and the body never runs.
    for (POSITION p = chooser.getFirstPosition(); p;) iterated.push_back(chooser.getNextPath(p).GetString());
    EXPECT_EQ(out, iterated);
    return out;
  }
  std::string path(const char *name) { return (dir.path() / name).string(); }
  testsupport::TempDir dir;
};

// With two folders selected, Open is disabled because there is no single folder to enter, while
// the OK button, labelled Add, returns both. The selection is made in one step and the button read
// in the next, which gives the dialog a turn to react in between.
TEST_F(FileFolder, TwoFoldersAreAddedTogether) {
  NEB_CFileFolder chooser;
  chooser.setInitialFolder(dir.path().c_str());
  chooser.setTitle("Send Files");
  // Starts at the opposite of the expected value, as openLeft does with -1, so a step that never
  // ran fails the test instead of passing unnoticed.
  bool openWhileTwo = true;
  std::string okText, title;
  int openLeft = -1;
  ModalScript script({[&](HWND frame) {
                        char text[64] = {};
                        GetDlgItemText(frame, IDOK, text, 64);
                        okText = text;
                        GetWindowText(frame, text, 64);
                        title = text;
                        RECT r{};
                        GetWindowRect(GetDlgItem(frame, NEB_FILEFOLDER_OPEN_ID), &r);
                        // Converts from screen to frame client coordinates, the system in which
                        // the left edge of 5 is expected. The count is 2 because a RECT is handled
                        // as two points.
                        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&r), 2);
                        openLeft = r.left;
                        select(frame, {"Alpha", "Beta"});
                      },
                      [&](HWND frame) {
                        openWhileTwo = openEnabled(frame);
                        pressButton(frame, IDOK);
                      }});
  // Blocks until a step closes the dialog, so the script has to exist beforehand and the captured
  // values are complete only afterwards.
  EXPECT_EQ(chooser.DoModal(), IDOK);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(okText, "Add");
  EXPECT_EQ(title, "Send Files");
  EXPECT_EQ(openLeft, 5);
  EXPECT_FALSE(openWhileTwo);
  EXPECT_EQ(chosen(chooser), (std::vector<std::string>{path("Alpha"), path("Beta")}));
  // The folder path is expected with a trailing slash, which the temporary directory's own path
  // lacks.
  EXPECT_STREQ(chooser.getFolderPath(), (dir.path().string() + "/").c_str());
}

// Open enters a lone folder and also the folder in a mix of one folder and one file. Neither use
// closes the dialog or chooses anything, so the final Cancel must leave the result empty.
TEST_F(FileFolder, OpenEntersTheOneSelectedFolder) {
  NEB_CFileFolder chooser;
  chooser.setInitialFolder(dir.path().c_str());
  bool openWithOne = false, openWithFolderAndFile = false;
  std::string folderAfter, nameAfter, folderAfterMixed;
  ModalScript script({[&](HWND frame) { select(frame, {"Alpha"}); },
                      [&](HWND frame) {
                        openWithOne = openEnabled(frame);
                        pressButton(frame, NEB_FILEFOLDER_OPEN_ID);
                      },
                      [&](HWND frame) {
                        folderAfter = folderOf(frame);
                        // Prefilled so that an untouched buffer cannot pass for the empty name box
                        // that is expected after entering a folder.
                        char name[256] = "?";
                        GetDlgItemText(frame, edt1, name, 256);
                        nameAfter = name;
                        // Goes back to the starting folder, since Beta and notes.txt are not in
                        // Alpha and the next step could not find them there.
                        pressButton(frame, ID_UPFOLDER);
                      },
                      [&](HWND frame) { select(frame, {"Beta", "notes.txt"}); },
                      [&](HWND frame) {
                        openWithFolderAndFile = openEnabled(frame);
                        pressButton(frame, NEB_FILEFOLDER_OPEN_ID);
                      },
                      [&](HWND frame) {
                        folderAfterMixed = folderOf(frame);
                        pressButton(frame, IDCANCEL);
                      }});
  EXPECT_EQ(chooser.DoModal(), IDCANCEL);
  EXPECT_TRUE(openWithOne);
  EXPECT_EQ(folderAfter, path("Alpha"));
  EXPECT_EQ(nameAfter, "");
  EXPECT_TRUE(openWithFolderAndFile);
  EXPECT_EQ(folderAfterMixed, path("Beta")); // the folder is entered, the file left alone
  EXPECT_TRUE(chosen(chooser).empty());
}

// What the user typed is what is added, whatever the list shows selected; a folder typed is
// entered, a name that is not there is refused with the dialog staying open.
TEST_F(FileFolder, TypedNamesAreTakenAsTheUserMeantThem) {
  // The space in the file name matters: typed without quotes, "reports/budget 2027.bin" must be
  // taken as one path, while the quoted case must split into two.
  fs::create_directories(dir.path() / "reports");
  std::ofstream(dir.path() / "reports" / "budget 2027.bin") << "z";
  const std::string inside = path("Alpha/inside.txt");
  // An empty added list picks the second group of checks below. There, an empty box means a folder
  // was entered, and a filled one means the name was refused.
  struct Case {
    const char *what;
    // Selected before typing; these names must not turn up in the result unless they were typed
    // too.
    std::vector<const char *> selected;
    std::string typed;
    std::vector<std::string> added; // empty: the dialog stays open
    std::string folderAfter;        // the folder shown once the name was handled
    std::string box;                // a message box's text, when one is shown
  } cases[] = {
      {"a plain name", {}, "notes.txt", {path("notes.txt")}, "", ""},
      {"a relative path with a folder selected", {"reports"}, "reports/budget 2027.bin",
       {path("reports/budget 2027.bin")}, "", ""},
      {"a full path with a file selected", {"notes.txt"}, inside, {inside}, "", ""},
      {"names in quotes", {"Beta"}, "\"notes.txt\" \"reports/budget 2027.bin\"",
       {path("notes.txt"), path("reports/budget 2027.bin")}, "", ""},
      {"a folder's name", {"notes.txt"}, "reports", {}, path("reports"), ""},
      {"a name that is not there", {"reports"}, "missing.bin", {}, dir.path().string(),
       "missing.bin\nFile not found.\nCheck the file name and try again."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> boxes;
    // Records the text and answers OK at once, so a message box cannot hold up the script.
    win32::setMessageBoxHook([&](const std::string &, const std::string &text, UINT) {
      boxes.push_back(text);
      return IDOK;
    });
    // The two MUSTEXIST flags ask for missing names to be refused, and ALLOWMULTISELECT is needed
    // for the case with two quoted names.
    NEB_CFileFolder chooser(nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                                                  OFN_HIDEREADONLY);
    chooser.setInitialFolder(dir.path().c_str());
    std::string folderAfter, boxAfter = "?";
    ModalScript script({[&](HWND frame) { select(frame, c.selected); },
                        [&](HWND frame) {
                          // Done a step after the selection, so the typed text is the last thing
                          // put in the box before OK is pressed.
                          SetDlgItemText(frame, edt1, c.typed.c_str());
                          pressButton(frame, IDOK);
                        },
                        [&](HWND frame) {
                          // Reached only when OK left the dialog open, which is why
                          // script.finished() is checked only for the cases that add nothing.
                          folderAfter = folderOf(frame);
                          char name[256] = "?";
                          GetDlgItemText(frame, edt1, name, 256);
                          boxAfter = name;
                          pressButton(frame, IDCANCEL);
                        }});
    const INT_PTR result = chooser.DoModal();
    // The hook holds a reference to boxes, which ends with this pass of the loop, so it must be
    // removed first.
    win32::setMessageBoxHook(nullptr);
    EXPECT_EQ(chosen(chooser), c.added);
    if (!c.added.empty()) {
      EXPECT_EQ(result, IDOK);
      // The folder follows the first added file, not the starting folder: "reports/budget
      // 2027.bin" gives the reports folder, while the quoted pair, starting with notes.txt, gives
      // the temporary directory.
      EXPECT_STREQ(chooser.getFolderPath(), (fs::path(c.added[0]).parent_path().string() + "/").c_str());
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(folderAfter, c.folderAfter);
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(boxAfter, ""); // the folder entered, its name gone from the box
    } else {
      EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    }
  }
}

// With only a file selected, Open has no folder to enter and acts like Add: the dialog closes with
// IDOK and the file is the result.
TEST_F(FileFolder, OpenWithFilesSelectedAddsThem) {
  NEB_CFileFolder chooser(nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY);
  chooser.setInitialFolder(dir.path().c_str());
  bool openWithFile = false, openWithNothing = true;
  // A file is selected first so that clearing the selection is a real change, and the disabled
  // button then shows that Open is switched off again.
  ModalScript script({[&](HWND frame) { select(frame, {"notes.txt"}); },
                      [&](HWND frame) { select(frame, {}); },
                      [&](HWND frame) {
                        openWithNothing = openEnabled(frame);
                        select(frame, {"notes.txt"});
                      },
                      [&](HWND frame) {
                        openWithFile = openEnabled(frame);
                        pressButton(frame, NEB_FILEFOLDER_OPEN_ID);
                      }});
  EXPECT_EQ(chooser.DoModal(), IDOK);
  EXPECT_FALSE(openWithNothing);
  EXPECT_TRUE(openWithFile);
  EXPECT_EQ(chosen(chooser), std::vector<std::string>{path("notes.txt")});
}

// A double click that enters a folder must not leave an accepted result behind: the later Cancel
// still has to return IDCANCEL with no files.
TEST_F(FileFolder, CancelAfterADoubleClickGivesCancel) {
  NEB_CFileFolder chooser;
  chooser.setInitialFolder(dir.path().c_str());
  std::string folderAfter;
  ModalScript script({[&](HWND frame) {
                        RECT r{};
                        // LVM_GETITEMRECT reads the wanted part of the item from left before
                        // overwriting the structure with that part's rectangle.
                        r.left = LVIR_LABEL;
                        SendMessage(list(frame), LVM_GETITEMRECT, WPARAM(itemOf(frame, "Alpha")),
                                    reinterpret_cast<LPARAM>(&r));
                        // Five pixels into the label at mid height: a top of 20 and a bottom of 36
                        // would give 28. The click needs screen coordinates, while the message
                        // below takes the same point in the list's client coordinates.
                        const POINT p = screenPoint(list(frame), r.left + 5, (r.top + r.bottom) / 2);
                        uitest::Input::click(p.x, p.y); // selects the folder
                        SendMessage(list(frame), WM_LBUTTONDBLCLK, MK_LBUTTON,
                                    MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2));
                      },
                      [&](HWND frame) {
                        folderAfter = folderOf(frame);
                        pressButton(frame, IDCANCEL);
                      }});
  EXPECT_EQ(chooser.DoModal(), IDCANCEL);
  EXPECT_EQ(folderAfter, path("Alpha")); // the double click entered the folder
  EXPECT_TRUE(chosen(chooser).empty());
}

} // namespace
