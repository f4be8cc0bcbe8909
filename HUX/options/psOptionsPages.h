// The options sheet's page table: one row per page, in the order of the tree (the captions'
// alphabetical order, but for Groupware Replication and Conferencing, which keep their rows).
// A row says when its page is wanted, makes the page, and, for the pages with an access list
// that other users can join, takes the user updates the sheet relays.
//
// Adding a page: write the page class, give its row a `make` function (and `updateUser` /
// `removeUser` for an access-list page) in psOptionsPages.cpp. Nothing else changes: the sheet,
// its Help anchors and the relay read the table.
#pragma once

#include <afxdlgs.h>

#include <vector>

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;
struct LUM_MMS_TUserInfo;

namespace options {

enum ERow {
  Row_Calendar, Row_Chat, Row_FileTransfer, Row_FolderSharing, Row_General, Row_History, Row_InstantNetworks,
  Row_InternetSharing, Row_LotusNotes, Row_MyInformation, Row_NetMeeting, Row_PrinterSharing, Row_Rooms, Row_Security,
  Row_SharedWebPages, Row_Count
};

// What the services and the engine answer about the optional pages, asked once per sheet.
struct Availability {
  bool calendar = false;         // the engine: calendar installed
  bool oldFolderSharing = false; // the membership service; false without it
  bool transactionLog = false;   // the membership service's transaction logger; false without it
  bool instantSupported = false, instantEnabled = false;
  bool internetSharing = false; // the engine: connection sharing available
  bool notes = false;           // the engine: Notes replication available
  bool netMeeting = false;
  bool oldPrinterSharing = false;
  bool security = false; // the engine: security installed

  static Availability ask(CAppEngine *engine, CGSI *gsi);
};

// What a page is made with (all borrowed; each page keeps the ones it uses).
struct PageContext {
  CAppEngine *engine;
  CGSI *gsi;
  CAppPreferences *preferences;
  CUIScheme *scheme;
};

struct PageRow {
  const char *caption;
  const char *helpAnchor;
  // Whether the page belongs in the sheet; the OptionPanes value hides it only when exactly "1".
  bool (*wanted)(const Availability &, CAppPreferences *);
  // Null until the page is built: the row then adds nothing.
  CPropertyPage *(*make)(const PageContext &);
  // Access-list pages only: a user's changed record (with the name the engine shows) and a
  // user taken out of the access lists.
  void (*updateUser)(CPropertyPage *, LUM_MMS_TUserInfo *, const CString &name);
  void (*removeUser)(CPropertyPage *, int user);
};

const PageRow &pageRow(int row);
// The rows that take the relayed user updates, in the order they get them.
const std::vector<int> &relayRows();
// The rows whose pages are wanted, in table order (also rows not built yet).
std::vector<int> wantedRows(const Availability &availability, CAppPreferences *preferences);

} // namespace options
