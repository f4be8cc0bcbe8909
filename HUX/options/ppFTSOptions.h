// "File Transfer": where received files are stored, compression, how long a send request waits
// for the peer's answer, and whether peers may choose to receive files by e-mail.
#pragma once

#include "ppLiveFacade.h"

#include <afxdlgs.h>

class CGSI;
class CAppPreferences;
class CUIScheme;

class CppFTSOptions : public CPropertyPage {
public:
  enum { IDD = 6103 };
  enum { ID_TIMEOUT = 2601, ID_COMPRESSION = 2602, ID_FOLDER = 2603, ID_BROWSE = 2604, ID_EMAIL = 2605 };
  enum : UINT {
    IDS_FOLDER_EMPTY = 6300, IDS_FOLDER_EMPTY_CAPTION = 6301, IDS_FOLDER_MISSING = 6302,
    IDS_FOLDER_MISSING_CAPTION = 6303, IDS_FOLDER_UNCREATABLE = 6304, IDS_EMAIL_REMINDER = 6305,
    IDS_EMAIL_REMINDER_CAPTION = 6306, IDS_BROWSE_TITLE = 6307, IDS_FOLDER_TOO_LONG = 6308
  };
  // The services take folders of at most this many characters.
  static constexpr int kMaxFolderChars = 259;

  CppFTSOptions(CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme);
  ~CppFTSOptions() override;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  BOOL OnSetActive() override;
  afx_msg void OnBrowse();
  afx_msg void OnEmail();
  afx_msg void OnChanged();
  DECLARE_MESSAGE_MAP()

private:
  BOOL refuseFolder(const CString &text, const CString &caption, UINT icon = MB_ICONEXCLAMATION);
  void restoreStoredFolder();
  BOOL focusFolder();

  CString m_strFolder;
  CString m_strTimeout;
  int m_compression = 0;
  int m_email = 0;
  CEdit m_cFolder;
  CEdit m_cTimeout;
  CppLiveFacade m_pGSI;
  CAppPreferences *m_pPreferences;
  CUIScheme *m_pScheme;
};
