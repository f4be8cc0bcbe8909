// NEB_CMultiCtrl: the item forest, handles, positions, sorting, field rules and expansion.
// Items are found by handle through an index; sibling lists stay linked as the tree walks
// need them.
#include "NEB_CMultiCtrl.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(NEB_CMultiCtrl, CWnd)

BEGIN_MESSAGE_MAP(NEB_CMultiCtrl, CWnd)
END_MESSAGE_MAP()

namespace {
UINT g_mcKillFocus = 0, g_mcKeystrokes = 0;

CString mcSortKey(const CString &text) {
  CString key = text;
  key.MakeUpper();
  return key;
}

bool mcLess(const _MC_ITEM *a, const _MC_ITEM *b) {
  return mcSortKey(a->text).str().compare(mcSortKey(b->text).str()) < 0;
}
} // namespace

UINT NEB_CMultiCtrl::killFocusMessage() {
  if (!g_mcKillFocus) g_mcKillFocus = RegisterWindowMessage(TEXT("_NEB_WM_MCLEKILLFOCUS"));
  return g_mcKillFocus;
}

UINT NEB_CMultiCtrl::keystrokesMessage() {
  if (!g_mcKeystrokes) g_mcKeystrokes = RegisterWindowMessage(TEXT("_NEB_WM_MCLEKEYSTROKES"));
  return g_mcKeystrokes;
}

NEB_CMultiCtrl::NEB_CMultiCtrl() {
  killFocusMessage();
  keystrokesMessage();
  std::fill(m_colors, m_colors + NEB_MCC_COUNT, COLORREF(0xFF000000));
  ::GetObject(GetStockObject(SYSTEM_FONT), sizeof m_baseFont, &m_baseFont);
  m_imageLists.resize(1, nullptr);
  m_arrow = ::LoadCursor(nullptr, IDC_ARROW);
  m_hand = ::LoadCursor(nullptr, IDC_HAND);
}

NEB_CMultiCtrl::~NEB_CMultiCtrl() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  m_first = nullptr;
  m_index.clear();
  clearFonts();
  if (m_bandBrush) DeleteObject(m_bandBrush);
}

BOOL NEB_CMultiCtrl::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  const bool dbl = style & NEB_MCS_DBLCLKS;
  const TCHAR *name = dbl ? TEXT("NEB_CMultiCtrl_DblClk") : TEXT("NEB_CMultiCtrl");
  WNDCLASS wc{};
  wc.style = CS_PARENTDC | (dbl ? CS_DBLCLKS : 0);
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = name;
  if (!AfxRegisterClass(&wc)) return FALSE;
  return CreateEx(exStyle, name, TEXT(""), style | WS_HSCROLL | WS_VSCROLL, rect, parent, id);
}

// ---- lookups and walks

_MC_ITEM *NEB_CMultiCtrl::find(int handle) const {
  if (handle == NEB_MCI_FIRSTITEM) return m_first;
  if (handle == NEB_MCI_LASTITEM) return lastPreorder();
  auto it = m_index.find(handle);
  return it == m_index.end() ? nullptr : it->second.get();
}

_MC_ITEM *NEB_CMultiCtrl::lastPreorder() const {
  _MC_ITEM *item = m_first;
  while (item && item->next) item = item->next;
  while (item && item->firstChild) {
    item = item->firstChild;
    while (item->next) item = item->next;
  }
  return item;
}

_MC_ITEM *NEB_CMultiCtrl::nextPreorder(const _MC_ITEM *item) const {
  if (item->firstChild) return item->firstChild;
  for (const _MC_ITEM *up = item; up; up = up->parent)
    if (up->next) return up->next;
  return nullptr;
}

_MC_ITEM *NEB_CMultiCtrl::prevPreorder(const _MC_ITEM *item) const {
  if (!item->previous) return item->parent;
  _MC_ITEM *p = item->previous;
  while (p->firstChild) {
    p = p->firstChild;
    while (p->next) p = p->next;
  }
  return p;
}

