// A read-only, scrollable view of marked-up text: mouse and word selection, copying,
// clickable links and a context menu.
#pragma once

#include "NEB_CTextFormat.h"
#include "afxwin.h"

// Window style bits (low word).
#define NEB_ES_PASSTHROUGH 0x0001u    // clicks not on a link go on to the parent; no selection
#define NEB_ES_GRAYSELECTION 0x0002u  // without the focus the selection shows in grey
#define NEB_ES_TRANSPARENT 0x0004u    // painted on the parent's dialog brush
#define NEB_ES_FOLLOWEND 0x0008u      // a view at the end stays there when the text changes
#define NEB_ES_KEEPPLAIN 0x0010u      // keeps a plain copy of the text for isEmpty

// A click on a link: WM_NOTIFY to the parent with this code.
#define NEB_EN_LINKCLICK (0u - 595u)
struct NEB_NMEDITLINK {
  NMHDR hdr;
  LPCTSTR url; // valid during the call
  int link;
};

class NEB_CEdit : public CWnd {
public:
  NEB_CEdit();
  ~NEB_CEdit() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);

  void setText(LPCTSTR text, BOOL scrollToEnd);
  // Adds marked-up text at the end, laying out only what it adds. The view goes to the end with
  // toEnd, or with NEB_ES_FOLLOWEND when it shows the end already; else it keeps its place.
  void appendText(LPCTSTR text, BOOL toEnd);
  CSize setMargins(CSize margins);
  BOOL isEmpty() const;
  CSize getIdealSize();
  int getHeightForLines(int lines);
  int getLineHeight() const { return m_text.getTallestLineHeight(); }
  // Locked, the view lays its text out but paints nothing; unlocked, it paints what it held back.
  void lockUpdate(BOOL lock);

  // The block shown, and the view's place, for owners and tests.
  NEB_CTextFormat &textFormat() { return m_text; }
  int getScrollPos() const { return m_nScrollPos; }

  enum { ID_CUT = 5000, ID_COPY = 5001, ID_PASTE = 5002 };

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  void updateLayout(bool toEnd);
  bool followsEnd() const;
  void placeView(int content, int page, bool toEnd);
  // Wraps the text for a view of this width; returns the content's height.
  int wrapTo(int width, HDC dc);
  int wrapWidthFor(int width) const;
  void showAppended(int previousPos);
  void paint();
  void scrollTo(int position);
  void onVScroll(UINT code);
  int charAt(POINT p, int &side);
  void onLButtonDown(UINT flags, POINT p);
  void onMouseMove(POINT p);
  void onLButtonUp(POINT p);
  void onContextMenu(POINT p);
  void onKeyDown(UINT key);
  void setCursorFor(POINT p);
  void applyFocusColour();
  void restoreFocus();
  int scrollRange() const { return m_nContentHeight; }
  int pageSize() const;

  HCURSOR m_arrow = nullptr;
  HCURSOR m_ibeam = nullptr;
  HCURSOR m_hand = nullptr;
  HMENU m_menu = nullptr;
  COLORREF m_background = 0xFF000000u;
  CSize m_margins{2, 2};
  int m_nScrollPos = 0;
  int m_nContentHeight = 0;
  bool m_bReaderAtEnd = true; // the reader has not scrolled back from the end
  int m_nAnchor = -1;
  int m_nAnchorSide = 0;
  bool m_bCaptured = false;
  bool m_bHasFocus = false;
  // a link was clicked with this press: the cursor its receiver left (a wait cursor while the
  // address opens) stays when the button goes up
  bool m_bLinkPressed = false;
  HWND m_hPreviousFocus = nullptr;
  bool m_bLocked = false;
  bool m_bPending = false;
  bool m_bLayingOut = false;
  NEB_CTextFormat m_text;
  CString m_markup; // the text as set, parsed again after a font change
  CString m_plain;
};
