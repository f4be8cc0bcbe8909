// The drawing canvas: the user draws freehand strokes with the left button on one or more
// pages; the canvas keeps them as actions, paints them double-buffered, scrolls over pages
// larger than the window, undoes and redoes the user's own actions, exchanges actions with
// peers as records, and tells its parent of every change through WM_NOTIFY.
#pragma once

#include "NEB_CDrawModel.h"
#include "NEB_CDrawRecord.h"
#include "NEB_CTheme.h"
#include "afxwin.h"
#include "commctrl.h"

#include <vector>

// The payloads that follow the standard header of the canvas's notifications.
struct DC_NMACTION {
  NMHDR hdr;
  int actionId; // DCN_ACTIONDONE, DCN_ACTIONUNDONE, DCN_ACTIONREDONE
};
struct DC_NMPOINT {
  NMHDR hdr;
  int x; // NM_RCLICK: the click in client coordinates
  int y;
};

class NEB_CDrawCtrl : public CWnd, private NEB_IDrawModelSink {
public:
  NEB_CDrawCtrl();
  ~NEB_CDrawCtrl() override;

  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id, BOOL scrollable);

  void clearCurrentPage();
  void clearPage(int index);
  void undo();
  void redo();
  bool hasActions() const { return m_model.hasActions(); }
  bool canUndo() const { return m_model.canUndo(); }
  bool canRedo() const { return m_model.canRedo(); }
  bool isEmpty() const { return m_model.isEmpty(); }
  int addPage() { return m_model.addPage(); }
  bool removePage(int index) { return m_model.removePage(index); }
  void selectPage(int index) { m_model.selectPage(index); }
  int getCurrentPage() const { return m_model.currentIndex(); }
  int getPageCount() const { return m_model.pageCount(); }
  int saveSnapshot() { return m_model.saveSnapshot(); }
  bool restoreSnapshot(int slot) { return m_model.restoreSnapshot(slot); }
  void discardSnapshots() { m_model.discardSnapshots(); }
  void getPenAttributes(int *width, COLORREF *colour, int *style, int *endCap) const;
  void setPenAttributes(int width, COLORREF colour, int style, int endCap) {
    m_model.setPenAttributes(width, colour, style, endCap);
  }
  static int getPalette(std::vector<COLORREF> &colours);

  // Records (the whiteboard's actions between peers).
  static int writeAction(const _DC_ACTIONINFO *action, NEB_CDrawWriter &archive);
  static int readAction(_DC_ACTIONINFO *action, NEB_CDrawReader &archive);
  static void writeString(const std::string &text, NEB_CDrawWriter &archive);
  static bool readString(std::string *text, NEB_CDrawReader &archive);
  // 1 with a new block (the caller frees it with delete[]) and its length; 0, null and 0 when
  // the current page holds no own action with the id.
  int exportAction(int id, BYTE **block, UINT *length) const;
  void importAction(int page, const BYTE *block, UINT length, UINT owner, int id, BOOL hidden);

  // Pictures of the drawn part of the current page (its bounding box).
  HBITMAP createBitmap(COLORREF background) const;
  bool copyToClipboard();
  bool saveAsBitmapFile(LPCTSTR path, int bitsPerPixel, COLORREF background) const;

  // For the whiteboard session and tests.
  const NEB_CDrawModel &model() const { return m_model; }
  NEB_CDrawModel &model() { return m_model; }

protected:
  DECLARE_MESSAGE_MAP()
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg int OnCreate(CREATESTRUCT *cs);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd *old);
  afx_msg void OnKillFocus(CWnd *next);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnRButtonDown(UINT flags, CPoint p);
  afx_msg void OnRButtonUp(UINT flags, CPoint p);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar *bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar *bar);
  LRESULT OnGetDlgCode(WPARAM, LPARAM);
  LRESULT OnMButton(WPARAM, LPARAM);
  LRESULT OnCaptureChanged(WPARAM, LPARAM);
  LRESULT OnNcCalcSize(WPARAM, LPARAM);
  LRESULT OnNcPaint(WPARAM, LPARAM);

private:
  // NEB_IDrawModelSink
  void drawNotify(int code, int actionId) override;
  void drawRepaint(bool now) override;
  void drawUpdateScrollBars() override;
  void drawBeep() override;
  void drawReleaseCapture() override;

  void sendNotify(NMHDR *header, UINT code) const;
  void notifyPoint(UINT code, POINT p) const;
  POINT toPage(POINT client) const;
  // With DCS_CONFINEPOINTER: the point kept where a pen of width w lies wholly inside.
  POINT confine(POINT client, int w);
  void drawStrokeNow();
  void rebuildBackBuffer();
  void scroll(int bar, UINT code);
  bool themedBorder() const;
  // The picture of the bounding box; null when the page has none or it is too large.
  HBITMAP makePicture(COLORREF background) const;

  NEB_CDrawModel m_model;
  BOOL m_bScrollable = FALSE;
  bool m_captured = false;
  bool m_cursorGuard = false;
  HDC m_hMemDC = nullptr;
  HBITMAP m_hBackBuffer = nullptr;
  HGDIOBJ m_hOldBitmap = nullptr;
  int m_bufferWidth = 0, m_bufferHeight = 0;
  NEB_CTheme m_theme;
  HCURSOR m_hArrow = nullptr, m_hCross = nullptr;
};
