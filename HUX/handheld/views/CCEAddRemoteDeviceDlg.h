// The address dialog of Remote Connect: asks for the address of a peer that discovery cannot
// reach. OK keeps the dialog open with a box while the address is empty, longer than the
// membership service takes whole, or holds blanks or control characters.
#pragma once

#include "NEB_CHandheldDialog.h"

class CCEAddRemoteDeviceDlg : public NEB_CHandheldDialog {
public:
  // The longest address the service's fixed array holds with its terminator.
  static constexpr int kMaxAddressCharacters = 19;

  explicit CCEAddRemoteDeviceDlg(CWnd *parent);
  BOOL OnInitDialog() override;

  // The typed address, read when OK is pressed.
  CString m_strAddress;

protected:
  void OnOK() override;

private:
  // The text of the box that refuses the address, or 0 when it is accepted.
  UINT refusal() const;
};
