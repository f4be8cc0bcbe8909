// The handheld client's message box: a caption band with an optional icon and a bold caption,
// a tiled body with the message as marked-up text, and a centred row of the client's own
// buttons. It takes the Windows message box's style bits and returns the same result ids, runs
// its own modal loop with its owner disabled, and keeps itself centred in the part of the
// screen the input panel leaves visible. ShowMessageBox is the one-call form.
#pragma once

#include "NEB_CButton.h"
#include "NEB_CTextFormat.h"
#include "afxcoll.h"
#include "afxwin.h"

#include <memory>
#include <vector>

class NEB_CMessageBox : public CWnd {
public:
  NEB_CMessageBox(CWnd *owner, LPCTSTR text, LPCTSTR caption, UINT style);
  ~NEB_CMessageBox() override;

  // Shows the box; the result id of the button that ended it, IDCANCEL for Escape when the
  // set has Cancel, or 3 when the box was not shown or close ended it.
  virtual int doModal();
  // Ends a box that is up with 3; nothing otherwise.
  void close();

  // The icon resource; an owner may change it before doModal.
  UINT m_nIconId = 0;

  // What the box laid out (for tests).
  const CString &shownCaption() const { return m_strShownCaption; }
  SIZE clientSize() const { return SIZE{m_nClientWidth, m_nClientHeight}; }
  int buttonCount() const { return int(m_rowButtons.size()); }

protected:
  virtual BOOL initButtons();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  void prepare();
  void chooseButtons();
  RECT windowRect() const;
  void layoutControls();
  void releaseGdi();
  void onKeyUp(WPARAM key);

  HWND m_hOwner = nullptr;
  CString m_strText;
  CString m_strCaption;
  CString m_strShownCaption;
  UINT m_nStyle = 0;
  CStringArray m_buttonCaptions;
  CUIntArray m_buttonResults;
  BOOL m_bHasCancel = FALSE;
  int m_nButtonWidth = 0;
  int m_nRowWidth = 0;
  HFONT m_hFont = nullptr;
  HFONT m_hBoldFont = nullptr;
  HBRUSH m_hCaptionBrush = nullptr;
  HBRUSH m_hBodyBrush = nullptr;
  HBITMAP m_hBodyBitmap = nullptr;
  int m_nClientWidth = 0;
  int m_nClientHeight = 0;
  SIZE m_iconSize{16, 16};
  HICON m_hIcon = nullptr;
  NEB_CButton m_closeButton;
  NEB_CTextFormat m_text;
  std::vector<std::unique_ptr<NEB_CButton>> m_rowButtons;
};

int ShowMessageBox(CWnd *owner, LPCTSTR text, LPCTSTR caption, UINT style);
