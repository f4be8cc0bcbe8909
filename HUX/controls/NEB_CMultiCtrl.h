// The client's own owner-drawn tree: a forest of items with texts, images, colours and font
// styles, expandable, selectable singly or several under one parent, sorted by text and
// hot-tracked as links; it reports through WM_NOTIFY codes of its own.
#pragma once

#include "NEB_CTheme.h"
#include "_NEB_MC_CLocalEdit.h"
#include "afxcmn.h"
#include "afxcoll.h"
#include "afxwin.h"

#include <memory>
#include <unordered_map>
#include <vector>

// position markers and lookups
#define NEB_MCI_ROOT 1
#define NEB_MCI_FIRSTITEM 2
#define NEB_MCI_LASTITEM 3
#define NEB_MCI_FIRST 4
#define NEB_MCI_LAST 5

// item state bits
#define NEB_MCIS_SELECTED 0x0001u
#define NEB_MCIS_FOCUSED 0x0002u
// Blocks selection only: select() refuses the item, while setFocusItem() does not look at this
// bit, so the arrow keys can still rest on it.
#define NEB_MCIS_UNSELECTABLE 0x0004u
#define NEB_MCIS_DROPHILITED 0x0008u
#define NEB_MCIS_HIDDEN 0x0010u
#define NEB_MCIS_SORTCHILDREN 0x0020u
#define NEB_MCIS_LINK 0x0040u
#define NEB_MCIS_BOLD 0x0100u
#define NEB_MCIS_ITALIC 0x0200u
#define NEB_MCIS_UNDERLINE 0x0400u
#define NEB_MCIS_STRIKEOUT 0x0800u
// Such an item is never kept beside another: select() drops it when a different item is selected,
// and refuses it while Shift, Ctrl or the sticky mode counts.
#define NEB_MCIS_EXCLUSIVE 0x1000u

// fields of NEB_MCItemInfo
#define NEB_MCIF_TEXT 0x0001u
#define NEB_MCIF_COLOR 0x0002u
#define NEB_MCIF_FONTSIZE 0x0004u
#define NEB_MCIF_IMAGE 0x0008u
#define NEB_MCIF_SELECTEDIMAGE 0x0010u
#define NEB_MCIF_OVERLAY 0x0020u
#define NEB_MCIF_EXTRAIMAGE 0x0040u
#define NEB_MCIF_IMAGELIST 0x0080u
#define NEB_MCIF_STATEIMAGE 0x0100u
#define NEB_MCIF_STATE 0x0200u
#define NEB_MCIF_KEYTEXT 0x0400u
#define NEB_MCIF_DATA 0x0800u
#define NEB_MCIF_EXTRADATA 0x1000u

// window styles
#define NEB_MCS_TOGGLESELECT 0x0001u
// Under this style Shift and Ctrl are not read for selection. A press on a selected item deselects
// it on release, and the arrow keys move only the focus.
#define NEB_MCS_NOSELECT 0x0002u
#define NEB_MCS_MULTISELECT 0x0004u
#define NEB_MCS_FIXEDBACKGROUND 0x0008u
#define NEB_MCS_DEFBUTTON 0x0010u
#define NEB_MCS_DBLCLKS 0x0020u
#define NEB_MCS_SORTTOP 0x0040u
#define NEB_MCS_BUTTONS 0x0080u
#define NEB_MCS_LINES 0x0100u
#define NEB_MCS_LINESATROOT 0x0200u
#define NEB_MCS_TRIANGLES 0x0400u
#define NEB_MCS_COMPACT 0x0800u
#define NEB_MCS_KEEPSEL 0x1000u

// notification switches
#define NEB_MCNF_PLAIN 0x01u
#define NEB_MCNF_KEYS 0x02u
#define NEB_MCNF_SELECTION 0x04u
#define NEB_MCNF_EXPANSION 0x08u
#define NEB_MCNF_FOCUS 0x10u
#define NEB_MCNF_HOVER 0x20u
#define NEB_MCNF_MOUSEUP 0x40u

// hit-test parts
#define NEB_MCHT_EXPANDER 2
// The parts are separate bits, so a caller can ask for several at once, as in NEB_MCHT_IMAGE |
// NEB_MCHT_TEXT.
#define NEB_MCHT_IMAGE 4
#define NEB_MCHT_TEXT 8

// colours
#define NEB_MCC_TEXT 0
#define NEB_MCC_SELTEXT 1
#define NEB_MCC_LINK 2
#define NEB_MCC_SELBACK 3
#define NEB_MCC_SELBACKNOFOCUS 4
#define NEB_MCC_DROPBACK 5
#define NEB_MCC_LINES 6
#define NEB_MCC_BACK 7
#define NEB_MCC_COUNT 8

