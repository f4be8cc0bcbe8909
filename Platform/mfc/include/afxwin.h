// The window classes of the class layer: command targets with message maps, windows
// with their handle maps, frames, dialogs with data exchange, the application and its
// threads, menus, device contexts and GDI objects, and the standard controls.
#pragma once

#include "afx.h"
#include "commctrl.h"
#include "win32_ctl.h"
#include "win32_dlg.h"
#include "win32_menu.h"
#include "win32_res.h"
#include "win32_sync.h"
#include "win32_system.h"
#include "win32_thread.h"
#include "win32_ui.h"

#define afx_msg

// Wraps Win32 handles in C++ objects: windows, menus, device contexts and drawing objects each
// hold one handle, and the short methods pass it straight to the Win32 function. Messages reach a
// class through its message map, a static table built by the BEGIN_MESSAGE_MAP and ON_ macros,
// whose entries unpack an AFX_CALL and call the handler; commands go from target to target through
// OnCmdMsg. FromHandle leads from a bare handle back to an object. Dialog values pass through
// CDataExchange, and thread and application objects carry the message loop. The common controls
// are included last because they derive from CWnd.
typedef LPCDLGTEMPLATEW LPCDLGTEMPLATE;

class CCmdTarget;
class CWnd;
// Declared ahead of its place among the application functions because the inline
// CBitmap::LoadBitmap needs it.
HINSTANCE AfxGetResourceHandle();
class CCmdUI;
class CDataExchange;
class CMenu;
class CWinThread;
class CWinApp;

// Message maps. Each entry calls its handler through a small function made by the entry's
// macro, so that every handler keeps its own signature.
struct AFX_CALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Set by entries whose handler answers a value. Entries for void handlers, such as WM_SIZE,
  // leave it as the caller filled it, so it needs a value before the thunk runs.
  LRESULT result;
  // Handlers of a range receive this id to tell which command or control of the range is meant.
  UINT nID;
  int nCode;
  void *pExtra; // CCmdUI* for update handlers, NMHDR* for notifications
};
// TRUE means the call was handled. Most entries return it themselves; the _EX forms pass on the
// handler's own answer.
typedef BOOL (*AFX_THUNK)(CCmdTarget *target, AFX_CALL &call);
struct AFX_MSGMAP_ENTRY {
  // An entry for a registered message also has 0 here, so 0 alone does not mark the end; the end
  // entry has a null pRegistered and a null thunk as well.
  UINT nMessage;  // WM_COMMAND, WM_NOTIFY, a window message, or 0 at the end
  UINT nCode;     // a control's notification code, CN_COMMAND or CN_UPDATE_COMMAND_UI
  UINT nID;       // first command or control id
  // Entries for a single id store that id here too, so one range test can serve both kinds.
  UINT nLastID;   // last id of a range
  // Holds the variable's address, not its value, because the number is known only once the message
  // is registered at run time, while the table is static.
  const UINT *pRegistered; // a registered message, read when the map is searched
  AFX_THUNK thunk;
};
// What a notification handler gets through OnCmdMsg.
struct AFX_NOTIFY {
  LRESULT *pResult;
  NMHDR *pNMHDR;
};
struct AFX_MSGMAP {
  // A function rather than a pointer to the base map, so no map depends on another having been
  // initialized first. A search follows it from the derived class towards the base.
  const AFX_MSGMAP *(*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY *lpEntries;
};

// Equal to BN_CLICKED, so ON_COMMAND and ON_BN_CLICKED for the same id make entries with the same
// key, and a button and a menu command can share a handler.
#define CN_COMMAND 0
// As 0xFFFFFFFF it lies outside the 16 bits of a control's WM_COMMAND notification code, so an
// update entry cannot be taken for a notification.
#define CN_UPDATE_COMMAND_UI UINT(-1)
// WM_COMMAND (0x0111) is reflected as 0xBD11 and WM_NOTIFY (0x004E) as 0xBC4E. Messages up to
// 0x03FF stay below 0xC000, where registered messages begin.
#define WM_REFLECT_BASE 0xBC00u // a reflected message: the control's own map sees WM_REFLECT_BASE + message
#define WM_IDLEUPDATECMDUI 0x0363u

// Leaves the access at protected, so members declared after the macro need their own access label.
#define DECLARE_MESSAGE_MAP()                   \
protected:                                      \
  static const AFX_MSGMAP *GetThisMessageMap(); \
  const AFX_MSGMAP *GetMessageMap() const override;

// Opens the function and its entry table, which END_MESSAGE_MAP must close. The entries rely on
// the local name ThisClass to cast the target, so the ON_ macros work only between the two.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
  const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP *theClass::GetThisMessageMap() {                                \
    typedef theClass ThisClass;                                                    \
    typedef baseClass TheBaseClass;                                                \
    static const AFX_MSGMAP_ENTRY entries[] = {
// Adds the end entry, without which a search would run past the table, and links to the base
// class's map. The static_assert gives ThisClass a use even in a map with no entries.
#define END_MESSAGE_MAP()                                                                \
  { 0, 0, 0, 0, nullptr, nullptr }                                                       \
  }                                                                                      \
  ;                                                                                      \
  static_assert(sizeof(ThisClass) > 0);                                                 \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
  return &messageMap;                                                                    \
  }

// The lambda captures nothing and so converts to an AFX_THUNK. body is a single macro argument:
// semicolons are fine, but a comma outside parentheses would split it. The static_cast is checked
// by nobody at run time and relies on the map being used only for objects of its own class.
#define AFX_ENTRY(msg, code, id, last, body) \
  {UINT(msg), UINT(code), UINT(id), UINT(last), nullptr, [](CCmdTarget *t_, AFX_CALL &c_) -> BOOL { \
     ThisClass *self_ = static_cast<ThisClass *>(t_);                                               \
     (void)self_;                                                                                   \
     (void)c_;                                                                                      \
     body;                                                                                          \
   }},

#define ON_COMMAND(id, fn) AFX_ENTRY(WM_COMMAND, CN_COMMAND, id, id, (self_->*(fn))(); return TRUE)
// The handler takes the id and returns BOOL; FALSE reports the command as not handled.
#define ON_COMMAND_EX(id, fn) AFX_ENTRY(WM_COMMAND, CN_COMMAND, id, id, return (self_->*(fn))(c_.nID))
#define ON_COMMAND_RANGE(id, last, fn) AFX_ENTRY(WM_COMMAND, CN_COMMAND, id, last, (self_->*(fn))(c_.nID); return TRUE)
// pExtra is a void pointer and must have been made from a CCmdUI pointer, since the cast back to
// CCmdUI makes no adjustment for another type.
#define ON_UPDATE_COMMAND_UI(id, fn) \
  AFX_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, (self_->*(fn))(static_cast<CCmdUI *>(c_.pExtra)); return TRUE)
