/*
 * Lets the user edit the permanent networks on a working copy. Each list row stands for the entry
 * of the same index in m_entries, and m_removed keeps the handles of stored networks taken off the
 * page. Create, Modify and Remove touch this copy only; Import has the facade load the file as
 * pending networks, copies them into entries and deletes the pending ones. OnApply deletes the
 * removed networks, writes new and modified entries, then commits. The facade can go away while a
 * message box is open, so it is tested again afterwards.
 */
#include "ppInstantNetworkOptions.h"

#include "CGSI.h"
#include "CfrmInstantNetworkProperties.h"
#include "GSI_Text.h"
#include "frmDialogText.h"
#include "ppOptionsCommon.h"

#include <algorithm>
#include <string>

BEGIN_MESSAGE_MAP(CppInstantNetworkOptions, CPropertyPage)
ON_WM_DESTROY()
ON_BN_CLICKED(ID_CREATE, &CppInstantNetworkOptions::OnCreateNetwork)
ON_BN_CLICKED(ID_MODIFY, &CppInstantNetworkOptions::OnModifyNetwork)
ON_BN_CLICKED(ID_REMOVE, &CppInstantNetworkOptions::OnRemoveNetwork)
ON_BN_CLICKED(ID_IMPORT, &CppInstantNetworkOptions::OnImportSettings)
ON_NOTIFY(LVN_ITEMCHANGED, ID_LIST, &CppInstantNetworkOptions::OnItemChanged)
ON_NOTIFY(NM_DBLCLK, ID_LIST, &CppInstantNetworkOptions::OnDoubleClick)
END_MESSAGE_MAP()

namespace {
const size_t kNameChars = 25;     // the friendly name's field with its terminator
const size_t kMaxPathChars = 260; // what the facade takes as a settings file's path

// The friendly name of a record, read only up to its field's end.
std::u16string nameOf(const NEB_VREN_TNetworkInfo &info) {
  // Stops at 24 characters at the latest, so a field without a terminator is not read past its
  // end.
  size_t length = 0;
  while (length < kNameChars - 1 && info.wcszFriendlyName[length] != 0)
    ++length;
  return std::u16string(info.wcszFriendlyName, length);
}

CString shownName(const NEB_VREN_TNetworkInfo &info) { return GSI_narrow(nameOf(info).c_str()); }

// A text of the string table with its one insert "%1!s!" replaced by the value.
CString withName(UINT id, const CString &value) {
  // A text without the insert comes back unchanged. The value is put in after the search, so a
  // name that itself contains the insert's characters is not expanded again.
  std::string text = static_cast<LPCTSTR>(options::loadText(id));
  const size_t at = text.find("%1!s!");
  if (at != std::string::npos)
    text.replace(at, 5, static_cast<LPCTSTR>(value));
  return CString(text.c_str());
}

// Gives an empty string when the system cannot name the folder.
CString documentsFolder() {
  TCHAR path[MAX_PATH] = {};
  return ::SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, FALSE) ? CString(path) : CString();
}
} // namespace

CppInstantNetworkOptions::CppInstantNetworkOptions(CGSI *gsi, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pGSI(gsi), m_pScheme(scheme) {}

CppInstantNetworkOptions::~CppInstantNetworkOptions() = default;

BOOL CppInstantNetworkOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The controls are attached by hand here, and m_list must be attached before the column and the
  // entries are added through it.
  m_list.SubclassDlgItem(ID_LIST, this);
  m_btnCreate.SubclassDlgItem(ID_CREATE, this);
  m_btnModify.SubclassDlgItem(ID_MODIFY, this);
  m_btnRemove.SubclassDlgItem(ID_REMOVE, this);
  m_btnImport.SubclassDlgItem(ID_IMPORT, this);
  options::sendFontToChildren(this, m_pScheme);
  CRect client;
  m_list.GetClientRect(&client);
  // Leaves room for a vertical scroll bar so that its appearance does not push the column out of
  // view: a client width of 300 with a 17 pixel bar gives 300 - 17 - 5 = 278.
  m_list.InsertColumn(0, TEXT(""), LVCFMT_LEFT, client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - 5);
  emptyList();
  // -1 starts the enumeration; each call takes the last handle and replaces it with the next,
  // until a call fails.
  int handle = -1;
  while (m_pGSI != nullptr && SUCCEEDED(m_pGSI->getNextNetwork(NEB_VREN_ENetworkStatus_PERMANENT, handle, &handle)))
    addEntry(handle, 0);
  updateButtons();
  return TRUE;
}

