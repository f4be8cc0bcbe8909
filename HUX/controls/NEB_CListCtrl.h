// The client's own owner-drawn list: items with an image, one line of text and a state image,
// in one column or in columns filled top to bottom, with its own selection, focus, hover
// tracking, in-place editing and WM_NOTIFY codes.
#pragma once

#include "NEB_CTheme.h"
#include "_NEB_CLocalEdit.h"
#include "afxcmn.h"
#include "afxcoll.h"
#include "afxwin.h"

#include <memory>
#include <vector>

// item state bits
#define NEB_LCIS_SELECTED 0x01u
#define NEB_LCIS_FOCUSED 0x02u
#define NEB_LCIS_BOLD 0x04u
#define NEB_LCIS_ITALIC 0x08u
#define NEB_LCIS_UNSELECTABLE 0x10u
#define NEB_LCIS_HIGHLIGHTED 0x20u
// 0x40: the desktop build hides the item (it leaves the layout); the handheld build disables it
// (drawn grey in its place, never selected, and it loses selection, focus and highlight). The
// other build's name stands for no bit.
#ifdef MARVANE_HANDHELD
#define NEB_LCIS_DISABLED 0x40u
#define NEB_LCIS_HIDDEN 0x00u
#else
#define NEB_LCIS_HIDDEN 0x40u
#define NEB_LCIS_DISABLED 0x00u
#endif
#define NEB_LCIS_EXCLUSIVE 0x80u

// fields of _LC_ITEMINFO
#define NEB_LCIF_TEXT 0x01u
#define NEB_LCIF_COLOR 0x02u
#define NEB_LCIF_IMAGE 0x04u
#define NEB_LCIF_OVERLAY 0x08u
#define NEB_LCIF_EXTRAIMAGE 0x10u
#define NEB_LCIF_STATEIMAGE 0x20u
#define NEB_LCIF_STATE 0x40u
#define NEB_LCIF_DATA 0x80u

// colour set entries
#define NEB_LCC_TEXT 0
#define NEB_LCC_SELTEXT 1
#define NEB_LCC_SELBACK 2
#define NEB_LCC_SELBACKNOFOCUS 3
#define NEB_LCC_HIGHLIGHTBACK 4
#define NEB_LCC_BACK 5
#define NEB_LCC_DISABLEDBACK 6
#define NEB_LCC_COUNT 7
#define NEB_LC_DEFAULTCOLOR 0xFF000000u

// control styles
#define NEB_LCS_MULTISELECT 0x0001u
#define NEB_LCS_TOGGLESELECT 0x0002u
#define NEB_LCS_COLUMNS 0x0004u
#define NEB_LCS_SORTTEXT 0x0008u
#define NEB_LCS_DEFBUTTON 0x0010u
#define NEB_LCS_NOSELECT 0x0020u
#define NEB_LCS_DBLCLKS 0x0080u
#define NEB_LCS_SHOWSELALWAYS 0x0100u
#define NEB_LCS_KEEPSEL 0x0200u

// hit-test parts
#define NEB_LCHT_CELL 0x01u
#define NEB_LCHT_TEXT 0x02u
#define NEB_LCHT_IMAGE 0x04u

// own notification codes
#define NEB_LCN_SELCHANGED (0u - 510u)
#define NEB_LCN_SELCHANGING (0u - 511u)
#define NEB_LCN_FOCUSCHANGED (0u - 512u)
#define NEB_LCN_CONTEXTMENU (0u - 513u)
#define NEB_LCN_BEGINDRAG (0u - 514u)
#define NEB_LCN_ENDLABELEDIT (0u - 515u)
#define NEB_LCN_BEGINLABELEDIT (0u - 516u)
#define NEB_LCN_LABELEDITCLOSED (0u - 517u)
#define NEB_LCN_KEYDOWN (0u - 518u)
#define NEB_LCN_KEYUP (0u - 519u)
#define NEB_LCN_HOVER (0u - 520u)
#define NEB_LCN_CLICKNOITEM (0u - 521u)
// a tap on a disabled item (NEB_NMLCITEM): the item stays as it is; the parent may say why
#define NEB_LCN_CLICKDISABLED (0u - 522u)

