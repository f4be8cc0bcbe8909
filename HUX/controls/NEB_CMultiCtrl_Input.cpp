// NEB_CMultiCtrl: selection rules, mouse and keyboard, hover tips, links, the label editor and
// the window messages. The parent may change the tree while told of anything, so items are
// looked up again by handle after each notification.
#include "NEB_CMultiCtrl.h"

#include <algorithm>

namespace {
const int kMcEditorId = 1000;
}

// ---- selection and focus

void NEB_CMultiCtrl::select(_MC_ITEM *item, bool on, bool programmatic, int cascaded) {
  // The handle is copied first because the pointer may be dead after any notification below.
  const int handle = item->handle;
  if (!on) {
    // An item already deselected causes no repaint and no notification. Deselecting can't be
    // vetoed; only selecting asks first.
    if (!(item->state & NEB_MCIS_SELECTED)) return;
    item->state &= ~NEB_MCIS_SELECTED;
  } else {
    const DWORD style = m_hWnd ? GetStyle() : 0;
    if ((style & NEB_MCS_NOSELECT) || (item->state & (NEB_MCIS_SELECTED | NEB_MCIS_UNSELECTABLE | NEB_MCIS_HIDDEN)) ||
        !item->visible)
      return;
    bool shift = false, ctrl = false;
    // In toggle mode both flags stay false even with the keys held down.
    if (!(style & NEB_MCS_TOGGLESELECT)) shift = keyDown(VK_SHIFT), ctrl = keyDown(VK_CONTROL);
    if ((item->state & NEB_MCIS_EXCLUSIVE) && (shift || ctrl || m_sticky)) return;
    NEB_NMMCITEM q{{}, handle};
    // The parent refuses the selection by returning 1. Nothing has been changed yet at this point,
    // so there is nothing to undo.
    if (notify(NEB_MCN_SELCHANGING, &q.hdr, NEB_MCNF_SELECTION) == 1) return;
    if (!(item = find(handle))) return;
    // The items to drop are gathered as handles first, because each deselection notifies the
    // parent, which may change the tree during the walk.
    std::vector<int> others;
    for (const _MC_ITEM *o = m_first; o; o = nextPreorder(o))
      if (o != item && (o->state & NEB_MCIS_SELECTED)) {
        // Only siblings can be selected together. With A and B under one parent and C under
        // another, a Ctrl selection of B keeps A and drops C.
        const bool stays = o->parent == item->parent && (style & NEB_MCS_MULTISELECT) &&
                           !(o->state & NEB_MCIS_EXCLUSIVE) && (programmatic || shift || ctrl || m_sticky);
        if (!stays) others.push_back(o->handle);
      }
    for (int h : others)
      if (_MC_ITEM *o = find(h)) select(o, false, true, 1);
    // The deselections above have notified too, so the item is looked up once more before its
    // state is written.
    if (!(item = find(handle))) return;
    item->state |= NEB_MCIS_SELECTED;
  }
  // Repainting is requested before the notification, after which the item may no longer exist.
  invalidateRow(item);
  NEB_NMMCSELCHANGED n{{}, handle, on ? 1 : 0, cascaded};
  notify(NEB_MCN_SELCHANGED, &n.hdr, NEB_MCNF_SELECTION);
}

// Keeps the focus on at most one item by taking it from any other holder first. Focusing the item
// that already has it still sends the notification again.
void NEB_CMultiCtrl::setFocusItem(_MC_ITEM *item, bool on) {
  const int handle = item->handle;
  if (on) {
    if (item->state & NEB_MCIS_HIDDEN) return;
    std::vector<int> holders;
    // The holders are copied out because the nested calls notify, and a change to the map would
    // break this iteration.
    for (const auto &e : m_index)
      if (e.second.get() != item && (e.second->state & NEB_MCIS_FOCUSED)) holders.push_back(e.first);
    for (int h : holders)
      if (_MC_ITEM *o = find(h)) setFocusItem(o, false);
    if (!(item = find(handle))) return;
    item->state |= NEB_MCIS_FOCUSED;
  } else {
    item->state &= ~NEB_MCIS_FOCUSED;
  }
  invalidateRow(item);
  NEB_NMMCFOCUS n{{}, handle, on ? 1 : 0};
  notify(NEB_MCN_FOCUSCHANGED, &n.hdr, NEB_MCNF_FOCUS);
}

