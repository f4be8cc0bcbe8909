// The user filter of the main pane: which peers the lists show enabled. Kind 1 is a filter the
// user named (matched against the peer's room name); the others are built in.
#pragma once

#include "afxwin.h"

struct CCEUserFilter {
  enum Kind { None = 0, Named = 1, FolderSharing = 2, PrinterSharing = 3, Authenticated = 4, WebPageSharing = 5 };

  int kind = None;
  CString name; // kind 1 only
};
