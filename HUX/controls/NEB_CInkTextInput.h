// The text entry pane of the chat, sticky-note and file transfer windows: a multi-line edit
// box, and below it, on a machine with a pen or tablet or when the user turned ink services on,
// a handwriting area whose strokes the pane can save as a bitmap file. The ink platform has no
// handwriting recognizer: recognition then inserts nothing and keeps the strokes, so that they
// can still go as a picture.
#pragma once

#include "CInkInputWnd.h"
#include "NEB_CFilteredEdit.h"
#include "afxwin.h"
#include "inkcollector.h"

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
  // Whether the machine has a handwriting recognizer for the ink.
  int canRecognize() const;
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
  bool setUpInk();
  void releaseInk();
  long strokeCount() const;
  bool writeBitmap(const CString &path, const RECT &box, int bits, COLORREF background);
  void layout();
  void stopTimer();

  NEB_CFilteredEdit m_edit;
  CInkInputWnd *m_pInkWnd = nullptr;
  IInkCollector *m_pCollector = nullptr;
  IInkStrokes *m_pInk = nullptr;
  IInkRecognizers *m_pRecognizers = nullptr;
  IInkRenderer *m_pRenderer = nullptr;
  bool m_bInkAvailable = false;
  bool m_bInkMode = false;
  bool m_bAutoRecognize = false;
  UINT m_msgBeginStroke = 0;
  UINT m_msgEndStroke = 0;
  UINT_PTR m_timer = 0;
  UINT m_uDelay = 2000;
};
