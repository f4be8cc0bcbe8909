// An OLE drop target that hands the drag events of its window to the window itself, when that
// window is one of the client's drop-target controls; any other window refuses every drag.
#pragma once

#include "afxole.h"

class NEB_CDropTarget : public COleDropTarget {
public:
  NEB_CDropTarget();
  ~NEB_CDropTarget() override;
  DROPEFFECT OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT effect, CPoint point) override;
  void OnDragLeave(CWnd *wnd) override;
};
