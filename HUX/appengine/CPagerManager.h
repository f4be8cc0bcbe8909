// The keeper of the desktop client's notification windows (pagers): every pager is created by
// one of the show operations, filed in a queue under its kind and an id, stacked with the
// others in the bottom-right corner of the work area, updated by kind and id while its
// transaction runs and destroyed through the manager when it closes. One per process; it and
// every pager live on the user-interface thread.
#pragma once

#include <afxwin.h>
#include <afxcoll.h>

#include "CUserInfo.h"
#include "GSI_Records.h"

#include <cstdint>

// Declares the single access point to the notification windows. Callers don't keep windows of
// their own: they name a pager by kind and id, and the show, update and close operations are built
// around that pair. The context has to be set before the first show, since a pager receives the
// engine and the colour scheme when it is created. The text builders are static and need no
// context; they return marked-up text in which names from a peer are already escaped.
class CAppEngine;
class CGSI;
class CSecurityManager;
class CUIScheme;
class CfrmPager;
class CfrmPagerChat;
class CfrmPagerFTS;
class CfrmPagerOverwrite;
class CfrmPagerProgress;
class CfrmPagerSecurity;

// Half of a queue entry's key; the same id may be in use under several kinds. The kind also tells
// which class a pager may be cast to, so a pager must be filed under the kind that belongs to its
// class.
enum EPagerKind {
  EPagerKind_IMS,
  EPagerKind_CHAT,
  EPagerKind_FTS,
  EPagerKind_NORS,
  EPagerKind_OVERWRITE,
  EPagerKind_ERROR,
  EPagerKind_PSS,
  EPagerKind_SECURITY,
  EPagerKind_ICS,
  EPagerKind_NIS,
  EPagerKind_PDS,
  EPagerKind_CARDCONTROL,
  EPagerKind_CONNECTRESOURCE
};

// Passed by const reference, so the builders read the files without taking them over.
typedef CList<NEB_CFileInfo, const NEB_CFileInfo &> CFileInfoList;

// Owns the pagers in its queue: a caller may use a returned pointer but not delete it, and must
// not hold it past the pager's closing. Asking again by kind and id is the way to reach a pager
// later.
class CPagerManager {
public:
  // Id of the local connection-sharing pagers.
  static constexpr UINT LOCAL_ICS = UINT(-2);

  static CPagerManager *getInstance();
  // Destroys the open pagers along with the manager. A later getInstance starts a new one, which
  // needs setContext again.
  static void release();
  virtual ~CPagerManager();

  // Stores the three pointers without taking ownership; they have to outlive the manager's use of
  // them.
  void setContext(CUIScheme *scheme, CGSI *gsi, CAppEngine *engine);

  // ---- queue ----
  void addPager(EPagerKind kind, UINT id, CfrmPager *pager);
  // Null when nothing is filed under the pair, which is normal once the user has closed the pager.
  CfrmPager *findPager(EPagerKind kind, UINT id) const;
  bool isQueued(const CfrmPager *pager) const;
  // Removes one pager, the oldest match, and leaves the restacking to the caller, so that several
  // removals can share one. `wasDocked` is set on every call, to false when nothing matched.
  bool removePager(EPagerKind kind, UINT id, bool &wasDocked);
  // Closes a single pager per call, the oldest that matches, and answers whether there was one.
  // Further pagers under the same pair stay open.
  bool closePagersFor(EPagerKind kind, UINT id);
  // Takes only the replication pagers filed under id 0; those filed under another id stay.
  void closeReplicationPagers();
  // Takes only the pagers filed under LOCAL_ICS; the sharing pagers of a particular peer have
  // other ids and stay.
  void closeInternetSharingPagers();
  // Does no restacking, as nothing is left to stack.
  void destroyAllPagers();
  // Meant for a newly filed pager; does nothing for null, for one not in the queue or for one that
  // is not docked.
  void placePager(CfrmPager *pager);
  // Unlike placePager it does not check the queue, so the pointer must be null or a live pager.
  void restackIfDocked(CfrmPager *pager);
  // Recomputes every docked position from the queue, so it can be called at any time and keeps no
  // layout between calls.
  void stackPagers();
  // The edges are read anew on each stacking, so a moved taskbar or a new resolution needs nothing
  // more than this.
  void onWorkAreaChanged() { stackPagers(); }
  bool hasPagersAwaitingReply() const;
  void onUserUpdate(int user, const CString &name);
  // Applies to the instant-message pagers of that sender only; other kinds from the same user are
  // not touched.
  void updateSenderReply(int user, BYTE enable);
  // The upper bound for getPagerAt. Closing a pager moves the later ones down by one, so an index
  // does not survive a removal.
  int getPagerCount() const { return int(m_queue.GetCount()); }
  // The queue's entry at an index, oldest first; none past the end.
  CfrmPager *getPagerAt(int index, EPagerKind &kind, UINT &id) const;

