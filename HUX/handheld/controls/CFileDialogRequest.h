// What a caller asks of the handheld file dialog: its caption, open or save, one file or
// several, whether browsing may leave the documents folder, whether to ask before replacing,
// and where it starts (folder, file name, type filter and the filter entry chosen).
#pragma once

#include "afx.h"

class CFileDialogRequest {
public:
  enum { modeOpen = 0, modeSave = 1 };

  CString m_strTitle;
  int m_nMode = modeOpen;
  BOOL m_bMultiple = FALSE;
  BOOL m_bAnywhere = FALSE;
  BOOL m_bAskReplace = FALSE;
  CString m_strFolder;
  CString m_strFileName;
  // Pairs of a description and a ';'-separated pattern list, each followed by '|'.
  CString m_strFilter;
  int m_nFilterIndex = 0;

  bool isSave() const { return m_nMode == modeSave; }
};
