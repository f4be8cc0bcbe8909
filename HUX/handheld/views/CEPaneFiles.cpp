// The panes' file list: items owning their paths, the case-blind duplicate check, the labels of
// the file dialog and the refusal of a path the services cannot carry.
#include "CEPaneFiles.h"

#include "CEHelpers.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"
#include "shellapi.h"

namespace cepanefiles {

namespace {
// Manages list items whose data is a heap CString with the full path, while the visible text is
// only the file name. addFile allocates that string, and removeSelected and removeAll free it
// before deleting the items, so items must not be deleted by other means. The duplicate and length
// checks are separate calls that addFile does not make itself.
const UINT kAnyItem = UINT(-1);
const UINT kSelectedItems = 1;

const CString *pathOf(const NEB_CListCtrl &list, int index) {
  return reinterpret_cast<const CString *>(list.getItemData(index));
}

int systemIcon(const CString &path) {
  SHFILEINFO info{};
  SHGetFileInfo(path, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON);
  // SHGFI_ICON returns an icon handle the caller owns; only the index is used, so the handle is
  // destroyed here.
  if (info.hIcon != nullptr) ::DestroyIcon(info.hIcon);
  return info.iIcon;
}
} // namespace

bool isListed(const NEB_CListCtrl &list, const CString &path) {
  // Both sides are upper-cased copies, so the stored path keeps its case: "/Docs/a.txt" matches
  // "/docs/A.TXT".
  CString wanted = path;
  wanted.MakeUpper();
  for (int index = list.getNextItem(-1, kAnyItem); index >= 0; index = list.getNextItem(index, kAnyItem)) {
    CString listed = *pathOf(list, index);
    listed.MakeUpper();
    if (listed == wanted) return true;
  }
  return false;
}

void addFile(NEB_CListCtrl &list, const CString &path) {
  _LC_ITEMINFO item;
  item.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_DATA;
  item.text = GetFileNameOfPath(path);
  item.image = systemIcon(path);
  item.data = reinterpret_cast<DWORD_PTR>(new CString(path));
  // Inserting at 0 puts the newest file first: adding A and then B lists B, A, and listedPaths
  // returns them in that order.
  list.insertItem(0, item);
}

void removeSelected(NEB_CListCtrl &list) {
  // Removes one item per call, the first selected one, and does nothing when none is selected.
  const int selected = list.getNextItem(-1, kSelectedItems);
  if (selected < 0) return;
  delete pathOf(list, selected);
  list.deleteItem(selected);
}

void removeAll(NEB_CListCtrl &list) {
  // Allows the call before the control is created or after it is destroyed.
  if (!::IsWindow(list.m_hWnd)) return;
  for (int index = list.getNextItem(-1, kAnyItem); index >= 0; index = list.getNextItem(index, kAnyItem))
    delete pathOf(list, index);
  list.deleteAllItems();
}

void listedPaths(const NEB_CListCtrl &list, CStringArray &out) {
  // Earlier contents of the array are dropped, so an empty list gives an empty array.
  out.RemoveAll();
  for (int index = list.getNextItem(-1, kAnyItem); index >= 0; index = list.getNextItem(index, kAnyItem))
    out.Add(*pathOf(list, index));
}

// Strictly less leaves room for the terminator: 259 characters fit, 260 do not.
bool fits(const CString &path) { return path.GetLength() < kPathChars; }

void refuseLongPath(CWnd *owner, const CString &path, UINT textId, UINT captionId) {
  // the message box reads markup: a '^' of the name stands for itself
  CString name = GetFileNameOfPath(path);
  // Doubling happens on the name alone, before formatting, so markup in the loaded text keeps
  // working; "a^b" becomes "a^^b".
  name.Replace(TEXT("^"), TEXT("^^"));
  CString text;
  text.Format(LoadedString(textId), static_cast<LPCTSTR>(name));
  ShowMessageBox(owner, text, LoadedString(captionId), MB_OK | MB_ICONERROR);
}

CFileDialogLabels dialogLabels() {
  CFileDialogLabels labels;
  labels.m_strFolder = LoadedString(IDS_CE_LOOK_IN);
  labels.m_strName = LoadedString(IDS_CE_FILE_NAME);
  labels.m_strType = LoadedString(IDS_CE_FILE_TYPE);
  labels.m_strOpen = LoadedString(IDS_CE_FILE_ADD);
  labels.m_strOpenFolder = LoadedString(IDS_CE_FOLDER_OPEN);
  labels.m_strSave = LoadedString(IDS_CE_FILE_SAVE);
  labels.m_strCancel = LoadedString(IDS_CE_FILE_CANCEL);
  labels.m_strReplace = LoadedString(IDS_CE_FILE_REPLACE);
  labels.m_strNotFound = LoadedString(IDS_CE_FILE_NOT_FOUND);
  labels.m_strInvalidCaption = LoadedString(IDS_CE_INVALID_CHARACTERS_CAPTION);
  labels.m_strInvalidText = LoadedString(IDS_CE_INVALID_CHARACTERS);
  return labels;
}

} // namespace cepanefiles
