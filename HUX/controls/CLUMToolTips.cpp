// CLUMToolTips: tools on child windows of a standard tooltip control.
#include "CLUMToolTips.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CLUMToolTips, CWnd)
END_MESSAGE_MAP()

CLUMToolTips::~CLUMToolTips() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

std::basic_string<TCHAR> CLUMToolTips::escape(LPCTSTR text) {
  std::basic_string<TCHAR> out;
  // A null text becomes an empty one; "R&D" comes out as "R&&D".
  for (const TCHAR *p = text ? text : TEXT(""); *p; ++p) {
    if (*p == TCHAR('&')) out += TCHAR('&');
    out += *p;
  }
  return out;
}

BOOL CLUMToolTips::Create(CWnd *owner, DWORD style) {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), 0xFF};
  if (!InitCommonControlsEx(&icc)) return FALSE;
  return CreateEx(0, TOOLTIPS_CLASS, TEXT(""), style | WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, owner ? owner->m_hWnd : nullptr, nullptr);
}

BOOL CLUMToolTips::addTool(CWnd *tool, UINT flags, LPCTSTR text) {
  if (!m_hWnd || !tool) return FALSE;
  std::basic_string<TCHAR> escaped = escape(text);
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  // uId holds a window handle, which TTF_IDISHWND tells the control. TTF_SUBCLASS lets it watch
  // that window's mouse messages itself; a tracking tip goes without, as its owner shows and moves
  // it.
  ti.uFlags = flags | TTF_IDISHWND | ((flags & TTF_TRACK) ? 0 : TTF_SUBCLASS);
  ti.hwnd = ::GetParent(tool->m_hWnd);
  ti.uId = UINT_PTR(tool->m_hWnd);
  ti.hinst = AfxGetInstanceHandle();
  // escaped owns the buffer, so it has to live until the SendMessage below returns.
  ti.lpszText = escaped.data();
  return BOOL(::SendMessage(m_hWnd, TTM_ADDTOOL, 0, LPARAM(&ti)));
}

// Walks the control's tools and matches on uId alone. On a miss info is left zeroed; it must not
// be null, as it is cleared before the other checks.
BOOL CLUMToolTips::findTool(CWnd *tool, TOOLINFO *info) {
  memset(info, 0, sizeof *info);
  if (!m_hWnd || !tool) return FALSE;
  const int n = int(::SendMessage(m_hWnd, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    if (!::SendMessage(m_hWnd, TTM_ENUMTOOLS, WPARAM(i), LPARAM(&ti))) continue;
    if (ti.uId == UINT_PTR(tool->m_hWnd)) {
      *info = ti;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CLUMToolTips::removeTool(CWnd *tool) {
  TOOLINFO ti;
  if (!m_hWnd || !findTool(tool, &ti)) return FALSE;
  ::SendMessage(m_hWnd, TTM_DELTOOL, 0, LPARAM(&ti));
  return TRUE;
}

// A maximum width also makes the control break long texts into several lines.
void CLUMToolTips::setMaxTipWidth(int width) {
  if (m_hWnd) ::SendMessage(m_hWnd, TTM_SETMAXTIPWIDTH, 0, width);
}

void CLUMToolTips::setTitle(int icon, LPCTSTR title) {
  if (!m_hWnd) return;
  std::basic_string<TCHAR> escaped = escape(title);
  ::SendMessage(m_hWnd, TTM_SETTITLE, WPARAM(icon), LPARAM(escaped.c_str()));
}

void CLUMToolTips::updateToolText(CWnd *tool, LPCTSTR text) {
  TOOLINFO ti;
  // The record found carries the hwnd and uId by which the control knows the tool, so just the
  // text is replaced.
  if (!m_hWnd || !findTool(tool, &ti)) return;
  std::basic_string<TCHAR> escaped = escape(text);
  ti.lpszText = escaped.data();
  ::SendMessage(m_hWnd, TTM_UPDATETIPTEXT, 0, LPARAM(&ti));
}

int CLUMToolTips::getToolCount() { return m_hWnd ? int(::SendMessage(m_hWnd, TTM_GETTOOLCOUNT, 0, 0)) : 0; }
