// A static text that shortens its text with "..." to fit its width, keeping its mnemonic.
#pragma once

#include "afxwin.h"

class NEB_CStatic : public CStatic {
public:
  NEB_CStatic();
  ~NEB_CStatic() override;
  // The whole text's size in the control's font (mnemonics removed); (0, 0) when empty.
  CSize getIdealSize();
  const CString &getFullText() const { return m_fullText; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  CString shortened(int width, CSize *size);
  void applyShortened();

  HFONT m_font = nullptr;
  CString m_fullText;
};
