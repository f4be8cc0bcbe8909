// The pager kinds: each a notification of one service's transaction or event, created and
// filed by the pager manager under its kind and id.
#pragma once

#include "CfrmPager.h"
#include "CUserInfo.h"
#include "GSI_Records.h"

class CGSI;
class CSecurityManager;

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

// File offers and transfers.
class CfrmPagerFTS : public CfrmPagerProgress {
public:
  explicit CfrmPagerFTS(CGSI *gsi) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}
  void setIncomingFiles(int mode, const CString &senderName, int sender,
                        const CList<NEB_CFileInfo, const NEB_CFileInfo &> &files, int email);
  void setOutgoingFiles(int mode, const CString &text, int handle, const CStringArray &files, int flag);
  void setFileSaved(int index, const CString &name);
  void setFileStatus(int index, const CString &text);
  BOOL findItem(int item);

protected:
  CGSI *m_pGSI;
};

// The question whether a received file overwrites the one that exists.
class CfrmPagerOverwrite : public CfrmPager {
public:
  explicit CfrmPagerOverwrite(CGSI *gsi) : CfrmPager(gsi), m_pGSI(gsi) { m_bTransactionActive = 1; }
  void setFile(UINT transaction, const CString &fullPath);
  void cancel();

protected:
  CGSI *m_pGSI;
  UINT m_uTransaction = 0;
};

class CfrmPagerError : public CfrmPager {
public:
  explicit CfrmPagerError(CGSI *gsi = nullptr) : CfrmPager(gsi), m_pGSI(gsi) {}

protected:
  CGSI *m_pGSI;
};

// Print requests and print jobs.
class CfrmPagerPSS : public CfrmPagerProgress {
public:
  explicit CfrmPagerPSS(CGSI *gsi) : CfrmPagerProgress(gsi), m_pGSI(gsi) {}
  // Flag 1 indents by four blanks and appends nothing while the list is empty.
  void addFileLine(const CString &text, int indent);

protected:
  CGSI *m_pGSI;
  CStringArray m_lines;
};

#include "CfrmPagerNORS.h"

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

#include "CfrmPagerICS.h"
#include "CfrmPagerNIS.h"
#include "CfrmPagerPDS.h"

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