void CppInstantNetworkOptions::OnDestroy() {
  // Drops the entries and pending removals while the list window still exists; changes that were
  // not applied are lost.
  emptyList();
  CPropertyPage::OnDestroy();
}

// A stored network read into a new entry at the end of the list; false (nothing added) when it
// cannot be read. `flag` is the entry's new and modified flag.
bool CppInstantNetworkOptions::addEntry(int handle, int flag) {
  auto entry = std::make_unique<Entry>();
  NEB_VREN_TParseResults results{};
  if (m_pGSI == nullptr || FAILED(m_pGSI->getNetworkInfo(handle, &entry->info, &results)))
    return false;
  // Terminators are forced into the last place of the name, SSID and key fields, so that later
  // code can read them as strings.
  entry->info.wcszFriendlyName[kNameChars - 1] = 0;
  entry->info.wcszSSID[32] = 0;
  entry->info.wcszWEPKey[64] = 0;
  entry->isNew = entry->modified = flag;
  // For an imported network this handle belongs to the pending original, which is soon deleted;
  // applyEntries replaces it with the one the store returns.
  entry->handle = handle;
  // A record read from a pending network must be stored as a permanent one.
  entry->info.eStatus = NEB_VREN_ENetworkStatus_PERMANENT;
  appendEntry(std::move(entry));
  return true;
}

void CppInstantNetworkOptions::appendEntry(std::unique_ptr<Entry> entry) {
  // The name is taken before the move, after which the parameter no longer owns a record.
  const CString name = shownName(entry->info);
  m_entries.push_back(std::move(entry));
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  // The new row's index is that of the entry just pushed, which keeps rows and entries matched.
  item.iItem = int(m_entries.size()) - 1;
  item.pszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(name));
  item.iImage = 0;
  m_list.SendMessage(LVM_INSERTITEM, 0, LPARAM(&item));
}

void CppInstantNetworkOptions::emptyList() {
  m_entries.clear();
  if (m_list.GetSafeHwnd() != nullptr)
    m_list.DeleteAllItems();
  m_removed.clear();
}

