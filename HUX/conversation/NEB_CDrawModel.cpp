/*
 * Keeps a list of pages that is never left empty, one of them current, each with its actions from
 * oldest to newest. A stroke grows in m_stroke through beginStroke and appendPoint, and joins the
 * page only when endStroke files it. Undo and redo flip the hidden flag of own actions, while
 * peers' actions enter through importAction, marked received, and are passed over by both. The
 * sink hears of changes as DCN_ codes and as requests for repainting and scroll bars.
 */
#include "NEB_CDrawModel.h"

#include "NEB_CDrawRecord.h"

#include <algorithm>
#include <climits>

NEB_CDrawModel::NEB_CDrawModel() {
  m_pages.emplace_back();
  m_pages.back().attributes = defaultAttributes();
}

_DC_ATTRIBUTES NEB_CDrawModel::defaultAttributes() {
  _DC_ATTRIBUTES a;
  // Only the font is fetched; the pen and the other fields keep the initial values of the struct
  // itself.
  GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONT), &a.font);
  return a;
}

// Leaves actions, snapshots and the other pages as they are, and tells the sink nothing.
void NEB_CDrawModel::reset() {
  current().background = DC_COLOR_NONE;
  current().attributes = defaultAttributes();
  m_nextActionId = 1;
}

void NEB_CDrawModel::clearAll() {
  m_stroke.reset();
  m_snapshots.clear();
  m_pages.clear();
  // current() indexes m_pages without a check, so a page must exist again, and m_current must
  // point to it, before anything else is called.
  m_pages.emplace_back();
  m_pages.back().attributes = defaultAttributes();
  m_current = 0;
}

void NEB_CDrawModel::setClientSize(int cx, int cy) {
  m_clientWidth = cx;
  m_clientHeight = cy;
  // A window without area keeps the page's extent, but its size is still remembered for
  // clientArea.
  if (cx <= 0 || cy <= 0) return;
  // the extent follows the window, but never drops below drawing that lies beyond the view
  _DC_IMAGEINFO &p = current();
  // Summed in 64 bits because scroll position plus size may exceed an int. With an extent of 800,
  // a scroll position of 0 and a new width of 500, the extent shrinks to 500 if the drawing ends
  // at 300, but stays 800 if it ends at 600.
  const int64_t right = int64_t(p.scrollX) + cx, bottom = int64_t(p.scrollY) + cy;
  if (right > p.extent.right || right > p.boundingBox.right) p.extent.right = LONG(std::min<int64_t>(right, INT_MAX));
  if (bottom > p.extent.bottom || bottom > p.boundingBox.bottom)
    p.extent.bottom = LONG(std::min<int64_t>(bottom, INT_MAX));
}

bool NEB_CDrawModel::canUndo() const {
  for (const _DC_ACTIONINFO &a : current().actions)
    if (!a.received && !a.hidden) return true;
  return false;
}

// There is no separate redo list: own actions that are hidden are what can be redone, until
// beginStroke erases them.
bool NEB_CDrawModel::canRedo() const {
  for (const _DC_ACTIONINFO &a : current().actions)
    if (!a.received && a.hidden) return true;
  return false;
}

int NEB_CDrawModel::visibleCount() const {
  int n = 0;
  for (const _DC_ACTIONINFO &a : current().actions) n += !a.hidden;
  return n;
}

// A page whose actions are all hidden counts as empty here, although hasActions still returns true
// for it.
bool NEB_CDrawModel::isEmpty() const { return !m_stroke && visibleCount() == 0; }

// Widens the box by the full pen width on each side. A point (10, 20) with width 3 covers 7 to 13
// across and 17 to 23 down.
void NEB_CDrawModel::addToBox(int64_t box[4], const _DC_ACTIONINFO &action) {
  const int64_t w = action.attributes.penWidth;
  for (const POINT &p : action.points) {
    box[0] = std::min<int64_t>(box[0], int64_t(p.x) - w);
    box[1] = std::min<int64_t>(box[1], int64_t(p.y) - w);
    box[2] = std::max<int64_t>(box[2], int64_t(p.x) + w);
    box[3] = std::max<int64_t>(box[3], int64_t(p.y) + w);
  }
}

