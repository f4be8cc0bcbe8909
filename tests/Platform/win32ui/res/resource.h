// Ids of the test resources.
#define IDD_PLAIN 100
#define IDD_FORM 101
#define IDM_MAIN 200
#define IDI_APP 300
#define IDB_PIXELS 301
// String ids 16 to 31 fill one block of sixteen, so these sit in its first, second and last slots.
#define IDS_FIRST 16
#define IDS_SECOND 17
#define IDS_LAST 31
#define IDS_LONG 40
#define IDC_NAME 1001
#define IDC_GO 1002
#define ID_OPEN 100
#define ID_EXIT 101
#define ID_HELP 102
#define IDD_KEYS 102
#define IDD_MENUFORM 103
#define IDC_KEYLEN 1017
