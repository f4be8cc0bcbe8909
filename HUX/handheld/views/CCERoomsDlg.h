// The rooms dialog: creates a room (mode 0), organises the saved rooms (mode 1: create, rename,
// delete) or renames one (mode 2). Renames and deletions take effect at once through the user
// directory.
#pragma once

#include "CCENameDlg.h"

class CCERoomsDlg : public CCENameDlg {
public:
  enum { Create = 0, Organize = 1, Rename = 2 };
  CCERoomsDlg(int mode, CWnd *parent) : CCENameDlg(mode, parent) {}

protected:
  Mode describe(int mode) const override;
  UINT editId() const override { return 1213; }
  UINT listId() const override { return 1214; }
  UINT duplicateText() const override;
  int maxNameCharacters() override;
  bool onListButton(UINT id) override;
  bool needsSelection(UINT id) const override { return id == 1217 || id == 1218; }
  bool isCancel(UINT id) const override { return id == IDCANCEL || (m_nMode != Organize && id == 1217); }

private:
  void reserveEveryRoom(CCENameDlg &dialog) const;
  void refill();
};