#define ON_UPDATE_COMMAND_UI_RANGE(id, last, fn) \
  AFX_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, last, (self_->*(fn))(static_cast<CCmdUI *>(c_.pExtra)); return TRUE)
// Shares WM_COMMAND with the command entries; the notification code in nCode tells them apart.
#define ON_CONTROL(code, id, fn) AFX_ENTRY(WM_COMMAND, code, id, id, (self_->*(fn))(); return TRUE)
#define ON_CONTROL_RANGE(code, id, last, fn) AFX_ENTRY(WM_COMMAND, code, id, last, (self_->*(fn))(c_.nID); return TRUE)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
// The result is cleared first, so a handler that never writes through its second argument answers
// 0.
#define ON_NOTIFY(code, id, fn)                                                                             \
  AFX_ENTRY(WM_NOTIFY, code, id, id, c_.result = 0;                                                        \
            (self_->*(fn))(static_cast<NMHDR *>(c_.pExtra), reinterpret_cast<LRESULT *>(&c_.result)); return TRUE)
// As ON_NOTIFY, but the handler gets the control id as an extra first argument.
#define ON_NOTIFY_RANGE(code, id, last, fn)                                                                      \
  AFX_ENTRY(WM_NOTIFY, code, id, last, c_.result = 0;                                                           \
            (self_->*(fn))(c_.nID, static_cast<NMHDR *>(c_.pExtra), reinterpret_cast<LRESULT *>(&c_.result)); \
            return TRUE)
// Reflected notifications: the control's own map, before its parent's.
#define ON_CONTROL_REFLECT(code, fn) AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, (self_->*(fn))(); return TRUE)
// The handler's FALSE is passed on as not handled, which leaves the notification open for the
// parent; the plain form always claims it.
#define ON_CONTROL_REFLECT_EX(code, fn) AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, return (self_->*(fn))())
// Code alone selects the entry and the id stays 0, as the control is handling its own
// notification.
#define ON_NOTIFY_REFLECT(code, fn)                                                                          \
  AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, c_.result = 0;                                        \
            (self_->*(fn))(static_cast<NMHDR *>(c_.pExtra), reinterpret_cast<LRESULT *>(&c_.result)); return TRUE)
#define ON_CBN_SELCHANGE_REFLECT(fn) ON_CONTROL_REFLECT(CBN_SELCHANGE, fn)
// The handler sees wParam and lParam as they came, and its return value becomes the answer to the
// message.
#define ON_MESSAGE(msg, fn) AFX_ENTRY(msg, 0, 0, 0, c_.result = (self_->*(fn))(c_.wParam, c_.lParam); return TRUE)
// Does not use AFX_ENTRY, which would store a null pRegistered. var must outlive the map, because
// its address stays in a static table.
#define ON_REGISTERED_MESSAGE(var, fn)                                                        \
  {0, 0, 0, 0, &(var), [](CCmdTarget *t_, AFX_CALL &c_) -> BOOL {                           \
     c_.result = (static_cast<ThisClass *>(t_)->*(fn))(c_.wParam, c_.lParam);                \
     return TRUE;                                                                           \
   }},
// Leaves the result alone: a message posted to a thread has no sender waiting for an answer.
#define ON_THREAD_MESSAGE(msg, fn) AFX_ENTRY(msg, 0, 0, 0, (self_->*(fn))(c_.wParam, c_.lParam); return TRUE)

// The window messages a handler of the standard name takes.
#define ON_WM_CREATE() \
  AFX_ENTRY(WM_CREATE, 0, 0, 0, c_.result = self_->OnCreate(reinterpret_cast<CREATESTRUCT *>(c_.lParam)); return TRUE)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, 0, self_->OnDestroy(); return TRUE)
#define ON_WM_NCDESTROY() AFX_ENTRY(WM_NCDESTROY, 0, 0, 0, self_->OnNcDestroy(); return TRUE)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, 0, 0, 0, self_->OnClose(); return TRUE)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, 0, self_->OnPaint(); return TRUE)
// A nonzero answer tells the system that the background is done and needs no further erasing.
#define ON_WM_ERASEBKGND() \
  AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, c_.result = self_->OnEraseBkgnd(CDC::FromHandle(HDC(c_.wParam))); return TRUE)
#define ON_WM_SIZE() \
  AFX_ENTRY(WM_SIZE, 0, 0, 0, self_->OnSize(UINT(c_.wParam), short(LOWORD(c_.lParam)), short(HIWORD(c_.lParam))); return TRUE)
// The casts to short keep the sign: a window 10 pixels left of the origin arrives as 0xFFF6 and
// must be read as -10, not 65526.
#define ON_WM_MOVE() \
  AFX_ENTRY(WM_MOVE, 0, 0, 0, self_->OnMove(short(LOWORD(c_.lParam)), short(HIWORD(c_.lParam))); return TRUE)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, 0, 0, 0, self_->OnTimer(UINT_PTR(c_.wParam)); return TRUE)
// wParam is the window losing the focus, which can be null; for WM_KILLFOCUS it is the window
// gaining it.
#define ON_WM_SETFOCUS() \
  AFX_ENTRY(WM_SETFOCUS, 0, 0, 0, self_->OnSetFocus(CWnd::FromHandle(HWND(c_.wParam))); return TRUE)
