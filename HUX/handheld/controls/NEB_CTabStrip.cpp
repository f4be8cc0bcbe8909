// The tab strip: its tabs, the current tab and the parent's say on changing it.
#include "NEB_CTabStrip.h"

namespace {

// Holds the tabs in a vector whose positions are the tab numbers, so a deleted tab leaves a null
// hole and the others keep their numbers. Edits of a tab's fields run through applyInfo, whose
// answer tells changed whether to lay out again or just repaint. Taps select through setCurSel,
// where the parent may refuse before anything changes and hears of the change afterwards. The
// background brush takes the current tab's colour and is handed to windows that ask for one, so a
// new selection or colour has to remake it.
const DWORD kStyleKept = 0x3F3FFFFF; // no popup, child, border or dialog frame of the caller's
const UINT kStatesRelaidOut = NEB_TSIS_MARKED | NEB_TSIS_BOLD | NEB_TSIS_ITALIC;

} // namespace

BEGIN_MESSAGE_MAP(NEB_CTabStrip, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_SIZE()
END_MESSAGE_MAP()

NEB_CTabStrip::NEB_CTabStrip() = default;

// DestroyWindow runs OnDestroy, which deletes these objects and nulls the handles, so the lines
// below do not delete them twice.
NEB_CTabStrip::~NEB_CTabStrip() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
  deleteFonts();
  if (m_hBackground) ::DeleteObject(m_hBackground);
  if (m_hBand) ::DeleteObject(m_hBand);
}

BOOL NEB_CTabStrip::create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  const LPCTSTR windowClass = AfxRegisterWndClass(CS_DBLCLKS);
  return CWnd::CreateEx(exStyle, windowClass, nullptr, (style & kStyleKept) | WS_CHILD, rect, parent, id);
}

int NEB_CTabStrip::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  // Tabs inserted before the window existed are dropped here, so they have to be added after
  // create.
  m_tabs.clear();
  makeFonts(HFONT(::GetStockObject(SYSTEM_FONT)));
  layout();
  recreateBrush();
  return 0;
}

void NEB_CTabStrip::OnDestroy() {
  if (m_hBackground) ::DeleteObject(m_hBackground);
  if (m_hBand) ::DeleteObject(m_hBand);
  m_hBackground = nullptr;
  m_hBand = nullptr;
  m_bandSize = SIZE{};
  m_tabs.clear();
  deleteFonts();
  CWnd::OnDestroy();
}

void NEB_CTabStrip::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

BOOL NEB_CTabStrip::OnEraseBkgnd(CDC *) { return TRUE; }

void NEB_CTabStrip::OnLButtonDown(UINT, CPoint point) {
  const int hit = hitTest(point, NEB_TSHT_ONITEM);
  if (hit >= 0) setCurSel(hit);
}

LRESULT NEB_CTabStrip::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SETFONT:
    makeFonts(HFONT(wParam));
    changed(true);
    return 0;
  // Whoever asks paints its background with the current tab's brush. The brush stays the strip's
  // own and must not be deleted by the receiver.
  case WM_CTLCOLORDLG:
    return LRESULT(m_hBackground);
  case WM_CTLCOLORSTATIC:
    ::SetBkMode(HDC(wParam), TRANSPARENT);
    return LRESULT(m_hBackground);
  default:
    return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

// -- settings

CImageList *NEB_CTabStrip::setImageList(CImageList *images) {
  CImageList *old = m_pImages;
  m_pImages = images;
  changed(true);
  return old;
}

void NEB_CTabStrip::setMargins(RECT &old, const RECT &margins) {
  // Written before margins is read, so the two must not be the same object.
  old = m_margins;
  if (::EqualRect(&old, &margins)) return;
  m_margins = margins;
  changed(true);
}

void NEB_CTabStrip::getMargins(RECT &margins) const { margins = m_margins; }

void NEB_CTabStrip::setColors(COLORREF text, COLORREF background) {
  m_crText = text;
  m_crBackground = background;
  recreateBrush();
  changed(false);
}

void NEB_CTabStrip::getColors(COLORREF &text, COLORREF &background) const {
  text = m_crText;
  background = m_crBackground;
}

// -- tabs

