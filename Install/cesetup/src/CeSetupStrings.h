// The string table of the set-up library.
#pragma once

#define IDS_ANOTHER_PRODUCT 2
#define IDS_START_NOW 7
#define IDS_INSTALL_CAPTION 8
#define IDS_INSTALL_ERROR_CAPTION 9
#define IDS_CLIENT_PROGRAM 12
#define IDS_SECOND_PROGRAM 13
#define IDS_CLIENT_RUNNING 14
