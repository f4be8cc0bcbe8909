/*
 * Looks up what kind of control the window is on each callback and forwards the call, so the
 * target keeps no state of its own between enter, over, drop and leave. A window that is neither
 * list nor tree gets DROPEFFECT_NONE or FALSE as the answer, and its leave does nothing.
 */
#include "NEB_CDropTarget.h"

#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"

namespace {
// The run-time class check, which derived controls pass too, is what permits the static_cast; a
// null window yields null and so counts as no match.
HUX_CListCtrl *dropList(CWnd *wnd) {
  return wnd && wnd->IsKindOf(RUNTIME_CLASS(HUX_CListCtrl)) ? static_cast<HUX_CListCtrl *>(wnd) : nullptr;
}
HUX_CMultiCtrl *dropTree(CWnd *wnd) {
  return wnd && wnd->IsKindOf(RUNTIME_CLASS(HUX_CMultiCtrl)) ? static_cast<HUX_CMultiCtrl *>(wnd) : nullptr;
}
} // namespace

NEB_CDropTarget::NEB_CDropTarget() = default;
NEB_CDropTarget::~NEB_CDropTarget() = default;

DROPEFFECT NEB_CDropTarget::OnDragEnter(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  if (HUX_CListCtrl *list = dropList(wnd)) return list->onDragEnter(data, keyState, point);
  if (HUX_CMultiCtrl *tree = dropTree(wnd)) return tree->onDragEnter(data, keyState, point);
  return DROPEFFECT_NONE;
}

DROPEFFECT NEB_CDropTarget::OnDragOver(CWnd *wnd, COleDataObject *data, DWORD keyState, CPoint point) {
  if (HUX_CListCtrl *list = dropList(wnd)) return list->onDragOver(data, keyState, point);
  if (HUX_CMultiCtrl *tree = dropTree(wnd)) return tree->onDragOver(data, keyState, point);
  return DROPEFFECT_NONE;
}

BOOL NEB_CDropTarget::OnDrop(CWnd *wnd, COleDataObject *data, DROPEFFECT effect, CPoint point) {
  if (HUX_CListCtrl *list = dropList(wnd)) return list->onDrop(data, effect, point);
  if (HUX_CMultiCtrl *tree = dropTree(wnd)) return tree->onDrop(data, effect, point);
  return FALSE;
}

void NEB_CDropTarget::OnDragLeave(CWnd *wnd) {
  if (HUX_CListCtrl *list = dropList(wnd)) list->onDragLeave();
  else if (HUX_CMultiCtrl *tree = dropTree(wnd)) tree->onDragLeave();
}
