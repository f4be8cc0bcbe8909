// NEB_CFileFolder: the dialog window's and the file list's procedures are replaced while the
// dialog is open; the chooser finds itself from either window through a per-thread table.
#include "NEB_CFileFolder.h"

#include "commctrl.h"
#include "commdlg.h"

#include <map>
#include <string>
#include <sys/stat.h>

// Runs the common open dialog so that one press can return files and folders together.
// OnInitDialog and OnFolderChange put frameProc and listProc in front of the dialog's and the
// list's own procedures, and WM_DESTROY takes them out again. The buttons and a double click on
// the list fill m_chosen, m_strFolderPath and m_bChosen, either from the selected items or from
// the typed names. A finished choice closes the dialog through its Cancel path, so DoModal reads
// IDCANCEL with m_bChosen set as IDOK. The position and list getters then read m_chosen, which
// stays until the next DoModal clears it.
BEGIN_MESSAGE_MAP(NEB_CFileFolder, CFileDialog)
END_MESSAGE_MAP()

namespace {

const size_t kFileBufferSize = 10000;
const int kMovedControls[] = {stc3, stc2, edt1, cmb1, chx1};

// A window's messages are handled on the thread that created it, so a table per thread needs no
// lock. Both the dialog and its list map to the same chooser.
thread_local std::map<HWND, NEB_CFileFolder *> t_choosers;

NEB_CFileFolder *chooserOf(HWND h) {
  auto found = t_choosers.find(h);
  return found == t_choosers.end() ? nullptr : found->second;
}

RECT childRect(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

bool usable(HWND h) { return h && IsWindowEnabled(h) && IsWindowVisible(h); }

// A name starting with a slash is a full path and drops the folder. Otherwise exactly one slash is
// put between them: "/a" and "/a/" with "b" both give "/a/b".
CString joined(const CString &folder, const CString &name) {
  if (!name.IsEmpty() && name[0] == TEXT('/')) return name;
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == TEXT('/')) return folder + name;
  return folder + TEXT("/") + name;
}

bool exists(const CString &path) {
  struct stat st{};
  return ::stat(path, &st) == 0;
}

CString withSlash(const CString &folder) {
  return !folder.IsEmpty() && folder[folder.GetLength() - 1] == TEXT('/') ? folder : folder + TEXT("/");
}

// The result keeps its final slash: "/a/b.txt" gives "/a/". A slash at index 0, or none at all,
// gives "/".
CString folderOf(const CString &path) {
  const int slash = path.ReverseFind(TEXT('/'));
  return slash <= 0 ? CString(TEXT("/")) : path.Left(slash + 1);
}

// ".." anywhere in a typed name: left to the dialog, which refuses it.
bool climbs(const CString &name) {
  // Compares whole parts between slashes, so "a/../b" matches but "a..b" does not. The last part
  // ends at the string's size, which puts from one past it and ends the loop.
  const std::string s = name.GetString();
  size_t from = 0;
  while (from <= s.size()) {
    size_t to = s.find('/', from);
    if (to == std::string::npos) to = s.size();
    if (s.compare(from, to - from, "..") == 0) return true;
    from = to + 1;
  }
  return false;
}

// One name, or with multiple selection several in quotes.
std::vector<CString> typedNames(const CString &text, bool multi) {
  std::vector<CString> names;
  const std::string s = text.GetString();
  if (!multi || s.find('"') == std::string::npos) {
    CString one(text);
    one.TrimLeft(TEXT(" "));
    one.TrimRight(TEXT(" "));
    if (!one.IsEmpty()) names.push_back(one);
    return names;
  }
  // Takes the text between pairs of quotes: "a" "b" in quotes gives a and b, and what stands
  // between the pairs is skipped. A missing closing quote ends the name at the end of the text,
  // and an empty pair adds nothing.
  size_t i = 0;
  while ((i = s.find('"', i)) != std::string::npos) {
    size_t end = s.find('"', i + 1);
    if (end == std::string::npos) end = s.size();
    if (end > i + 1) names.push_back(CString(s.substr(i + 1, end - i - 1).c_str()));
    i = end + 1;
  }
  return names;
}

} // namespace

NEB_CFileFolder::NEB_CFileFolder(LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd *parent)
    : CFileDialog(TRUE, defExt, fileName, flags, filter, parent, OPENFILENAME_SIZE_VERSION_400),
      m_fileBuffer(kFileBufferSize, 0) {
  if (fileName) lstrcpyn(m_fileBuffer.data(), fileName, int(kFileBufferSize));
  // The dialog writes its result through this pointer, so the buffer is a member that lives as
  // long as the object. It replaces the base class's own buffer to make room for long multiple
  // selections.
  m_ofn.lpstrFile = m_fileBuffer.data();
  m_ofn.nMaxFile = DWORD(kFileBufferSize);
}

