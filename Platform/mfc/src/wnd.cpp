// Command targets and windows: message maps and routing, the per-thread handle maps,
// creation through a creation hook that subclasses the new window, the window procedure,
// reflected notifications, update handlers and the modal loop.
#include "afxwin.h"
#include "mfc_internal.h"

#include <map>
#include <memory>

// Ties CWnd objects to window handles and delivers messages to handlers found in message maps.
// Creation goes through beginCreate, whose hook binds the object to the first window made, so it
// sees messages from the start. AfxWndProc looks up the object, AfxCallWndProc records the
// message, and WindowProc tries OnWndMsg before the previous window procedure. Commands and
// notifications from a control go to its own map first, then along OnCmdMsg, which also serves
// update handlers through CCmdUI. Handle maps, creation state and the current message are per
// thread, so an object is found only on the thread that attached it.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap() {
  // An entry with a null thunk ends a map; this one has nothing else and no base, so the search
  // stops here.
  static const AFX_MSGMAP_ENTRY none[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, none};
  return &map;
}
const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY *CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
  // Starts in the most derived map and goes on to its bases, so a derived entry hides a base entry
  // for the same message.
  for (const AFX_MSGMAP *m = GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY *e = m->lpEntries; e->thunk; ++e) {
      if (e->pRegistered) {
        // Registered message numbers are known only at run time, so the entry points at a
        // variable; while that holds 0 nothing matches.
        if (*e->pRegistered && *e->pRegistered == message) return e;
        continue;
      }
      if (e->nMessage != message) continue;
      // Commands and notifications must match the code and an id within nID to nLastID. Reflected
      // ones skip the id, since the control is looking in its own map.
      if (message == WM_COMMAND || message == WM_NOTIFY || message >= WM_REFLECT_BASE) {
        if (e->nCode != code) continue;
        if (message < WM_REFLECT_BASE && (id < e->nID || id > e->nLastID)) continue;
      }
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) {
  const AFX_MSGMAP_ENTRY *e;
  AFX_CALL call{0, 0, 0, 0, nID, nCode, pExtra};
  // OnNotify packs WM_NOTIFY into the high word to mark a notification. The full code is read from
  // the header, because the packed one keeps just 16 bits.
  if (HIWORD(UINT(nCode)) == WM_NOTIFY && UINT(nCode) != CN_UPDATE_COMMAND_UI) {
    auto *n = static_cast<AFX_NOTIFY *>(pExtra);
    e = FindEntry(WM_NOTIFY, n->pNMHDR->code, nID);
    if (!e) return FALSE;
    // Handler info turns the call into a question: TRUE if an entry exists, without running it.
    if (pHandlerInfo) return TRUE;
    call.message = WM_NOTIFY;
    call.pExtra = n->pNMHDR;
    BOOL r = e->thunk(this, call);
    *n->pResult = call.result;
    return r;
  }
  e = FindEntry(WM_COMMAND, UINT(nCode), nID);
  if (!e) return FALSE;
  if (pHandlerInfo) return TRUE;
  call.message = WM_COMMAND;
  BOOL r = e->thunk(this, call);
  // A handler that asked for further routing counts as not having handled the update; the flag is
  // cleared so that the next target starts fresh.
  if (UINT(nCode) == CN_UPDATE_COMMAND_UI && static_cast<CCmdUI *>(pExtra)->m_bContinueRouting) {
    static_cast<CCmdUI *>(pExtra)->m_bContinueRouting = FALSE;
    return FALSE;
  }
  return r;
}

