// The security manager window: a hidden window owned by the frame that makes sure a local
// certificate exists, generates, exports and shows it, and drives every authentication with a
// peer on the local side: each status the membership service reports becomes a prompt, each
// button of a prompt the next call to the service or the next prompt. After a successful
// authentication it asks whether the peer keeps its groups and access lists. Created only when
// security is installed; user-interface thread only.
#pragma once

#include "LUM_MMS_IService.h"
#include "afxwin.h"
#include "afxcoll.h"

#include <vector>

class NEB_CFileDialog;
class NEB_CSecurityDialog;

class CCESecurityManagerWnd : public CWnd {
public:
  // The owner (the main frame) parents the prompts and boxes and gets the messages.
  CCESecurityManagerWnd(LUM_MMS_IService *membership, CWnd *owner);
  ~CCESecurityManagerWnd() override;

  // With security installed and no valid local certificate, asks for one; false when the user
  // declined (the program then ends).
  BOOL ensureLocalCertificate(CWnd *parent);
  // The service found the local certificate invalid: offers a new one.
  void renewExpiredCertificate(CWnd *parent);
  // The user's command; nothing while a renewal runs.
  void generateNewCertificate(CWnd *parent);
  int exportCertificate(CWnd *parent);
  // The local certificate in a box; the failure of getLocalCertificateInfo, else S_OK.
  HRESULT showMyCertificate(CWnd *parent);
  // Security installed, no details dialog open and no renewal running.
  BOOL isAvailable() const;
  BOOL hasValidCertificate();

  // The records of "WM_SEC_AUTHREQUEST" and "WM_SEC_AUTHSTATUS"; each deletes its record.
  void onAuthenticationRequest(WPARAM record);
  void onAuthenticationStatus(WPARAM record);
  void onAuthenticationAccepted(unsigned int transaction, unsigned int user);
  // Brings the user's open prompt forward, else starts an authentication.
  void authenticateUser(unsigned int hUser);
  // Asks whether to authenticate with the user now, and starts it on Yes.
  void askToAuthenticate(unsigned int hUser);

  // The open prompts (for the frame's tests and the manager's own).
  const std::vector<NEB_CSecurityDialog *> &prompts() const { return m_prompts; }
  // Three fingerprint numbers as key words (string 41070) or as decimal numbers.
  static CString fingerprintToText(const unsigned char numbers[3], bool words);
  // "^BA^B", "^BA^B and ^BB^B", "^BA^B, ^BB^B, and ^BC^B" (each name made safe for markup).
  static CString joinNames(const CStringArray &names);
  // The help file's topic of a prompt state ("" when it has none).
  static CString helpTopic(int state);
  // The file name proposed for exporting a certificate of that name.
  static CString proposedFileName(const CString &certificateName);

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  struct CertificateSearch {
    unsigned int transaction;
    NEB_CFileDialog *dialog;
  };
  struct PromptValues {
    int state;
    unsigned int transaction, user;
    CString name;
    int canChoose;
    int roleIsInitiator;
  };

  // certificates (CCESecurityManagerWnd.cpp)
  bool askCertificateDetails(CWnd *parent, CString &name, CString &computer);
  bool generateCertificate(const CString &name, const CString &computer, CWnd *parent);
  bool detailsAndGeneration(CWnd *parent);
  void replaceCertificate(CWnd *parent, UINT question, UINT caption);
  bool writeCertificateFile(const CString &path);
  // prompts (CCESecurityManagerWnd_Prompts.cpp)
  NEB_CSecurityDialog *showPrompt(const PromptValues &values, const LUM_MMS_TCertificateInfo *peer = nullptr,
                                  const LUM_MMS_TUserInfo *user = nullptr, const CString &myWords = CString(),
                                  const CString &peerWords = CString());
  NEB_CSecurityDialog *findPrompt(HWND window) const;
  NEB_CSecurityDialog *findTransactionPrompt(unsigned int transaction) const;
  void closePrompt(NEB_CSecurityDialog *prompt);
  void closeAllPrompts();
  bool activatePromptForUser(unsigned int hUser);
  bool startAuthentication(unsigned int hUser);
  CString certificateName(unsigned int hUser);
  void showStatusPrompt(int status, const PromptValues &base, const LUM_MMS_TUserInfo &user);
  void showCodewordPrompt(int state, const PromptValues &values, const LUM_MMS_TUserInfo &user);
  // commands (CCESecurityManagerWnd_Commands.cpp)
  void onPromptCommand(UINT command, HWND window);
  void actOnCommand(const PromptValues &values, int chosen, UINT command);
  void chooseMethod(const PromptValues &values, int chosen);
  void authenticate(const PromptValues &values, int method);
  void locateCertificate(const PromptValues &values);
  void cancelCertificateSearch(unsigned int transaction);
  void cancel(unsigned int transaction);
  void reviewMemberships(unsigned int hUser, const CString &name);
  void showAgain(const PromptValues &values, int state);

  LUM_MMS_IService *m_pMMS = nullptr;
  CWnd *m_pOwner = nullptr;
  bool m_bSecurityInstalled = false;
  std::vector<CertificateSearch> m_searches;
  // owned: each is deleted when it closes
  std::vector<NEB_CSecurityDialog *> m_prompts;
  int m_bDetailsOpen = 0;
  int m_bRenewalRunning = 0;
};
