// The open-file dialog changed so that files and folders can be picked together: OK reads
// "Add" and takes whatever is selected in the list, folders included, unless a name was typed
// since: typed names are taken as given (against the folder shown). "Open" at the left enters
// the one selected folder, or adds the selected files. The result is a list of full paths and
// their folder.
#pragma once

#include "afxdlgs.h"

#include <vector>

#define NEB_FILEFOLDER_OPEN_ID 0xFFFF

class NEB_CFileFolder : public CFileDialog {
public:
  NEB_CFileFolder(LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr, DWORD flags = OFN_HIDEREADONLY,
                  LPCTSTR filter = nullptr, CWnd *parent = nullptr);
  ~NEB_CFileFolder() override;

  INT_PTR DoModal() override;
  CString getFolderPath() const { return m_strFolderPath; }
  void getSelectedFiles(CStringArray &files) const;
  POSITION getFirstPosition() const;
  CString getNextPath(POSITION &position) const;
  void setInitialFolder(LPCTSTR path);
  void setTitle(LPCTSTR text);

protected:
  BOOL OnInitDialog() override;
  void OnFileNameChange() override;
  void OnFolderChange() override;
  DECLARE_MESSAGE_MAP()

private:
  static LRESULT frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT listProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND frame() const;
  HWND listView() const;
  CString currentFolder() const;
  std::vector<int> selectedItems() const;
  CString itemText(int item) const;
  bool isFolderPath(const CString &path) const;
  void layOut();
  void recordChoice();
  void clearChoice();
  void openPressed();
  CString typedText() const;
  bool typedSinceSelection() const;
  bool chooseTyped();
  void takeStandardResult();
  LRESULT endWithChoice();
  void addSelection();

  CButton m_openButton;
  WNDPROC m_pDialogProc = nullptr;
  WNDPROC m_pListProc = nullptr;
  HWND m_hHookedList = nullptr;
  CString m_strFolderPath;
  std::vector<CString> m_chosen;
  bool m_bChosen = false;
  CString m_strTextAtSelection; // the name box as the last selection left it
  std::vector<TCHAR> m_fileBuffer;
  CString m_strInitialFolder;
  CString m_strTitle;
};
