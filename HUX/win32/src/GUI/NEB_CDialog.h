// The client's message dialog: a caption, a text, buttons with their result values, an
// optional check box and help topic.
#pragma once

#include <afxwin.h>
#include <afxcoll.h>

struct NEB_TDialogContent {
  CString strFontName;
  int nFontSize = 0;
  int nWidth = 0;
  COLORREF background = 0;
  COLORREF text = 0;
  HICON hIcon = nullptr;
  CString strCaption;
  CString strText;
  CStringArray buttonTexts;
  CUIntArray buttonValues;
  CString strCheckBox;
  CString strHelpTopic;
};

class NEB_CDialog {
public:
  NEB_CDialog(const NEB_TDialogContent &content, CWnd *parent);
  // The value of the button that ended it.
  INT_PTR DoModal();
  bool isChecked() const { return m_bChecked; }

private:
  NEB_TDialogContent m_content;
  bool m_bChecked = false;
};
