// NEB_CListCtrl: selection rules, mouse and keyboard, hover tracking and the in-place editor.
// Every notification is sent synchronously and the parent may change the list meanwhile, so
// items are looked up again by index after each one that can veto or act.
#include "NEB_CListCtrl.h"

#include <algorithm>

namespace {
const int kEditorId = 1000;
const DWORD kEditorStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
} // namespace

bool NEB_CListCtrl::keyDown(int vk) const { return (GetKeyState(vk) & 0x8000) != 0; }

// ---- selection and focus

void NEB_CListCtrl::selectItem(_LC_ITEM *item, bool select, bool programmatic, int moreToFollow) {
  const DWORD st = style();
  // Deselecting asks no veto and does not test whether the item was selected, so a change to 0 is
  // reported even for an item that was already clear. selectRangeTo passes through here for the
  // positions outside its range.
  if (!select) {
    item->state &= ~NEB_LCIS_SELECTED;
    item->repaint = -1;
    invalidateCell(item);
    sendSelChanged(item, 0, moreToFollow);
    return;
  }
  if (item->state & (NEB_LCIS_SELECTED | NEB_LCIS_UNSELECTABLE | NEB_LCIS_HIDDEN | NEB_LCIS_DISABLED)) return;
  const bool ctrl = keyDown(VK_CONTROL);
  // Outside toggle lists an exclusive item cannot join a selection made with Shift, Ctrl or
  // m_toggleMode. The keys are read live, so this also holds for programmatic calls, and a Shift
  // range leaves exclusive items out.
  if (!(st & NEB_LCS_TOGGLESELECT) && (item->state & NEB_LCIS_EXCLUSIVE) && (keyDown(VK_SHIFT) || ctrl || m_toggleMode))
    return;
  const int index = item->index;
  if (m_notifySel) {
    NEB_NMLCITEM q{{}, index};
    if (notify(NEB_LCN_SELCHANGING, &q.hdr, sizeof q) == 1) return;
    // The parent may have deleted or changed the item while it answered, so the old pointer is
    // dropped and the same state bits are tested a second time.
    item = itemAt(index);
    if (!item || (item->state & (NEB_LCIS_SELECTED | NEB_LCIS_UNSELECTABLE | NEB_LCIS_HIDDEN | NEB_LCIS_DISABLED))) return;
  }
  // Decides whether the rest of the selection goes. In a multi-select list a plain click clears
  // it, while Ctrl, m_toggleMode or a programmatic call keeps it; selectRangeTo needs the last
  // case to build a range item by item. Without multi-select the rest is cleared in every case.
  const bool others = !(st & NEB_LCS_MULTISELECT) ||
                      (!programmatic && !(st & NEB_LCS_TOGGLESELECT) && !ctrl && !m_toggleMode);
  const bool exclusive = item->state & NEB_LCIS_EXCLUSIVE;
  // The indexes are collected before the first deselection because each one notifies the parent,
  // which may alter m_display and break a loop running over it. The nested calls report that more
  // changes follow.
  auto deselectWhere = [&](bool (*pick)(const _LC_ITEM *)) {
    std::vector<int> chosen;
    for (const _LC_ITEM *o : m_display)
      if (o->index != index && (o->state & NEB_LCIS_SELECTED) && pick(o)) chosen.push_back(o->index);
    for (int i : chosen)
      if (_LC_ITEM *o = itemAt(i)) selectItem(o, false, true, 1);
  };
  // An exclusive item cannot share the selection, so it goes even when the other items may stay.
  deselectWhere([](const _LC_ITEM *o) { return (o->state & NEB_LCIS_EXCLUSIVE) != 0; });
  if (others || ((st & NEB_LCS_TOGGLESELECT) && exclusive)) deselectWhere([](const _LC_ITEM *) { return true; });
  // Tested after the deselections, so in a no-select list the attempt still clears what was
  // selected.
  if (st & NEB_LCS_NOSELECT) return;
  if (!(item = itemAt(index))) return;
  item->state |= NEB_LCIS_SELECTED;
  item->repaint = -1;
  invalidateCell(item);
  sendSelChanged(item, 1, moreToFollow);
}

