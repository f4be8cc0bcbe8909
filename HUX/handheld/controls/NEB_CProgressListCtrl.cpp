// The transfer progress list: its entries by id, their keys' texts, deferred removal on the
// one-second timer, scrolling and the stylus on an entry's button.
#include "NEB_CProgressListCtrl.h"

#include <algorithm>

namespace {

// Keeps a vector of entries that callers address by id, and turns changes to them into layouts,
// repaints and messages to the parent. A change that can move something goes through layout; a
// change of text or figures just repaints the entry. Removal happens at once in removeItem or
// later in OnTimer, and both meet in takeOut. A stylus press is held in m_bTracking, m_nTracked
// and m_bPressed from OnLButtonDown until endTracking, which must run while the pressed entry
// still exists. Parent messages go out last, once the list's own state is settled.
const UINT_PTR kListLingerTimer = 554;
const UINT kLingerPeriod = 1000;
const DWORD kListStyleKept = 0x3FDFFFFF; // no popup, child or vertical scroll bar of the caller's
const DWORD kListStyleForced = WS_CHILD | WS_VSCROLL;

// Sets the field; false when it kept its value and an unchanged value changes nothing.
template <class T> bool assign(T &field, const T &value, bool unchangedIsNothing) {
  // With the flag set, an equal value is left alone and the caller skips its redraw. With the flag
  // clear, the entry is repainted even when nothing differs.
  if (unchangedIsNothing && field == value) return false;
  field = value;
  return true;
}

bool buttonHit(const RECT &rect, POINT point) { return !::IsRectEmpty(&rect) && ::PtInRect(&rect, point); }

} // namespace

BEGIN_MESSAGE_MAP(NEB_CProgressListCtrl, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

NEB_CProgressListCtrl::NEB_CProgressListCtrl() = default;

// The window goes first, while this class's handlers still run: OnDestroy frees the fonts and the
// bitmap and nulls their handles, so the lines below do not delete them twice.
NEB_CProgressListCtrl::~NEB_CProgressListCtrl() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
  deleteFonts();
  if (m_hOffscreen) ::DeleteObject(m_hOffscreen);
}

BOOL NEB_CProgressListCtrl::create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  const LPCTSTR windowClass = AfxRegisterWndClass(0);
  return CWnd::CreateEx(exStyle, windowClass, nullptr, (style & kListStyleKept) | kListStyleForced, rect, parent, id);
}

int NEB_CProgressListCtrl::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  // layout measures text with these fonts, so they have to exist before it runs.
  makeFonts(HFONT(::GetStockObject(SYSTEM_FONT)));
  layout();
  return 0;
}

void NEB_CProgressListCtrl::OnDestroy() {
  // Comes before the entries are cleared, because it looks up the pressed one, and while the
  // window can still release the capture.
  endTracking();
  if (m_hOffscreen) ::DeleteObject(m_hOffscreen);
  m_hOffscreen = nullptr;
  m_offscreenSize = SIZE{};
  m_entries.clear();
  if (m_nTimer) KillTimer(m_nTimer);
  m_nTimer = 0;
  deleteFonts();
  CWnd::OnDestroy();
}

void NEB_CProgressListCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

LRESULT NEB_CProgressListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // makeFonts copies the font's description, so the caller's handle is not kept and stays the
  // caller's to delete.
  if (message == WM_SETFONT) {
    makeFonts(HFONT(wParam));
    layout();
    if (LOWORD(lParam) == 1) Invalidate();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// -- settings

HIMAGELIST NEB_CProgressListCtrl::setImageList(HIMAGELIST images) {
  const HIMAGELIST old = m_hImages;
  m_hImages = images;
  if (old != images) {
    layout();
    if (m_hWnd) Invalidate();
  }
  return old;
}

HIMAGELIST NEB_CProgressListCtrl::setButtonImageList(HIMAGELIST images) {
  const HIMAGELIST old = m_hButtons;
  // The height of the button images enters the line height, so a new list can change the height of
  // the entries and the size of the off-screen bitmap.
  m_hButtons = images;
  if (old != images) {
    layout();
    if (m_hWnd) Invalidate();
  }
  return old;
}

void NEB_CProgressListCtrl::setColors(const NEB_TProgressListColors &colors) {
  m_colors = colors;
  if (m_hWnd) Invalidate();
}

void NEB_CProgressListCtrl::setAutoRefresh(int seconds) {
  // The number is copied into an entry when its deferred removal starts, so a change leaves
  // running countdowns as they are. Without a window just the number is stored.
  m_nLinger = seconds;
  if (!m_hWnd) return;
  if (seconds != 0 && !m_nTimer) m_nTimer = SetTimer(kListLingerTimer, kLingerPeriod, nullptr);
  if (seconds == 0 && m_nTimer) {
    KillTimer(m_nTimer);
    m_nTimer = 0;
  }
}

// Entry texts hold a "%s" that drawTexts fills with the key's text at paint time. A new text
// therefore needs a repaint of the entries with that key, not a change to their stored texts.
void NEB_CProgressListCtrl::setKeyText(DWORD key, const CString &text) {
  auto known = std::find_if(m_keys.begin(), m_keys.end(), [key](const auto &k) { return k.first == key; });
  if (known == m_keys.end()) {
    m_keys.emplace_back(key, text);
  } else {
    if (known->second == text) return;
    known->second = text;
  }
  for (const auto &entry : m_entries)
    if (entry->info.dwKey == key) redrawEntry(*entry);
}

// -- entries

NEB_CProgressListCtrl::Entry *NEB_CProgressListCtrl::find(int id) const {
  const int index = indexOf(id);
  return index < 0 ? nullptr : m_entries[size_t(index)].get();
}

int NEB_CProgressListCtrl::indexOf(int id) const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i]->id == id) return int(i);
  return -1;
}

