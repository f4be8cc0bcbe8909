// NEB_CListCtrl: the item table, the display order, field rules and window set-up.
#include "NEB_CListCtrl.h"

#include <algorithm>

// Keeps the items in a sparse table, m_items, whose slot number is the item's public index, and a
// second list of raw pointers, m_display, that holds the order on screen without the hidden items.
// Setters look an item up by index, change it through setItemFields, then re-place it, lay it out
// and redraw it as needed. Notifications go to the parent by a synchronous SendMessage, so its
// handler may delete items in the middle of a call; code that goes on afterwards must look the
// item up again by index. Items may be added before the window exists, and sorting then waits for
// WM_CREATE.
IMPLEMENT_DYNAMIC(NEB_CListCtrl, CWnd)

BEGIN_MESSAGE_MAP(NEB_CListCtrl, CWnd)
  ON_MESSAGE(WM_CREATE, &NEB_CListCtrl::OnCreateMsg)
  ON_MESSAGE(WM_DESTROY, &NEB_CListCtrl::OnDestroyMsg)
  ON_MESSAGE(WM_SIZE, &NEB_CListCtrl::OnSizeMsg)
  ON_MESSAGE(WM_MOVE, &NEB_CListCtrl::OnMoveMsg)
  ON_MESSAGE(WM_PAINT, &NEB_CListCtrl::OnPaintMsg)
  ON_MESSAGE(WM_SETFOCUS, &NEB_CListCtrl::OnSetFocusMsg)
  ON_MESSAGE(WM_KILLFOCUS, &NEB_CListCtrl::OnKillFocusMsg)
  ON_MESSAGE(WM_ENABLE, &NEB_CListCtrl::OnEnableMsg)
  ON_MESSAGE(WM_KEYDOWN, &NEB_CListCtrl::OnKeyDownMsg)
  ON_MESSAGE(WM_KEYUP, &NEB_CListCtrl::OnKeyUpMsg)
  ON_MESSAGE(WM_LBUTTONDOWN, &NEB_CListCtrl::OnLButtonDownMsg)
  ON_MESSAGE(WM_LBUTTONUP, &NEB_CListCtrl::OnLButtonUpMsg)
  ON_MESSAGE(WM_LBUTTONDBLCLK, &NEB_CListCtrl::OnLButtonDblClkMsg)
  ON_MESSAGE(WM_MOUSEMOVE, &NEB_CListCtrl::OnMouseMoveMsg)
  ON_MESSAGE(WM_TIMER, &NEB_CListCtrl::OnTimerMsg)
  ON_MESSAGE(WM_HSCROLL, &NEB_CListCtrl::OnHScrollMsg)
  ON_MESSAGE(WM_VSCROLL, &NEB_CListCtrl::OnVScrollMsg)
  ON_MESSAGE(WM_GETDLGCODE, &NEB_CListCtrl::OnGetDlgCodeMsg)
#ifndef MARVANE_HANDHELD
  ON_MESSAGE(WM_RBUTTONDOWN, &NEB_CListCtrl::OnRButtonDownMsg)
  ON_MESSAGE(WM_RBUTTONUP, &NEB_CListCtrl::OnRButtonUpMsg)
  ON_MESSAGE(WM_RBUTTONDBLCLK, &NEB_CListCtrl::OnRButtonDblClkMsg)
  ON_MESSAGE(WM_MBUTTONDOWN, &NEB_CListCtrl::OnMButtonDownMsg)
  ON_MESSAGE(WM_MOUSEWHEEL, &NEB_CListCtrl::OnMouseWheelMsg)
  ON_MESSAGE(WM_NCCALCSIZE, &NEB_CListCtrl::OnNcMsg)
  ON_MESSAGE(WM_NCPAINT, &NEB_CListCtrl::OnNcMsg)
#else
  ON_MESSAGE(WM_ERASEBKGND, &NEB_CListCtrl::OnEraseBkgndMsg)
#endif
END_MESSAGE_MAP()

namespace {
// Zero means not yet registered; one id serves all lists in the process.
UINT g_lcKillFocusMessage = 0;
} // namespace

// Windows gives the same id for the same string for the whole session, so the editor and the list
// can both ask here and agree. A failed registration leaves 0 and is tried again on the next call.
UINT NEB_CListCtrl::killFocusMessage() {
  if (!g_lcKillFocusMessage) g_lcKillFocusMessage = RegisterWindowMessage(TEXT("_NEB_WM_LEKILLFOCUS"));
  return g_lcKillFocusMessage;
}

// The marker colour in each entry makes getColors fall back to the system colours until
// setColorScheme puts a real colour there.
NEB_CListCtrl::NEB_CListCtrl() {
  std::fill(m_colors, m_colors + NEB_LCC_COUNT, COLORREF(NEB_LC_DEFAULTCOLOR));
  killFocusMessage();
}

// The window must go here, while the object is still a NEB_CListCtrl, so that WM_DESTROY reaches
// OnDestroyMsg. m_display only borrows the pointers that m_items owns, so it is emptied first.
NEB_CListCtrl::~NEB_CListCtrl() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  m_display.clear();
  m_items.clear();
  freeFonts();
}