// timers
#define NEB_LC_HOVERTIMER 1111
#define NEB_LC_HOLDTIMER 555

struct _LC_ITEM {
  int index = -1;
  CString text;
  CString displayText;
  COLORREF color = NEB_LC_DEFAULTCOLOR;
  int image = -1;
  int overlay = 0;
  int extraImage = -1;
  int stateImage = -1;
  UINT state = 0;
  DWORD_PTR data = 0;
  int repaint = -1; // 1 image, 2 text, 4 state image, -1 all
  RECT rcItem{};
  RECT rcText{};
  RECT rcImage{};
  POINT ptText{};
  RECT rcStateImage{};
};

struct _LC_ITEMINFO {
  UINT mask = 0;
  CString text;
  COLORREF color = NEB_LC_DEFAULTCOLOR;
  int image = -1;
  int overlay = 0;
  int extraImage = -1;
  int stateImage = -1;
  UINT stateMask = 0;
  UINT state = 0;
  DWORD_PTR data = 0;
};

// Records that follow the NMHDR of each notification.
struct NEB_NMLCSELCHANGED {
  NMHDR hdr;
  int item;
  int selected;
  int moreToFollow;
};
struct NEB_NMLCITEM {
  NMHDR hdr;
  int item;
};
struct NEB_NMLCFOCUS {
  NMHDR hdr;
  int item;
  int focused;
};
struct NEB_NMLCPOINT {
  NMHDR hdr;
  POINT pt;
};
struct NEB_NMLCDRAG {
  NMHDR hdr;
  int item;
  POINT pt;
};
struct NEB_NMLCLABELEDIT {
  NMHDR hdr;
  int item;
  LPCTSTR text;
};
struct NEB_NMLCKEY {
  NMHDR hdr;
  int vk;
  int repeat;
  int flags;
};
struct NEB_NMLCHOVER {
  NMHDR hdr;
  int item;
  POINT pt;
  int shown;
};