#define ON_WM_KILLFOCUS() \
  AFX_ENTRY(WM_KILLFOCUS, 0, 0, 0, self_->OnKillFocus(CWnd::FromHandle(HWND(c_.wParam))); return TRUE)
#define ON_WM_SHOWWINDOW() \
  AFX_ENTRY(WM_SHOWWINDOW, 0, 0, 0, self_->OnShowWindow(BOOL(c_.wParam), UINT(c_.lParam)); return TRUE)
// Takes the coordinates as signed 16-bit values, because with the mouse captured a point left of
// or above the client area is negative.
#define AFX_MOUSE(name, msg)                                                                                   \
  AFX_ENTRY(msg, 0, 0, 0,                                                                                     \
            self_->name(UINT(c_.wParam), CPoint(short(LOWORD(c_.lParam)), short(HIWORD(c_.lParam)))); return TRUE)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE(OnLButtonDown, WM_LBUTTONDOWN)
#define ON_WM_LBUTTONUP() AFX_MOUSE(OnLButtonUp, WM_LBUTTONUP)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE(OnLButtonDblClk, WM_LBUTTONDBLCLK)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE(OnRButtonDown, WM_RBUTTONDOWN)
#define ON_WM_RBUTTONUP() AFX_MOUSE(OnRButtonUp, WM_RBUTTONUP)
#define ON_WM_MOUSEMOVE() AFX_MOUSE(OnMouseMove, WM_MOUSEMOVE)
// The low word of lParam is the repeat count, the high word holds the scan code and the key state
// bits.
#define ON_WM_KEYDOWN() \
  AFX_ENTRY(WM_KEYDOWN, 0, 0, 0, self_->OnKeyDown(UINT(c_.wParam), LOWORD(c_.lParam), HIWORD(c_.lParam)); return TRUE)
#define ON_WM_CHAR() \
  AFX_ENTRY(WM_CHAR, 0, 0, 0, self_->OnChar(UINT(c_.wParam), LOWORD(c_.lParam), HIWORD(c_.lParam)); return TRUE)
// lParam is the scroll bar control, or null when the window's own bar moved. The position has only
// 16 bits, so for larger ranges ask GetScrollInfo.
#define ON_WM_HSCROLL()                                                                                \
  AFX_ENTRY(WM_HSCROLL, 0, 0, 0,                                                                       \
            self_->OnHScroll(LOWORD(c_.wParam), short(HIWORD(c_.wParam)),                              \
                             reinterpret_cast<CScrollBar *>(CWnd::FromHandle(HWND(c_.lParam)))); return TRUE)
#define ON_WM_VSCROLL()                                                                                \
  AFX_ENTRY(WM_VSCROLL, 0, 0, 0,                                                                       \
            self_->OnVScroll(LOWORD(c_.wParam), short(HIWORD(c_.wParam)),                              \
                             reinterpret_cast<CScrollBar *>(CWnd::FromHandle(HWND(c_.lParam)))); return TRUE)
// The point is in screen coordinates. From the keyboard lParam is -1, which the signed casts turn
// into the point (-1, -1) for the handler to recognize.
#define ON_WM_CONTEXTMENU()                                                                                   \
  AFX_ENTRY(WM_CONTEXTMENU, 0, 0, 0,                                                                          \
            self_->OnContextMenu(CWnd::FromHandle(HWND(c_.wParam)),                                           \
                                 CPoint(short(LOWORD(c_.lParam)), short(HIWORD(c_.lParam)))); return TRUE)
// The low word is the popup's position in its parent menu, the high word is nonzero for the system
// menu.
#define ON_WM_INITMENUPOPUP()                                                                                 \
  AFX_ENTRY(WM_INITMENUPOPUP, 0, 0, 0,                                                                        \
            self_->OnInitMenuPopup(CMenu::FromHandle(HMENU(c_.wParam)), LOWORD(c_.lParam), HIWORD(c_.lParam)); \
            return TRUE)
// The entry is filed under WM_CTLCOLORSTATIC alone, and the kind of control comes from nCode,
// which whoever runs the thunk has to fill. The returned brush becomes the message's answer.
#define ON_WM_CTLCOLOR()                                                                                         \
  AFX_ENTRY(WM_CTLCOLORSTATIC, 0, 0, 0, c_.result = LRESULT(self_->OnCtlColor(CDC::FromHandle(HDC(c_.wParam)), \
                                                                        CWnd::FromHandle(HWND(c_.lParam)),     \
                                                                        UINT(c_.nCode))); return TRUE)
// wParam carries two values: the activation state in the low word and the minimized flag in the
// high word.
#define ON_WM_ACTIVATE()                                                                                        \
  AFX_ENTRY(WM_ACTIVATE, 0, 0, 0,                                                                               \
            self_->OnActivate(LOWORD(c_.wParam), CWnd::FromHandle(HWND(c_.lParam)), HIWORD(c_.wParam)); return TRUE)
// Passes the system's own structure, so what the handler writes there takes effect directly.
#define ON_WM_GETMINMAXINFO() \
  AFX_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, self_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO *>(c_.lParam)); return TRUE)

// The same number as the distance from WM_CTLCOLORMSGBOX (0x0132) to WM_CTLCOLORSTATIC (0x0138).
#define CTLCOLOR_STATIC 6

