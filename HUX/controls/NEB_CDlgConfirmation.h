// A modal question on the message dialog that beeps as it opens and can put the focus on a
// chosen control.
#pragma once

#include "NEB_CDialogBase.h"

class NEB_CDlgConfirmation : public NEB_CDialog {
public:
  NEB_CDlgConfirmation(const NEB_DialogContent &content, CWnd *parent) : NEB_CDialog(content, parent) {}
  void setFocusControl(int id) {
    m_bFocusWanted = true;
    m_nFocusControlId = id;
  }
  INT_PTR DoModal() override;

protected:
  BOOL OnInitDialog() override;

private:
  bool m_bFocusWanted = false;
  int m_nFocusControlId = 0;
};