// Windows sends WM_LBUTTONDBLCLK only to classes with CS_DBLCLKS; without NEB_LCS_DBLCLKS the
// second press of a double click arrives as another WM_LBUTTONDOWN.
BOOL NEB_CListCtrl::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  LPCTSTR cls = AfxRegisterWndClass((style & NEB_LCS_DBLCLKS) ? CS_DBLCLKS : 0, nullptr, nullptr, nullptr);
  return CreateEx(exStyle, cls, nullptr, style, rect, parent, id);
}

// Returning -1 makes the window creation fail. Items inserted earlier sit in the display list in
// arrival order, since placeInDisplay does not sort without a window, so sorting and layout catch
// up here.
LRESULT NEB_CListCtrl::OnCreateMsg(WPARAM, LPARAM) {
  if (Default() == -1) return -1;
  m_cursor = ::LoadCursor(nullptr, IDC_ARROW);
  buildFonts(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  m_theme.openThemeData(m_hWnd, TEXT("LISTVIEW"));
  // No item has index -1, so this deselects them all.
  if (style() & NEB_LCS_NOSELECT) deselectAllExcept(-1);
  m_hScroll = m_vScroll = 0;
  m_toggleMode = 0;
  sortDisplay();
  recalcLayout();
  repaintAll();
  return 0;
}

// Releases what belongs to the window: timers and press state, the editor, fonts, the cell bitmap,
// scroll positions and the theme. The items stay in m_items and m_display, so a window created
// again can show them.
LRESULT NEB_CListCtrl::OnDestroyMsg(WPARAM, LPARAM) {
  LRESULT r = Default();
  endHover();
  resetPress();
  closeEditor(true);
  freeFonts();
  m_itemBitmap.DeleteObject();
  m_hScroll = m_vScroll = 0;
  m_hBarShown = m_vBarShown = 0;
  m_focusRect = RECT{};
  m_theme.closeThemeData();
  return r;
}

LRESULT NEB_CListCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The four fonts are built from a copy of the description, so the sender keeps its own font
  // handle. A null handle keeps the present fonts.
  if (message == WM_SETFONT && wParam) {
    buildFonts(reinterpret_cast<HFONT>(wParam));
    recalcLayout();
    repaintAll();
  } else if (message == killFocusMessage()) {
    // a notice posted by an editor closed meanwhile must not commit the next one
    if (m_edit.m_hWnd && ::GetFocus() != m_edit.m_hWnd) commitLabelEdit();
  } else if (message == WM_THEMECHANGED) {
    m_theme.refresh();
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

LRESULT NEB_CListCtrl::OnGetDlgCodeMsg(WPARAM, LPARAM) {
  // These are DLGC bits: 0x81 is DLGC_WANTCHARS with DLGC_WANTARROWS, so a dialog leaves arrows
  // and characters to the list; 0x91 adds DLGC_DEFPUSHBUTTON.
  return Default() | ((style() & NEB_LCS_DEFBUTTON) ? 0x91 : 0x81);
}

// Derives the regular, bold, italic and bold italic fonts in the order fontFor expects.
void NEB_CListCtrl::buildFonts(HFONT base) {
  LOGFONT lf{};
  // The description is read before the old fonts are freed: a null or unreadable handle leaves the
  // list with the fonts it had.
  if (!base || !::GetObject(base, sizeof lf, &lf)) return;
  freeFonts();
  m_fonts[0].CreateFontIndirect(&lf);
  LOGFONT v = lf;
  v.lfWeight = FW_BOLD;
  v.lfItalic = FALSE;
  m_fonts[1].CreateFontIndirect(&v);
  v = lf;
  v.lfItalic = TRUE;
  m_fonts[2].CreateFontIndirect(&v);
  // v is still italic from the step before, so adding the weight gives bold italic.
  v.lfWeight = FW_BOLD;
  m_fonts[3].CreateFontIndirect(&v);
}

void NEB_CListCtrl::freeFonts() {
  for (CFont &f : m_fonts) f.DeleteObject();
}

// For example, state 0x0C has both bits (0x04 and 0x08) and gives font 3, 0x08 alone gives 2, and
// 0x01, a selected plain item, gives 0.
CFont *NEB_CListCtrl::fontFor(UINT state) {
  const bool bold = state & NEB_LCIS_BOLD, italic = state & NEB_LCIS_ITALIC;
  return &m_fonts[bold && italic ? 3 : italic ? 2 : bold ? 1 : 0];
}

// ---- notifications

LRESULT NEB_CListCtrl::notify(UINT code, NMHDR *hdr, size_t) {
  // Fills in the common header and waits for the parent's answer. Without a window or a parent it
  // returns 0, so changes made before creation go unreported. The parent's handler has finished
  // when this returns, and any item pointer the caller holds may be stale by then.
  if (!m_hWnd) return 0;
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return 0;
  hdr->hwndFrom = m_hWnd;
  hdr->idFrom = UINT_PTR(::GetDlgCtrlID(m_hWnd));
  hdr->code = code;
  return ::SendMessage(parent, WM_NOTIFY, WPARAM(hdr->idFrom), reinterpret_cast<LPARAM>(hdr));
}

LRESULT NEB_CListCtrl::notifyPlain(UINT code) {
  NMHDR hdr{};
  return notify(code, &hdr, sizeof hdr);
}

void NEB_CListCtrl::sendSelChanged(_LC_ITEM *item, int selected, int moreToFollow) {
  if (!m_notifySel) return;
  // The record carries the index, not the pointer, and the item is not touched after the send,
  // when it may be gone.
  NEB_NMLCSELCHANGED n{{}, item->index, selected, moreToFollow};
  notify(NEB_LCN_SELCHANGED, &n.hdr, sizeof n);
}

void NEB_CListCtrl::sendFocusChanged(_LC_ITEM *item, int focused) {
  if (!m_notifyFocus) return;
  NEB_NMLCFOCUS n{{}, item->index, focused};
  notify(NEB_LCN_FOCUSCHANGED, &n.hdr, sizeof n);
}

// ---- colours and image lists

void NEB_CListCtrl::getColorScheme(COLORREF *colors) const { std::copy(m_colors, m_colors + NEB_LCC_COUNT, colors); }

// The array must hold NEB_LCC_COUNT entries; an entry left at NEB_LC_DEFAULTCOLOR follows the
// system colour.
void NEB_CListCtrl::setColorScheme(const COLORREF *colors) {
  std::copy(colors, colors + NEB_LCC_COUNT, m_colors);
  repaintAll();
}

// Turns the stored set into real colours. System colours are asked for on each call, so a change
// in Windows shows at the next call. The marker 0xFF000000 cannot clash with a colour made by RGB,
// whose top byte is 0.
void NEB_CListCtrl::getColors(COLORREF *out) const {
  // The order must match the NEB_LCC_ entries, from text at 0 to disabled background at 6.
  static const int defaults[NEB_LCC_COUNT] = {COLOR_WINDOWTEXT, COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT, COLOR_GRAYTEXT,
                                              COLOR_HIGHLIGHT,  COLOR_WINDOW,        COLOR_BTNFACE};
  for (int i = 0; i < NEB_LCC_COUNT; ++i)
    out[i] = m_colors[i] == NEB_LC_DEFAULTCOLOR ? GetSysColor(defaults[i]) : m_colors[i];
  // Done after the defaults are resolved, so the copied entry is already a real colour; m_colors
  // itself keeps both.
  if (m_hWnd && (style() & WS_DISABLED)) out[NEB_LCC_BACK] = out[NEB_LCC_DISABLEDBACK];
}

// Only the pointer is kept, so the image list must outlive its use here; the former one goes back
// to the caller.
CImageList *NEB_CListCtrl::setImageList(CImageList *list) {
  CImageList *old = m_imageList;
  m_imageList = list;
  recalcLayout();
  repaintAll();
  return old;
}

CImageList *NEB_CListCtrl::setStateImageList(CImageList *list) {
  CImageList *old = m_stateImageList;
  m_stateImageList = list;
  recalcLayout();
  repaintAll();
  return old;
}

// ---- handheld drawing set-up

CBitmap *NEB_CListCtrl::setBackgroundBand(CBitmap *band) {
  CBitmap *old = m_band;
  // The old brush goes first, because a CBrush that still holds a handle cannot take a new one. A
  // null band or one without a bitmap ends with width 0 and no brush.
  m_bandBrush.DeleteObject();
  m_band = band;
  m_bandWidth = 0;
  BITMAP bm{};
  if (band && band->GetSafeHandle() && band->GetObject(sizeof bm, &bm)) {
    m_bandWidth = bm.bmWidth;
    m_bandBrush.CreatePatternBrush(band);
  }
  recalcLayout();
  redraw(TRUE);
  return old;
}

int NEB_CListCtrl::setTextColumnWidth(int width) {
  const int old = m_fixedTextWidth;
  if (width == old) return old;
  m_fixedTextWidth = width;
  recalcLayout();
  redraw(TRUE);
  return old;
}

void NEB_CListCtrl::setFitTextToWidth(BOOL fit) {
  if (fit == m_fitTextToWidth) return;
  m_fitTextToWidth = fit;
  recalcLayout();
  redraw(TRUE);
}

// A negative margin is ignored. The answer is the old margin either way, so it does not tell
// whether the new one was taken.
int NEB_CListCtrl::setMargin(int margin) {
  const int old = m_margin;
  if (margin < 0 || margin == old) return old;
  m_margin = margin;
  recalcLayout();
  redraw(TRUE);
  return old;
}

void NEB_CListCtrl::setEmptyText(LPCTSTR text) {
  m_emptyText = text ? text : TEXT("");
  // The text stands in for missing items, so a list that shows any needs no repaint.
  if (m_display.empty()) redraw(TRUE);
}

void NEB_CListCtrl::setBackgroundBrush(CBitmap *pattern, HWND alignWindow, POINT alignPoint) {
  m_backBrush.DeleteObject();
  if (pattern && pattern->GetSafeHandle()) m_backBrush.CreatePatternBrush(pattern);
  m_alignWindow = alignWindow;
  m_alignPoint = alignPoint;
  redraw(TRUE);
}

void NEB_CListCtrl::setIconSize(int cx, int cy) {
  // Each side is limited on its own: (-1, 20) is stored as (0, 20).
  m_iconCx = cx > 0 ? cx : 0;
  m_iconCy = cy > 0 ? cy : 0;
  recalcLayout();
  redraw(TRUE);
}

// ---- the item table and the display order

_LC_ITEM *NEB_CListCtrl::itemAt(int index) const {
  // An index out of range and a hole in the table both give null, so callers need one test for
  // both.
  return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)].get() : nullptr;
}

