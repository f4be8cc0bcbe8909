// The Options sheet's page table: for each page, whether it belongs in the sheet, how a new page
// is made and filled from the frame's services and preference cache, and how its values go back
// when the sheet ends with OK. A page checks its own values when the user leaves it
// (OnKillActive returns FALSE to stay) and talks to the user itself; it writes nothing on OK.
#pragma once

#include "afxdlgs.h"

#include <memory>
#include <vector>

class CCEMainFrame;

// The writes on OK run in this order, whatever order the pages were added in.
enum EOptionsWriteStep {
  EOptionsWrite_None = 0, // the page applies its own settings (or none)
  EOptionsWrite_UserData = 1,
  EOptionsWrite_FileTransfer = 2,
  EOptionsWrite_Chat = 3,
  EOptionsWrite_PrinterSharing = 4,
  EOptionsWrite_Security = 5,
  EOptionsWrite_Rooms = 6,
  EOptionsWrite_GeneralFlags = 7
};

struct CEOptionsPageRow {
  // Whether the page belongs in the sheet (a service missing leaves it out).
  bool (*present)(CCEMainFrame &frame);
  // A new page, filled before the sheet runs.
  std::unique_ptr<CPropertyPage> (*make)(CCEMainFrame &frame);
  EOptionsWriteStep writeStep;
  // The page's values back to the services and the frame; null with EOptionsWrite_None. A failed
  // call returns its code: the sheet names the page in a box and goes on with the next write.
  HRESULT (*write)(CCEMainFrame &frame, CPropertyPage &page);
};

// The pages in the order in which the sheet adds them.
const std::vector<CEOptionsPageRow> &optionsPageRows();
