// The pager kinds: each a notification of one service's transaction or event, created and
// filed by the pager manager under its kind and id.
#pragma once

#include "CfrmPager.h"
#include "CFTSFileTranferInfo.h"
#include "CUserInfo.h"
#include "GSI_Records.h"

class CGSI;
class CSecurityManager;
class CFileDialog;

// A received sticky note: its text with the web addresses as links, its picture, and
// Reply, Chat and Close. Its answers go through the engine's user actions.
class CfrmPagerIMS : public CfrmPager {
public:
  enum { ID_CLOSE = 1, ID_REPLY = 2, ID_CHAT = 3 };

  CfrmPagerIMS() = default;
  void setSender(const CUserInfo &sender);
  // The note as received: its '^' are doubled and its addresses marked as links here.
  void setNoteText(const CString &text);
  int getSenderId() const { return m_sender.m_nUserId; }
  void enableReply(BYTE enable);
  void updateButtons() override;
  const CString &getNoteText() const { return m_strNote; }

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void linkClicked(UINT control, const NEB_NMEDITLINK &link) override;

private:
  CString m_strNote;
  CUserInfo m_sender;
};

// A chat invitation: who invites, the subject, a countdown, Accept and Decline.
class CfrmPagerChat : public CfrmPager {
public:
  enum { ID_ACCEPT = 0, ID_DECLINE = 1 };
  // Invitation states.
  enum { WAITING = 0, TIMED_OUT = 1, CANCELLED = 2 };

  explicit CfrmPagerChat(CGSI *gsi = nullptr);
  void setSubject(const CString &subject) { m_strSubject = subject; }
  const CString &getSubject() const { return m_strSubject; }
  void updateButtons() override;
  // The inviter cancelled.
  void peerCancelled(int) override;
  void timeOut() override;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  CString m_strSubject;
};

// File offers and transfers: an offer's items with Accept, Decline, Choose Destination and
// E-mail Me, the receiving or sending progress, and the summary of what was received, in
// which every received item is a link that opens it.
class CfrmPagerFTS : public CfrmPagerProgress {
public:
  enum { ID_ACCEPT = 0, ID_DECLINE = 1, ID_CANCEL = 1, ID_CLOSE = 1, ID_CHOOSE_DESTINATION = 2, ID_EMAIL = 3 };

  explicit CfrmPagerFTS(CGSI *gsi) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}
  void setIncomingFiles(int mode, const CString &senderName, int sender,
                        const CList<NEB_CFileInfo, const NEB_CFileInfo &> &files, int email);
  void setOutgoingFiles(int mode, const CString &text, int handle, const CStringArray &files, int flag);
  // The item at the index was saved completely under the path (state 4 only).
  void setFileSaved(int index, const CString &path);
  // A folder item got a status text (state 4 only, once).
  void setFileStatus(int index, const CString &text);
  // An e-mail request of the row ended: the row is complete. False without the row.
  BOOL findItem(int item);
  void updateButtons() override;
  void timeOut() override;
  void completed() override;
  void permissionRefused(int id) override;
  bool closeAfterOwnDialog() override;

  int getItemCount() const { return int(m_items.GetSize()); }
  const CFTSFileTranferInfo &getItem(int index) const { return m_items[index]; }
  bool isEmailAvailable() const { return m_bEmailAvailable != 0; }
  const CString &getDestinationFolder() const { return m_strDestination; }
  // The summary of the items received, as the detail text shows it.
  CString summaryText() const;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void linkClicked(UINT control, const NEB_NMEDITLINK &link) override;

  CGSI *m_pGSI;

private:
  bool answerOffer(UINT id);
  bool chooseDestination();
  // While the user chooses a folder the offer stays open: the sender, which counts the offer's
  // time from the last word it heard, is told again and again that the user is deciding.
  void holdOffer();
  static void holdTimer(HWND hwnd, UINT, UINT_PTR, DWORD);
  void cancelTransfer(int nextState);
  // What a summary link opens: the file, its folder, or nothing.
  static CString openTarget(const CFTSFileTranferInfo &item);

  CArray<CFTSFileTranferInfo, const CFTSFileTranferInfo &> m_items;
  BYTE m_bEmailAvailable = 0;
  CString m_strDestination;
  bool m_bInOwnDialog = false;
  bool m_bCloseAfterDialog = false;
};

// The question whether a received file overwrites the one that exists: Yes, Yes To All, No,
// Save As (another name, from a save dialog) and Cancel, each answered to the file transfer
// service.
class CfrmPagerOverwrite : public CfrmPager {
public:
  enum { ID_YES = 0, ID_YES_TO_ALL = 1, ID_SAVE_AS = 2, ID_CANCEL = 3, ID_NO = 4 };

  explicit CfrmPagerOverwrite(CGSI *gsi) : CfrmPager(gsi), m_pGSI(gsi) { m_bTransactionActive = 1; }
  void setFile(UINT transaction, const CString &fullPath);
  // The service withdrew the question: an open Save As dialog ends without an answer,
  // otherwise the pager asks to be closed.
  void cancel();
  void updateButtons() override;
  bool closeAfterOwnDialog() override;

  const CString &getFolder() const { return m_strFolder; }
  const CString &getFileName() const { return m_strFileName; }
  UINT getTransaction() const { return m_uTransaction; }
  bool isSaveAsOpen() const { return m_pSaveAs != nullptr; }
  // The path answered for a name chosen in the Save As dialog: the existing file's extension
  // is added when the chosen name has none.
  static CString savePath(const CString &chosen, const CString &existingName);

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CGSI *m_pGSI;
  UINT m_uTransaction = 0;

private:
  void answer(UINT id);
  void saveAs();
  void endSaveAs();