void NEB_CListCtrl::setFocusItem(_LC_ITEM *item) {
  if ((item->state & (NEB_LCIS_HIDDEN | NEB_LCIS_DISABLED)) || (item->state & NEB_LCIS_FOCUSED)) return;
  const int index = item->index;
  // The loop ends at the first focused item, so at most one item may carry the flag. The break
  // also keeps the loop from going on over m_items after the parent has had a chance to change it.
  for (const auto &o : m_items)
    if (o && (o->state & NEB_LCIS_FOCUSED)) {
      o->state &= ~NEB_LCIS_FOCUSED;
      invalidateRectLayout(o->rcText);
      sendFocusChanged(o.get(), 0);
      break;
    }
  if (!(item = itemAt(index))) return;
  item->state |= NEB_LCIS_FOCUSED;
  invalidateRectLayout(item->rcText);
  sendFocusChanged(item, 1);
}

// Selects the run between the item and the nearest selected neighbour. m_rangeDir remembers which
// end is fixed: 1 when the run lies before the item, 2 when it lies after, 0 when there is none.
// With 3 selected, Shift on 6 gives 3 to 6 and direction 1; Shift on 8 then finds 6, walks back to
// 3 and gives 3 to 8; Shift on 1 finds 3 and gives 1 to 3 with direction 2.
void NEB_CListCtrl::selectRangeTo(_LC_ITEM *item) {
  const int n = int(m_display.size());
  const int a = displayPos(item);
  if (a < 0) return;
  auto selectedAt = [&](int p) { return (m_display[size_t(p)]->state & NEB_LCIS_SELECTED) != 0; };
  // Exclusive items may have been refused by selectItem and left gaps in a run, so the walk to its
  // fixed end steps over them.
  auto passable = [&](int p) {
    const UINT s = m_display[size_t(p)]->state;
    return (s & NEB_LCIS_SELECTED) || (s & NEB_LCIS_EXCLUSIVE);
  };
  int b = -1, c = -1;
  for (int p = a - 1; p >= 0 && b < 0; --p)
    if (selectedAt(p)) b = p;
  for (int p = a + 1; p < n && c < 0; ++p)
    if (selectedAt(p)) c = p;
  int from, to;
  if (b >= 0 && (c < 0 || m_rangeDir != 2)) {
    // With direction 1 the fixed end is the far start of the run before the item. With direction 2
    // and nothing selected after a selected item, the item is itself the fixed end, and the run
    // shrinks to it alone.
    if (m_rangeDir == 1)
      while (b > 0 && passable(b - 1)) --b;
    else if (m_rangeDir == 2 && selectedAt(a))
      b = a;
    from = b, to = a;
    m_rangeDir = 1;
  } else if (c < 0) {
    deselectAllExcept(item->index);
    if ((item = itemAt(item->index))) selectItem(item, true, true, 0);
    // A single item has no direction yet; the next Shift action sets it by the side on which it
    // finds this item.
    m_rangeDir = 0;
    return;
  } else {
    if (m_rangeDir == 2)
      while (c < n - 1 && passable(c + 1)) ++c;
    else if (m_rangeDir == 1 && selectedAt(a))
      c = a;
    from = a, to = c;
    m_rangeDir = 2;
  }
  // Positions are frozen as item indexes, because selectItem notifies the parent and m_display may
  // change between two steps. Items that have gone by then are skipped.
  std::vector<int> order;
  for (const _LC_ITEM *o : m_display) order.push_back(o->index);
  for (size_t p = 0; p < order.size(); ++p) {
    _LC_ITEM *o = itemAt(order[p]);
    if (!o) continue;
    const int more = p + 1 < order.size() ? 1 : 0;
    selectItem(o, int(p) >= from && int(p) <= to, true, more);
  }
  redraw(FALSE);
}