// Update state.
void CCmdUI::Enable(BOOL on) {
  if (m_pMenu) {
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  } else if (m_pOther) {
    // a control losing its enabled state does not keep the focus
    if (!on && ::GetFocus() == m_pOther->m_hWnd) {
      // Focus is moved on while the control is still enabled, since a disabled window would keep
      // it and swallow the keyboard.
      if (HWND parent = ::GetParent(m_pOther->m_hWnd)) ::SendMessage(parent, WM_NEXTDLGCTL, 0, 0);
    }
    m_pOther->EnableWindow(on);
  }
  m_bEnableChanged = TRUE;
}
void CCmdUI::SetCheck(int check) {
  // A menu knows on or off, so 2 shows as checked; a button gets the number itself.
  if (m_pMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  else if (m_pOther) m_pOther->SendMessage(BM_SETCHECK, WPARAM(check));
}
void CCmdUI::SetRadio(BOOL on) {
  if (!m_pMenu) {
    SetCheck(on ? 1 : 0);
    return;
  }
  MENUITEMINFO mi{};
  mi.cbSize = sizeof(mi);
  // Type and state are read first so that the other bits go back unchanged.
  mi.fMask = MIIM_FTYPE | MIIM_STATE;
  ::GetMenuItemInfo(m_pMenu->m_hMenu, m_nIndex, TRUE, &mi);
  mi.fType |= MFT_RADIOCHECK;
  mi.fState = on ? (mi.fState | MFS_CHECKED) : (mi.fState & ~MFS_CHECKED);
  ::SetMenuItemInfo(m_pMenu->m_hMenu, m_nIndex, TRUE, &mi);
}
void CCmdUI::SetText(LPCTSTR text) {
  if (m_pMenu) {
    // ModifyMenu replaces the item's flags, so grey and check marks have to be carried over.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED | MF_DISABLED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
  } else if (m_pOther) {
    m_pOther->SetWindowText(text);
  }
}
BOOL CCmdUI::DoUpdate(CCmdTarget *target, BOOL disableIfNoHandler) {
  m_bEnableChanged = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, int(CN_UPDATE_COMMAND_UI), this, nullptr);
  // without an update handler, an entry without a command handler is disabled
  if (!handled && disableIfNoHandler && !m_bEnableChanged) {
    // A non-null last argument makes OnCmdMsg look for a command handler without running it.
    int probe = 0;
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &probe));
  }
  return handled;
}

// Handle maps.
namespace {
struct Maps {
  std::map<HWND, CWnd *> permanent;
  // Wrappers made on demand by FromHandle and owned here, unlike the permanent objects, which are
  // merely pointed to.
  std::map<HWND, std::unique_ptr<CWnd>> temporary;
};
thread_local Maps t_maps;
thread_local CWnd *t_creating = nullptr;
thread_local HHOOK t_createHook = nullptr;
thread_local MSG t_lastMessage{};

LRESULT createHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND && t_creating) {
    CWnd *w = t_creating;
    // Cleared before subclassing so that children made during the same creation are not bound to
    // this object too.
    t_creating = nullptr;
    // At this point the window has had no WM_NCCREATE or WM_CREATE yet, so the object receives
    // both.
    mfc::subclass(w, reinterpret_cast<HWND>(wp));
  }
  return CallNextHookEx(t_createHook, code, wp, lp);
}
} // namespace

namespace mfc {
void subclass(CWnd *w, HWND h) {
  // Attached first, so that AfxWndProc finds the object as soon as it is installed.
  w->Attach(h);
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  // Storing AfxWndProc as its own predecessor would make DefWindowProc call itself without end.
  if (old != AfxWndProc) *w->GetSuperWndProcAddr() = old;
}
void beginCreate(CWnd *w) {
  t_creating = w;
  // one hook per thread, kept: it acts only while a window of ours is being made
  if (!t_createHook) t_createHook = SetWindowsHookEx(WH_CBT, createHook, nullptr, GetCurrentThreadId());
}
void endCreate() { t_creating = nullptr; }
BOOL walkPreTranslateTree(HWND stopAt, MSG *msg) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd *w = CWnd::FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
    // GetParent also returns a popup's owner, so the walk ends at the first window that is not a
    // child.
    if (h == stopAt || !(::GetWindowLong(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return FALSE;
}
BOOL pumpMessage() {
  MSG msg;
  // WM_QUIT is posted again so that the loop outside a nested one sees it as well.
  if (!::GetMessage(&msg, nullptr, 0, 0)) {
    ::PostQuitMessage(int(msg.wParam));
    return FALSE;
  }
  CWinThread *thread = AfxGetThread();
  BOOL eaten = thread ? thread->PreTranslateMessage(&msg) : walkPreTranslateTree(nullptr, &msg);
  if (!eaten) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  return TRUE;
}
bool isIdleMessage(const MSG &m) {
  // Messages that come often or can follow from idle work itself do not start another idle round.
  return m.message != WM_PAINT && m.message != WM_TIMER && m.message != WM_NULL && m.message != WM_MOUSEMOVE;
}
} // namespace mfc

CWnd *CWnd::FromHandlePermanent(HWND h) {
  auto it = t_maps.permanent.find(h);
  return it == t_maps.permanent.end() ? nullptr : it->second;
}
CWnd *CWnd::FromHandle(HWND h) {
  if (!h) return nullptr;
  if (CWnd *p = FromHandlePermanent(h)) return p;
  // Reserved under the handle and filled on first use. Such a pointer is good until DeleteTempMap,
  // or until Attach gives the window a permanent object.
  auto &slot = t_maps.temporary[h];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = h;
    // Keeps the destructor from destroying a window the wrapper does not own.
    slot->m_nFlags |= WF_TEMPORARY;
  }
  return slot.get();
}
void CWnd::DeleteTempMap() {
  for (auto &t : t_maps.temporary) t.second->m_hWnd = nullptr;
  t_maps.temporary.clear();
}
BOOL CWnd::Attach(HWND h) {
  // An object holds one window at a time; Detach comes before another Attach.
  if (!h || m_hWnd) return FALSE;
  m_hWnd = h;
  t_maps.permanent[h] = this;
  // a temporary object for the same window is forgotten
  auto it = t_maps.temporary.find(h);
  if (it != t_maps.temporary.end()) {
    it->second->m_hWnd = nullptr;
    t_maps.temporary.erase(it);
  }
  return TRUE;
}
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto it = t_maps.permanent.find(h);
    // The entry goes only if it is this object's own, as another may have attached to the handle
    // since.
    if (it != t_maps.permanent.end() && it->second == this) t_maps.permanent.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}