NEB_CTabStrip::Tab *NEB_CTabStrip::tabAt(int index) const {
  // Null stands both for a number out of range and, from the line below, for the hole of a deleted
  // tab, so one test covers both in the callers.
  if (index < 0 || index >= int(m_tabs.size())) return nullptr;
  return m_tabs[size_t(index)].get();
}

int NEB_CTabStrip::insertItem(int index, const CString &text, int image, COLORREF colour) {
  return insertItemEx(index, NEB_TSIF_TEXT | NEB_TSIF_IMAGE | NEB_TSIF_COLOR, text, colour, image, 0, 0, 0, 0);
}

int NEB_CTabStrip::insertItemEx(int index, UINT mask, const CString &text, COLORREF colour, int image, int overlay,
                                UINT stateMask, UINT state, DWORD data) {
  NEB_TTabItemInfo info;
  info.mask = mask;
  info.text = text;
  info.colour = colour;
  info.image = image;
  info.overlay = overlay;
  info.stateMask = stateMask;
  info.state = state;
  info.data = data;
  return insertItemInfo(index, info);
}

// The first hole at or after the index takes the tab; without one the tab goes in at the index.
int NEB_CTabStrip::insertItemInfo(int index, const NEB_TTabItemInfo &info) {
  const int count = int(m_tabs.size());
  if (index < 0 || index > count) index = count;
  int slot = index;
  while (slot < count && m_tabs[size_t(slot)]) ++slot;
  auto tab = std::make_unique<Tab>();
  // The tab itself lives on the heap, so this reference stays valid when the pointer moves into
  // the vector.
  Tab &added = *tab;
  // Say tabs 0 and 2 exist and 1 was deleted: inserting at 0 fills 1 and returns 1, and no tab is
  // renumbered. Callers must therefore use the returned number.
  if (slot < count) {
    m_tabs[size_t(slot)] = std::move(tab);
  } else {
    slot = index;
    m_tabs.insert(m_tabs.begin() + slot, std::move(tab));
    // hitTest returns the stored number, so it has to follow the shift.
    for (int i = slot; i < int(m_tabs.size()); ++i)
      if (m_tabs[size_t(i)]) m_tabs[size_t(i)]->index = i;
    // Keeps the same tab current: with tab 1 current, an insertion at 1 makes it tab 2. A value of
    // -1 is below the slot and stays.
    if (m_nCurrent >= slot) ++m_nCurrent;
  }
  added.index = slot;
  applyInfo(added, info);
  changed(true);
  return slot;
}

BOOL NEB_CTabStrip::getItem(int index, NEB_TTabItemInfo &info) const {
  const Tab *tab = tabAt(index);
  if (!tab) return FALSE;
  // The caller picks the fields through the mask, and those not asked for keep their old contents.
  if (info.mask & NEB_TSIF_TEXT) info.text = tab->text;
  if (info.mask & NEB_TSIF_COLOR) info.colour = tab->colour;
  if (info.mask & NEB_TSIF_IMAGE) info.image = tab->image;
  if (info.mask & NEB_TSIF_OVERLAY) info.overlay = tab->overlay;
  if (info.mask & NEB_TSIF_STATE) info.state = tab->state & info.stateMask;
  if (info.mask & NEB_TSIF_DATA) info.data = tab->data;
  return TRUE;
}

BOOL NEB_CTabStrip::setItem(int index, const NEB_TTabItemInfo &info) {
  Tab *tab = tabAt(index);
  if (!tab) return FALSE;
  const bool relayout = applyInfo(*tab, info);
  // The brush is in the current tab's colour, so applyInfo must have stored the new one first.
  if (index == m_nCurrent && (info.mask & NEB_TSIF_COLOR)) recreateBrush();
  changed(relayout);
  return TRUE;
}

