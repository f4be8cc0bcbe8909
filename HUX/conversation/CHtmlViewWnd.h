// The chat transcript's view: a child window of the HTML view's class that records, for every
// chat window of the process, whether the user has left it scrolled to the bottom.
#pragma once

#include <afxwin.h>

class CHtmlViewWnd : public CWnd {
public:
  // Whether new lines scroll the view to its end; shared by all chat windows, initially true.
  static bool &autoScroll();
  BOOL create(CWnd *parent, UINT id);
  void loadFile(const CString &path);
  int getScrollPosition();
  void setScrollPosition(int position);
  // The greatest position of the vertical range; false while the range is 0 to 0.
  bool scrollMaximum(int &maximum);

protected:
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar *bar);
  DECLARE_MESSAGE_MAP()
};
