// The open and save dialogs, driven from inside their modal loop: filters, the default
// extension, the overwrite question, multiple selection and its buffer, folder changes heard
// by the hook, and a dialog ended from outside. Also the class layer's file dialog.
#include "ShellTest.h"
#include "TempDir.h"
#include "afxdlgs.h"
#include "commdlg.h"
#include "win32_system.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// Steps run one by one from the dialog's own message loop, through a hidden window of ours.
struct Script {
  // Each step gets the dialog's frame window and runs to its end before the next one starts.
  std::vector<std::function<void(HWND frame)>> steps;
  // Index of the step to run next. driverProc raises it before calling the step, so a step that
  // lowers it by one is run again.
  size_t next = 0;
  // Null until a dialog reports that it is ready. Once set, later calls of startScript do nothing,
  // so a second dialog in one test needs this reset.
  HWND frame = nullptr;
  // The hidden window whose messages pace the steps. It belongs to no dialog, so the fixture or
  // the test has to destroy it.
  HWND driver = nullptr;
};
// Window procedures and hooks have no way to reach the fixture, so they find the running script
// here. SetUp points it at the fixture's member and TearDown clears it.
Script *g_script = nullptr;

// Each WM_APP runs one step and queues the next WM_APP. With three steps four messages arrive: the
// last finds next equal to the size and falls through to DefWindowProc, which ends the chain.
LRESULT driverProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_APP && g_script && g_script->frame && g_script->next < g_script->steps.size()) {
    // The step is copied and the index raised before the call, so the step itself may change next
    // or the list without disturbing this one.
    auto step = g_script->steps[g_script->next++];
    // Queued before the step runs, so that the script goes on even if the step enters a message
    // loop of its own.
    PostMessage(h, WM_APP, 0, 0);
    step(g_script->frame);
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

// Binds the script to the first dialog that reports in and sets the chain of steps going. The
// callers are the hook, the class layer's OnInitDone and the folder browser callbacks.
void startScript(HWND frame) {
  if (!g_script || g_script->frame) return;
  g_script->frame = frame;
  // The class is registered once for the whole process, because registering the same name a second
  // time would fail.
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = driverProc;
    wc.lpszClassName = TEXT("FileDialogTestDriver");
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  // Without WS_VISIBLE the window never shows, and without an owner it outlives the dialog.
  g_script->driver = CreateWindowEx(0, TEXT("FileDialogTestDriver"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    nullptr, nullptr);
  // Posted, not sent: the first step then runs from the dialog's modal loop, after the
  // initialisation that called us has returned.
  PostMessage(g_script->driver, WM_APP, 0, 0);
}

// What the hook heard.
std::vector<std::string> g_heard;
// The folder on show at each CDN_FOLDERCHANGE, in order, beginning with the one the dialog opens
// in.
std::vector<std::string> g_folders;

// Asks the dialog itself for its folder. The message goes to the frame, not to the hook's child
// window, and the size counts characters.
std::string folderOf(HWND frame) {
  TCHAR buf[1024] = {};
  SendMessage(frame, CDM_GETFOLDERPATH, 1024, reinterpret_cast<LPARAM>(buf));
  return fromT(buf);
}

// With OFN_EXPLORER the hook gets a child dialog of its own, so the real dialog is its parent.
// Returning 0 leaves the default handling in place; for CDN_FILEOK it means that the choice is
// accepted.
UINT_PTR hook(HWND child, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_NOTIFY) {
    auto *n = reinterpret_cast<OFNOTIFY *>(lp);
    switch (n->hdr.code) {
    case CDN_INITDONE:
      g_heard.push_back("initdone");
      // At this notification the dialog has its controls in place, so the steps may look them up.
      startScript(GetParent(child));
      break;
    case CDN_FOLDERCHANGE:
      g_heard.push_back("folderchange");
      g_folders.push_back(folderOf(GetParent(child)));
      break;
    case CDN_TYPECHANGE: g_heard.push_back("typechange"); break;
    case CDN_FILEOK: g_heard.push_back("fileok"); break;
    default: break;
    }
  }
  return 0;
}

// Reads the names in the order shown. The list view is control 1 inside the container lst2, not a
// direct child of the frame.
std::vector<std::string> listed(HWND frame) {
  HWND list = GetDlgItem(GetDlgItem(frame, lst2), 1);
  std::vector<std::string> out;
  int n = int(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    TCHAR buf[256] = {};
    LVITEM item{};
    item.iSubItem = 0;
    item.pszText = buf;
    item.cchTextMax = 256;
    SendMessage(list, LVM_GETITEMTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    out.push_back(fromT(buf));
  }
  return out;
}

// CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would cause is
// sent by hand. The index counts from 0 while nFilterIndex counts from 1: choosing 1 here is
// reported as 2.
void chooseFilter(HWND frame, int index) {
  HWND box = GetDlgItem(frame, cmb1);
  SendMessage(box, CB_SETCURSEL, WPARAM(index), 0);
  SendMessage(frame, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}
void typeName(HWND frame, const std::string &name) {
  tstring t = tstr(name);
  SetDlgItemText(frame, edt1, t.c_str());
}
// Sent, not posted: when it returns the dialog has dealt with the click, so a step can check the
// outcome on its next line.
void pressOk(HWND frame) {
  SendMessage(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(frame, IDOK)));
}
// The mask limits the change to the selected bit, and nothing is deselected first, so the rows add
// up to a multiple selection.
void selectItems(HWND frame, std::initializer_list<int> items) {
  HWND list = GetDlgItem(GetDlgItem(frame, lst2), 1);
  for (int i : items) {
    LVITEM item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessage(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
}

// Gives each test a fresh folder with four files and one subfolder, a script for the dialog, and
// message boxes that are answered by code instead of being waited for.
class FileDialogTest : public uitest::UiTest {
protected:
  void SetUp() override {
    g_heard.clear();
    g_folders.clear();
    g_script = &script;
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before a dialog lists them.
    for (const char *f : {"a.txt", "b.cer", "c.txt", "mine.cer"}) std::ofstream(dir / f) << "x";
    std::filesystem::create_directories(dir / "sub folder");
    std::ofstream(dir / "sub folder" / "inner.txt") << "x";
    folder = tstr(dir.str());
    // Keeps the text of every box and gives back the answer set at that moment, so a step can
    // change the answer just before it presses OK.
    win32::setMessageBoxHook([this](const std::string &, const std::string &text, UINT) {
      boxes.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it has to go before the fixture does.
    win32::setMessageBoxHook(nullptr);
    if (script.driver) DestroyWindow(script.driver);
    // A WM_APP still on its way now finds no script and runs nothing.
    g_script = nullptr;
    uitest::UiTest::TearDown();
  }
  // Fills in what the tests have in common. The record only borrows the buffer, the filter and the
  // folder text, so they must live until the dialog returns; size is in characters. The explorer
  // style together with the hook flag is what brings the CDN_ notifications to hook.
  OPENFILENAME record(TCHAR *buffer, DWORD size, DWORD flags, const TCHAR *filter) {
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = size;
    ofn.lpstrFilter = filter;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK;
    ofn.lpfnHook = hook;
    return ofn;
  }
  std::string path(const std::string &name) { return (dir / name).string(); }
  Script script;
  testsupport::TempDir dir;
  // A member and not a local of record, because lpstrInitialDir points into it while the dialog
  // runs.
  tstring folder;
  // The texts of the message boxes a test caused, in order; an empty list proves that no question
  // was asked.
  std::vector<std::string> boxes;
  int answer = IDYES;
};

// Pairs of a label and a pattern, each ended by a null character. The literal's own terminator
// follows the last one, and that double null ends the list.
const TCHAR kFilter[] = TEXT("Text Files (*.txt)\0*.txt\0Certificate Files (*.cer)\0*.cer\0All Files\0*.*\0");

// The locals are captured by reference, which holds because the dialog call does not return until
// the steps have run. The folder is listed under both filters, though its name matches neither
// pattern.
TEST_F(FileDialogTest, FilterSwitchListsOtherFilesAndTheDefaultExtensionIsAdded) {
  std::vector<std::string> first, second;
  script.steps = {
      [&](HWND f) { first = listed(f); },
      [&](HWND f) {
        chooseFilter(f, 1);
        second = listed(f);
      },
      [&](HWND f) {
        typeName(f, "export");
        pressOk(f);
      },
  };
  TCHAR buffer[MAX_PATH] = {};
  OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kFilter);
  ofn.lpstrDefExt = TEXT("cer");
  ASSERT_EQ(TRUE, GetSaveFileName(&ofn));
  EXPECT_EQ((std::vector<std::string>{"sub folder", "a.txt", "c.txt"}), first);
  EXPECT_EQ((std::vector<std::string>{"sub folder", "b.cer", "mine.cer"}), second);
  EXPECT_EQ(path("export.cer"), fromT(buffer));
  EXPECT_EQ(2u, ofn.nFilterIndex);
  // Offset of the name within the path: a folder of 20 characters and one separator put the name
  // at index 21.
  EXPECT_EQ(dir.str().size() + 1, ofn.nFileOffset);
  EXPECT_EQ("cer", fromT(buffer + ofn.nFileExtension));
  // Opening counts as a folder change. The filter switch gives one type change and no folder
  // change.
  EXPECT_EQ((std::vector<std::string>{"initdone", "folderchange", "typechange", "fileok"}), g_heard);
  // export.cer did not exist, so the overwrite prompt had nothing to ask.
  EXPECT_TRUE(boxes.empty());
}

// Callers give the default extension with or without its dot: the name gets one dot either way.
TEST_F(FileDialogTest, TheDefaultExtensionIsAddedWithOneDot) {
  for (const TCHAR *extension : {TEXT("cer"), TEXT(".cer")}) {
    SCOPED_TRACE(fromT(extension));
    // The second round needs a new script: with the old frame still set, startScript would return
    // at once and the dialog would wait without end.
    if (script.driver) DestroyWindow(script.driver);
    script = Script{};
    script.steps = {[&](HWND f) {
      typeName(f, "export");
      pressOk(f);
    }};
    TCHAR buffer[MAX_PATH] = {};
    OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_OVERWRITEPROMPT, kFilter);
    ofn.lpstrDefExt = extension;
    ASSERT_EQ(TRUE, GetSaveFileName(&ofn));
    EXPECT_EQ(path("export.cer"), fromT(buffer));
    // This flag reports a name whose extension differs from the default one. Given as ".cer", the
    // default must be compared without its dot, or the flag would be set for export.cer.
    EXPECT_EQ(0u, ofn.Flags & OFN_EXTENSIONDIFFERENT);
  }
}

TEST_F(FileDialogTest, OverwriteAnsweredNoStaysAndYesTakesTheFile) {
  bool openAfterNo = false;
  script.steps = {
      [&](HWND f) {
        answer = IDNO;
        // The default extension is added before the check for an existing file: "mine" becomes
        // mine.cer, which SetUp created, so the question comes up.
        typeName(f, "mine");
        pressOk(f);
        // Read straight after the refusal: the dialog must still be there, because the second step
        // presses OK in it again.
        openAfterNo = IsWindow(f) && IsWindowVisible(f);
      },
      [&](HWND f) {
        answer = IDYES;
        // Nothing is typed again, so the name has to have survived the refusal.
        pressOk(f);
      },
  };
  TCHAR buffer[MAX_PATH] = {};
  OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_OVERWRITEPROMPT, kFilter);
  ofn.lpstrDefExt = TEXT("cer");
  ASSERT_EQ(TRUE, GetSaveFileName(&ofn));
  EXPECT_TRUE(openAfterNo);
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ("mine.cer already exists.\nDo you want to replace it?", boxes[0]);
  EXPECT_EQ(path("mine.cer"), fromT(buffer));
}

// The refused name leaves the dialog open, so the second step has to cancel it, or the modal loop
// would never end.
TEST_F(FileDialogTest, OpenRefusesAMissingFileAndStays) {
  script.steps = {
      [&](HWND f) {
        typeName(f, "absent.txt");
        pressOk(f);
      },
      [&](HWND f) { SendMessage(f, WM_COMMAND, IDCANCEL, 0); },
  };
  TCHAR buffer[MAX_PATH] = {};
  OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, kFilter);
  EXPECT_EQ(FALSE, GetOpenFileName(&ofn));
  // Zero tells a cancelled dialog from one that failed, as both return FALSE.
  EXPECT_EQ(0u, CommDlgExtendedError());
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("absent.txt\nFile not found.\nCheck the file name and try again.", boxes[0]);
}

TEST_F(FileDialogTest, MultipleSelectionFillsTheBufferOrSaysHowMuchItNeeds) {
  std::string typed;
  // Sets the script up afresh for each of the two dialogs. Clearing frame is what lets startScript
  // accept the second one.
  auto steps = [&] {
    script.next = 0;
    script.frame = nullptr;
    script.steps = {
        [&](HWND f) {
          selectItems(f, {1, 2}); // a.txt and c.txt, after the folder
          TCHAR buf[256] = {};
          GetDlgItemText(f, edt1, buf, 256);
          typed = fromT(buf);
        },
        [&](HWND f) { pressOk(f); },
    };
  };
  steps();
  TCHAR buffer[512];
  OPENFILENAME ofn = record(buffer, 512, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, kFilter);
  // The buffer is also input: its first character must be null, or its contents would be taken as
  // an offered name.
  buffer[0] = 0;
  ASSERT_EQ(TRUE, GetOpenFileName(&ofn));
  EXPECT_EQ("\"a.txt\" \"c.txt\"", typed);
  const TCHAR *p = buffer;
  std::vector<std::string> parts;
  // A multiple choice comes back as the folder and then the names, each ended by a null, with an
  // empty string as the end of the list.
  while (*p) {
    parts.push_back(fromT(p));
    p += lstrlen(p) + 1;
  }
  EXPECT_EQ((std::vector<std::string>{dir.str(), "a.txt", "c.txt"}), parts);
  // The same sum as for a single file, but the character after the folder is now a null instead of
  // a separator.
  EXPECT_EQ(dir.str().size() + 1, ofn.nFileOffset);

  // the same choice into a buffer too small for it
  DestroyWindow(script.driver);
  // startScript makes a new driver for the second dialog, so the old one is destroyed and
  // forgotten first.
  script.driver = nullptr;
  steps();
  // The folder and its null, six characters each for "a.txt" and "c.txt" with their nulls, and one
  // closing null. A folder of 20 characters needs 34.
  const DWORD needed = DWORD(dir.str().size() + 1 + 6 + 6 + 1);
  TCHAR small[16] = {};
  OPENFILENAME tight = record(small, 16, OFN_ALLOWMULTISELECT, kFilter);
  EXPECT_EQ(FALSE, GetOpenFileName(&tight));
  EXPECT_EQ(DWORD(FNERR_BUFFERTOOSMALL), CommDlgExtendedError());
  WORD size = 0;
  // When the buffer is too small its first two bytes hold the size needed as a WORD. In a build
  // with one-byte characters that spans two elements, hence the byte copy.
  std::memcpy(&size, small, 2);
  EXPECT_EQ(needed, size);
}

// A folder's name typed with OK is entered and not returned as the choice, so no "fileok" is
// heard. The list is read in the same step, since the folder has changed by the time pressOk
// returns.
TEST_F(FileDialogTest, EnteringAFolderTellsTheHookAndEndingFromOutsideGivesThree) {
  std::vector<std::string> inner;
  script.steps = {
      [&](HWND f) {
        typeName(f, "sub folder");
        pressOk(f);
        inner = listed(f);
      },
      [&](HWND f) { EndDialog(f, 3); },
  };
  TCHAR buffer[MAX_PATH] = {};
  OPENFILENAME ofn = record(buffer, MAX_PATH, 0, kFilter);
  // The value given to EndDialog comes through unchanged instead of being turned into TRUE or
  // FALSE.
  EXPECT_EQ(3, GetOpenFileName(&ofn));
  EXPECT_EQ((std::vector<std::string>{"inner.txt"}), inner);
  EXPECT_EQ((std::vector<std::string>{dir.str(), path("sub folder")}), g_folders);
  EXPECT_EQ((std::vector<std::string>{"initdone", "folderchange", "folderchange"}), g_heard);
}

// ---- the class layer's file dialog ---------------------------------------------------------------

class ScriptedFileDialog : public CFileDialog {
public:
  using CFileDialog::CFileDialog;
  std::vector<std::string> folders;
  // Window class names noted while the dialog is open, for the test to compare after it has
  // closed. A list that is not found leaves the second one empty.
  std::string frameClass, listParentClass;
  HWND child = nullptr;

protected:
  // This dialog is not built by record, so hook is not installed and the script is started from
  // here. m_hWnd is the child dialog, and its parent is the frame the steps work on.
  void OnInitDone() override {
    child = m_hWnd;
    HWND frame = ::GetParent(m_hWnd);
    TCHAR cls[64] = {};
    GetClassName(frame, cls, 64);
    frameClass = fromT(cls);
    // Looks for the list by window class, as calling code may do, and not by control id as listed
    // does.
    HWND list = FindWindowEx(FindWindowEx(frame, nullptr, TEXT("SHELLDLL_DefView"), nullptr), nullptr,
                             TEXT("SysListView32"), nullptr);
    if (list) {
      GetClassName(::GetParent(list), cls, 64);
      listParentClass = fromT(cls);
    }
    startScript(frame);
  }
  void OnFolderChange() override { folders.push_back(fromT(GetFolderPath())); }
};

TEST_F(FileDialogTest, ClassLayerDialogGivesThePathPartsAndHearsFolders) {
  script.steps = {
      [&](HWND f) {
        typeName(f, "c.txt");
        pressOk(f);
      },
  };
  ScriptedFileDialog dlg(TRUE, TEXT("txt"), nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                         TEXT("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"));
  // The constructor has no argument for the starting folder, so it is put straight into the record
  // before DoModal.
  dlg.m_ofn.lpstrInitialDir = folder.c_str();
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ("#32770", dlg.frameClass);
  EXPECT_EQ("SHELLDLL_DefView", dlg.listParentClass);
  EXPECT_EQ(nullptr, dlg.m_hWnd); // the window went with the dialog
  // The window is gone by now, so these answers must come from what the dialog object kept.
  EXPECT_EQ(path("c.txt"), fromT(dlg.GetPathName()));
  EXPECT_EQ("c.txt", fromT(dlg.GetFileName()));
  EXPECT_EQ("txt", fromT(dlg.GetFileExt()));
  EXPECT_EQ("c", fromT(dlg.GetFileTitle()));
  EXPECT_EQ(dir.str(), fromT(dlg.GetFolderPath()));
  EXPECT_EQ((std::vector<std::string>{dir.str()}), dlg.folders);
}

TEST_F(FileDialogTest, ClassLayerDialogEndedFromOutsideGivesThree) {
  script.steps = {[&](HWND f) { EndDialog(f, 3); }};
  // FALSE as the first argument makes this the save dialog, with my.cer as the offered name.
  ScriptedFileDialog dlg(FALSE, TEXT("cer"), TEXT("my.cer"), OFN_OVERWRITEPROMPT,
                         TEXT("Certificate Files (*.cer)|*.cer||"));
  dlg.m_ofn.lpstrInitialDir = folder.c_str();
  EXPECT_EQ(3, dlg.DoModal());
}

} // namespace

// ---- the folder browser ---------------------------------------------------------------------------
#include "shlobj.h"

namespace {

struct BrowseLog {
  // "initialized", or "selchanged" and the last part of the selected path.
  std::vector<std::string> events;
  // The folder the callback selects as soon as the browser is ready; it has to be set before
  // SHBrowseForFolder is called.
  std::string initial;
};

// Receives the BrowseLog through the lParam of BROWSEINFO. Selecting a folder in the first branch
// calls this function again with BFFM_SELCHANGED, so "initialized" is logged before the selection
// is sent.
int browseCallback(HWND hwnd, UINT msg, LPARAM lp, LPARAM data) {
  auto *log = reinterpret_cast<BrowseLog *>(data);
  if (msg == BFFM_INITIALIZED) {
    log->events.push_back("initialized");
    tstring start = tstr(log->initial);
    // TRUE says that the last argument is a path text and not an item list.
    SendMessage(hwnd, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(start.c_str()));
    startScript(hwnd);
  } else if (msg == BFFM_SELCHANGED) {
    TCHAR path[MAX_PATH] = {};
    SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lp), path);
    std::string p = fromT(path);
    // "/tmp/x/alpha" gives "alpha". With no slash, npos plus 1 wraps to 0 and the whole text is
    // kept.
    log->events.push_back("selchanged " + p.substr(p.find_last_of('/') + 1));
    // a folder called "locked" may not be chosen
    SendMessage(hwnd, BFFM_ENABLEOK, 0, p.find("locked") == std::string::npos);
  }
  return 0;
}

