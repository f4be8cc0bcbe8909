// NEB_CFileDialog: the folder's entries in the list, the type filter, and what the selection
// puts into the name field.
#include "NEB_CFileDialog.h"

#include "shellapi.h"

namespace {

// What the list shows of a file: its name without the extension. A name whose extension is
// empty ("report.") is shown whole, so that it comes back as the same name.
CString titleOf(const cefolders::Entry &entry) {
  // A folder keeps its whole name, dots included, because only files have an extension to hide.
  if (entry.folder) return entry.name;
  const CString extension = CEFileFilter::extensionOf(entry.name);
  // The extra 1 removes the dot: "report.txt" has 10 characters and an extension of 3, so Left(6)
  // leaves "report".
  return extension.IsEmpty() ? entry.name : entry.name.Left(entry.name.GetLength() - extension.GetLength() - 1);
}

} // namespace

// The rows go before the entries, because each row's data is an index into m_entries. Without a
// list window only the entries are dropped.
void NEB_CFileDialog::clearList() {
  if (m_list.m_hWnd) {
    m_list.lockUpdate(TRUE);
    m_list.deleteAllItems();
    m_list.lockUpdate(FALSE);
  }
  m_entries.clear();
}

void NEB_CFileDialog::fillList(std::vector<cefolders::Entry> &entries) {
  HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  // While the guard is not 0, onSelectionChanged and OnNameChange return at once, so rebuilding
  // the rows cannot change the name field or the buttons.
  m_nUpdateGuard = 2;
  m_list.lockUpdate(TRUE);
  m_list.deleteAllItems();
  // The swap avoids copying the entries and leaves the previous folder's entries in the caller's
  // vector.
  m_entries.swap(entries);
  showFolderButton();
  const CString parent = cefolders::parentOf(m_strFolder);
  m_btnUp.EnableWindow(!parent.IsEmpty() && isAllowed(parent));
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const cefolders::Entry &entry = m_entries[i];
    SHFILEINFO info{};
    SHGetFileInfo(m_strWorkingFolder + entry.name, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    _LC_ITEMINFO item;
    item.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_DATA | NEB_LCIF_STATE;
    item.text = titleOf(entry);
    item.image = info.iIcon;
    // entryOf reads this index back, so m_entries must not be reordered or shortened while its
    // rows exist.
    item.data = DWORD_PTR(i);
    item.stateMask = NEB_LCIS_DISABLED;
    // An entry that fails the filter still gets a row, only disabled, so refilter can bring it
    // back without reading the folder again.
    item.state = passesFilter(entry) ? 0 : NEB_LCIS_DISABLED;
    m_list.insertItem(m_list.getItemCount(), item);
  }
  m_list.lockUpdate(FALSE);
  m_nUpdateGuard = 0;
  ::SetCursor(previous);
}

void NEB_CFileDialog::showFolderButton() {
  SHFILEINFO info{};
  SHGetFileInfo(m_strFolder, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON);
  m_btnLookIn.SetWindowText(info.szDisplayName);
  m_btnLookIn.setIcon(&m_systemImages, info.iIcon, -1);
}

// Folders pass; a name that cannot be handed back intact never does.
bool NEB_CFileDialog::passesFilter(const cefolders::Entry &entry) const {
  if (!entry.choosable) return false;
  return entry.folder || m_filter.passes(selectedFilterEntry(), entry.name);
}

// -1 stands both for a missing type box and for a box with nothing selected, since CB_GETCURSEL
// then answers CB_ERR, which is -1.
int NEB_CFileDialog::selectedFilterEntry() const {
  return m_typeBox.m_hWnd ? int(::SendMessage(m_typeBox.m_hWnd, CB_GETCURSEL, 0, 0)) : -1;
}

void NEB_CFileDialog::refilter() {
  m_nUpdateGuard = 2;
  m_list.lockUpdate(TRUE);
  for (int i = 0; i < m_list.getItemCount(); ++i)
    if (const cefolders::Entry *entry = entryOf(i))
      m_list.setItemState(i, NEB_LCIS_DISABLED, passesFilter(*entry) ? 0 : NEB_LCIS_DISABLED);
  m_list.lockUpdate(FALSE);
  m_nUpdateGuard = 0;
}

