// "Internet Sharing": how the local internet connection is shared with peers: how long a
// sharing request waits, how many peers may use it at once, whether requests are accepted
// without asking, and who may use it (everyone, or an access list).
#pragma once

#include <afxdlgs.h>

#include "ppAccessListPage.h"

class CAppEngine;
class CGSI;
class CUIScheme;

class CppInternetOptions : public options::CAccessListPage {
public:
  enum { IDD = 6108 };
  enum {
    ID_TIMEOUT = 2548, ID_MAX_USERS = 2549, ID_AUTO_ACCEPT = 2550, ID_ACCESS_BOX = 2551, ID_EVERYONE = 2552,
    ID_LISTED = 2553, ID_ADD = 2554, ID_REMOVE = 2555, ID_LIST = 2556, ID_NOTE = 2557
  };

  CppInternetOptions(CAppEngine *engine, CGSI *gsi, CUIScheme *scheme);
  ~CppInternetOptions() override;

protected:
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  afx_msg void OnAccessChoice();
  afx_msg void OnChanged();
  DECLARE_MESSAGE_MAP()

private:
  // Connection sharing works only on the system versions that have it.
  bool supported() const;
  void updateAccessControls();
  // The list to write: the page's, or (when it could not be read at opening) the service's
  // own, asked again; false when that is still not known.
  bool listToStore(CUserInfoList &list);

  CString m_strTimeout;
  CString m_strMaxUsers;
  int m_nAutoAccept = 0;
  int m_nAccess = -1;
};