TEST_F(FileDialogTest, FolderBrowserStartsAtTheSelectionAndTheCallbackControlsOk) {
  std::filesystem::create_directories(dir / "alpha");
  std::filesystem::create_directories(dir / "locked");
  BrowseLog log;
  // The closing slash is deliberate: the log and the result must still say "alpha", without an
  // empty last part.
  log.initial = path("alpha") + "/";
  // Both start out opposite to what is expected, so a step that never ran makes the test fail.
  bool okAtStart = false, okWhenLocked = true;
  script.steps = {
      [&](HWND f) {
        okAtStart = IsWindowEnabled(GetDlgItem(f, IDOK));
        tstring locked = tstr(path("locked"));
        // The selection, the callback and its BFFM_ENABLEOK all happen within this call, so the
        // state of OK can be read on the next line.
        SendMessage(f, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(locked.c_str()));
        okWhenLocked = IsWindowEnabled(GetDlgItem(f, IDOK));
      },
      [&](HWND f) {
        tstring alpha = tstr(path("alpha"));
        // Going back to alpha enables OK again, without which the click could not choose anything.
        SendMessage(f, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(alpha.c_str()));
        SendMessage(f, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(f, IDOK)));
      },
  };
  TCHAR display[MAX_PATH] = {};
  BROWSEINFO bi{};
  bi.pszDisplayName = display;
  bi.lpszTitle = TEXT("Choose the folder to share");
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  bi.lpfn = browseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&log);
  LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
  ASSERT_NE(nullptr, pidl);
  TCHAR chosen[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDList(pidl, chosen));
  EXPECT_EQ(path("alpha"), fromT(chosen));
  EXPECT_EQ("alpha", fromT(display));
  LPMALLOC malloc = nullptr;
  ASSERT_EQ(S_OK, SHGetMalloc(&malloc));
  // The item list belongs to the caller and is returned to the shell's allocator.
  malloc->Free(pidl);
  EXPECT_TRUE(okAtStart);
  EXPECT_FALSE(okWhenLocked);
  EXPECT_EQ((std::vector<std::string>{"initialized", "selchanged alpha", "selchanged locked", "selchanged alpha"}),
            log.events);
}