BOOL CWnd::SubclassWindow(HWND h) {
  // A window with a permanent object on this thread is refused, as the map holds one object per
  // handle.
  if (!::IsWindow(h) || FromHandlePermanent(h)) return FALSE;
  mfc::subclass(this, h);
  return TRUE;
}
BOOL CWnd::SubclassDlgItem(UINT id, CWnd *parent) {
  HWND h = ::GetDlgItem(parent ? parent->m_hWnd : nullptr, int(id));
  return h && SubclassWindow(h);
}
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

CWnd::~CWnd() {
  // The permanent object destroys the window; a temporary or already detached one leaves it.
  if (m_hWnd && !(m_nFlags & WF_TEMPORARY) && FromHandlePermanent(m_hWnd) == this) {
    // an object going before its window takes the window with it
    HWND h = m_hWnd;
    // Messages from DestroyWindow must not reach an object whose derived parts are already gone.
    UnsubclassWindow();
    ::DestroyWindow(h);
  }
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT &cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU menu, LPVOID param) {
  CREATESTRUCT cs{param, AfxGetInstanceHandle(), menu, parent, cy, cx, y, x, LONG(style), windowName, className,
                  exStyle};
  // PostNcDestroy is called although no window existed, so that a self-deleting class such as
  // CFrameWnd frees itself; nothing may touch the object after it.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  mfc::beginCreate(this);
  // Uses the fields of cs, so changes made by PreCreateWindow take effect.
  HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                            cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  mfc::endCreate();
  return h != nullptr;
}
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT &r, CWnd *parent,
                    UINT id, LPVOID param) {
  return CreateEx(exStyle, className, windowName, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                  parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(uintptr_t(id)), param);
}
BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT &r, CWnd *parent, UINT id,
                  LPVOID param) {
  return CreateEx(0, className, windowName, style | WS_CHILD, r, parent, id, param);
}
BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }
void CWnd::PostNcDestroy() {}

LRESULT AfxCallWndProc(CWnd *w, HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // Sends can nest, so the outer message is put back for Default. After WindowProc the object may
  // have deleted itself, and w is not used again.
  MSG saved = t_lastMessage;
  t_lastMessage = MSG{h, m, wp, lp, 0, {0, 0}};
  LRESULT r = w->WindowProc(m, wp, lp);
  t_lastMessage = saved;
  return r;
}
LRESULT AfxWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  CWnd *w = CWnd::FromHandlePermanent(h);
  if (!w) return ::DefWindowProc(h, m, wp, lp);
  return AfxCallWndProc(w, h, m, wp, lp);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::Default() {
  // Replays the message as it arrived, so arguments a handler changed are not passed on.
  return DefWindowProc(t_lastMessage.message, t_lastMessage.wParam, t_lastMessage.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    LRESULT r = 0;
    if (!OnNotify(wParam, lParam, &r)) return FALSE;
    *result = r;
    return TRUE;
  }
  UINT key = message;
  int code = 0;
  // WM_CTLCOLORBTN, for example, gives code 3, the same number as CTLCOLOR_BTN.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    // one handler serves every control colour message; the type tells which
    key = WM_CTLCOLORSTATIC;
    code = int(message - WM_CTLCOLORMSGBOX);
  }
  const AFX_MSGMAP_ENTRY *e = FindEntry(key, 0, 0);
  if (!e) return FALSE;
  AFX_CALL call{message, wParam, lParam, 0, 0, code, nullptr};
  HWND self = m_hWnd;
  (void)self;
  if (!e->thunk(this, call)) return FALSE;
  *result = call.result;
  return TRUE;
}

