// The modeless prompt of one authentication step. Its kind decides its texts and buttons; each
// button posts "WM_SECURITYDLG_COMMAND" (1 first button, 2 Cancel, 7 No, 9 Help) with the
// dialog's own window handle to the security manager's window, which acts on it.
#pragma once

#include "NEB_CDialogBase.h"

#include "LUM_MMS_TCertificateInfo.h"
#include "LUM_MMS_Types.h"

class CAppEngine;
class CSecurityManager;
class CUIScheme;

class NEB_CSecurityDialog : public NEB_CDialog {
public:
  // `text` is the peer's display name; `backToChoice` a value the manager keeps with the prompt;
  // `role` decides which code words come first (set: the local ones).
  NEB_CSecurityDialog(int kind, UINT transaction, UINT user, const CString &text, CSecurityManager *manager,
                      CAppEngine *engine, CUIScheme *scheme, int backToChoice, int role);
  ~NEB_CSecurityDialog() override;

  // The kind's record: title, text, buttons and extras (empty texts for a kind outside 0-15).
  NEB_DialogContent makeContent() const;
  // Builds the kind's record and creates the window modelessly; 1 when the window exists.
  int showPrompt(CWnd *parent);
  // The dialog's title, under which the manager lists it.
  CString getTitle() const { return m_strTitle; }
  CString getPeerName() const { return m_strTitle; }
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
  // The method chosen on the slider of kind 2 when a button was pressed: 0 "Authenticate Now",
  // 1 "Manually validate this user's key", 2 "Search for local key".
  int m_nSelectedOption = 0;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  CString certificateBlock() const;
  CString codeWordBlock() const;
  bool isEnabledButton(UINT id) const;
  int sliderPosition() const;

  CSecurityManager *m_pManager;
  CAppEngine *m_pEngine;
  CUIScheme *m_pScheme;
  CString m_strTitle;
  UINT m_uCommandMessage;
};
