/*
 * Gives the option pages their texts, font and refusals. checkTimeout leads a bad value through
 * timeoutRangeText to refuseValue, whose FALSE a page returns from OnApply to keep the sheet open.
 * Nothing here keeps state between calls.
 */
#include "ppOptionsCommon.h"

#include "CUIScheme.h"

#include <cstdlib>
#include <string>

namespace options {

// An id without a string gives an empty text, not an error.
CString loadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

HFONT dialogFont(CUIScheme *scheme) { return scheme != nullptr ? scheme->getFont(CUIScheme::FontNormal) : nullptr; }

void sendFontToChildren(CWnd *window, CUIScheme *scheme) {
  HFONT font = dialogFont(scheme);
  // Without a font the children keep the one they have.
  if (font == nullptr || window == nullptr || window->GetSafeHwnd() == nullptr)
    return;
  // Visits direct children only, not windows nested inside them.
  for (HWND child = ::GetWindow(window->GetSafeHwnd(), GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT))
    ::SendMessage(child, WM_SETFONT, WPARAM(font), FALSE);
}

BOOL refuseValue(CPropertyPage *page, const CString &text, const CString &caption, int control, UINT icon) {
  // The box is modal, so the page switch and the focus change follow once the user has closed it.
  page->MessageBox(text, caption, MB_OK | icon);
  CWnd *parent = page->GetParent();
  if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CTreePropSheet))) {
    static_cast<CTreePropSheet *>(parent)->SetActivePage(page);
  }
  // A control number not on the page leaves the focus alone.
  if (HWND target = ::GetDlgItem(page->GetSafeHwnd(), control))
    page->SendMessage(WM_NEXTDLGCTL, WPARAM(target), TRUE);
  return FALSE;
}

CString timeoutRangeText(int low, int high, UINT unit) {
  std::string text = static_cast<LPCTSTR>(loadText(IDS_TIMEOUT_RANGE));
  const std::string unitText = static_cast<LPCTSTR>(loadText(unit));
  const std::pair<const char *, std::string> inserts[] = {
      {"%1!d!", std::to_string(low)}, {"%2!s!", unitText}, {"%3!d!", std::to_string(high)}, {"%4!s!", unitText}};
  for (const auto &insert : inserts) {
    // With 5, 300 and "seconds", mark 1 becomes "5", mark 3 "300", and marks 2 and 4 "seconds"; a
    // mark not in the text is skipped. Each mark is five characters long.
    size_t at = text.find(insert.first);
    if (at != std::string::npos)
      text.replace(at, 5, insert.second);
  }
  return CString(text.c_str());
}

BOOL checkTimeout(CPropertyPage *page, int value, int low, int high, UINT unit, int control) {
  if (value >= low && value <= high)
    return TRUE;
  return refuseValue(page, timeoutRangeText(low, high, unit), loadText(IDS_TIMEOUT_CAPTION), control);
}

int decimalValue(const CString &text) { return std::atoi(static_cast<LPCTSTR>(text)); }

} // namespace options
