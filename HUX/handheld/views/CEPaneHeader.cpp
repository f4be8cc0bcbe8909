// The title band the handheld's panes paint at their top.
#include "CEPaneHeader.h"
#include "CCEUIContext.h"

// Splits the client area at the band's height and fills both parts before drawing the icon and
// title over them. With a top of 0 and a height of 20, the body starts at row 20. Without an image
// list only the icon is left out.
HGDIOBJ paintPaneHeader(CDC &dc, const CRect &client, const CEPaneHeader &header) {
  CRect band(client.left, client.top, client.right, client.top + header.bandHeight);
  CRect body(client.left, band.bottom, client.right, client.bottom);
  dc.FillRect(&band, &header.band);
  dc.FillRect(&body, &header.body);
  CCEUIContext &context = CCEUIContext::instance();
  if (context.m_pImageList16 != nullptr) context.m_pImageList16->Draw(&dc, header.icon, CPoint(2, 2), ILD_TRANSPARENT);
  dc.SetBkMode(TRANSPARENT);
  const HGDIOBJ oldFont = dc.SelectObject(HGDIOBJ(context.m_hFontBold));
  dc.SetTextColor(::GetSysColor(COLOR_CAPTIONTEXT));
  CRect title(20, 2, client.right - header.titleRightMargin, 18);
  dc.DrawText(header.title, &title, header.titleFormat);
  return oldFont;
}
