// The handheld client's own file dialog: a modal, screen-sized dialog with a folder row
// ("Look in:" with a drop-down of the folder chain and an up-one-level button), the folder's
// sub-folders and files with their small icons, a name field, a type filter, and OK and Cancel.
// It can keep browsing inside the documents folder, choose several files, refuse names with
// forbidden characters, check that files to open exist and ask before a file is replaced.
#pragma once

#include "CEFileFilter.h"
#include "CEFolders.h"
#include "CFileDialogLabels.h"
#include "CFileDialogRequest.h"
#include "NEB_CButton.h"
#include "NEB_CListCtrl.h"
#include "NEB_CMultiCtrl.h"
#include "afxcmn.h"
#include "afxwin.h"

#include <memory>
#include <vector>

#define NEB_FD_CLOSED 3 // DoModal's answer when the owner closed the dialog

class NEB_CFileDialog : public CDialog {
public:
  NEB_CFileDialog(const CFileDialogRequest &request, CWnd *parent);
  ~NEB_CFileDialog() override;

  // Ignored once the dialog's window exists.
  void setLabels(const CFileDialogLabels &labels);
  void getLabels(CFileDialogLabels &labels) const { labels = m_labels; }

  // IDOK when files were chosen, IDCANCEL for Cancel, NEB_FD_CLOSED after close.
  INT_PTR DoModal() override;
  void close();
  void cancel();

  int getFileCount() const { return int(m_chosen.GetSize()); }
  CString getPathName(int index) const;
  CString getFileName(int index) const;
  CString getFileTitle(int index) const;
  CString getFileExt(int index) const;
  CString getFolderPath() const { return m_strFolder; }
  static CString getExtension(const CString &path);

  // The parts a test looks at.
  NEB_CListCtrl &list() { return m_list; }
  NEB_CMultiCtrl *dropDown() { return m_pDropDown.get(); }
  const CEFileFilter &filter() const { return m_filter; }
  const std::vector<cefolders::Entry> &entries() const { return m_entries; }
  HICON upIcon() const { return m_hUpIcon; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  afx_msg void OnDestroy();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *control, UINT kind);
  afx_msg void OnLookIn();
  afx_msg void OnUp();
  afx_msg void OnRootButton();
  afx_msg void OnNameChange();
  afx_msg void OnTypeChange();
  DECLARE_MESSAGE_MAP()

private:
  // set-up (NEB_CFileDialog_Layout.cpp)
  void buildTemplate();
  void attachSystemImageList();
  void buildUpIcon(int folderIcon);
  void createControls(int folderIcon);
  void createStatic(CWnd &control, const CString &text, UINT id);
  void layout();
  int labelWidth(const CString &text);
  // the list (NEB_CFileDialog_List.cpp)
  void fillList(std::vector<cefolders::Entry> &entries);
  void showFolderButton();
  void clearList();
  bool passesFilter(const cefolders::Entry &entry) const;
  void refilter();
  void onSelectionChanged(const NEB_NMLCSELCHANGED &change);
  void rebuildName();
  const cefolders::Entry *entryOf(int item) const;
  int selectedFilterEntry() const;
  void setOkCaption(const CString &caption);
  void enableOk(bool on);
  // choosing (NEB_CFileDialog.cpp)
  bool openSelectedFolder();
  bool hasForbiddenCharacter(const CString &name, CString &forbidden) const;
  bool collectNames(const CString &typed, CStringArray &names) const;
  bool checkChosen();
  void refuseName(const CString &forbidden);
  bool enterFolder(const CString &folder, bool tell);
  bool isAllowed(const CString &folder) const;
  // the folder drop-down (NEB_CFileDialog_DropDown.cpp)
  void openDropDown();
  int fillDropDown();
  void placeDropDown();
  void closeDropDown();
  LRESULT onDropDownNotify(const NMHDR &hdr);
  void chooseFromDropDown(int item);
  void onDirBrowseCancel();

  LOGFONT m_logFont{};
  CFont m_font;
  CBrush m_brBackground;
  BOOL m_bSipWasUp = FALSE;
  BOOL m_bClosing = FALSE;
  CImageList m_systemImages;
  HICON m_hUpIcon = nullptr;
  CStatic m_folderLabel;
  NEB_CButton m_btnLookIn;
  NEB_CButton m_btnUp;
  NEB_CButton m_btnRoot;
  NEB_CListCtrl m_list;
  CStatic m_nameLabel;
  CEdit m_nameEdit;
  CStatic m_typeLabel;
  CComboBox m_typeBox;
  NEB_CButton m_btnOk;
  NEB_CButton m_btnCancel;
  std::unique_ptr<NEB_CMultiCtrl> m_pDropDown;
  CFileDialogRequest m_request;
  CFileDialogLabels m_labels;
  CString m_strFolder;
  CString m_strWorkingFolder;
  CString m_strDocuments;
  CStringArray m_chosen;
  CString m_strDefaultExt;
  int m_nUpdateGuard = 0;
  UINT m_nDirBrowseCancel = 0;
  CEFileFilter m_filter;
  std::vector<cefolders::Entry> m_entries;
  std::vector<BYTE> m_template;
};
