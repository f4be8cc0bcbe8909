// The handwriting area of the ink pane: a child window that paints only its grey background
// (the ink collector draws the strokes over it) and turns the collector's events into messages
// to its parent: a stroke as EN_CHANGE of the window's id, the pen going down and up as the
// registered "WM_BEGINSTROKE" and "WM_ENDSTROKE".
#pragma once

#include "afxwin.h"
#include "inkcollector.h"

class CInkInputWnd : public CWnd, public IInkCollectorEvents {
public:
  CInkInputWnd();
  ~CInkInputWnd() override;
  BOOL create(CWnd *parent, UINT id);

  // Connects to the collector's events; disconnect() before the collector goes.
  bool connect(IInkCollector *collector);
  void disconnect();

  // IInkCollectorEvents (owned by the pane: the reference count is not used).
  STDMETHODIMP QueryInterface(REFIID riid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Stroke() override;
  STDMETHODIMP CursorButtonDown() override;
  STDMETHODIMP CursorButtonUp() override;
  STDMETHODIMP CursorOutOfRange() override;

protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

private:
  IInkCollector *m_pCollector = nullptr;
  DWORD m_dwCookie = 0;
  UINT m_msgBeginStroke = 0;
  UINT m_msgEndStroke = 0;
  bool m_bStroking = false;
};
