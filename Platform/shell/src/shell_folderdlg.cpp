// The folder browser and the item lists it answers.
#include "shell_dlgtemplate.h"
#include "shell_internal.h"
#include "shlobj.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

using namespace shellimpl;

namespace {
// Runs a modal folder chooser and returns the choice as an item list, here one block holding a
// UTF-8 path. browse keeps the state in a Browser on its stack and hands its address to
// browserProc, which finds it again through DWLP_USER. Moving to another folder refills the list
// with show and then records the choice with selectionIs, which also tells the caller's callback.
// The SHGetPathFromIDList functions read the path back out of the block.
const WORD kList = 0x3741, kTitle = 0x3742, kPath = 0x3743, kUp = 0x3744;

// Layout: a two-byte size that counts itself, the path with its terminator, then a zero size that
// ends the list. "/tmp" gives 2 + 4 + 1 = 7, in a block of 9 bytes. Returns null if the size does
// not fit in a USHORT or memory runs out; the caller frees the block with ILFree.
LPITEMIDLIST makeIdList(const u16 &path) {
  std::string p = utf8(path);
  size_t cb = sizeof(USHORT) + p.size() + 1;
  if (cb > 0xFFFF) return nullptr;
  auto *block = static_cast<BYTE *>(CoTaskMemAlloc(cb + sizeof(USHORT)));
  if (!block) return nullptr;
  USHORT size = USHORT(cb), end = 0;
  std::memcpy(block, &size, sizeof size);
  std::memcpy(block + sizeof(USHORT), p.c_str(), p.size() + 1);
  // memcpy, because this offset can be odd, as with the 7 above.
  std::memcpy(block + cb, &end, sizeof end);
  return reinterpret_cast<LPITEMIDLIST>(block);
}

// Reads the first item only. A size of 2 or less means there is no path; then the result is false
// and path stays untouched.
bool pathOf(LPCITEMIDLIST pidl, u16 &path) {
  if (!pidl) return false;
  USHORT cb = 0;
  std::memcpy(&cb, pidl, sizeof cb);
  if (cb <= sizeof(USHORT)) return false;
  const char *p = reinterpret_cast<const char *>(pidl) + sizeof(USHORT);
  size_t n = strnlen(p, cb - sizeof(USHORT));
  path = win32::toUtf16(std::string(p, n));
  return true;
}

struct Browser {
  bool unicode = false;
  UINT flags = 0;
  BFFCALLBACK callback = nullptr;
  LPARAM data = 0;
  u16 title;
  HWND dlg = nullptr, list = nullptr;
  u16 shown;              // the folder whose folders are listed
  u16 selection;          // the folder chosen so far
  // Row i of the list view shows names[i], so the two must be refilled together and in the same
  // order.
  std::vector<u16> names; // the listed folders
};

u16 joinPath(const u16 &folder, const u16 &name) { return folder == u"/" ? u"/" + name : folder + u"/" + name; }
// "/usr/lib" gives "/usr"; "/usr" and the root itself give "/".
u16 parentPath(const u16 &path) {
  size_t slash = path.find_last_of(u'/');
  return slash == 0 || slash == u16::npos ? u16(u"/") : path.substr(0, slash);
}

void tell(Browser &b, UINT msg, LPARAM lp) {
  if (b.callback) b.callback(b.dlg, msg, lp, b.data);
}

// The item list lives only during the callback, so a callback that wants to keep it must copy it.
// For a path too long for makeIdList the callback gets null.
void selectionIs(Browser &b, const u16 &path) {
  b.selection = path;
  SetDlgItemTextW(b.dlg, kPath, reinterpret_cast<LPCWSTR>(path.c_str()));
  LPITEMIDLIST pidl = makeIdList(path);
  tell(b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(pidl));
  CoTaskMemFree(pidl);
}

// Leaves selection alone; callers set it afterwards. A folder that can't be opened shows as an
// empty list.
void show(Browser &b, const u16 &folder) {
  b.shown = folder;
  b.names.clear();
  if (DIR *dir = opendir(utf8(folder).c_str())) {
    while (dirent *e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      u16 name = win32::toUtf16(e->d_name);
      if (isFolder(utf8(joinPath(folder, name)))) b.names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(b.names.begin(), b.names.end(), [](const u16 &x, const u16 &y) {
    return _wcsicmp(reinterpret_cast<LPCWSTR>(x.c_str()), reinterpret_cast<LPCWSTR>(y.c_str())) < 0;
  });
  SendMessageW(b.list, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < b.names.size(); ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = int(i);
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(b.names[i].c_str()));
    SendMessageW(b.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

// The list view answers with LVN_ITEMCHANGED before SendMessageW returns, so browserProc has
// already called selectionIs by then.
void selectItem(Browser &b, int index) {
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(b.list, LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

// A folder set from outside is shown inside its parent, selected.
void setSelection(Browser &b, const u16 &path) {
  u16 p = path;
  while (p.size() > 1 && p.back() == u'/') p.pop_back();
  if (p.empty() || !isFolder(utf8(p))) return;
  if (p == u"/") {
    show(b, p);
    selectionIs(b, p);
    return;
  }
  show(b, parentPath(p));
  auto it = std::find(b.names.begin(), b.names.end(), p.substr(p.find_last_of(u'/') + 1));
  if (it != b.names.end()) selectItem(b, int(it - b.names.begin())); // tells the change itself
  // Needed when the folder has no row, such as "/home/u/.config", which show skips for its dot. If
  // the row's notification already recorded p, this test prevents a second callback.
  if (b.selection != p) selectionIs(b, p);
}

INT_PTR browserProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto *b = reinterpret_cast<Browser *>(GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (msg) {
  case WM_INITDIALOG: {
    b = reinterpret_cast<Browser *>(lp);
    // Stored before the callback runs, since the callback may send BFFM_SETSELECTION at once and
    // that case needs the pointer.
    SetWindowLongPtrW(hwnd, DWLP_USER, lp);
    b->dlg = hwnd;
    b->list = GetDlgItem(hwnd, kList);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 260;
    col.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(u"Folder"));
    SendMessageW(b->list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    SetDlgItemTextW(hwnd, kTitle, reinterpret_cast<LPCWSTR>(b->title.c_str()));
    // The user's home, unless the caller's callback names another folder once initialised.
    const char *home = getenv("HOME");
    u16 start = home != nullptr && isFolder(home) ? win32::toUtf16(home) : u16(u"/");
    show(*b, start);
    // Set directly, not through selectionIs, so that BFFM_INITIALIZED is the first message the
    // callback gets.
    b->selection = start;
    SetDlgItemTextW(hwnd, kPath, reinterpret_cast<LPCWSTR>(start.c_str()));
    tell(*b, BFFM_INITIALIZED, 0);
    return TRUE;
  }
  case BFFM_SETSELECTIONA:
  case BFFM_SETSELECTIONW:
    if (b && wp) setSelection(*b, msg == BFFM_SETSELECTIONW ? w(reinterpret_cast<LPCWSTR>(lp)) : w(reinterpret_cast<LPCSTR>(lp)));
    return TRUE;
  case BFFM_ENABLEOK: EnableWindow(GetDlgItem(hwnd, IDOK), lp != 0); return TRUE;
  case BFFM_SETSTATUSTEXTA:
  case BFFM_SETSTATUSTEXTW: return TRUE; // no status line in this browser
  case WM_COMMAND:
    if (!b) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK: EndDialog(hwnd, IDOK); return TRUE;
    case IDCANCEL: EndDialog(hwnd, IDCANCEL); return TRUE;
    case kUp:
      if (b->shown != u"/") {
        u16 up = parentPath(b->shown);
        show(*b, up);
        selectionIs(*b, up);
      }
      return TRUE;
    }
    return FALSE;
  case WM_NOTIFY: {
    auto *hdr = reinterpret_cast<NMHDR *>(lp);
    if (!b || hdr->hwndFrom != b->list) return FALSE;
    if (hdr->code == LVN_ITEMCHANGED) {
      auto *lv = reinterpret_cast<NMLISTVIEW *>(lp);
      // Moving from row 2 to row 5 also reports row 2 losing its selection; only the newly
      // selected row passes. An index of -1 turns into a huge size_t and fails the range test.
      if ((lv->uChanged & LVIF_STATE) && (lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED) &&
          size_t(lv->iItem) < b->names.size())
        selectionIs(*b, joinPath(b->shown, b->names[size_t(lv->iItem)]));
    } else if (hdr->code == NM_DBLCLK) {
      auto *act = reinterpret_cast<NMITEMACTIVATE *>(lp);
      if (act->iItem >= 0 && size_t(act->iItem) < b->names.size()) {
        // Built before show, which replaces both shown and names.
        u16 into = joinPath(b->shown, b->names[size_t(act->iItem)]);
        show(*b, into);
        selectionIs(*b, into);
      }
    }
    return TRUE;
  }
  }
  return FALSE;
}

template <class BI> LPITEMIDLIST browse(BI *bi) {
  if (!bi) return nullptr;
  // Registers the list view class; without it the dialog could not create that control.
  InitCommonControls();
  Browser b;
  // sizeof does not evaluate its operand, so a null title is not read here. It gives 2 for the
  // wide structure and 1 for the other.
  b.unicode = sizeof(*bi->lpszTitle) == 2;
  b.flags = bi->ulFlags;
  b.callback = bi->lpfn;
  b.data = bi->lParam;
  b.title = w(bi->lpszTitle);
  DlgTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK, 200, 190, u"Browse for Folder");
  t.item(0x82, u16(), WS_VISIBLE | SS_LEFT, 7, 6, 186, 18, kTitle);
  // SS_NOPREFIX keeps an "&" in a folder name visible instead of underlining the next letter.
  t.item(0x82, u16(), WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 7, 26, 150, 9, kPath);
  t.item(0x80, u16(), WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 160, 24, 33, 13, kUp, u"&Up");
  t.item(0, u16(reinterpret_cast<const char16_t *>(WC_LISTVIEWW)),
         WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, 7,
         40, 186, 124, kList);
  t.item(0x80, u16(), WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 88, 170, 50, 14, IDOK, u"OK");
  t.item(0x80, u16(), WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 143, 170, 50, 14, IDCANCEL, u"Cancel");
  INT_PTR r = b.unicode ? DialogBoxIndirectParamW(nullptr, t.get(), bi->hwndOwner, browserProc, reinterpret_cast<LPARAM>(&b))
                        : DialogBoxIndirectParamA(nullptr, t.get(), bi->hwndOwner, browserProc, reinterpret_cast<LPARAM>(&b));
  // Covers Cancel as well as a dialog that could not be created.
  if (r != IDOK) return nullptr;
  if (bi->pszDisplayName) {
    u16 name = b.selection == u"/" ? b.selection : b.selection.substr(b.selection.find_last_of(u'/') + 1);
    copyCut(name, bi->pszDisplayName, MAX_PATH);
  }
  return makeIdList(b.selection);
}

// Puts IMalloc over the CoTaskMem functions, so memory from here and from makeIdList can be freed
// either way. The reference counts are fixed because SHGetMalloc gives out one static object.
class TaskAllocator final : public IMalloc {
public:
  STDMETHODIMP QueryInterface(REFIID riid, void **pp) override {
    if (!pp) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMalloc) {
      *pp = static_cast<IMalloc *>(this);
      return S_OK;
    }
    *pp = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; } // lives as long as the process
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(void *) Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
  STDMETHODIMP_(void *) Realloc(void *pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
  STDMETHODIMP_(void) Free(void *pv) override { CoTaskMemFree(pv); }
  STDMETHODIMP_(SIZE_T) GetSize(void *) override { return SIZE_T(-1); }
  STDMETHODIMP_(int) DidAlloc(void *) override { return -1; }
  STDMETHODIMP_(void) HeapMinimize() override {}
};
} // namespace

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA bi) { return browse(bi); }
LPITEMIDLIST SHBrowseForFolderW(LPBROWSEINFOW bi) { return browse(bi); }

// The buffer must have room for MAX_PATH characters, the size passed to copyCut. On FALSE it is
// not written.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path) {
  u16 p;
  if (!path || !pathOf(pidl, p)) return FALSE;
  copyCut(p, path, MAX_PATH);
  return TRUE;
}
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path) {
  u16 p;
  if (!path || !pathOf(pidl, p)) return FALSE;
  copyCut(p, path, MAX_PATH);
  return TRUE;
}
void ILFree(LPITEMIDLIST pidl) { CoTaskMemFree(pidl); }

HRESULT SHGetMalloc(LPMALLOC *malloc) {
  static TaskAllocator allocator;
  if (!malloc) return E_INVALIDARG;
  *malloc = &allocator;
  return S_OK;
}
