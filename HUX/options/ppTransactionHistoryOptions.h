// "History": which kinds of transaction the history logger records, the folder of its files and
// how often it begins a new file.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

class CGSI;
class CAppPreferences;
class CUIScheme;

class CppTransactionHistoryOptions : public CPropertyPage {
public:
  enum { IDD = 6106 };
  enum {
    ID_STICKY_NOTES = 2611, ID_CHATS = 2612, ID_FILE_TRANSFERS = 2613, ID_FOLDER = 2614, ID_BROWSE = 2615,
    ID_INTERVAL = 2616
  };
  enum : UINT { IDS_DAILY = 6310, IDS_WEEKLY = 6311, IDS_MONTHLY = 6312, IDS_BROWSE_TITLE = 6313 };

  CppTransactionHistoryOptions(CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme);
  ~CppTransactionHistoryOptions() override;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg void OnBrowse();
  DECLARE_MESSAGE_MAP()

private:
  int m_stickyNotes = 0;
  int m_chats = 0;
  int m_fileTransfers = 0;
  CString m_strFolder;
  CEdit m_cFolder;
  CComboBox m_cInterval;
  CButton m_cBrowse;
  CppLiveFacade m_pGSI;
  CUIScheme *m_pScheme;
};