BOOL AfxReflectNotify(HWND child, UINT m, WPARAM wp, LPARAM lp, LRESULT *result) {
  CWnd *c = CWnd::FromHandlePermanent(child);
  return c && c->OnChildNotify(m, wp, lp, result);
}
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  UINT code = message == WM_NOTIFY ? reinterpret_cast<NMHDR *>(lParam)->code : HIWORD(wParam);
  const AFX_MSGMAP_ENTRY *e = FindEntry(WM_REFLECT_BASE + message, code, 0);
  if (!e) return FALSE;
  AFX_CALL call{WM_REFLECT_BASE + message, wParam, lParam, 0, UINT(LOWORD(wParam)), int(code),
                message == WM_NOTIFY ? reinterpret_cast<void *>(lParam) : nullptr};
  BOOL r = e->thunk(this, call);
  if (result) *result = call.result;
  return r;
}
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  int code = HIWORD(wParam);
  auto ctl = reinterpret_cast<HWND>(lParam);
  if (ctl) {
    // the control's own map sees its notification first
    if (AfxReflectNotify(ctl, WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
  } else {
    code = CN_COMMAND; // menus and accelerators
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT *result) {
  auto *hdr = reinterpret_cast<NMHDR *>(lParam);
  if (!hdr) return FALSE;
  if (AfxReflectNotify(hdr->hwndFrom, WM_NOTIFY, hdr->idFrom, lParam, result)) return TRUE;
  AFX_NOTIFY n{result, hdr};
  return OnCmdMsg(UINT(hdr->idFrom), int(MAKELONG(WORD(hdr->code), WM_NOTIFY)), &n, nullptr);
}
BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }
void CWnd::DoDataExchange(CDataExchange *) {}

// Default handlers.
int CWnd::OnCreate(CREATESTRUCT *) { return int(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() {
  // The old procedure runs while the object is still attached, since DefWindowProc needs m_hWnd
  // and m_pfnSuper.
  Default();
  // the window is gone: the object lets go of it, then may delete itself
  HWND h = m_hWnd;
  // Restored only while ours is still installed; a later subclasser would otherwise be cut out.
  if (m_pfnSuper && reinterpret_cast<WNDPROC>(::GetWindowLongPtr(h, GWLP_WNDPROC)) == AfxWndProc)
    ::SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  Detach();
  // Comes last because CFrameWnd deletes itself here.
  PostNcDestroy();
}
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC *) { return BOOL(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd *) { Default(); }
void CWnd::OnKillFocus(CWnd *) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar *) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar *) { Default(); }
void CWnd::OnContextMenu(CWnd *, CPoint) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC *, CWnd *, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnActivate(UINT, CWnd *, BOOL) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO *) { Default(); }

// The entries of a popup about to show ask their update handlers, so that what the popup
// draws is already current.
void CWnd::OnInitMenuPopup(CMenu *popup, UINT, BOOL sysMenu) {
  Default();
  if (sysMenu || !popup) return;
  const BOOL autoDisable = IsKindOf(RUNTIME_CLASS(CFrameWnd)) && static_cast<CFrameWnd *>(this)->m_bAutoMenuEnable;
  CCmdUI state;
  state.m_pMenu = popup;
  UINT count = popup->GetMenuItemCount();
  for (UINT i = 0; i < count; ++i) {
    UINT id = popup->GetMenuItemID(int(i));
    if (id == 0 || id == UINT(-1)) continue; // separators and submenus
    state.m_nIndex = i;
    state.m_nID = id;
    // Ids from 0xF000 up are system commands such as SC_CLOSE, which the system carries out
    // itself, so a missing handler must not grey them.
    state.DoUpdate(this, autoDisable && id < 0xF000);
  }
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

// Idle update of a window's controls by their ids.
void CWnd::UpdateDialogControls(CCmdTarget *target, BOOL disableIfNoHandler) {
  CCmdUI state;
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    int id = ::GetDlgCtrlID(c);
    // Static controls commonly carry the id -1, seen here as 0xFFFF or a negative number, so they
    // can't be told apart by it.
    if (id <= 0 || id == 0xFFFF) continue;
    state.m_nID = UINT(id);
    state.m_pOther = FromHandle(c);
    state.DoUpdate(target, disableIfNoHandler);
  }
}

