// The filter dialog.
#include "CCEFilterDlg.h"

#include "CCEUIContext.h"
#include "CEResource.h"

// Gives the base name dialog the title, prompt and buttons of its mode, with any unlisted mode
// treated as creating, and hands a list's selected name back in m_strResult.
CCENameDlg::Mode CCEFilterDlg::describe(int mode) const {
  switch (mode) {
  case Remove:
    return Mode{180, 150, IDS_CE_REMOVE_FILTER_TITLE, IDS_CE_FILTER_REMOVE_PROMPT, false,
                {{IDOK, IDS_CE_DELETE_BUTTON}, {IDCANCEL, IDS_CE_CANCEL_BUTTON}}, IDOK};
  case SelectToModify:
    return Mode{180, 150, IDS_CE_MODIFY_FILTER_TITLE, IDS_CE_FILTER_MODIFY_PROMPT, false,
                {{IDOK, IDS_CE_RENAME_BUTTON}, {IDCANCEL, IDS_CE_CANCEL_BUTTON}}, IDOK};
  case Rename:
    return Mode{180, 84, IDS_CE_MODIFY_FILTER_TITLE, IDS_CE_FILTER_RENAME_PROMPT, true,
                {{IDOK, IDS_CE_ACCEPT_BUTTON}, {IDCANCEL, IDS_CE_CANCEL_BUTTON}}, IDOK};
  default:
    return Mode{180, 84, IDS_CE_CREATE_FILTER_TITLE, IDS_CE_FILTER_NAME_PROMPT, true,
                {{IDOK, IDS_CE_CREATE_BUTTON}, {IDCANCEL, IDS_CE_CANCEL_BUTTON}}, IDOK};
  }
}

INT_PTR CCEFilterDlg::DoModal() {
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  // The flag has to span the base's whole modal loop; the result waits in a local so that the flag
  // is cleared before the caller acts on it.
  directory.setFilterDialogOpen(TRUE);
  const INT_PTR result = CCENameDlg::DoModal();
  directory.setFilterDialogOpen(FALSE);
  return result;
}

// A list mode's action hands back the selected filter.
bool CCEFilterDlg::onListButton(UINT id) {
  if (id != IDOK) return false;
  // Unless exactly one filter is selected the dialog stays open, yet the button still counts as
  // handled.
  if (m_list.getSelectedCount() == 1) {
    m_strResult = selectedName();
    EndDialog(IDOK);
  }
  return true;
}
