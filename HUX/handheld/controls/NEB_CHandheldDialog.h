// The base of the handheld client's modal dialogs that lay out their own controls: built from a
// dialog template assembled in memory, shown full-screen by the handheld shell and then kept at
// the client size the subclass asked for, centred in the part of the screen the input panel
// leaves visible; the input panel is put back as it was when the dialog closes.
#pragma once

#include "afxwin.h"

class NEB_CHandheldDialog : public CDialog {
public:
  NEB_CHandheldDialog() = default;
  ~NEB_CHandheldDialog() override;

  // Builds the template (style 0: the default popup style) and readies the modal run; FALSE
  // when it cannot, and the dialog then has no template (DoModal answers -1).
  BOOL createTemplate(DWORD exStyle, LPCWSTR className, LPCWSTR caption, DWORD style, int width, int height,
                      CWnd *parent);
  void setShowSip(BOOL show) { m_bShowSip = show; }

  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;

  // The template as built (for tests): its bytes and size.
  const BYTE *templateBytes() const { return m_pTemplate; }
  size_t templateSize() const { return m_templateSize; }
  SIZE clientSize() const { return SIZE{m_clientWidth, m_clientHeight}; }

protected:
  // A dialog of the program's resources instead of a built template: it keeps the client size
  // its template gives it.
  void useResourceTemplate(UINT templateId, CWnd *parent);
  void DoDataExchange(CDataExchange *dx) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnDestroy();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  void freeTemplate();
  // Where the dialog puts itself: its size with borders, centred in the visible area.
  RECT placementRect();
  void placeInVisibleArea();

  BYTE *m_pTemplate = nullptr;
  size_t m_templateSize = 0;
  int m_clientWidth = 0;
  int m_clientHeight = 0;
  BOOL m_bInSize = FALSE;
  BOOL m_bShowSip = FALSE;
  BOOL m_bSipWasUp = FALSE;
};