namespace {
// The upper-cased text the sort compares byte-wise; letters of other scripts stay as they are.
CString lcSortKey(const CString &text) {
  CString key = text;
  key.MakeUpper();
  return key;
}
} // namespace

// Without NEB_LCS_SORTTEXT the index decides. With it, "anna" comes before "Zoe" because "ANNA" is
// less than "ZOE", while "Anna" and "anna" are equal and neither is less.
bool NEB_CListCtrl::compareLess(const _LC_ITEM *a, const _LC_ITEM *b) const {
  if (!(style() & NEB_LCS_SORTTEXT)) return a->index < b->index;
  // std::char_traits compares narrow characters as unsigned bytes, as the multibyte order does
  return lcSortKey(a->text).str().compare(lcSortKey(b->text).str()) < 0;
}

void NEB_CListCtrl::sortDisplay() {
  if (!m_hWnd) return;
  // The sort is stable, so items with equal keys keep the order they had.
  std::stable_sort(m_display.begin(), m_display.end(),
                   [this](const _LC_ITEM *a, const _LC_ITEM *b) { return compareLess(a, b); });
}

// Gives -1 for an item that is not displayed, such as a hidden one.
int NEB_CListCtrl::displayPos(const _LC_ITEM *item) const {
  auto it = std::find(m_display.begin(), m_display.end(), item);
  return it == m_display.end() ? -1 : int(it - m_display.begin());
}

