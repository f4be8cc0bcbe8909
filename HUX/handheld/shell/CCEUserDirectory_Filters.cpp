// The user directory's filters: the current filter of the main pane, kept in "FilterPref", and
// the two filter menus.
#include "CCEUserDirectory.h"

#include "CCEUIContext.h"
#include "CEMessages.h"
#include "CEResource.h"

namespace {

LUM_CPreferences *generalPreferences() { return CCEUIContext::instance().m_pPrefGeneral.get(); }

CString resourceText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

} // namespace

// Tests a peer's record against the current filter. Only the web page case looks beyond the
// record; the others read a field of it. A named filter "Lab" accepts a peer whose network name is
// "LAB", because case is ignored.
bool CCEUserDirectory::matchesCurrentFilter(const LUM_MMS_TUserInfo &info) {
  switch (m_currentFilter.kind) {
  case CCEUserFilter::Named: return m_currentFilter.name.CompareNoCase(info.wszNetworkName) == 0;
  case CCEUserFilter::FolderSharing: return info.bEnableSharedFiles != 0;
  case CCEUserFilter::PrinterSharing: return info.bPrinterSharingEnabled != 0;
  case CCEUserFilter::Authenticated: return info.eSecurityStatus == LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  // The record has no flag for web pages, so the resource manager is asked about this peer. A null
  // manager, a failed call and a zero answer all count as not sharing.
  case CCEUserFilter::WebPageSharing: {
    char sharing = 0;
    return m_pResourceMgr != nullptr &&
           m_pResourceMgr->isPeerSharingResourceType(info.nId, LUM_MMS_EResourceType_WEB_PAGE, &sharing) == S_OK &&
           sharing != 0;
  }
  // None lands here and lets each peer through, as does a number outside the enum.
  default: return true;
  }
}

void CCEUserDirectory::initFilters() {
  int kind = 0;
  // The kind is stored as decimal text. Text that is not a number reads as 0, which is None, and
  // kind also stays 0 when there is no preferences object.
  if (LUM_CPreferences *general = generalPreferences())
    kind = _ttoi(static_cast<const TCHAR *>(general->getPreference(TEXT("FilterPref"), LUM_CString(TEXT("0")), false)));
  // A named filter is not restored; "Authenticated" means nothing without security.
  if (kind == CCEUserFilter::Named || (kind == CCEUserFilter::Authenticated && !isSecurityInstalled())) kind = 0;
  m_currentFilter.kind = kind;
  m_currentFilter.name.Empty();
}

void CCEUserDirectory::setCurrentFilter(const CCEUserFilter &filter) {
  const bool sameKind = filter.kind == m_currentFilter.kind;
  // The name matters only for named filters. Going from "Lab" to "LAB" returns here, so no menu is
  // rebuilt, no message posted and no preference written.
  if (sameKind && (filter.kind != CCEUserFilter::Named || filter.name.CompareNoCase(m_currentFilter.name) == 0)) return;
  // Stays empty for the built-in kinds, so a leftover name in the passed filter is not kept.
  CString name;
  if (filter.kind == CCEUserFilter::Named) {
    name = filter.name;
    // A name already listed in another case keeps the listed spelling: with "Lab" in the list, a
    // request for "LAB" stores "Lab".
    for (INT_PTR index = 0; index < m_namedFilters.GetSize(); ++index)
      if (m_namedFilters[index].CompareNoCase(name) == 0) name = m_namedFilters[index];
  }
  m_currentFilter.kind = filter.kind;
  m_currentFilter.name = name;
  rebuildFilterMenus();
  // The new filter is stored before this notice, so an owner that asks the directory in response
  // gets the new answer.
  postToOwner(WM_CURRENTFILTERCHANGE, 0, 0);
  if (LUM_CPreferences *general = generalPreferences()) {
    CString value;
    // Only the number is saved, for example "2" for FolderSharing, in the form initFilters reads
    // back.
    value.Format(TEXT("%d"), filter.kind);
    general->setPreference(TEXT("FilterPref"), LUM_CString(static_cast<LPCTSTR>(value)));
  }
}

void CCEUserDirectory::getFilterNames(CStringArray &names) const {
  names.RemoveAll();
  for (INT_PTR index = 0; index < m_namedFilters.GetSize(); ++index) names.Add(m_namedFilters[index]);
}

bool CCEUserDirectory::removeFilter(const CString &name) {
  for (INT_PTR index = 0; index < m_namedFilters.GetSize(); ++index) {
    if (m_namedFilters[index].CompareNoCase(name) != 0) continue;
    // The service removes the network first. If it is absent or refuses, the method leaves with
    // the current filter and the menus unchanged.
    if (m_pMMS == nullptr || m_pMMS->removeNetwork(const_cast<LPWSTR>(static_cast<LPCWSTR>(name))) != S_OK)
      return false;
    // The current filter must not go on naming something just removed, so it falls back to None.
    if (m_currentFilter.kind == CCEUserFilter::Named && m_currentFilter.name.CompareNoCase(name) == 0) {
      m_currentFilter.kind = CCEUserFilter::None;
      m_currentFilter.name.Empty();
    }
    rebuildFilterMenus();
    // The rebuild empties the list this loop walks, so the method ends at the first match.
    return true;
  }
  return false;
}

void CCEUserDirectory::rebuildFilterMenus() {
  m_namedFilters.RemoveAll();
  CCEUIContext &context = CCEUIContext::instance();
  buildFilterMenu(context.m_hFiltersMenu);
  buildFilterMenu(context.m_hFilterButtonMenu);
}

bool CCEUserDirectory::serviceSaysSecurityInstalled() {
  char installed = 0;
  return m_pMMS != nullptr && m_pMMS->isSecurityInstalled(&installed) == S_OK && installed != 0;
}

void CCEUserDirectory::buildFilterMenu(HMENU menu) {
  if (menu == nullptr) return;
  // Deleting by position moves the later items down, so the loop runs from the end: three items go
  // as 2, 1, 0. Counting upwards would skip items.
  for (int position = ::GetMenuItemCount(menu) - 1; position >= 0; --position)
    ::DeleteMenu(menu, UINT(position), MF_BYPOSITION);
  const struct {
    UINT id;
    UINT text;
  } items[] = {{ID_CE_NO_FILTER, IDS_CE_NO_FILTER},
               {ID_CE_FILTER_FOLDERS, IDS_CE_FOLDER_SHARING},
               {ID_CE_FILTER_PRINTERS, IDS_CE_PRINTER_SHARING},
               {ID_CE_FILTER_WEB_PAGES, IDS_CE_WEB_PAGE_SHARING}};
  for (const auto &item : items) ::AppendMenu(menu, MF_STRING | MF_UNCHECKED, item.id, resourceText(item.text));
  // The menu is emptied and refilled on each call, so this item comes or goes with the service's
  // answer at that moment.
  if (serviceSaysSecurityInstalled())
    ::AppendMenu(menu, MF_STRING | MF_UNCHECKED, ID_CE_FILTER_AUTHENTICATED, resourceText(IDS_CE_AUTHENTICATED));
}

void CCEUserDirectory::buildMenus() {
  CCEUIContext &context = CCEUIContext::instance();
  buildRoomsMenu(context.m_hRoomsMenu);
  buildFilterMenu(context.m_hFiltersMenu);
  buildFilterMenu(context.m_hFilterButtonMenu);
}