TEST_F(FileDialogTest, FolderBrowserCancelledGivesNothing) {
  BrowseLog log;
  log.initial = dir.str();
  script.steps = {[&](HWND f) { SendMessage(f, WM_COMMAND, IDCANCEL, 0); }};
  BROWSEINFO bi{};
  bi.lpfn = browseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&log);
  EXPECT_EQ(nullptr, SHBrowseForFolder(&bi));
  // A null item list, which is what a cancelled browser returns, gives FALSE.
  EXPECT_FALSE(SHGetPathFromIDList(nullptr, nullptr));
}

// Starts the script but selects nothing, so the browser opens in the folder it picks by itself.
int startOnly(HWND hwnd, UINT msg, LPARAM, LPARAM) {
  if (msg == BFFM_INITIALIZED)
    startScript(hwnd);
  return 0;
}

// In screen coordinates, which is what the injected clicks need.
POINT centreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::string textOf(HWND window) {
  TCHAR buf[1024] = {};
  GetWindowText(window, buf, 1024);
  return fromT(buf);
}

// Ids by which the tests find the browser's folder list, path text and Up button. They have to
// match the ids the dialog gives those controls.
const int kFolderList = 0x3741, kFolderPath = 0x3743, kFolderUp = 0x3744;

// Input as a user gives it, with clicks and keys, in a home folder of the test's own.
// Input is served after the script's next step is already queued, so a step that needs the
// effect of an earlier click waits for it by running again.
class ByHand : public FileDialogTest {
protected:
  void SetUp() override {
    FileDialogTest::SetUp();
    const char *home = getenv("HOME");
    // Copied into a string, because setenv may invalidate the pointer getenv returned.
    m_home = home != nullptr ? home : "";
    std::filesystem::create_directories(dir / "home" / "Documents");
    // A dialog without a folder from its caller opens in HOME, so this makes that place known and
    // keeps the user's own files out of it.
    setenv("HOME", path("home").c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", m_home.c_str(), 1);
    FileDialogTest::TearDown();
  }
  // A step that runs `action` once `ready` holds; until then (at most half a minute, for a
  // loaded machine) it is run again.
  std::function<void(HWND)> once(std::function<bool(HWND)> ready, std::function<void(HWND)> action) {
    // Shared, because driverProc copies the step before each run: a plain value would be set in
    // the copy and lost.
    auto deadline = std::make_shared<std::chrono::steady_clock::time_point>();
    return [this, ready, action, deadline](HWND f) {
      const auto now = std::chrono::steady_clock::now();
      // The time starts with the first try and not when the script is built, so slow earlier steps
      // do not use it up.
      if (*deadline == std::chrono::steady_clock::time_point()) *deadline = now + std::chrono::seconds(30);
      if (!ready(f) && now < *deadline) {
        // driverProc has already moved on and queued a message. Taking the index back, say from 3
        // to 2, makes that message run this step again, with input served in between.
        --script.next;
        Sleep(5);
        return;
      }
      // Also reached when the time is up, so the later steps still run and can close the dialog;
      // the test then fails on its expectations instead of hanging.
      action(f);
    };
  }
  static void clickOn(HWND window) {
    POINT p = centreOf(window);
    uitest::Input::click(p.x, p.y, false);
  }
  // Searches from the top for the full name and gives -1 if there is none, which is why steps wait
  // for a row before they use it.
  static int rowOf(HWND list, const std::string &name) {
    LVFINDINFO find{};
    find.flags = LVFI_STRING;
    tstring text = tstr(name);
    find.psz = text.c_str();
    return int(SendMessage(list, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
  }
  static POINT rowPoint(HWND list, int row) {
    RECT r{};
    // The message reads the wanted part of the row from left and then overwrites the rectangle
    // with the answer.
    r.left = LVIR_LABEL;
    SendMessage(list, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    // Just inside the label's left edge and halfway down the row, so that even a short name is
    // hit.
    POINT p{r.left + 4, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    return p;
  }
  // Only two presses and releases at one point are given; taking them for a double click is left
  // to the input side.
  static void doubleClickRow(HWND list, int row) {
    POINT p = rowPoint(list, row);
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP})
      win32ui::injectMouse(message, p);
  }
  static void clickRow(HWND list, int row) {
    POINT p = rowPoint(list, row);
    uitest::Input::click(p.x, p.y, false);
  }
  // Keys as typed on a US layout: letters, digits, '.', '/' and '*'.
  static void typeKeys(const std::string &text) {
    for (char c : text) {
      // Letters and digits have their upper case character as key code: 'n' is sent as key 'N'
      // with the text "n". The cast keeps toupper from getting a negative value.
      int vk = c == '.' ? 0xBE : c == '/' ? 0xBF : c == '*' ? VK_MULTIPLY : toupper(static_cast<unsigned char>(c));
      win32ui::injectKey(vk, true, std::u16string(1, char16_t(c)));
      // The release carries no text, so each character is typed once.
      win32ui::injectKey(vk, false, u"");
    }
  }
  static void press(BYTE vk) {
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
  }
  std::string m_home;
};

class FolderBrowserByHand : public ByHand {
protected:
  // These take the frame and look up the list themselves. The ByHand:: prefix is needed: without
  // it each would call itself.
  static int rowOf(HWND frame, const std::string &name) { return ByHand::rowOf(GetDlgItem(frame, kFolderList), name); }
  static void doubleClickRow(HWND frame, int row) { ByHand::doubleClickRow(GetDlgItem(frame, kFolderList), row); }
  std::string pathShown(HWND frame) const { return textOf(GetDlgItem(frame, kFolderPath)); }
};

// Browsing as a user does it, with clicks: it opens in the home folder with its path, Up, OK and
// Cancel on show; Up goes to the parent, a double click into a folder, OK takes the folder shown.
TEST_F(FolderBrowserByHand, UpIntoAndOk) {
  std::string shownAtStart, afterUp, afterInto;
  std::vector<std::string> hidden;
  script.steps = {
      [&](HWND f) {
        for (int id : {IDOK, IDCANCEL, kFolderUp, kFolderPath})
          if (!IsWindowVisible(GetDlgItem(f, id)))
            hidden.push_back(std::to_string(id));
        // Kept before the click, so that the next step can tell when the path has changed.
        shownAtStart = pathShown(f);
        clickOn(GetDlgItem(f, kFolderUp));
      },
      once([&](HWND f) { return pathShown(f) != shownAtStart && rowOf(f, "home") >= 0; },
           [&](HWND f) {
             afterUp = pathShown(f);
             doubleClickRow(f, rowOf(f, "home"));
           }),
      once([&](HWND f) { return rowOf(f, "Documents") >= 0; },
           [&](HWND f) { doubleClickRow(f, rowOf(f, "Documents")); }),
      once([&](HWND f) { return pathShown(f) == path("home") + "/Documents"; },
           [&](HWND f) {
             afterInto = pathShown(f);
             clickOn(GetDlgItem(f, IDOK));
           }),
  };
  BROWSEINFO bi{};
  bi.lpfn = startOnly;
  LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
  EXPECT_TRUE(hidden.empty()) << "hidden controls: " << ::testing::PrintToString(hidden);
  EXPECT_EQ(path("home"), shownAtStart);
  EXPECT_EQ(dir.str(), afterUp);
  EXPECT_EQ(path("home") + "/Documents", afterInto);
  ASSERT_NE(nullptr, pidl);
  TCHAR chosen[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDList(pidl, chosen));
  EXPECT_EQ(path("home") + "/Documents", fromT(chosen));
  // The other way to release an item list, without asking for the allocator.
  ILFree(pidl);
}

TEST_F(FolderBrowserByHand, CancelChoosesNothing) {
  script.steps = {[&](HWND f) { clickOn(GetDlgItem(f, IDCANCEL)); }};
  BROWSEINFO bi{};
  bi.lpfn = startOnly;
  EXPECT_EQ(nullptr, SHBrowseForFolder(&bi));
}

// ---- the open and save dialogs by hand --------------------------------------------------------

class FileDialogByHand : public ByHand {
protected:
  // The base class has to run first, as it creates the home and Documents folders these files go
  // into.
  void SetUp() override {
    ByHand::SetUp();
    for (const char *f : {"home/top.txt", "home/Documents/report.txt", "home/Documents/notes.cer"})
      std::ofstream(dir / f) << "x";
    std::filesystem::create_directories(dir / "home" / "Documents" / "sub");
  }
  static HWND listOf(HWND frame) { return GetDlgItem(GetDlgItem(frame, lst2), 1); }
  // With nothing selected the index is -1, no text is copied and the result is empty.
  static std::string lookIn(HWND frame) {
    HWND box = GetDlgItem(frame, cmb2);
    TCHAR buf[1024] = {};
    SendMessage(box, CB_GETLBTEXT, WPARAM(SendMessage(box, CB_GETCURSEL, 0, 0)), reinterpret_cast<LPARAM>(buf));
    return fromT(buf);
  }
  static std::string nameBox(HWND frame) { return textOf(GetDlgItem(frame, edt1)); }
  // Unlike the folder browser's check this one also wants the controls enabled. An id without a
  // control gives a null window and is reported too.
  static std::vector<std::string> hiddenControls(HWND frame) {
    std::vector<std::string> hidden;
    for (int id : {stc4, cmb2, ID_UPFOLDER, lst2, stc3, edt1, IDOK, stc2, cmb1, IDCANCEL})
      if (!IsWindowVisible(GetDlgItem(frame, id)) || !IsWindowEnabled(GetDlgItem(frame, id)))
        hidden.push_back(std::to_string(id));
    return hidden;
  }
  // Keys go where the focus is when they are given: a step that types waits for it.
  static std::function<bool(HWND)> focusOn(int id) {
    // The handle is looked up at each try, so a control that is not there yet does no harm.
    return [id](HWND f) { return GetFocus() == GetDlgItem(f, id); };
  }
  std::function<bool(HWND)> in(const std::string &folder) {
    return [folder](HWND f) { return folderOf(f) == folder; };
  }
  std::string documents() { return path("home") + "/Documents"; }
};

// A user opens a file: the dialog starts at home with every control on show; Up goes to the
// parent, double clicks go down two folders, the type box's key and arrow switch the filter,
// Enter on a picked folder enters it, Backspace comes back, and type-ahead and Enter take a file.
TEST_F(FileDialogByHand, MovesAboutFiltersAndTakesAFile) {
  std::vector<std::string> hidden, atHome, textFiles, certificateFiles;
  std::string startFolder, startLookIn, inSub, chosenName;
  script.steps = {
      [&](HWND f) {
        hidden = hiddenControls(f);
        startFolder = folderOf(f);
        startLookIn = lookIn(f);
        atHome = listed(f);
        clickOn(GetDlgItem(f, ID_UPFOLDER));
      },
      once([&](HWND f) { return folderOf(f) == dir.str() && rowOf(listOf(f), "home") >= 0; },
           [&](HWND f) { doubleClickRow(listOf(f), rowOf(listOf(f), "home")); }),
      once(in(path("home")), [&](HWND f) { doubleClickRow(listOf(f), rowOf(listOf(f), "Documents")); }),
      once(in(documents()),
           [&](HWND f) {
             // The list before the switch; a later step waits until the list differs from it.
             textFiles = listed(f);
             keybd_event(VK_MENU, 0, 0, 0); // Alt+T: "Files of &type:"
             press('T');
             keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
           }),
      once([&](HWND f) { return GetFocus() == GetDlgItem(f, cmb1); }, [&](HWND) { press(VK_DOWN); }),
      once([&](HWND f) { return listed(f) != textFiles; },
           [&](HWND f) {
             certificateFiles = listed(f);
             // The click and the Enter key are served in order, so the folder is already picked
             // when Enter arrives.
             clickRow(listOf(f), rowOf(listOf(f), "sub"));
             press(VK_RETURN);
           }),
      once(in(documents() + "/sub"),
           [&](HWND f) {
             inSub = lookIn(f);
             press(VK_BACK);
           }),
      once(in(documents()), [&](HWND) { typeKeys("n"); }),
      once([&](HWND f) { return nameBox(f) == "notes.cer"; },
           [&](HWND f) {
             chosenName = nameBox(f);
             press(VK_RETURN);
           }),
  };
  TCHAR buffer[MAX_PATH] = {};
  OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kFilter);
  // Takes away the folder set by record, so the dialog has to open in HOME.
  ofn.lpstrInitialDir = nullptr;
  EXPECT_EQ(TRUE, GetOpenFileName(&ofn));
  EXPECT_TRUE(hidden.empty()) << "hidden or disabled controls: " << ::testing::PrintToString(hidden);
  EXPECT_EQ(path("home"), startFolder);
  EXPECT_EQ(path("home"), startLookIn);
  EXPECT_EQ((std::vector<std::string>{"Documents", "top.txt"}), atHome);
  EXPECT_EQ((std::vector<std::string>{"sub", "report.txt"}), textFiles);
  EXPECT_EQ((std::vector<std::string>{"sub", "notes.cer"}), certificateFiles);
  EXPECT_EQ(documents() + "/sub", inSub);
  EXPECT_EQ("notes.cer", chosenName);
  EXPECT_EQ(documents() + "/notes.cer", fromT(buffer));
  EXPECT_EQ(2u, ofn.nFilterIndex);
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
}

// A name typed and Enter save the file; the next dialog without a folder of its caller's
// opens where the last one took its file.
TEST_F(FileDialogByHand, ATypedNameIsTakenAndTheNextDialogOpensThere) {
  script.steps = {
      [&](HWND f) { clickOn(GetDlgItem(f, edt1)); },
      once(focusOn(edt1), [&](HWND) { typeKeys("plan"); }),
      once([&](HWND f) { return nameBox(f) == "plan"; }, [&](HWND) { press(VK_RETURN); }),
  };
  TCHAR buffer[MAX_PATH] = {};
  tstring start = tstr(documents());
  OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kFilter);
  ofn.lpstrInitialDir = start.c_str();
  ofn.lpstrDefExt = TEXT("txt");
  ASSERT_EQ(TRUE, GetSaveFileName(&ofn));
  EXPECT_EQ(documents() + "/plan.txt", fromT(buffer));

  std::string opened;
  DestroyWindow(script.driver);
  // A fresh script lets the second dialog bind to it; steps and frame are left over from the
  // first.
  script = Script{};
  script.steps = {once(focusOn(edt1), [&](HWND f) {
    opened = folderOf(f);
    press(VK_ESCAPE);
  })};
  TCHAR again[MAX_PATH] = {};
  OPENFILENAME next = record(again, MAX_PATH, OFN_HIDEREADONLY, kFilter);
  next.lpstrInitialDir = nullptr;
  EXPECT_EQ(FALSE, GetOpenFileName(&next));
  // HOME would have given its parent folder, so this proves that the last folder was remembered.
  EXPECT_EQ(documents(), opened);
}

// Cancel, by its button or by Escape, chooses nothing, though a file was picked.
// The name a caller offers is selected when the dialog opens: letters typed straight away
// replace it.
TEST_F(FileDialogByHand, AnOfferedNameIsReplacedByTheNameTyped) {
  std::string offered;
  script.steps = {
      once(focusOn(edt1),
           [&](HWND f) {
             // Read before typing. Were the offered name not selected, the letters would mix with
             // it and the next step's wait would run out.
             offered = nameBox(f);
             typeKeys("desk.txt");
           }),
      once([&](HWND f) { return nameBox(f) == "desk.txt"; }, [&](HWND) { press(VK_RETURN); }),
  };
  // What the buffer holds on entry is the name the dialog offers.
  TCHAR buffer[MAX_PATH] = TEXT("support.txt");
  tstring start = tstr(documents());
  OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kFilter);
  ofn.lpstrInitialDir = start.c_str();
  ASSERT_EQ(TRUE, GetSaveFileName(&ofn));
  EXPECT_EQ("support.txt", offered);
  EXPECT_EQ(documents() + "/desk.txt", fromT(buffer));
}

