// Resource ids of the main window's template, menus and texts (MainWindow.rc).
#pragma once

#include <afxwin.h>

enum {
  IDR_MAIN_MENU = 7,
  IDR_USER_MENU = 9,
  IDR_GROUP_MENU = 10,
  IDR_MEMBER_MENU = 11,
  IDS_MAIN_STATUS_TIP = 162,
  IDS_MAIN_INSTANT_NETWORK_TIP = 702,
  IDS_MAIN_NO_FILTER = 707,
  IDS_MAIN_SECURITY_ACTIVE = 708,
  IDS_MAIN_ICS_CLIENT = 710,
  IDS_MAIN_ICS_HOST = 711,
  IDS_MAIN_ONLINE_USERS = 716,
  IDS_MAIN_GROUP_MEMBERSHIP = 717,
  IDS_MAIN_STATUS_ONLINE = 800,
  IDS_MAIN_STATUS_IDLE = 801,
  IDS_MAIN_STATUS_AWAY = 802,
  IDS_MAIN_STATUS_DND = 803,
  IDS_MAIN_FILTER_TIP = 805,
  IDS_MAIN_REPLICATE_TIP = 806,
  IDS_MAIN_FILTER_PANE_TIP = 807,
  IDS_MAIN_PRINT_FILES_TIP = 7137,
  IDS_MAIN_MAX_USERS = 144,
  IDS_MAIN_MAX_USERS_CAPTION = 145,
  IDS_MAIN_UNTITLED_GROUP = 151,
  IDS_MAIN_DELETE_GROUP = 152,
  IDS_MAIN_PRINTER_SHARING = 266,
  IDS_MAIN_SHARED_FOLDER = 430,
  IDS_MAIN_SHARED_PRINTER = 431,
  IDS_MAIN_PRINT_LIMIT = 435,
  IDS_MAIN_PUBLIC_ROOM = 519,
  IDS_MAIN_CREATE_ROOM = 520,
  IDS_MAIN_ORGANIZE_ROOMS = 521,
  IDS_MAIN_SHARED_INTERNET = 598,
  IDS_MAIN_SUPPORT_FILE = 3233,
  IDS_MAIN_SUPPORT_FILE_DONE = 3234,
  IDS_MAIN_SUPPORT_FILE_FAILED = 3235,
  IDS_MAIN_EXIT_BEFORE_LOGOFF = 7130
};

inline CString mainText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A text with one insert: "%1!s!" or "%1!d!" takes the given text.
inline CString mainFormat(UINT id, const CString &insert) {
  CString text = mainText(id);
  text.Replace(TEXT("%1!s!"), insert);
  text.Replace(TEXT("%1!d!"), insert);
  return text;
}

// The application's full name, the caption of the window's questions.
CString mainCaption();