class NEB_CListCtrl : public CWnd {
  DECLARE_DYNAMIC(NEB_CListCtrl)
public:
  NEB_CListCtrl();
  ~NEB_CListCtrl() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);

  // colours, images, fonts
  void getColorScheme(COLORREF *colors) const;
  void setColorScheme(const COLORREF *colors);
  CImageList *setImageList(CImageList *list);
  CImageList *setStateImageList(CImageList *list);

  // items
  int insertItem(int index, const _LC_ITEMINFO &info);
  int insertItemText(int index, LPCTSTR text, int image);
  BOOL getItem(int index, _LC_ITEMINFO &info) const;
  BOOL setItem(int index, const _LC_ITEMINFO &info);
  BOOL setItemText(int index, LPCTSTR text);
  CString getItemText(int index) const;
  BOOL setItemColor(int index, COLORREF color);
  COLORREF getItemColor(int index) const;
  BOOL setItemImage(int index, int image);
  int getItemImage(int index) const;
  BOOL setItemOverlay(int index, int overlay);
  int getItemOverlay(int index) const;
  BOOL setItemExtraImage(int index, int image);
  int getItemExtraImage(int index) const;
  BOOL setItemStateImage(int index, int image);
  int getItemStateImage(int index) const;
  BOOL setItemData(int index, DWORD_PTR data);
  DWORD_PTR getItemData(int index) const;
  BOOL setItemState(int index, UINT mask, UINT state);
  UINT getItemState(int index, UINT mask) const;
  BOOL deleteItem(int index);
  void deleteAllItems();
  int getItemCount() const;
  int getSelectedCount() const;
  int getNextItem(int start, UINT flags) const;
  int findItemText(int start, LPCTSTR text) const;
  int findItemData(int start, DWORD_PTR data) const;
  void getSelectedItems(CUIntArray &out) const;
  void getDisplayedItems(CUIntArray &out) const;
  int getFirstDisplayedItem() const;
  int deselectAllExcept(int index);
  BOOL setHighlightedItem(int index, BOOL exclusive);
  void clearHighlight();
  int hitTest(POINT clientPoint, UINT flags) const;
  void ensureVisible(int index);
  int setLeftIndent(int indent);
  BOOL editLabel(int index, int limit);
  void cancelLabelEdit();
  void commitLabelEdit();
  void lockUpdate(BOOL lock);
  BOOL redraw(BOOL all);
  void recalcLayout();

  // notification switches and timing
  void enableBasicNotify(BOOL on) { m_notifyBasic = on ? 1 : 0; }
  void enableSelChangeNotify(BOOL on) { m_notifySel = on ? 1 : 0; }
  void enableKeyNotify(BOOL on) { m_notifyKeys = on ? 1 : 0; }
  void setHoverTracking(BOOL on);
  void setDelays(int delay, int duration);

  // drawing that the handheld client sets up
  CBitmap *setBackgroundBand(CBitmap *band);
  int setTextColumnWidth(int width);
  // A single column whose texts fit the list's width, a vertical scroll bar's room kept: a longer
  // text ends in "..." instead of running under the bar or out of sight.
  void setFitTextToWidth(BOOL fit);
  int setMargin(int margin);
  void setEmptyText(LPCTSTR text);
  // A pattern brush of the bitmap for the background, its origin tied to a point of another
  // window (none: to the list's own layout origin); null removes it.
  void setBackgroundBrush(CBitmap *pattern, HWND alignWindow, POINT alignPoint);
  // Images drawn stretched to this size (0, 0: the image list's own size).
  void setIconSize(int cx, int cy);

  // read-only views for the owner and tests
  int getLeftIndent() const { return m_leftIndent; }
  int getHoverDelay() const { return m_hoverDelay; }
  int getHoverDuration() const { return m_hoverDuration; }
  int getFocusItem() const;
  const _LC_ITEM *item(int index) const { return itemAt(index); }
  SIZE getItemSize() const { return SIZE{m_itemWidth, m_itemHeight}; }
  int getTextHeight() const { return m_textHeight; }
  int getColumns() const { return m_columns; }
  int getRowsPerColumn() const { return m_rows; }
  POINT getScrollPos() const { return POINT{m_hScroll, m_vScroll}; }
  BOOL hasScrollBar(int bar) const { return bar == SB_HORZ ? m_hBarShown : m_vBarShown; }
  CEdit *getEditor() { return &m_edit; }
  int getEditedItem() const { return m_editItem; }

  static UINT killFocusMessage();

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

  // the single place where item fields change; 1 when the item's size may have changed
  int setItemFields(_LC_ITEM *item, UINT mask, LPCTSTR text, COLORREF color, int image, int overlay, int extraImage,
                    int stateImage, UINT stateMask, UINT state, DWORD_PTR data);
  void selectItem(_LC_ITEM *item, bool select, bool programmatic, int moreToFollow);
  void setFocusItem(_LC_ITEM *item);
  void selectRangeTo(_LC_ITEM *item);
  void moveFocus(int direction);
  void scrollBy(int dx, int dy);
  void redrawItem(_LC_ITEM *item);
  void getColors(COLORREF *out) const;
  _LC_ITEM *itemAt(int index) const;

  afx_msg LRESULT OnCreateMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnDestroyMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnSizeMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnMoveMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnPaintMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnSetFocusMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnKillFocusMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnEnableMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnKeyDownMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnKeyUpMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnLButtonDownMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnLButtonUpMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnLButtonDblClkMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnMouseMoveMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnTimerMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnHScrollMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnVScrollMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnGetDlgCodeMsg(WPARAM, LPARAM);
#ifndef MARVANE_HANDHELD
  afx_msg LRESULT OnRButtonDownMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnRButtonUpMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnRButtonDblClkMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnMButtonDownMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnMouseWheelMsg(WPARAM, LPARAM);
  afx_msg LRESULT OnNcMsg(WPARAM, LPARAM);
#else
  afx_msg LRESULT OnEraseBkgndMsg(WPARAM, LPARAM);
#endif