// Hidden actions count too, so undo and redo need not recompute the box.
RECT NEB_CDrawModel::boundingBox(const _DC_IMAGEINFO &page, const _DC_ACTIONINFO *stroke) {
  // Starts inside out, so that the first point sets all four sides. If left is still greater than
  // right afterwards, there was no point at all.
  int64_t box[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const _DC_ACTIONINFO &a : page.actions) addToBox(box, a);
  if (stroke) addToBox(box, *stroke);
  if (box[0] > box[2]) return RECT{0, 0, 0, 0};
  auto clamp = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
  return RECT{clamp(box[0]), clamp(box[1]), clamp(box[2]), clamp(box[3])};
}

// Background and pen attributes survive; only the drawing, the scroll position and the extent
// start over.
void NEB_CDrawModel::emptyPage(_DC_IMAGEINFO &p) {
  p.actions.clear();
  p.boundingBox = RECT{0, 0, 0, 0};
  p.scrollX = p.scrollY = 0;
  p.extent = clientArea();
}

// The new page takes over the current page's background and pen, but does not become the current
// one.
int NEB_CDrawModel::addPage() {
  _DC_IMAGEINFO p;
  p.background = current().background;
  p.attributes = current().attributes;
  p.extent = clientArea();
  m_pages.push_back(std::move(p));
  notify(DCN_PAGEADDED);
  return pageCount() - 1;
}

bool NEB_CDrawModel::removePage(int index) {
  if (index < 0 || index >= pageCount() || pageCount() == 1) return false;
  // The view moves to a neighbour before the page goes: the next page, or the previous one when
  // the last is removed.
  if (index == m_current) {
    releaseCapture();
    selectPage(index == pageCount() - 1 ? index - 1 : index + 1);
  }
  // Pages behind the removed one move down by one. Removing current page 1 of 0, 1 and 2 first
  // selects 2, then makes m_current 1, where the old page 2 ends up.
  if (index < m_current) --m_current;
  m_pages.erase(m_pages.begin() + index);
  notify(DCN_PAGEREMOVED);
  return true;
}

void NEB_CDrawModel::selectPage(int index) {
  if (index < 0 || index >= pageCount() || index == m_current) return;
  // a stroke belongs to the page it was begun on
  endStroke();
  // Read after endStroke, so that a stroke just filed counts for the page being left. Moving
  // between two pages that both have actions sends neither code.
  const bool had = !current().actions.empty();
  m_current = index;
  const bool has = !current().actions.empty();
  if (had && !has) notify(DCN_PAGEEMPTY);
  if (!had && has) notify(DCN_PAGENOTEMPTY);
  updateScrollBars();
  repaint(true);
  notify(DCN_PAGESELECTED);
}

// Drops a stroke in progress instead of filing it. The actions are erased, not hidden, so undo
// cannot bring them back; only a snapshot can.
void NEB_CDrawModel::clearCurrentPage() {
  const bool had = !current().actions.empty();
  if (m_stroke) releaseCapture();
  m_stroke.reset();
  emptyPage(current());
  if (had) notify(DCN_PAGEEMPTY);
  updateScrollBars();
  repaint(true);
  notify(DCN_PAGECLEARED);
}

void NEB_CDrawModel::clearPage(int index) {
  if (index < 0 || index >= pageCount()) return;
  const bool had = !page(index).actions.empty();
  emptyPage(page(index));
  // A page that is not shown needs no repaint, and the stroke belongs to the current page, so it
  // goes on.
  if (index != m_current) return;
  m_stroke.reset();
  releaseCapture();
  if (had) notify(DCN_PAGEEMPTY);
  updateScrollBars();
  repaint(true);
}