// Answers whether the change needs a new layout (text, mark, bold or italic).
bool NEB_CTabStrip::applyInfo(Tab &tab, const NEB_TTabItemInfo &info) {
  bool relayout = false;
  if (info.mask & NEB_TSIF_TEXT) {
    relayout = tab.text != info.text;
    tab.text = info.text;
  }
  if (info.mask & NEB_TSIF_COLOR) tab.colour = info.colour;
  if (info.mask & NEB_TSIF_IMAGE) tab.image = info.image;
  if (info.mask & NEB_TSIF_OVERLAY) tab.overlay = info.overlay >= 0 && info.overlay <= 4 ? info.overlay : 0;
  if (info.mask & NEB_TSIF_STATE) {
    // stateMask picks the bits to change: with state 5, mask 3 and new state 2, the bit worth 4 is
    // kept and the bit worth 1 gives way to 2, making 6.
    const UINT state = (tab.state & ~info.stateMask) | (info.state & info.stateMask);
    relayout = relayout || ((state ^ tab.state) & kStatesRelaidOut) != 0;
    tab.state = state;
    if (tab.state & NEB_TSIS_MARKED) clearOtherMarks(tab);
  }
  if (info.mask & NEB_TSIF_DATA) tab.data = info.data;
  return relayout;
}

void NEB_CTabStrip::clearOtherMarks(const Tab &marked) {
  for (auto &tab : m_tabs)
    if (tab && tab.get() != &marked) tab->state &= ~NEB_TSIS_MARKED;
}

BOOL NEB_CTabStrip::deleteItem(int index) {
  if (!tabAt(index)) return FALSE;
  // The slot stays as a hole until insertItemInfo fills it; erasing it would renumber the tabs
  // behind.
  m_tabs[size_t(index)].reset();
  changed(true);
  return TRUE;
}

void NEB_CTabStrip::deleteAllItems() {
  m_tabs.clear();
  changed(true);
}

// -- single fields

void NEB_CTabStrip::setItemText(int index, const CString &text) {
  // Like the other single-field setters, this names one field in the mask and leaves the rest to
  // setItem, which ignores a number without a tab.
  NEB_TTabItemInfo info;
  info.mask = NEB_TSIF_TEXT;
  info.text = text;
  setItem(index, info);
}

CString NEB_CTabStrip::getItemText(int index) const {
  const Tab *tab = tabAt(index);
  return tab ? tab->text : CString();
}

void NEB_CTabStrip::setItemColor(int index, COLORREF colour) {
  NEB_TTabItemInfo info;
  info.mask = NEB_TSIF_COLOR;
  info.colour = colour;
  setItem(index, info);
}

COLORREF NEB_CTabStrip::getItemColor(int index) const {
  const Tab *tab = tabAt(index);
  return tab ? tab->colour : NEB_TS_DEFAULTCOLOR;
}

void NEB_CTabStrip::setItemImage(int index, int image) {
  NEB_TTabItemInfo info;
  info.mask = NEB_TSIF_IMAGE;
  info.image = image;
  setItem(index, info);
}

int NEB_CTabStrip::getItemImage(int index) const {
  const Tab *tab = tabAt(index);
  return tab ? tab->image : -1;
}

void NEB_CTabStrip::setItemOverlay(int index, int overlay) {
  NEB_TTabItemInfo info;
  info.mask = NEB_TSIF_OVERLAY;
  info.overlay = overlay;
  setItem(index, info);
}

int NEB_CTabStrip::getItemOverlay(int index) const {
  const Tab *tab = tabAt(index);
  return tab ? tab->overlay : -1;
}

void NEB_CTabStrip::setItemState(int index, UINT state, UINT mask) {
  NEB_TTabItemInfo info;
  info.mask = NEB_TSIF_STATE;
  info.state = state;
  info.stateMask = mask;
  setItem(index, info);
}

UINT NEB_CTabStrip::getItemState(int index, UINT mask) const {
  const Tab *tab = tabAt(index);
  return tab ? tab->state & mask : 0;
}

void NEB_CTabStrip::setItemData(int index, DWORD data) {
  NEB_TTabItemInfo info;
  info.mask = NEB_TSIF_DATA;
  info.data = data;
  setItem(index, info);
}

DWORD NEB_CTabStrip::getItemData(int index) const {
  const Tab *tab = tabAt(index);
  return tab ? tab->data : 0;
}

// -- searches

int NEB_CTabStrip::findItemText(int after, const CString &text) const {
  // Starts behind the given number, so -1 searches from the first tab and passing the last hit
  // finds the next. Holes are skipped.
  for (int i = after + 1; i < int(m_tabs.size()); ++i)
    if (const Tab *tab = tabAt(i); tab && tab->text == text) return i;
  return -1;
}

