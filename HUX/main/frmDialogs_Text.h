// Resource ids of the main window's dialogs (MainDialogs.rc) and the texts they share.
#pragma once

#include "frmMain_Text.h"

enum {
  IDD_USER_SELECT = 1018,
  IDD_PROPERTIES = 1008,
  IDD_JOIN_ROOM = 9020,
  IDD_MODIFY_ROOM = 1030,
  IDD_ORGANIZE_ROOMS = 1024,
  IDD_CONNECTED_USERS = 1035,
  IDD_SHARE_INTERNET = 618,
  IDD_SELECT_PRIVATE_NETWORK = 614,
  IDR_PICKER_FILTER_MENU = 21,
  IDS_PROP_CUSTOM_NAME = 163,
  IDS_PROP_COMPUTER_NAME = 164,
  IDS_PROP_LOGIN_NAME = 165,
  IDS_PROP_EMAIL = 166,
  IDS_PROP_PHONE = 167,
  IDS_PROP_UNKNOWN_ADDRESS = 232,
  IDS_PROP_GROUPWARE_NAME = 283,
  IDS_PROP_SECURITY = 291,
  IDS_PROP_NOT_INSTALLED = 292,
  IDS_PROP_NOT_AUTHENTICATED = 293,
  IDS_PROP_AUTHENTICATED = 294,
  IDS_PROP_CERTIFICATE_NAME = 295,
  IDS_PROP_IP_ADDRESS = 540,
  IDS_PROP_VERSION = 541,
  IDS_ROOM_CREATE_BUTTON = 554,
  IDS_ROOM_CANCEL_BUTTON = 555,
  IDS_ROOM_CREATE_CAPTION = 556,
  IDS_ROOM_CREATE_PROMPT = 557,
  IDS_ROOM_ACCEPT_BUTTON = 558,
  IDS_ROOM_RENAME_CAPTION = 559,
  IDS_ROOM_RENAME_PROMPT = 560,
  IDS_ROOM_EXISTS = 562,
  IDS_PICKER_INTERNET_SHARING = 599
};

// A name every room dialog refuses: empty, or (after trimming, in any case) the public room or
// one of the selector's command entries.
inline bool isUsableRoomName(CString name) {
  name.Trim();
  return !name.IsEmpty() && name.CompareNoCase(mainText(IDS_MAIN_PUBLIC_ROOM)) != 0 &&
         name.CompareNoCase(mainText(IDS_MAIN_CREATE_ROOM)) != 0 &&
         name.CompareNoCase(mainText(IDS_MAIN_ORGANIZE_ROOMS)) != 0;
}
