// The text entry pane of the chat and sticky-note windows: a multi-line edit box, and below it
// a handwriting area where a pen-ink platform exists. Linux has none: the pane checks for it as
// it is created, finds none and stays a plain edit box; the ink operations then do nothing.
#pragma once

#include "NEB_CFilteredEdit.h"
#include "afxwin.h"

class NEB_CInkTextInput : public CWnd {
public:
  enum { ID_EDIT = 1000, ID_INK = 1001, TIMER_RECOGNIZE = 3000 };
  NEB_CInkTextInput();
  ~NEB_CInkTextInput() override;
  virtual BOOL Create(DWORD style, const RECT &rect, CWnd *parent, UINT id);

  int isInkAvailable() const { return m_bInkAvailable ? 1 : 0; }
  int getInkMode() const { return m_bInkMode ? 1 : 0; }
  int setInkMode(int on);
  int hasInk() const;
  void clearInk();
  void setAutoRecognize(int on);
  void recognizeInk();
  int saveInkAsBitmap(LPCTSTR path, int bitsPerPixel, COLORREF background);
  void getWindowText(CString &text) const;
  void setWindowText(LPCTSTR text);
  void setLimitText(UINT count);
  void setForwardEnter(bool on) { m_edit.setForwardEnter(on); }
  NEB_CFilteredEdit &edit() { return m_edit; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  // Whether this device may use ink: a tablet, or ink services turned on by the user.
  static bool inkAllowed();
  static bool inkPlatformPresent();
  void layout();
  void stopTimer();

  NEB_CFilteredEdit m_edit;
  bool m_bInkAvailable = false;
  bool m_bInkMode = false;
  bool m_bAutoRecognize = false;
  UINT m_msgBeginStroke = 0;
  UINT m_msgEndStroke = 0;
  UINT_PTR m_timer = 0;
  UINT m_uDelay = 2000;
};
