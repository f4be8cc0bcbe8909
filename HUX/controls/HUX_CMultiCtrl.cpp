/*
 * Marks the items a drop would reach by borrowing the selection. Entering stores the selected
 * handles in m_saved, each move selects the items under the mouse anew, and leaving puts the
 * stored selection back. A file drop takes its targets from that borrowed selection, so it reads
 * them before restoring; a contact drop goes to the parent with the selection still standing.
 */
#include "HUX_CMultiCtrl.h"

#include "HUX_DroppedData.h"

#include <memory>

IMPLEMENT_DYNAMIC(HUX_CMultiCtrl, NEB_CMultiCtrl)

UINT HUX_CMultiCtrl::dropFilesMessage() { return RegisterWindowMessage(TEXT("WM_HUXMULTICTRL_DROPFILES")); }

HUX_CMultiCtrl::HUX_CMultiCtrl(int kind)
    : m_kind(kind), m_dropFilesMsg(dropFilesMessage()), m_dropVCardMsg(RegisterWindowMessage(TEXT("WM_HUX_DROPVCARD"))) {}

HUX_CMultiCtrl::~HUX_CMultiCtrl() { m_saved.RemoveAll(); }

bool HUX_CMultiCtrl::acceptable(COleDataObject *data) const {
  return data && (data->IsDataAvailable(CF_HDROP) || hasPrivateMessageFormat(data));
}

DROPEFFECT HUX_CMultiCtrl::onDragEnter(COleDataObject *data, DWORD, CPoint point) {
  if (!acceptable(data)) return DROPEFFECT_NONE;
  m_entered = true;
  // The selection is copied before showDropTarget or clearSelection changes it, since m_saved is
  // the sole record of what to restore.
  CUIntArray selected;
  getSelectedItems(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) m_saved.Add(selected[i]);
  const int item = hitTest(point, NEB_MCHT_IMAGE | NEB_MCHT_TEXT);
  if (!item) {
    clearSelection();
    return DROPEFFECT_NONE;
  }
  showDropTarget(item);
  return DROPEFFECT_COPY;
}

DROPEFFECT HUX_CMultiCtrl::onDragOver(COleDataObject *data, DWORD, CPoint point) {
  if (!acceptable(data)) return DROPEFFECT_NONE;
  const int item = hitTest(point, NEB_MCHT_IMAGE | NEB_MCHT_TEXT);
  if (!item) {
    clearSelection();
    return DROPEFFECT_NONE;
  }
  showDropTarget(item);
  return DROPEFFECT_COPY;
}

// A refused drag changed nothing, so its leaving restores nothing either.
void HUX_CMultiCtrl::onDragLeave() {
  if (!m_entered) return;
  m_entered = false;
  clearSelection();
  NEB_MCItemInfo info;
  info.mask = NEB_MCIF_STATE;
  info.stateMask = info.state = NEB_MCIS_SELECTED;
  for (INT_PTR i = 0; i < m_saved.GetSize(); ++i) setItem(int(m_saved[i]), info);
  m_saved.RemoveAll();
}

// Over an item of the selection the drag entered with, that whole selection shows; over any
// other item, that item alone. Every item passes the selection rules.
void HUX_CMultiCtrl::showDropTarget(int handle) {
  bool saved = false;
  for (INT_PTR i = 0; i < m_saved.GetSize() && !saved; ++i) saved = int(m_saved[i]) == handle;
  std::vector<int> all;
  for (int h = getNextItem(4, 0); h; h = getNextItem(6, h)) all.push_back(h);
  NEB_MCItemInfo info;
  info.mask = NEB_MCIF_STATE;
  info.stateMask = NEB_MCIS_SELECTED;
  for (int h : all) {
    bool target = h == handle;
    for (INT_PTR i = 0; saved && i < m_saved.GetSize() && !target; ++i) target = int(m_saved[i]) == h;
    info.state = target ? NEB_MCIS_SELECTED : 0;
    setItem(h, info);
  }
}

// Returns FALSE without a message when the data yields no handle. SendMessage returns once the
// parent has handled the record, so the record can be freed right after it. The paths are read
// before DragFinish frees the drop's memory.
BOOL HUX_CMultiCtrl::dropFiles(COleDataObject *data) {
  HDROP drop = static_cast<HDROP>(data->GetGlobalData(CF_HDROP));
  if (!drop) return FALSE;
  auto record = std::make_unique<_MC_DROPFILES>();
  huxdrop::readPaths(drop, record->files);
  getSelectedItems(record->targets);
  if (HWND parent = ::GetParent(m_hWnd))
    ::SendMessage(parent, m_dropFilesMsg, reinterpret_cast<WPARAM>(record.get()), 0);
  record.reset();
  DragFinish(drop);
  // Restores the selection last, because the targets were read from the borrowed one.
  onDragLeave();
  return TRUE;
}

// A drop holding both formats counts as files.
BOOL HUX_CMultiCtrl::onDrop(COleDataObject *data, DROPEFFECT, CPoint) {
  if (!data) return FALSE;
  if (data->IsDataAvailable(CF_HDROP)) return dropFiles(data);
  huxdrop::sendContact(m_hWnd, m_dropVCardMsg, data, &_MC_DROPVCARD::kind, m_kind);
  return FALSE;
}