int NEB_CMultiCtrl::getNextItem(int relation, int handle) const {
  const _MC_ITEM *item = relation == 4 || relation == 5 ? nullptr : find(handle);
  const _MC_ITEM *out = nullptr;
  switch (relation) {
  case 0: out = item ? item->next : nullptr; break;
  case 1: out = item ? item->previous : nullptr; break;
  case 2: out = item ? item->firstChild : nullptr; break;
  case 3: out = item ? item->parent : nullptr; break;
  case 4: out = m_first; break;
  case 5: out = lastPreorder(); break;
  case 6: out = item ? nextPreorder(item) : nullptr; break;
  case 7: out = item ? prevPreorder(item) : nullptr; break;
  default: break;
  }
  return out ? out->handle : 0;
}

int NEB_CMultiCtrl::getNextWithState(int handle, UINT bits) const {
  const _MC_ITEM *item = handle ? find(handle) : nullptr;
  if (handle && !item) return 0;
  for (const _MC_ITEM *i = item ? nextPreorder(item) : m_first; i; i = nextPreorder(i))
    if ((i->state & bits) == bits) return i->handle;
  return 0;
}

int NEB_CMultiCtrl::findItemData(int handle, UINT value) const {
  const _MC_ITEM *item = handle ? find(handle) : nullptr;
  if (handle && !item) return 0;
  for (const _MC_ITEM *i = item ? nextPreorder(item) : m_first; i; i = nextPreorder(i))
    if (i->data == value) return i->handle;
  return 0;
}

int NEB_CMultiCtrl::findItemText(int handle, LPCTSTR text) const {
  const _MC_ITEM *item = handle ? find(handle) : nullptr;
  if (handle && !item) return 0;
  for (const _MC_ITEM *i = item ? nextPreorder(item) : m_first; i; i = nextPreorder(i))
    if (i->keyText == text) return i->handle;
  return 0;
}

UINT NEB_CMultiCtrl::getItemData(int handle) const {
  const _MC_ITEM *item = find(handle);
  return item ? item->data : 0;
}

UINT NEB_CMultiCtrl::getItemExtraData(int handle) const {
  const _MC_ITEM *item = find(handle);
  return item ? item->extraData : 0;
}

int NEB_CMultiCtrl::getSelectedCount() const {
  int n = 0;
  for (const auto &e : m_index) n += (e.second->state & NEB_MCIS_SELECTED) != 0;
  return n;
}

void NEB_CMultiCtrl::getSelectedItems(CUIntArray &out) const {
  out.RemoveAll();
  for (const _MC_ITEM *i = m_first; i; i = nextPreorder(i))
    if (i->state & NEB_MCIS_SELECTED) out.Add(UINT(i->handle));
}

int NEB_CMultiCtrl::getFocusItem() const {
  for (const auto &e : m_index)
    if (e.second->state & NEB_MCIS_FOCUSED) return e.first;
  return 0;
}

bool NEB_CMultiCtrl::inSubtree(const _MC_ITEM *item, const _MC_ITEM *root) const {
  for (; item; item = item->parent)
    if (item == root) return true;
  return false;
}

bool NEB_CMultiCtrl::hasVisibleChild(const _MC_ITEM *item) const {
  for (const _MC_ITEM *c = item->firstChild; c; c = c->next)
    if (!(c->state & NEB_MCIS_HIDDEN)) return true;
  return false;
}

// ---- positions

bool NEB_CMultiCtrl::resolvePosition(int parent, int after, _MC_ITEM *&parentItem, _MC_ITEM *&afterItem,
                                     int &marker) const {
  parentItem = nullptr;
  afterItem = nullptr;
  marker = 0;
  if (parent != NEB_MCI_ROOT) {
    auto it = m_index.find(parent);
    if (it == m_index.end()) return false;
    parentItem = it->second.get();
  }
  if (after == NEB_MCI_FIRST || after == NEB_MCI_LAST) {
    marker = after;
    return true;
  }
  auto it = m_index.find(after);
  if (it == m_index.end()) return false;
  afterItem = it->second.get();
  return afterItem->parent == parentItem; // a top-level parent needs a top-level sibling
}

