// Wrappers of the common controls.
#pragma once

#include "afxwin.h"

// Gives the common controls typed calls. Apart from CImageList, the classes derive from CWnd, add
// no data of their own and turn their methods into messages to m_hWnd, so the control has to be
// created or attached through CWnd before they are used. Answers are cast to the method's type
// with no check for failure. CImageList is not a window: it holds an HIMAGELIST, calls the
// ImageList functions on it and destroys the list in its destructor.
class CImageList : public CObject {
public:
  HIMAGELIST m_hImageList = nullptr;
  ~CImageList() override { DeleteImageList(); }
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    return Attach(ImageList_Create(cx, cy, flags, initial, grow));
  }
  // The object attached to a handle by the program (per thread), or none.
  static CImageList *FromHandlePermanent(HIMAGELIST h);
  BOOL Attach(HIMAGELIST h);
  HIMAGELIST Detach();
  // Detach hands the handle over before ImageList_Destroy runs on it; FALSE means there was no
  // list or destroying it failed.
  BOOL DeleteImageList() { return m_hImageList ? ImageList_Destroy(Detach()) : FALSE; }
  int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
  // image is dereferenced and must not be null; a null mask is allowed and adds the image without
  // one.
  int Add(CBitmap *image, CBitmap *mask) { return ImageList_Add(m_hImageList, *image, mask ? HBITMAP(*mask) : nullptr); }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL Draw(CDC *dc, int image, POINT p, UINT style) { return ImageList_Draw(m_hImageList, image, *dc, p.x, p.y, style); }
};

class CListCtrl : public CWnd {
public:
  int InsertColumn(int col, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1) {
    LVCOLUMN c{};
    // The default width of -1 leaves LVCF_WIDTH out, so cx is ignored; a width of 0 is still sent.
    c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
    c.fmt = format;
    c.cx = width;
    c.pszText = const_cast<LPTSTR>(heading);
    return int(SendMessage(LVM_INSERTCOLUMN, WPARAM(col), LPARAM(&c)));
  }
  int InsertItem(int item, LPCTSTR text) {
    LVITEM i{};
    i.mask = LVIF_TEXT;
    i.iItem = item;
    i.pszText = const_cast<LPTSTR>(text);
    // In a sorted list the returned index can differ from item, so later calls should use the
    // result.
    return int(SendMessage(LVM_INSERTITEM, 0, LPARAM(&i)));
  }
  BOOL SetItemText(int item, int sub, LPCTSTR text) {
    LVITEM i{};
    // Only the column travels in the structure, the row goes in wParam; column 0 is the item's own
    // text.
    i.iSubItem = sub;
    i.pszText = const_cast<LPTSTR>(text);
    return BOOL(SendMessage(LVM_SETITEMTEXT, WPARAM(item), LPARAM(&i)));
  }
  int GetItemCount() const { return int(SendMessage(LVM_GETITEMCOUNT)); }
  BOOL DeleteAllItems() { return BOOL(SendMessage(LVM_DELETEALLITEMS)); }
  // The zero wParam means no mask: s replaces the whole extended style, so include the bits to be
  // kept.
  DWORD SetExtendedStyle(DWORD s) { return DWORD(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(s))); }
};
class CProgressCtrl : public CWnd {
public:
  void SetRange32(int lo, int hi) { SendMessage(PBM_SETRANGE32, WPARAM(lo), LPARAM(hi)); }
  int SetPos(int p) { return int(SendMessage(PBM_SETPOS, WPARAM(p))); }
  int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
};
class CSliderCtrl : public CWnd {
public:
  // Both limits share one LPARAM of 16 bits each: 0 and 100 are sent as 0x00640000.
  void SetRange(int lo, int hi, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGE, redraw, MAKELONG(lo, hi)); }
  int GetPos() const { return int(SendMessage(TBM_GETPOS)); }
  void SetPos(int p) { SendMessage(TBM_SETPOS, TRUE, LPARAM(p)); }
};
class CSpinButtonCtrl : public CWnd {
public:
  void SetRange32(int lo, int hi) { SendMessage(UDM_SETRANGE32, WPARAM(lo), LPARAM(hi)); }
  int SetPos32(int p) { return int(SendMessage(UDM_SETPOS32, 0, LPARAM(p))); }
  int GetPos32() const { return int(SendMessage(UDM_GETPOS32)); }
  // w is dereferenced, so a null pointer cannot be used to remove the buddy.
  CWnd *SetBuddy(CWnd *w) { return FromHandle(HWND(SendMessage(UDM_SETBUDDY, WPARAM(w->m_hWnd)))); }
};
class CTabCtrl : public CWnd {
public:
  LONG InsertItem(int item, LPCTSTR text) {
    TCITEM t{};
    t.mask = TCIF_TEXT;
    t.pszText = const_cast<LPTSTR>(text);
    return LONG(SendMessage(TCM_INSERTITEM, WPARAM(item), LPARAM(&t)));
  }
  int GetCurSel() const { return int(SendMessage(TCM_GETCURSEL)); }
  int SetCurSel(int i) { return int(SendMessage(TCM_SETCURSEL, WPARAM(i))); }
  int GetItemCount() const { return int(SendMessage(TCM_GETITEMCOUNT)); }
};
class CToolTipCtrl : public CWnd {
public:
  BOOL Create(CWnd *parent, DWORD style = 0) {
    // Position and size are zero because a tooltip places and sizes itself when it shows.
    return CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, 0, 0, 0, 0, parent ? parent->m_hWnd : nullptr, nullptr);
  }
  void Activate(BOOL on) { SendMessage(TTM_ACTIVATE, on); }
};
class CToolBarCtrl : public CWnd {
public:
  BOOL AddButtons(int n, LPTBBUTTON b) { return BOOL(SendMessage(TB_ADDBUTTONS, WPARAM(n), LPARAM(b))); }
  int GetButtonCount() const { return int(SendMessage(TB_BUTTONCOUNT)); }
  BOOL EnableButton(int id, BOOL on = TRUE) { return BOOL(SendMessage(TB_ENABLEBUTTON, WPARAM(id), on)); }
  BOOL CheckButton(int id, BOOL on = TRUE) { return BOOL(SendMessage(TB_CHECKBUTTON, WPARAM(id), on)); }
  HWND GetToolTips() const { return HWND(SendMessage(TB_GETTOOLTIPS)); }
};