// own notification codes
#define NEB_MCN_SELCHANGED (0u - 510u)
#define NEB_MCN_SELCHANGING (0u - 511u)
#define NEB_MCN_ITEMEXPANDED (0u - 512u)
#define NEB_MCN_ITEMEXPANDING (0u - 513u)
#define NEB_MCN_FOCUSCHANGED (0u - 514u)
#define NEB_MCN_CONTEXTMENU (0u - 515u)
#define NEB_MCN_BEGINDRAG (0u - 516u)
#define NEB_MCN_ENDLABELEDIT (0u - 517u)
#define NEB_MCN_BEGINLABELEDIT (0u - 518u)
#define NEB_MCN_LABELEDITCLOSED (0u - 519u)
#define NEB_MCN_KEYDOWN (0u - 520u)
#define NEB_MCN_KEYUP (0u - 521u)
#define NEB_MCN_HOVER (0u - 522u)
#define NEB_MCN_LINKCLICK (0u - 523u)
#define NEB_MCN_ITEMMOUSEUP (0u - 524u)
#define NEB_MCN_CLICKNOITEM (0u - 525u)

// These ids are passed to both SetTimer and KillTimer, and onTimer() tells the timers apart by
// them, so they must stay distinct within the window.
#define NEB_MC_HOVERTIMER 1111
#define NEB_MC_HOLDTIMER 555
#define NEB_MC_ANIMTIMER 2424

// The mask says which fields count. commitEdit() relies on this when it sets only NEB_MCIF_TEXT
// and leaves the other fields at their defaults.
struct NEB_MCItemInfo {
  UINT mask = 0;
  CString text;
  // The high byte is set, so this default can't equal a value made by RGB(), not even black, which
  // is 0.
  COLORREF color = 0xFF000000;
  int fontSize = 0;
  int image = -1;
  int selectedImage = -1;
  int overlay = 0;
  int extraImage = -1;
  int imageList = 0;
  int stateImage = -1;
  UINT stateMask = 0;
  UINT state = 0;
  CString keyText;
  UINT data = 0;
  UINT extraData = 0;
};

// A tree node. The map m_index owns it; the four links at the end are plain pointers that own
// nothing and must be mended before a node is freed.
struct _MC_ITEM {
  int handle = 0;
  CString text, displayText;
  COLORREF color = 0xFF000000;
  int fontSize = 0;
  int image = -1, selectedImage = -1, overlay = 0, extraImage = -1, imageList = 0, stateImage = -1;
  UINT state = 0;
  CString keyText;
  UINT data = 0, extraData = 0;
  // In content coordinates, that is, before scrolling; subtract m_scroll to get client
  // coordinates.
  RECT rowRect{};
  RECT buttonRect{}, imageRect{}, textRect{}, stateImageRect{}; // relative to the row origin
  POINT textOrigin{0, 0};
  int lineX = -1, nextLineX = -1;
  // visible is separate from the NEB_MCIS_HIDDEN bit: hit-testing, arrow keys and range selection
  // test this flag, and select() tests both.
  bool expanded = false, visible = true, animating = false, hovered = false;
  _MC_ITEM *parent = nullptr, *next = nullptr, *previous = nullptr, *firstChild = nullptr;
};

// NMHDR comes first in each of these structures, so the NMHDR pointer given to notify() is also
// the address of the whole structure and the receiver can cast it back.
struct NEB_NMMCITEM {
  NMHDR hdr;
  int item;
};
struct NEB_NMMCSELCHANGED {
  NMHDR hdr;
  int item;
  int selected;
  // 1 when the item lost its selection because another one was being selected, otherwise 0.
  int cascaded;
};
struct NEB_NMMCEXPAND {
  NMHDR hdr;
  int item;
  int expand;
};
struct NEB_NMMCFOCUS {
  NMHDR hdr;
  int item;
  int focused;
};
struct NEB_NMMCPOINT {
  NMHDR hdr;
  // Converted to screen coordinates before sending, as are the points in the two other structures
  // that carry one.
  POINT pt;
};
struct NEB_NMMCITEMPOINT {
  NMHDR hdr;
  int item;
  POINT pt;
};
struct NEB_NMMCLABELEDIT {
  NMHDR hdr;
  int item;
  // Points into a local string of commitEdit(), so a receiver that wants the text after the
  // notification must copy it.
  LPCTSTR text;
};
struct NEB_NMMCKEY {
  NMHDR hdr;
  // key is the virtual key; repeat and flags are the low and high words of the key message's
  // lParam.
  int key;
  int zero;
  int repeat;
  int flags;
};
struct NEB_NMMCHOVER {
  NMHDR hdr;
  int item;
  POINT pt;
  // 1 asks for the tip to be shown, 0 for it to be taken away.
  int show;
};