void NEB_CMultiCtrl::link(_MC_ITEM *item, _MC_ITEM *parent, _MC_ITEM *after, int marker) {
  item->parent = parent;
  _MC_ITEM *&head = parent ? parent->firstChild : m_first;
  if (!after && marker == NEB_MCI_LAST && head) {
    after = head;
    while (after->next) after = after->next;
  }
  if (after) {
    item->previous = after;
    item->next = after->next;
    if (after->next) after->next->previous = item;
    after->next = item;
  } else {
    item->previous = nullptr;
    item->next = head;
    if (head) head->previous = item;
    head = item;
  }
}

void NEB_CMultiCtrl::unlink(_MC_ITEM *item) {
  _MC_ITEM *&head = item->parent ? item->parent->firstChild : m_first;
  if (item->previous) item->previous->next = item->next;
  else head = item->next;
  if (item->next) item->next->previous = item->previous;
  item->next = item->previous = nullptr;
}

bool NEB_CMultiCtrl::sortedSiblings(const _MC_ITEM *parent) const {
  return parent ? (parent->state & NEB_MCIS_SORTCHILDREN) != 0 : (m_hWnd && (GetStyle() & NEB_MCS_SORTTOP));
}

// Moves the item to where the forward and backward bubble passes would leave it: an item
// moving up stops after its equals, one moving down before them. True when it moved.
bool NEB_CMultiCtrl::placeSorted(_MC_ITEM *item) {
  if (!sortedSiblings(item->parent)) return false;
  std::vector<_MC_ITEM *> list;
  for (_MC_ITEM *s = item->parent ? item->parent->firstChild : m_first; s; s = s->next) list.push_back(s);
  const auto pos = size_t(std::find(list.begin(), list.end(), item) - list.begin());
  list.erase(list.begin() + long(pos));
  auto at = list.begin() + long(pos);
  if (pos > 0 && mcLess(item, *(at - 1))) at = std::upper_bound(list.begin(), at, item, mcLess);
  else if (at != list.end() && mcLess(*at, item)) at = std::lower_bound(at, list.end(), item, mcLess);
  else return false;
  _MC_ITEM *after = at == list.begin() ? nullptr : *(at - 1);
  _MC_ITEM *parent = item->parent;
  unlink(item);
  link(item, parent, after, 0);
  return true;
}

bool NEB_CMultiCtrl::sortChildren(_MC_ITEM *parent) {
  std::vector<_MC_ITEM *> list;
  for (_MC_ITEM *s = parent ? parent->firstChild : m_first; s; s = s->next) list.push_back(s);
  std::vector<_MC_ITEM *> sorted = list;
  std::stable_sort(sorted.begin(), sorted.end(), mcLess);
  if (sorted == list) return false;
  _MC_ITEM *&head = parent ? parent->firstChild : m_first;
  head = nullptr;
  _MC_ITEM *prev = nullptr;
  for (_MC_ITEM *s : sorted) {
    s->previous = prev;
    s->next = nullptr;
    if (prev) prev->next = s;
    else head = s;
    prev = s;
  }
  return true;
}

// ---- items

int NEB_CMultiCtrl::insertItem(const NEB_MCItemInfo &info, int parent, int after) {
  _MC_ITEM *parentItem, *afterItem;
  int marker;
  if (!resolvePosition(parent, after, parentItem, afterItem, marker)) return 0;
  auto owned = std::make_unique<_MC_ITEM>();
  _MC_ITEM *item = owned.get();
  item->handle = m_nextHandle++;
  m_index[item->handle] = std::move(owned);
  link(item, parentItem, afterItem, marker);
  const int handle = item->handle;
  // a new text sorts the item in (through the text rule); an empty text leaves it where it was put
  applyInfo(item, info);
  // The layout follows at once (the caller may ask where the row is); the repaint waits for the
  // window's next paint, so a burst of insertions, such as a network's peers arriving, is drawn
  // once. Under the update lock the unlock lays out and repaints as before.
  recalcLayout();
  return handle;
}

BOOL NEB_CMultiCtrl::setItem(int handle, const NEB_MCItemInfo &info) {
  _MC_ITEM *item = find(handle);
  if (!item || handle < 6) return FALSE;
  if (applyInfo(item, info)) recalcLayout();
  update(false);
  return TRUE;
}