// Puts the item where the stable bubble passes would leave it: an item moving up stops after
// its equals, one moving down stops before them.
void NEB_CListCtrl::placeInDisplay(_LC_ITEM *item, bool appended) {
  // Relies on the rest of the list being in order, so at most this one item may be out of place
  // when it is called. For example, with indexes 0, 2, 5 shown and 3 appended, pos is 3; 3 is less
  // than 5, so the search over the items before it puts 3 between 2 and 5.
  int pos = appended ? -1 : displayPos(item);
  if (pos >= 0) m_display.erase(m_display.begin() + pos);
  else pos = int(m_display.size());
  if (!m_hWnd) { // sorting waits for the window
    m_display.insert(m_display.begin() + pos, item);
    return;
  }
  auto less = [this](const _LC_ITEM *a, const _LC_ITEM *b) { return compareLess(a, b); };
  auto at = m_display.begin() + pos;
  // When neither neighbour is out of order with the item, it goes back to the very place it was
  // taken from.
  if (pos > 0 && less(item, *(at - 1))) at = std::upper_bound(m_display.begin(), at, item, less);
  else if (at != m_display.end() && less(*at, item)) at = std::lower_bound(at, m_display.end(), item, less);
  m_display.insert(at, item);
}

// Only for items not displayed: new ones and ones that stop being hidden.
void NEB_CListCtrl::addToDisplay(_LC_ITEM *item) {
  // The first item replaces the empty-list text, which may cover more than the item's own cell, so
  // the whole window is marked.
  if (m_display.empty() && m_hWnd) Invalidate(FALSE);
  placeInDisplay(item, true);
  item->repaint = -1;
  // The layout has to come before the redraw, as the new item has no cell rectangle until then.
  recalcLayout();
  redrawItem(item);
}

void NEB_CListCtrl::removeFromDisplay(_LC_ITEM *item) {
  const int pos = displayPos(item);
  if (pos < 0) return;
  // Items from pos onwards move when this one leaves. If the focused one is among them, the
  // remembered focus rectangle no longer fits and is dropped.
  for (size_t i = size_t(pos); i < m_display.size(); ++i)
    if (m_display[i]->state & NEB_LCIS_FOCUSED) m_focusRect = RECT{};
  // The cell is marked while its rectangle still tells where the item was drawn.
  invalidateCell(item);
  m_display.erase(m_display.begin() + pos);
  recalcLayout();
  if (m_display.empty() && !m_emptyText.IsEmpty()) repaintAll();
}

// Takes the first free slot at or after the index; existing items do not shift. With slots 0, 1
// and 3 in use, index 0 gives 2, and index 10 grows the table to 11 slots with holes between.
// Callers must go on with the returned index.
int NEB_CListCtrl::insertItem(int index, const _LC_ITEMINFO &info) {
  if (index < 0) index = 0;
  size_t slot = size_t(index);
  while (slot < m_items.size() && m_items[slot]) ++slot;
  if (slot >= m_items.size()) m_items.resize(slot + 1);
  m_items[slot] = std::make_unique<_LC_ITEM>();
  _LC_ITEM *item = m_items[slot].get();
  item->index = int(slot);
  // Counted before the state is applied, so a parent told of the selection meanwhile sees the
  // right count.
  ++m_itemCount;
  // an inserted item's state is applied before it is displayed; a hidden one never is
  setItemFields(item, info.mask, info.text, info.color, info.image, info.overlay, info.extraImage, info.stateImage,
                info.stateMask, info.state, info.data);
  item = itemAt(int(slot)); // the parent may have deleted it while told of its selection
  if (item && !(item->state & NEB_LCIS_HIDDEN)) addToDisplay(item);
  return int(slot);
}

