// The list of the main window that takes files dropped from the shell and the client's private
// contact format: the item under the mouse shows as the drop target by being selected, and a
// drop hands the parent the paths and the target items.
#pragma once

#include "NEB_CListCtrl.h"
#include "afxole.h"

class HUX_CListCtrl;

// Sent with "WM_HUXLST_DROPFILES"; the list's own, valid only during the send.
struct _LC_DROPFILES {
  CUIntArray targetItems; // the selected items in display order at the drop
  HUX_CListCtrl *list = nullptr;
  CStringArray paths;
};

// Sent with "WM_HUX_DROPVCARD"; the receiver owns it from the send on: it releases the medium
// (ReleaseStgMedium) and deletes the record.
struct _LC_DROPVCARD {
  int listKind = 0;
  STGMEDIUM medium{};
  CUIntArray targetItems; // empty: the list's selection still shows the drop target
};

class HUX_CListCtrl : public NEB_CListCtrl {
  DECLARE_DYNAMIC(HUX_CListCtrl)
public:
  explicit HUX_CListCtrl(int listKind);
  ~HUX_CListCtrl() override;
  virtual DROPEFFECT onDragEnter(COleDataObject *data, DWORD keyState, CPoint point);
  virtual DROPEFFECT onDragOver(COleDataObject *data, DWORD keyState, CPoint point);
  virtual BOOL onDrop(COleDataObject *data, DROPEFFECT effect, CPoint point);
  virtual void onDragLeave();

  int listKind() const { return m_listKind; }
  static UINT dropFilesMessage();
  static UINT dropVCardMessage();

private:
  bool acceptable(COleDataObject *data) const;
  void showDropTarget(int item);
  void restoreSelection();
  BOOL dropFiles(COleDataObject *data);

  int m_listKind;
  UINT m_dropFilesMsg;
  CUIntArray m_saved;
  UINT m_dropVCardMsg;
  bool m_entered = false; // a drag of data we take is over the list
};