// Points, sizes and rectangles.
class CPoint : public POINT {
public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
  CPoint(POINT p) : POINT(p) {}
  // Splits a mouse message's lParam with the sign kept: 0x0005FFF6 gives the point (-10, 5).
  CPoint(LPARAM lp) : POINT{short(LOWORD(lp)), short(HIWORD(lp))} {}
  bool operator==(const CPoint &o) const { return x == o.x && y == o.y; }
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
};
class CSize : public SIZE {
public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx, int cy) : SIZE{cx, cy} {}
  CSize(SIZE s) : SIZE(s) {}
  bool operator==(const CSize &o) const { return cx == o.cx && cy == o.cy; }
};
class CRect : public RECT {
public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT &r) : RECT(r) {}
  // The size is added to the corner: point (10, 20) and size (100, 50) give right 110 and bottom
  // 70.
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  // Right and bottom lie just outside the rectangle, so no 1 is added. If right is less than left
  // the width is negative.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division drops the fraction: edges 10 and 21 give 15.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // A point on the left or top edge is inside, one on the right or bottom edge is outside, so
  // adjoining rectangles never both hold a point.
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void SetRectEmpty() { *this = CRect(); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  // The same amount goes off both sides, so a width of 100 deflated by 10 becomes 80.
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  bool operator==(const RECT &o) const { return EqualRect(this, &o); }
  // Lets a CRect stand where Win32 takes a pointer, with no & in the call; the function then
  // writes into this object.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};

// Command targets: the message map and command routing.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
public:
  // Looks for a command, update or notification handler in this target's maps; derived
  // classes route further (a frame to the application, a tool window to its tool).
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo);

protected:
  // The static form lets a derived map name its base's map without an object; the virtual
  // GetMessageMap picks the map of the object's real class.
  static const AFX_MSGMAP *GetThisMessageMap();
  virtual const AFX_MSGMAP *GetMessageMap() const;
  // the entry of the maps for a message (and code and id), or null
  const AFX_MSGMAP_ENTRY *FindEntry(UINT message, UINT code, UINT id) const;
  friend class CWnd;
};

// Update state of a menu entry or a control, asked of the handlers before a popup shows
// and when the application is idle.
class CCmdUI {
public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu *m_pMenu = nullptr;
  CMenu *m_pSubMenu = nullptr;
  CWnd *m_pOther = nullptr;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(LPCTSTR text);
  // Only raises the flag, which lets a handler say that its look at the command should not end the
  // routing.
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  BOOL DoUpdate(CCmdTarget *target, BOOL disableIfNoHandler);
};

class CDC;
class CFont;
class CScrollBar;

// Separate bits for the flags of RunModalLoop, to be combined with |.
#define MLF_NOIDLEMSG 0x0001
#define MLF_NOKICKIDLE 0x0002
#define MLF_SHOWONIDLE 0x0004

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
public:
  HWND m_hWnd = nullptr;
  CWnd() = default;
  ~CWnd() override;
  operator HWND() const { return m_hWnd; }
  // Reads the member directly, so it needs a real object; it does not accept a null pointer. The
  // result is null until a window is attached.
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Handle maps (per thread). A permanent object is one made and attached by the program;
  // FromHandle makes a temporary one for any other window, freed when the thread idles.
  static CWnd *FromHandle(HWND h);
  static CWnd *FromHandlePermanent(HWND h);
  static void DeleteTempMap();
  BOOL Attach(HWND h);
  HWND Detach();
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT id, CWnd *parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT &rect, CWnd *parent, UINT id,
                      LPVOID param = nullptr);
  // The parent is a bare HWND and the menu argument doubles as the child id for a child window;
  // the overload below takes a CWnd, a RECT and an id instead.
  virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx,
                        int cy, HWND parent, HMENU menu, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT &rect, CWnd *parent,
                UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCT &cs);
  virtual void PostNcDestroy();
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG *msg);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);
  virtual void DoDataExchange(CDataExchange *dx);
  virtual BOOL ContinueModal();
  virtual void EndModalLoop(int result);
  int RunModalLoop(DWORD flags = 0);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  void UpdateDialogControls(CCmdTarget *target, BOOL disableIfNoHandler);
  LRESULT Default();

  // Handlers the ON_WM_ entries call; each does the default processing.
  afx_msg int OnCreate(CREATESTRUCT * cs);
  // These handlers are not virtual. A map entry calls the name through its own class, so a derived
  // class replaces a handler by declaring the same name and also needs its own ON_WM_ entry;
  // without the entry its version is not called.
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSetFocus(CWnd *old);
  afx_msg void OnKillFocus(CWnd *next);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnLButtonDown(UINT flags, CPoint p);
  afx_msg void OnLButtonUp(UINT flags, CPoint p);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint p);
  afx_msg void OnRButtonDown(UINT flags, CPoint p);
  afx_msg void OnRButtonUp(UINT flags, CPoint p);
  afx_msg void OnMouseMove(UINT flags, CPoint p);
  afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar *bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar *bar);
  afx_msg void OnContextMenu(CWnd *wnd, CPoint p);
  afx_msg void OnInitMenuPopup(CMenu *popup, UINT index, BOOL sysMenu);
  afx_msg HBRUSH OnCtlColor(CDC *dc, CWnd *wnd, UINT type);
  afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO *mmi);

  // Thin calls on the window.
  LRESULT SendMessage(UINT m, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessage(m_hWnd, m, wp, lp); }
  // Returns before the message is handled, so anything lp points to must stay alive until then;
  // SendMessage waits for the answer.
  BOOL PostMessage(UINT m, WPARAM wp = 0, LPARAM lp = 0) const { return ::PostMessage(m_hWnd, m, wp, lp); }
  void SetWindowText(LPCTSTR s) { ::SetWindowText(m_hWnd, s); }
  void GetWindowText(CString &s) const;
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL EnableWindow(BOOL on = TRUE) { return ::EnableWindow(m_hWnd, on); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
  // Turns corners into a size: {10, 20, 110, 70} moves the window to (10, 20) with width 100 and
  // height 50.
  void MoveWindow(LPCRECT r, BOOL repaint = TRUE) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }
  BOOL SetWindowPos(const CWnd *after, int x, int y, int cx, int cy, UINT flags) {
    // A null after becomes HWND_TOP, which puts the window at the top of the order unless flags
    // contain SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
  }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  // The null rectangle marks the whole client area. Painting happens later through WM_PAINT, or at
  // once with UpdateWindow.
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  // Gives the window that had the focus before.
  CWnd *SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd *GetFocus() { return FromHandle(::GetFocus()); }
  // For a popup window Win32 answers the owner here, not a parent.
  CWnd *GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd *GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  CWnd *GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
  // Finds direct children only, and the first one when several share an id.
  CWnd *GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  LRESULT SendDlgItemMessage(int id, UINT m, WPARAM wp = 0, LPARAM lp = 0) const {
    return ::SendDlgItemMessage(m_hWnd, id, m, wp, lp);
  }
  void SetDlgItemText(int id, LPCTSTR s) { ::SetDlgItemText(m_hWnd, id, s); }
  int GetDlgItemText(int id, CString &s) const;
  // The id is needed again for KillTimer. With a null fn the ticks arrive as WM_TIMER, otherwise
  // fn is called.
  UINT_PTR SetTimer(UINT_PTR id, UINT ms, TIMERPROC fn) { return ::SetTimer(m_hWnd, id, ms, fn); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  DWORD GetStyle() const { return DWORD(::GetWindowLong(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return DWORD(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  void SetFont(CFont *font, BOOL redraw = TRUE);
  CFont *GetFont() const;
  CMenu *GetMenu() const;
  BOOL SetMenu(CMenu *menu);
  void CenterWindow(CWnd *alternate = nullptr);
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

protected:
  // Calls meant for the old procedure must go through this pointer, or the control loses its
  // built-in behaviour.
  WNDPROC m_pfnSuper = nullptr; // the procedure the window had before it was subclassed
  int m_nModalResult = -1;
  DWORD m_nFlags = 0;
  friend LRESULT AfxCallWndProc(CWnd *wnd, HWND h, UINT m, WPARAM wp, LPARAM lp);
  friend BOOL AfxReflectNotify(HWND child, UINT m, WPARAM wp, LPARAM lp, LRESULT *result);
  BOOL DispatchCommand(UINT nID, int nCode, void *pExtra);
  DECLARE_MESSAGE_MAP()

public:
  // Hands out the address of the slot, not its value, so that a derived class can keep the old
  // procedure elsewhere, for example in one static shared by its windows. It is public again after
  // the map macro made the access protected.
  virtual WNDPROC *GetSuperWndProcAddr() { return &m_pfnSuper; }
};

// Separate bits, so that a window can carry several of them at once in m_nFlags.
#define WF_CONTINUEMODAL 0x0001u
#define WF_MODALLOOP 0x0002u
#define WF_TEMPORARY 0x0004u

LRESULT AfxWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

// Frames: the handheld's main frame; commands not handled go to the application.
class CFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CFrameWnd)
public:
  BOOL m_bAutoMenuEnable = TRUE;
  BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT &rect = CRect(),
              CWnd *parent = nullptr, LPCTSTR menuName = nullptr, DWORD exStyle = 0);
  BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW, CWnd *parent = nullptr);
  // Overridden to widen the route: the frame's own maps first, then the application.
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) override;
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()
};

