// The service activity strip: the tabs of running transfers, chats and print jobs in the frame's lower area.
#pragma once

#include "afxwin.h"

class CCEServiceActivityStrip : public CWnd {
public:
  CCEServiceActivityStrip();
  ~CCEServiceActivityStrip() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Selects the tab of that index.
  void selectTab(int tab);
  // Whether services of the kind run (1: file transfers).
  BOOL isServiceActive(int kind) const;
};
