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

class CfrmPagerError : public CfrmPager {
public:
  explicit CfrmPagerError(CGSI *gsi = nullptr) : CfrmPager(gsi), m_pGSI(gsi) {}

protected:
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

// Notes replication.
class CfrmPagerNORS : public CfrmPagerProgress {
public:
  explicit CfrmPagerNORS(CGSI *gsi) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}
  void setRequest(int mode, const CString &peerName, int peer,
                  const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases);
  void showNoReplicaFound(int item);
  void showTimeMisalignment(int item);
  void showBusy(int item);
  int getItem(int peer);
  void setStatistics(const CList<CNORSDatabaseStats, const CNORSDatabaseStats &> &statistics);

protected:
  CGSI *m_pGSI;
};

// Authentication.
class CfrmPagerSecurity : public CfrmPager {
public:
  CfrmPagerSecurity(UINT transaction, int outgoing, int user, const CString &peerName, CSecurityManager *manager);
  void setPeer(const CString &name, int user);
  void setMessage(const CString &text);
  void showCancelledByInitiator();
  void showDenied();
  void showTimedOut();
  int getPeerUser() const { return m_nPeer; }
  UINT getTransaction() const { return m_uTransaction; }
  CSecurityManager *getManager() const { return m_pManager; }
  // Whether the request still waits for the user.
  bool isActive() const { return m_bActive; }
  void setActive(bool active) { m_bActive = active; }

protected:
  CSecurityManager *m_pManager = nullptr;
  UINT m_uTransaction;
  int m_nOutgoing;
  int m_nPeer;
  CString m_strPeerName;
  bool m_bActive = true;
};

// Internet connection sharing.
class CfrmPagerICS : public CfrmPagerProgress {
public:
  explicit CfrmPagerICS(CGSI *gsi) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}
  void startConnecting();
  void startRetryTimer();

protected:
  CGSI *m_pGSI;
};

// Meeting invitations.
class CfrmPagerNIS : public CfrmPagerProgress {
public:
  explicit CfrmPagerNIS(CGSI *gsi) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}

protected:
  CGSI *m_pGSI;
};

// A calendar meeting request.
class CfrmPagerPDS : public CfrmPager {
public:
  CfrmPagerPDS(CGSI *gsi, const SYSTEMTIME &start, const SYSTEMTIME &end, UINT request);

protected:
  CGSI *m_pGSI;
  SYSTEMTIME m_start;
  SYSTEMTIME m_end;
  UINT m_uRequest;
};

// Entering or leaving the instant network.
class CfrmPagerCardControl : public CfrmPagerProgress {
public:
  explicit CfrmPagerCardControl(CGSI *gsi = nullptr) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}
  void addStatusLine(const CString &text);
  void disableCancel();
  void setStatusText(const CString &text);
  void startCloseTimer();
  // The waiting (1) or finished (2) mode, which decides the buttons.
  void setMode1();
  void setMode2();
  int getMode() const { return m_nMode; }

protected:
  CGSI *m_pGSI;
  int m_nMode = 0;
};

// Opening a peer's shared folder or printer.
class CfrmPagerConnectResource : public CfrmPagerProgress {
public:
  explicit CfrmPagerConnectResource(CGSI *gsi) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}
  // 0 folder, 1 printer.
  void setRequestId(int type);
  void startAnimation();

protected:
  CGSI *m_pGSI;
};