BOOL NEB_CMultiCtrl::getItem(int handle, NEB_MCItemInfo &info) const {
  const _MC_ITEM *item = find(handle);
  if (!item) return FALSE;
  const UINT m = info.mask;
  if (m & NEB_MCIF_TEXT) info.text = item->text;
  if (m & NEB_MCIF_COLOR) info.color = item->color;
  if (m & NEB_MCIF_FONTSIZE) info.fontSize = item->fontSize;
  if (m & NEB_MCIF_IMAGE) info.image = item->image, info.selectedImage = item->selectedImage;
  if (m & NEB_MCIF_OVERLAY) info.overlay = item->overlay;
  if (m & NEB_MCIF_EXTRAIMAGE) info.extraImage = item->extraImage;
  if (m & NEB_MCIF_IMAGELIST) info.imageList = item->imageList;
  if (m & NEB_MCIF_STATEIMAGE) info.stateImage = item->stateImage;
  if (m & NEB_MCIF_STATE) info.state = item->state & info.stateMask;
  if (m & NEB_MCIF_KEYTEXT) info.keyText = item->keyText;
  if (m & NEB_MCIF_DATA) info.data = item->data;
  if (m & NEB_MCIF_EXTRADATA) info.extraData = item->extraData;
  return TRUE;
}

// Applies a record in the fixed field order; true when the layout has to follow.
bool NEB_CMultiCtrl::applyInfo(_MC_ITEM *item, const NEB_MCItemInfo &info) {
  bool relayout = false;
  const UINT m = info.mask;
  const int handle = item->handle;
  auto store = [&](auto &field, const auto &value, bool layout) {
    if (field != value) {
      field = value;
      relayout |= layout;
    }
  };
  if (m & NEB_MCIF_TEXT)
    if (item->text != info.text) {
      item->text = info.text;
      relayout = true;
      relayout |= placeSorted(item);
    }
  if (m & NEB_MCIF_COLOR) item->color = info.color;
  if (m & NEB_MCIF_FONTSIZE) store(item->fontSize, info.fontSize, true);
  if (m & NEB_MCIF_IMAGE) store(item->image, info.image, true);
  if (m & NEB_MCIF_SELECTEDIMAGE) store(item->selectedImage, info.selectedImage, true);
  if (m & NEB_MCIF_OVERLAY) item->overlay = info.overlay;
  if (m & NEB_MCIF_EXTRAIMAGE) item->extraImage = info.extraImage;
  if (m & NEB_MCIF_IMAGELIST) store(item->imageList, info.imageList, true);
  if (m & NEB_MCIF_STATEIMAGE) store(item->stateImage, info.stateImage, true);
  if (m & NEB_MCIF_STATE) {
    const UINT mask = info.stateMask, want = info.state;
    auto bit = [&](UINT b, bool layout) {
      if (!(mask & b) || ((item->state ^ want) & b) == 0) return false;
      item->state ^= b;
      relayout |= layout;
      return true;
    };
    bit(NEB_MCIS_HIDDEN, true);
    if ((mask & NEB_MCIS_EXCLUSIVE) && (want & NEB_MCIS_EXCLUSIVE) && !(item->state & NEB_MCIS_EXCLUSIVE) &&
        getSelectedCount() > 1 && (item->state & NEB_MCIS_SELECTED) && !(mask & want & NEB_MCIS_SELECTED)) {
      select(item, false, true, 0);
      if (!(item = find(handle))) return relayout;
    }
    bit(NEB_MCIS_EXCLUSIVE, false);
    bit(NEB_MCIS_UNSELECTABLE, false);
    if ((mask & NEB_MCIS_SELECTED) && ((item->state ^ want) & NEB_MCIS_SELECTED)) {
      select(item, (want & NEB_MCIS_SELECTED) != 0, true, 0);
      if (!(item = find(handle))) return relayout;
    }
    if ((mask & NEB_MCIS_FOCUSED) && ((item->state ^ want) & NEB_MCIS_FOCUSED)) {
      setFocusItem(item, (want & NEB_MCIS_FOCUSED) != 0);
      if (!(item = find(handle))) return relayout;
    }
    if (bit(NEB_MCIS_DROPHILITED, false)) invalidateRow(item);
    bit(NEB_MCIS_LINK, true);
    if (bit(NEB_MCIS_SORTCHILDREN, false) && (item->state & NEB_MCIS_SORTCHILDREN)) relayout |= sortChildren(item);
    for (UINT b : {NEB_MCIS_BOLD, NEB_MCIS_ITALIC, NEB_MCIS_UNDERLINE, NEB_MCIS_STRIKEOUT}) bit(b, true);
  }
  if (m & NEB_MCIF_KEYTEXT) item->keyText = info.keyText;
  if (m & NEB_MCIF_DATA) item->data = info.data;
  if (m & NEB_MCIF_EXTRADATA) item->extraData = info.extraData;
  return relayout;
}