TEST_F(FileDialogByHand, CancelChoosesNothing) {
  const struct {
    const char *how;
    std::function<void(HWND)> cancel;
  } cases[] = {
      {"the Cancel button", [](HWND f) { clickOn(GetDlgItem(f, IDCANCEL)); }},
      {"Escape", [](HWND) { press(VK_ESCAPE); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    // Each way of cancelling gets its own dialog, and so its own driver and script.
    if (script.driver) DestroyWindow(script.driver);
    script = Script{};
    std::string picked;
    script.steps = {
        [&](HWND f) { clickRow(listOf(f), rowOf(listOf(f), "report.txt")); },
        once([&](HWND f) { return nameBox(f) == "report.txt"; },
             [&](HWND f) {
               picked = nameBox(f);
               c.cancel(f);
             }),
    };
    // Also offered as a name, so the click on report.txt has to replace it in the name box, while
    // the buffer itself must keep it after the cancel.
    TCHAR buffer[MAX_PATH] = TEXT("untouched");
    tstring start = tstr(documents());
    OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_FILEMUSTEXIST, kFilter);
    ofn.lpstrInitialDir = start.c_str();
    EXPECT_EQ(FALSE, GetOpenFileName(&ofn));
    EXPECT_EQ(0u, CommDlgExtendedError());
    EXPECT_EQ("report.txt", picked);
    EXPECT_EQ("untouched", fromT(buffer));
  }
}

// A name never takes the choice out of the folder shown by "..": a given name keeps only its
// own name, a typed one is refused; ".." alone goes to the parent folder.
TEST_F(FileDialogByHand, NamesDoNotClimbOutOfTheirFolder) {
  std::string startName, startFolder, afterRefusal, afterParent;
  script.steps = {
      [&](HWND f) {
        startName = nameBox(f);
        startFolder = folderOf(f);
        // The whole sequence fits in one step, because each press of OK is dealt with before it
        // returns.
        typeName(f, "../escape.txt");
        pressOk(f);
        afterRefusal = folderOf(f);
        typeName(f, "..");
        pressOk(f);
        afterParent = folderOf(f);
      },
      once(focusOn(edt1), [&](HWND) { press(VK_ESCAPE); }),
  };
  TCHAR buffer[MAX_PATH] = TEXT("../../evil.txt");
  tstring start = tstr(documents());
  OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_OVERWRITEPROMPT, kFilter);
  ofn.lpstrInitialDir = start.c_str();
  EXPECT_EQ(FALSE, GetSaveFileName(&ofn));
  EXPECT_EQ("evil.txt", startName);
  EXPECT_EQ(documents(), startFolder);
  EXPECT_EQ(documents(), afterRefusal);
  // Exactly one box: the refused name caused it, and ".." alone went up without a question.
  EXPECT_EQ((std::vector<std::string>{"../escape.txt\nThe file name is not valid."}), boxes);
  EXPECT_EQ(path("home"), afterParent);
  EXPECT_FALSE(std::filesystem::exists(path("home") + "/escape.txt"));
}

