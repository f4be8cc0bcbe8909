// "Printer Sharing": whether printer sharing is on, the shared printer (which must be the
// default printer), how long a peer's print request may wait, whether requests are accepted
// without asking, and who may print.
#pragma once

#include <afxdlgs.h>

#include "ppAccessList.h"

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;
struct LUM_MMS_TUserInfo;

class CppPrinterOptions : public CPropertyPage {
public:
  enum { IDD = 6112 };
  enum {
    ID_TIMEOUT = 2521, ID_ENABLE = 2522, ID_PRINTERS = 2523, ID_AUTO_ACCEPT = 2524, ID_ACCESS_BOX = 2525,
    ID_EVERYONE = 2526, ID_LISTED = 2527, ID_ADD = 2528, ID_REMOVE = 2529, ID_LIST = 2530
  };

  CppPrinterOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme);
  ~CppPrinterOptions() override;

  void updateUser(LUM_MMS_TUserInfo *record, const CString &name);
  void removeUser(int user);
  options::CAccessList &accessList() { return m_access; }

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg int OnCreate(CREATESTRUCT *create);
  afx_msg void OnEnablePrinterSharing();
  afx_msg void OnAddUsers();
  afx_msg void OnRemove();
  afx_msg void OnAccessChoice();
  afx_msg void OnListSelChanged(NMHDR *header, LRESULT *result);
  DECLARE_MESSAGE_MAP()

private:
  void updateControls();
  void updateAccessControls();
  BOOL refuse(UINT text, int control);

  CAppEngine *m_pEngine;
  CGSI *m_pGSI;
  CAppPreferences *m_pPreferences;
  CUIScheme *m_pScheme;
  int m_nEnable = 0;
  int m_nAccess = 0;
  int m_nAutoAccept = 0;
  CString m_strTimeout;
  CComboBox m_cPrinters;
  options::CAccessList m_access;
};