int NEB_CListCtrl::insertItemText(int index, LPCTSTR text, int image) {
  _LC_ITEMINFO info;
  // Colour, state and data are not in the mask, so they keep the values of a new item.
  info.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE;
  info.text = text ? text : TEXT("");
  info.image = image;
  return insertItem(index, info);
}

// Only the fields named in info.mask are written. The state is also cut down to info.stateMask, so
// with a stateMask of 0 it reads as 0.
BOOL NEB_CListCtrl::getItem(int index, _LC_ITEMINFO &info) const {
  const _LC_ITEM *item = itemAt(index);
  if (!item) return FALSE;
  if (info.mask & NEB_LCIF_TEXT) info.text = item->text;
  if (info.mask & NEB_LCIF_COLOR) info.color = item->color;
  if (info.mask & NEB_LCIF_IMAGE) info.image = item->image;
  if (info.mask & NEB_LCIF_OVERLAY) info.overlay = item->overlay;
  if (info.mask & NEB_LCIF_EXTRAIMAGE) info.extraImage = item->extraImage;
  if (info.mask & NEB_LCIF_STATEIMAGE) info.stateImage = item->stateImage;
  if (info.mask & NEB_LCIF_STATE) info.state = item->state & info.stateMask;
  if (info.mask & NEB_LCIF_DATA) info.data = item->data;
  return TRUE;
}

BOOL NEB_CListCtrl::setItem(int index, const _LC_ITEMINFO &info) {
  _LC_ITEM *item = itemAt(index);
  if (!item) return FALSE;
  const int grew = setItemFields(item, info.mask, info.text, info.color, info.image, info.overlay, info.extraImage,
                                 info.stateImage, info.stateMask, info.state, info.data);
  // The parent may have deleted the item during its notification; the call still counts as done.
  if (!(item = itemAt(index))) return TRUE;
  // A hidden item must be kept out: it has no display position, and placeInDisplay would add it as
  // a new one.
  if ((info.mask & NEB_LCIF_TEXT) && !(item->state & NEB_LCIS_HIDDEN)) {
    placeInDisplay(item, false);
    recalcLayout();
  } else if (grew) {
    recalcLayout();
  }
  if (!(item->state & NEB_LCIS_HIDDEN)) redrawItem(item);
  return TRUE;
}