// Makes the selection one run of visible items between a fixed end and the given item. The fixed
// end is not stored: it is found again from the selected rows and m_direction. With row 4
// selected, Shift on row 7 gives 4 to 7; Shift on row 5 then shrinks it to 4 to 5; Shift on row 2
// turns it round to 2 to 4.
void NEB_CMultiCtrl::extendTo(_MC_ITEM *item) {
  std::vector<_MC_ITEM *> order; // visible items in pre-order
  for (_MC_ITEM *i = m_first; i; i = nextPreorder(i))
    if (i->visible) order.push_back(i);
  const auto at = std::find(order.begin(), order.end(), item);
  if (at == order.end()) return;
  const int a = int(at - order.begin()), n = int(order.size());
  auto selectedAt = [&](int p) { return (order[size_t(p)]->state & NEB_MCIS_SELECTED) != 0; };
  // Exclusive rows count as part of a run, because Shift can't select them and they would
  // otherwise cut the search for the fixed end short.
  auto passable = [&](int p) { return (order[size_t(p)]->state & (NEB_MCIS_SELECTED | NEB_MCIS_EXCLUSIVE)) != 0; };
  int above = -1, below = -1;
  for (int p = a - 1; p >= 0 && above < 0; --p)
    if (selectedAt(p)) above = p;
  for (int p = a + 1; p < n && below < 0; ++p)
    if (selectedAt(p)) below = p;
  int from, to;
  // A selected row above normally becomes the fixed end. If the last range had its fixed end
  // below, a selected row below is preferred, so that the range can shrink from the top.
  if (above >= 0 && (below < 0 || m_direction != 2)) {
    // With the fixed end above, the nearest selected row may lie inside the old range, so the walk
    // goes to the top of the run. With rows 4 to 7 selected and row 6 given, it starts at 5 and
    // ends at 4. In the other case the item is itself the old fixed end, and the range becomes
    // that single row.
    if (m_direction == 1)
      while (above > 0 && passable(above - 1)) --above;
    else if (m_direction == 2 && selectedAt(a))
      above = a;
    from = above, to = a;
    m_direction = 1;
  } else if (below >= 0) {
    // The mirror image: for rows 4 to 7 with the fixed end at 7, Shift on row 5 starts at 6, walks
    // down to 7 and leaves 5 to 7.
    if (m_direction == 2)
      while (below < n - 1 && passable(below + 1)) ++below;
    else if (m_direction == 1 && selectedAt(a))
      below = a;
    from = a, to = below;
    m_direction = 2;
  } else {
    const int handle = item->handle;
    // No other visible row is selected, so the item is selected alone. The loop after it also
    // drops selected items that are not visible and so were not in the list.
    select(item, true, true, 0);
    for (_MC_ITEM *i = m_first; i; i = nextPreorder(i))
      if (i->handle != handle && (i->state & NEB_MCIS_SELECTED)) select(i, false, true, 0);
    m_direction = 0;
    return;
  }
  // Handles replace the pointers here because each select() below may let the parent delete items.
  // Rows already in the right state return early, so only real changes are reported.
  std::vector<int> handles;
  for (_MC_ITEM *i : order) handles.push_back(i->handle);
  for (int p = 0; p < n; ++p)
    if (_MC_ITEM *i = find(handles[size_t(p)])) select(i, p >= from && p <= to, true, 0);
}

// ---- keyboard

void NEB_CMultiCtrl::moveFocus(int vk) {
  _MC_ITEM *focus = find(getFocusItem());
  _MC_ITEM *target = nullptr;
  // Looks along one sibling level only; it does not go down into children.
  auto firstVisibleFrom = [&](_MC_ITEM *i) {
    while (i && !i->visible) i = i->next;
    return i;
  };
  if (!focus) {
    target = firstVisibleFrom(m_first);
  } else if (vk == VK_LEFT) {
    // Left works in two steps: an expanded item is first closed and keeps the focus, and the next
    // press goes to the parent.
    if (focus->expanded && hasVisibleChild(focus)) {
      changeExpansion(focus, 1);
      recalcLayout();
      update(false);
      return;
    }
    target = focus->parent && focus->parent->visible ? focus->parent : nullptr;
  } else if (vk == VK_UP) {
    for (target = prevPreorder(focus); target && !target->visible; target = prevPreorder(target)) {}
  } else if (vk == VK_DOWN) {
    for (target = nextPreorder(focus); target && !target->visible; target = nextPreorder(target)) {}
  } else if (vk == VK_RIGHT) {
    if (!hasVisibleChild(focus)) return;
    // Right mirrors this: the first press opens the item, the next one moves to its first visible
    // child.
    if (!focus->expanded) {
      changeExpansion(focus, 0);
      recalcLayout();
      update(false);
      return;
    }
    target = firstVisibleFrom(focus->firstChild);
  }
  if (!target) return;
  const int handle = target->handle;
  // The focus moves before the selection, and the item is looked up again in between because the
  // focus notification may have removed it.
  setFocusItem(target, true);
  if ((target = find(handle)) && !(GetStyle() & NEB_MCS_TOGGLESELECT)) {
    // Shift extends the range, Ctrl moves the focus alone, and a plain arrow key selects the new
    // item.
    if (keyDown(VK_SHIFT)) extendTo(target);
    else if (!keyDown(VK_CONTROL)) select(target, true, false, 0);
  }
  update(false);
  // Passed by handle, since target may have been freed by the selection notifications.
  ensureVisible(handle);
}