bool CppInstantNetworkOptions::isSelected(int row) const {
  return (m_list.SendMessage(LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void CppInstantNetworkOptions::updateButtons() {
  if (m_list.GetSafeHwnd() == nullptr)
    return;
  // appendEntry and OnRemoveNetwork change m_entries just before the control, so the two counts
  // differ for a moment. The smaller one keeps the index valid if a notification arrives in
  // between.
  const int rows = std::min(m_list.GetItemCount(), int(m_entries.size()));
  int selected = 0, editableSelected = 0;
  for (int row = 0; row < rows; ++row)
    if (isSelected(row)) {
      ++selected;
      editableSelected += m_entries[size_t(row)]->info.bEditable != 0 ? 1 : 0;
    }
  // Remove needs at least one editable network in the selection, Modify exactly one selected row
  // that is editable. With two rows selected, one of them editable, Remove is on and Modify off.
  m_btnRemove.EnableWindow(editableSelected > 0);
  m_btnModify.EnableWindow(selected == 1 && editableSelected == 1);
  const bool room = m_entries.size() < size_t(kMaxNetworks);
  m_btnCreate.EnableWindow(room);
  m_btnImport.EnableWindow(room);
}

void CppInstantNetworkOptions::OnItemChanged(NMHDR *header, LRESULT *result) {
  const auto *change = reinterpret_cast<const NMLISTVIEW *>(header);
  // The XOR leaves the bits that changed, so a row that only gains or loses the focus does not
  // trigger an update.
  if ((change->uChanged & LVIF_STATE) != 0 && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) != 0)
    updateButtons();
  *result = 0;
}

void CppInstantNetworkOptions::OnDoubleClick(NMHDR *header, LRESULT *result) {
  LVHITTESTINFO hit{};
  hit.pt = reinterpret_cast<const NMITEMACTIVATE *>(header)->ptAction;
  // A double click beside the rows gives -1 and is ignored. OnModifyNetwork goes by the selection,
  // not by the row that was hit.
  if (int(m_list.SendMessage(LVM_HITTEST, 0, LPARAM(&hit))) >= 0)
    OnModifyNetwork();
  *result = 0;
}

int CppInstantNetworkOptions::isNetworkNameUsed(const WCHAR *name, const NEB_VREN_TNetworkInfo *record) {
  if (name == nullptr)
    return 0;
  const std::u16string wanted(name);
  // The record being edited is left out by its address, so a network may keep its own name. The
  // comparison is exact, including upper and lower case.
  for (const auto &entry : m_entries)
    if (&entry->info != record && nameOf(entry->info) == wanted)
      return 1;
  return 0;
}

void CppInstantNetworkOptions::OnCreateNetwork() {
  if (m_entries.size() >= size_t(kMaxNetworks))
    return;
  // The entry stays outside the list until the dialog ends with OK; otherwise it is simply
  // destroyed here.
  auto entry = std::make_unique<Entry>();
  entry->isNew = entry->modified = 1;
  CfrmInstantNetworkProperties dialog(this, this);
  if (dialog.editProfile(&entry->info, CfrmInstantNetworkProperties::MODE_CREATE) == IDOK) {
    appendEntry(std::move(entry));
    SetModified(TRUE);
  }
  updateButtons();
}

void CppInstantNetworkOptions::OnModifyNetwork() {
  const int row = int(m_list.SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  // A double click also leads here without regard to the Modify button, so the single selection
  // and the editable flag are checked again.
  if (m_list.SendMessage(LVM_GETSELECTEDCOUNT) != 1 || row < 0 || size_t(row) >= m_entries.size())
    return;
  Entry &entry = *m_entries[size_t(row)];
  if (entry.info.bEditable != 0) {
    // The dialog edits the entry's record in place, so the old name has to be kept to see whether
    // the row's text must change.
    const std::u16string before = nameOf(entry.info);
    CfrmInstantNetworkProperties dialog(this, this);
    if (dialog.editProfile(&entry.info, CfrmInstantNetworkProperties::MODE_MODIFY) == IDOK) {
      if (nameOf(entry.info) != before)
        m_list.SetItemText(row, 0, shownName(entry.info));
      entry.modified = 1;
      SetModified(TRUE);
    }
  }
  updateButtons();
}

void CppInstantNetworkOptions::OnRemoveNetwork() {
  // Several rows may be selected; each is confirmed on its own, and a read-only one is reported
  // and passed over.
  for (int row = 0; row < int(m_entries.size()); ++row) {
    if (!isSelected(row))
      continue;
    const Entry &entry = *m_entries[size_t(row)];
    const CString quoted = shownName(entry.info);
    if (entry.info.bEditable == 0) {
      MessageBox(withName(IDS_READ_ONLY, quoted), options::loadText(IDS_REMOVE_ERROR), MB_OK | MB_ICONSTOP);
      continue;
    }
    if (MessageBox(withName(IDS_CONFIRM_REMOVE, quoted), options::loadText(IDS_CONFIRM_REMOVE_CAPTION),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
      continue;
    // A network not yet written has nothing in the store to delete at Apply.
    if (entry.isNew == 0)
      m_removed.push_back(entry.handle);
    // This destroys the record that entry refers to, so entry must not be used below.
    m_entries.erase(m_entries.begin() + row);
    m_list.SendMessage(LVM_DELETEITEM, WPARAM(row));
    SetModified(TRUE);
    // The following row has moved into this index, so it must be visited again. With rows 1 and 2
    // selected, removing row 1 turns the old row 2 into row 1, and the step back makes the loop
    // look there next.
    --row;
  }
  updateButtons();
}

void CppInstantNetworkOptions::importFailed(const CString &text) {
  MessageBox(text, options::loadText(IDS_IMPORT_FAILED), MB_OK | MB_ICONSTOP);
}

void CppInstantNetworkOptions::OnImportSettings() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                     options::loadText(IDS_IMPORT_FILTER), this);
  const CString title = options::loadText(IDS_IMPORT_TITLE);
  const CString documents = documentsFolder();
  dialog.m_ofn.lpstrTitle = title;
  dialog.m_ofn.lpstrInitialDir = documents;
  if (dialog.DoModal() == IDOK) {
    std::u16string path = GSI_wide(dialog.GetPathName());
    // a path cut to the facade's length would name another file
    HRESULT result = E_ACCESSDENIED;
    // At most 259 characters pass, which leaves one for the terminator. A longer path keeps
    // E_ACCESSDENIED and is reported as unreadable.
    if (path.size() < kMaxPathChars)
      result = m_pGSI != nullptr ? m_pGSI->loadNetworksFromFile(path.data()) : E_POINTER;
    if (SUCCEEDED(result))
      mergeImport();
    else if (result == E_FAIL || result == E_SETTINGS_FORMAT)
      importFailed(options::loadText(IDS_IMPORT_BAD_FORMAT));
    else if (result == E_TOO_MANY_NETWORKS)
      importFailed(options::loadText(IDS_IMPORT_TOO_MANY));
    else if (result == E_ACCESSDENIED)
      importFailed(options::loadText(IDS_IMPORT_UNREADABLE));
  }
  updateButtons();
}

std::vector<int> CppInstantNetworkOptions::pendingHandles() {
  std::vector<int> handles;
  int handle = -1;
  while (m_pGSI != nullptr && SUCCEEDED(m_pGSI->getNextNetwork(NEB_VREN_ENetworkStatus_PENDING, handle, &handle)))
    handles.push_back(handle);
  return handles;
}

void CppInstantNetworkOptions::deletePendingNetworks() {
  // The handles are collected before the first deletion, because the enumeration continues from
  // the previous handle, which would be gone.
  for (int handle : pendingHandles())
    if (m_pGSI != nullptr)
      m_pGSI->deleteNetwork(handle);
}

// The file's networks join the list only all together: none may share a name with an entry or
// with another of the file, and every key must suit its length.
void CppInstantNetworkOptions::mergeImport() {
  const std::vector<int> pending = pendingHandles();
  // The whole file is refused if it does not fit beside the present entries; as on the other
  // refusals, the pending networks are deleted.
  if (pending.size() + m_entries.size() > size_t(kMaxNetworks)) {
    deletePendingNetworks();
    importFailed(options::loadText(IDS_IMPORT_TOO_MANY));
    return;
  }
  std::vector<std::u16string> names;
  for (const auto &entry : m_entries)
    names.push_back(nameOf(entry->info));
  bool duplicates = false, badKey = false;
  CString badKeyName;
  for (int handle : pending) {
    NEB_VREN_TNetworkInfo info{};
    NEB_VREN_TParseResults results{};
    // An unreadable network is passed over here, and addEntry likewise adds nothing if it cannot
    // read it.
    if (FAILED(m_pGSI->getNetworkInfo(handle, &info, &results)))
      continue;
    info.wcszWEPKey[64] = 0;
    const std::u16string name = nameOf(info);
    // The names grow as the file is read: with entry A and a file holding B and B, the second B
    // meets the first and counts as a duplicate.
    for (const std::u16string &known : names)
      duplicates = duplicates || known == name;
    // Only the first unsuitable key is remembered for the message; networks without WEP have no
    // key to check.
    if (!badKey && info.eKeyLength != NEB_VREN_EKeyLength_NOWEP &&
        checkWepKeyText(GSI_narrow(info.wcszWEPKey), int(info.eKeyLength)) == 0) {
      badKey = true;
      badKeyName = shownName(info);
    }
    if (!duplicates)
      names.push_back(name);
  }
  if (duplicates) {
    deletePendingNetworks();
    importFailed(options::loadText(IDS_IMPORT_DUPLICATES));
  } else if (badKey) {
    deletePendingNetworks();
    importFailed(withName(IDS_IMPORT_BAD_KEY, badKeyName));
  } else {
    // The copies must be made before the pending originals are deleted. The flag 1 marks them new,
    // so Apply creates them as networks of their own.
    for (int handle : pending)
      addEntry(handle, 1);
    deletePendingNetworks();
    SetModified(TRUE);
    MessageBox(options::loadText(IDS_IMPORTED), options::loadText(IDS_IMPORTED_CAPTION), MB_OK | MB_ICONINFORMATION);
  }
}

// The networks removed on the page leave the store; one the store keeps comes back to the list.
void CppInstantNetworkOptions::applyRemovals(int active, CString &activeName) {
  // Works on a copy and clears the member first, so a network that cannot be deleted is not tried
  // again at the next Apply unless the user removes it once more.
  const std::vector<int> removed = m_removed;
  m_removed.clear();
  for (int handle : removed) {
    NEB_VREN_TNetworkInfo info{};
    NEB_VREN_TParseResults results{};
    if (m_pGSI == nullptr) // shut down during the last box
      return;
    const bool readable = SUCCEEDED(m_pGSI->getNetworkInfo(handle, &info, &results));
    // The name is noted before the deletion, after which the record can no longer be read.
    if (handle == active)
      activeName = readable ? shownName(info) : CString();
    if (SUCCEEDED(m_pGSI->deleteNetwork(handle)))
      continue;
    // It returns at the end of the list, not in its former row.
    addEntry(handle, 0);
    MessageBox(options::loadText(IDS_DELETE_FAILED), readable ? shownName(info) : CString(), MB_OK | MB_ICONSTOP);
  }
}

// Every entry created or changed on the page is written in list order; the first refusal stops
// the Apply with what came before it written. An imported network is created whatever its
// editable flag: its pending original is gone from the store.
bool CppInstantNetworkOptions::applyEntries(int active, CString &activeName) {
  for (auto &entry : m_entries) {
    NEB_VREN_TParseResults results{};
    if (entry->isNew != 0) {
      int handle = -1;
      if (FAILED(m_pGSI->setNetworkInfo(&entry->info, &handle, &results))) {
        options::refuseValue(this, options::loadText(IDS_CREATE_FAILED), shownName(entry->info), ID_LIST,
                             MB_ICONSTOP);
        return false;
      }
      entry->handle = handle;
      // Clearing the flags at once matters when a later entry is refused: the next Apply then does
      // not create this network a second time.
      entry->isNew = entry->modified = 0;
    } else if (entry->modified != 0) {
      int handle = entry->handle;
      if (FAILED(m_pGSI->setNetworkInfo(&entry->info, &handle, &results))) {
        options::refuseValue(this, options::loadText(IDS_MODIFY_FAILED), shownName(entry->info), ID_LIST,
                             MB_ICONSTOP);
        return false;
      }
      entry->modified = 0;
      // A change to the network in use is noted so that OnApply can tell the user.
      if (entry->handle == active)
        activeName = shownName(entry->info);
    }
  }
  return true;
}

BOOL CppInstantNetworkOptions::OnApply() {
  if (m_pGSI == nullptr)
    return CPropertyPage::OnApply();
  NEB_VREN_TInstantNetworksState state{};
  // If the state cannot be read, -1 is used, the same value that stands for no handle when an
  // enumeration starts.
  const int active = SUCCEEDED(m_pGSI->getInstantNetworksState(&state)) ? state.hCurrentAdhocNetwork : -1;
  CString activeName;
  // Removals go first, so an entry that takes over the name of a removed network is written after
  // the old one's deletion was tried.
  applyRemovals(active, activeName);
  // the removals' boxes may have outlived the facade
  if (m_pGSI == nullptr || !applyEntries(active, activeName))
    return FALSE;
  deletePendingNetworks();
  // The commit is reached only when every new or changed entry was accepted.
  m_pGSI->commitNetworksToStore();
  // The name is filled when the active network was removed or modified, and stays empty if a
  // removed one could not be read.
  if (!activeName.IsEmpty())
    MessageBox(options::loadText(IDS_ACTIVE_CHANGED), activeName, MB_OK | MB_ICONINFORMATION);
  return CPropertyPage::OnApply();
}