// Data exchange between a dialog's controls and its members.
class CDataExchange {
public:
  // Gives the direction: TRUE carries the controls' contents into the members and checks them,
  // FALSE fills the controls from the members. One DoDataExchange serves both ways.
  BOOL m_bSaveAndValidate;
  CWnd *m_pDlgWnd;
  CDataExchange(CWnd *dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}
  // Each exchange starts by naming its control here or in PrepareEditCtrl, which is how Fail knows
  // where to put the focus.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Does not return to its caller, so a failed check skips the rest of the exchange. Members read
  // before it have already changed.
  [[noreturn]] void Fail(); // focuses the last control prepared and refuses the exchange
  HWND m_hWndLastControl = nullptr;
  // Tells Fail whether the last control was an edit control, whose text can be selected for
  // retyping.
  BOOL m_bEditLastControl = FALSE;
};
// The value is a reference because the same call writes it or reads it, depending on the direction
// in dx.
void DDX_Text(CDataExchange *dx, int id, CString &value);
void DDX_Text(CDataExchange *dx, int id, int &value);
void DDX_Text(CDataExchange *dx, int id, UINT &value);
void DDX_Text(CDataExchange *dx, int id, long &value);
void DDX_Check(CDataExchange *dx, int id, int &value);
// id is the first button of the group and value a zero-based place in it, with -1 for no button
// checked.
void DDX_Radio(CDataExchange *dx, int id, int &value);
// Ties a member object to the control, so it comes before other exchanges that use that object.
void DDX_Control(CDataExchange *dx, int id, CWnd &control);
void DDX_CBIndex(CDataExchange *dx, int id, int &index);
void DDX_LBIndex(CDataExchange *dx, int id, int &index);
void DDX_CBString(CDataExchange *dx, int id, CString &value);
// A DDV check has no id of its own and relies on the last control prepared, so it must directly
// follow the DDX call for the same value; otherwise the focus goes to the wrong control.
void DDV_MaxChars(CDataExchange *dx, const CString &value, int max);
void DDV_MinMaxInt(CDataExchange *dx, int value, int min, int max);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd *parent = nullptr);
  explicit CDialog(LPCTSTR templateName, CWnd *parent = nullptr);
  BOOL Create(UINT templateId, CWnd *parent = nullptr);
  BOOL Create(LPCTSTR templateName, CWnd *parent = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATE tmpl, CWnd *parent = nullptr);
  BOOL InitModalIndirect(LPCDLGTEMPLATE tmpl, CWnd *parent = nullptr);
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  void GotoDlgCtrl(CWnd *ctl);
  // With lParam 0 the message moves by one control: wParam 0 goes forward, and the 1 in
  // PrevDlgCtrl goes back.
  void NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }
  // The answer is not the bare id: the low word is the id and the high word is DC_HASDEFID
  // (0x534B), so IDOK comes back as 0x534B0001. It is 0 when there is no default button.
  DWORD GetDefID() const { return DWORD(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
  // Converts dialog units to pixels in place. The factor depends on the dialog's font, so the
  // window must exist already.
  void MapDialogRect(LPRECT r) const { ::MapDialogRect(m_hWnd, r); }
  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM disableIfNoHandler, LPARAM);

protected:
  // A numeric id can be held here too, as MAKEINTRESOURCE packs it into a pointer; such a value
  // must not be read as text.
  LPCTSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
  CWnd *m_pParentWnd = nullptr;
  BOOL CreateFrom(LPCDLGTEMPLATE tmpl, LPCTSTR name, CWnd *parent);
  friend INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

// Menus: the handle and its calls; GetSubMenu answers a temporary object.
class CMenu : public CObject {
  DECLARE_DYNAMIC(CMenu)
public:
  HMENU m_hMenu = nullptr;
  CMenu() = default;
  ~CMenu() override;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  static CMenu *FromHandle(HMENU h);
  static CMenu *FromHandlePermanent(HMENU h);
  static void DeleteTempMap();
  BOOL Attach(HMENU h);
  HMENU Detach();
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL LoadMenu(UINT id);
  BOOL LoadMenu(LPCTSTR name);
  BOOL DestroyMenu();
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr) { return ::AppendMenu(m_hMenu, flags, id, text); }
  // pos is a command id unless flags contain MF_BYPOSITION; the same holds for ModifyMenu,
  // DeleteMenu and RemoveMenu.
  BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr) {
    return ::InsertMenu(m_hMenu, pos, flags, id, text);
  }
  BOOL ModifyMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr) {
    return ::ModifyMenu(m_hMenu, pos, flags, id, text);
  }
  // Also destroys a popup attached to the entry, so objects holding that popup's handle become
  // stale.
  BOOL DeleteMenu(UINT pos, UINT flags) { return ::DeleteMenu(m_hMenu, pos, flags); }
  // Takes the entry out but leaves its popup alive; the caller then has to destroy or reuse that
  // popup.
  BOOL RemoveMenu(UINT pos, UINT flags) { return ::RemoveMenu(m_hMenu, pos, flags); }
  // The Win32 failure value -1 comes out as 0xFFFFFFFF, so a loop up to the count needs a valid
  // menu.
  UINT GetMenuItemCount() const { return UINT(::GetMenuItemCount(m_hMenu)); }
  // An entry that opens a popup has no command id and answers 0xFFFFFFFF.
  UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
  UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
  int GetMenuString(UINT id, CString &s, UINT flags) const;
  CMenu *GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }
  // Returns the former state, or 0xFFFFFFFF if there is no such entry.
  UINT CheckMenuItem(UINT id, UINT check) { return UINT(::CheckMenuItem(m_hMenu, id, check)); }
  UINT EnableMenuItem(UINT id, UINT enable) { return UINT(::EnableMenuItem(m_hMenu, id, enable)); }
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
  }
  BOOL SetMenuItemBitmaps(UINT pos, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    // The menu does not take over the bitmaps: they must live as long as it uses them, and the
    // program deletes them.
    return ::SetMenuItemBitmaps(m_hMenu, pos, flags, unchecked, checked);
  }
  BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL byPos = FALSE) {
    // byPos moves to third place in the Win32 call, while here it comes last so that it can have a
    // default. The caller fills cbSize and fMask beforehand.
    return ::GetMenuItemInfo(m_hMenu, item, byPos, info);
  }
  BOOL SetMenuItemInfo(UINT item, LPCMENUITEMINFO info, BOOL byPos = FALSE) {
    return ::SetMenuItemInfo(m_hMenu, item, byPos, info);
  }
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd *owner, LPCRECT rect = nullptr) {
    // The 0 is a reserved argument. With TPM_RETURNCMD the result is the chosen command id, or 0
    // for none, not a success flag.
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
  }
};

