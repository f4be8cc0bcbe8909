// The open and save dialogs: our own explorer-style dialog over the files of a folder.
#include "commdlg.h"
#include "shell_dlgtemplate.h"
#include "shell_internal.h"
#include "shellapi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <mutex>
#include <unistd.h>

using namespace shellimpl;

namespace {

// Runs a modal open or save dialog and writes the user's choice into the caller's OPENFILENAME
// record. The function run copies the record into a FileDialog on its stack, and frameProc finds
// that object through DWLP_USER for every later message. The list sits inside a view window that
// forwards its notifications, and a hook or template of the caller becomes a child dialog that is
// told of changes through notify. okPressed checks the names, has writeBack fill the record, and
// then asks the hook for consent before closing. The error code is per thread, while the last
// folder is shared under a mutex.
thread_local DWORD t_lastError = 0;

// The name under which registerDefView registers the class and by which frameTemplate asks for it;
// both must use the same text.
const char16_t *const kDefViewClass = u"SHELLDLL_DefView";

// The shell view holds the file list and passes its notifications to the dialog.
LRESULT defViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
  case WM_CREATE: {
    RECT r;
    GetClientRect(hwnd, &r);
    // LVS_SHAREIMAGELISTS keeps the list from destroying its image list when it closes: layOut
    // gives it the system's own, which others go on using. The id 1 is how the cases below and
    // layOut find the list.
    CreateWindowExW(WS_EX_CLIENTEDGE, reinterpret_cast<LPCWSTR>(WC_LISTVIEWW), nullptr,
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
                    0, 0, r.right, r.bottom, hwnd, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    return 0;
  }
  case WM_SIZE: MoveWindow(GetDlgItem(hwnd, 1), 0, 0, LOWORD(lp), HIWORD(lp), TRUE); return 0;
  // Forwarded with its parameters intact and with the parent's result, so frameProc can treat the
  // list as if it were its own control.
  case WM_NOTIFY: return SendMessageW(GetParent(hwnd), msg, wp, lp);
  case WM_SETFOCUS: SetFocus(GetDlgItem(hwnd, 1)); return 0;
  default: return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

void registerDefView() {
  // A static initialised by a call runs once even if two threads open dialogs together, so the
  // class is not registered twice.
  static bool done = [] {
    InitCommonControls();
    WNDCLASSW wc{};
    wc.lpfnWndProc = defViewProc;
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(kDefViewClass);
    // A class brush given as a system colour must be the colour's index plus one, as index 0 would
    // otherwise look like no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return RegisterClassW(&wc) != 0;
  }();
  (void)done;
}

u16 text(HWND dlg, int id) {
  int n = GetWindowTextLengthW(GetDlgItem(dlg, id));
  // One more than the text length, for the terminating zero. The buffer starts zeroed, so a
  // control that does not exist reads as empty text.
  std::vector<WCHAR> buf(size_t(n) + 1);
  GetDlgItemTextW(dlg, id, buf.data(), n + 1);
  return u16(reinterpret_cast<const char16_t *>(buf.data()));
}
void setText(HWND dlg, int id, const u16 &s) { SetDlgItemTextW(dlg, id, reinterpret_cast<LPCWSTR>(s.c_str())); }

u16 join(const u16 &folder, const u16 &name) {
  // An absolute name replaces the folder. Otherwise "/home" and "a" give "/home/a", and the root
  // is handled apart so that "/" and "a" give "/a", not "//a".
  if (!name.empty() && name[0] == u'/') return name;
  return folder == u"/" ? u"/" + name : folder + u"/" + name;
}
// "/a/b" gives "/a", while "/a", "/" and a name without a slash give "/". Repeated calls thus end
// at the root, which fillFolderBox needs to finish.
u16 parentOf(const u16 &path) {
  size_t slash = path.find_last_of(u'/');
  return slash == 0 || slash == u16::npos ? u16(u"/") : path.substr(0, slash);
}
// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is returned.
u16 nameOf(const u16 &path) { return path.substr(path.find_last_of(u'/') + 1); }
bool exists(const u16 &path) { return ::access(utf8(path).c_str(), F_OK) == 0; }
bool folderAt(const u16 &path) { return isFolder(utf8(path)); }

// A name given to the dialog or typed into it may not climb out of the folder it is read in:
// a ".." part is refused. A lone ".." is the user asking for the parent folder.
bool climbsOut(const u16 &name) {
  size_t from = 0;
  while (from <= name.size()) {
    size_t to = name.find(u'/', from);
    if (to == u16::npos) to = name.size();
    // Compares whole parts: "a/../b" is refused, while a name such as "a..b" passes.
    if (name.compare(from, to - from, u"..") == 0) return true;
    from = to + 1;
  }
  return false;
}

// The folder the last dialog of this program took its files from: the next one opens there
// unless its caller names a folder.
std::mutex g_lastFolderLock;
// Holds the folder of the last accepted choice; empty until a dialog has been confirmed, which
// startFolder skips.
u16 g_lastFolder;

u16 lastFolder() {
  std::lock_guard<std::mutex> g(g_lastFolderLock);
  return g_lastFolder;
}
void rememberFolder(const u16 &folder) {
  std::lock_guard<std::mutex> g(g_lastFolderLock);
  g_lastFolder = folder;
}

u16 homeFolder() {
  const char *home = getenv("HOME");
  // HOME may be unset or point to something that is gone; the root is then the place that can
  // still be listed.
  return home != nullptr && isFolder(home) ? win32::toUtf16(home) : u16(u"/");
}

// Where the dialog opens: the folder of a full path given as the initial name, else the given
// initial folder, else the folder last used, else the user's home. The initial name keeps only
// its own name when it came with a relative folder.
u16 startFolder(const u16 &initialDir, u16 &initialName) {
  u16 folder;
  // For "/home/u/a.txt" the folder becomes "/home/u" and the next step cuts the name to "a.txt".
  // If that folder does not exist or the path has a ".." part, only the name is kept.
  if (!initialName.empty() && initialName[0] == u'/' && !climbsOut(initialName) && folderAt(parentOf(initialName)))
    folder = parentOf(initialName);
  if (initialName.find(u'/') != u16::npos) initialName = nameOf(initialName);
  if (initialName == u"..") initialName.clear();
  // The first candidate that still exists wins, so a deleted folder falls through to the next. The
  // braces copy the three strings, which is why folder may be assigned inside the loop.
  for (const u16 &candidate : {folder, initialDir, lastFolder()})
    if (!candidate.empty() && folderAt(candidate)) {
      folder = candidate;
      break;
    }
  if (folder.empty()) folder = homeFolder();
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  return folder;
}

// "A|B||" style lists arrive as pairs of zero-terminated texts.
template <class C> std::vector<std::pair<u16, u16>> filterList(const C *p) {
  std::vector<std::pair<u16, u16>> out;
  // The text "Text", zero, "*.txt", zero, zero gives one pair. A null pointer or an empty first
  // name gives none.
  while (p && *p) {
    u16 name = w(p);
    p += std::char_traits<C>::length(p) + 1;
    // A name whose pattern is missing ends the list and is dropped, since an empty text is also
    // the list's end.
    if (!*p) break;
    out.push_back({name, w(p)});
    p += std::char_traits<C>::length(p) + 1;
  }
  return out;
}

bool matches(const u16 &patterns, const u16 &name) {
  std::string n = utf8(name), all = utf8(patterns);
  size_t from = 0;
  while (from <= all.size()) {
    size_t to = all.find(';', from);
    if (to == std::string::npos) to = all.size();
    std::string p = all.substr(from, to - from);
    // Lets "*.cer; *.crt" be written with a blank. For a part of blanks only, the position is npos
    // and all of it is erased; the test for empty then skips it.
    p.erase(0, p.find_first_not_of(' '));
    if (p == "*.*") p = "*"; // every file, with an extension or without
    // FNM_CASEFOLD makes "*.txt" match "A.TXT" although the file system may tell them apart.
    if (!p.empty() && fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD) == 0) return true;
    from = to + 1;
  }
  return false;
}

// Names typed into the box: one name, or with multiple selection several in quotes.
std::vector<u16> typedNames(const u16 &s, bool multi) {
  std::vector<u16> out;
  // Without quotes the text is one name: blanks inside belong to it and only those at the ends are
  // cut. Text of nothing but blanks gives no name at all.
  if (!multi || s.find(u'"') == u16::npos) {
    size_t b = s.find_first_not_of(u' '), e = s.find_last_not_of(u' ');
    if (b != u16::npos) out.push_back(s.substr(b, e - b + 1));
    return out;
  }
  size_t i = 0;
  // For the text "a b" "c" with its quotes, the first pair is at 0 and 4, the search goes on at 5,
  // and the second pair is at 6 and 8. An unclosed quote reaches to the end of the text, and an
  // empty pair adds nothing.
  while ((i = s.find(u'"', i)) != u16::npos) {
    size_t end = s.find(u'"', i + 1);
    if (end == u16::npos) end = s.size();
    if (end > i + 1) out.push_back(s.substr(i + 1, end - i - 1));
    i = end + 1;
  }
  return out;
}

// All state of one dialog. It lives on the stack of run, which is long enough because the dialog
// is modal and run returns only after it has closed.
struct FileDialog {
  bool save = false, unicode = false;
  void *record = nullptr; // the caller's OPENFILENAMEA/W
  DWORD flags = 0;
  // pattern is a wildcard typed by the user; while it is not empty it takes precedence over the
  // chosen filter.
  u16 title, defExt, folder, pattern;
  std::vector<std::pair<u16, u16>> filters;
  // Counts from 0, unlike nFilterIndex in the caller's record, which counts from 1.
  int filterIndex = 0;
  u16 initialName;
  LPOFNHOOKPROC hook = nullptr;
  HINSTANCE instance = nullptr;
  u16 templateName;
  // child is the hook's or template's dialog and stays null when the caller asked for neither.
  HWND frame = nullptr, list = nullptr, child = nullptr;
  // The position in this vector is also the row in the list, so rows reported by the list index it
  // directly.
  std::vector<std::pair<u16, bool>> entries; // name, is a folder
  bool folderPicked = false; // the user's last choice was one folder in the list
  u16 textAtSelection;        // the name box as the last selection left it
  // Full paths of the accepted names, set by okPressed before writeBack reads them.
  std::vector<u16> chosen;
  bool readOnly = false;
  // writes the result into the caller's record; false when it does not fit
  std::function<bool(FileDialog &)> writeBack;
};

LRESULT notify(FileDialog &d, UINT code) {
  // Without a child dialog nobody listens, and 0 counts as consent in okPressed.
  if (!d.child) return 0;
  // The structure must match the width of the caller's record, because the hook reads its own
  // OPENFILENAME through lpOFN.
  if (d.unicode) {
    OFNOTIFYW n{};
    n.hdr = NMHDR{d.frame, 0, code};
    n.lpOFN = static_cast<LPOPENFILENAMEW>(d.record);
    return SendMessageW(d.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  }
  OFNOTIFYA n{};
  n.hdr = NMHDR{d.frame, 0, code};
  n.lpOFN = static_cast<LPOPENFILENAMEA>(d.record);
  return SendMessageA(d.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

u16 currentPatterns(const FileDialog &d) {
  if (!d.pattern.empty()) return d.pattern;
  // A caller without filters sees every file. The index below stays in range because run replaces
  // an unusable one with 0.
  if (d.filters.empty()) return u"*";
  return d.filters[size_t(d.filterIndex)].second;
}

void fillList(FileDialog &d) {
  d.entries.clear();
  std::vector<std::pair<u16, bool>> folders, files;
  // A folder that cannot be read shows as an empty list, with no message.
  if (DIR *dir = opendir(utf8(d.folder).c_str())) {
    while (dirent *e = readdir(dir)) {
      // Names with a leading dot are hidden unless the caller forces them; the next line is still
      // needed then, to keep out the folder itself and its parent.
      if (e->d_name[0] == '.' && !(d.flags & OFN_FORCESHOWHIDDEN)) continue;
      if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
      u16 name = win32::toUtf16(e->d_name);
      // Folders are listed whatever the filter says, or the user could not walk through them;
      // patterns apply to the rest.
      if (folderAt(join(d.folder, name))) folders.push_back({name, true});
      else if (matches(currentPatterns(d), name)) files.push_back({name, false});
    }
    closedir(dir);
  }
  auto byName = [](const std::pair<u16, bool> &a, const std::pair<u16, bool> &b) {
    return _wcsicmp(reinterpret_cast<const WCHAR *>(a.first.c_str()), reinterpret_cast<const WCHAR *>(b.first.c_str())) < 0;
  };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  // Folders come before files, each group sorted without regard to case. The rows are inserted in
  // this order, which keeps rows and entries aligned.
  d.entries = folders;
  d.entries.insert(d.entries.end(), files.begin(), files.end());
  // The rows are about to be replaced, so an earlier pick of a folder no longer means anything.
  d.folderPicked = false;
  SendMessageW(d.list, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const u16 path = join(d.folder, d.entries[i].first);
    SHFILEINFOW info{};
    // With SHGFI_USEFILEATTRIBUTES the icon comes from the name and the given attributes, without
    // opening the file.
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(path.c_str()), d.entries[i].second ? FILE_ATTRIBUTE_DIRECTORY : 0, &info,
                   sizeof info, SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = int(i);
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(d.entries[i].first.c_str()));
    item.iImage = info.iIcon;
    item.lParam = LPARAM(i);
    SendMessageW(d.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

void fillFolderBox(FileDialog &d) {
  HWND box = GetDlgItem(d.frame, cmb2);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  std::vector<u16> chain;
  // For "/a/b" this collects "/a/b", "/a" and "/"; reversed, the box reads from the root down and
  // its last row, index 2, is the current folder.
  for (u16 f = d.folder;; f = parentOf(f)) {
    chain.push_back(f);
    if (f == u"/") break;
  }
  std::reverse(chain.begin(), chain.end());
  for (auto &f : chain) SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
  // Selecting by message does not send CBN_SELCHANGE, so this does not lead back into enterFolder.
  SendMessageW(box, CB_SETCURSEL, chain.size() - 1, 0);
}

void enterFolder(FileDialog &d, const u16 &folder) {
  // Set first, since both fill functions read it. The hook is told last, so a CDM_GETFOLDERPATH it
  // sends in reply gets the new folder and the list is already filled.
  d.folder = folder;
  fillFolderBox(d);
  fillList(d);
  notify(d, CDN_FOLDERCHANGE);
}

std::vector<int> selectedItems(const FileDialog &d) {
  std::vector<int> out;
  // Starting at -1 makes the search include row 0, and the message returns -1 after the last
  // selected row.
  int i = -1;
  while ((i = int(SendMessageW(d.list, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) >= 0) out.push_back(i);
  return out;
}

// The selection shows in the name box: one file's name, or several in quotes.
void selectionChanged(FileDialog &d) {
  std::vector<u16> names;
  std::vector<int> selected = selectedItems(d);
  for (int i : selected)
    if (size_t(i) < d.entries.size() && !d.entries[size_t(i)].second) names.push_back(d.entries[size_t(i)].first);
  // True only when exactly one row is selected and it is a folder. A selected folder puts nothing
  // into the name box, so this flag is how okPressed learns of it.
  d.folderPicked = selected.size() == 1 && size_t(selected[0]) < d.entries.size() && d.entries[size_t(selected[0])].second;
  // If only folders are selected the box keeps its text, so a name already typed is not lost while
  // looking around.
  if (names.size() == 1) setText(d.frame, edt1, names[0]);
  else if (names.size() > 1) {
    // The names are written in the quoted form that typedNames takes apart again when OK is
    // pressed.
    u16 all;
    for (auto &n : names) all += (all.empty() ? u"\"" : u" \"") + n + u"\"";
    setText(d.frame, edt1, all);
  }
  // Read back from the control after the change, so okPressed can tell by comparison whether the
  // user has edited the box since.
  d.textAtSelection = text(d.frame, edt1);
  notify(d, CDN_SELCHANGE);
}

int message(FileDialog &d, const u16 &text, UINT type) {
  u16 caption = d.title.empty() ? u16(d.save ? u"Save As" : u"Open") : d.title;
  // Returns the id of the button pressed, which the overwrite question compares with IDYES.
  return MessageBoxW(d.frame, reinterpret_cast<LPCWSTR>(text.c_str()), reinterpret_cast<LPCWSTR>(caption.c_str()), type);
}

// A default extension given with its dot (".cer") is the same extension: the name gets one dot.
u16 extensionOf(const u16 &given) { return given.substr(std::min(given.find_first_not_of(u'.'), given.size())); }

bool hasExtension(const u16 &name) {
  size_t dot = name.find_last_of(u'.');
  // The dot must have something on both sides: "a.txt" has an extension, while ".profile" and "a."
  // have none.
  return dot != u16::npos && dot > 0 && dot + 1 < name.size();
}

void enterPickedFolder(FileDialog &d) {
  std::vector<int> sel = selectedItems(d);
  // Does nothing for no selection, several rows or a file, so OK with an empty name box leaves the
  // dialog as it is.
  if (sel.size() == 1 && size_t(sel[0]) < d.entries.size() && d.entries[size_t(sel[0])].second)
    enterFolder(d, join(d.folder, d.entries[size_t(sel[0])].first));
}

void goUp(FileDialog &d) {
  // At the root nothing happens, and the hook gets no folder change.
  if (d.folder != u"/") enterFolder(d, parentOf(d.folder));
}

// OK: a folder is entered, a pattern filters, names are checked and become the result.
void okPressed(FileDialog &d) {
  const u16 typed = text(d.frame, edt1);
  std::vector<u16> names = typedNames(typed, d.flags & OFN_ALLOWMULTISELECT);
  // a folder picked in the list is entered unless a name was typed after picking it
  if (names.empty() || (d.folderPicked && typed == d.textAtSelection)) {
    enterPickedFolder(d);
    return;
  }
  // All names are checked before any is used, so one bad name among several leaves the dialog
  // unchanged.
  for (const u16 &n : names) {
    if (n == u".." && names.size() == 1) {
      setText(d.frame, edt1, u16());
      goUp(d);
      return;
    }
    if (climbsOut(n)) {
      message(d, n + u"\nThe file name is not valid.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
  }
  if (names.size() == 1) {
    const u16 &n = names[0];
    // A wildcard is a filter and not an answer: typing "*.log" lists those files until another
    // type is chosen, and the dialog stays open.
    if (n.find_first_of(u"*?") != u16::npos) {
      d.pattern = n;
      fillList(d);
      return;
    }
    u16 path = join(d.folder, n);
    // Typing a folder, relative or absolute, moves the dialog there and clears the box, so that
    // the next OK does not take the same text again.
    if (folderAt(path)) {
      setText(d.frame, edt1, u16());
      enterFolder(d, path);
      return;
    }
  }
  std::vector<u16> paths;
  for (u16 n : names) {
    u16 path = join(d.folder, n);
    // With default extension "txt", saving "notes" gives "notes.txt". When opening, "notes" is
    // kept if a file of that name exists and gets the extension only if not.
    if (!hasExtension(nameOf(path)) && !d.defExt.empty()) {
      u16 withExt = path + u"." + d.defExt;
      if (d.save || !exists(path)) path = withExt;
    }
    // The three checks below are skipped together when the caller wants names unchecked. Each that
    // fails returns with the dialog open and the typed text in place.
    if (!(d.flags & OFN_NOVALIDATE)) {
      if (!folderAt(parentOf(path))) {
        message(d, path + u"\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONEXCLAMATION);
        return;
      }
      if (!d.save && (d.flags & OFN_FILEMUSTEXIST) && !exists(path)) {
        message(d, nameOf(path) + u"\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONEXCLAMATION);
        return;
      }
      // The question is put to the user for each existing file; an answer other than Yes goes back
      // to the dialog and nothing has been written yet.
      if (d.save && (d.flags & OFN_OVERWRITEPROMPT) && exists(path) &&
          message(d, nameOf(path) + u" already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) !=
              IDYES)
        return;
    }
    paths.push_back(path);
  }
  // Both results must be stored before writeBack, which takes them from the dialog and not from
  // the controls.
  d.chosen = paths;
  d.readOnly = IsDlgButtonChecked(d.frame, chx1) == BST_CHECKED;
  // The result did not fit the caller's buffer: the dialog closes as failed, with the reason left
  // in t_lastError.
  if (!d.writeBack(d)) {
    EndDialog(d.frame, FALSE);
    return;
  }
  // The record is filled before this notification because the hook judges the choice by reading
  // it. After a refusal the next OK computes and writes everything again.
  if (notify(d, CDN_FILEOK)) return; // the hook keeps the dialog open
  rememberFolder(parentOf(d.chosen[0]));
  EndDialog(d.frame, TRUE);
}

// Answers a CDM_ request in the caller's width: the size needed, the text copied when it fits.
LRESULT answerText(const FileDialog &d, const u16 &s, WPARAM size, LPARAM buf) {
  if (d.unicode) {
    if (buf && size) copyCut(s, reinterpret_cast<LPWSTR>(buf), UINT(size));
    // The length includes the terminating zero and is in the caller's units: UTF-16 units here,
    // UTF-8 bytes below. A null buffer or size 0 only asks for it.
    return LRESULT(s.size() + 1);
  }
  if (buf && size) copyCut(s, reinterpret_cast<LPSTR>(buf), UINT(size));
  return LRESULT(utf8(s).size() + 1);
}

// Without the read-only box and Help their row goes: the dialog ends below Cancel, with the
// margin it has at the left.
void dropLastRow(HWND frame) {
  RECT cancel{}, list{}, window{}, client{};
  GetWindowRect(GetDlgItem(frame, IDCANCEL), &cancel);
  GetWindowRect(GetDlgItem(frame, lst2), &list);
  // A RECT is laid out as two points, so mapping 2 points turns the whole rectangle from screen to
  // client coordinates.
  MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&cancel), 2);
  MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&list), 2);
  GetWindowRect(frame, &window);
  GetClientRect(frame, &client);
  const int wanted = cancel.bottom + list.left;
  // Only the surplus client height is taken off, which leaves title bar and borders alone. With
  // Cancel ending at 260, a margin of 10 and a client height of 300, the window gets 30 lower.
  SetWindowPos(frame, nullptr, 0, 0, window.right - window.left, window.bottom - window.top - (client.bottom - wanted),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void layOut(FileDialog &d) {
  // The list is a grandchild: the view made it in its WM_CREATE, so it exists by the time the
  // dialog is initialised.
  d.list = GetDlgItem(GetDlgItem(d.frame, lst2), 1);
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 380;
  col.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(u"Name"));
  SendMessageW(d.list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  // folders and files told apart by the shell's own small pictures
  SHFILEINFOW info{};
  // The path only stands for "some folder"; what matters is the returned handle of the system's
  // small image list, into which the iIcon values of fillList point.
  DWORD_PTR icons = SHGetFileInfoW(reinterpret_cast<LPCWSTR>(u"/"), FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                                   SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  SendMessageW(d.list, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(icons));
  // The list allows several rows by default, so single selection is added where the caller did not
  // ask for more.
  if (!(d.flags & OFN_ALLOWMULTISELECT))
    SetWindowLongPtrW(d.list, GWL_STYLE, GetWindowLongPtrW(d.list, GWL_STYLE) | LVS_SINGLESEL);
  HWND types = GetDlgItem(d.frame, cmb1);
  for (auto &f : d.filters) SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
  SendMessageW(types, CB_SETCURSEL, WPARAM(d.filterIndex), 0);
  if (d.flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(d.frame, chx1), SW_HIDE);
  // Set even when the box is hidden: okPressed reads it in either case, so a hidden box hands the
  // caller's own flag back.
  CheckDlgButton(d.frame, chx1, (d.flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
  if (!(d.flags & OFN_SHOWHELP)) ShowWindow(GetDlgItem(d.frame, pshHelp), SW_HIDE);
  // The bottom row holds just these two controls, so it can go only when both are hidden.
  if ((d.flags & OFN_HIDEREADONLY) && !(d.flags & OFN_SHOWHELP)) dropLastRow(d.frame);
  if (d.save) setText(d.frame, IDOK, u"&Save");
  setText(d.frame, edt1, d.initialName);
  u16 caption = d.title.empty() ? u16(d.save ? u"Save As" : u"Open") : d.title;
  SetWindowTextW(d.frame, reinterpret_cast<LPCWSTR>(caption.c_str()));
}

void makeChild(FileDialog &d) {
  if (!(d.flags & OFN_ENABLEHOOK) && !(d.flags & OFN_ENABLETEMPLATE)) return;
  // A template without a hook still needs a dialog procedure; this one handles nothing and leaves
  // all to the defaults.
  auto proc = reinterpret_cast<DLGPROC>(d.hook ? d.hook : LPOFNHOOKPROC([](HWND, UINT, WPARAM, LPARAM) -> UINT_PTR {
                                          return 0;
                                        }));
  // The child receives the caller's record as lParam of WM_INITDIALOG, as hooks of these dialogs
  // expect.
  LPARAM param = reinterpret_cast<LPARAM>(d.record);
  if (d.flags & OFN_ENABLETEMPLATE) {
    LPCWSTR name = reinterpret_cast<LPCWSTR>(d.templateName.c_str());
    d.child = d.unicode ? CreateDialogParamW(d.instance, name, d.frame, proc, param)
                        : CreateDialogParamA(d.instance, reinterpret_cast<LPCSTR>(utf8(d.templateName).c_str()), d.frame,
                                             proc, param);
  } else {
    // A hook without a template gets an empty dialog of no size, so that it has a window for its
    // messages.
    DlgTemplate t(WS_CHILD | DS_CONTROL | DS_3DLOOK, 0, 0, u16());
    d.child = d.unicode ? CreateDialogIndirectParamW(nullptr, t.get(), d.frame, proc, param)
                        : CreateDialogIndirectParamA(nullptr, t.get(), d.frame, proc, param);
  }
  if (!d.child) return;
  // the child's own controls go below the standard ones
  RECT frame, child;
  // The sizes are taken before anything moves: the child goes to the old bottom edge of the client
  // area, and the frame then grows by the child's height. A child 60 high turns a frame of 330
  // into one of 390.
  GetWindowRect(d.frame, &frame);
  GetWindowRect(d.child, &child);
  RECT client;
  GetClientRect(d.frame, &client);
  SetWindowPos(d.child, nullptr, 0, client.bottom, child.right - child.left, child.bottom - child.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // A child without height needs no room, so the frame keeps its size.
  if (child.bottom > child.top)
    SetWindowPos(d.frame, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + (child.bottom - child.top),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(d.child, SW_SHOWNA);
}

INT_PTR frameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG has stored the pointer; controls can send messages earlier than that,
  // hence the tests for it below.
  auto *d = reinterpret_cast<FileDialog *>(GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (msg) {
  case WM_INITDIALOG:
    d = reinterpret_cast<FileDialog *>(lp);
    SetWindowLongPtrW(hwnd, DWLP_USER, lp);
    d->frame = hwnd;
    // The order counts. layOut finds the list that fillList fills and may shorten the frame, and
    // makeChild places the child at the bottom edge that results. The hook is notified when all
    // controls are filled.
    layOut(*d);
    fillFolderBox(*d);
    fillList(*d);
    makeChild(*d);
    notify(*d, CDN_INITDONE);
    notify(*d, CDN_FOLDERCHANGE);
    // the name offered is selected: what the user types replaces it
    SetFocus(GetDlgItem(hwnd, edt1));
    SendDlgItemMessageW(hwnd, edt1, EM_SETSEL, 0, -1);
    // FALSE tells the dialog manager that the focus has been set here; TRUE would move it to the
    // first control.
    return FALSE;
  case WM_COMMAND:
    if (!d) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK: okPressed(*d); return TRUE;
    case IDCANCEL: EndDialog(hwnd, FALSE); return TRUE;
    case ID_UPFOLDER: goUp(*d); return TRUE;
    case edt1:
      // a name typed after a folder was picked is the user's answer, not the folder
      if (HIWORD(wp) == EN_CHANGE && GetFocus() == GetDlgItem(hwnd, edt1)) d->folderPicked = false;
      return TRUE;
    case cmb1:
      if (HIWORD(wp) == CBN_SELCHANGE) {
        d->filterIndex = int(SendMessageW(GetDlgItem(hwnd, cmb1), CB_GETCURSEL, 0, 0));
        // Choosing a type ends the effect of a typed wildcard, which would otherwise hide the new
        // filter.
        d->pattern.clear();
        fillList(*d);
        notify(*d, CDN_TYPECHANGE);
      }
      return TRUE;
    case cmb2:
      if (HIWORD(wp) == CBN_SELCHANGE) {
        HWND box = GetDlgItem(hwnd, cmb2);
        int sel = int(SendMessageW(box, CB_GETCURSEL, 0, 0));
        int n = int(SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(sel), 0));
        // With nothing selected both values are negative, and the buffer is not made.
        if (sel >= 0 && n >= 0) {
          std::vector<WCHAR> buf(size_t(n) + 1);
          SendMessageW(box, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(buf.data()));
          // The box holds full paths, so the text of the row is the folder to enter.
          enterFolder(*d, u16(reinterpret_cast<const char16_t *>(buf.data())));
        }
      }
      return TRUE;
    }
    return FALSE;
  case WM_NOTIFY: {
    auto *hdr = reinterpret_cast<NMHDR *>(lp);
    // Other controls' notifications are left to the default handling; the list's own arrive by way
    // of the view.
    if (!d || hdr->hwndFrom != d->list) return FALSE;
    if (hdr->code == LVN_ITEMCHANGED) {
      auto *lv = reinterpret_cast<NMLISTVIEW *>(lp);
      // The list also reports focus and other state changes. Comparing old and new state lets
      // through only those in which the selected bit flipped.
      if ((lv->uChanged & LVIF_STATE) && ((lv->uNewState ^ lv->uOldState) & LVIS_SELECTED)) selectionChanged(*d);
    } else if (hdr->code == LVN_KEYDOWN) {
      if (reinterpret_cast<NMLVKEYDOWN *>(lp)->wVKey == VK_BACK) goUp(*d);
    } else if (hdr->code == NM_DBLCLK) {
      auto *act = reinterpret_cast<NMITEMACTIVATE *>(lp);
      // A double click on empty space reports row -1.
      if (act->iItem >= 0 && size_t(act->iItem) < d->entries.size()) {
        auto &e = d->entries[size_t(act->iItem)];
        if (e.second) {
          setText(hwnd, edt1, u16());
          // join builds a new string, so the path stays valid although enterFolder clears the
          // entries that e refers to.
          enterFolder(*d, join(d->folder, e.first));
        } else {
          // The first click of the pair has selected the file and put its name in the box, so this
          // is the same as pressing OK.
          okPressed(*d);
        }
      }
    }
    return TRUE;
  }
  case CDM_GETSPEC:
    // A dialog procedure's return value only says that the message was handled; the answer for the
    // sender goes through DWLP_MSGRESULT.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answerText(*d, text(hwnd, edt1), wp, lp));
    return TRUE;
  case CDM_GETFILEPATH: {
    std::vector<u16> names = typedNames(text(hwnd, edt1), false);
    // With folder "/home/u" and "a.txt" in the box the answer is "/home/u/a.txt"; an absolute name
    // in the box is returned as it is.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answerText(*d, join(d->folder, names.empty() ? u16() : names[0]), wp, lp));
    return TRUE;
  }
  case CDM_GETFOLDERPATH: SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answerText(*d, d->folder, wp, lp)); return TRUE;
  case CDM_SETCONTROLTEXT:
    // wp is the control's id, and lp points to text in the width of the caller's record, which
    // decides how it is read.
    setText(hwnd, int(wp), d->unicode ? w(reinterpret_cast<LPCWSTR>(lp)) : w(reinterpret_cast<LPCSTR>(lp)));
    return TRUE;
  case CDM_HIDECONTROL: ShowWindow(GetDlgItem(hwnd, int(wp)), SW_HIDE); return TRUE;
  case CDM_SETDEFEXT:
    // Passes through extensionOf like the record's own default, so ".cer" and "cer" have the same
    // effect.
    d->defExt = extensionOf(d->unicode ? w(reinterpret_cast<LPCWSTR>(lp)) : w(reinterpret_cast<LPCSTR>(lp)));
    return TRUE;
  }
  return FALSE;
}

DlgTemplate frameTemplate() {
  // Positions and sizes are in dialog units, which scale with the font. The bottom row begins at
  // 154, and dropLastRow cuts it off when it is not needed.
  DlgTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK, 280, 170, u16());
  t.item(0x82, u16(), WS_VISIBLE | SS_LEFT, 6, 7, 40, 9, stc4, u"Look &in:");
  // The height of 120 includes the list that drops down, not just the closed box.
  t.item(0x85, u16(), WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 48, 5, 180, 120, cmb2);
  t.item(0x80, u16(), WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 234, 4, 40, 14, ID_UPFOLDER, u"&Up");
  // The view is asked for by class name, so registerDefView must have run before the dialog is
  // created.
  t.item(0, kDefViewClass, WS_VISIBLE | WS_TABSTOP, 6, 22, 268, 92, lst2);
  t.item(0x82, u16(), WS_VISIBLE | SS_LEFT, 6, 122, 54, 9, stc3, u"File &name:");
  t.item(0x81, u16(), WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 62, 120, 156, 12, edt1);
  // layOut changes this label to Save for a save dialog.
  t.item(0x80, u16(), WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 224, 119, 50, 14, IDOK, u"&Open");
  t.item(0x82, u16(), WS_VISIBLE | SS_LEFT, 6, 140, 54, 9, stc2, u"Files of &type:");
  t.item(0x85, u16(), WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 62, 138, 156, 100, cmb1);
  t.item(0x80, u16(), WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 224, 137, 50, 14, IDCANCEL, u"Cancel");
  t.item(0x80, u16(), WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 62, 154, 120, 10, chx1, u"Open as &read-only");
  t.item(0x80, u16(), WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 224, 154, 50, 14, pshHelp, u"&Help");
  return t;
}

// Reads the caller's record into the dialog's state and writes the result back.
template <class R> BOOL run(R *ofn, bool save) {
  using C = std::remove_cv_t<std::remove_pointer_t<decltype(ofn->lpstrFile)>>;
  // Cleared at each start, so after a plain cancel CommDlgExtendedError gives 0 and the caller can
  // tell it from a failure.
  t_lastError = 0;
  if (!ofn || (ofn->lStructSize != sizeof(R) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A)) {
    t_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  // The name buffer is both input and output, so without one there is nowhere to put the result.
  if (!ofn->lpstrFile || !ofn->nMaxFile) {
    t_lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  registerDefView();
  FileDialog d;
  d.save = save;
  // The width of the record's characters decides once which structures, messages and lengths are
  // used for this caller.
  d.unicode = sizeof(C) == 2;
  d.record = ofn;
  d.flags = ofn->Flags;
  d.title = w(ofn->lpstrTitle);
  d.defExt = extensionOf(w(ofn->lpstrDefExt));
  d.filters = filterList(ofn->lpstrFilter);
  // Turns the caller's count from 1 into an index from 0: with three filters, 2 becomes 1, while 0
  // or 4 fall back to the first.
  d.filterIndex = ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= d.filters.size() ? int(ofn->nFilterIndex) - 1 : 0;
  d.hook = (ofn->Flags & OFN_ENABLEHOOK) ? ofn->lpfnHook : nullptr;
  d.instance = ofn->hInstance;
  if ((ofn->Flags & OFN_ENABLETEMPLATE) && ofn->lpTemplateName) {
    if (IS_INTRESOURCE(ofn->lpTemplateName)) {
      d.flags &= ~DWORD(OFN_ENABLETEMPLATE); // numbered templates: not used by our callers
    } else {
      d.templateName = w(ofn->lpTemplateName);
    }
  }
  d.initialName = w(ofn->lpstrFile);
  // startFolder also shortens initialName in place, so the name has to be set before this call.
  d.folder = startFolder(w(ofn->lpstrInitialDir), d.initialName);
  d.writeBack = [ofn](FileDialog &dlg) {
    // Buffer sizes and offsets in the record are in the caller's characters, so narrow callers get
    // lengths in UTF-8 bytes.
    auto length = [](const u16 &s) -> size_t { return sizeof(C) == 1 ? utf8(s).size() : s.size(); };
    std::vector<u16> parts;
    size_t need = 0;
    // One file is returned as its full path; several are returned as the folder followed by the
    // bare names. For x and y in "/a" with multiple selection, need is 3 + 2 + 2 and 1 for the
    // final empty name, 8 in all.
    u16 first = dlg.chosen.size() == 1 ? dlg.chosen[0] : parentOf(dlg.chosen[0]);
    parts.push_back(first);
    if (dlg.chosen.size() > 1)
      for (auto &p : dlg.chosen) parts.push_back(nameOf(p));
    for (auto &p : parts) need += length(p) + 1;
    if (dlg.flags & OFN_ALLOWMULTISELECT) ++need; // the list ends with an empty name
    if (need > ofn->nMaxFile) {
      t_lastError = FNERR_BUFFERTOOSMALL;
      // By the dialogs' convention the size needed is left in the first two bytes of the buffer,
      // capped at 65535, provided the buffer holds that much.
      if (ofn->nMaxFile * sizeof(C) >= 2) {
        WORD size = WORD(std::min<size_t>(need, 0xFFFF));
        std::memcpy(ofn->lpstrFile, &size, 2);
      }
      return false;
    }
    C *out = ofn->lpstrFile;
    for (auto &p : parts) {
      size_t n = length(p);
      // The room given is the text and its terminating zero; the total was compared with nMaxFile
      // above, so the pieces stay inside the buffer.
      copyCut(p, out, UINT(n + 1));
      out += n + 1;
    }
    if (dlg.flags & OFN_ALLOWMULTISELECT) *out = 0;
    const u16 &path = dlg.chosen[0];
    // The offset of the first bare name. For "/home/a.txt" it is 5 + 1 = 6; for "/a.txt" the
    // parent is the slash itself, so nothing is added and it is 1.
    ofn->nFileOffset = WORD(dlg.chosen.size() == 1 ? length(parentOf(path)) + (parentOf(path) == u"/" ? 0 : 1)
                                                     : length(first) + 1);
    size_t dot = path.find_last_of(u'.');
    size_t slash = path.find_last_of(u'/');
    // Points just behind the dot: 8 for "/home/a.txt". A dot in a folder's name does not count,
    // and 0 stands for no extension or several files.
    ofn->nFileExtension = WORD(dlg.chosen.size() == 1 && dot != u16::npos && dot > slash ? length(path.substr(0, dot + 1)) : 0);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) copyCut(nameOf(path), ofn->lpstrFileTitle, UINT(ofn->nMaxFileTitle));
    ofn->nFilterIndex = DWORD(dlg.filterIndex + 1);
    // Both output flags are cleared first, so a value from the caller or from an earlier try does
    // not survive.
    ofn->Flags = (ofn->Flags & ~DWORD(OFN_READONLY | OFN_EXTENSIONDIFFERENT)) | (dlg.readOnly ? OFN_READONLY : 0);
    if (!dlg.defExt.empty() && dot != u16::npos && _wcsicmp(reinterpret_cast<LPCWSTR>(path.substr(dot + 1).c_str()),
                                                           reinterpret_cast<LPCWSTR>(dlg.defExt.c_str())) != 0)
      ofn->Flags |= OFN_EXTENSIONDIFFERENT;
    return true;
  };
  DlgTemplate t = frameTemplate();
  // The dialog gets a pointer to d, which stays valid because this call returns only after
  // EndDialog.
  INT_PTR r = d.unicode ? DialogBoxIndirectParamW(nullptr, t.get(), ofn->hwndOwner, frameProc, reinterpret_cast<LPARAM>(&d))
                        : DialogBoxIndirectParamA(nullptr, t.get(), ofn->hwndOwner, frameProc, reinterpret_cast<LPARAM>(&d));
  // -1 means that the dialog could not be made; otherwise r is the TRUE or FALSE given to
  // EndDialog.
  if (r == -1) {
    t_lastError = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  return BOOL(r);
}
} // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return run(ofn, false); }
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return run(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return run(ofn, true); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return run(ofn, true); }
// Reports on the last dialog of the calling thread, so it must be called on the thread that opened
// it.
DWORD CommDlgExtendedError() { return t_lastError; }
