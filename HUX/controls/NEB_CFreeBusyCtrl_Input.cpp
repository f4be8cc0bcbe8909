// NEB_CFreeBusyCtrl: keys, mouse and focus.
#include "NEB_CFreeBusyCtrl.h"

void NEB_CFreeBusyCtrl::focusGained() {
  if (m_hasFocus) return;
  m_hasFocus = TRUE;
  if (freeSlotView()) {
    if (m_focusedSlot >= 0) invalidateContent(m_slots[size_t(m_focusedSlot)].rcRow);
  } else {
    invalidateContent(cellRect(m_focusCell));
  }
  ::UpdateWindow(m_hWnd);
  notify(NM_SETFOCUS);
}

void NEB_CFreeBusyCtrl::focusLost() {
  if (!m_hasFocus) return;
  m_hasFocus = FALSE;
  if (freeSlotView()) {
    if (m_focusedSlot >= 0) invalidateContent(m_slots[size_t(m_focusedSlot)].rcRow);
  } else {
    invalidateContent(cellRect(m_focusCell));
  }
  ::UpdateWindow(m_hWnd);
  notify(NM_KILLFOCUS);
}

void NEB_CFreeBusyCtrl::onKeyDown(UINT key) {
  switch (key) {
  case VK_PRIOR: scroll(SB_PAGEUP, 0, true); break;
  case VK_NEXT: scroll(SB_PAGEDOWN, 0, true); break;
  case VK_END: scroll(SB_BOTTOM, 0, true); break;
  case VK_HOME: scroll(SB_TOP, 0, true); break;
  default: break;
  }
  if (freeSlotView()) {
    if (key == VK_UP) previousSlot();
    else if (key == VK_DOWN) nextSlot();
    return;
  }
  invalidateContent(cellRect(m_focusCell));
  const int perDay = m_cellsPerHour * 24, lastCell = m_shownDayCount * perDay - 1;
  if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
    if (m_focusCell < 0) {
      takeInitialFocusCell();
    } else if (key == VK_LEFT) {
      if (m_focusCell - perDay >= 0) m_focusCell -= perDay;
    } else if (key == VK_RIGHT) {
      if (m_focusCell + perDay <= lastCell) m_focusCell += perDay;
    } else if (key == VK_UP) {
      if (m_focusCell > 0) --m_focusCell;
    } else if (m_focusCell < lastCell) {
      ++m_focusCell;
    }
  }
  if (m_focusCell < 0) return;
  scrollIntoView(cellRect(m_focusCell));
  invalidateContent(cellRect(m_focusCell));
  setFocusCell(m_focusCell, (GetKeyState(VK_SHIFT) & 0x8000) == 0);
}

void NEB_CFreeBusyCtrl::onLButtonDown(POINT pt) {
  const bool onPicker = m_picker.IsWindowVisible() && PtInRect(&m_rcPicker, pt);
  if (!PtInRect(&m_rcScrollBar, pt) && !onPicker) m_focusWnd.SetFocus();
  if (freeSlotView()) {
    selectSlotAt(pt);
  } else if (PtInRect(&m_rcGrid, pt)) {
    if (barFromPoint(pt) >= 0) {
      barClick(pt, NEB_FBN_BUSYCLICK);
    } else {
      const int cell = cellFromPoint(pt);
      if (cell >= 0) {
        const bool extend = (GetKeyState(VK_SHIFT) & 0x8000) && m_firstCell >= 0;
        setFocusCell(cell, !extend);
        if (!extend) {
          ::SetCapture(m_hWnd);
          m_captured = TRUE;
        }
      }
    }
  }
  notify(NM_CLICK);
}

void NEB_CFreeBusyCtrl::onMouseMove(POINT pt) {
  if (freeSlotView() || !m_captured || m_firstCell < 0) return;
  if (PtInRect(&m_rcScrollBar, pt)) return;
  if (cellFromPoint(pt) < 0) {
    if (pt.x < m_rcGrid.left || pt.x >= m_rcGrid.right) return;
    if (pt.y < m_rcGrid.top) {
      if (!scroll(SB_LINEUP, 0, true)) return;
      pt.y = m_rcGrid.top + m_rowHeight / 2;
    } else if (pt.y >= m_rcGrid.bottom) {
      if (!scroll(SB_LINEDOWN, 0, true)) return;
      pt.y = m_rcGrid.bottom - m_rowHeight / 2;
    } else {
      return;
    }
  }
  const int cell = cellFromPoint(pt);
  if (cell >= 0) setFocusCell(cell, false);
}

void NEB_CFreeBusyCtrl::onDoubleClick(POINT pt) {
  if (freeSlotView()) {
    if (m_selectedSlot >= 0 && slotFromPoint(pt) == m_selectedSlot) notify(NEB_FBN_ACTIVATE);
    return;
  }
  if (barFromPoint(pt) >= 0) {
    barClick(pt, NEB_FBN_BUSYDBLCLK);
    return;
  }
  const int cell = cellFromPoint(pt);
  if (m_firstCell >= 0 && cell >= m_firstCell && cell <= m_lastCell) notify(NEB_FBN_ACTIVATE);
}