// Applies the fields named in the mask and records in item->repaint which parts to redraw. The
// result is 1 when the text, bold or italic changed, as these can change the size; layout and
// redrawing are mostly left to the caller.
int NEB_CListCtrl::setItemFields(_LC_ITEM *item, UINT mask, LPCTSTR text, COLORREF color, int image, int overlay,
                                 int extraImage, int stateImage, UINT stateMask, UINT state, DWORD_PTR data) {
  int result = 0;
  // Saved now because the item may be gone after a notification; the lookups below need the
  // number, not the pointer.
  const int index = item->index;
  if (mask & NEB_LCIF_TEXT) {
    CString t(text ? text : TEXT(""));
    if (t != item->text) result = 1;
    item->text = t;
    item->repaint |= 2;
  }
  if (mask & NEB_LCIF_COLOR) item->color = color, item->repaint |= 2;
  if (mask & NEB_LCIF_IMAGE) item->image = image, item->repaint |= 1;
  if (mask & NEB_LCIF_EXTRAIMAGE) item->extraImage = extraImage, item->repaint |= 1;
  if (mask & NEB_LCIF_STATEIMAGE) item->stateImage = stateImage, item->repaint |= 4;
  // Overlays run from 0 to 4; another value, such as 5, becomes 0.
  if (mask & NEB_LCIF_OVERLAY) item->overlay = overlay >= 0 && overlay <= 4 ? overlay : 0, item->repaint |= 1;
  if (mask & NEB_LCIF_STATE) {
    UINT want = state;
    // True for a bit that is in the mask and really differs. With state 0x05, mask 0x01 and wanted
    // 0, the selection changes and bold (0x04) stays. A bit defined as 0x00 in this build gives
    // false, which switches its branch off. The lambda works on references, so it sees later
    // changes to want and item.
    auto changes = [&](UINT bit) { return (stateMask & bit) && ((item->state ^ want) & bit); };
    item->repaint = -1;
    if (changes(NEB_LCIS_HIDDEN)) {
      if (want & NEB_LCIS_HIDDEN) {
        if (item->state & NEB_LCIS_FOCUSED) {
          item->state &= ~NEB_LCIS_FOCUSED;
          sendFocusChanged(item, 0);
        }
        if (item->state & NEB_LCIS_SELECTED) selectItem(item, false, true, 0);
        if (!(item = itemAt(index))) return result;
        item->state = (item->state & ~NEB_LCIS_HIGHLIGHTED) | NEB_LCIS_HIDDEN;
        removeFromDisplay(item);
        // Struck from the wish as well, or the checks further down would select or focus an item
        // that has just left the display.
        want &= ~(NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED | NEB_LCIS_HIGHLIGHTED);
      } else {
        // The bit is cleared before the item joins the display again, at the place its present
        // text or index gives it.
        item->state &= ~NEB_LCIS_HIDDEN;
        addToDisplay(item);
      }
    }
    if (changes(NEB_LCIS_DISABLED)) {
      // Like hiding, this takes away focus, selection and highlight, but the item keeps its cell
      // in the layout.
      if (want & NEB_LCIS_DISABLED) {
        if (item->state & NEB_LCIS_FOCUSED) {
          item->state &= ~NEB_LCIS_FOCUSED;
          sendFocusChanged(item, 0);
        }
        if (item->state & NEB_LCIS_SELECTED) selectItem(item, false, true, 0);
        if (!(item = itemAt(index))) return result;
        item->state = (item->state & ~NEB_LCIS_HIGHLIGHTED) | NEB_LCIS_DISABLED;
        want &= ~(NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED | NEB_LCIS_HIGHLIGHTED);
      } else {
        item->state &= ~NEB_LCIS_DISABLED;
      }
    }
    if (changes(NEB_LCIS_EXCLUSIVE)) {
      // An item that becomes exclusive while others are selected too is deselected first, unless
      // the same call asks for it to be selected. If it is the sole selected item it stays
      // selected.
      if ((want & NEB_LCIS_EXCLUSIVE) && selectedCount() > 1 && (item->state & NEB_LCIS_SELECTED) &&
          !(stateMask & want & NEB_LCIS_SELECTED)) {
        selectItem(item, false, true, 0);
        if (!(item = itemAt(index))) return result;
      }
      item->state ^= NEB_LCIS_EXCLUSIVE;
    }
    if (changes(NEB_LCIS_UNSELECTABLE)) {
      if (want & NEB_LCIS_UNSELECTABLE) {
        if (item->state & NEB_LCIS_SELECTED) selectItem(item, false, true, 0);
        if (!(item = itemAt(index))) return result;
        // Keeps the selection step below from selecting it again in the same call.
        want &= ~NEB_LCIS_SELECTED;
      }
      item->state ^= NEB_LCIS_UNSELECTABLE;
    }
    // Comes after the bits above because they may have removed the selection from want.
    if (changes(NEB_LCIS_SELECTED)) {
      selectItem(item, (want & NEB_LCIS_SELECTED) != 0, true, 0);
      if (!(item = itemAt(index))) return result;
    }
    if (changes(NEB_LCIS_FOCUSED)) {
      if (want & NEB_LCIS_FOCUSED) {
        setFocusItem(item);
      } else {
        item->state &= ~NEB_LCIS_FOCUSED;
        sendFocusChanged(item, 0);
      }
      if (!(item = itemAt(index))) return result;
    }
    // Both change the width of the text, hence the result of 1.
    for (UINT bit : {NEB_LCIS_ITALIC, NEB_LCIS_BOLD})
      if (changes(bit)) {
        item->state ^= bit;
        result = 1;
      }
    if (changes(NEB_LCIS_HIGHLIGHTED)) item->state ^= NEB_LCIS_HIGHLIGHTED;
  }
  if (mask & NEB_LCIF_DATA) item->data = data;
  return result;
}

// ---- single fields

BOOL NEB_CListCtrl::setItemText(int index, LPCTSTR text) {
  _LC_ITEM *item = itemAt(index);
  if (!item) return FALSE;
  // A change of text alone sends no notification, so the pointer stays good without a new lookup.
  setItemFields(item, NEB_LCIF_TEXT, text, 0, 0, 0, 0, 0, 0, 0, 0);
  if (item->state & NEB_LCIS_HIDDEN) return TRUE;
  placeInDisplay(item, false);
  recalcLayout();
  redrawItem(item);
  return TRUE;
}

CString NEB_CListCtrl::getItemText(int index) const {
  const _LC_ITEM *item = itemAt(index);
  return item ? item->text : CString();
}

// The record starts with defaults and the mask lets just the one field through, so the other
// arguments are ignored. No state changes, so no notification can remove the item before it is
// redrawn.
#define LC_SETTER(name, maskBit, field)                                                                            \
  BOOL NEB_CListCtrl::name(int index, int value) {                                                              \
    _LC_ITEM *item = itemAt(index);                                                                                \
    if (!item) return FALSE;                                                                                       \
    _LC_ITEMINFO v;                                                                                                \
    v.field = value;                                                                                               \
    setItemFields(item, maskBit, nullptr, 0, v.image, v.overlay, v.extraImage, v.stateImage, 0, 0, 0);             \
    if (!(item->state & NEB_LCIS_HIDDEN)) redrawItem(item);                                                        \
    return TRUE;                                                                                                   \
  }
LC_SETTER(setItemImage, NEB_LCIF_IMAGE, image)
LC_SETTER(setItemOverlay, NEB_LCIF_OVERLAY, overlay)
LC_SETTER(setItemExtraImage, NEB_LCIF_EXTRAIMAGE, extraImage)
LC_SETTER(setItemStateImage, NEB_LCIF_STATEIMAGE, stateImage)
#undef LC_SETTER

BOOL NEB_CListCtrl::setItemColor(int index, COLORREF color) {
  _LC_ITEM *item = itemAt(index);
  if (!item) return FALSE;
  setItemFields(item, NEB_LCIF_COLOR, nullptr, color, 0, 0, 0, 0, 0, 0, 0);
  if (!(item->state & NEB_LCIS_HIDDEN)) redrawItem(item);
  return TRUE;
}

