// Resource identifiers of the reachability tool.
#pragma once

// Numbers the tool's dialogs and controls; 1047, 1048 and 1049 each carry two control names, so
// such a number identifies a control only within its dialog.
#define IDD_REACHABILITY_DIALOG 102
#define IDR_MAINFRAME 129
#define IDD_LOCAL_INFO 130
#define IDD_ADD_IP 131

#define IDC_START 1000
#define IDC_RESET 1002
#define IDC_LOG 1003
#define IDC_STOP 1004
#define IDC_RESULTS 1042
#define IDC_IP_BYTE1 1044
#define IDC_DISPLAY_NAME 1046
#define IDC_ADD_IP 1047
#define IDC_INFO 1048
#define IDC_IP_BYTE2 1047
#define IDC_IP_BYTE3 1048
#define IDC_IP_BYTE4 1049
#define IDC_LOCAL_INFO 1049
