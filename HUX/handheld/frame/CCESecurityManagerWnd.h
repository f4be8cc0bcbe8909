// The security manager window: authentication of peers, their prompts and the local
// certificate check at start-up.
#pragma once

#include "LUM_MMS_IService.h"
#include "afxwin.h"

class CCEMainFrame;

class CCESecurityManagerWnd : public CWnd {
public:
  CCESecurityManagerWnd(LUM_MMS_IService *membership, CCEMainFrame *frame);
  ~CCESecurityManagerWnd() override;

  // With security installed and no valid local certificate, asks for one; false when the user
  // declined.
  BOOL ensureLocalCertificate(CWnd *owner);
  // The records of "WM_SEC_AUTHREQUEST" and "WM_SEC_AUTHSTATUS"; each deletes its record.
  void onAuthenticationRequest(WPARAM record);
  void onAuthenticationStatus(WPARAM record);
  void authenticateUser(unsigned int hUser);
  // Asks whether to authenticate with the user now, and starts it on Yes.
  void askToAuthenticate(unsigned int hUser);
  // The frame's Security commands: each runs its dialogs over the parent window.
  void renewExpiredCertificate(CWnd *parent);
  void generateNewCertificate(CWnd *parent);
  int exportCertificate(CWnd *parent);
  HRESULT showMyCertificate(CWnd *parent);
  // Security is installed and no certificate dialog or renewal is running.
  BOOL isAvailable() const;
  BOOL hasValidCertificate();
};