// The parent sees each key first and can swallow it by returning 1. Only then does the key act on
// the editor, the selection, the scroll position or the focus.
void NEB_CMultiCtrl::onKeyDown(WPARAM vk, LPARAM lp) {
  cancelHover();
  NEB_NMMCKEY k{{}, int(vk), 0, int(LOWORD(lp)), int(HIWORD(lp))};
  if (notify(NEB_MCN_KEYDOWN, &k.hdr, NEB_MCNF_KEYS) == 1) return;
  const DWORD style = GetStyle();
  switch (vk) {
  case VK_RETURN:
    // An open editor takes Return for itself, so the parent gets NM_RETURN only when no label is
    // being edited.
    if (m_edit.m_hWnd) commitEdit();
    else {
      NMHDR n{};
      notify(NM_RETURN, &n, NEB_MCNF_PLAIN);
    }
    break;
  case VK_ESCAPE: closeEditor(); break;
  case VK_SPACE:
  case 0x29: // the select key
    if (_MC_ITEM *f = find(getFocusItem())) {
      // Outside toggle mode a selected item is deselected only while others are selected too, so
      // this key can't empty the selection.
      if (!(f->state & NEB_MCIS_SELECTED)) select(f, true, false, 0);
      else if ((style & NEB_MCS_TOGGLESELECT) || getSelectedCount() > 1) select(f, false, true, 0);
      update(false);
    }
    break;
  // These four keys only scroll; focus and selection stay where they are.
  case VK_PRIOR: onScroll(SB_VERT, SB_PAGEUP, 0); break;
  case VK_NEXT: onScroll(SB_VERT, SB_PAGEDOWN, 0); break;
  case VK_HOME: onScroll(SB_VERT, SB_TOP, 0); break;
  case VK_END: onScroll(SB_VERT, SB_BOTTOM, 0); break;
  case VK_LEFT:
  case VK_UP:
  case VK_RIGHT:
  case VK_DOWN: moveFocus(int(vk)); break;
#ifdef MARVANE_HANDHELD
  case 0x86: // the device's action key
    if (_MC_ITEM *f = find(getFocusItem())) {
      if (style & NEB_MCS_TOGGLESELECT) {
        select(f, !(f->state & NEB_MCIS_SELECTED), false, 0);
      } else {
        // An item that was already selected is remembered and deselected when the key comes up.
        // Until then the sticky mode lets taps add and remove items as with Ctrl.
        if (f->state & NEB_MCIS_SELECTED) m_actionItem = f->handle;
        else select(f, true, false, 0);
        m_sticky = 1;
      }
      update(false);
    }
    break;
#endif
  default: break;
  }
}

// ---- mouse

void NEB_CMultiCtrl::resetPress() {
  // Forgetting the press also drops m_pending, so a release that follows does not touch the
  // selection.
  m_pressItem = 0;
  m_pending = 0;
  m_pressPoint = POINT{0, 0};
  if (m_holdTimer) {
    if (m_hWnd) KillTimer(NEB_MC_HOLDTIMER);
    m_holdTimer = 0;
  }
}

// Changes that should not disturb a drag are put off to onButtonUp() through m_pending; the rest
// happens at once. Focus, editor, old press and tip are settled before the hit test, because
// committing a label can alter the tree and its layout.
void NEB_CMultiCtrl::onButtonDown(POINT p) {
  if (!m_hasFocus) SetFocus();
  if (m_edit.m_hWnd) commitEdit();
  resetPress();
  cancelHover();
  m_pressPoint = p;
  const DWORD style = GetStyle();
  _MC_ITEM *item = find(hitTest(p, NEB_MCHT_IMAGE | NEB_MCHT_TEXT));
  if (!item) {
    // The expander is tried only after image and text have missed. Such a press leaves m_pressItem
    // at 0, so it can't start a drag.
    if (_MC_ITEM *box = find(hitTest(p, NEB_MCHT_EXPANDER))) {
      changeExpansion(box, 2);
      recalcLayout();
    } else {
      // A press beside the items clears the selection unless Ctrl is down or the style keeps it;
      // the parent is told either way.
      if (!keyDown(VK_CONTROL) && !(style & NEB_MCS_KEEPSEL)) clearSelection();
      NMHDR n{};
      notify(NEB_MCN_CLICKNOITEM, &n, 0);
    }
    update(false);
    return;
  }
  const int handle = item->handle;
  // Only the text acts as the link; a press on the image goes on to normal selection. Returning
  // before m_pressItem is set keeps a link click from selecting or dragging.
  if ((item->state & NEB_MCIS_LINK) && find(hitTest(p, NEB_MCHT_TEXT)) == item) {
    NEB_NMMCITEM n{{}, handle};
    notify(NEB_MCN_LINKCLICK, &n.hdr, 0);
    return;
  }
  m_pressItem = handle;
  if (style & NEB_MCS_TOGGLESELECT) {
    setFocusItem(item, true);
    if ((item = find(handle))) {
      // Deselecting waits for the release: if a drag starts first, resetPress() clears the pending
      // action and the item stays selected.
      if (item->state & NEB_MCIS_SELECTED) m_pending = 2;
      else select(item, true, false, 0);
    }
  } else if (keyDown(VK_SHIFT)) {
    setFocusItem(item, true);
    if ((item = find(handle))) extendTo(item);
  } else if (keyDown(VK_CONTROL) || m_sticky) {
    // Both directions wait for the release, and so does the focus. Clearing m_direction makes the
    // next Shift range choose its fixed end afresh.
    m_direction = 0;
    m_pending = (item->state & NEB_MCIS_SELECTED) ? 2 : 1;
  } else {
    setFocusItem(item, true);
    if ((item = find(handle))) {
      // A plain press on a selected item narrows the selection only on release, so that several
      // selected items can be dragged together.
      if (item->state & NEB_MCIS_SELECTED) m_pending = 4;
      else select(item, true, false, 0);
    }
    m_direction = 0;
  }
#ifdef MARVANE_HANDHELD
  // If the button is still held after half a second, onTimer() asks for the context menu.
  m_holdTimer = SetTimer(NEB_MC_HOLDTIMER, 500, nullptr);
#endif
  update(false);
}

