// The pager kinds: each a notification of one service's transaction or event, created and
// filed by the pager manager under its kind and id.
#pragma once

#include "CfrmPager.h"
#include "CUserInfo.h"
#include "GSI_Records.h"

class CGSI;
class CSecurityManager;

// A received sticky note.
class CfrmPagerIMS : public CfrmPager {
public:
  void setSender(const CUserInfo &sender);
  // Marked-up text, shown as it stands.
  void setNoteText(const CString &text);
  // The sender's user handle.
  int getLineCount() const { return m_nSender; }
  void enableReply(BYTE enable);

protected:
  const char *className() const override { return "CfrmPagerIMS"; }
  int m_nSender = -2;
};

// A chat invitation.
class CfrmPagerChat : public CfrmPager {
public:
  void setSubject(const CString &subject);
  const CString &getSubject() const { return m_strSubject; }
  bool needsReply() const override { return true; }

protected:
  const char *className() const override { return "CfrmPagerChat"; }
  CString m_strSubject;
};

// File offers and transfers.
class CfrmPagerFTS : public CfrmPagerProgress {
public:
  explicit CfrmPagerFTS(CGSI *gsi) : m_pGSI(gsi) {}
  void setIncomingFiles(int mode, const CString &senderName, int sender,
                        const CList<NEB_CFileInfo, const NEB_CFileInfo &> &files, int email);
  void setOutgoingFiles(int mode, const CString &text, int handle, const CStringArray &files, int flag);
  void setFileSaved(int index, const CString &name);
  void setFileStatus(int index, const CString &text);
  BOOL findItem(int item);

protected:
  const char *className() const override { return "CfrmPagerFTS"; }
  CGSI *m_pGSI;
};

// The question whether a received file overwrites the one that exists.
class CfrmPagerOverwrite : public CfrmPager {
public:
  explicit CfrmPagerOverwrite(CGSI *gsi) : m_pGSI(gsi) {}
  void setFile(UINT transaction, const CString &fullPath);
  void cancel();
  bool needsReply() const override { return true; }

protected:
  const char *className() const override { return "CfrmPagerOverwrite"; }
  CGSI *m_pGSI;
  UINT m_uTransaction = 0;
};

class CfrmPagerError : public CfrmPager {
public:
  explicit CfrmPagerError(CGSI *gsi = nullptr) : m_pGSI(gsi) {}

protected:
  const char *className() const override { return "CfrmPagerError"; }
  CGSI *m_pGSI;
};

// Print requests and print jobs.
class CfrmPagerPSS : public CfrmPagerProgress {
public:
  explicit CfrmPagerPSS(CGSI *gsi) : m_pGSI(gsi) {}
  // Flag 1 indents by four blanks and appends nothing while the list is empty.
  void addFileLine(const CString &text, int indent);

protected:
  const char *className() const override { return "CfrmPagerPSS"; }
  CGSI *m_pGSI;
  CStringArray m_lines;
};

// Notes replication.
class CfrmPagerNORS : public CfrmPagerProgress {
public:
  explicit CfrmPagerNORS(CGSI *gsi) : m_pGSI(gsi) {}
  void setRequest(int mode, const CString &peerName, int peer,
                  const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases);
  void showNoReplicaFound(int item);
  void showTimeMisalignment(int item);
  void showBusy(int item);
  int getItem(int peer);
  void setStatistics(const CList<CNORSDatabaseStats, const CNORSDatabaseStats &> &statistics);

protected:
  const char *className() const override { return "CfrmPagerNORS"; }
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

protected:
  const char *className() const override { return "CfrmPagerSecurity"; }
  CSecurityManager *m_pManager = nullptr;
  UINT m_uTransaction;
  int m_nOutgoing;
  int m_nPeer;
  CString m_strPeerName;
};

// Internet connection sharing.
class CfrmPagerICS : public CfrmPagerProgress {
public:
  explicit CfrmPagerICS(CGSI *gsi) : m_pGSI(gsi) {}
  void startConnecting();
  void startRetryTimer();

protected:
  const char *className() const override { return "CfrmPagerICS"; }
  CGSI *m_pGSI;
};

// Meeting invitations.
class CfrmPagerNIS : public CfrmPagerProgress {
public:
  explicit CfrmPagerNIS(CGSI *gsi) : m_pGSI(gsi) {}
  bool needsReply() const override { return getMode() == 0; }

protected:
  const char *className() const override { return "CfrmPagerNIS"; }
  CGSI *m_pGSI;
};

// A calendar meeting request.
class CfrmPagerPDS : public CfrmPager {
public:
  CfrmPagerPDS(CGSI *gsi, const SYSTEMTIME &start, const SYSTEMTIME &end, UINT request);

protected:
  const char *className() const override { return "CfrmPagerPDS"; }
  CGSI *m_pGSI;
  SYSTEMTIME m_start;
  SYSTEMTIME m_end;
  UINT m_uRequest;
};

// Entering or leaving the instant network.
class CfrmPagerCardControl : public CfrmPagerProgress {
public:
  explicit CfrmPagerCardControl(CGSI *gsi = nullptr) : m_pGSI(gsi) {}
  void addStatusLine(const CString &text);
  void disableCancel();
  void setStatusText(const CString &text);
  void startCloseTimer();

protected:
  const char *className() const override { return "CfrmPagerCardControl"; }
  CGSI *m_pGSI;
};

// Opening a peer's shared folder or printer.
class CfrmPagerConnectResource : public CfrmPagerProgress {
public:
  explicit CfrmPagerConnectResource(CGSI *gsi) : m_pGSI(gsi) {}
  // 0 folder, 1 printer.
  void setRequestId(int type);
  void startAnimation();
  bool needsReply() const override { return true; }

protected:
  const char *className() const override { return "CfrmPagerConnectResource"; }
  CGSI *m_pGSI;
};
