// The chat page of the service activity strip. Chat sessions are not shown here yet: the page
// takes the chat messages the strip passes to it and frees their records.
#pragma once

#include "afxwin.h"

class CCEChatWnd : public CWnd {
public:
  CCEChatWnd();
  ~CCEChatWnd() override;
  BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);
  // Shows or hides the page.
  void showPane(bool show);

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
