// "Security Certificate Browser": the trusted peer certificates. Each command posts
// "WM_CERTVIEWER_COMMAND" with its control id to the security manager's window; closing the
// window posts 2142.
#pragma once

#include <afxwin.h>
#include <afxcoll.h>

#include "LUM_MMS_TCertificateInfo.h"

class CAppEngine;
class CSecurityManager;
class CUIScheme;

class CfrmCertificateViewer : public CWnd {
public:
  CfrmCertificateViewer(CWnd *parent, CSecurityManager *manager, CUIScheme *scheme, CAppEngine *engine);
  ~CfrmCertificateViewer() override;

  void RefreshCertificateList(int count, const LUM_MMS_TCertificateInfo *infos);
  // The UID text of the selected entry, or null.
  const char *getSelectedCertificate();
  void getSelectedCertificates(CStringList &uids);
  // Asks whether to remove that certificate; 1 for Yes.
  int selectCertificate(const CString &uid);
  // Deletes the entry from the list.
  void findCertificate(const CString &uid);
  void ViewCertificate(const CString &uid);
  // What a command does: posts its id to the manager's window.
  bool postCommand(UINT id);

protected:
  CSecurityManager *m_pManager;
  CAppEngine *m_pEngine;
  CStringList m_uids;
  CString m_strSelected;
};