BOOL NEB_CMultiCtrl::moveItem(int handle, int newParent, int after) {
  _MC_ITEM *item = find(handle);
  if (!item || handle < 6) return FALSE;
  _MC_ITEM *parentItem, *afterItem;
  int marker;
  if (!resolvePosition(newParent, after, parentItem, afterItem, marker)) return FALSE;
  if (inSubtree(parentItem, item) || afterItem == item) return FALSE;
  unlink(item);
  link(item, parentItem, afterItem, marker);
  placeSorted(item);
  recalcLayout();
  update(false);
  return TRUE;
}

void NEB_CMultiCtrl::freeSubtree(_MC_ITEM *item) {
  for (_MC_ITEM *c = item->firstChild; c;) {
    _MC_ITEM *next = c->next;
    freeSubtree(c);
    c = next;
  }
  if (m_animItem == item) m_animItem = nullptr;
  if (m_pressItem == item->handle) resetPress();
  if (m_hoverItem == item->handle) m_hoverItem = 0;
  m_index.erase(item->handle);
}

BOOL NEB_CMultiCtrl::deleteItem(int handle) {
  _MC_ITEM *item = find(handle);
  if (!item || handle < 6) return FALSE;
  if (m_editItem >= 0 && inSubtree(find(m_editItem), item)) closeEditor();
  if (!(item = find(handle))) return TRUE;
  const bool wasVisible = item->visible && !(item->state & NEB_MCIS_HIDDEN);
  unlink(item);
  freeSubtree(item);
  if (wasVisible) {
    recalcLayout();
    update(false);
  }
  return TRUE;
}

BOOL NEB_CMultiCtrl::deleteAllItems() {
  closeEditor();
  resetPress();
  m_hoverItem = 0;
  m_animItem = nullptr;
  m_first = nullptr;
  m_index.clear();
  recalcLayout();
  update(false);
  return TRUE;
}

void NEB_CMultiCtrl::clearSelection() {
  std::vector<int> selected;
  for (const _MC_ITEM *i = m_first; i; i = nextPreorder(i))
    if (i->state & NEB_MCIS_SELECTED) selected.push_back(i->handle);
  for (int h : selected)
    if (_MC_ITEM *i = find(h)) select(i, false, true, 0);
  update(false);
}

void NEB_CMultiCtrl::clearDropHighlight() {
  for (auto &e : m_index)
    if (e.second->state & NEB_MCIS_DROPHILITED) {
      e.second->state &= ~NEB_MCIS_DROPHILITED;
      invalidateRow(e.second.get());
    }
  update(false);
}

// ---- expansion

int NEB_CMultiCtrl::changeExpansion(_MC_ITEM *item, int code) {
  if (!item || !hasVisibleChild(item)) return 0;
  if (code == 2) code = item->expanded ? 1 : 0;
  const int handle = item->handle;
  NEB_NMMCEXPAND q{{}, handle, code == 0 ? 1 : 0};
  if (notify(NEB_MCN_ITEMEXPANDING, &q.hdr, NEB_MCNF_EXPANSION) == 1) return 0;
  if (!(item = find(handle))) return 0;
  if (item->expanded == (code == 0)) return 1;
  item->expanded = code == 0;
  NEB_NMMCEXPAND e{{}, handle, item->expanded ? 1 : 0};
  notify(NEB_MCN_ITEMEXPANDED, &e.hdr, NEB_MCNF_EXPANSION);
  if (!(item = find(handle))) return 1;
  if (m_hWnd && (GetStyle() & NEB_MCS_TRIANGLES)) startAnimation(item);
  invalidateRow(item);
  return 1;
}