#ifndef UNICODE
// The dialog as it is drawn, with a file picked (the desktop's: it is wider than the handheld's
// screen). The temporary folder's name differs between runs: the path box shows a fixed one
// for the picture.
TEST_F(FileDialogByHand, Picture) {
  script.steps = {
      [&](HWND f) { clickRow(listOf(f), rowOf(listOf(f), "report.txt")); },
      once([&](HWND f) { return nameBox(f) == "report.txt"; },
           [&](HWND f) {
             HWND box = GetDlgItem(f, cmb2);
             SendMessage(box, CB_RESETCONTENT, 0, 0);
             SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXT("/home/ann/Documents")));
             SendMessage(box, CB_SETCURSEL, 0, 0);
             // Paints everything before it returns, so the captured picture already shows the
             // replaced path.
             RedrawWindow(f, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
             uitest::expectGolden(uihost::captureWindow(f), "file_dialog", true);
             press(VK_ESCAPE);
           }),
  };
  TCHAR buffer[MAX_PATH] = {};
  tstring start = tstr(documents());
  OPENFILENAME ofn = record(buffer, MAX_PATH, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kFilter);
  ofn.lpstrInitialDir = start.c_str();
  EXPECT_EQ(FALSE, GetOpenFileName(&ofn));
}

#endif

} // namespace