// The modal loop of a window: shows it when the queue first runs dry (MLF_SHOWONIDLE) and
// tells the owner it waits (WM_ENTERIDLE) until EndModalLoop.
BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }
void CWnd::EndModalLoop(int result) {
  m_nModalResult = result;
  if (m_nFlags & WF_CONTINUEMODAL) {
    // The message posted next wakes a GetMessage that is waiting, so the loop notices the cleared
    // flag.
    m_nFlags &= ~WF_CONTINUEMODAL;
    ::PostMessage(m_hWnd, WM_NULL, 0, 0);
  }
}
int CWnd::RunModalLoop(DWORD flags) {
  // Copied because the window may be destroyed during the loop; the object itself must survive it,
  // since its flags and result are used at the end.
  HWND self = m_hWnd;
  bool idle = true;
  bool show = (flags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
  HWND owner = ::GetWindow(self, GW_OWNER);
  if (!owner) owner = ::GetParent(self);
  m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
  MSG msg;
  for (;;) {
    // When the queue is empty, one idle round shows the window if asked and notifies the owner;
    // after that pumpMessage may block.
    while (idle && !::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (show) {
        ::ShowWindow(self, SW_SHOWNORMAL);
        ::UpdateWindow(self);
        show = false;
      }
      if (!(flags & MLF_NOIDLEMSG) && owner) ::SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, LPARAM(self));
      idle = false;
      if (!::IsWindow(self) || !ContinueModal()) goto done;
    }
    do {
      if (!mfc::pumpMessage()) goto done;
      // Tested after each message, as a handler may have ended the loop or destroyed the window.
      if (!::IsWindow(self) || !ContinueModal()) goto done;
      if (mfc::isIdleMessage(msg)) idle = true;
    } while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  }
done:
  m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
  return m_nModalResult;
}

