// The tree of the main window that takes files dropped from the shell and the client's private
// contact format: the items a drop would reach show as selected while the mouse drags over it.
#pragma once

#include "NEB_CMultiCtrl.h"
#include "afxole.h"

// Sent with "WM_HUXMULTICTRL_DROPFILES"; the tree's own, valid only during the send.
struct _MC_DROPFILES {
  CUIntArray targets; // the selected items' handles in pre-order at the drop
  CStringArray files;
};

// Sent with "WM_HUX_DROPVCARD"; the receiver owns it: it releases the medium and deletes it.
struct _MC_DROPVCARD {
  int kind = 0;
  STGMEDIUM medium{};
  CUIntArray targets; // empty: the tree's selection still shows the drop target
};

class HUX_CMultiCtrl : public NEB_CMultiCtrl {
  DECLARE_DYNAMIC(HUX_CMultiCtrl)
public:
  explicit HUX_CMultiCtrl(int kind);
  ~HUX_CMultiCtrl() override;
  virtual DROPEFFECT onDragEnter(COleDataObject *data, DWORD keyState, CPoint point);
  virtual DROPEFFECT onDragOver(COleDataObject *data, DWORD keyState, CPoint point);
  virtual BOOL onDrop(COleDataObject *data, DROPEFFECT effect, CPoint point);
  virtual void onDragLeave();

  int kind() const { return m_kind; }
  static UINT dropFilesMessage();

private:
  bool acceptable(COleDataObject *data) const;
  void showDropTarget(int handle);
  BOOL dropFiles(COleDataObject *data);

  int m_kind;
  UINT m_dropFilesMsg;
  UINT m_dropVCardMsg;
  CUIntArray m_saved;
  bool m_entered = false; // a drag of data we take is over the tree
};
