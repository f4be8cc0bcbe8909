// The whiteboard of one chat session on this device: its pages by local page handle, and the
// two-way map between page handles and the page ids that travel. Handles are numbered from 0
// in the order this device learns of the pages; a removed page keeps its handle.
#pragma once

#include "NEB_WBS_CPageBoard.h"

#include "LUM_CString.h"

#include <map>
#include <string>

class NEB_WBS_CSessionBoard {
public:
  // The handle of a page id, a new one when the id is new.
  unsigned int pageHandle(const LUM_CString &pageId);
  // The page id of a handle; empty when the handle names no page.
  LUM_CString pageId(unsigned int page) const;
  // Stores an event of the page (not NULL items): actions by author and number; CLEAR_PAGE
  // empties the page, REMOVE_PAGE removes it too.
  void store(const NEB_WBS_TEvent &event);
  const std::map<unsigned int, NEB_WBS_CPageBoard> &pages() const { return m_pages; }

private:
  unsigned int m_uNextPage = 0;
  std::map<std::string, unsigned int> m_pageIds;
  std::map<unsigned int, LUM_CString> m_pageNames;
  std::map<unsigned int, NEB_WBS_CPageBoard> m_pages;
};
