// The page table's functions of each page: each page's make and write sit beside the page.
#pragma once

#include "CEOptionsPageRow.h"

// Declares the functions from which optionsPageRows() builds its table. A make function returns a
// filled page that the caller owns; a write function takes that same page back and answers with an
// HRESULT.
std::unique_ptr<CPropertyPage> makeGeneralOptions(CCEMainFrame &frame);
HRESULT writeGeneralOptions(CCEMainFrame &frame, CPropertyPage &page);
std::unique_ptr<CPropertyPage> makeFileOptions(CCEMainFrame &frame);
HRESULT writeFileOptions(CCEMainFrame &frame, CPropertyPage &page);
std::unique_ptr<CPropertyPage> makeChatOptions(CCEMainFrame &frame);
HRESULT writeChatOptions(CCEMainFrame &frame, CPropertyPage &page);
std::unique_ptr<CPropertyPage> makePrintOptions(CCEMainFrame &frame);
HRESULT writePrintOptions(CCEMainFrame &frame, CPropertyPage &page);
std::unique_ptr<CPropertyPage> makeSecurityOptions(CCEMainFrame &frame);
HRESULT writeSecurityOptions(CCEMainFrame &frame, CPropertyPage &page);
std::unique_ptr<CPropertyPage> makeNetworksOptions(CCEMainFrame &frame);
HRESULT writeNetworksOptions(CCEMainFrame &frame, CPropertyPage &page);
std::unique_ptr<CPropertyPage> makeUserOptions(CCEMainFrame &frame);
HRESULT writeUserOptions(CCEMainFrame &frame, CPropertyPage &page);
// No write function goes with this page: its table row holds EOptionsWrite_None and nullptr, and
// the page saves its card itself when it is left.
std::unique_ptr<CPropertyPage> makeVCardUserInfo(CCEMainFrame &frame);
// The calendar page's table row has no write function either.
std::unique_ptr<CPropertyPage> makeCalendarOptions(CCEMainFrame &frame);