BOOL CWnd::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  try {
    // An exchange fails by throwing a CException, which is deleted here and becomes FALSE;
    // CPropertyPage::OnKillActive uses that to keep its page.
    DoDataExchange(&dx);
  } catch (CException *e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

void CWnd::GetWindowText(CString &s) const {
  int n = ::GetWindowTextLength(m_hWnd);
  // One more for the terminator; the length is then set from what was copied, as
  // GetWindowTextLength may report more than there is.
  LPTSTR b = s.GetBufferSetLength(n + 1);
  int got = ::GetWindowText(m_hWnd, b, n + 1);
  s.ReleaseBuffer(got);
}
// An item's text: its length first, so that the buffer takes it whole; an item that does not
// exist gives an empty text.
namespace {
void itemText(const CWnd *w, UINT lenMsg, UINT textMsg, int i, CString &s) {
  LRESULT n = w->SendMessage(lenMsg, WPARAM(i));
  // LB_ERR and CB_ERR are -1, so a bad index ends here.
  if (n < 0) {
    s.Empty();
    return;
  }
  LPTSTR b = s.GetBufferSetLength(int(n) + 1);
  LRESULT got = w->SendMessage(textMsg, WPARAM(i), reinterpret_cast<LPARAM>(b));
  s.ReleaseBuffer(got < 0 ? 0 : int(got));
}
} // namespace
void CListBox::GetText(int i, CString &s) const { itemText(this, LB_GETTEXTLEN, LB_GETTEXT, i, s); }
void CComboBox::GetLBText(int i, CString &s) const { itemText(this, CB_GETLBTEXTLEN, CB_GETLBTEXT, i, s); }
int CWnd::GetDlgItemText(int id, CString &s) const {
  HWND c = ::GetDlgItem(m_hWnd, id);
  // Emptied first, so a missing control gives an empty text and length 0.
  s.Empty();
  if (c) FromHandle(c)->GetWindowText(s);
  return s.GetLength();
}
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  DWORD old = GetStyle(), now = (old & ~remove) | add;
  if (old == now) return FALSE;
  ::SetWindowLong(m_hWnd, GWL_STYLE, LONG(now));
  // Windows caches the frame, so a changed border needs SWP_FRAMECHANGED among the flags to take
  // effect.
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  DWORD old = GetExStyle(), now = (old & ~remove) | add;
  if (old == now) return FALSE;
  ::SetWindowLong(m_hWnd, GWL_EXSTYLE, LONG(now));
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
// The window goes on using the font's handle, so the font must outlive that use.
void CWnd::SetFont(CFont *font, BOOL redraw) { SendMessage(WM_SETFONT, WPARAM(font ? font->m_hObject : nullptr), redraw); }
CFont *CWnd::GetFont() const { return CFont::FromHandle(HFONT(SendMessage(WM_GETFONT))); }
CMenu *CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu *menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }
void CWnd::CenterWindow(CWnd *alternate) {
  RECT me, around;
  ::GetWindowRect(m_hWnd, &me);
  HWND other = alternate ? alternate->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  if (other) ::GetWindowRect(other, &around);
  // a window without owner centres on the work area of the monitor it is on
  else if (::GetMonitorInfo(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &mi)) around = mi.rcWork;
  else ::SystemParametersInfo(SPI_GETWORKAREA, 0, &around, 0);
  // Centring adds both edges and takes off the size: 100 to 900 and a width of 200 give (100 + 900
  // - 200) / 2 = 400.
  int w = me.right - me.left, h = me.bottom - me.top;
  ::SetWindowPos(m_hWnd, nullptr, (around.left + around.right - w) / 2, (around.top + around.bottom - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) { return ::MessageBox(m_hWnd, text, caption, type); }
BOOL CWnd::DispatchCommand(UINT nID, int nCode, void *pExtra) { return OnCmdMsg(nID, nCode, pExtra, nullptr); }

// Frames.
BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT &rect, CWnd *parent,
                       LPCTSTR menuName, DWORD exStyle) {
  HMENU menu = menuName ? ::LoadMenu(AfxGetResourceHandle(), menuName) : nullptr;
  return CreateEx(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, menu);
}
BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd *parent) {
  CString title;
  title.LoadString(resourceId);
  return Create(nullptr, title, style, CRect(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0), parent, MAKEINTRESOURCE(resourceId));
}
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) {
  // The frame's own map comes first; the application gets what it leaves, including updates that
  // asked for further routing.
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp *app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
// Frames must come from new, and the pointer is dead once the window is destroyed or
// PreCreateWindow has refused.
void CFrameWnd::PostNcDestroy() { delete this; }

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
END_MESSAGE_MAP()

// Window classes.
BOOL AfxRegisterClass(WNDCLASS *wc) {
  WNDCLASS existing;
  // An existing class of that name counts as success, without comparing its settings.
  if (::GetClassInfo(wc->hInstance, wc->lpszClassName, &existing)) return TRUE;
  return ::RegisterClass(wc) != 0;
}
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  // one name per set of values, kept for the life of the program
  static thread_local std::map<std::basic_string<TCHAR>, std::unique_ptr<TCHAR[]>> names;
  CString name;
  name.Format(TEXT("Afx:%p:%x:%p:%p:%p"), static_cast<void *>(AfxGetInstanceHandle()), classStyle,
              static_cast<void *>(cursor), static_cast<void *>(background), static_cast<void *>(icon));
  auto &slot = names[name.str()];
  if (!slot) {
    // A heap copy keeps the returned pointer valid after name is gone and while the map grows.
    slot.reset(new TCHAR[size_t(name.GetLength()) + 1]);
    std::copy(name.str().c_str(), name.str().c_str() + name.GetLength() + 1, slot.get());
    WNDCLASS wc{};
    wc.style = classStyle;
    // CreateEx swaps in AfxWndProc, which leaves DefWindowProc as the procedure that unhandled
    // messages reach.
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = slot.get();
    // Each thread has its own table, so another thread may have registered the name already;
    // AfxRegisterClass accepts that.
    AfxRegisterClass(&wc);
  }
  return slot.get();
}
