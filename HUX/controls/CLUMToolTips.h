// A thin CWnd over the standard tooltip control, for tips on child windows.
#pragma once

#include "afxwin.h"

#include <string>

class CLUMToolTips : public CWnd {
public:
  CLUMToolTips() = default;
  ~CLUMToolTips() override;
  BOOL Create(CWnd *owner, DWORD style);
  BOOL addTool(CWnd *tool, UINT flags, LPCTSTR text);
  BOOL removeTool(CWnd *tool);
  void setMaxTipWidth(int width);
  void setTitle(int icon, LPCTSTR title);
  void updateToolText(CWnd *tool, LPCTSTR text);
  BOOL findTool(CWnd *tool, TOOLINFO *info);
  int getToolCount();

  // Every '&' of the text shows as itself: each is doubled before the control sees it.
  static std::basic_string<TCHAR> escape(LPCTSTR text);

  DECLARE_MESSAGE_MAP()
};
