// The small top-level window in which the user draws a picture for a conversation window: a menu
// bar, a pen toolbar (Send or Save, widths, line styles and ends), a colour bar and one canvas.
// It never sends or stores anything itself: it posts its owner "WM_DRAWFRM_SEND",
// "WM_DRAWFRM_CLOSE" and "WM_DRAWFRM_CONTENT", and the owner asks it for the picture.
#pragma once

#include "NEB_CCmdBar.h"
#include "NEB_CDrawCtrl.h"

#include <afxcmn.h>
#include <afxwin.h>

// Wraps one canvas: the picture calls, such as createBitmap, isEmpty and restoreSnapshot, pass
// straight to m_canvas, so drawing data lives there and not in the frame. The frame itself keeps
// the pen choice as four indices, the bars with their images, and the owner with the message
// numbers used to reach it. Icons, caption, menu id and Send text are public fields to fill before
// Create. Commands then arrive at the On handlers, and the OnUpdate handlers cover the state of
// clear, undo, redo and copy.
class NEB_CDrawFrame : public CFrameWnd {
  DECLARE_DYNCREATE(NEB_CDrawFrame)
public:
  enum { ID_MENU_BAR = 2381, ID_PEN_BAR = 2382, ID_COLOR_BAR = 2383, ID_CANVAS = 59648 };
  enum {
    ID_SEND = 3187,
    ID_CLOSE = 3188,
    ID_CLEAR = 3190,
    ID_UNDO = 57643,
    ID_REDO = 57644,
    ID_COPY = 57634,
    // The four groups of choices start 100 apart, so a group that outgrows 100 entries would run
    // into the ids of the next one.
    ID_COLOR_FIRST = 5000,
    ID_WIDTH_FIRST = 5100,
    ID_STYLE_FIRST = 5200,
    ID_END_FIRST = 5300
  };
  enum { MENU_SEND = 603, MENU_SAVE = 604 };
  // Each width lies within the 1 to 64 that NEB_CDrawRecord accepts; a peer refuses the record of
  // a stroke with a wider pen.
  static constexpr int kWidths[5] = {1, 2, 3, 5, 7};

  NEB_CDrawFrame();
  ~NEB_CDrawFrame() override;

  // Set before Create.
  HICON m_hBigIcon = nullptr;
  HICON m_hSmallIcon = nullptr;
  CString m_strCaption;
  UINT m_nMenuId = MENU_SEND;
  CString m_strSendText;
  CImageList *m_pSendImages = nullptr;
  int m_nSendImage = -1;

  virtual BOOL Create(const RECT &rect, CWnd *owner);

  void clearCanvas() { m_canvas.clearCurrentPage(); }
  bool saveAsBitmapFile(LPCTSTR path, int bitsPerPixel, COLORREF background) const {
    return m_canvas.saveAsBitmapFile(path, bitsPerPixel, background);
  }
  HBITMAP createBitmap(COLORREF background) const { return m_canvas.createBitmap(background); }
  bool isEmpty() const { return m_canvas.isEmpty(); }
  int saveSnapshot() { return m_canvas.saveSnapshot(); }
  bool restoreSnapshot(int slot) { return m_canvas.restoreSnapshot(slot); }
  void discardSnapshots() { m_canvas.discardSnapshots(); }
  void setSendEnabled(bool enabled);

  NEB_CDrawCtrl &canvas() { return m_canvas; }
  NEB_CCmdBar &penBar() { return m_penBar; }
  NEB_CCmdBar &colorBar() { return m_colorBar; }
  bool oldPlatform() const { return m_bOldPlatform; }
  int widthIndex() const { return m_nWidth; }
  int colorIndex() const { return m_nColor; }
  int styleIndex() const { return m_nStyle; }
  int endIndex() const { return m_nEnd; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  BOOL OnCmdMsg(UINT id, int code, void *extra, void *handlerInfo) override;
  // CFrameWnd's own version deletes the object here. The empty override lets the C++ object
  // outlive its window, so whoever created it must also free it.
  void PostNcDestroy() override {}
  DECLARE_MESSAGE_MAP()
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnSetFocus(CWnd *old);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnClear();
  afx_msg void OnSend();
  afx_msg void OnCloseCommand();
  afx_msg void OnUndo();
  afx_msg void OnRedo();
  afx_msg void OnCopy();
  afx_msg void OnColor(UINT id);
  afx_msg void OnWidth(UINT id);
  afx_msg void OnStyle(UINT id);
  afx_msg void OnEnd(UINT id);
  afx_msg void OnUpdateClear(CCmdUI *ui);
  afx_msg void OnUpdateUndo(CCmdUI *ui);
  afx_msg void OnUpdateRedo(CCmdUI *ui);
  afx_msg void OnUpdateCopy(CCmdUI *ui);
  afx_msg void OnCanvasContent(NMHDR *, LRESULT *result);
  afx_msg void OnCanvasRestored(NMHDR *, LRESULT *result);

private:
  void fillPenBar();
  void fillColorBar();
  void layout();
  void applyChoices();
  void refreshSendButton();
  void postOwner(UINT message) const;

  CWnd *m_pOwner = nullptr;
  CMenu m_menu;
  NEB_CCmdBar m_menuBar, m_penBar, m_colorBar;
  NEB_CDrawCtrl m_canvas;
  CImageList m_penImages, m_colorImages;
  UINT m_uCloseMessage = 0, m_uSendMessage = 0, m_uContentMessage = 0;
  // Has no default value, unlike the indices below, so it must be filled before a colour is taken
  // from it.
  COLORREF m_colors[16];
  bool m_bOldPlatform = false;
  int m_nWidth = 2, m_nColor = 0, m_nStyle = 0, m_nEnd = 0;
  bool m_bSendEnabled = true;
};