class NEB_CMultiCtrl : public CWnd {
  DECLARE_DYNAMIC(NEB_CMultiCtrl)
public:
  NEB_CMultiCtrl();
  ~NEB_CMultiCtrl() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // items
  int insertItem(const NEB_MCItemInfo &info, int parent, int after);
  BOOL setItem(int handle, const NEB_MCItemInfo &info);
  BOOL getItem(int handle, NEB_MCItemInfo &info) const;
  BOOL moveItem(int handle, int newParent, int after);
  BOOL deleteItem(int handle);
  BOOL deleteAllItems();
  UINT getItemData(int handle) const;
  UINT getItemExtraData(int handle) const;
  int getNextItem(int relation, int handle) const;
  int getNextWithState(int handle, UINT bits) const;
  int findItemData(int handle, UINT value) const;
  int findItemText(int handle, LPCTSTR text) const;
  // Takes a client point and returns the handle of the item hit, or 0 when none of the requested
  // parts lies there.
  int hitTest(POINT clientPoint, int parts) const;
  int expand(int handle, int code);
  BOOL ensureVisible(int handle);
  int getItemCount() const { return int(m_index.size()); }
  int getSelectedCount() const;
  void getSelectedItems(CUIntArray &out) const;
  void clearSelection();
  void clearDropHighlight();
  BOOL editLabel(int handle, int limit);

  // settings
  void setColorScheme(const COLORREF *colors);
  void getColorScheme(COLORREF *colors) const;
  CImageList *setImageList(CImageList *list, int index);
  int setStateImageList(CImageList *list);
  SIZE setItemSpacing(SIZE spacing);
  void setDelays(int hoverDelay, int tipDuration);
  void setNotifyFlags(UINT flags);
  UINT getNotifyFlags() const { return m_notify; }
  void lockUpdate(BOOL lock);

  // handheld additions
  CBitmap *setBackgroundBand(CBitmap *band);
  HBRUSH setBackgroundBrush(HBRUSH brush);
  HBRUSH getBackgroundBrush() const { return m_backBrush; }
  void setBackgroundAnchor(HWND window, POINT point);
  int setDragThreshold(int pixels);
  int getDragThreshold() const { return m_dragThreshold; }
  void getDelays(int &hoverDelay, int &tipDuration) const {
    hoverDelay = m_hoverDelay;
    tipDuration = m_tipDuration;
  }

