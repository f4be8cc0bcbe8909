// "Groupware Replication": the options of database replication between peers, kept by the
// outside replication service: how long a request waits for the peer's answer, compression, the
// root folder of the databases and the largest size of the replication log.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

class CGSI;
class CUIScheme;

class CppNORSOptions : public CPropertyPage {
public:
  enum { IDD = 6109 };
  enum { ID_TIMEOUT = 2650, ID_COMPRESSION = 2651, ID_FOLDER = 2652, ID_BROWSE = 2653, ID_LOG_SIZE = 2654 };
  enum : UINT {
    IDS_FOLDER_CAPTION = 6350, IDS_BROWSE_TITLE = 6351, IDS_LOG_SIZE_RANGE = 6352, IDS_LOG_SIZE_CAPTION = 6353,
    IDS_UNIT_KILOBYTES = 6354
  };
  // The services take folders of at most this many characters.
  static constexpr int kMaxFolderChars = 259;

  CppNORSOptions(CGSI *gsi, CUIScheme *scheme);
  ~CppNORSOptions() override;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  afx_msg void OnBrowse();
  afx_msg void OnChanged();
  DECLARE_MESSAGE_MAP()

private:
  BOOL refuse(const CString &text, const CString &caption, int control, UINT icon = MB_ICONEXCLAMATION);
  BOOL checkFolder();
  BOOL focusFolder();
  CString logSizeRangeText() const;

  CString m_strTimeout;
  CString m_strLogSize;
  CString m_strFolder;
  int m_compression = 0;
  CEdit m_cTimeout, m_cLogSize, m_cFolder;
  CppLiveFacade m_pGSI;
  CUIScheme *m_pScheme;
};