int NEB_CProgressListCtrl::addItem(DWORD key) {
  CProgressItemInfo empty;
  empty.dwKey = key;
  return append(empty);
}

int NEB_CProgressListCtrl::setItem(const CProgressItemInfo &info) { return append(info); }

// Ids come from a counter that removal does not turn back, so a stale id finds nothing rather than
// a newer entry.
int NEB_CProgressListCtrl::append(const CProgressItemInfo &info) {
  auto entry = std::make_unique<Entry>();
  entry->id = m_nNextId++;
  entry->info = info;
  // A percentage of 250 is stored as 100; drawBar relies on this limit to keep the filled part
  // inside the bar.
  entry->info.nPercent = std::min(info.nPercent, 100u);
  // Read before the move below, which leaves the local pointer null.
  const int id = entry->id;
  m_entries.push_back(std::move(entry));
  layout();
  if (m_hWnd) Invalidate();
  if (m_entries.size() == 1) notifyParent(NEB_PLN_FIRSTITEM, 0);
  return id;
}

BOOL NEB_CProgressListCtrl::getItem(int id, CProgressItemInfo &info) const {
  const Entry *entry = find(id);
  if (!entry) return FALSE;
  info = entry->info;
  return TRUE;
}

BOOL NEB_CProgressListCtrl::updateItem(int id, const CProgressItemInfo &info) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  entry->info = info;
  entry->info.nPercent = std::min(info.nPercent, 100u);
  if (!info.bButtonEnabled && m_bTracking && m_nTracked == id) endTracking();
  layout();
  redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::removeItem(int id, BOOL deferred) {
  const int index = indexOf(id);
  if (index < 0) return FALSE;
  // Deferral needs a running timer; without one the entry goes at once even when deferred is set.
  if (deferred && m_nTimer) {
    Entry &entry = *m_entries[size_t(index)];
    // With 3 seconds, the ticks take this to 2, 1 and 0, and the third removes the entry. The
    // first tick may come early in its second, so the wait is between two and three seconds.
    // Another deferred call restarts the count.
    entry.countdown = m_nLinger;
    setItemButtonEnabled(id, FALSE);
    return TRUE;
  }
  takeOut(index);
  layout();
  if (m_hWnd) Invalidate();
  if (m_entries.empty()) notifyParent(NEB_PLN_EMPTY, 0);
  return TRUE;
}

// Ends tracking before the erase so that the pressed entry can still be found. Layout, repaint and
// the parent's message are left to the callers, so OnTimer does them once for several entries.
void NEB_CProgressListCtrl::takeOut(int index) {
  if (m_bTracking && m_entries[size_t(index)]->id == m_nTracked) endTracking();
  m_entries.erase(m_entries.begin() + index);
}

void NEB_CProgressListCtrl::OnTimer(UINT_PTR id) {
  if (id != kListLingerTimer) {
    CWnd::OnTimer(id);
    return;
  }
  bool removed = false;
  // Runs backwards, so erasing an entry shifts just the ones already visited.
  for (size_t i = m_entries.size(); i-- > 0;) {
    Entry &entry = *m_entries[i];
    // Zero means no removal is pending, and the test stops before the decrement. A count of 2
    // drops to 1 and is passed over; 1 drops to 0 and the entry goes.
    if (entry.countdown <= 0 || --entry.countdown > 0) continue;
    takeOut(int(i));
    removed = true;
  }
  if (!removed) return;
  layout();
  Invalidate();
  if (m_entries.empty()) notifyParent(NEB_PLN_EMPTY, 0);
}

int NEB_CProgressListCtrl::countdown(int id) const {
  const Entry *entry = find(id);
  return entry ? entry->countdown : 0;
}

// SendMessage returns after the parent has handled the message, so the structure may live on the
// stack. Without a parent the event is dropped.
void NEB_CProgressListCtrl::notifyParent(int code, int id) {
  const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  if (!parent) return;
  NEB_NMPROGRESSLIST note{};
  note.hdr.hwndFrom = m_hWnd;
  note.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(m_hWnd));
  note.hdr.code = UINT(code);
  note.nItem = id;
  ::SendMessage(parent, WM_NOTIFY, WPARAM(note.hdr.idFrom), LPARAM(&note));
}

// -- field setters and getters

