// The title band the handheld's panes paint at their top.
#pragma once

#include "afxwin.h"

// What a pane's band shows: its height and brushes, the title's icon and text, the room kept
// right of the title (the pane's close button) and how the title is drawn.
struct CEPaneHeader {
  int bandHeight;
  CBrush &band;
  CBrush &body;
  int icon;
  CString title;
  int titleRightMargin;
  UINT titleFormat;
};

// Fills the band and the body below it and draws the title's icon and bold text in the band. The
// bold font stays selected, with a transparent background and the caption's colour; the font it
// replaced is returned for the caller to put back.
HGDIOBJ paintPaneHeader(CDC &dc, const CRect &client, const CEPaneHeader &header);