int NEB_CTabStrip::getNextItem(int after, UINT state) const {
  // UINT(-1) accepts a tab whatever its state, even 0; for other values one matching bit is
  // enough.
  for (int i = after + 1; i < int(m_tabs.size()); ++i)
    if (const Tab *tab = tabAt(i); tab && (state == UINT(-1) || (tab->state & state) != 0)) return i;
  return -1;
}

int NEB_CTabStrip::findItemData(int after, DWORD data) const {
  for (int i = after + 1; i < int(m_tabs.size()); ++i)
    if (const Tab *tab = tabAt(i); tab && tab->data == data) return i;
  return -1;
}

int NEB_CTabStrip::hitTest(POINT point, UINT flags) const {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  if (!::PtInRect(&client, point)) return -1;
  // A point inside the window but outside the band counts as the current tab, provided the caller
  // asks with the below flag.
  if (!::PtInRect(&m_rcBand, point)) return (flags & NEB_TSHT_BELOW) ? m_nCurrent : -1;
  for (const auto &tab : m_tabs) {
    if (!tab || !::PtInRect(&tab->rcTab, point)) continue;
    if ((flags & NEB_TSHT_ONITEM) || ((flags & NEB_TSHT_ONTEXT) && ::PtInRect(&tab->rcText, point)) ||
        ((flags & NEB_TSHT_ONICON) && ::PtInRect(&tab->rcIcon, point)))
      return tab->index;
  }
  return -1;
}

RECT NEB_CTabStrip::itemRect(int index) const {
  const Tab *tab = tabAt(index);
  return tab ? tab->rcTab : RECT{};
}

// -- the current tab

int NEB_CTabStrip::setCurSel(int index) {
  // An answer of -1 covers two cases: the tab was already current, or the parent refused by
  // answering 1.
  if (index == m_nCurrent) return -1;
  const int old = m_nCurrent;
  if (notifyParent(NEB_TSN_SELCHANGING, old, index) == 1) return -1;
  // Set before recreateBrush, which takes the colour from the current tab, and before onSelChange
  // and the parent are told.
  m_nCurrent = index;
  recreateBrush();
  changed(false);
  onSelChange(old, index);
  notifyParent(NEB_TSN_SELCHANGE, old, index);
  return old;
}

void NEB_CTabStrip::onSelChange(int, int) {}

LRESULT NEB_CTabStrip::notifyParent(int code, int oldIndex, int newIndex) {
  const HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  // setCurSel takes 0 as consent, so a strip without a parent can still change tabs.
  if (!parent) return 0;
  NEB_NMTABSTRIP notice{};
  notice.hdr.hwndFrom = m_hWnd;
  notice.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(m_hWnd));
  notice.hdr.code = UINT(code);
  notice.oldIndex = oldIndex;
  notice.newIndex = newIndex;
  return ::SendMessage(parent, WM_NOTIFY, WPARAM(notice.hdr.idFrom), LPARAM(&notice));
}

BOOL NEB_CTabStrip::getDisplayRect(RECT &rect) const {
  if (!::IsWindow(m_hWnd)) return FALSE;
  ::GetClientRect(m_hWnd, &rect);
  // With a client area of 200 by 100 and the band ending at 24, the result runs from 1, 24 to 199,
  // 99.
  rect.top = m_rcBand.bottom;
  rect.left += 1;
  rect.right -= 1;
  rect.bottom -= 1;
  return TRUE;
}

COLORREF NEB_CTabStrip::backgroundColour() const {
  return m_crBackground == NEB_TS_DEFAULTCOLOR ? ::GetSysColor(COLOR_WINDOW) : m_crBackground;
}

COLORREF NEB_CTabStrip::tabColour(const Tab &tab) const {
  return tab.colour == NEB_TS_DEFAULTCOLOR ? backgroundColour() : tab.colour;
}

void NEB_CTabStrip::recreateBrush() {
  if (m_hBackground) ::DeleteObject(m_hBackground);
  const Tab *current = tabAt(m_nCurrent);
  m_hBackground = ::CreateSolidBrush(current ? tabColour(*current) : backgroundColour());
}

void NEB_CTabStrip::changed(bool relayout) {
  // Without a window there is nothing to measure or repaint; OnCreate does the layout later.
  if (!::IsWindow(m_hWnd)) return;
  if (relayout) layout();
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}
