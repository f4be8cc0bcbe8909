// The file dialog's built-in texts.
#include "CFileDialogLabels.h"

// Supplies default English texts for a file dialog. The mode changes only the folder label; the
// captions for opening and saving are both filled, and the dialog picks one.
CFileDialogLabels CFileDialogLabels::builtIn(bool save) {
  CFileDialogLabels labels;
  labels.m_strFolder = save ? TEXT("Save in:") : TEXT("Look in:");
  labels.m_strName = TEXT("Name:");
  labels.m_strType = TEXT("Type:");
  labels.m_strOpen = TEXT("&Open");
  labels.m_strOpenFolder = TEXT("&Open");
  labels.m_strSave = TEXT("&Save");
  labels.m_strCancel = TEXT("&Cancel");
  labels.m_strReplace = TEXT("This file already exists.  Replace existing file?");
  labels.m_strNotFound = TEXT("File not found.  Please verify that the path and file name are correct.");
  labels.m_strInvalidCaption = TEXT("Invalid Characters");
  // refuseName formats this with one string argument.
  labels.m_strInvalidText = TEXT("Please enter a file name which does not contain the following characters: %s");
  return labels;
}
