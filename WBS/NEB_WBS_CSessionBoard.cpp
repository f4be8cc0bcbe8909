/*
 * Translates page ids, which devices share, into page numbers local to this board, and applies
 * events to the page stored under such a number.
 */
#include "NEB_WBS_CSessionBoard.h"

namespace {
std::string key(const LUM_CString &text) { return std::string(static_cast<const char *>(text.mb_str())); }
} // namespace

unsigned int NEB_WBS_CSessionBoard::pageHandle(const LUM_CString &pageId) {
  auto found = m_pageIds.find(key(pageId));
  if (found != m_pageIds.end())
    return found->second;
  unsigned int page = m_uNextPage++;
  // Both maps are filled together, so that pageId() can reverse what pageHandle() gave out.
  m_pageIds[key(pageId)] = page;
  m_pageNames[page] = pageId;
  return page;
}

LUM_CString NEB_WBS_CSessionBoard::pageId(unsigned int page) const {
  auto found = m_pageNames.find(page);
  return found != m_pageNames.end() ? found->second : LUM_CString();
}

void NEB_WBS_CSessionBoard::store(const NEB_WBS_TEvent &event) {
  // The lookup creates a missing page, which is all that ADD_PAGE needs; it then falls to the
  // default case.
  NEB_WBS_CPageBoard &page = m_pages[event.hPage];
  switch (event.eType) {
  case NEB_WBS_EEventTypes_ACTION:
    page.storeAction(event.hUser, event.hAction, event.eType, event.pActionData, event.uActionDataBytes);
    break;
  case NEB_WBS_EEventTypes_CLEAR_PAGE:
    page.clear();
    break;
  case NEB_WBS_EEventTypes_REMOVE_PAGE:
    // The id keeps its number in the other maps, so a later event for it gets the same handle.
    m_pages.erase(event.hPage);
    break;
  default:
    break;
  }
}
