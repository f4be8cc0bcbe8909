// The Printer Sharing window: up to five documents to print on one peer's shared printer, handed
// to the engine as one print action. Only files of a type the printer sharing service prints are
// taken. Modeless; it deletes itself once its window is gone. User-interface thread only.
#pragma once

#include <afxwin.h>
#include <shellapi.h>

#include "CUserInfo.h"
#include "HUX_CTransferDialog.h"

#include <string>
#include <unordered_set>

class CAppEngine;
class CUIScheme;
class NEB_CListCtrl;

class CfrmSharedPrinter : public HUX_CTransferDialog {
public:
  enum { IDD = 1302 };
  enum { MAX_FILES = 5 };
  enum { ID_ADD_FILES = 2721, ID_REMOVE_FILES, ID_PRINT, ID_CANCEL, ID_FILES };

  // `lastFolder`: the engine's text naming where the file dialog opens; every window updates it.
  CfrmSharedPrinter(CAppEngine *engine, CUIScheme *scheme, CString *lastFolder);
  ~CfrmSharedPrinter() override;
  virtual BOOL create(const CUserInfo &owner);

  // False when the path is refused (empty, or the list is full); a file that is not printable
  // or whose name is listed is reported and skipped, which is not a refusal.
  bool addFile(const CString &path);
  // Adds the paths in order up to the first one refused.
  void addFiles(const CStringArray &paths);
  // The file dialog's filter for these types (extensions with their dot).
  static CString fileFilter(const CList<CString, LPCTSTR> &types, const CString &application);

  NEB_CListCtrl *filesList() const { return m_pFiles; }
  // The full paths of the listed files in list order.
  void getFilePaths(CStringArray &paths) const;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void sizeLimits(POINT &minimum, POINT &maximum) const override;
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnAddFiles();
  afx_msg void OnRemoveFiles();
  afx_msg void OnPrint();
  afx_msg void OnCancelButton();
  afx_msg void OnListSelChanged(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  void updateButtons();
  void layout();
  void onDropFiles(HDROP drop);
  void deleteFileItems();
  CString text(UINT id) const;

  CAppEngine *m_pEngine = nullptr;
  CUIScheme *m_pScheme = nullptr;
  CString *m_pLastFolder = nullptr;
  CString m_strOwnerName;
  int m_nOwner = -2;
  NEB_CListCtrl *m_pFiles = nullptr;
  std::unordered_set<std::string> m_names; // listed names, the part after the last '/'
  CButton m_addFiles, m_removeFiles, m_print, m_cancel;
  bool m_bInitialised = false;
};