// Device contexts and GDI objects.
class CGdiObject : public CObject {
public:
  HGDIOBJ m_hObject = nullptr;
  // The object owns its handle: whatever is attached is deleted here unless Detach took it back.
  // It must no longer be selected in a device context by then.
  ~CGdiObject() override { DeleteObject(); }
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ h) {
    // An earlier handle is simply overwritten, so call DeleteObject or Detach first on an object
    // that already holds one.
    m_hObject = h;
    return h != nullptr;
  }
  HGDIOBJ Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
  }
  BOOL DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detaching first clears the member, so the destructor cannot delete the same handle a second
    // time.
    return ::DeleteObject(Detach());
  }
  // Returns the number of bytes written, 0 on failure; size must fit the structure for the kind of
  // object held.
  int GetObject(int size, void *out) const { return ::GetObject(m_hObject, size, out); }
};
class CPen : public CGdiObject {
public:
  CPen() = default;
  // The result of creation is dropped here; a null handle afterwards is the only sign that it
  // failed.
  CPen(int style, int width, COLORREF c) { CreatePen(style, width, c); }
  BOOL CreatePen(int style, int width, COLORREF c) { return Attach(::CreatePen(style, width, c)); }
  operator HPEN() const { return HPEN(m_hObject); }
};
class CBrush : public CGdiObject {
public:
  CBrush() = default;
  explicit CBrush(COLORREF c) { CreateSolidBrush(c); }
  BOOL CreateSolidBrush(COLORREF c) { return Attach(::CreateSolidBrush(c)); }
  // The class keyword in the parameter introduces CBitmap, which is defined only further down.
  BOOL CreatePatternBrush(class CBitmap *b);
  operator HBRUSH() const { return HBRUSH(m_hObject); }
  static CBrush *FromHandle(HBRUSH h);
};
class CFont : public CGdiObject {
public:
  BOOL CreateFontIndirect(const LOGFONT *lf) { return Attach(::CreateFontIndirect(lf)); }
  // The height is in tenths of a point, so 120 asks for 12 points.
  BOOL CreatePointFont(int tenthsOfPoint, LPCTSTR face, CDC *dc = nullptr);
  int GetLogFont(LOGFONT *lf) const { return GetObject(sizeof(LOGFONT), lf); }
  operator HFONT() const { return HFONT(m_hObject); }
  static CFont *FromHandle(HFONT h);
};
class CBitmap : public CGdiObject {
public:
  // Looks in the resource module, which need not be the program's own instance.
  BOOL LoadBitmap(UINT id) { return Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id))); }
  BOOL CreateCompatibleBitmap(CDC *dc, int cx, int cy);
  BOOL CreateBitmap(int cx, int cy, UINT planes, UINT bits, const void *data) {
    return Attach(::CreateBitmap(cx, cy, planes, bits, data));
  }
  operator HBITMAP() const { return HBITMAP(m_hObject); }
};
class CRgn : public CGdiObject {
public:
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
  operator HRGN() const { return HRGN(m_hObject); }
};

