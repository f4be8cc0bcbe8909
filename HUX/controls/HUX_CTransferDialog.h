// What the transfer windows (File Transfer, the peer's shared folder, Printer Sharing) have in
// common: a modeless dialog on the desktop that the user moves by its background, that keeps
// within its size limits however it is sized, that Enter and Escape never close, and that
// deletes itself once its window is gone. Its file list keeps each row's full path as the row's
// data. User-interface thread only.
#pragma once

#include <afxwin.h>

#include <vector>

class NEB_CListCtrl;

class HUX_CTransferDialog : public CDialog {
public:
  // The rows of a list in the order it shows them.
  static std::vector<int> rowsInOrder(const NEB_CListCtrl &list);
  // The full paths of the listed files in list order.
  static void listedPaths(const NEB_CListCtrl &list, CStringArray &paths);
  // Frees the paths the rows hold and clears the rows' data.
  static void freeListedPaths(NEB_CListCtrl &list);

protected:
  // Opens the window from its template, owned by the desktop. On failure the object is gone:
  // a window that failed half-way deleted it as it went, and one that never came into being
  // leaves it to be deleted here.
  BOOL createOnDesktop(UINT templateId);
  // The smallest and the largest size the window takes.
  virtual void sizeLimits(POINT &minimum, POINT &maximum) const = 0;

  void OnOK() override;     // Enter reaches the default button, never this
  void OnCancel() override; // Escape does not close the window
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  afx_msg void OnClose();
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *info);
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  void holdSizeLimits(WINDOWPOS *pos) const;

  bool m_bDragging = false;
  CPoint m_dragOrigin;
  bool *m_pDestroyed = nullptr; // set while the window is being made
};
