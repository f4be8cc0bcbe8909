// The filter button.
#include "CCEImageButtonEx.h"

#include "CCEUIContext.h"
#include "CEResource.h"

namespace {
// These bits are ORed into the caller's style, so a caller can add styles but cannot leave these
// out.
const DWORD kButtonStyle = 0x4000002D;
const COLORREF kBuiltInColour = RGB(192, 192, 192);
// A zero-based position in the context's 12-pixel list, where it is resource 192; an icon inserted
// earlier in that list shifts it.
const int kFilterIcon = 27;
} // namespace

BOOL CCEImageButtonEx::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  if (!NEB_CButton::Create(TEXT(""), style | kButtonStyle, rect, parent, id)) return FALSE;
  // The list stays the context's, so its loadResources has to run before the button is created.
  setIcon(CCEUIContext::instance().m_pImageList12.get(), kFilterIcon, -1);
  const RECT margins{4, 2, 5, 2};
  setMargins(&margins);
  return ::IsWindow(m_hWnd);
}

// Changes no caption on screen; the next showFilter of a named filter uses the new colour.
COLORREF CCEImageButtonEx::setColour(COLORREF colour) {
  const COLORREF previous = m_userColour;
  m_userColour = colour;
  return previous;
}

void CCEImageButtonEx::showFilter(const CCEUserFilter &filter) {
  CString caption;
  COLORREF colour = kBuiltInColour;
  switch (filter.kind) {
  case CCEUserFilter::Named:
    caption = filter.name;
    colour = m_userColour;
    break;
  case CCEUserFilter::FolderSharing: caption.LoadString(IDS_CE_FOLDER_SHARING); break;
  case CCEUserFilter::PrinterSharing: caption.LoadString(IDS_CE_PRINTER_SHARING); break;
  case CCEUserFilter::Authenticated: caption.LoadString(IDS_CE_AUTHENTICATED); break;
  case CCEUserFilter::WebPageSharing: caption.LoadString(IDS_CE_WEB_PAGE_SHARING); break;
  // No caption here, just the icon.
  default: colour = m_userColour; break;
  }
  SetWindowText(caption);
  setTextColor(colour);
  layoutContents();
  redraw();
}