class CDC : public CObject {
public:
  HDC m_hDC = nullptr;
  CDC() = default;
  ~CDC() override;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  static CDC *FromHandle(HDC h);
  static void DeleteTempMap();
  BOOL Attach(HDC h) {
    m_hDC = h;
    return h != nullptr;
  }
  HDC Detach() {
    HDC h = m_hDC;
    m_hDC = nullptr;
    return h;
  }
  // A null dc gives a memory context that matches the screen. A new memory context holds a 1 by 1
  // monochrome bitmap, so select a bitmap before drawing.
  BOOL CreateCompatibleDC(CDC *dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
  BOOL DeleteDC() { return m_hDC ? ::DeleteDC(Detach()) : FALSE; }
  // Returns the object selected before. Keep it and select it back before deleting the new one or
  // the context.
  HGDIOBJ SelectObject(HGDIOBJ o) { return ::SelectObject(m_hDC, o); }
  CPen *SelectObject(CPen *p) { return reinterpret_cast<CPen *>(::SelectObject(m_hDC, p->m_hObject)); }
  CGdiObject *SelectStockObject(int i) { return reinterpret_cast<CGdiObject *>(::SelectObject(m_hDC, GetStockObject(i))); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  int SetBkMode(int m) { return ::SetBkMode(m_hDC, m); }
  // The length is passed on, so the text is not cut at an embedded null character.
  BOOL TextOut(int x, int y, const CString &s) { return ::TextOut(m_hDC, x, y, s, s.GetLength()); }
  // With DT_CALCRECT in fmt nothing is drawn and r is resized to fit the text.
  int DrawText(const CString &s, LPRECT r, UINT fmt) { return ::DrawText(m_hDC, s, s.GetLength(), r, fmt); }
  CSize GetTextExtent(const CString &s) const {
    // Starts at zero, so a failed measurement gives an empty size instead of stray values.
    SIZE sz{0, 0};
    ::GetTextExtentPoint32(m_hDC, s, s.GetLength(), &sz);
    return CSize(sz);
  }
  // b must not be null, as its handle is read directly. The right and bottom edges are not
  // painted.
  void FillRect(LPCRECT r, CBrush *b) { ::FillRect(m_hDC, r, HBRUSH(b->m_hObject)); }
  void FillSolidRect(LPCRECT r, COLORREF c);
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  CPoint MoveTo(int x, int y) {
    POINT p;
    ::MoveToEx(m_hDC, x, y, &p);
    return CPoint(p);
  }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  BOOL BitBlt(int x, int y, int cx, int cy, CDC *src, int sx, int sy, DWORD rop) {
    // A null source suits only raster operations that read no source, such as PATCOPY or
    // BLACKNESS.
    return ::BitBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
  BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
  BOOL GetTextMetrics(TEXTMETRIC *tm) const { return ::GetTextMetrics(m_hDC, tm); }
  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the value SaveDC returned, or -1 for the latest saved state; states saved after the
  // restored one are lost.
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
};
class CPaintDC : public CDC {
public:
  // For use while WM_PAINT is being handled. Outside it, CClientDC is the one to use.
  explicit CPaintDC(CWnd *w);
  ~CPaintDC() override;
  // Its rcPaint is the part that needs painting, so a handler can skip what lies outside.
  PAINTSTRUCT m_ps{};

private:
  HWND m_hWnd;
};
class CClientDC : public CDC {
public:
  explicit CClientDC(CWnd *w);
  ~CClientDC() override;

private:
  // Kept because ReleaseDC asks for the window together with the context; CWindowDC keeps its own
  // for the same purpose.
  HWND m_hWnd;
};
class CWindowDC : public CDC {
public:
  explicit CWindowDC(CWnd *w);
  ~CWindowDC() override;

private:
  HWND m_hWnd;
};

// Standard controls.
class CButton : public CWnd {
public:
  int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int c) { SendMessage(BM_SETCHECK, WPARAM(c)); }
  // Keeps the low byte, so flags such as BS_LEFTTEXT stay in with the type: style 0x50010023 gives
  // 0x23, a BS_AUTOCHECKBOX (3) with its text on the left (0x20). Mask further to compare types.
  UINT GetButtonStyle() const { return UINT(GetStyle() & 0xFF); }
  void SetButtonStyle(UINT s, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, s, redraw); }
};
class CStatic : public CWnd {
public:
  // Gives back the former icon, which the caller may have to destroy.
  HICON SetIcon(HICON i) { return HICON(SendMessage(STM_SETICON, WPARAM(i))); }
};
class CEdit : public CWnd {
public:
  void SetLimitText(UINT n) { SendMessage(EM_LIMITTEXT, n); }
  // The default 0 does not forbid typing: it sets the control's largest limit.
  void LimitText(int n = 0) { SendMessage(EM_LIMITTEXT, WPARAM(n)); }
  void SetSel(int start, int end, BOOL noScroll = FALSE) {
    // Start 0 with end -1 selects all the text, and start -1 removes the selection.
    SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end));
    (void)noScroll;
  }
  void GetSel(int &start, int &end) const {
    DWORD s = 0, e = 0;
    // The two ends come back through the pointers as full 32-bit values; the message's own answer
    // packs them into 16 bits each and fails for long texts.
    SendMessage(EM_GETSEL, WPARAM(&s), LPARAM(&e));
    start = int(s);
    end = int(e);
  }
  // With nothing selected the text goes in at the caret. By default the change cannot be undone by
  // the user.
  void ReplaceSel(LPCTSTR s, BOOL undo = FALSE) { SendMessage(EM_REPLACESEL, undo, LPARAM(s)); }
  void SetReadOnly(BOOL on = TRUE) { SendMessage(EM_SETREADONLY, on); }
  // An empty control still counts one line.
  int GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
};
class CListBox : public CWnd {
public:
  // Returns the place the string got, which in a sorted box need not be the end, or a negative
  // value on failure.
  int AddString(LPCTSTR s) { return int(SendMessage(LB_ADDSTRING, 0, LPARAM(s))); }
  // Index -1 adds at the end. The place is taken as given, even in a sorted box.
  int InsertString(int i, LPCTSTR s) { return int(SendMessage(LB_INSERTSTRING, WPARAM(i), LPARAM(s))); }
  int DeleteString(UINT i) { return int(SendMessage(LB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
  // Index -1 clears the selection, and the answer is then LB_ERR although nothing went wrong.
  int SetCurSel(int i) { return int(SendMessage(LB_SETCURSEL, WPARAM(i))); }
  void GetText(int i, CString &s) const;
  // Failure also comes back as LB_ERR, cast to the unsigned type, so stored data of -1 cannot be
  // told from an error.
  DWORD_PTR GetItemData(int i) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(i))); }
  int SetItemData(int i, DWORD_PTR d) { return int(SendMessage(LB_SETITEMDATA, WPARAM(i), LPARAM(d))); }
};
class CComboBox : public CWnd {
public:
  int AddString(LPCTSTR s) { return int(SendMessage(CB_ADDSTRING, 0, LPARAM(s))); }
  int InsertString(int i, LPCTSTR s) { return int(SendMessage(CB_INSERTSTRING, WPARAM(i), LPARAM(s))); }
  int DeleteString(UINT i) { return int(SendMessage(CB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  // As in the list box, -1 clears the selection; the program's own call sends no CBN_SELCHANGE.
  int SetCurSel(int i) { return int(SendMessage(CB_SETCURSEL, WPARAM(i))); }
  void GetLBText(int i, CString &s) const;
  // The search begins behind after and wraps round to the start, so -1 covers the whole list. Case
  // is ignored.
  int FindStringExact(int after, LPCTSTR s) const { return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(after), LPARAM(s))); }
  DWORD_PTR GetItemData(int i) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(i))); }
  int SetItemData(int i, DWORD_PTR d) { return int(SendMessage(CB_SETITEMDATA, WPARAM(i), LPARAM(d))); }
};
class CScrollBar : public CWnd {
public:
  // SB_CTL means that m_hWnd is itself the scroll bar, not a window with bars on its edge.
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int p, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, p, redraw); }
  // The caller sets cbSize and fMask, and only the fields named in fMask change.
  BOOL SetScrollInfo(LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, si, redraw); }
  BOOL GetScrollInfo(LPSCROLLINFO si, UINT mask = SIF_ALL) {
    // Overwrites the caller's fMask; cbSize must still be set beforehand. SIF_ALL includes
    // nTrackPos, the full 32-bit position during a drag.
    si->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, si);
  }
};

