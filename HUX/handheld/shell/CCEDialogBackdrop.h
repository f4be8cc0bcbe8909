// What the user sees while the handheld main frame starts: the brand's splash picture in a
// top-most popup of the picture's size, centred in the part of the screen the input panel
// leaves visible, with its surface tiled by the picture. Without a picture no window is made.
#pragma once

#include "CSchemeDLL.h"
#include "afxwin.h"

class CCEDialogBackdrop : public CWnd {
public:
  // brand: the library to ask for the splash picture; null for the program's own.
  explicit CCEDialogBackdrop(CSchemeDLL *brand = nullptr);

  // The frame passes extended style 8 and style 0x90000000; FALSE when there is no picture or
  // the window cannot be made, and then nothing stays allocated.
  virtual BOOL create(DWORD exStyle, DWORD style);
  // Hides and destroys the window; nothing when there is none.
  void close();

  const BITMAP &bitmapInfo() const { return m_bitmapInfo; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  DECLARE_MESSAGE_MAP()

private:
  BOOL fail();
  RECT placement() const;

  CSchemeDLL *m_pBrand;
  BITMAP m_bitmapInfo{};
  CBitmap m_bmpSplash;
  CBrush m_brBackground;
};
