// NEB_CCmdBar: the command bar module's window class seen as a CWnd.
#include "NEB_CCmdBar.h"

// Wraps the command bar module for code that works with CWnd. The constructor registers the window
// class and the destructor unregisters it, so Create can rely on the class. The remaining methods
// turn MFC objects into handles and pass them on, either as C32M_ messages to the bar's window,
// which must exist by then, or to the module's global functions.
BEGIN_MESSAGE_MAP(NEB_CCmdBar, CWnd)
END_MESSAGE_MAP()

NEB_CCmdBar::NEB_CCmdBar() { RegisterNEBCmdBarClass(AfxGetInstanceHandle()); }

NEB_CCmdBar::~NEB_CCmdBar() {
  // the window goes first: the class cannot be unregistered while it has windows
  if (m_hWnd) DestroyWindow();
  UnregisterNEBCmdBarClass(AfxGetInstanceHandle());
}

BOOL NEB_CCmdBar::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id, CMenu *menu) {
  // The menu handle travels as the creation parameter, so the bar can read it while it handles
  // WM_CREATE. Without a menu it is null.
  return CreateEx(0, TEXT(NEBCMDBAR32_CLASS), TEXT(""), style, rect, parent, id,
                  menu ? static_cast<LPVOID>(menu->m_hMenu) : nullptr);
}

BOOL NEB_CCmdBar::registerClass() { return RegisterNEBCmdBarClass(AfxGetInstanceHandle()); }
BOOL NEB_CCmdBar::unregisterClass() { return UnregisterNEBCmdBarClass(AfxGetInstanceHandle()); }

BOOL NEB_CCmdBar::trackPopupMenu(CMenu *menu, UINT flags, int x, int y, CWnd *owner) {
  return TrackNEBCmdBarPopupMenu(menu ? menu->m_hMenu : nullptr, flags, x, y, owner ? owner->m_hWnd : nullptr);
}

BOOL trackCmdBarPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
  return TrackNEBCmdBarPopupMenu(menu, flags, x, y, owner);
}

void NEB_CCmdBar::setCommandIcon(int command, HICON icon) { SetNEBCmdBarCommandIcon(command, icon); }

CSize NEB_CCmdBar::getBarSize() {
  // Starts at zero, so a bar that does not fill it in reports 0 by 0.
  SIZE s{0, 0};
  ::SendMessage(m_hWnd, C32M_GETSIZE, 0, LPARAM(&s));
  return CSize(s.cx, s.cy);
}

void NEB_CCmdBar::updateMenu() { ::SendMessage(m_hWnd, C32M_UPDATEMENU, 0, 0); }

CImageList *NEB_CCmdBar::setImageList(CImageList *list) {
  auto old = reinterpret_cast<HIMAGELIST>(
      ::SendMessage(m_hWnd, C32M_SETIMAGELIST, WPARAM(list ? list->m_hImageList : nullptr), 0));
  // FromHandlePermanent finds only lists that a CImageList object already holds; for a bare handle
  // the result is null, as it is when there was no earlier list.
  return old ? CImageList::FromHandlePermanent(old) : nullptr;
}

int NEB_CCmdBar::getButtonCount() { return int(::SendMessage(m_hWnd, C32M_GETBUTTONCOUNT, 0, 0)); }
int NEB_CCmdBar::insertButton(int index, C32BUTTONINFO *info) {
  return int(::SendMessage(m_hWnd, C32M_INSERTBUTTON, WPARAM(index), LPARAM(info)));
}
BOOL NEB_CCmdBar::getButton(int index, C32BUTTONINFO *info) {
  return BOOL(::SendMessage(m_hWnd, C32M_GETBUTTON, WPARAM(index), LPARAM(info)));
}
BOOL NEB_CCmdBar::setButton(int index, C32BUTTONINFO *info) {
  return BOOL(::SendMessage(m_hWnd, C32M_SETBUTTON, WPARAM(index), LPARAM(info)));
}
BOOL NEB_CCmdBar::enableButton(int command, BOOL enable) {
  return BOOL(::SendMessage(m_hWnd, C32M_ENABLEBUTTON, WPARAM(command), LPARAM(enable)));
}
BOOL NEB_CCmdBar::checkRadioButton(int command, int first, int last) {
  // Both ends of the range share lParam as 16-bit values: 100 to 103 becomes 0x00670064. Larger
  // ids would be cut.
  return BOOL(::SendMessage(m_hWnd, C32M_CHECKRADIOBUTTON, WPARAM(command), MAKELPARAM(WORD(first), WORD(last))));
}
