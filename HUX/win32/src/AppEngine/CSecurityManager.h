// What the desktop user sees of peer authentication and of the local certificate. So far its
// construction with the hidden window that the security windows send their commands to, and
// the two calls of the start-up step that makes sure a local certificate exists.
#pragma once

#include <afxwin.h>

class CAppEngine;
class CAppPreferences;
class CGSI;
class CPagerManager;
class CUIScheme;

class CSecurityManager : public CWnd {
public:
  CSecurityManager(CUIScheme *scheme, CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences,
                   CPagerManager *pagers);
  ~CSecurityManager() override;

  void setNewCertificateDialogOpen(BYTE open) { m_bNewCertificateDialogOpen = open; }
  bool isNewCertificateDialogOpen() const { return m_bNewCertificateDialogOpen != 0; }
  bool generateLocalCertificate(const CString &userName, const CString &deviceName);
  // Asks whether to authenticate with the user now; Yes starts it.
  void askToAuthenticate(UINT user, CWnd *parent);
  HRESULT startAuthentication(UINT user);

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine;
  CGSI *m_pGSI;
  CAppPreferences *m_pPreferences;
  CPagerManager *m_pPagers;
  BYTE m_bNewCertificateDialogOpen = 0;
  BYTE m_bGenerating = 0;
  UINT m_uCertViewerCommand;
  UINT m_uSecurityPagerCommand;
  UINT m_uSecurityDialogCommand;
};
