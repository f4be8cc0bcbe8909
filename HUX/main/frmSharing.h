// What the sharing windows have in common: the membership service's resource manager they ask,
// their trace lines, and the rule for share names.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

struct LUM_MMS_IResourceMgr;

// The facade's resource manager, or the one given to useSharingResourceManager (tests' fakes;
// null returns to the facade's).
LUM_MMS_IResourceMgr *sharingResourceManager();
void useSharingResourceManager(LUM_MMS_IResourceMgr *manager);

// One line under the sharing windows' trace bit.
void sharingTrace(const char *className, const char *method, const char *text);

// Letters and digits of ASCII, and " _-#&.": what a share name may hold.
bool isValidShareName(const CString &name);

// The add dialogs' checks of a trimmed share name for this folder or printer, in their order
// (empty, invalid characters, in use), each refusal shown in its box over `dialog`; a failed
// question counts as not in use.
bool checkShareName(HWND dialog, const CString &name, const CString &target);

// The first `count` characters of a UTF-8 text, never half of one.
CString firstCharacters(const CString &text, int count);
// The text without blanks (' ') at either end.
CString trimBlanks(const CString &text);

// The managers' report lists (the class wrapper offers only the basics).
namespace sharinglist {
int insert(CListCtrl &list, int index, int image, unsigned int data);
int firstSelected(const CListCtrl &list);
unsigned int data(const CListCtrl &list, int row);
CString text(const CListCtrl &list, int row, int column);
void setSelected(CListCtrl &list, int row, bool selected);
bool isSelected(const CListCtrl &list, int row);
void remove(CListCtrl &list, int row);
void setSmallImages(CListCtrl &list, CImageList &images);
// Selects the first entry that begins with `prefix` (case ignored); false when none does.
bool selectPrefix(CComboBox &box, const CString &prefix);
} // namespace sharinglist

// A text field exchanged with its string (each field of a dialog on its own).
void exchangeText(CDataExchange *dx, CWnd &dialog, int id, CString &value);
