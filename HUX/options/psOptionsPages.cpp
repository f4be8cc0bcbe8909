// The rows of the options sheet. Rows whose page is not built yet have no `make`.
#include "psOptionsPages.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "LUM_MMS_IService.h"
#include "ppCalendarOptions.h"
#include "ppChatOptions.h"
#include "ppFTSOptions.h"
#include "ppGeneralOptions.h"
#include "ppInstantNetworkOptions.h"
#include "ppInternetOptions.h"
#include "ppMMSOptions.h"
#include "ppNISOptions.h"
#include "ppNORSOptions.h"
#include "ppNetworksOptions.h"
#include "ppPrinterOptions.h"
#include "ppSecurityOptions.h"
#include "ppShareOptions.h"
#include "ppTransactionHistoryOptions.h"
#include "ppWebPagesOptions.h"

namespace options {
namespace {

bool answered(HRESULT result, char flag) { return result == S_OK && flag != 0; }

// The OptionPanes getters, one per row (My Information has none: it cannot be hidden).
using HideGetter = bool (CAppPreferences::*)();
bool shown(CAppPreferences *preferences, HideGetter hidden) {
  return preferences == nullptr || hidden == nullptr || !(preferences->*hidden)();
}

CPropertyPage *makeChat(const PageContext &c) { return new CppChatOptions(c.gsi, c.scheme); }
CPropertyPage *makeGeneral(const PageContext &c) { return new CppGeneralOptions(c.engine, c.preferences, c.scheme); }
CPropertyPage *makeMyInformation(const PageContext &c) {
  return new CppMMSOptions(c.engine, c.gsi, c.preferences, c.scheme);
}
CPropertyPage *makeRooms(const PageContext &c) { return new CppNetworksOptions(c.engine, c.gsi, c.scheme); }
CPropertyPage *makeFileTransfer(const PageContext &c) { return new CppFTSOptions(c.gsi, c.preferences, c.scheme); }
CPropertyPage *makeHistory(const PageContext &c) {
  return new CppTransactionHistoryOptions(c.gsi, c.preferences, c.scheme);
}
CPropertyPage *makeWebPages(const PageContext &c) {
  return new CppWebPagesOptions(c.engine, c.gsi, c.preferences, c.scheme);
}
CPropertyPage *makeSecurity(const PageContext &c) {
  return new CppSecurityOptions(c.engine, c.gsi, c.preferences, c.scheme);
}
CPropertyPage *makeCalendar(const PageContext &c) { return new CppCalendarOptions(c.engine, c.gsi, c.scheme); }
void removeFromCalendar(CPropertyPage *page, int user) { static_cast<CppCalendarOptions *>(page)->removeUser(user); }
CPropertyPage *makeInstantNetworks(const PageContext &c) { return new CppInstantNetworkOptions(c.gsi, c.scheme); }
CPropertyPage *makeGroupware(const PageContext &c) { return new CppNORSOptions(c.gsi, c.scheme); }
CPropertyPage *makeConferencing(const PageContext &c) { return new CppNISOptions(c.gsi, c.scheme); }
CPropertyPage *makeFolderSharing(const PageContext &c) {
  return new CppShareOptions(c.engine, c.gsi, c.preferences, c.scheme);
}
void updateFolderSharing(CPropertyPage *page, LUM_MMS_TUserInfo *record, const CString &name) {
  static_cast<CppShareOptions *>(page)->updateUser(record, name);
}
void removeFromFolderSharing(CPropertyPage *page, int user) { static_cast<CppShareOptions *>(page)->removeUser(user); }
CPropertyPage *makePrinterSharing(const PageContext &c) {
  return new CppPrinterOptions(c.engine, c.gsi, c.preferences, c.scheme);
}
void updatePrinterSharing(CPropertyPage *page, LUM_MMS_TUserInfo *record, const CString &name) {
  static_cast<CppPrinterOptions *>(page)->updateUser(record, name);
}
void removeFromPrinterSharing(CPropertyPage *page, int user) {
  static_cast<CppPrinterOptions *>(page)->removeUser(user);
}
CPropertyPage *makeInternetSharing(const PageContext &c) { return new CppInternetOptions(c.engine, c.gsi, c.scheme); }
void updateInternetSharing(CPropertyPage *page, LUM_MMS_TUserInfo *record, const CString &name) {
  static_cast<CppInternetOptions *>(page)->updateUser(record, name);
}
void removeFromInternetSharing(CPropertyPage *page, int user) {
  static_cast<CppInternetOptions *>(page)->removeUser(user);
}

const PageRow kRows[Row_Count] = {
    {"Calendar", "#Calendar_tab",
     [](const Availability &a, CAppPreferences *p) {
       return a.calendar && shown(p, &CAppPreferences::getHideCalendar);
     },
     makeCalendar, nullptr, removeFromCalendar},
    {"Chat", "#Chat_tab",
     [](const Availability &, CAppPreferences *p) { return shown(p, &CAppPreferences::getHideChat); }, makeChat,
     nullptr, nullptr},
    {"File Transfer", "#File_transfer_tab",
     [](const Availability &, CAppPreferences *p) { return shown(p, &CAppPreferences::getHideFileTransfer); },
     makeFileTransfer, nullptr, nullptr},
    {"Folder Sharing", "#Folder_sharing_tab",
     [](const Availability &a, CAppPreferences *p) {
       return a.oldFolderSharing && shown(p, &CAppPreferences::getHideFolderSharing);
     },
     makeFolderSharing, updateFolderSharing, removeFromFolderSharing},
    {"General", "#General_Tab",
     [](const Availability &, CAppPreferences *p) { return shown(p, &CAppPreferences::getHideGeneral); },
     makeGeneral, nullptr, nullptr},
    {"History", "#History_tab",
     [](const Availability &a, CAppPreferences *p) {
       return shown(p, &CAppPreferences::getHideHistory) && a.transactionLog;
     },
     makeHistory, nullptr, nullptr},
    {"Instant Networks", "#InstantNetwork_tab",
     [](const Availability &a, CAppPreferences *p) {
       return a.instantSupported && a.instantEnabled && shown(p, &CAppPreferences::getHideInstantNetworks);
     },
     makeInstantNetworks, nullptr, nullptr},
    {"Internet Sharing", "#Internet_tab",
     [](const Availability &a, CAppPreferences *p) {
       return shown(p, &CAppPreferences::getHideInternetSharing) && a.internetSharing;
     },
     makeInternetSharing, updateInternetSharing, removeFromInternetSharing},
    // out of the captions' order: a row's place is fixed (its template and the sheet's rows)
    {"Groupware Replication", "#Groupware_tab",
     [](const Availability &a, CAppPreferences *p) {
       return shown(p, &CAppPreferences::getHideLotusNotes) && a.notes;
     },
     makeGroupware, nullptr, nullptr},
    {"My Information", "#My_information_tab", [](const Availability &, CAppPreferences *) { return true; },
     makeMyInformation, nullptr, nullptr},
    // out of the captions' order, as Groupware Replication
    {"Conferencing", "#Conferencing_tab",
     [](const Availability &a, CAppPreferences *p) {
       return a.netMeeting && shown(p, &CAppPreferences::getHideNetMeeting);
     },
     makeConferencing, nullptr, nullptr},
    {"Printer Sharing", "#Printer_sharing_tab",
     [](const Availability &a, CAppPreferences *p) {
       return a.oldPrinterSharing && shown(p, &CAppPreferences::getHidePrinterSharing);
     },
     makePrinterSharing, updatePrinterSharing, removeFromPrinterSharing},
    {"Rooms", "#Networks_tab",
     [](const Availability &, CAppPreferences *p) { return shown(p, &CAppPreferences::getHideRooms); }, makeRooms,
     nullptr, nullptr},
    {"Security", "#Security_tab",
     [](const Availability &a, CAppPreferences *p) {
       return a.security && shown(p, &CAppPreferences::getHideSecurity);
     },
     makeSecurity, nullptr, nullptr},
    {"Shared Web Pages", "#SharedWebPages_tab",
     [](const Availability &, CAppPreferences *p) { return shown(p, &CAppPreferences::getHideSharedWebPages); },
     makeWebPages, nullptr, nullptr},
};

} // namespace

// A service that is missing, or an answer that failed, counts as "not available".
Availability Availability::ask(CAppEngine *engine, CGSI *gsi) {
  Availability a;
  if (engine != nullptr) {
    a.calendar = engine->isCalendarInstalled();
    a.instantSupported = engine->isInstantNetworkSupported() == 1;
    a.instantEnabled = engine->isInstantNetworkSupportEnabled() == 1;
    a.internetSharing = engine->isICSAvailable();
    a.notes = engine->isNORSAvailable();
    a.netMeeting = engine->isNetMeetingInstalled();
    a.security = engine->isSecurityInstalled();
  }
  if (gsi != nullptr) {
    if (LUM_MMS_IService *mms = gsi->getMMSService()) {
      // each answer is taken before its flag is read: the order of a call's arguments is not fixed
      char folders = 0, printers = 0;
      const HRESULT folderAnswer = mms->isOldFolderSharingEnabled(&folders);
      const HRESULT printerAnswer = mms->isOldPrinterSharingEnabled(&printers);
      a.oldFolderSharing = answered(folderAnswer, folders);
      a.oldPrinterSharing = answered(printerAnswer, printers);
    }
    if (LUM_MMS_ITransactionLogger *logger = gsi->getTransactionLogger()) {
      char enabled = 0;
      const HRESULT answer = logger->isTransactionLogEnabled(&enabled);
      a.transactionLog = answered(answer, enabled);
    }
  }
  return a;
}

const PageRow &pageRow(int row) { return kRows[row]; }

const std::vector<int> &relayRows() {
  static const std::vector<int> rows{Row_FolderSharing, Row_PrinterSharing, Row_InternetSharing, Row_Calendar};
  return rows;
}

std::vector<int> wantedRows(const Availability &availability, CAppPreferences *preferences) {
  std::vector<int> rows;
  for (int row = 0; row < Row_Count; ++row)
    if (kRows[row].wanted(availability, preferences))
      rows.push_back(row);
  return rows;
}

} // namespace options
