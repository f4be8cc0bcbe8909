// The handheld file dialog's texts, which its callers take from the string table.
#pragma once

#include "afx.h"

class CFileDialogLabels {
public:
  CString m_strFolder;          // "Look in:" or "Save in:"
  CString m_strName;            // "Name:"
  CString m_strType;            // "Type:"
  CString m_strOpen;            // OK in open mode
  CString m_strOpenFolder;      // OK while a folder is selected
  CString m_strSave;            // OK in save mode
  CString m_strCancel;          // Cancel
  CString m_strReplace;         // the question before an existing file is replaced
  CString m_strNotFound;        // a file to open does not exist
  CString m_strInvalidCaption;  // caption of the forbidden-character box
  CString m_strInvalidText;     // its text, with one %s for the forbidden characters

  // The texts a dialog of the mode has before its caller sets any.
  static CFileDialogLabels builtIn(bool save);
};
