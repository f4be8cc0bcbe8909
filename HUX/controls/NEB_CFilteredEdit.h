// An edit box with lists of refused characters and keys, Enter forwarded to the parent on
// request, and a paste that turns control characters and line breaks into blanks.
#pragma once

#include "afxwin.h"

#include <vector>

class NEB_CFilteredEdit : public CEdit {
public:
  void setForwardEnter(bool on) { m_bForwardEnter = on; }
  bool getForwardEnter() const { return m_bForwardEnter; }
  void refuseChar(UINT character) { m_refusedChars.push_back(character); }
  void refuseKey(UINT key) { m_refusedKeys.push_back(key); }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  bool m_bForwardEnter = false;
  std::vector<UINT> m_refusedChars;
  std::vector<UINT> m_refusedKeys;
};