private:
  LRESULT notify(UINT code, NMHDR *hdr, size_t size);
  LRESULT notifyPlain(UINT code);
  void sendSelChanged(_LC_ITEM *item, int selected, int moreToFollow);
  void sendFocusChanged(_LC_ITEM *item, int focused);
  void sendHover(int item, POINT clientPoint, int shown);
  bool compareLess(const _LC_ITEM *a, const _LC_ITEM *b) const;
  void sortDisplay();
  void placeInDisplay(_LC_ITEM *item, bool appended);
  void addToDisplay(_LC_ITEM *item);
  void removeFromDisplay(_LC_ITEM *item);
  int displayPos(const _LC_ITEM *item) const;
  bool updatesAllowed() const { return m_hWnd && !m_locked; }
  void layoutItem(HDC dc, _LC_ITEM *item);
  CFont *fontFor(UINT state);
  void buildFonts(HFONT base);
  void freeFonts();
  CString shortened(HDC dc, const CString &text) const;
  void drawItem(CDC &mem, _LC_ITEM *item, const COLORREF *colors);
  void drawImage(CDC &mem, int image, POINT at, UINT style);
  void drawStretched(HDC target, int image, POINT at, UINT style);
  POINT brushOrigin(int cellLeft, int cellTop) const;
  void invalidateCell(const _LC_ITEM *item);
  void invalidateRectLayout(const RECT &r);
  void repaintAll();
  void updateNow();
  void scrollTo(int bar, int pos);
  void onScroll(int bar, int code, int thumb);
  void resetPress();
  void endHover();
  void hoverMove(POINT clientPoint, WPARAM keys);
  void closeEditor(bool sendClosed);
  void placeEditor();
  bool keyDown(int vk) const;
  int selectedCount() const;
  bool isColumns() const { return (style() & NEB_LCS_COLUMNS) != 0; }
  DWORD style() const { return m_hWnd ? GetStyle() : 0; }

  friend class _NEB_CLocalEdit;

  COLORREF m_colors[NEB_LCC_COUNT];
  HCURSOR m_cursor = nullptr;
  CBrush m_backBrush;
  HWND m_alignWindow = nullptr;
  POINT m_alignPoint{0, 0};
  CImageList *m_imageList = nullptr;
  int m_iconCx = 0, m_iconCy = 0;
  CImageList *m_stateImageList = nullptr;
  CBrush m_bandBrush;
  CBitmap *m_band = nullptr;
  int m_bandWidth = 0;
  NEB_CTheme m_theme;
  CFont m_fonts[4]; // regular, bold, italic, bold italic
  CString m_emptyText;
  CBitmap m_itemBitmap;
  _NEB_CLocalEdit m_edit;
  RECT m_editRect{};
  int m_editItem = -1;
  std::vector<std::unique_ptr<_LC_ITEM>> m_items; // item table; a null slot is a hole
  int m_itemCount = 0;
  std::vector<_LC_ITEM *> m_display;
  int m_hasFocus = 0;
  int m_notifyBasic = 0, m_notifySel = 0, m_notifyFocus = 0, m_notifyKeys = 0;
  int m_locked = 0;
  UINT_PTR m_holdTimer = 0;
  int m_pressItem = -1;
  int m_pendingUp = 0; // 1 select, 2 deselect, 4 deselect the others
  int m_rangeDir = 0;
  POINT m_pressPoint{0, 0};
  int m_toggleMode = 0;
  int m_hoverOn = 0;
  int m_hoverDelay = 1000, m_hoverDuration = 3000;
  UINT_PTR m_hoverTimer = 0;
  int m_hoverItem = -1;
  int m_hoverShown = 0;
  int m_captured = 0;
  POINT m_hoverPoint{0, 0};
  int m_margin = 5;
  int m_leftIndent = 0;
  int m_fixedTextWidth = 0;
  BOOL m_fitTextToWidth = FALSE;
  int m_dragThreshold = 2;
  // layout
  int m_itemWidth = 0, m_itemHeight = 0, m_imageWidth = 0, m_imageHeight = 0, m_stateWidth = 0, m_stateHeight = 0;
  int m_textWidth = 0, m_textHeight = 0;
  int m_insetLeft = 0, m_insetTop = 0, m_insetRight = 0, m_insetBottom = 0;
  int m_columns = 0, m_rows = 0;
  int m_hBarShown = 0, m_vBarShown = 0;
  RECT m_focusRect{};
  int m_totalWidth = 0, m_totalHeight = 0;
  int m_hScroll = 0, m_vScroll = 0;
  int m_inLayout = 0;
};