void NEB_CListCtrl::moveFocus(int direction) {
  const int focus = getFocusItem();
  _LC_ITEM *item = itemAt(focus);
  if (!item) return;
  const RECT &cell = item->rcItem;
  // The target is found by geometry: the centre of the focused cell is moved by one cell size and
  // the cell under that point is taken. For a cell from (0,20) to (100,40) the centre is (50,30),
  // and moving down looks at (50,50). Directions are 0 left, 1 up, 2 right, 3 down.
  POINT p{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
  const int w = cell.right - cell.left, h = cell.bottom - cell.top;
  p.x += direction == 0 ? -w : direction == 2 ? w : 0;
  p.y += direction == 1 ? -h : direction == 3 ? h : 0;
  _LC_ITEM *target = nullptr;
  for (_LC_ITEM *o : m_display)
    if (PtInRect(&o->rcItem, p)) {
      target = o;
      break;
    }
  // Up and down fall back on display order, so moving down from the foot of a column reaches the
  // top of the next. Left and right have no such fallback and leave the focus where it is.
  if (!target && (direction == 1 || direction == 3)) {
    const int pos = displayPos(item) + (direction == 1 ? -1 : 1);
    if (pos >= 0 && pos < int(m_display.size())) target = m_display[size_t(pos)];
  }
  if (!target) return;
  const int index = target->index;
  setFocusItem(target);
  // setFocusItem notifies, hence the new lookup. Ctrl moves the focus without touching the
  // selection, and so does any arrow key in a toggle list.
  if (!(style() & NEB_LCS_TOGGLESELECT) && (target = itemAt(index))) {
    if (keyDown(VK_SHIFT)) selectRangeTo(target);
    else if (!keyDown(VK_CONTROL)) selectItem(target, true, false, 0);
  }
  redraw(FALSE);
  ensureVisible(index);
}

// ---- keyboard

LRESULT NEB_CListCtrl::OnKeyDownMsg(WPARAM wParam, LPARAM lParam) {
  if (m_notifyKeys) {
    NEB_NMLCKEY k{{}, int(wParam), int(LOWORD(lParam)), int(HIWORD(lParam))};
    // An answer of 1 swallows the key: neither the list nor the default handling sees it.
    if (notify(NEB_LCN_KEYDOWN, &k.hdr, sizeof k) == 1) return 0;
  }
  switch (wParam) {
  case VK_RETURN:
    if (m_edit.m_hWnd) commitLabelEdit();
    else if (m_notifyBasic) notifyPlain(NM_RETURN);
    break;
  case VK_ESCAPE:
    if (m_edit.m_hWnd) cancelLabelEdit();
    break;
  case VK_SPACE:
  case 0x29: // VK_SELECT
    if (_LC_ITEM *item = itemAt(getFocusItem())) {
      // Outside toggle lists a selected item is cleared only while others are selected too, so the
      // space bar cannot empty the selection.
      if (!(item->state & NEB_LCIS_SELECTED)) selectItem(item, true, false, 0);
      else if ((style() & NEB_LCS_TOGGLESELECT) || selectedCount() > 1) selectItem(item, false, true, 0);
      redraw(FALSE);
    }
    break;
  // The paging keys, Home and End move the view and leave focus and selection alone.
  case VK_PRIOR: onScroll(SB_VERT, SB_PAGEUP, 0); break;
  case VK_NEXT: onScroll(SB_VERT, SB_PAGEDOWN, 0); break;
  case VK_HOME: onScroll(SB_VERT, SB_TOP, 0); break;
  case VK_END: onScroll(SB_VERT, SB_BOTTOM, 0); break;
  case VK_LEFT: moveFocus(0); break;
  case VK_UP: moveFocus(1); break;
  case VK_RIGHT: moveFocus(2); break;
  case VK_DOWN: moveFocus(3); break;
  default: break;
  }
  return Default();
}

LRESULT NEB_CListCtrl::OnKeyUpMsg(WPARAM wParam, LPARAM lParam) {
  if (m_notifyKeys) {
    NEB_NMLCKEY k{{}, int(wParam), int(LOWORD(lParam)), int(HIWORD(lParam))};
    if (notify(NEB_LCN_KEYUP, &k.hdr, sizeof k) == 1) return 0;
  }
  return Default();
}

// ---- focus

LRESULT NEB_CListCtrl::OnSetFocusMsg(WPARAM, LPARAM) {
  LRESULT r = Default();
  // Set before the repaint below, since drawItem picks the selection colours and the focus frame
  // by this flag.
  m_hasFocus = 1;
  if (getFocusItem() >= 0) ::InvalidateRect(m_hWnd, &m_focusRect, FALSE);
  else if (!m_display.empty()) setFocusItem(m_display.front());
  for (_LC_ITEM *item : m_display)
    if (item->state & NEB_LCIS_SELECTED) {
      item->repaint = -1;
      invalidateCell(item);
    }
  updateNow();
  // While an editor is open the list hands the keyboard focus on to it.
  if (m_edit.m_hWnd) m_edit.SetFocus();
  if (m_notifyBasic) notifyPlain(NM_SETFOCUS);
  return r;
}

LRESULT NEB_CListCtrl::OnKillFocusMsg(WPARAM, LPARAM) {
  LRESULT r = Default();
  m_toggleMode = 0;
  // Drops any action waiting for the button to come up; a later button-up then finds no pressed
  // item.
  resetPress();
  endHover();
  m_hasFocus = 0;
  ::InvalidateRect(m_hWnd, &m_focusRect, FALSE);
  for (_LC_ITEM *item : m_display)
    if (item->state & NEB_LCIS_SELECTED) {
      item->repaint = -1;
      invalidateCell(item);
    }
  updateNow();
  if (m_notifyBasic) notifyPlain(NM_KILLFOCUS);
  return r;
}

// ---- mouse

void NEB_CListCtrl::resetPress() {
  m_pressItem = -1;
  m_pendingUp = 0;
  m_pressPoint = POINT{0, 0};
  if (m_holdTimer) {
    if (m_hWnd) KillTimer(m_holdTimer);
    m_holdTimer = 0;
  }
}

LRESULT NEB_CListCtrl::OnLButtonDownMsg(WPARAM, LPARAM lParam) {
  // The casts to short keep the sign, as coordinates are negative when the pointer is left of or
  // above the client area.
  const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  if (!m_hasFocus) SetFocus();
  // Committing can change the text and so the layout, so it must come before the hit test;
  // otherwise the index found could belong to the old arrangement.
  if (m_edit.m_hWnd) commitLabelEdit();
  resetPress();
  endHover();
  m_pressPoint = p;
  const int hit = hitTest(p, NEB_LCHT_TEXT | NEB_LCHT_IMAGE);
  const DWORD st = style();
  _LC_ITEM *item = itemAt(hit);
  if (item && (item->state & NEB_LCIS_DISABLED)) {
    // a tap on a disabled item changes nothing; the parent hears of it
    NEB_NMLCITEM n{{}, hit};
    notify(NEB_LCN_CLICKDISABLED, &n.hdr, sizeof n);
  } else if (!item) {
    if (!keyDown(VK_CONTROL) && !(st & NEB_LCS_KEEPSEL)) deselectAllExcept(-1);
    notifyPlain(NEB_LCN_CLICKNOITEM);
  } else {
    m_pressItem = hit;
    if (st & NEB_LCS_TOGGLESELECT) {
      setFocusItem(item);
      if ((item = itemAt(hit))) {
        // m_pendingUp holds work for OnLButtonUpMsg: 1 selects, 2 deselects, 4 leaves this item as
        // the only one selected. Waiting lets a drag start from a selected item without changing
        // the selection.
        if (item->state & NEB_LCIS_SELECTED) m_pendingUp = 2;
        else selectItem(item, true, false, 0);
      }
    } else if (keyDown(VK_SHIFT)) {
      setFocusItem(item);
      if ((item = itemAt(hit))) selectRangeTo(item);
    } else if (keyDown(VK_CONTROL) || m_toggleMode) {
      // With Ctrl even the focus change waits for the button to come up.
      m_rangeDir = 0;
      m_pendingUp = (item->state & NEB_LCIS_SELECTED) ? 2 : 1;
    } else {
      setFocusItem(item);
      if ((item = itemAt(hit))) {
        // With items 2, 3 and 4 selected, pressing 3 keeps all three so that they can be dragged
        // together; releasing without a drag leaves just 3.
        if (item->state & NEB_LCIS_SELECTED) m_pendingUp = 4;
        else selectItem(item, true, false, 0);
      }
      m_rangeDir = 0;
    }
#ifdef MARVANE_HANDHELD
    if (m_hWnd) m_holdTimer = SetTimer(NEB_LC_HOLDTIMER, 500, nullptr);
#endif
  }
  redraw(FALSE);
  // The notifications above may have destroyed the window, in which case there is nothing left to
  // pass the message to.
  return m_hWnd ? Default() : 0;
}

LRESULT NEB_CListCtrl::OnLButtonUpMsg(WPARAM, LPARAM) {
  if (_LC_ITEM *item = itemAt(m_pressItem)) {
    // Both values are copied first because setFocusItem notifies, and a handler that takes the
    // focus away makes resetPress clear the members.
    const int action = m_pendingUp, index = item->index;
    if (action) setFocusItem(item);
    if ((item = itemAt(index))) {
      if (action == 1) selectItem(item, true, false, 0);
      else if (action == 2) selectItem(item, false, true, 0);
      else if (action == 4) deselectAllExcept(index);
    }
    redraw(FALSE);
  }
  resetPress();
  if (m_notifyBasic) notifyPlain(NM_CLICK);
  return Default();
}

LRESULT NEB_CListCtrl::OnLButtonDblClkMsg(WPARAM, LPARAM) {
  if (m_notifyBasic) notifyPlain(NM_DBLCLK);
  return Default();
}

LRESULT NEB_CListCtrl::OnMouseMoveMsg(WPARAM wParam, LPARAM lParam) {
  const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  ::SetCursor(m_cursor);
  if ((wParam & MK_LBUTTON) && m_pressItem >= 0) {
    const int dx = p.x - m_pressPoint.x, dy = p.y - m_pressPoint.y;
    // Squared distances are compared, so no root is needed. With a threshold of 4, a move of (3,3)
    // gives 18 against 16 and starts a drag, while (2,3) gives 13 and does not.
    if (dx * dx + dy * dy >= m_dragThreshold * m_dragThreshold) {
      const int item = m_pressItem;
      // Resetting first means one press reports at most one drag, and the following button-up
      // carries out no deferred action.
      resetPress();
      NEB_NMLCDRAG d{{}, item, p};
      ClientToScreen(&d.pt);
      notify(NEB_LCN_BEGINDRAG, &d.hdr, sizeof d);
    }
  } else if (!(wParam & MK_LBUTTON) && m_hoverOn) {
    hoverMove(p, wParam);
  }
  return Default();
}

#ifndef MARVANE_HANDHELD
LRESULT NEB_CListCtrl::OnRButtonDownMsg(WPARAM, LPARAM lParam) {
  const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  if (!m_hasFocus) SetFocus();
  if (m_edit.m_hWnd) commitLabelEdit();
  endHover();
  resetPress();
  const int hit = hitTest(p, NEB_LCHT_TEXT | NEB_LCHT_IMAGE);
  _LC_ITEM *item = itemAt(hit);
  const bool shift = keyDown(VK_SHIFT);
  if (!item) {
    notifyPlain(NEB_LCN_CLICKNOITEM);
  } else if (style() & NEB_LCS_TOGGLESELECT) {
    selectItem(item, !(item->state & NEB_LCIS_SELECTED), false, 0);
  } else if (!keyDown(VK_CONTROL) && !shift) {
    setFocusItem(item);
    if ((item = itemAt(hit)) && !(item->state & NEB_LCIS_SELECTED)) selectItem(item, true, false, 0);
    redraw(FALSE);
  }
  if (item && !shift) m_rangeDir = 0;
  return Default();
}

LRESULT NEB_CListCtrl::OnRButtonUpMsg(WPARAM, LPARAM lParam) {
  const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  if (_LC_ITEM *item = itemAt(hitTest(p, NEB_LCHT_TEXT | NEB_LCHT_IMAGE)))
    if (!(style() & NEB_LCS_TOGGLESELECT) && keyDown(VK_SHIFT)) {
      selectItem(item, true, true, 0);
      redraw(FALSE);
    }
  // The parent is asked for a menu after the selection has settled, also when the pointer is on no
  // item. The point is sent in screen coordinates.
  NEB_NMLCPOINT c{{}, p};
  ClientToScreen(&c.pt);
  notify(NEB_LCN_CONTEXTMENU, &c.hdr, sizeof c);
  if (m_notifyBasic) notifyPlain(NM_RCLICK);
  return Default();
}

LRESULT NEB_CListCtrl::OnRButtonDblClkMsg(WPARAM, LPARAM) {
  if (m_notifyBasic) notifyPlain(NM_RDBLCLK);
  return Default();
}

LRESULT NEB_CListCtrl::OnMButtonDownMsg(WPARAM, LPARAM) {
  if (m_edit.m_hWnd) commitLabelEdit();
  endHover();
  resetPress();
  notifyPlain(NEB_LCN_CLICKNOITEM);
  return Default();
}

LRESULT NEB_CListCtrl::OnMouseWheelMsg(WPARAM wParam, LPARAM) {
  // Only the sign of the wheel delta counts: each message scrolls three lines, whatever its size.
  const int code = short(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN;
  for (int i = 0; i < 3; ++i) onScroll(SB_VERT, code, 0);
  return 1;
}

LRESULT NEB_CListCtrl::OnNcMsg(WPARAM, LPARAM) { return Default(); }
#else
// Claims the background as erased, because OnPaintMsg fills the whole update area itself.
LRESULT NEB_CListCtrl::OnEraseBkgndMsg(WPARAM, LPARAM) { return 1; }
#endif

// ---- hover tracking

void NEB_CListCtrl::sendHover(int item, POINT clientPoint, int shown) {
  NEB_NMLCHOVER h{{}, item, clientPoint, shown};
  ClientToScreen(&h.pt);
  notify(NEB_LCN_HOVER, &h.hdr, sizeof h);
}

void NEB_CListCtrl::endHover() {
  if (m_captured) {
    m_captured = 0;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  }
  if (m_hoverTimer) {
    if (m_hWnd) KillTimer(m_hoverTimer);
    m_hoverTimer = 0;
  }
  if (m_hoverShown) {
    // The flag is cleared before the parent is told, so a handler that leads back into endHover
    // does not send the end of the hover twice.
    m_hoverShown = 0;
    sendHover(m_hoverItem, m_hoverPoint, 0);
  }
  m_hoverItem = -1;
  m_hoverPoint = POINT{0, 0};
}

void NEB_CListCtrl::hoverMove(POINT p, WPARAM keys) {
  const int hit = hitTest(p, NEB_LCHT_TEXT | NEB_LCHT_IMAGE);
  // While a hover is shown the mouse is captured, so moves outside the window also arrive here,
  // miss in hitTest and end the hover.
  if (hit < 0) {
    endHover();
    return;
  }
  if (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) return;
  if (!m_hoverShown) {
    const bool running = m_hoverTimer != 0;
    if (running) {
      KillTimer(m_hoverTimer);
      m_hoverTimer = 0;
    }
    // A running timer is restarted by each move, so the hover appears only once the mouse has
    // rested for m_hoverDelay. If no timer runs and the item is unchanged, its hover has already
    // timed out, and it stays away until the mouse reaches another item or leaves the items.
    if (running || hit != m_hoverItem) {
      m_hoverItem = hit;
      m_hoverPoint = p;
      m_hoverTimer = SetTimer(NEB_LC_HOVERTIMER, UINT(m_hoverDelay), nullptr);
    }
  } else if (hit != m_hoverItem) {
    if (m_hoverTimer) KillTimer(m_hoverTimer);
    // Once a hover is visible, the next item gets its own at once, without the delay; the old one
    // is ended first so that the parent sees them in pairs.
    sendHover(m_hoverItem, m_hoverPoint, 0);
    m_hoverItem = hit;
    m_hoverPoint = p;
    sendHover(hit, p, 1);
    m_hoverTimer = SetTimer(NEB_LC_HOVERTIMER, UINT(m_hoverDuration), nullptr);
    if (!m_captured) {
      SetCapture(m_hWnd);
      m_captured = 1;
    }
  }
}

LRESULT NEB_CListCtrl::OnTimerMsg(WPARAM wParam, LPARAM) {
  if (wParam == NEB_LC_HOLDTIMER && m_holdTimer) {
    // The point is copied before resetPress zeroes it. The reset also cancels the deferred
    // selection change, so lifting after a long press only brings the click notification.
    NEB_NMLCPOINT c{{}, m_pressPoint};
    resetPress();
    ClientToScreen(&c.pt);
    notify(NEB_LCN_CONTEXTMENU, &c.hdr, sizeof c);
  } else if (wParam == NEB_LC_HOVERTIMER) {
    if (!m_hoverOn) {
      endHover();
    } else if (m_hoverShown) {
      // The display time is over. m_hoverItem is kept on purpose here, as hoverMove compares
      // against it to avoid showing the same hover again.
      KillTimer(NEB_LC_HOVERTIMER);
      m_hoverTimer = 0;
      m_hoverShown = 0;
      sendHover(m_hoverItem, m_hoverPoint, 0);
      if (m_captured) {
        m_captured = 0;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      }
    } else {
      KillTimer(NEB_LC_HOVERTIMER);
      m_hoverTimer = 0;
      if (!keyDown(VK_LBUTTON) && !keyDown(VK_RBUTTON) && !keyDown(VK_MBUTTON) && m_hoverItem >= 0) {
        m_hoverShown = 1;
        sendHover(m_hoverItem, m_hoverPoint, 1);
        m_hoverTimer = SetTimer(NEB_LC_HOVERTIMER, UINT(m_hoverDuration), nullptr);
        SetCapture(m_hWnd);
        m_captured = 1;
      }
    }
  }
  return Default();
}

// ---- in-place editing

BOOL NEB_CListCtrl::editLabel(int index, int limit) {
  _LC_ITEM *item = itemAt(index);
  if (!m_hWnd || m_edit.m_hWnd || !item || (item->state & NEB_LCIS_HIDDEN)) return FALSE;
  // This may scroll, so it has to run before the scroll offsets are used to place the editor.
  ensureVisible(index);
  RECT r = item->rcText;
  OffsetRect(&r, -m_hScroll, -m_vScroll);
  // With insets of 2, a text rectangle of (20,10,80,26) becomes (20,10,85,26).
  r = RECT{r.left + m_insetLeft - 2, r.top + m_insetTop - 2, r.right - m_insetRight + 7, r.bottom - m_insetBottom + 2};
  if (!m_edit.CreateEx(0, TEXT("EDIT"), TEXT(""), kEditorStyle, r, this, kEditorId)) return FALSE;
  m_edit.SendMessage(WM_SETFONT, WPARAM(fontFor(item->state)->GetSafeHandle()), TRUE);
  m_edit.SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  m_edit.SetWindowText(item->text);
  m_edit.SendMessage(EM_SETSEL, 0, -1);
  m_edit.SendMessage(EM_SCROLLCARET);
  m_editRect = r;
  // Kept in layout coordinates, so placeEditor can find the place again after any scrolling.
  OffsetRect(&m_editRect, m_hScroll, m_vScroll);
  m_editItem = index;
  notifyPlain(NEB_LCN_BEGINLABELEDIT);
  // The parent may have closed the editor from the notification; the call still returns TRUE then.
  if (m_edit.m_hWnd) {
    m_edit.SetFocus();
    if (limit) m_edit.SendMessage(EM_LIMITTEXT, WPARAM(limit));
  }
  return TRUE;
}

void NEB_CListCtrl::closeEditor(bool sendClosed) {
  m_editItem = -1;
  m_editRect = RECT{};
  if (!m_edit.m_hWnd) return;
  // Read before the window is destroyed, as the focus goes back to the list only if the editor had
  // it.
  const bool hadFocus = ::GetFocus() == m_edit.m_hWnd;
  if (sendClosed) notifyPlain(NEB_LCN_LABELEDITCLOSED);
  if (m_edit.m_hWnd) m_edit.DestroyWindow();
  if (hadFocus && m_hWnd) SetFocus();
}

void NEB_CListCtrl::cancelLabelEdit() { closeEditor(true); }

void NEB_CListCtrl::commitLabelEdit() {
  if (!m_edit.m_hWnd) return;
  CString text;
  m_edit.GetWindowText(text);
  // closeEditor resets m_editItem and destroys the window, so index and text must both be taken
  // before it.
  const int index = m_editItem;
  closeEditor(true);
  const _LC_ITEM *item = itemAt(index);
  if (!item || item->text == text) return;
  NEB_NMLCLABELEDIT e{{}, index, text};
  // The new text is stored only if the parent answers 0. Unchanged text does not get this far and
  // is not announced.
  if (notify(NEB_LCN_ENDLABELEDIT, &e.hdr, sizeof e) == 0) setItemText(index, text);
}
