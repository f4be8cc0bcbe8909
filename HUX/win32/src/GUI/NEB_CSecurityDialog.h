// The modeless prompt of one authentication step. Its kind decides its texts and buttons; each
// button posts "WM_SECURITYDLG_COMMAND" (1 first button, 2 Cancel, 7 No, 9 Help) with the
// dialog's own window handle to the security manager's window.
#pragma once

#include <afxwin.h>

#include "LUM_MMS_TCertificateInfo.h"
#include "LUM_MMS_Types.h"

class CAppEngine;
class CSecurityManager;
class CUIScheme;

class NEB_CSecurityDialog : public CWnd {
public:
  NEB_CSecurityDialog(int kind, UINT transaction, UINT user, const CString &text, CSecurityManager *manager,
                      CAppEngine *engine, CUIScheme *scheme, int backToChoice, int role);
  ~NEB_CSecurityDialog() override;

  // Builds the kind's texts and buttons and creates the window; 1 on success.
  int showPrompt(CWnd *parent);
  CString getPeerName() const;
  // What a button does: posts its id and this window to the manager's window.
  bool postCommand(UINT id);

  // Filled by the manager before the prompt shows.
  LUM_MMS_TCertificateInfo m_localCertificate{};
  LUM_MMS_TCertificateInfo m_peerCertificate{};
  LUM_MMS_TUserInfo m_userInfo{};
  CString m_strLocalKeywords;
  CString m_strPeerKeywords;

  // Read by the manager when a command comes.
  int m_nKind;
  UINT m_hTransaction;
  UINT m_hUser;
  CString m_strText;
  int m_nBackToChoice;
  int m_nRole;
  // The choice list of kind 2: 0 "Authenticate Now", 1 "Manually validate this user's key",
  // 2 "Search for local key".
  int m_nSelectedOption = 0;

protected:
  CSecurityManager *m_pManager;
  CAppEngine *m_pEngine;
  CUIScheme *m_pScheme;
};