// Threads with their own queue, and the application (the main thread's).
typedef UINT (*AFX_THREADPROC)(LPVOID);
class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
public:
  CWinThread() = default;
  // Only stores the function and its argument; the thread begins with CreateThread.
  CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}
  CWnd *m_pMainWnd = nullptr;
  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  // While TRUE the object goes away with its thread, so a pointer to it cannot be trusted after
  // the thread may have ended. Anyone who wants to wait on m_hThread clears this before the thread
  // runs.
  BOOL m_bAutoDelete = TRUE;
  virtual BOOL InitInstance();
  virtual int ExitInstance();
  virtual int Run();
  virtual BOOL OnIdle(LONG count);
  virtual BOOL PreTranslateMessage(MSG *msg);
  virtual BOOL PumpMessage();
  virtual CWnd *GetMainWnd() { return m_pMainWnd; }
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0);
  DWORD ResumeThread();
  // Needs the id of a started thread. It fails if that thread has no message queue yet.
  BOOL PostThreadMessage(UINT m, WPARAM wp, LPARAM lp) { return ::PostThreadMessage(m_nThreadID, m, wp, lp); }
  ~CWinThread() override;

  // Null for a thread started from a class, whose work is in InitInstance and Run instead of a
  // function.
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;
  BOOL DispatchThreadMessage(MSG *msg);

protected:
  int m_nExitCode = 0;
  HANDLE m_startEvent = nullptr; // a suspended thread's start, awaited by ResumeThread
  DECLARE_MESSAGE_MAP()
};
// Starts a worker from a function. Pass CREATE_SUSPENDED to change the object, such as
// m_bAutoDelete, before ResumeThread lets it run.
CWinThread *AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = 0, UINT stackSize = 0,
                           DWORD flags = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
// Starts a thread from a class derived from CWinThread, which is made from its runtime class and
// so has to support dynamic creation.
CWinThread *AfxBeginThread(CRuntimeClass *threadClass, int priority = 0, UINT stackSize = 0, DWORD flags = 0,
                           LPSECURITY_ATTRIBUTES sa = nullptr);
CWinThread *AfxGetThread();
void AfxEndThread(UINT exitCode, BOOL deleteThread = TRUE);

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;
  HINSTANCE m_hInstance = nullptr;
  LPCTSTR m_pszAppName = nullptr;
  // An empty text rather than null, so it can be read without a test.
  LPCTSTR m_lpCmdLine = TEXT("");
  int m_nCmdShow = SW_SHOWNORMAL;
  // Reads from m_hInstance and not from the resource handle that CBitmap::LoadBitmap uses.
  HICON LoadIcon(UINT id) const { return ::LoadIcon(m_hInstance, MAKEINTRESOURCE(id)); }
  // The null instance selects the system's own cursors, such as IDC_ARROW, which must not be
  // destroyed.
  HCURSOR LoadStandardCursor(LPCTSTR id) const { return ::LoadCursor(nullptr, id); }
  BOOL OnIdle(LONG count) override;
};
CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The program's main: the application object's InitInstance, then Run (or ExitInstance
// when InitInstance refused).
int AfxWinMain(int argc = 0, char **argv = nullptr);

int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = UINT(-1));
BOOL AfxRegisterClass(WNDCLASS *wc);
// A class name for the style, cursor, background and icon, registered once.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

#include "afxcmn.h"