  // ---- show operations ----
  CfrmPager *showInstantMessage(int sender, const CString &senderName, const CString &note, const CString &image,
                                const CString &thumbnail);
  CfrmPager *showChatInvitation(UINT session, int inviter, const CString &inviterName, const CString &subject,
                                int others, int seconds);
  bool setChatSubject(UINT session, const CString &subject);
  // The meeting notices take the summary as marked-up text (formatAppointmentSummary); the name
  // shows literally.
  CfrmPager *showMeetingRequest(UINT request, int sender, const CString &senderName, const SYSTEMTIME &start,
                                const SYSTEMTIME &end, const CString &summary, int status = 2);
  CfrmPager *showMeetingStatus(const CString &name, const CString &summary);
  CfrmPager *showFileOffer(UINT transaction, int sender, const CString &senderName, const CFileInfoList &files,
                           const CString &message, int seconds, bool tempSpace, const CString &tempFolder,
                           bool destinationSpace, const CString &destinationFolder, bool senderAuthenticated);
  CfrmPager *showOutgoingTransfer(UINT transaction, const CUserInfoList &recipients, const CStringArray &files);
  CfrmPager *showSharedFilesReceive(UINT transaction, int sender, const CString &senderName,
                                    const CFileInfoList &files);
  CfrmPager *showSharedFolderPut(UINT transaction, int sender, const CString &senderName, const CString &folder,
                                 const CFileInfoList &files, int seconds, bool tempSpace, const CString &tempFolder,
                                 bool destinationSpace, const CString &destinationFolder);
  CfrmPager *showOverwriteQuery(UINT transaction, int sender, const CString &senderName, const CString &fullPath);
  bool cancelOverwriteQuery(UINT transaction);
  CfrmPager *showError(const CString &caption, const CString &text);
  CfrmPager *showSharedFilesError(const CString &caption, const CString &text, const CStringArray &names);
  CfrmPager *showPrintRequest(UINT transaction, int sender, const CString &senderName, const CFileInfoList &files,
                              int seconds);
  CfrmPager *showPrintStatus(UINT transaction, int sender, const CString &senderName, const CFileInfoList &files,
                             int seconds);
  CfrmPager *showPrintProgress(UINT transaction, const CUserInfo &recipient, int items);
  CfrmPager *showReplicationRequest(UINT id, int sender, const CString &senderName, int mode,
                                    const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases, int seconds);
  CfrmPager *showReplicationStatus(UINT id, const CUserInfoList &users,
                                   const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases);
  CfrmPager *showNetMeetingRequest(UINT invitation, int sender, const CString &senderName, int flag, int seconds);
  CfrmPager *showNetMeetingStatus(UINT transaction, const CUserInfoList &users);
  CfrmPager *showInternetSharingRequest(UINT peer, const CString &peerName, int seconds);
  CfrmPager *showInternetSharingStatus();
  CfrmPager *showInternetSharingUser(const CUserInfo &peer);
  CfrmPager *showInternetSharingDisconnect(int peer, const CString &peerName, const CString &text);
  // The resource and owner names are a peer's: they show literally.
  CfrmPager *showConnectResource(int shareType, const CString &resourceName, UINT transaction, int peer);
  // Both directions share showInstantNetwork, which learns the direction from its flag.
  CfrmPager *showEnteringInstantNetwork() { return showInstantNetwork(true); }
  CfrmPager *showLeavingInstantNetwork() { return showInstantNetwork(false); }
  CfrmPager *showAuthenticationRequest(UINT transaction, int user, const CString &name, int seconds,
                                       CSecurityManager *security);
  CfrmPager *showAuthenticationPending(UINT transaction, int user, const CString &name, CSecurityManager *security);

