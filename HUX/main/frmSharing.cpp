/*
 * Checks share names, cuts and trims text, and wraps the list and combo box messages that sharing
 * dialogs send. checkShareName puts a name through isValidShareName and then asks the manager that
 * sharingResourceManager picks, so an override changes the answer to that question too. The
 * override pointer is the only state kept here; everything else works on its arguments alone. The
 * functions in sharinglist talk to the control directly through SendMessage and report failure
 * through its return values.
 */
#include "frmSharing.h"

#include "CGSI.h"
#include "GSI_Text.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_CError.h"

namespace {
// Borrowed, never deleted here: whoever sets it must reset it to null before destroying the
// manager.
LUM_MMS_IResourceMgr *s_pOverride = nullptr;
constexpr unsigned int kSharingTrace = 0x400000;
} // namespace

LUM_MMS_IResourceMgr *sharingResourceManager() {
  if (s_pOverride != nullptr)
    return s_pOverride;
  // Asked anew on each call, so a manager that appears or goes away later is noticed.
  CGSI *gsi = CGSI::getInstance();
  return gsi != nullptr ? gsi->getResourceManager() : nullptr;
}

void useSharingResourceManager(LUM_MMS_IResourceMgr *manager) { s_pOverride = manager; }

void sharingTrace(const char *className, const char *method, const char *text) {
  // A line is dropped silently when the trace bit is off or no handler is installed.
  if ((LUM_CError::getCumulativeTraceMask() & kSharingTrace) == 0 || LUM_CError::m_pcErrorHandlerGlb == nullptr)
    return;
  LUM_CError::m_pcErrorHandlerGlb->trace(kSharingTrace, LUM_ETraceDirection_INFO, __FILE__, __LINE__, className,
                                         method, text);
}

// An empty name passes, which is why checkShareName tests for that first. Bytes of non-ASCII
// characters, such as 0xC3 0xA9 for "é", fall in no range and are refused.
bool isValidShareName(const CString &name) {
  for (int i = 0; i < name.GetLength(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    const bool mark = c == ' ' || c == '_' || c == '-' || c == '#' || c == '&' || c == '.';
    if (!letter && !digit && !mark)
      return false;
  }
  return true;
}

bool checkShareName(HWND dialog, const CString &name, const CString &target) {
  if (name.IsEmpty()) {
    ::MessageBox(dialog, TEXT("The share name is empty."), TEXT("Invalid Share Name"), MB_OK);
    return false;
  }
  if (!isValidShareName(name)) {
    ::MessageBox(dialog, TEXT("The share name contains invalid characters."), TEXT("Invalid Share Name"), MB_OK);
    return false;
  }
  LUM_MMS_IResourceMgr *manager = sharingResourceManager();
  // With no manager to ask, the name is accepted on its characters alone.
  if (manager == nullptr)
    return true;
  char inUse = 0;
  GSI_CWideText wideName(name), wideTarget(target);
  if (SUCCEEDED(manager->checkNetShareNameInUse(wideName.get(), wideTarget.get(), &inUse)) && inUse != 0) {
    ::MessageBox(dialog, TEXT("This share name is already in use.  Please enter another share name."),
                 TEXT("Share Name In Use"), MB_OK);
    return false;
  }
  return true;
}

CString firstCharacters(const CString &text, int count) {
  int chars = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. For "aéb" and a count
    // of 2 the cut comes at b, byte index 3, giving "aé"; a shorter text comes back whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count)
      return text.Left(i);
  }
  return text;
}

CString trimBlanks(const CString &text) {
  CString out = text;
  out.TrimLeft(TEXT(" "));
  out.TrimRight(TEXT(" "));
  return out;
}

namespace sharinglist {

// The row starts with empty text. Use the returned index, not `index`, for further calls, since a
// sorting list may place the row elsewhere; -1 means failure.
int insert(CListCtrl &list, int index, int image, unsigned int data) {
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = index;
  item.pszText = const_cast<LPTSTR>(TEXT(""));
  item.iImage = image;
  item.lParam = LPARAM(data);
  return int(list.SendMessage(LVM_INSERTITEM, 0, LPARAM(&item)));
}

int firstSelected(const CListCtrl &list) { return int(list.SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }

// A row that cannot be read gives 0, the same as a row whose data is 0.
unsigned int data(const CListCtrl &list, int row) {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!list.SendMessage(LVM_GETITEM, 0, LPARAM(&item)))
    return 0;
  return unsigned(item.lParam);
}

CString text(const CListCtrl &list, int row, int column) {
  // Zeroed first, so a row or column without text gives an empty string; longer text is cut at
  // 1023 characters.
  TCHAR buffer[1024] = {};
  LVITEM item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = int(sizeof buffer / sizeof buffer[0]);
  list.SendMessage(LVM_GETITEMTEXT, WPARAM(row), LPARAM(&item));
  return CString(buffer);
}

void setSelected(CListCtrl &list, int row, bool selected) {
  LVITEM item{};
  // The mask confines the change to the selection; focus and other states stay.
  item.stateMask = LVIS_SELECTED;
  item.state = selected ? LVIS_SELECTED : 0;
  list.SendMessage(LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
}

bool isSelected(const CListCtrl &list, int row) {
  return (list.SendMessage(LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void remove(CListCtrl &list, int row) { list.SendMessage(LVM_DELETEITEM, WPARAM(row)); }

void setSmallImages(CListCtrl &list, CImageList &images) {
  list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(images.GetSafeHandle()));
}

bool selectPrefix(CComboBox &box, const CString &prefix) {
  // Starting at -1 searches the whole box from its first entry.
  return box.SendMessage(CB_SELECTSTRING, WPARAM(-1), LPARAM(LPCTSTR(prefix))) != CB_ERR;
}

} // namespace sharinglist

void exchangeText(CDataExchange *dx, CWnd &dialog, int id, CString &value) {
  if (dx->m_bSaveAndValidate)
    dialog.GetDlgItemText(id, value);
  else
    dialog.SetDlgItemText(id, value);
}
