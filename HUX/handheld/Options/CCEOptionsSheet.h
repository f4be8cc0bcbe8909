// The Options property sheet: it adds the pages whose rows say they belong, runs modally over
// the frame, and on OK hands each page to its row's write in the write order; then the frame
// saves its preferences and tells every view. The frame's messages for an open sheet (user and
// group changes) reach every page that exists. It takes the screen between the task bar and
// the bottom row.
#pragma once

#include "CEOptionsPageRow.h"

#include <memory>
#include <vector>

class CCEOptionsSheet : public CPropertySheet {
public:
  CCEOptionsSheet(CCEMainFrame &frame, const std::vector<CEOptionsPageRow> &rows);
  ~CCEOptionsSheet() override;

  // The page of that row, or null when its row left it out.
  CPropertyPage *pageOf(std::unique_ptr<CPropertyPage> (*make)(CCEMainFrame &)) const;
  // Every write of the pages, in the write order (after OK).
  void writeBack();

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  struct Entry {
    const CEOptionsPageRow *row;
    std::unique_ptr<CPropertyPage> page;
  };
  void reportFailedWrite(const CPropertyPage &page);
  // The sheet over the screen between the task bar and the bottom row (the input panel while it
  // is up), the pages in the tab strip's whole height, OK and Cancel below them (the handheld has
  // no room, and no use, for Apply and Help). `repaint` when the sheet is already shown.
  void fitToScreen(bool repaint);

  CCEMainFrame &m_frame;
  std::vector<Entry> m_entries;
};