// Copies the whole current page, without the stroke in progress. The returned slot stays valid
// until discardSnapshots or clearAll.
int NEB_CDrawModel::saveSnapshot() {
  auto copy = std::make_unique<_DC_IMAGEINFO>(current());
  for (size_t slot = 0; slot < m_snapshots.size(); ++slot)
    if (!m_snapshots[slot]) {
      m_snapshots[slot] = std::move(copy);
      return int(slot);
    }
  m_snapshots.push_back(std::move(copy));
  return int(m_snapshots.size()) - 1;
}

bool NEB_CDrawModel::restoreSnapshot(int slot) {
  if (slot < 0 || size_t(slot) >= m_snapshots.size() || !m_snapshots[size_t(slot)]) return false;
  const bool had = !current().actions.empty();
  if (m_stroke) releaseCapture();
  m_stroke.reset();
  // Copied, not moved, so the same slot can be restored again. Scroll position, extent, background
  // and pen come back along with the actions.
  current() = *m_snapshots[size_t(slot)];
  const bool has = !current().actions.empty();
  notify(DCN_CONTENTRESTORED);
  if (!had && has) notify(DCN_PAGENOTEMPTY);
  if (had && !has) notify(DCN_PAGEEMPTY);
  updateScrollBars();
  repaint(true);
  return true;
}

// Sets every page, so the pen stays the same when the page changes. Filed actions and a stroke in
// progress hold their own copy and keep their look.
void NEB_CDrawModel::setPenAttributes(int width, COLORREF colour, int style, int endCap) {
  for (_DC_IMAGEINFO &p : m_pages) {
    p.attributes.penWidth = width;
    p.attributes.penColor = colour;
    p.attributes.penStyle = style;
    p.attributes.endCap = endCap;
  }
}

void NEB_CDrawModel::undo() {
  // Files the stroke first, which makes it the newest own action and so the one undone.
  endStroke();
  _DC_ACTIONINFO *undone = nullptr;
  int stillVisible = 0;
  auto &actions = current().actions;
  // Walks from newest to oldest, hides the first visible own action and counts the other visible
  // ones. With own A, a peer's B and own C, it hides C and counts 2.
  for (auto a = actions.rbegin(); a != actions.rend(); ++a) {
    if (a->hidden) continue;
    if (!undone && !a->received) {
      undone = &*a;
      undone->hidden = true;
      // Sent while the loop is still walking the actions, so the sink must not add or remove any
      // from within the call.
      notify(DCN_ACTIONUNDONE, undone->id);
    } else {
      ++stillVisible;
    }
  }
  if (!undone) {
    beep();
    return;
  }
  repaint(true);
  if (stillVisible == 0) notify(DCN_PAGEEMPTY);
}

void NEB_CDrawModel::redo() {
  // beginStroke has already erased the own hidden actions, so there is nothing to redo during a
  // stroke.
  if (m_stroke) return;
  _DC_ACTIONINFO *redone = nullptr;
  int visible = 0;
  for (_DC_ACTIONINFO &a : current().actions) {
    // Undo hides from the newest back, so the oldest hidden own action is the one undone last.
    // After 3 and then 2 were undone, 2 returns first.
    if (!redone && a.hidden && !a.received) {
      redone = &a;
      a.hidden = false;
      notify(DCN_ACTIONREDONE, a.id);
    }
    visible += !a.hidden;
  }
  if (!redone) {
    beep();
    return;
  }
  repaint(true);
  // The count includes the action just shown, so 1 means that nothing was visible before.
  if (visible == 1) notify(DCN_PAGENOTEMPTY);
}

void NEB_CDrawModel::beginStroke(POINT pagePoint) {
  auto &actions = current().actions;
  const size_t before = actions.size();
  // A new stroke ends the chance to redo. Hidden actions of peers stay, since their state is set
  // through importAction.
  actions.erase(std::remove_if(actions.begin(), actions.end(),
                               [](const _DC_ACTIONINFO &a) { return a.hidden && !a.received; }),
                actions.end());
  if (actions.size() != before) {
    // The erased actions were still counted in the box.
    current().boundingBox = boundingBox(current(), nullptr);
    notify(DCN_REDODISCARDED);
  }
  m_stroke = std::make_unique<_DC_ACTIONINFO>();
  m_stroke->id = m_nextActionId++;
  // A copy, so later pen changes do not touch this stroke.
  m_stroke->attributes = current().attributes;
  m_stroke->attributes.kind = DC_KIND_FREEHAND;
  m_stroke->points.push_back(pagePoint);
  if (actions.empty()) notify(DCN_PAGENOTEMPTY);
}