void NEB_CMultiCtrl::onButtonUp(POINT p) {
  // Null when a drag or the hold timer has already cleared the press, or when the item has been
  // deleted meanwhile.
  _MC_ITEM *item = find(m_pressItem);
  if (item && m_pending) {
    // Both values are copied because the focus notification below runs parent code that may reset
    // the press.
    const int handle = item->handle, action = m_pending;
    setFocusItem(item, true);
    if ((item = find(handle))) {
      if (action == 1) select(item, true, false, 0);
      else if (action == 2) select(item, false, true, 0);
      else if (action == 4)
        for (_MC_ITEM *i = m_first; i; i = nextPreorder(i))
          if (i->handle != handle && (i->state & NEB_MCIS_SELECTED)) select(i, false, true, 0);
    }
    update(false);
  }
  resetPress();
  // The item under the pointer now is reported, which need not be the one that was pressed.
  if (const int over = hitTest(p, NEB_MCHT_IMAGE | NEB_MCHT_TEXT)) {
    NEB_NMMCITEMPOINT n{{}, over, p};
    ClientToScreen(&n.pt);
    notify(NEB_MCN_ITEMMOUSEUP, &n.hdr, NEB_MCNF_MOUSEUP);
  }
  NMHDR n{};
  // Sent for every release that gets here, over an item or not.
  notify(NM_CLICK, &n, NEB_MCNF_PLAIN);
}

