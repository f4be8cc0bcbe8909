// NEB_CWindowMenu: entry i carries command id first + i and the text "i+1 : title".
#include "NEB_CWindowMenu.h"

// Mirrors a list of windows into a popup menu whose ids run without gaps from the first command
// id, so an entry's number, menu position and id all follow from its place in the list. Adding
// appends at the end, while removing renumbers what remains and rewrites the menu text to match.
// Activation looks a window up by id and records that id as active. The check mark is drawn later,
// when the command UI update compares ids.
NEB_CWindowMenu::NEB_CWindowMenu(HMENU menu, int firstCommandId, int idSpan)
    : m_hMenu(menu), m_nFirstCommandId(firstCommandId), m_nIdSpan(idSpan), m_nActiveCommandId(firstCommandId) {}

NEB_CWindowMenu::~NEB_CWindowMenu() = default;

void NEB_CWindowMenu::setEntry(int position, int commandId, const CString &title) {
  CString text;
  text.Format(TEXT("%d : %s"), commandId - m_nFirstCommandId + 1, static_cast<LPCTSTR>(title));
  ::ModifyMenu(m_hMenu, UINT(position), MF_BYPOSITION | MF_STRING, UINT_PTR(commandId), text);
}

HMENU NEB_CWindowMenu::addItem(LPCTSTR title, HWND window) {
  if (!m_hMenu) return nullptr;
  ::EnableMenuItem(m_hMenu, 0, MF_BYPOSITION | MF_ENABLED);
  auto item = std::make_unique<CItemInfo>();
  // Ids stay dense because removeItem closes every gap: with first id 100 and two windows listed,
  // the new one gets 102 and the label "3 : title".
  item->m_nCommandId = m_nFirstCommandId + int(m_items.size());
  item->m_hWnd = window;
  item->m_strTitle = title ? title : TEXT("");
  // An empty list still has the placeholder at position 0, so the first window overwrites it
  // instead of being appended.
  if (m_items.empty()) {
    setEntry(0, item->m_nCommandId, item->m_strTitle);
  } else {
    CString text;
    text.Format(TEXT("%d : %s"), int(m_items.size()) + 1, static_cast<LPCTSTR>(item->m_strTitle));
    ::AppendMenu(m_hMenu, MF_STRING, UINT_PTR(item->m_nCommandId), text);
  }
  m_items.push_back(std::move(item));
  return m_hMenu;
}

void NEB_CWindowMenu::removeItem(HWND window) {
  auto found = m_items.begin();
  while (found != m_items.end() && (*found)->m_hWnd != window) ++found;
  if (found == m_items.end()) return;
  const int removedId = (*found)->m_nCommandId;
  m_items.erase(found);
  // the check follows its window; it falls back to the first entry when that window goes
  HWND activeWindow = nullptr;
  // The active window is remembered by handle because its id may shift below. Removing 101 from
  // 100, 101, 102 while 102 is active makes that window 101, and the active id follows it.
  for (auto &item : m_items)
    if (item->m_nCommandId == m_nActiveCommandId) activeWindow = item->m_hWnd;
  if (m_nActiveCommandId == removedId) m_nActiveCommandId = m_nFirstCommandId;
  int position = 0;
  for (auto &item : m_items) {
    if (item->m_nCommandId > removedId) --item->m_nCommandId;
    if (item->m_hWnd == activeWindow && activeWindow) m_nActiveCommandId = item->m_nCommandId;
    setEntry(position++, item->m_nCommandId, item->m_strTitle);
  }
  // The loop rewrote one entry fewer than the menu holds, so the last one is surplus.
  if (!m_items.empty()) {
    ::DeleteMenu(m_hMenu, UINT(::GetMenuItemCount(m_hMenu) - 1), MF_BYPOSITION);
    return;
  }
  ::ModifyMenu(m_hMenu, 0, MF_BYPOSITION | MF_STRING, UINT_PTR(m_nFirstCommandId), TEXT("- none -"));
  ::EnableMenuItem(m_hMenu, 0, MF_BYPOSITION | MF_GRAYED);
}

void NEB_CWindowMenu::activateItem(int commandId) {
  for (auto &item : m_items) {
    if (item->m_nCommandId != commandId) continue;
    if (!item->m_hWnd) return;
    m_nActiveCommandId = commandId;
    if (::IsIconic(item->m_hWnd)) {
      ::ShowWindow(item->m_hWnd, SW_SHOW);
      ::ShowWindow(item->m_hWnd, SW_RESTORE);
      ::BringWindowToTop(item->m_hWnd);
    }
    ::SetActiveWindow(item->m_hWnd);
    return;
  }
}

void NEB_CWindowMenu::updateCommandUI(int commandId, CCmdUI *cmdUI) {
  if (!cmdUI) return;
  cmdUI->SetCheck(commandId == m_nActiveCommandId ? 1 : 0);
  cmdUI->Enable(TRUE);
}