int NEB_CMultiCtrl::expand(int handle, int code) {
  const int result = changeExpansion(find(handle), code);
  recalcLayout();
  update(false);
  return result;
}

// ---- settings

void NEB_CMultiCtrl::setColorScheme(const COLORREF *colors) {
  std::copy(colors, colors + NEB_MCC_COUNT, m_colors);
  update(true);
}

void NEB_CMultiCtrl::getColorScheme(COLORREF *colors) const { std::copy(m_colors, m_colors + NEB_MCC_COUNT, colors); }

CImageList *NEB_CMultiCtrl::setImageList(CImageList *list, int index) {
  if (index < 0) return nullptr;
  CImageList *old = index < int(m_imageLists.size()) ? m_imageLists[size_t(index)] : nullptr;
  if (index >= int(m_imageLists.size())) m_imageLists.resize(size_t(index) + 1, nullptr);
  m_imageLists[size_t(index)] = list;
  recalcLayout();
  update(true);
  return old;
}

int NEB_CMultiCtrl::setStateImageList(CImageList *list) {
  m_stateImageList = list;
  recalcLayout();
  update(true);
  return 0;
}

SIZE NEB_CMultiCtrl::setItemSpacing(SIZE spacing) {
  const SIZE old = m_spacing;
  m_spacing = spacing;
  recalcLayout();
  update(false);
  return old;
}

void NEB_CMultiCtrl::setDelays(int hoverDelay, int tipDuration) {
  if (hoverDelay > 500) m_hoverDelay = hoverDelay;
  if (tipDuration > 500) m_tipDuration = tipDuration;
}

void NEB_CMultiCtrl::setNotifyFlags(UINT flags) {
  m_notify = flags;
  if (!(flags & NEB_MCNF_HOVER)) cancelHover();
}

void NEB_CMultiCtrl::lockUpdate(BOOL lock) {
  const int value = lock ? 1 : 0;
  if (value == m_locked) return;
  m_locked = value;
  if (value) return;
  const bool layout = m_layoutPending, repaint = m_repaintPending;
  m_layoutPending = m_repaintPending = 0;
  if (layout) recalcLayout();
  if (repaint || layout) update(true);
}

CBitmap *NEB_CMultiCtrl::setBackgroundBand(CBitmap *band) {
  CBitmap *old = m_band;
  if (m_bandBrush) DeleteObject(m_bandBrush);
  m_bandBrush = nullptr;
  m_band = band;
  m_bandWidth = 0;
  BITMAP bm{};
  if (band && band->GetSafeHandle() && band->GetObject(sizeof bm, &bm)) {
    m_bandWidth = bm.bmWidth;
    m_bandBrush = CreatePatternBrush(HBITMAP(band->GetSafeHandle()));
  }
  recalcLayout();
  update(true);
  return old;
}

HBRUSH NEB_CMultiCtrl::setBackgroundBrush(HBRUSH brush) {
  HBRUSH old = m_backBrush;
  m_backBrush = brush;
  update(true);
  return old;
}

void NEB_CMultiCtrl::setBackgroundAnchor(HWND window, POINT point) {
  m_anchorWindow = window;
  m_anchorPoint = point;
  update(true);
}

int NEB_CMultiCtrl::setDragThreshold(int pixels) {
  const int old = m_dragThreshold;
  m_dragThreshold = pixels;
  return old;
}

// ---- notifications

LRESULT NEB_CMultiCtrl::notify(UINT code, NMHDR *hdr, UINT flag) {
  if (flag && !(m_notify & flag)) return 0;
  if (!m_hWnd) return 0;
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return 0;
  hdr->hwndFrom = m_hWnd;
  hdr->idFrom = UINT_PTR(::GetDlgCtrlID(m_hWnd));
  hdr->code = code;
  return ::SendMessage(parent, WM_NOTIFY, WPARAM(hdr->idFrom), reinterpret_cast<LPARAM>(hdr));
}
