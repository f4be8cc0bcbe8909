// NEB_CInkTextInput: the edit pane, its layout and what it passes on to its parent.
#include "NEB_CInkTextInput.h"

#include "com_runtime.h"

#include <windows.h>

BEGIN_MESSAGE_MAP(NEB_CInkTextInput, CWnd)
END_MESSAGE_MAP()

namespace {
// The pen platform's ink collector, asked for by class id; nothing registers it here.
const GUID kInkCollector = {0x43FB1553, 0xAD74, 0x4EE8, {0x88, 0xE4, 0x3E, 0x6D, 0xAA, 0xC9, 0x15, 0xDB}};
const GUID kInkCollectorInterface = {0xF0F060B5, 0x8B1F, 0x4A7C, {0x89, 0xEC, 0x88, 0x06, 0x92, 0x58, 0x8A, 0x4F}};
} // namespace

NEB_CInkTextInput::NEB_CInkTextInput() {
  m_msgBeginStroke = ::RegisterWindowMessage(TEXT("WM_BEGINSTROKE"));
  m_msgEndStroke = ::RegisterWindowMessage(TEXT("WM_ENDSTROKE"));
}

NEB_CInkTextInput::~NEB_CInkTextInput() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL NEB_CInkTextInput::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return CreateEx(WS_EX_CONTROLPARENT, AfxRegisterWndClass(CS_PARENTDC), TEXT(""), style, rect, parent, id);
}

bool NEB_CInkTextInput::inkPlatformPresent() {
  IUnknown *collector = nullptr;
  if (FAILED(::CoCreateInstance(kInkCollector, nullptr, 23, kInkCollectorInterface,
                                reinterpret_cast<void **>(&collector))) ||
      !collector)
    return false;
  // a collector alone is not enough: its recognizers, ink object and events are not built here
  collector->Release();
  return false;
}

int NEB_CInkTextInput::setInkMode(int on) {
  if (!m_bInkAvailable) return 0;
  const bool mode = on != 0;
  if (mode == m_bInkMode) return on;
  m_bInkMode = mode;
  if (!mode) clearInk();
  layout();
  return on;
}

int NEB_CInkTextInput::hasInk() const { return 0; } // no ink object holds strokes without the platform

void NEB_CInkTextInput::clearInk() {
  if (m_bInkAvailable) stopTimer();
}

void NEB_CInkTextInput::setAutoRecognize(int on) {
  if (!m_bInkAvailable || (on != 0) == m_bAutoRecognize) return;
  m_bAutoRecognize = on != 0;
  if (!m_bAutoRecognize) stopTimer();
}

void NEB_CInkTextInput::recognizeInk() {
  if (!m_bInkMode || !hasInk()) return;
  stopTimer();
}

int NEB_CInkTextInput::saveInkAsBitmap(LPCTSTR, int, COLORREF) { return 0; } // without strokes nothing is written

void NEB_CInkTextInput::getWindowText(CString &text) const {
  text.Empty();
  if (m_edit.m_hWnd) m_edit.GetWindowText(text);
}

void NEB_CInkTextInput::setWindowText(LPCTSTR text) {
  if (m_edit.m_hWnd) ::SetWindowText(m_edit.m_hWnd, text);
}

void NEB_CInkTextInput::setLimitText(UINT count) {
  if (m_edit.m_hWnd) m_edit.SendMessage(EM_LIMITTEXT, count);
}

void NEB_CInkTextInput::stopTimer() {
  if (m_timer && m_hWnd) KillTimer(m_timer);
  m_timer = 0;
}

void NEB_CInkTextInput::layout() {
  if (!m_edit.m_hWnd) return;
  RECT c{};
  GetClientRect(&c);
  if (m_bInkMode && !::IsRectEmpty(&c))
    m_edit.MoveWindow(c.left, c.top, c.right - c.left, 30);
  else
    m_edit.MoveWindow(&c);
}

LRESULT NEB_CInkTextInput::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == m_msgBeginStroke) {
    if (::GetFocus() != m_edit.m_hWnd) m_edit.SetFocus();
    stopTimer();
  } else if (message == m_msgEndStroke) {
    if (m_bAutoRecognize && hasInk()) m_timer = SetTimer(TIMER_RECOGNIZE, m_uDelay, nullptr);
  }
  switch (message) {
  case WM_CREATE: {
    if (CWnd::DefWindowProc(message, wParam, lParam) == -1) return -1;
    ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    // 0x50210044: child, visible, tab stop, vertical scroll bar, multi-line, vertical scrolling
    m_edit.SubclassWindow(::CreateWindowEx(0, TEXT("Edit"), TEXT(""), 0x50210044u, 0, 0, 0, 0, m_hWnd,
                                           reinterpret_cast<HMENU>(UINT_PTR(ID_EDIT)), AfxGetInstanceHandle(), nullptr));
    m_bInkAvailable = m_bInkMode = m_bAutoRecognize = false;
    m_bInkAvailable = inkAllowed() && inkPlatformPresent();
    layout();
    return 0;
  }
  case WM_SIZE: layout(); break;
  case WM_ERASEBKGND: {
    HDC dc = HDC(wParam);
    RECT client{}, edit{};
    GetClientRect(&client);
    m_edit.GetWindowRect(&edit);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&edit), 2);
    const int saved = ::SaveDC(dc);
    ::ExcludeClipRect(dc, edit.left, edit.top, edit.right, edit.bottom);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNSHADOW));
    ::RestoreDC(dc, saved);
    return 1;
  }
  case WM_SETFOCUS: {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    if (m_edit.m_hWnd) m_edit.SetFocus();
    return r;
  }
  case WM_TIMER:
    if (wParam == TIMER_RECOGNIZE) {
      stopTimer();
      recognizeInk();
      return 0;
    }
    break;
  case WM_COMMAND:
    if ((LOWORD(wParam) == ID_EDIT || LOWORD(wParam) == ID_INK) && HIWORD(wParam) == EN_CHANGE) {
      ::SendMessage(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE), LPARAM(m_hWnd));
      return 0;
    }
    break;
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_NEXTDLGCTL: return ::SendMessage(::GetParent(m_hWnd), message, wParam, lParam);
  case WM_SETFONT:
    if (m_edit.m_hWnd) m_edit.SendMessage(WM_SETFONT, wParam, lParam);
    break;
  case WM_DESTROY: {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    stopTimer();
    return r;
  }
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