  // read-only views for the owner and tests
  const _MC_ITEM *item(int handle) const { return find(handle); }
  int getFocusItem() const;
  POINT getScrollPos() const { return m_scroll; }
  SIZE getContentSize() const { return m_extent; }
  int getHoverDelay() const { return m_hoverDelay; }
  int getTipDuration() const { return m_tipDuration; }
  CEdit *getEditor() { return &m_edit; }
  int getAnimatingItem() const { return m_animItem ? m_animItem->handle : 0; }
  // These message numbers come from calls and so can't be case labels; DefWindowProc() compares
  // them before its switch.
  static UINT killFocusMessage();
  static UINT keystrokesMessage();

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  friend class _NEB_MC_CLocalEdit;
  // model
  _MC_ITEM *find(int handle) const;
  _MC_ITEM *firstTop() const { return m_first; }
  _MC_ITEM *lastPreorder() const;
  _MC_ITEM *nextPreorder(const _MC_ITEM *item) const;
  _MC_ITEM *prevPreorder(const _MC_ITEM *item) const;
  bool resolvePosition(int parent, int after, _MC_ITEM *&parentItem, _MC_ITEM *&afterItem, int &marker) const;
  void link(_MC_ITEM *item, _MC_ITEM *parent, _MC_ITEM *after, int marker);
  void unlink(_MC_ITEM *item);
  bool sortedSiblings(const _MC_ITEM *parent) const;
  bool placeSorted(_MC_ITEM *item);
  bool sortChildren(_MC_ITEM *parent);
  bool applyInfo(_MC_ITEM *item, const NEB_MCItemInfo &info);
  void freeSubtree(_MC_ITEM *item);
  bool inSubtree(const _MC_ITEM *item, const _MC_ITEM *root) const;
  bool hasVisibleChild(const _MC_ITEM *item) const;
  int changeExpansion(_MC_ITEM *item, int code);
  // selection and notifications
  LRESULT notify(UINT code, NMHDR *hdr, UINT flag);
  // programmatic lets selected siblings stay under NEB_MCS_MULTISELECT without a modifier key;
  // cascaded is only passed on in the notification.
  void select(_MC_ITEM *item, bool on, bool programmatic, int cascaded);
  void setFocusItem(_MC_ITEM *item, bool on);
  void extendTo(_MC_ITEM *item);
  void moveFocus(int vk);
  // The high bit of GetKeyState means down. The state belongs to the message being handled, not to
  // the moment of the call.
  bool keyDown(int vk) const { return (GetKeyState(vk) & 0x8000) != 0; }
  // layout and drawing
  void recalcLayout();
  int layoutSiblings(HDC dc, _MC_ITEM *first, int x, int connectorX, int &y, int &widest);
  void updateVisibility();
  HFONT fontFor(UINT key, int sizeDelta);
  void clearFonts();
  void resolveColors(COLORREF *out) const;
  void paint();
  void drawItem(HDC dc, _MC_ITEM *item, const COLORREF *colors, HPEN pen, HBRUSH brush, POINT rowClient);
  void dottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF c, POINT rowContent);
  POINT brushOrigin() const;
  void setScrollBars();
  void scrollTo(int bar, int pos);
  void onScroll(int bar, int code, int thumb);
  void invalidateRow(const _MC_ITEM *item);
  void update(bool full);
  void startAnimation(_MC_ITEM *item);
  // input
  void onButtonDown(POINT p);
  void onButtonUp(POINT p);
  void onMouseMove(WPARAM keys, POINT p);
  void onKeyDown(WPARAM vk, LPARAM lp);
  void resetPress();
  void cancelHover();
  void hoverMove(POINT p);
  void onTimer(UINT_PTR id);
  void closeEditor();
  void commitEdit();
  void placeEditor();
  RECT clientRect(const _MC_ITEM *item, const RECT &part) const;

  _MC_ITEM *m_first = nullptr; // first top-level item
  // Nodes are held by pointer, so their addresses survive a rehash; erasing an entry frees the
  // node. Whoever clears the map must also reset m_first and m_animItem.
  std::unordered_map<int, std::unique_ptr<_MC_ITEM>> m_index; // every item by handle
  // Handles start above the position markers 1 to 5, so one int can carry either, and 0 is left to
  // mean no item.
  int m_nextHandle = 6;
  COLORREF m_colors[NEB_MCC_COUNT];
  LOGFONT m_baseFont{};
  struct FontEntry {
    UINT key;
    int delta;
    HFONT font;
  };
  // Fonts made for a style key and size difference. WM_SETFONT empties the list before it replaces
  // m_baseFont, since the entries depend on it.
  std::vector<FontEntry> m_fonts;
  std::vector<CImageList *> m_imageLists;
  CImageList *m_stateImageList = nullptr;
  SIZE m_spacing{5, 5};
  // Compared as a squared distance: with 2, a move of (1,1) gives 2 and is no drag, while (2,0)
  // gives 4 and is one.
  int m_dragThreshold = 2;
  int m_hoverDelay = 1000, m_tipDuration = 3000;
  UINT m_notify = 0;
  HCURSOR m_arrow = nullptr, m_hand = nullptr;
  _NEB_MC_CLocalEdit m_edit;
  NEB_CTheme m_theme;
  HBRUSH m_bandBrush = nullptr;
  CBitmap *m_band = nullptr;
  int m_bandWidth = 0;
  HBRUSH m_backBrush = nullptr;
  HWND m_anchorWindow = nullptr;
  POINT m_anchorPoint{0, 0};
  int m_locked = 0, m_layoutPending = 0, m_repaintPending = 0;
  bool m_settingBars = false;
  // Client point plus m_scroll is the content point.
  POINT m_scroll{0, 0};
  SIZE m_extent{0, 0};
  // A plain pointer into m_index, so it must be cleared before its item is freed.
  _MC_ITEM *m_animItem = nullptr;
  UINT_PTR m_animTimer = 0;
  // input state
  int m_hasFocus = 0, m_onLink = 0, m_captured = 0, m_hoverCapture = 0;
  // m_pending is the work left for button release: 1 selects, 2 deselects, 4 deselects all other
  // items. m_direction is the side of the last range's fixed end: 1 above, 2 below, 0 unset. While
  // m_sticky is set, a tap acts like a Ctrl click.
  int m_pressItem = 0, m_pending = 0, m_direction = 0, m_sticky = 0;
  POINT m_pressPoint{0, 0};
  UINT_PTR m_holdTimer = 0;
  int m_actionItem = 0; // the handheld action key's item to deselect on release
  // m_hoverItem outlives an expired tip, which keeps the same item from showing it again at once.
  int m_hoverItem = 0, m_tipShown = 0;
  UINT_PTR m_hoverTimer = 0;
  POINT m_hoverPoint{0, 0};
  // -1 while no label is being edited.
  int m_editItem = -1;
  // In content coordinates, so that the editor can follow its item when the view scrolls.
  RECT m_editRect{};
};
