// The Options sheet's pages in the order they are added, each with its condition and its place
// among the writes on OK.
#include "CEOptionsRows.h"

#include "CCEMainFrame.h"
#include "CCEUIContext.h"

namespace {

bool always(CCEMainFrame &) { return true; }
bool hasMembership(CCEMainFrame &frame) { return frame.m_pMMS != nullptr; }
bool hasFileTransfer(CCEMainFrame &frame) { return frame.m_pFTS != nullptr; }
bool hasChat(CCEMainFrame &frame) { return frame.m_pCHS != nullptr; }
bool hasPrinterSharing(CCEMainFrame &frame) { return frame.m_pPSS != nullptr; }
bool hasSecurity(CCEMainFrame &frame) {
  return frame.m_pMMS != nullptr && CCEUIContext::instance().m_bSecurityInstalled;
}

} // namespace

// The calendar page needs the service and a calendar it can share.
bool hasCalendarInstalled(CCEMainFrame &frame) {
  char installed = 0;
  return frame.m_pPDS != nullptr && frame.m_pPDS->isCalendarInstalled(&installed) == S_OK && installed == 1;
}

const std::vector<CEOptionsPageRow> &optionsPageRows() {
  static const std::vector<CEOptionsPageRow> rows = {
      {hasMembership, makeUserOptions, EOptionsWrite_UserData, writeUserOptions},
      {always, makeVCardUserInfo, EOptionsWrite_None, nullptr},
      {always, makeGeneralOptions, EOptionsWrite_GeneralFlags, writeGeneralOptions},
      {hasFileTransfer, makeFileOptions, EOptionsWrite_FileTransfer, writeFileOptions},
      {hasChat, makeChatOptions, EOptionsWrite_Chat, writeChatOptions},
      {hasPrinterSharing, makePrintOptions, EOptionsWrite_PrinterSharing, writePrintOptions},
      {hasSecurity, makeSecurityOptions, EOptionsWrite_Security, writeSecurityOptions},
      {hasMembership, makeNetworksOptions, EOptionsWrite_Rooms, writeNetworksOptions},
      {hasCalendarInstalled, makeCalendarOptions, EOptionsWrite_None, nullptr},
  };
  return rows;
}
