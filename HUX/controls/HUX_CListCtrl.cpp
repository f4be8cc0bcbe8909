/*
 * Takes files and private contact data dragged onto the list's items and hands them on in
 * registered window messages. The list's own selection serves as the drop highlight: entering
 * saves the selected items in m_saved, moving changes the selection to show the target, and
 * leaving puts the saved one back. A file drop reports the items highlighted at that moment to the
 * parent window and then ends the drag as leaving does.
 */
#include "HUX_CListCtrl.h"

#include "HUX_DroppedData.h"

#include <memory>

IMPLEMENT_DYNAMIC(HUX_CListCtrl, NEB_CListCtrl)

UINT HUX_CListCtrl::dropFilesMessage() { return RegisterWindowMessage(TEXT("WM_HUXLST_DROPFILES")); }
UINT HUX_CListCtrl::dropVCardMessage() { return RegisterWindowMessage(TEXT("WM_HUX_DROPVCARD")); }

HUX_CListCtrl::HUX_CListCtrl(int listKind)
    : m_listKind(listKind), m_dropFilesMsg(dropFilesMessage()), m_dropVCardMsg(dropVCardMessage()) {}

HUX_CListCtrl::~HUX_CListCtrl() { m_saved.RemoveAll(); }

bool HUX_CListCtrl::acceptable(COleDataObject *data) const {
  return data && (data->IsDataAvailable(CF_HDROP) || hasPrivateMessageFormat(data));
}

DROPEFFECT HUX_CListCtrl::onDragEnter(COleDataObject *data, DWORD, CPoint point) {
  if (!acceptable(data)) return DROPEFFECT_NONE;
  // Set before the hit test, so that leaving restores the selection even when the drag came in
  // over a blank area.
  m_entered = true;
  CUIntArray selected;
  getSelectedItems(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) m_saved.Add(selected[i]);
  const int item = hitTest(point, NEB_LCHT_TEXT | NEB_LCHT_IMAGE);
  if (item < 0) return DROPEFFECT_NONE;
  showDropTarget(item);
  return DROPEFFECT_COPY;
}

DROPEFFECT HUX_CListCtrl::onDragOver(COleDataObject *data, DWORD, CPoint point) {
  if (!acceptable(data)) return DROPEFFECT_NONE;
  const int item = hitTest(point, NEB_LCHT_TEXT | NEB_LCHT_IMAGE);
  if (item < 0) {
    deselectAllExcept(-1);
    return DROPEFFECT_NONE;
  }
  showDropTarget(item);
  return DROPEFFECT_COPY;
}

// A drag of data the list refused changed nothing, so its leaving restores nothing either.
void HUX_CListCtrl::onDragLeave() {
  if (m_entered) restoreSelection();
  m_entered = false;
}

// Over an item of the selection the drag entered with, that whole selection shows; over any
// other item, that item alone.
void HUX_CListCtrl::showDropTarget(int item) {
  bool saved = false;
  for (INT_PTR i = 0; i < m_saved.GetSize() && !saved; ++i) saved = int(m_saved[i]) == item;
  if (saved) {
    bool cleared = false;
    for (INT_PTR i = 0; i < m_saved.GetSize(); ++i) {
      const int index = int(m_saved[i]);
      // A drag shows either all the saved items or none of them, so the first one missing means
      // that something else is highlighted. With 2 and 5 saved and 7 highlighted, moving to 5
      // finds 2 missing, clears 7 and selects 2 and 5.
      if (getItemState(index, NEB_LCIS_SELECTED)) continue;
      if (!cleared) {
        deselectAllExcept(-1);
        cleared = true;
      }
      setItemState(index, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
    }
  } else if (!getItemState(item, NEB_LCIS_SELECTED)) {
    deselectAllExcept(-1);
    setItemState(item, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  }
}

void HUX_CListCtrl::restoreSelection() {
  deselectAllExcept(-1);
  for (INT_PTR i = 0; i < m_saved.GetSize(); ++i) {
    const int index = int(m_saved[i]);
    if (!getItemState(index, NEB_LCIS_SELECTED)) setItemState(index, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  }
  m_saved.RemoveAll();
}

BOOL HUX_CListCtrl::dropFiles(COleDataObject *data) {
  HDROP drop = static_cast<HDROP>(data->GetGlobalData(CF_HDROP));
  if (!drop) return FALSE;
  auto record = std::make_unique<_LC_DROPFILES>();
  huxdrop::readPaths(drop, record->paths);
  record->list = this;
  // Read before onDragLeave below, which replaces the highlighted target with the saved selection.
  getSelectedItems(record->targetItems);
  if (HWND parent = ::GetParent(m_hWnd))
    ::SendMessage(parent, m_dropFilesMsg, reinterpret_cast<WPARAM>(record.get()), 0);
  // SendMessage returns only after the parent has handled the message, so the record can go now;
  // the parent must copy what it wants to keep.
  record.reset();
  DragFinish(drop);
  onDragLeave();
  return TRUE;
}

BOOL HUX_CListCtrl::onDrop(COleDataObject *data, DROPEFFECT, CPoint) {
  if (!data) return FALSE;
  // Files come first when the data offers both kinds.
  if (data->IsDataAvailable(CF_HDROP)) return dropFiles(data);
  huxdrop::sendContact(m_hWnd, m_dropVCardMsg, data, &_LC_DROPVCARD::listKind, m_listKind);
  return FALSE;
}