void NEB_CFileDialog::OnTypeChange() { refilter(); }

// The pointer goes into m_entries, so it must not be kept across clearList or fillList.
const cefolders::Entry *NEB_CFileDialog::entryOf(int item) const {
  if (item < 0 || item >= m_list.getItemCount()) return nullptr;
  const size_t index = size_t(m_list.getItemData(item));
  return index < m_entries.size() ? &m_entries[index] : nullptr;
}

void NEB_CFileDialog::setOkCaption(const CString &caption) {
  CString shown;
  m_btnOk.GetWindowText(shown);
  if (shown != caption) m_btnOk.SetWindowText(caption);
}

void NEB_CFileDialog::enableOk(bool on) { m_btnOk.EnableWindow(on ? TRUE : FALSE); }

void NEB_CFileDialog::onSelectionChanged(const NEB_NMLCSELCHANGED &change) {
  if (m_nUpdateGuard) return;
  CString caption = m_request.isSave() ? m_labels.m_strSave : m_labels.m_strOpen;
  bool folderChosen = false;
  if (change.selected) {
    const cefolders::Entry *entry = entryOf(change.item);
    m_nUpdateGuard = 2;
    if (entry && entry->folder) {
      // A chosen folder stands alone: the other rows are deselected and the button offers to open
      // it. A chosen file instead drops selected folders below but keeps the other files.
      m_list.deselectAllExcept(change.item);
      caption = m_labels.m_strOpenFolder;
      folderChosen = true;
    } else {
      for (int i = m_list.getNextItem(-1, NEB_LCIS_SELECTED); i >= 0; i = m_list.getNextItem(i, NEB_LCIS_SELECTED))
        if (i != change.item && entryOf(i) && entryOf(i)->folder) m_list.setItemState(i, NEB_LCIS_SELECTED, 0);
    }
    m_nUpdateGuard = 0;
    enableOk(true);
  }
  setOkCaption(caption);
  // In a run of changes only the last one knows the final selection, so the button's state is
  // settled there.
  if (!change.moreToFollow)
    enableOk(m_nameEdit.GetWindowTextLength() > 0 || m_list.getSelectedCount() > 0);
  if ((change.selected || !change.moreToFollow) && !m_bClosing && !folderChosen) rebuildName();
}

// One selected file: its name without extension (the extension becomes the default); several:
// each whole name in double quotes.
void NEB_CFileDialog::rebuildName() {
  m_chosen.RemoveAll();
  CString text;
  const int first = m_list.getNextItem(-1, NEB_LCIS_SELECTED);
  // A second search that finds nothing proves that exactly one row is selected.
  if (first >= 0 && m_list.getNextItem(first, NEB_LCIS_SELECTED) < 0) {
    if (const cefolders::Entry *entry = entryOf(first)) {
      text = titleOf(*entry);
      // "report.txt" gives the text "report" and the default extension "txt"; "report." stays
      // whole and gives none.
      m_strDefaultExt = text == entry->name ? CString() : CEFileFilter::extensionOf(entry->name);
    }
  } else {
    for (int i = first; i >= 0; i = m_list.getNextItem(i, NEB_LCIS_SELECTED))
      if (const cefolders::Entry *entry = entryOf(i)) {
        if (!text.IsEmpty()) text += TEXT(" ");
        text += TEXT("\"") + entry->name + TEXT("\"");
      }
  }
  if (text.IsEmpty()) return;
  // Without the guard, OnNameChange would take this text for typing and deselect the very rows it
  // came from.
  m_nUpdateGuard = 1;
  m_nameEdit.SetWindowText(text);
  m_nUpdateGuard = 0;
}

// Typing replaces the selection: the rows are deselected, and the default extension comes from the
// type filter again instead of from a selected file.
void NEB_CFileDialog::OnNameChange() {
  if (m_nUpdateGuard) return;
  m_nUpdateGuard = 2;
  m_list.deselectAllExcept(-1);
  m_nUpdateGuard = 0;
  setOkCaption(m_request.isSave() ? m_labels.m_strSave : m_labels.m_strOpen);
  enableOk(m_nameEdit.GetWindowTextLength() > 0);
  m_strDefaultExt = m_filter.defaultExtension(selectedFilterEntry());
}