NEB_CFileFolder::~NEB_CFileFolder() = default;

INT_PTR NEB_CFileFolder::DoModal() {
  clearChoice();
  m_strTextAtSelection.Empty();
  const INT_PTR result = CFileDialog::DoModal();
  // IDOK without a recorded choice means the dialog accepted a name by itself, so its result is
  // copied into the same members the getters read.
  if (result == IDOK && !m_bChosen) takeStandardResult();
  if (result == IDOK || (result == IDCANCEL && m_bChosen)) return IDOK;
  return result;
}

// A name the dialog accepted itself (a typed path it checked) is the choice as well.
void NEB_CFileFolder::takeStandardResult() {
  for (POSITION p = GetStartPosition(); p;) {
    const CString path = GetNextPathName(p);
    if (!path.IsEmpty()) m_chosen.push_back(path);
  }
  if (m_chosen.empty()) return;
  m_strFolderPath = folderOf(m_chosen.front());
  m_bChosen = true;
}

void NEB_CFileFolder::getSelectedFiles(CStringArray &files) const {
  files.RemoveAll();
  for (const CString &path : m_chosen) files.Add(path);
}

// A position is the index plus one, so that null can mean the end. With two paths the values run
// 1, 2, null.
POSITION NEB_CFileFolder::getFirstPosition() const {
  return m_chosen.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

CString NEB_CFileFolder::getNextPath(POSITION &position) const {
  const size_t at = reinterpret_cast<uintptr_t>(position) - 1;
  // A null position would wrap around to a huge index; it gives an empty path, as does one past
  // the end.
  if (!position || at >= m_chosen.size()) {
    position = nullptr;
    return CString();
  }
  position = at + 1 < m_chosen.size() ? reinterpret_cast<POSITION>(uintptr_t(at + 2)) : nullptr;
  return m_chosen[at];
}

void NEB_CFileFolder::setInitialFolder(LPCTSTR path) {
  m_strInitialFolder = path ? path : TEXT("");
  // The dialog structure holds only a pointer, so the text has to stay in the member until the
  // dialog has run.
  m_ofn.lpstrInitialDir = m_strInitialFolder;
}

void NEB_CFileFolder::setTitle(LPCTSTR text) {
  m_strTitle = text ? text : TEXT("");
  if (m_hWnd && frame()) {
    ::SetWindowText(frame(), m_strTitle);
    return;
  }
  m_ofn.lpstrTitle = m_strTitle;
}

// In an Explorer-style dialog the object's own window is a child of the real dialog, which holds
// the buttons, the name box and the list.
HWND NEB_CFileFolder::frame() const { return m_hWnd ? ::GetParent(m_hWnd) : nullptr; }

HWND NEB_CFileFolder::listView() const {
  HWND view = ::GetDlgItem(frame(), lst2);
  return view ? ::GetDlgItem(view, 1) : nullptr;
}

CString NEB_CFileFolder::currentFolder() const {
  // The first call, with no buffer, asks for the length. An error gives a negative size, which
  // leaves a one-character buffer of zero.
  const LRESULT size = ::SendMessage(frame(), CDM_GETFOLDERPATH, 0, 0);
  std::vector<TCHAR> buffer(size_t(size > 0 ? size : 0) + 1, 0);
  ::SendMessage(frame(), CDM_GETFOLDERPATH, WPARAM(buffer.size()), reinterpret_cast<LPARAM>(buffer.data()));
  return CString(buffer.data());
}

std::vector<int> NEB_CFileFolder::selectedItems() const {
  std::vector<int> items;
  HWND list = listView();
  // Starting from -1 makes the search include item 0. Items come back in list order, and -1 ends
  // the loop.
  int i = -1;
  while (list && (i = int(::SendMessage(list, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) >= 0) items.push_back(i);
  return items;
}

CString NEB_CFileFolder::itemText(int item) const {
  std::vector<TCHAR> buffer(256);
  for (;;) {
    LVITEM lv{};
    lv.iSubItem = 0;
    lv.pszText = buffer.data();
    lv.cchTextMax = int(buffer.size());
    const LRESULT n = ::SendMessage(listView(), LVM_GETITEMTEXT, WPARAM(item), reinterpret_cast<LPARAM>(&lv));
    // A text that fills the buffer may have been cut, so it is read again into one twice as large.
    // With 256 characters, up to 254 are accepted at once; 255 leads to a second try with 512.
    if (size_t(n) + 1 < buffer.size()) return CString(buffer.data());
    buffer.resize(buffer.size() * 2);
  }
}

bool NEB_CFileFolder::isFolderPath(const CString &path) const {
  struct stat st{};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL NEB_CFileFolder::OnInitDialog() {
  CFileDialog::OnInitDialog();
  HWND dialog = frame();
  // The table entry comes before the new procedure, since frameProc can find neither this object
  // nor the old procedure without it.
  t_choosers[dialog] = this;
  m_pDialogProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtr(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NEB_CFileFolder::frameProc)));
  ::SetDlgItemText(dialog, IDOK, TEXT("Add"));
  layOut();
  return TRUE;
}

void NEB_CFileFolder::layOut() {
  HWND dialog = frame();
  HWND ok = ::GetDlgItem(dialog, IDOK);
  const RECT okRect = childRect(dialog, ok), cancelRect = childRect(dialog, ::GetDlgItem(dialog, IDCANCEL));
  // The distance between the OK and Cancel rows is how far the name and filter controls move down.
  // That frees the left end of the OK row for the Open button.
  const int down = cancelRect.top - okRect.top;
  for (int id : kMovedControls) {
    HWND control = ::GetDlgItem(dialog, id);
    if (!control || !::IsWindowEnabled(control)) continue;
    const RECT r = childRect(dialog, control);
    ::SetWindowPos(control, nullptr, r.left, r.top + down, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HWND last = usable(::GetDlgItem(dialog, chx1)) ? ::GetDlgItem(dialog, chx1) : ::GetDlgItem(dialog, cmb1);
  RECT window{}, client{};
  ::GetWindowRect(dialog, &window);
  ::GetClientRect(dialog, &client);
  if (last) {
    // The window grows by what the lowest control lacks plus a margin of 10: with its bottom at
    // 300 and a client height of 290, it grows by 20.
    const int wanted = childRect(dialog, last).bottom + 10;
    ::SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left,
                   (window.bottom - window.top) + (wanted - client.bottom), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const RECT open{5, okRect.top, 5 + (okRect.right - okRect.left), okRect.bottom};
  m_openButton.Create(TEXT("Button"), TEXT("Open"), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, open,
                      CWnd::FromHandle(dialog), NEB_FILEFOLDER_OPEN_ID);
  m_openButton.SendMessage(WM_SETFONT, ::SendMessage(ok, WM_GETFONT, 0, 0), 0);
  m_openButton.EnableWindow(FALSE);
}

void NEB_CFileFolder::OnFolderChange() {
  HWND list = listView();
  // The same list must not be hooked twice: listProc would be saved as its own old procedure and
  // call itself without end.
  if (!list || list == m_hHookedList) return;
  m_hHookedList = list;
  t_choosers[list] = this;
  m_pListProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NEB_CFileFolder::listProc)));
}

// Open enters the one selected folder; with files selected it adds them.
void NEB_CFileFolder::OnFileNameChange() {
  m_strTextAtSelection = typedText();
  const CString folder = currentFolder();
  const std::vector<int> items = selectedItems();
  int folders = 0;
  // Two folders already settle the answer, so the costly check of each item stops there. One
  // folder among files still enables the button, and openPressed then enters that folder.
  for (int item : items) {
    if (isFolderPath(joined(folder, itemText(item))) && ++folders > 1) break;
  }
  if (m_openButton.m_hWnd) m_openButton.EnableWindow(folders == 1 || (folders == 0 && !items.empty()));
}

CString NEB_CFileFolder::typedText() const {
  HWND box = ::GetDlgItem(frame(), edt1);
  std::vector<TCHAR> buffer(size_t(::GetWindowTextLength(box)) + 1, 0);
  ::GetWindowText(box, buffer.data(), int(buffer.size()));
  return CString(buffer.data());
}

// A name in the box that the last selection did not put there was typed by the user.
bool NEB_CFileFolder::typedSinceSelection() const {
  const CString text = typedText();
  return !text.IsEmpty() && text != m_strTextAtSelection;
}

// Typed names are resolved against the folder shown, full paths taken as given; when all of
// them exist they are the choice. One folder, a missing name or a pattern is left to the dialog:
// it enters the folder or says what is wrong.
bool NEB_CFileFolder::chooseTyped() {
  // All or nothing: one name that fails sends the whole text to the dialog and leaves the recorded
  // choice untouched.
  const std::vector<CString> names = typedNames(typedText(), (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0);
  if (names.empty()) return false;
  const CString folder = currentFolder();
  std::vector<CString> paths;
  for (const CString &name : names) {
    if (climbs(name) || name.FindOneOf(TEXT("*?")) >= 0) return false;
    // Slashes at the end are removed, or folderOf would return the folder itself instead of its
    // parent: "/a/docs/" becomes "/a/docs", whose folder is "/a/". The root "/" stays.
    CString path = joined(folder, name);
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == TEXT('/')) path.Delete(path.GetLength() - 1);
    if (!exists(path)) return false;
    paths.push_back(path);
  }
  if (paths.size() == 1 && isFolderPath(paths[0])) return false;
  clearChoice();
  m_chosen = paths;
  m_strFolderPath = folderOf(paths.front());
  m_bChosen = true;
  return true;
}

void NEB_CFileFolder::clearChoice() {
  m_chosen.clear();
  m_bChosen = false;
}

// Replaces an earlier choice with the selected items. With nothing selected m_bChosen stays false
// and the callers leave the command to the dialog.
void NEB_CFileFolder::recordChoice() {
  clearChoice();
  const std::vector<int> items = selectedItems();
  if (items.empty()) return;
  m_strFolderPath = withSlash(currentFolder());
  for (int item : items) m_chosen.push_back(m_strFolderPath + itemText(item));
  m_bChosen = !m_chosen.empty();
}

// Enters the one selected folder: its full path goes into the name box for the dialog's
// own OK handling, and the box is emptied again afterwards.
void NEB_CFileFolder::openPressed() {
  HWND dialog = frame();
  // Disabled until the next selection change, when OnFileNameChange decides again.
  m_openButton.EnableWindow(FALSE);
  const CString folder = currentFolder();
  CString target;
  for (int item : selectedItems()) {
    const CString path = joined(folder, itemText(item));
    if (isFolderPath(path)) {
      target = path;
      break;
    }
  }
  // Without a folder the button acts as Add. With one, the OK goes to the saved procedure
  // directly, past the IDOK case of frameProc that records choices.
  if (target.IsEmpty()) {
    addSelection();
    return;
  }
  ::SetDlgItemText(dialog, edt1, target);
  ::CallWindowProc(m_pDialogProc, dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
  ::SetDlgItemText(dialog, edt1, TEXT(""));
}

// A choice ends the dialog without the checks of a typed name; DoModal reports IDOK.
LRESULT NEB_CFileFolder::endWithChoice() {
  HWND dialog = frame();
  // The saved procedure is called directly because frameProc treats IDCANCEL as the user's Cancel
  // and would clear the choice just made.
  return ::CallWindowProc(m_pDialogProc, dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                          reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
}

void NEB_CFileFolder::addSelection() {
  recordChoice();
  if (m_bChosen) endWithChoice();
}

LRESULT NEB_CFileFolder::frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  NEB_CFileFolder *self = chooserOf(hwnd);
  if (!self) return ::DefWindowProc(hwnd, msg, wParam, lParam);
  // Copied first, because the message still has to be passed on after WM_DESTROY has removed the
  // table entries.
  WNDPROC old = self->m_pDialogProc;
  // Commands from controls carry the control's window in lParam; those from menus and accelerators
  // carry zero and pass through.
  if (msg == WM_COMMAND && lParam) {
    switch (LOWORD(wParam)) {
    case NEB_FILEFOLDER_OPEN_ID:
      if (HIWORD(wParam) == BN_CLICKED) self->openPressed();
      return 0;
    case IDOK:
      if (self->typedSinceSelection()) {
        if (self->chooseTyped()) return self->endWithChoice();
        break;
      }
      self->recordChoice();
      if (self->m_bChosen) return self->endWithChoice();
      break;
    case IDCANCEL: self->clearChoice(); break;
    default: break;
    }
  }
  if (msg == WM_DESTROY) {
    ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    t_choosers.erase(hwnd);
    if (self->m_hHookedList) {
      ::SetWindowLongPtr(self->m_hHookedList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->m_pListProc));
      t_choosers.erase(self->m_hHookedList);
    }
    // Reset together with the button's window, so that the same object can open the dialog again
    // and hook the new list.
    self->m_hHookedList = nullptr;
    if (self->m_openButton.m_hWnd) self->m_openButton.DestroyWindow();
  }
  return ::CallWindowProc(old, hwnd, msg, wParam, lParam);
}

LRESULT NEB_CFileFolder::listProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  NEB_CFileFolder *self = chooserOf(hwnd);
  if (!self) return ::DefWindowProc(hwnd, msg, wParam, lParam);
  WNDPROC old = self->m_pListProc;
  if (msg == WM_LBUTTONDBLCLK) {
    // Recorded before the list acts on the double click, while the selection and folder are still
    // the ones clicked. If the dialog then ends with IDOK, DoModal keeps this choice.
    self->recordChoice();
    self->m_openButton.EnableWindow(FALSE);
  }
  return ::CallWindowProc(old, hwnd, msg, wParam, lParam);
}
