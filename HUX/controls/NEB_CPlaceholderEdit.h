// An edit box that can show a placeholder text, which the first keystroke replaces.
#pragma once

#include "afxwin.h"

// To the parent when the user starts typing over the placeholder: lParam is the edit box.
#define NEB_WM_PLACEHOLDER_GONE (WM_USER + 1)

class NEB_CPlaceholderEdit : public CEdit {
public:
  void setPlaceholderMode(BOOL on) { m_bPlaceholder = on != FALSE; }
  BOOL getPlaceholderMode() const { return m_bPlaceholder; }
  void setPlaceholderLocked(BOOL on) { m_bLocked = on != FALSE; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  bool takeInput();
  bool m_bPlaceholder = false;
  bool m_bLocked = false;
};
