// Property sheets: pages made when first shown, Apply for changed pages, OK applying the
// pages that were shown, Help (id 9), Ctrl+Tab between pages. The pages are listed on tabs,
// or (CTreePropSheet in tree mode) in a 150-pixel list on the left with the page's
// caption above the page.
#pragma once

#include "afxwin.h"
#include "afxcoll.h"
#include "commdlg.h"

#define ID_APPLY_NOW 0x3021
#define PSBTN_OK 1
#define PSBTN_CANCEL 2
#define PSBTN_APPLYNOW 3
#define PSBTN_HELP 5

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  explicit CPropertyPage(LPCTSTR templateName, UINT captionId = 0);
  virtual BOOL OnSetActive();  // each time the page is shown; FALSE keeps the page away
  virtual BOOL OnKillActive(); // before another page is shown or the sheet applies
  virtual BOOL OnApply();      // OK or Apply, for a page that was shown
  virtual void OnReset();      // Cancel, for a page that was shown
  virtual BOOL OnQueryCancel();
  void OnOK() override {}
  void OnCancel() override {}
  BOOL PreTranslateMessage(MSG *) override { return FALSE; } // the sheet runs the keyboard
  void SetModified(BOOL changed = TRUE);
  BOOL IsModified() const { return m_bModified; }
  CString GetCaption() const { return m_strCaption; }
  CPropertySheet *GetSheet() const { return m_pSheet; }

protected:
  BOOL m_bFirstSetActive = TRUE;
  BOOL m_bModified = FALSE;
  CString m_strCaption;
  CPropertySheet *m_pSheet = nullptr;
  friend class CPropertySheet;
  DECLARE_MESSAGE_MAP()
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
public:
  CPropertySheet() = default;
  explicit CPropertySheet(UINT captionId, CWnd *parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCTSTR caption, CWnd *parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;
  void AddPage(CPropertyPage *page);
  void RemovePage(int index);
  int GetPageCount() const { return int(m_pages.GetSize()); }
  CPropertyPage *GetPage(int index) const { return m_pages[index]; }
  CPropertyPage *GetActivePage() const { return m_nActive >= 0 ? m_pages[m_nActive] : nullptr; }
  int GetActiveIndex() const { return m_nActive >= 0 ? m_nActive : int(m_nStartPage); }
  int GetPageIndex(CPropertyPage *page) const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage *page) { return SetActivePage(GetPageIndex(page)); }
  void SetTitle(LPCTSTR title);
  virtual INT_PTR DoModal();
  BOOL Create(CWnd *parent = nullptr, DWORD style = DWORD(-1), DWORD exStyle = 0);
  BOOL PressButton(int button);
  void EndDialog(int result);
  BOOL PreTranslateMessage(MSG *msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;
  void PageModified();      // a page's state changed: Apply follows
  CRect GetPageRect() const { return m_rcPage; }

protected:
  virtual BOOL IsTreeMode() const { return FALSE; }
  BOOL Apply(bool closing);
  void Cancel();
  void Layout();
  CSize PageSize(CPropertyPage *page) const;
  BOOL CreatePage(CPropertyPage *page);
  void ShowSelection();
  CArray<CPropertyPage *, CPropertyPage *> m_pages;
  CString m_strCaption;
  CWnd *m_pParentWnd = nullptr;
  UINT m_nStartPage = 0;
  int m_nActive = -1;
  bool m_modal = false;
  HWND m_hSelector = nullptr; // the tab control, or the list of captions
  HWND m_hCaption = nullptr;  // the page's caption above it (tree mode)
  CRect m_rcPage;
  HFONT m_font = nullptr;
};

// The sheet with its pages listed on the left (150 pixels by default) in the order they
// were added, each page's caption shown above it.
class CTreePropSheet : public CPropertySheet {
  DECLARE_DYNAMIC(CTreePropSheet)
public:
  using CPropertySheet::CPropertySheet;
  BOOL SetTreeViewMode(BOOL treeMode = TRUE, BOOL pageCaption = FALSE, BOOL treeImages = FALSE);
  BOOL SetTreeWidth(int width);
  int GetTreeWidth() const { return m_nTreeWidth; }
  HWND GetPageList() const { return m_hSelector; }

protected:
  BOOL IsTreeMode() const override { return m_bTreeMode; }
  BOOL m_bTreeMode = TRUE;
  BOOL m_bPageCaption = TRUE;
  int m_nTreeWidth = 150;
  friend class CPropertySheet;
};

// The common dialogs. A file dialog's window is the explorer hook's child dialog; its parent is
// the visible dialog with the standard controls.
class CCommonDialog : public CDialog {
  DECLARE_DYNAMIC(CCommonDialog)
public:
  explicit CCommonDialog(CWnd *parent) { m_pParentWnd = parent; }
};

class CFileDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CFileDialog)
public:
  // filter: "Name|patterns|...||"
  explicit CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                       CWnd *parent = nullptr, DWORD size = 0);
  OPENFILENAME m_ofn;
  // IDOK, IDCANCEL, or what ended the dialog from outside (EndDialog on its parent)
  INT_PTR DoModal() override;
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const; // while open: the folder shown
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION &pos) const;
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
  void SetControlText(int id, LPCTSTR text);
  void HideControl(int id);
  void SetDefExt(LPCTSTR ext);

protected:
  virtual BOOL OnFileNameOK(); // TRUE keeps the dialog open
  virtual void OnInitDone();
  virtual void OnFileNameChange();
  virtual void OnFolderChange();
  virtual void OnTypeChange();
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override;

  BOOL m_bOpenFileDialog;
  CString m_strFilter;
  CString m_strDefExt;
  TCHAR m_szFileTitle[64];
  TCHAR m_szFileName[MAX_PATH];
  friend UINT_PTR AfxFileDialogHook(HWND, UINT, WPARAM, LPARAM);
};
