// Ids of the class-layer tests' resources.
#define IDD_FORM 100
#define IDC_NAME 1000
#define IDC_CHECK 1001
#define IDC_RADIO1 1002
#define IDC_RADIO2 1003
#define IDC_RADIO3 1004
#define IDC_GETFILES 1005
#define IDD_PAGE_CALENDAR 110
#define IDD_PAGE_CHAT 111
#define IDD_PAGE_GENERAL 112
#define IDC_PAGE_EDIT 1100