  // ---- updates by kind and id ----
  bool setPagerHeaderText(EPagerKind kind, UINT id, const CString &text);
  bool advanceItem(EPagerKind kind, UINT id, const CString &name);
  bool setItemProgress(EPagerKind kind, UINT id, const CString &name, int count);
  bool completeItem(EPagerKind kind, UINT id, int item);
  bool completeItemWithErrors(EPagerKind kind, UINT id, int item);
  bool findTransferItem(UINT transaction, int item);
  bool setItemStatusText(EPagerKind kind, UINT id, int item, const CString &text);
  bool setItemProgressPos(EPagerKind kind, UINT id, int item, int position);
  bool updateItem(EPagerKind kind, UINT id, int item, int position, const CString &text);
  bool addPrintFileLine(EPagerKind kind, UINT id, const CString &line, int indent);
  bool setFileSaved(UINT transaction, int index, const CString &name);
  bool setFileStatus(UINT transaction, int index, const CString &text);
  bool setPagerValue(EPagerKind kind, UINT id, UINT value);
  bool showConnectionLost(EPagerKind kind, UINT id);
  bool showDenied(EPagerKind kind, UINT id);
  bool showCancelled(EPagerKind kind, UINT id);
  bool showTimedOut(EPagerKind kind, UINT id);
  bool finishPager(EPagerKind kind, UINT id);
  bool setPagerState(EPagerKind kind, UINT id, int value);
  bool showNoReplicaFound(int peer, int item);
  bool showTimeMisalignment(int peer, int item);
  bool showReplicationBusy(int peer, int item);
  int getReplicationItem(int peer);
  bool setReplicationStatistics(int peer,
                                const CList<CNORSDatabaseStats, const CNORSDatabaseStats &> &statistics);
  bool startInternetSharingConnect();
  bool showSecurityPeerCancelled(UINT transaction);
  bool showSecurityDenied(UINT transaction);
  bool showSecurityTimedOut(UINT transaction);
  bool flashSecurityPager(int user);

  // Texts of the offers.
  static CString formatSize(uint64_t bytes);
  // `email` is an output only: it is set to 1 or 0 whatever it held before.
  static CString fileOfferText(const CString &senderName, const CFileInfoList &files, const CString &message,
                               int &email);
  // The two flags say that the space suffices; the result is empty when both do, so it can be
  // tested with IsEmpty.
  static CString diskSpaceWarning(bool tempSpace, const CString &tempFolder, bool destinationSpace,
                                  const CString &destinationFolder);
  static CString sharedFolderPutText(const CString &senderName, const CString &folder, const CFileInfoList &files);
  static CString replicationRequestText(const CString &senderName, int mode,
                                        const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases);

private:
  // A queue node, allocated by addPager. The list holds it as an untyped pointer, so every reader
  // casts back to Entry, and nothing else may be put in the queue.
  struct Entry {
    EPagerKind kind;
    UINT id;
    // Owned through the entry: whoever removes the entry also passes this pointer to destroy.
    CfrmPager *pager;
  };

  CPagerManager() = default;
  // A copy would hold the same pagers and destroy them a second time.
  CPagerManager(const CPagerManager &) = delete;
  CPagerManager &operator=(const CPagerManager &) = delete;

  Entry *findEntry(EPagerKind kind, UINT id) const;
  CfrmPagerProgress *findProgress(EPagerKind kind, UINT id) const;
  CfrmPagerFTS *findTransfer(UINT transaction) const;
  CfrmPagerSecurity *findSecurity(UINT transaction) const;
  // Knows nothing of the queue, so the entry must be taken out before the call. Null is accepted.
  static void destroy(CfrmPager *pager);
  // Steps 3 to 6 of every show: creation, filing, texts, icon, fill and stacking.
  CfrmPager *present(CfrmPager *pager, EPagerKind kind, UINT id, int user, const CString &caption,
                     const CString &message, bool secondLine, const CString &secondText);
  // Takes the pager over: it is deleted when its window cannot be made.
  bool create(CfrmPager *pager, int user, UINT id);
  // Needs a pager for which create succeeded; it files the pager, and from then on the queue owns
  // it.
  void finishShow(CfrmPager *pager, EPagerKind kind, UINT id, const CString &caption, const CString &message,
                  bool secondLine, const CString &secondText);
  CfrmPager *showInstantNetwork(bool entering);
  CfrmPager *showSecurity(UINT transaction, int outgoing, int user, const CString &name, int seconds,
                          CSecurityManager *security);
  // Yields edges, not sizes: the stack grows from this corner to the left and upwards.
  void getWorkArea(int &right, int &bottom) const;

  // Holds Entry pointers, oldest at the head. The order is also that of the stack, so the oldest
  // docked pager stands nearest the corner.
  CPtrList m_queue;
  // Borrowed and null until setContext; without a scheme a pager is shown without an icon.
  CUIScheme *m_pScheme = nullptr;
  CAppEngine *m_pEngine = nullptr;
  CGSI *m_pGSI = nullptr;
  UINT m_uCounter = 0;

  // Null before the first getInstance and again after release.
  static CPagerManager *s_pInstance;
};

// Peer text made safe for marked-up text: every '^' doubled.
CString pagerLiteral(const CString &text);