// The data is not drawn, so it is stored directly with no redraw.
BOOL NEB_CListCtrl::setItemData(int index, DWORD_PTR data) {
  _LC_ITEM *item = itemAt(index);
  if (!item) return FALSE;
  item->data = data;
  return TRUE;
}

COLORREF NEB_CListCtrl::getItemColor(int index) const {
  const _LC_ITEM *item = itemAt(index);
  return item ? item->color : COLORREF(NEB_LC_DEFAULTCOLOR);
}
int NEB_CListCtrl::getItemImage(int index) const {
  const _LC_ITEM *item = itemAt(index);
  return item ? item->image : -1;
}
// An existing item has an overlay from 0 to 4, so -1 here means there is no such item.
int NEB_CListCtrl::getItemOverlay(int index) const {
  const _LC_ITEM *item = itemAt(index);
  return item ? item->overlay : -1;
}
int NEB_CListCtrl::getItemExtraImage(int index) const {
  const _LC_ITEM *item = itemAt(index);
  return item ? item->extraImage : -1;
}
int NEB_CListCtrl::getItemStateImage(int index) const {
  const _LC_ITEM *item = itemAt(index);
  return item ? item->stateImage : -1;
}
// A missing item gives 0, the same as an item whose data is 0.
DWORD_PTR NEB_CListCtrl::getItemData(int index) const {
  const _LC_ITEM *item = itemAt(index);
  return item ? item->data : 0;
}

BOOL NEB_CListCtrl::setItemState(int index, UINT mask, UINT state) {
  _LC_ITEM *item = itemAt(index);
  if (!item) return FALSE;
  const bool wasHidden = item->state & NEB_LCIS_HIDDEN;
  const int grew = setItemFields(item, NEB_LCIF_STATE, nullptr, 0, 0, 0, 0, 0, mask, state, 0);
  if (!(item = itemAt(index))) return TRUE;
  if (item->state & NEB_LCIS_HIDDEN) return TRUE;
  // A changed font style needs only this item measured again; its old area is marked first, while
  // the rectangles are still the old ones. An item just unhidden was laid out by addToDisplay.
  if (grew && !wasHidden && m_hWnd && !m_locked) {
    CClientDC dc(this);
    invalidateCell(item);
    layoutItem(dc, item);
  }
  redrawItem(item);
  return TRUE;
}

UINT NEB_CListCtrl::getItemState(int index, UINT mask) const {
  const _LC_ITEM *item = itemAt(index);
  return item ? item->state & mask : 0;
}

// Empties the slot without moving other items, so their indexes stay valid and the hole can be
// filled by a later insert.
BOOL NEB_CListCtrl::deleteItem(int index) {
  _LC_ITEM *item = itemAt(index);
  if (!item) return FALSE;
  if (m_editItem == index) cancelLabelEdit();
  if (!(item = itemAt(index))) return TRUE;
  if (item->state & NEB_LCIS_SELECTED) {
    // The bit is cleared before the parent is told, so a handler that asks for the selection no
    // longer finds this item.
    item->state &= ~NEB_LCIS_SELECTED;
    sendSelChanged(item, 0, 0);
    // The parent may have deleted the item itself by now; the goal is reached either way.
    if (!(item = itemAt(index))) return TRUE;
  }
  if (item->state & NEB_LCIS_FOCUSED) {
    item->state &= ~NEB_LCIS_FOCUSED;
    sendFocusChanged(item, 0);
    if (!(item = itemAt(index))) return TRUE;
  }
  if (m_pressItem == index) resetPress();
  if (m_hoverItem == index) m_hoverItem = -1;
  // The display's raw pointer must go before the slot frees the item.
  if (!(item->state & NEB_LCIS_HIDDEN)) removeFromDisplay(item);
  m_items[size_t(index)].reset();
  --m_itemCount;
  return TRUE;
}

void NEB_CListCtrl::deleteAllItems() {
  closeEditor(true);
  const bool hadDisplayed = !m_display.empty();
  // Goes by index and reads the size anew each round, since the parent's handlers may insert or
  // delete items along the way.
  for (size_t i = 0; i < m_items.size(); ++i) {
    _LC_ITEM *item = m_items[i].get();
    if (!item) continue;
    if (item->state & NEB_LCIS_SELECTED) {
      item->state &= ~NEB_LCIS_SELECTED;
      sendSelChanged(item, 0, 0);
    }
    // The slot is compared first, so a freed item's state is not read.
    if (itemAt(int(i)) == item && (item->state & NEB_LCIS_FOCUSED)) {
      item->state &= ~NEB_LCIS_FOCUSED;
      sendFocusChanged(item, 0);
    }
  }
  resetPress();
  m_hoverItem = -1;
  m_display.clear();
  m_items.clear();
  m_itemCount = 0;
  m_focusRect = RECT{};
  if (hadDisplayed) {
    recalcLayout();
    repaintAll();
  }
}

int NEB_CListCtrl::getItemCount() const { return m_itemCount; }

// Walks the whole table rather than the display, so hidden items are examined too.
int NEB_CListCtrl::selectedCount() const {
  int n = 0;
  for (const auto &item : m_items) n += item && (item->state & NEB_LCIS_SELECTED);
  return n;
}