BOOL NEB_CProgressListCtrl::setItemText(int id, const CString &text) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  if (assign(entry->info.strText, text, true)) redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemSubText(int id, const CString &text) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  if (assign(entry->info.strSubText, text, true)) redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemTotal(int id, int total) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  if (assign(entry->info.nTotal, total, true)) redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemDone(int id, int done) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  if (assign(entry->info.nDone, done, true)) redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemPercent(int id, UINT percent) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  if (assign(entry->info.nPercent, std::min(percent, 100u), false)) redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemStarted(int id, BOOL started) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  if (assign(entry->info.bStarted, started, false)) redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemError(int id, BOOL error) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  if (assign(entry->info.bError, error, false)) redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemStatus(int id, const CString &status) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  if (assign(entry->info.strStatus, status, true)) redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemData(int id, DWORD data) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  if (assign(entry->info.dwData, data, false)) redrawEntry(*entry);
  return TRUE;
}


BOOL NEB_CProgressListCtrl::setItemIcon(int id, int icon) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  entry->info.nIcon = icon;
  // An index below zero means no icon, so the change may create or empty the icon's rectangle,
  // which layout works out.
  layout();
  redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemButtonImage(int id, int image) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  entry->info.nButtonImage = image;
  layout();
  redrawEntry(*entry);
  return TRUE;
}

BOOL NEB_CProgressListCtrl::setItemButtonEnabled(int id, BOOL enabled) {
  Entry *entry = find(id);
  if (!entry) return FALSE;
  entry->info.bButtonEnabled = enabled;
  if (!enabled && m_bTracking && m_nTracked == id) endTracking();
  redrawEntry(*entry);
  return TRUE;
}

int NEB_CProgressListCtrl::getItemTotal(int id) const {
  const Entry *entry = find(id);
  return entry ? entry->info.nTotal : 0;
}

int NEB_CProgressListCtrl::getItemDone(int id) const {
  const Entry *entry = find(id);
  return entry ? entry->info.nDone : 0;
}

DWORD NEB_CProgressListCtrl::getItemData(int id) const {
  const Entry *entry = find(id);
  return entry ? entry->info.dwData : 0;
}

RECT NEB_CProgressListCtrl::buttonRect(int id) const {
  const Entry *entry = find(id);
  return entry ? onScreen(entry->rcButton) : RECT{};
}

// Turns content coordinates into client coordinates: with a scroll of 30, a top of 50 becomes 20.
// An empty rectangle stays unmoved and still means that the entry has no such part.
RECT NEB_CProgressListCtrl::onScreen(const RECT &content) const {
  RECT moved = content;
  if (!::IsRectEmpty(&moved)) ::OffsetRect(&moved, 0, -m_nScroll);
  return moved;
}

void NEB_CProgressListCtrl::redrawEntry(const Entry &entry) {
  if (!m_hWnd) return;
  const RECT shown = onScreen(entry.rcEntry);
  InvalidateRect(&shown, FALSE);
}

// -- the stylus on a button

void NEB_CProgressListCtrl::OnLButtonDown(UINT, CPoint point) {
  endTracking();
  RECT client{};
  GetClientRect(&client);
  for (const auto &entry : m_entries) {
    RECT visible{};
    const RECT shown = onScreen(entry->rcEntry);
    if (!entry->info.bButtonEnabled || !::IntersectRect(&visible, &shown, &client)) continue;
    if (!buttonHit(onScreen(entry->rcButton), point)) continue;
    m_bTracking = true;
    m_nTracked = entry->id;
    // The capture taken next brings moves and the button-up here even when the stylus leaves the
    // window.
    m_bPressed = true;
    ::SetCapture(m_hWnd);
    redrawEntry(*entry);
    return;
  }
}

void NEB_CProgressListCtrl::OnMouseMove(UINT, CPoint point) {
  if (!m_bTracking) return;
  const Entry *entry = find(m_nTracked);
  if (!entry) return;
  const bool pressed = buttonHit(onScreen(entry->rcButton), point);
  if (pressed == m_bPressed) return;
  m_bPressed = pressed;
  redrawEntry(*entry);
}

void NEB_CProgressListCtrl::OnLButtonUp(UINT, CPoint point) {
  if (!m_bTracking) return;
  const int id = m_nTracked;
  const Entry *entry = find(id);
  // Worked out before endTracking resets the press; the parent is told after it, so its handler
  // may remove the entry.
  const bool inside = entry && buttonHit(onScreen(entry->rcButton), point);
  endTracking();
  if (inside) notifyParent(NEB_PLN_BUTTONCLICK, id);
}

void NEB_CProgressListCtrl::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CWnd::OnActivate(state, other, minimized);
  if (state == WA_INACTIVE) endTracking();
}

void NEB_CProgressListCtrl::endTracking() {
  if (!m_bTracking) return;
  m_bTracking = false;
  m_bPressed = false;
  // Another window may have taken the capture in the meantime, and that one is left alone.
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (const Entry *entry = find(m_nTracked)) redrawEntry(*entry);
  // Reset last, because the lookup above still needs it.
  m_nTracked = -1;
}