void NEB_CDrawModel::appendPoint(POINT pagePoint) {
  if (m_stroke) m_stroke->points.push_back(pagePoint);
}

bool NEB_CDrawModel::endStroke() {
  if (!m_stroke) return false;
  releaseCapture();
  // Kept aside because m_stroke is gone by the time the notification is sent.
  const int id = m_stroke->id;
  current().actions.push_back(std::move(*m_stroke));
  m_stroke.reset();
  current().boundingBox = boundingBox(current(), nullptr);
  notify(DCN_ACTIONDONE, id);
  return true;
}

bool NEB_CDrawModel::exportAction(int id, std::vector<uint8_t> *record) const {
  for (const _DC_ACTIONINFO &a : current().actions) {
    // Ids are unique only together with their owner, so a peer's action with the same id must not
    // be mistaken for an own one.
    if (a.received || a.id != id) continue;
    record->clear();
    record->reserve(1024);
    NEB_CDrawWriter writer(*record);
    return NEB_CDrawRecord::writeAction(&a, writer) == 1;
  }
  return false;
}

bool NEB_CDrawModel::importAction(int pageIndex, const void *bytes, size_t length, UINT owner, int id, bool hidden) {
  if (pageIndex < 0 || pageIndex >= pageCount()) return false;
  _DC_ACTIONINFO action;
  action.received = true;
  action.owner = owner;
  action.hidden = hidden;
  NEB_CDrawReader reader(bytes, length);
  // The id inside the record must match the one the caller announced; nothing on the page has been
  // touched yet.
  if (!NEB_CDrawRecord::readAction(&action, reader) || action.id != id) return false;

  const bool wasEmpty = isEmpty();
  _DC_IMAGEINFO &p = page(pageIndex);
  bool replaced = false;
  // The same owner and id mean an update, which keeps the action's place in the drawing order.
  for (_DC_ACTIONINFO &old : p.actions)
    if (old.received && old.owner == owner && old.id == id) {
      old = action;
      replaced = true;
    }
  if (replaced) {
    p.boundingBox = boundingBox(p, nullptr);
  } else {
    // a new action only widens the box: no need to walk the page's other points again
    int64_t box[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    // A page without points has the box 0, 0, 0, 0, which must not be merged. A first point at
    // (100, 100) with width 3 gives 97 to 103, not 0 to 103.
    const bool drawn = std::any_of(p.actions.begin(), p.actions.end(),
                                   [](const _DC_ACTIONINFO &a) { return !a.points.empty(); });
    if (drawn) {
      box[0] = p.boundingBox.left;
      box[1] = p.boundingBox.top;
      box[2] = p.boundingBox.right;
      box[3] = p.boundingBox.bottom;
    }
    addToBox(box, action);
    if (box[0] <= box[2]) p.boundingBox = RECT{LONG(box[0]), LONG(box[1]), LONG(box[2]), LONG(box[3])};
    p.actions.push_back(std::move(action));
  }
  bool grew = false;
  if (p.boundingBox.right > p.extent.right) {
    p.extent.right = p.boundingBox.right;
    grew = true;
  }
  if (p.boundingBox.bottom > p.extent.bottom) {
    p.extent.bottom = p.boundingBox.bottom;
    grew = true;
  }
  // Box and extent are up to date for a page in the background, but the window has nothing to show
  // for it.
  if (pageIndex != m_current) return true;
  if (grew) updateScrollBars();
  // many records arrive at once when a board is handed over: one paint shows them all
  repaint(false);
  if (wasEmpty && !hidden) notify(DCN_PAGENOTEMPTY);
  if (isEmpty() && hidden) notify(DCN_PAGEEMPTY);
  return true;
}
