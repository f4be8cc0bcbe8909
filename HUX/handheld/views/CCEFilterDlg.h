// The filter dialog: names a new filter of the main pane (mode 0). Modes 1 to 3 (remove, choose
// to modify, rename) work on the named filters, which the handheld never has.
#pragma once

#include "CCENameDlg.h"
#include "CEResource.h"

class CCEFilterDlg : public CCENameDlg {
public:
  enum { Create = 0, Remove = 1, SelectToModify = 2, Rename = 3 };
  CCEFilterDlg(int mode, CWnd *parent) : CCENameDlg(mode, parent) {}
  // The user list keeps its place under the input panel while a name is typed here.
  INT_PTR DoModal() override;

protected:
  Mode describe(int mode) const override;
  UINT editId() const override { return 1168; }
  UINT listId() const override { return 1167; }
  UINT duplicateText() const override { return IDS_CE_FILTER_EXISTS; }
  int maxNameCharacters() override { return 24; }
  int listIcon() const override { return 16; }
  bool onListButton(UINT id) override;
};