void NEB_CMultiCtrl::onMouseMove(WPARAM keys, POINT p) {
  if ((keys & MK_LBUTTON) && m_pressItem) {
    const int dx = p.x - m_pressPoint.x, dy = p.y - m_pressPoint.y;
    if (dx * dx + dy * dy >= m_dragThreshold * m_dragThreshold) {
      // The item is copied into the notification before resetPress() zeroes it. The reset also
      // means one press reports at most one drag.
      NEB_NMMCITEMPOINT n{{}, m_pressItem, p};
      resetPress();
      ClientToScreen(&n.pt);
      notify(NEB_MCN_BEGINDRAG, &n.hdr, 0);
    }
  }
  bool overLink = false;
  if (!(keys & MK_LBUTTON)) {
    RECT c;
    GetClientRect(&c);
    // While the mouse is captured, moves arrive from outside the window too, and those must not
    // count as being over a link.
    _MC_ITEM *link = PtInRect(&c, p) ? find(hitTest(p, NEB_MCHT_TEXT)) : nullptr;
    if (link && (link->state & NEB_MCIS_LINK)) {
      overLink = true;
      for (auto &e : m_index) {
        _MC_ITEM *i = e.second.get();
        // Only rows whose flag really changes are repainted: the link just left and the one just
        // entered.
        if (i->hovered != (i == link)) {
          i->hovered = i == link;
          invalidateRow(i);
        }
      }
      UpdateWindow();
      // Without the capture no move would arrive once the pointer leaves the window, and the link
      // would stay drawn as hovered.
      if (!m_captured) {
        ::SetCapture(m_hWnd);
        m_captured = 1;
      }
    }
    if (m_notify & NEB_MCNF_HOVER) hoverMove(p);
  }
  if (!overLink) {
    bool changed = false;
    for (auto &e : m_index)
      if (e.second->hovered) {
        e.second->hovered = false;
        invalidateRow(e.second.get());
        changed = true;
      }
    if (changed) UpdateWindow();
    // A visible tip may still need the capture, in which case cancelHover() or onTimer() releases
    // it later.
    if (m_captured && !m_hoverCapture) {
      m_captured = 0;
      ::ReleaseCapture();
    }
  }
  m_onLink = overLink ? 1 : 0;
  ::SetCursor(overLink ? m_hand : m_arrow);
  // off the links the window that holds the control may show its own (the wait cursor while it
  // waits)
  const HWND parent = ::GetParent(m_hWnd);
  // Sent after the control has set its own cursor, so the parent's choice is the one that remains.
  if (!overLink && parent != nullptr)
    ::SendMessage(parent, WM_SETCURSOR, WPARAM(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

// ---- hover tips

void NEB_CMultiCtrl::cancelHover() {
  // The tip gives up its claim first; the capture itself is released only if no link needs it.
  if (m_hoverCapture) {
    m_hoverCapture = 0;
    if (m_captured && !m_onLink) {
      m_captured = 0;
      ::ReleaseCapture();
    }
  }
  if (m_hoverTimer) {
    if (m_hWnd) KillTimer(NEB_MC_HOVERTIMER);
    m_hoverTimer = 0;
  }
  if (m_tipShown) {
    // Cleared before notifying, so a nested call from the parent's handler does not send a second
    // hide.
    m_tipShown = 0;
    NEB_NMMCHOVER n{{}, m_hoverItem, m_hoverPoint, 0};
    ClientToScreen(&n.pt);
    notify(NEB_MCN_HOVER, &n.hdr, 0);
  }
  // Reset only now, because the hide notification above still needs the item and the point.
  m_hoverItem = 0;
  m_hoverPoint = POINT{0, 0};
}

// While no tip is shown, each move restarts the delay, so the pointer has to rest. With the
// default times and last moves at 0 and 400 ms, the tip appears at about 1400 ms and goes at about
// 4400 ms.
void NEB_CMultiCtrl::hoverMove(POINT p) {
  const int hit = hitTest(p, NEB_MCHT_IMAGE | NEB_MCHT_TEXT);
  if (!hit) {
    cancelHover();
    return;
  }
  if (keyDown(VK_LBUTTON) || keyDown(VK_RBUTTON) || keyDown(VK_MBUTTON)) return;
  auto tip = [&](int item, POINT at, int show) {
    NEB_NMMCHOVER n{{}, item, at, show};
    ClientToScreen(&n.pt);
    notify(NEB_MCN_HOVER, &n.hdr, 0);
  };
  if (m_tipShown) {
    // Moving within the same item leaves the tip and its remaining time alone.
    if (hit == m_hoverItem) return;
    if (m_hoverTimer) KillTimer(NEB_MC_HOVERTIMER);
    // With a tip already up, a new item gets its own at once, without the delay: the old one is
    // hidden, the new one shown and the display time started afresh.
    tip(m_hoverItem, m_hoverPoint, 0);
    m_hoverItem = hit;
    m_hoverPoint = p;
    tip(hit, p, 1);
    m_hoverTimer = SetTimer(NEB_MC_HOVERTIMER, UINT(m_tipDuration), nullptr);
    if (!m_captured) {
      ::SetCapture(m_hWnd);
      m_captured = 1;
    }
    // Holding the capture lets the control see the pointer leave the window and take the tip down.
    m_hoverCapture = 1;
    return;
  }
  const bool running = m_hoverTimer != 0;
  if (running) {
    KillTimer(NEB_MC_HOVERTIMER);
    m_hoverTimer = 0;
  }
  // No running timer and the same item means its tip has already expired or was suppressed, so it
  // is not started again until the pointer visits another item or cancelHover() runs.
  if (running || hit != m_hoverItem) {
    m_hoverItem = hit;
    m_hoverPoint = p;
    m_hoverTimer = SetTimer(NEB_MC_HOVERTIMER, UINT(m_hoverDelay), nullptr);
  }
}

// Windows timers repeat, so each branch that acts on one stops it first. The hover id serves both
// the delay and the display time; m_tipShown tells which has run out.
void NEB_CMultiCtrl::onTimer(UINT_PTR id) {
  if (id == NEB_MC_ANIMTIMER) {
    KillTimer(NEB_MC_ANIMTIMER);
    m_animTimer = 0;
    if (m_animItem) {
      m_animItem->animating = false;
      invalidateRow(m_animItem);
      m_animItem = nullptr;
      update(false);
    }
  } else if (id == NEB_MC_HOLDTIMER && m_holdTimer) {
    // The point is saved before resetPress() zeroes it. With the press forgotten, lifting the
    // button after the menu request changes no selection.
    NEB_NMMCPOINT n{{}, m_pressPoint};
    resetPress();
    ClientToScreen(&n.pt);
    notify(NEB_MCN_CONTEXTMENU, &n.hdr, 0);
  } else if (id == NEB_MC_HOVERTIMER) {
    // The parent may have switched hover notices off while the timer was running.
    if (!(m_notify & NEB_MCNF_HOVER)) {
      cancelHover();
    } else if (m_tipShown) {
      KillTimer(NEB_MC_HOVERTIMER);
      m_hoverTimer = 0;
      m_tipShown = 0;
      NEB_NMMCHOVER n{{}, m_hoverItem, m_hoverPoint, 0};
      ClientToScreen(&n.pt);
      notify(NEB_MCN_HOVER, &n.hdr, 0);
      // The tip has gone, so its claim on the capture goes too, but m_hoverItem stays so that
      // hoverMove() does not show the tip again over the same item.
      if (m_hoverCapture) {
        m_hoverCapture = 0;
        if (m_captured && !m_onLink) {
          m_captured = 0;
          ::ReleaseCapture();
        }
      }
    } else {
      KillTimer(NEB_MC_HOVERTIMER);
      m_hoverTimer = 0;
      // A held mouse button suppresses the tip; the item is kept, so resting on it brings no new
      // attempt.
      if (keyDown(VK_LBUTTON) || keyDown(VK_RBUTTON) || keyDown(VK_MBUTTON) || !m_hoverItem) return;
      m_tipShown = 1;
      NEB_NMMCHOVER n{{}, m_hoverItem, m_hoverPoint, 1};
      ClientToScreen(&n.pt);
      notify(NEB_MCN_HOVER, &n.hdr, 0);
      m_hoverTimer = SetTimer(NEB_MC_HOVERTIMER, UINT(m_tipDuration), nullptr);
      if (!m_captured) {
        ::SetCapture(m_hWnd);
        m_captured = 1;
      }
      m_hoverCapture = 1;
    }
  }
}

// Finds the row that holds the point, then tests its parts. With m_scroll.y at 30, a click at y 15
// is content y 45; in a row whose top is 40 it is compared with the part rectangles at y 5.
int NEB_CMultiCtrl::hitTest(POINT p, int parts) const {
  if (!m_hWnd) return 0;
  RECT c;
  ::GetClientRect(m_hWnd, &c);
  if (!PtInRect(&c, p)) return 0;
  const POINT content{p.x + m_scroll.x, p.y + m_scroll.y};
  for (const _MC_ITEM *i = m_first; i; i = nextPreorder(i)) {
    if (!i->visible || !PtInRect(&i->rowRect, content)) continue;
    const POINT in{content.x - i->rowRect.left, content.y - i->rowRect.top};
    if ((parts & NEB_MCHT_EXPANDER) && hasVisibleChild(i) && PtInRect(&i->buttonRect, in)) return i->handle;
    if ((parts & NEB_MCHT_IMAGE) && PtInRect(&i->imageRect, in)) return i->handle;
    if ((parts & NEB_MCHT_TEXT) && PtInRect(&i->textRect, in)) return i->handle;
    // The first row containing the point settles the result, so a miss on its requested parts ends
    // the search.
    return 0;
  }
  return 0;
}

// ---- the label editor

BOOL NEB_CMultiCtrl::editLabel(int handle, int limit) {
  _MC_ITEM *item = find(handle);
  // Only one editor can exist at a time, and an item that is not visible has no place to put it.
  if (!m_hWnd || m_edit.m_hWnd || !item || !item->visible) return FALSE;
  // This may scroll, so it has to come before the rectangle is computed.
  ensureVisible(handle);
  RECT r = clientRect(item, item->textRect);
  // Slightly larger than the text, with extra room on the right: client x from 40 to 100 becomes
  // 39 to 108.
  r = RECT{r.left - 1, r.top - 1, r.right + 8, r.bottom + 1};
  if (!m_edit.CreateEx(0, TEXT("EDIT"), TEXT(""), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, this,
                       kMcEditorId))
    return FALSE;
  m_edit.SendMessage(WM_SETFONT, WPARAM(fontFor(item->state & NEB_MCIS_BOLD, item->fontSize)), TRUE);
  const int left = item->textOrigin.x - item->textRect.left - 1;
  // A negative margin would wrap to a huge 16-bit value, hence the floor at 0. A text origin of 24
  // in a text rectangle starting at 20 gives 3.
  m_edit.SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(std::max(0, left), 1));
  m_edit.SetWindowText(item->text);
  m_edit.SendMessage(EM_SETSEL, 0, -1);
  m_edit.SendMessage(EM_SCROLLCARET);
  // Stored with the scroll offset added; placeEditor() takes the offset of the day away again.
  m_editRect = RECT{r.left + m_scroll.x, r.top + m_scroll.y, r.right + m_scroll.x, r.bottom + m_scroll.y};
  m_editItem = handle;
  NMHDR n{};
  notify(NEB_MCN_BEGINLABELEDIT, &n, 0);
  // The parent may have closed the editor while handling the notification, so the window is
  // checked again.
  if (m_edit.m_hWnd) {
    m_edit.SetFocus();
    if (limit > 0) m_edit.SendMessage(EM_LIMITTEXT, WPARAM(limit));
  }
  return TRUE;
}

// Moves the editor along with the scrolled content: a stored top of 200 with m_scroll.y at 150
// puts it at client y 50.
void NEB_CMultiCtrl::placeEditor() {
  if (!m_edit.m_hWnd) return;
  RECT r = m_editRect;
  OffsetRect(&r, -m_scroll.x, -m_scroll.y);
  m_edit.MoveWindow(&r);
}

// Ends editing without storing anything; commitEdit() reads the text before calling this. The
// edited item is forgotten first, even when no window exists.
void NEB_CMultiCtrl::closeEditor() {
  m_editItem = -1;
  m_editRect = RECT{};
  if (!m_edit.m_hWnd) return;
  // Read before the window is destroyed, because afterwards it can no longer be told whether the
  // editor had the focus.
  const bool hadFocus = ::GetFocus() == m_edit.m_hWnd;
  NMHDR n{};
  // Sent while the edit window still exists. The handler may itself close it, so the handle is
  // tested again before destroying.
  notify(NEB_MCN_LABELEDITCLOSED, &n, 0);
  if (m_edit.m_hWnd) m_edit.DestroyWindow();
  if (hadFocus && m_hWnd) SetFocus();
}

void NEB_CMultiCtrl::commitEdit() {
  if (!m_edit.m_hWnd) return;
  CString text;
  m_edit.GetWindowText(text);
  // Text and handle are both fetched before closeEditor() destroys the window and sets m_editItem
  // to -1.
  const int handle = m_editItem;
  closeEditor();
  const _MC_ITEM *item = find(handle);
  // A deleted item or an unchanged text ends here, so the parent hears only that the editor
  // closed.
  if (!item || item->text == text) return;
  NEB_NMMCLABELEDIT e{{}, handle, text};
  // The parent accepts the text by returning 0; any other result leaves the item as it was. The
  // item is then addressed by handle, since the parent may have deleted it.
  if (notify(NEB_MCN_ENDLABELEDIT, &e.hdr, 0) == 0) {
    NEB_MCItemInfo info;
    info.mask = NEB_MCIF_TEXT;
    info.text = text;
    setItem(handle, info);
  }
}

// ---- window messages

LRESULT NEB_CMultiCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The words are read as signed because a captured mouse reports points left of or above the
  // window: 0xFFFB becomes -5. The point has meaning only in the mouse messages.
  const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  if (message == killFocusMessage()) {
    // a notice from an editor closed meanwhile must not commit the next one
    if (m_edit.m_hWnd && ::GetFocus() != m_edit.m_hWnd) commitEdit();
    return 0;
  }
  if (message == keystrokesMessage()) {
    if (m_editItem > 0) ensureVisible(m_editItem);
    return 0;
  }
  switch (message) {
  case WM_CREATE: {
    const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    // Returning -1 makes the window creation fail, so nothing is set up in that case.
    if (r == -1) return -1;
    m_theme.openThemeData(m_hWnd, TEXT("TREEVIEW"));
    m_scroll = POINT{0, 0};
    m_extent = SIZE{0, 0};
    m_locked = m_layoutPending = m_repaintPending = 0;
    m_sticky = 0;
    // m_first points into m_index, so the two are always emptied together.
    m_first = nullptr;
    m_index.clear();
    clearFonts();
    setScrollBars();
    return r;
  }
  case WM_DESTROY:
    if (m_animTimer) KillTimer(NEB_MC_ANIMTIMER);
    m_animTimer = 0;
    // Dropped before the items are freed below. Tip, press and editor are also ended first,
    // because their notifications go out while the items can still be looked up.
    m_animItem = nullptr;
    cancelHover();
    resetPress();
    closeEditor();
    if (m_captured) ::ReleaseCapture();
    m_captured = 0;
    m_first = nullptr;
    m_index.clear();
    clearFonts();
    if (m_bandBrush) DeleteObject(m_bandBrush);
    m_bandBrush = nullptr;
    m_theme.closeThemeData();
    break;
  case WM_SETFONT:
    // The cached fonts were derived from the old base font. A null handle selects the system font,
    // and the layout is redone because text sizes change.
    clearFonts();
    ::GetObject(wParam ? HGDIOBJ(wParam) : GetStockObject(SYSTEM_FONT), sizeof m_baseFont, &m_baseFont);
    recalcLayout();
    update(true);
    return 0;
  case WM_THEMECHANGED: m_theme.refresh(); break;
  case WM_SIZE: {
    const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    setScrollBars();
    return r;
  }
  case WM_MOVE:
    if (m_backBrush && m_anchorWindow) update(true);
    break;
  case WM_PAINT: paint(); return 0;
  // Claims the background is erased, which avoids flicker but leaves paint() to cover the whole
  // client area.
  case WM_ERASEBKGND: return 1;
  case WM_GETDLGCODE:
    // Without these flags a dialog would keep the arrow keys for moving between its controls.
    return CWnd::DefWindowProc(message, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTCHARS |
           ((GetStyle() & NEB_MCS_DEFBUTTON) ? DLGC_DEFPUSHBUTTON : 0);
  case WM_SETFOCUS: {
    const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    m_hasFocus = 1;
    // Focused and selected rows are repainted because the selection has a separate colour for when
    // the control lacks the focus.
    for (auto &e : m_index)
      if (e.second->state & (NEB_MCIS_FOCUSED | NEB_MCIS_SELECTED)) invalidateRow(e.second.get());
    // An open editor takes the focus on, so typing continues in the label.
    if (m_edit.m_hWnd) m_edit.SetFocus();
    NMHDR n{};
    notify(NM_SETFOCUS, &n, NEB_MCNF_PLAIN);
    return r;
  }
  case WM_KILLFOCUS: {
    const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    // The release of the action key will go to another window, so the sticky mode has to end here.
    m_sticky = 0;
    m_hasFocus = 0;
    resetPress();
    cancelHover();
    if (m_captured) {
      m_captured = 0;
      ::ReleaseCapture();
    }
    for (auto &e : m_index)
      if (e.second->state & (NEB_MCIS_FOCUSED | NEB_MCIS_SELECTED)) invalidateRow(e.second.get());
    NMHDR n{};
    notify(NM_KILLFOCUS, &n, NEB_MCNF_PLAIN);
    return r;
  }
  case WM_HSCROLL: onScroll(SB_HORZ, LOWORD(wParam), short(HIWORD(wParam))); return 0;
  case WM_VSCROLL: onScroll(SB_VERT, LOWORD(wParam), short(HIWORD(wParam))); return 0;
  case WM_TIMER: onTimer(wParam); return 0;
  case WM_LBUTTONDOWN: onButtonDown(p); return 0;
  case WM_LBUTTONUP: onButtonUp(p); return 0;
  case WM_MOUSEMOVE: onMouseMove(wParam, p); return 0;
  case WM_LBUTTONDBLCLK: {
    RECT c;
    GetClientRect(&c);
    bool onBox = false;
    if (PtInRect(&c, p)) {
      // The first press of the double click has already switched the box, so this one neither
      // switches it back nor reports a double click.
      onBox = hitTest(p, NEB_MCHT_EXPANDER) && !hitTest(p, NEB_MCHT_IMAGE | NEB_MCHT_TEXT);
      if (_MC_ITEM *i = find(hitTest(p, NEB_MCHT_IMAGE | NEB_MCHT_TEXT)))
        if (hasVisibleChild(i)) {
          changeExpansion(i, 2);
          recalcLayout();
          update(false);
        }
    }
    if (!onBox) {
      NMHDR n{};
      notify(NM_DBLCLK, &n, NEB_MCNF_PLAIN);
    }
    return 0;
  }
  case WM_KEYDOWN: onKeyDown(wParam, lParam); return 0;
  case WM_KEYUP: {
    cancelHover();
    NEB_NMMCKEY k{{}, int(wParam), 0, int(LOWORD(lParam)), int(HIWORD(lParam))};
    if (notify(NEB_MCN_KEYUP, &k.hdr, NEB_MCNF_KEYS) == 1) return 0;
#ifdef MARVANE_HANDHELD
    if (wParam == 0x86) {
      m_sticky = 0;
      // Deselects the item remembered when the key went down; when none was remembered, the lookup
      // finds nothing.
      if (_MC_ITEM *i = find(m_actionItem)) select(i, false, true, 0);
      m_actionItem = 0;
      update(false);
    }
#endif
    break;
  }
#ifndef MARVANE_HANDHELD
  case WM_RBUTTONDOWN: {
    if (!m_hasFocus) SetFocus();
    if (m_edit.m_hWnd) commitEdit();
    cancelHover();
    resetPress();
    _MC_ITEM *item = find(hitTest(p, NEB_MCHT_IMAGE | NEB_MCHT_TEXT));
    const bool shift = keyDown(VK_SHIFT);
    if (!item) {
      NMHDR n{};
      notify(NEB_MCN_CLICKNOITEM, &n, 0);
    } else if (GetStyle() & NEB_MCS_TOGGLESELECT) {
      select(item, !(item->state & NEB_MCIS_SELECTED), false, 0);
    } else if (!keyDown(VK_CONTROL) && !shift) {
      const int handle = item->handle;
      setFocusItem(item, true);
      // An item that is already selected keeps the others selected with it, so the context menu
      // can apply to all of them.
      if ((item = find(handle)) && !(item->state & NEB_MCIS_SELECTED)) select(item, true, false, 0);
      update(false);
    }
    // Shift leaves the direction alone, as a range may still be growing.
    if (!shift) m_direction = 0;
    return 0;
  }
  case WM_RBUTTONUP: {
    if (_MC_ITEM *item = find(hitTest(p, NEB_MCHT_IMAGE | NEB_MCHT_TEXT)))
      if (!(GetStyle() & NEB_MCS_TOGGLESELECT) && keyDown(VK_SHIFT)) {
        // Passing programmatic as true adds the item to its selected siblings when the style
        // allows several.
        select(item, true, true, 0);
        update(false);
      }
    NEB_NMMCPOINT c{{}, p};
    ClientToScreen(&c.pt);
    // The menu request goes out before NM_RCLICK, and also when the pointer is over no item.
    notify(NEB_MCN_CONTEXTMENU, &c.hdr, 0);
    NMHDR n{};
    notify(NM_RCLICK, &n, NEB_MCNF_PLAIN);
    return 0;
  }
  case WM_RBUTTONDBLCLK: {
    NMHDR n{};
    notify(NM_RDBLCLK, &n, NEB_MCNF_PLAIN);
    return 0;
  }
  case WM_MBUTTONDOWN: {
    if (m_edit.m_hWnd) commitEdit();
    cancelHover();
    resetPress();
    NMHDR n{};
    // Reported as a click beside the items wherever the pointer is, and the selection is left
    // unchanged.
    notify(NEB_MCN_CLICKNOITEM, &n, 0);
    return 0;
  }
  case WM_MOUSEWHEEL: {
    // Only the sign of the wheel movement counts: each message scrolls three lines, whatever its
    // size.
    const int code = short(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN;
    for (int i = 0; i < 3; ++i) onScroll(SB_VERT, code, 0);
    return 0;
  }
#endif
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
