// "Rooms": rooms on or off, and the status the peers in the public room see while the user is
// in another room.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

class CAppEngine;
class CGSI;
class CUIScheme;

class CppNetworksOptions : public CPropertyPage {
public:
  enum { IDD = 6113 };
  enum { ID_ENABLE = 2451, ID_LABEL = 2452, ID_REAL = 2453, ID_DND = 2454, ID_OFFLINE = 2455 };

  CppNetworksOptions(CAppEngine *engine, CGSI *gsi, CUIScheme *scheme);
  ~CppNetworksOptions() override;

  // The radio index of a stored public status: 0, 1, 2; anything else 0.
  static int choiceOfStatus(int status);

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg void OnEnableClicked();
  afx_msg void OnChoiceClicked();
  DECLARE_MESSAGE_MAP()

private:
  void enableChoices();

  int m_nChoice = 0;
  CButton m_cEnable, m_cReal, m_cDnd, m_cOffline;
  CStatic m_cLabel;
  CAppEngine *m_pEngine;
  CppLiveFacade m_pGSI;
  CUIScheme *m_pScheme;
};
