// "Folder Sharing": whether the one shared folder is on, which folder it is, who may use it
// (every authenticated user or an access list) and whether peers may also put files into it.
#pragma once

#include <afxdlgs.h>

#include "ppAccessListPage.h"

class CAppEngine;
class CAppPreferences;
class CGSI;
class CUIScheme;

class CppShareOptions : public options::CAccessListPage {
public:
  enum { IDD = 6104 };
  enum {
    ID_ENABLE = 2501, ID_FOLDER = 2503, ID_BROWSE = 2504, ID_ACCESS_BOX = 2505, ID_EVERYONE = 2506, ID_LISTED = 2507,
    ID_ADD = 2508, ID_REMOVE = 2509, ID_LIST = 2510, ID_GET = 2511, ID_GET_PUT = 2512
  };

  // The folder chosen is kept in `preferences` (may be null) for the next start.
  CppShareOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme);
  ~CppShareOptions() override;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  afx_msg void OnEnable();
  afx_msg void OnBrowse();
  afx_msg void OnAccessChoice();
  DECLARE_MESSAGE_MAP()

private:
  void updateControls();
  void updateAccessControls();
  // Refuses a folder that is missing and not made; false leaves the page open on the folder.
  BOOL checkFolderExists();

  CAppPreferences *m_pPreferences;
  int m_nEnable = 0;
  CString m_strFolder;
  int m_nAccess = 0;
  int m_nPermission = 0;
};
