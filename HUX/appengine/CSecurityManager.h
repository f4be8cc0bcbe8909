// What the desktop user sees of peer authentication and of the local certificate: the pagers
// and dialogs of an authentication transaction, the certificate browser, the export and the
// regeneration of the local certificate, and the help of each step. The membership service
// runs the transaction; this manager shows its steps and answers through the facade.
// Nothing runs unless security is installed. User-interface thread only.
#pragma once

#include <afxwin.h>
#include <afxcoll.h>

#include "CUserInfo.h"
#include "GSI_Records.h"
#include "LUM_MMS_TCertificateInfo.h"

class CAppEngine;
class CAppPreferences;
class CGSI;
class CPagerManager;
class CUIScheme;
class CfrmCertificateViewer;
class NEB_COpenCertificateDlg;
class NEB_CSecurityDialog;

enum ESecurityDialogKind {
  ESecurityDialogKind_AUTH_IN_PROGRESS = 0,
  ESecurityDialogKind_REMOTE_AUTH_IN_PROGRESS = 1,
  ESecurityDialogKind_CHOOSE_AUTH_METHOD = 2,
  ESecurityDialogKind_CONFIRM_AUTH = 3,
  ESecurityDialogKind_VERIFY_CERTIFICATE = 4,
  ESecurityDialogKind_CERTIFICATE_COMPARE_FAILED = 5,
  ESecurityDialogKind_VERIFY_CODEWORD = 6,
  ESecurityDialogKind_PEER_CERTIFICATE_INVALID = 7,
  ESecurityDialogKind_LOW_STORAGE_SPACE = 8,
  ESecurityDialogKind_AUTH_SUCCESSFUL = 9,
  ESecurityDialogKind_AUTH_PEER_CANCEL = 10,
  ESecurityDialogKind_AUTH_PEER_OFFLINE = 11,
  ESecurityDialogKind_AUTH_LOCAL_CANCEL = 12,
  ESecurityDialogKind_REMOTE_VERIFY_CODEWORD = 13,
  ESecurityDialogKind_IMPORT_REQUIRED = 14,
  ESecurityDialogKind_REMOTE_IMPORT_IN_PROGRESS = 15
};

class CSecurityManager : public CWnd {
public:
  CSecurityManager(CUIScheme *scheme, CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences,
                   CPagerManager *pagers);
  ~CSecurityManager() override;

  // ---- entry points of the engine ----
  void setNewCertificateDialogOpen(BYTE open) { m_bNewCertificateDialogOpen = open; }
  bool isNewCertificateDialogOpen() const { return m_bNewCertificateDialogOpen != 0; }
  bool generateLocalCertificate(const CString &userName, const CString &deviceName);
  // Asks whether to authenticate with the user now; Yes starts it.
  void askToAuthenticate(UINT user, CWnd *parent);
  void authenticateFirstUser(const CUserInfoList &users);
  HRESULT startAuthentication(UINT user);
  void exportCertificate(CWnd *parent);
  void showMyCertificate(CWnd *parent);
  void generateNewCertificate(CWnd *parent);
  void runNewCertificateDialog(CWnd *parent);
  void showCertificateViewer();
  void closeCertificateViewer();
  // Both delete the record.
  void onSecurityRequest(CSecurityRequestRecord *record);
  void onSecurityStatus(CSecurityStatusRecord *record);

  // ---- commands of the security windows ----
  void onSecurityPagerCommand(UINT id, UINT transaction);
  void onSecurityDialogCommand(UINT id, HWND dialog);
  void onCertViewerCommand(UINT id);

  // True when the user's authentication already has a window (which then comes forward).
  bool isAuthenticationActive(UINT user);
  static void showHelpTopic(int kind);
  static void showIncomingRequestHelp();
  // The three key words of a fingerprint, or its three values with different languages.
  static CString formatKeywords(const unsigned char values[3], bool sameLanguage);
  // "A", "A and B", "A, B, and C".
  static CString joinNames(int count, const LPWSTR *names);

  // ---- read by tests ----
  int openDialogCount() const { return int(m_dialogs.GetSize()); }
  NEB_CSecurityDialog *getDialog(int index) const { return m_dialogs[index]; }
  CfrmCertificateViewer *getCertificateViewer() const { return m_pViewer; }
  UINT certViewerCommand() const { return m_uCertViewerCommand; }
  UINT securityPagerCommand() const { return m_uSecurityPagerCommand; }
  UINT securityDialogCommand() const { return m_uSecurityDialogCommand; }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  bool installed() const;
  void openSecurityDialog(int kind, UINT transaction, UINT user, const CString &text, int backToChoice,
                          const LUM_MMS_TUserInfo *userInfo, const LUM_MMS_TCertificateInfo *peerCertificate,
                          const CString &localKeywords, const CString &peerKeywords, int role);
  void openPlainDialog(int kind, UINT transaction, UINT user, const CString &text, int backToChoice);
  int findDialog(UINT transaction) const;
  int findDialogWindow(HWND window) const;
  void removeDialog(int index);
  void destroyAllDialogs();
  void closeSecurityPager(UINT transaction);
  void openKeywordDialog(int kind, const CSecurityStatusRecord &record);
  void approveAuthentication(UINT transaction, UINT user, const CString &text, int code, int backToChoice);
  void locatePeerCertificate(UINT transaction, UINT user, const CString &text, int backToChoice);
  void closeCertificateFileDialogs(UINT transaction);
  void askToKeepMemberships(UINT user, const CString &text, CWnd *parent);
  void cancelTransaction(UINT transaction);
  void refreshCertificateViewer();
  void removeSelectedCertificates();

  CfrmCertificateViewer *m_pViewer = nullptr;
  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine;
  CGSI *m_pGSI;
  CAppPreferences *m_pPreferences;
  CPagerManager *m_pPagers;
  CArray<NEB_CSecurityDialog *, NEB_CSecurityDialog *> m_dialogs;
  CArray<NEB_COpenCertificateDlg *, NEB_COpenCertificateDlg *> m_fileDialogs;
  BYTE m_bNewCertificateDialogOpen = 0;
  BYTE m_bGenerating = 0;
  UINT m_uCertViewerCommand;
  UINT m_uSecurityPagerCommand;
  UINT m_uSecurityDialogCommand;
};