  CString m_strFolder;
  CString m_strFileName;
  CFileDialog *m_pSaveAs = nullptr;
  int m_bDialogCancelled = 0;
  bool m_bCloseAfterDialog = false;
};

// An error the client reports: its text and OK.
class CfrmPagerError : public CfrmPager {
public:
  enum { ID_OK = 0 };
  explicit CfrmPagerError(CGSI *gsi = nullptr) : CfrmPager(gsi), m_pGSI(gsi) {}
  void updateButtons() override;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  CGSI *m_pGSI;
};

// Print requests and print jobs: a peer's request with Accept and Decline, the printing's
// progress with Cancel, and the printer and file lines below.
class CfrmPagerPSS : public CfrmPagerProgress {
public:
  enum { ID_ACCEPT = 0, ID_DECLINE = 1, ID_CANCEL = 1, ID_CLOSE = 1 };

  explicit CfrmPagerPSS(CGSI *gsi) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}
  // Indent 1 appends nothing while the list is empty; a non-zero indent puts four blanks first.
  void addFileLine(const CString &text, int indent);
  void updateButtons() override;
  void timeOut() override;
  void permissionRefused(int id) override;
  const CString &getLines() const { return m_strLines; }

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CGSI *m_pGSI;

private:
  void cancelRequest(int nextState);

  CString m_strLines;
};

#include "CfrmPagerNORS.h"

// An authentication request between two peers: a peer's request to the local user (Accept,
// Decline, Help and a countdown) or the local user's own pending request (Cancel). It decides
// nothing: every button and the time-out are posted to the security manager's window, which
// answers with an outcome or closes the pager.
class CfrmPagerSecurity : public CfrmPager {
public:
  // Posted commands (wParam of "WM_SECURITYPAGER_COMMAND"; lParam is the request id).
  enum { ID_CLOSE = 2142, ID_ACCEPT = 2145, ID_DECLINE = 2146, ID_TIMED_OUT = 2147, ID_CANCEL = 2153, ID_HELP = 2154 };
  enum {
    STATE_ASKED = 0,         // a peer's request waits for the local user
    STATE_TIMED_OUT = 1,     // the local user let it time out
    STATE_CANCELLED = 2,     // the initiator cancelled it
    STATE_PENDING = 3,       // the local user's request waits for the peer
    STATE_DENIED = 4,        // the peer denied the local user's request
    STATE_PENDING_EXPIRED = 5 // the local user's request timed out
  };

  // waiting 1: the local user's pending request; `value` finds the pager to flash it.
  CfrmPagerSecurity(UINT request, int waiting, int value, const CString &peerText, CSecurityManager *owner);
  void setPeer(const CString &name, int user);
  void setMessage(const CString &text);
  void showCancelledByInitiator();
  void showDenied();
  void showTimedOut();
  void updateButtons() override;
  void timeOut() override;
  int getPeerUser() const { return m_nValue; }
  UINT getTransaction() const { return m_uRequest; }
  CSecurityManager *getManager() const { return m_pManager; }
  const CUserInfo &getPeerRecord() const { return m_peer; }

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  void post(UINT command);
  void showOutcome(const CString &message, int state);

  CSecurityManager *m_pManager = nullptr;
  UINT m_uRequest;
  int m_nValue;
  CString m_strMessage;
  CString m_strPeerText;
  UINT m_uCommandMessage;
  CUserInfo m_peer;
};

#include "CfrmPagerICS.h"
#include "CfrmPagerNIS.h"
#include "CfrmPagerPDS.h"

// Entering or leaving the instant network: an animated row, the status lines shown at the end,
// and Close with an optional Help.
class CfrmPagerCardControl : public CfrmPagerProgress {
public:
  enum { ID_CANCEL = 2, ID_CLOSE = 0, ID_HELP = 1 };
  enum { STATE_SWITCHING = 1 };
  enum { TIMER_PROGRESS = 4911 };

  explicit CfrmPagerCardControl(CGSI *gsi = nullptr) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}
  void addStatusLine(const CString &text);
  // The help file's topic Help opens; an empty topic shows no Help.
  void setHelpTopic(const CString &topic);
  void disableCancel();
  void startProgressTimer();
  void setSwitching();
  void setEnded();
  void updateButtons() override;
  void completed() override;
  const CString &getHelpTopic() const { return m_strHelpTopic; }
  const CStringArray &getStatusLines() const { return m_statusLines; }
  bool isProgressTimerRunning() const { return m_uProgressTimer != 0; }

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  CGSI *m_pGSI;

private:
  void stopProgressTimer();

  UINT_PTR m_uProgressTimer = 0;
  CString m_strHelpTopic;
  CStringArray m_statusLines;
};

// Opening a peer's shared folder or printer: a cycling bar until the result, then Close.
class CfrmPagerConnectResource : public CfrmPagerProgress {
public:
  enum { ID_CLOSE = 0 };
  enum { TIMER_ANIMATION = 9933 };

  explicit CfrmPagerConnectResource(CGSI *gsi) : CfrmPagerProgress(gsi), m_pGSI(gsi) { m_bTransactionActive = 1; }
  // Kept with the pager; nothing reads it.
  void setRequestId(int id);
  void startAnimation();
  void updateButtons() override;
  void completed() override;
  bool isAnimating() const { return m_bAnimating; }

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  CGSI *m_pGSI;

private:
  void destroyRows();

  int m_nRequestId = 0;
  bool m_bAnimating = false;
};
