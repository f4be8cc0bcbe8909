// The request time-out check and the pages' input panel.
#include "CEOptionsTimeout.h"

#include "CEHelpers.h"
#include "CEResource.h"
#include "CEShellCalls.h"
#include "NEB_CMessageBox.h"

#include <climits>
#include <cwctype>

namespace ceoptions {

// Reads leading blanks, one optional sign, then digits up to the first character that is not one:
// " +30s" gives 30, "-5" gives -5 and "- 5" gives 0. Text without digits gives 0, which
// acceptTimeout refuses as out of range.
int timeoutValue(const CString &text) {
  const TCHAR *at = static_cast<LPCTSTR>(text);
  while (*at != 0 && std::iswspace(wint_t(*at))) ++at;
  const bool negative = *at == TEXT('-');
  if (*at == TEXT('-') || *at == TEXT('+')) ++at;
  long long value = 0;
  for (; *at >= TEXT('0') && *at <= TEXT('9'); ++at) {
    value = value * 10 + (*at - TEXT('0'));
    // Checked after each digit, so the next multiplication starts from at most INT_MAX and cannot
    // overflow the long long. "4294967306" would wrap to 10 in 32 bits; here it gives 0.
    if (value > INT_MAX) return 0;
  }
  return int(negative ? -value : value);
}

void limitTimeout(CWnd &page, UINT editId) { page.SendDlgItemMessage(int(editId), EM_LIMITTEXT, kTimeoutCharacters, 0); }

void showTimeout(CWnd &page, UINT editId, int seconds) {
  CString text;
  text.Format(TEXT("%d"), seconds);
  page.SetDlgItemText(int(editId), text);
}

void refuse(CPropertyPage &page, UINT editId, LPCTSTR text, UINT captionId) {
  ShowMessageBox(page.GetSheet(), text, LoadedString(captionId), MB_ICONEXCLAMATION);
  if (CWnd *edit = page.GetDlgItem(int(editId))) {
    edit->SetFocus();
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SendMessage(EM_SCROLLCARET, 0, 0);
  }
}

// seconds is written even when the value is refused, so a caller must look at the answer before
// using it.
bool acceptTimeout(CPropertyPage &page, UINT editId, UINT captionId, int &seconds) {
  CString text;
  page.GetDlgItemText(int(editId), text);
  // The edit's own limit holds for typing only, not for text set by code, so the cut is made again
  // here.
  seconds = timeoutValue(text.Left(kTimeoutCharacters));
  if (seconds >= kShortestTimeout && seconds <= kLongestTimeout) return true;
  CString message;
  message.Format(LoadedString(IDS_CE_TIMEOUT_RANGE), kShortestTimeout, kLongestTimeout);
  refuse(page, editId, message, captionId);
  return false;
}

void raisePanel(bool up) {
  CWnd *frame = AfxGetMainWnd();
  ceshell::sipPreference(frame != nullptr ? frame->m_hWnd : nullptr, up ? SIP_UP : SIP_DOWN);
}

void raisePanelFor(CWnd &page) {
  bool typing = false;
  // The walk stops at the first edit that can be typed into. Longer class names are cut to 15
  // characters by the buffer and still cannot match "Edit".
  for (HWND child = ::GetWindow(page.m_hWnd, GW_CHILD); child != nullptr && !typing;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[16] = {};
    ::GetClassNameW(child, name, 16);
    // the page itself may not show yet: the field's own style says whether it will
    const DWORD style = DWORD(::GetWindowLong(child, GWL_STYLE));
    typing = _wcsicmp(name, u"Edit") == 0 && (style & WS_VISIBLE) && !(style & (WS_DISABLED | ES_READONLY));
  }
  raisePanel(typing);
}

} // namespace ceoptions
