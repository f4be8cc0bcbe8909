// The handheld's own IP addresses as the middleware facade reports them, one a line.
#pragma once

#include "NEB_CHandheldDialog.h"
#include "NEB_VREN_IVREN.h"

class CCELocalIPAddressDlg : public NEB_CHandheldDialog {
public:
  CCELocalIPAddressDlg(CWnd *parent, NEB_VREN_IVREN *facade);
  BOOL OnInitDialog() override;

private:
  void fillAddresses();

  NEB_VREN_IVREN *m_pFacade;
  CListBox m_addresses;
};
