// "Printer Sharing": whether printer sharing is on, the shared printer (which must be the
// default printer), how long a peer's print request may wait, whether requests are accepted
// without asking, and who may print.
#pragma once

#include <afxdlgs.h>

#include "ppAccessListPage.h"

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;

class CppPrinterOptions : public options::CAccessListPage {
public:
  enum { IDD = 6112 };
  enum {
    ID_TIMEOUT = 2521, ID_ENABLE = 2522, ID_PRINTERS = 2523, ID_AUTO_ACCEPT = 2524, ID_ACCESS_BOX = 2525,
    ID_EVERYONE = 2526, ID_LISTED = 2527, ID_ADD = 2528, ID_REMOVE = 2529, ID_LIST = 2530
  };

  CppPrinterOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme);
  ~CppPrinterOptions() override;

  // Selects the listed printer whose whole name is `name`, in any case; none when none is.
  static void selectPrinter(CComboBox &printers, const CString &name);

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  afx_msg void OnEnablePrinterSharing();
  afx_msg void OnAccessChoice();
  DECLARE_MESSAGE_MAP()

private:
  void updateControls();
  void updateAccessControls();
  BOOL refuse(UINT text, int control);

  CAppPreferences *m_pPreferences;
  int m_nEnable = 0;
  int m_nAccess = 0;
  int m_nAutoAccept = 0;
  CString m_strTimeout;
  CComboBox m_cPrinters;
};