int NEB_CListCtrl::getSelectedCount() const { return selectedCount(); }

// Searches in index order after start, so -1 begins at slot 0 and the last result can be passed
// back in to continue. All given flags must be set: 0x05 needs an item both selected and bold.
// UINT(-1) accepts any item.
int NEB_CListCtrl::getNextItem(int start, UINT flags) const {
  for (size_t i = size_t(std::max(start + 1, 0)); i < m_items.size(); ++i) {
    const _LC_ITEM *item = m_items[i].get();
    if (item && (flags == UINT(-1) || (item->state & flags) == flags)) return int(i);
  }
  return -1;
}

int NEB_CListCtrl::findItemText(int start, LPCTSTR text) const {
  for (size_t i = size_t(std::max(start + 1, 0)); i < m_items.size(); ++i)
    if (m_items[i] && m_items[i]->text == text) return int(i);
  return -1;
}

int NEB_CListCtrl::findItemData(int start, DWORD_PTR data) const {
  for (size_t i = size_t(std::max(start + 1, 0)); i < m_items.size(); ++i)
    if (m_items[i] && m_items[i]->data == data) return int(i);
  return -1;
}

// The indexes come in display order, which can differ from the order getNextItem gives in a sorted
// list.
void NEB_CListCtrl::getSelectedItems(CUIntArray &out) const {
  out.RemoveAll();
  for (const _LC_ITEM *item : m_display)
    if (item->state & NEB_LCIS_SELECTED) out.Add(UINT(item->index));
}

void NEB_CListCtrl::getDisplayedItems(CUIntArray &out) const {
  out.RemoveAll();
  for (const _LC_ITEM *item : m_display) out.Add(UINT(item->index));
}

int NEB_CListCtrl::getFirstDisplayedItem() const { return m_display.empty() ? -1 : m_display.front()->index; }

int NEB_CListCtrl::getFocusItem() const {
  for (const _LC_ITEM *item : m_display)
    if (item->state & NEB_LCIS_FOCUSED) return item->index;
  return -1;
}

// Passing -1 deselects every item.
int NEB_CListCtrl::deselectAllExcept(int index) {
  // The indexes are collected first, because each deselection can notify the parent, which may
  // change the table while a loop over it would still be running.
  std::vector<int> selected;
  for (const auto &item : m_items)
    if (item && item->index != index && (item->state & NEB_LCIS_SELECTED)) selected.push_back(item->index);
  for (int i : selected)
    if (_LC_ITEM *item = itemAt(i)) setItemState(item->index, NEB_LCIS_SELECTED, 0);
  return -1;
}

// Hidden and disabled items are refused, and then the old highlight stays. Without exclusive,
// other highlighted items keep theirs. The parent is not notified.
BOOL NEB_CListCtrl::setHighlightedItem(int index, BOOL exclusive) {
  _LC_ITEM *item = itemAt(index);
  if (!item || (item->state & (NEB_LCIS_HIDDEN | NEB_LCIS_DISABLED))) return FALSE;
  if (exclusive)
    for (const auto &other : m_items)
      if (other && other.get() != item && (other->state & NEB_LCIS_HIGHLIGHTED)) {
        other->state &= ~NEB_LCIS_HIGHLIGHTED;
        other->repaint = -1;
        if (!(other->state & NEB_LCIS_HIDDEN)) redrawItem(other.get());
      }
  item->state |= NEB_LCIS_HIGHLIGHTED;
  item->repaint = -1;
  redrawItem(item);
  return TRUE;
}

void NEB_CListCtrl::clearHighlight() {
  for (const auto &item : m_items)
    if (item && (item->state & NEB_LCIS_HIGHLIGHTED)) {
      item->state &= ~NEB_LCIS_HIGHLIGHTED;
      item->repaint = -1;
      if (!(item->state & NEB_LCIS_HIDDEN)) redrawItem(item.get());
    }
}

int NEB_CListCtrl::setLeftIndent(int indent) {
  const int old = m_leftIndent;
  if (indent < 0 || indent == old) return old;
  m_leftIndent = indent;
  recalcLayout();
  repaintAll();
  return old;
}

void NEB_CListCtrl::lockUpdate(BOOL lock) {
  // A plain flag, not a counter: a single unlock ends the lock however often it was set.
  m_locked = lock ? 1 : 0;
  if (lock) return;
  // Brings the layout up to date with the changes made under the lock before anything is painted.
  recalcLayout();
  if (m_hWnd && IsWindowVisible()) UpdateWindow();
}

BOOL NEB_CListCtrl::redraw(BOOL all) {
  if (!m_hWnd || !IsWindowVisible()) return FALSE;
  if (all) Invalidate(FALSE);
  // While locked, the marked area waits, and the unlock paints it.
  if (!m_locked) UpdateWindow();
  return TRUE;
}

// Each value is taken only above 500: (500, 800) leaves the delay and changes the duration.
void NEB_CListCtrl::setDelays(int delay, int duration) {
  if (delay > 500) m_hoverDelay = delay;
  if (duration > 500) m_hoverDuration = duration;
}

void NEB_CListCtrl::setHoverTracking(BOOL on) {
  m_hoverOn = on ? 1 : 0;
  // A hover still in progress is ended at once.
  if (!on) endHover();
}
