// The pager manager's show operations: one per kind of notification, each following the
// common sequence (close the kind's old pager where one at a time is allowed, create, set the
// kind up, file, texts, fill, stack, countdown). Text a peer chose reaches the marked-up
// message only through pagerLiteral, so a name or file name cannot change the markup.
#include "CPagerManager.h"

#include "CAppEngine.h"
#include "CAppEngine_Internal.h"
#include "CGSI.h"
#include "CfrmPagerKinds.h"
#include "resource.h"

#include <new>

// The pager gets its id from m_uCounter, since a note brings no transaction number. Sender data,
// pictures and note text are all set before finishShow files, fills and stacks the pager, so
// nothing has to be refreshed afterwards.
CfrmPager *CPagerManager::showInstantMessage(int sender, const CString &senderName, const CString &note,
                                             const CString &image, const CString &thumbnail) {
  // The nothrow form yields null instead of an exception when memory runs out. That null goes
  // straight into create, whose false result ends the show before the pager is used; the other
  // show methods rely on the same check.
  auto *pager = new (std::nothrow) CfrmPagerIMS;
  if (!create(pager, sender, m_uCounter))
    return nullptr;
  // The counter moves on after create has succeeded, so a failed attempt uses up no number. With a
  // counter of 7, create sees 7, the pager is filed under 7 and the next one gets 8.
  UINT id = m_uCounter++;
  CUserInfo info;
  info.m_nUserId = sender;
  info.m_strName = senderName;
  // Without an engine the icon fields keep what the CUserInfo constructor gave them; the note is
  // still shown with its sender's id and name.
  if (m_pEngine != nullptr) {
    m_pEngine->getUserIcons(sender, info.m_nDeviceImage, info.m_nStatusOverlayImage, info.m_nThirdImage,
                            info.m_nFourthImage, info.m_nFlags);
  }
  pager->setSender(info);
  // The thumbnail is shown when there is one; a click opens the image itself.
  pager->setPicture(thumbnail);
  pager->setPictureFile(image);
  pager->setNoteText(note);
  // The note travels through setNoteText and the message argument stays empty, so this text does
  // not take the pagerLiteral path that marked-up messages need.
  finishShow(pager, EPagerKind_IMS, id, engineFormat(IDS_STICKY_NOTE_FROM, {senderName}), CString(), false,
             CString());
  return pager;
}

// The chat session number doubles as the pager id, which is how setChatSubject finds this pager
// later. The countdown starts last, once the pager is filed and stacked.
CfrmPager *CPagerManager::showChatInvitation(UINT session, int inviter, const CString &inviterName,
                                             const CString &subject, int others, int seconds) {
  auto *pager = new (std::nothrow) CfrmPagerChat(m_pGSI);
  if (!create(pager, inviter, session))
    return nullptr;
  // The line break belongs to the subject line itself. A subject "Lunch" puts its formatted line
  // and a break into the first placeholder, while an empty subject leaves that placeholder empty
  // and adds no blank line.
  CString subjectLine;
  if (!subject.IsEmpty())
    subjectLine = engineFormat(IDS_CHAT_SUBJECT_LINE, {pagerLiteral(subject)}) + "\n";
  CString message =
      engineFormat(others == 1 ? IDS_CHAT_INVITE_OTHERS : IDS_CHAT_INVITE, {subjectLine, pagerLiteral(inviterName)});
  // setSubject receives the raw subject, whereas the message above holds the escaped one; escaping
  // is applied just where text enters the markup.
  pager->setSubject(subject);
  finishShow(pager, EPagerKind_CHAT, session, engineString(IDS_CHAT_REQUEST), message, false, CString());
  pager->startCountdown(seconds);
  return pager;
}

// Returns false when the session has no invitation pager, which is a normal outcome once it has
// been closed. The downcast depends on CfrmPagerChat being the type filed under EPagerKind_CHAT,
// so no other class may be filed under that kind.
bool CPagerManager::setChatSubject(UINT session, const CString &subject) {
  auto *pager = static_cast<CfrmPagerChat *>(findPager(EPagerKind_CHAT, session));
  if (pager == nullptr)
    return false;
  pager->setSubject(subject);
  return true;
}

// The constructor takes the times, the request number and the status, so nothing needs setting up
// between creation and filing. That is why this method can hand everything to present instead of
// calling create and finishShow itself.
CfrmPager *CPagerManager::showMeetingRequest(UINT request, int sender, const CString &senderName,
                                             const SYSTEMTIME &start, const SYSTEMTIME &end, const CString &summary,
                                             int status) {
  CfrmPager *pager = new (std::nothrow) CfrmPagerPDS(m_pGSI, start, end, request, status);
  return present(pager, EPagerKind_PDS, request, sender, engineString(IDS_MEETING_REQUEST),
                 engineFormat(IDS_MEETING_ASKS, {pagerLiteral(senderName), summary}), false, CString());
}

// The answer is shown as an error pager. It therefore gets a number from m_uCounter and the kind
// EPagerKind_ERROR, and a lookup with EPagerKind_PDS and the meeting's request number will not
// find it.
CfrmPager *CPagerManager::showMeetingStatus(const CString &name, const CString &summary) {
  return showError(engineString(IDS_MEETING_STATUS),
                   engineFormat(IDS_MEETING_DECLINED, {pagerLiteral(name), summary}));
}

// Every update of the transfer finds the pager by transaction, so that number must be the one
// given to both create and finishShow. The last bool parameter is unnamed and has no effect.
CfrmPager *CPagerManager::showFileOffer(UINT transaction, int sender, const CString &senderName,
                                        const CFileInfoList &files, const CString &message, int seconds,
                                        bool tempSpace, const CString &tempFolder, bool destinationSpace,
                                        const CString &destinationFolder, bool) {
  auto *pager = new (std::nothrow) CfrmPagerFTS(m_pGSI);
  if (!create(pager, sender, transaction))
    return nullptr;
  int email = 1;
  // The text is built before setIncomingFiles because email passes through fileOfferText first and
  // the same variable is then handed to the pager. Swapping the two calls could give the pager a
  // different value.
  CString text = fileOfferText(senderName, files, message, email);
  pager->setIncomingFiles(0, senderName, sender, files, email);
  // The caption takes the raw sender name, as it is not part of the marked-up message; the disk
  // space warning goes in as the separate last argument rather than being appended to the text.
  finishShow(pager, EPagerKind_FTS, transaction, engineFormat(IDS_FILE_REQUEST_FROM, {senderName}), text, true,
             diskSpaceWarning(tempSpace, tempFolder, destinationSpace, destinationFolder));
  pager->startCountdown(seconds);
  return pager;
}

// Builds the status pager for files this user sends. There is no single peer, so create gets -2
// and each recipient gets a row instead, keyed by user id.
CfrmPager *CPagerManager::showOutgoingTransfer(UINT transaction, const CUserInfoList &recipients,
                                               const CStringArray &files) {
  auto *pager = new (std::nothrow) CfrmPagerFTS(m_pGSI);
  if (!create(pager, -2, transaction))
    return nullptr;
  // The leading number follows a pattern shared by the setters here: 0 goes with requests that
  // start a countdown, 1 and 2 with status pagers whose rows show progress.
  pager->setOutgoingFiles(2, CString(), -1, files, 0);
  // GetNext returns the current element and moves the position on, so the loop ends when it
  // becomes null; an empty list simply gives a pager without rows. Each row must be added before
  // markItemResponding, which addresses it by the same id.
  for (POSITION at = recipients.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = mutableList(recipients).GetNext(at);
    pager->addItem(user.m_strName, user.m_nUserId);
    pager->markItemResponding(user.m_nUserId);
  }
  finishShow(pager, EPagerKind_FTS, transaction, engineString(IDS_FILE_TRANSFER_STATUS), CString(), false,
             CString());
  return pager;
}

// Shows a download as a status pager with one row for the sender and no countdown, because no
// answer is awaited from the local user.
CfrmPager *CPagerManager::showSharedFilesReceive(UINT transaction, int sender, const CString &senderName,
                                                 const CFileInfoList &files) {
  auto *pager = new (std::nothrow) CfrmPagerFTS(m_pGSI);
  if (!create(pager, sender, transaction))
    return nullptr;
  pager->setIncomingFiles(1, senderName, sender, files, 0);
  pager->addItem(senderName, sender);
  pager->markItemResponding(sender);
  finishShow(pager, EPagerKind_FTS, transaction, engineFormat(IDS_RECEIVING_SHARED_FILES, {senderName}), CString(),
             true, CString());
  // A download the local user asked for: accepted at once into the receive folder.
  if (m_pGSI != nullptr) {
    // getFileTransferOptions fills all four variables, but the reply uses just the folder. This
    // runs after finishShow, so the pager is already filed under the transaction when the
    // acceptance goes out. Without m_pGSI the pager is shown and no reply is sent.
    CString folder;
    char compression = 0, emailOption = 0;
    unsigned int timeout = 0;
    m_pGSI->getFileTransferOptions(folder, compression, timeout, emailOption);
    // The call gets a local copy, so whatever it does with the handle cannot alter the number the
    // pager was filed under.
    UINT handle = transaction;
    m_pGSI->replyFileTransaction(handle, LUM_FTS_EUserReply(0), folder, 0);
  }
  return pager;
}

// Differs from showFileOffer in its text, which also names the target folder, and in passing 0 for
// the email value. It is filed as the same kind, so the transfer updates reach it in the same way.
CfrmPager *CPagerManager::showSharedFolderPut(UINT transaction, int sender, const CString &senderName,
                                              const CString &folder, const CFileInfoList &files, int seconds,
                                              bool tempSpace, const CString &tempFolder, bool destinationSpace,
                                              const CString &destinationFolder) {
  auto *pager = new (std::nothrow) CfrmPagerFTS(m_pGSI);
  if (!create(pager, sender, transaction))
    return nullptr;
  pager->setIncomingFiles(0, senderName, sender, files, 0);
  finishShow(pager, EPagerKind_FTS, transaction, engineFormat(IDS_FILE_REQUEST_FROM, {senderName}),
             sharedFolderPutText(senderName, folder, files), true,
             diskSpaceWarning(tempSpace, tempFolder, destinationSpace, destinationFolder));
  pager->startCountdown(seconds);
  return pager;
}

// The question is filed under the transfer's transaction but with its own kind, so it can stand
// beside the transfer pager of the same number without either lookup finding the other.
CfrmPager *CPagerManager::showOverwriteQuery(UINT transaction, int sender, const CString &senderName,
                                             const CString &fullPath) {
  auto *pager = new (std::nothrow) CfrmPagerOverwrite(m_pGSI);
  if (!create(pager, sender, transaction))
    return nullptr;
  pager->setFile(transaction, fullPath);
  CString name = pathFileName(fullPath);
  // Both the short name and the full path are chosen in part by the peer, so each goes through
  // pagerLiteral separately before the format string combines them.
  finishShow(pager, EPagerKind_OVERWRITE, transaction, engineFormat(IDS_FILE_TRANSFER_WITH, {senderName}),
             engineFormat(IDS_OVERWRITE_QUESTION, {pagerLiteral(name), pagerLiteral(fullPath)}), false, CString());
  return pager;
}

// True says that a question was found and told to cancel, not how the cancelling went. The pager
// is not used after cancel, so this method does not depend on it still existing.
bool CPagerManager::cancelOverwriteQuery(UINT transaction) {
  auto *pager = static_cast<CfrmPagerOverwrite *>(findPager(EPagerKind_OVERWRITE, transaction));
  if (pager == nullptr)
    return false;
  pager->cancel();
  return true;
}

// The text goes into the message as it stands, without escaping. Callers must pass any name
// through pagerLiteral first, as showMeetingStatus and showSharedFilesError do.
CfrmPager *CPagerManager::showError(const CString &caption, const CString &text) {
  CfrmPager *pager = new (std::nothrow) CfrmPagerError(m_pGSI);
  // The number is read once and used for both create and finishShow; the counter itself advances
  // after create succeeds, as it does for instant messages.
  UINT id = m_uCounter;
  if (!create(pager, -2, id))
    return nullptr;
  ++m_uCounter;
  finishShow(pager, EPagerKind_ERROR, id, caption, text, false, CString());
  return pager;
}

CfrmPager *CPagerManager::showSharedFilesError(const CString &caption, const CString &text,
                                               const CStringArray &names) {
  // Names are escaped one at a time and the separators added outside. With the text "Failed:" and
  // the names a.txt and b.txt, the message is "Failed:", a line break, then "a.txt, b.txt". An
  // empty list leaves just the text and the break.
  CString joined;
  for (int i = 0; i < names.GetSize(); ++i)
    joined += (i == 0 ? CString() : CString(", ")) + pagerLiteral(names[i]);
  return showError(caption, text + "\n" + joined);
}

// The sender goes to create, while setTransaction gets -2 as its user, the same id the other print
// pagers use for their row.
CfrmPager *CPagerManager::showPrintRequest(UINT transaction, int sender, const CString &senderName,
                                           const CFileInfoList &files, int seconds) {
  auto *pager = new (std::nothrow) CfrmPagerPSS(m_pGSI);
  if (!create(pager, sender, transaction))
    return nullptr;
  pager->setWidth(300);
  pager->setTransaction(0, senderName, -2, int(files.GetCount()));
  // Exactly one file selects the singular text; zero or several select the plural. The loop then
  // adds one indented line per file, so two files give the plural sentence followed by two lines.
  CString text = engineFormat(files.GetCount() == 1 ? IDS_PRINT_FILE : IDS_PRINT_FILES, {pagerLiteral(senderName)});
  for (POSITION at = files.GetHeadPosition(); at != nullptr;)
    text += "\n     " + pagerLiteral(mutableList(files).GetNext(at).m_strName);
  finishShow(pager, EPagerKind_PSS, transaction, engineFormat(IDS_PRINT_REQUEST_FROM, {senderName}), text, true,
             CString());
  pager->startCountdown(seconds);
  return pager;
}

// The single row has the id -2 instead of the sender's id. showDenied, showCancelled, showTimedOut
// and showConnectionLost pass that same -2, so changing it here would detach the row from those
// updates.
CfrmPager *CPagerManager::showPrintStatus(UINT transaction, int sender, const CString &senderName,
                                          const CFileInfoList &files, int) {
  auto *pager = new (std::nothrow) CfrmPagerPSS(m_pGSI);
  if (!create(pager, sender, transaction))
    return nullptr;
  pager->setTransaction(1, senderName, -2, int(files.GetCount()));
  pager->addItem(senderName, -2);
  pager->markItemResponding(-2);
  finishShow(pager, EPagerKind_PSS, transaction, engineString(IDS_SHARED_PRINTER_STATUS), CString(), true,
             CString());
  return pager;
}

// Here the recipient is the peer given to create, but the row again uses -2 for the sake of the
// same updates. The item count comes from the caller, since no file list is passed.
CfrmPager *CPagerManager::showPrintProgress(UINT transaction, const CUserInfo &recipient, int items) {
  auto *pager = new (std::nothrow) CfrmPagerPSS(m_pGSI);
  if (!create(pager, recipient.m_nUserId, transaction))
    return nullptr;
  pager->setTransaction(2, CString(), -1, items);
  pager->addItem(recipient.m_strName, -2);
  pager->markItemResponding(-2);
  finishShow(pager, EPagerKind_PSS, transaction, engineString(IDS_SHARED_PRINTER_STATUS), CString(), false,
             CString());
  return pager;
}

// The replication updates look for id 0, so a caller must pass 0 as id if those updates are to
// reach this pager.
CfrmPager *CPagerManager::showReplicationRequest(UINT id, int sender, const CString &senderName, int mode,
                                                 const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases,
                                                 int seconds) {
  // Closing comes before creating, so that two replication pagers never compete for one lookup. It
  // also means that the old pager is closed even when create then fails.
  closeReplicationPagers();
  auto *pager = new (std::nothrow) CfrmPagerNORS(m_pGSI);
  if (!create(pager, sender, id))
    return nullptr;
  pager->setWidth(300);
  pager->setRequest(0, senderName, sender, databases);
  finishShow(pager, EPagerKind_NORS, id, engineFormat(IDS_REPLICATION_REQUEST_FROM, {senderName}),
             replicationRequestText(senderName, mode, databases), true, CString());
  pager->startCountdown(seconds);
  return pager;
}

// Replaces the request pager, if there is one, with a status pager holding one row per user. Rows
// are keyed by user id, and the replication updates name the peer to pick one.
CfrmPager *CPagerManager::showReplicationStatus(UINT id, const CUserInfoList &users,
                                                const CList<NEB_CDBInfo, const NEB_CDBInfo &> &databases) {
  closeReplicationPagers();
  auto *pager = new (std::nothrow) CfrmPagerNORS(m_pGSI);
  if (!create(pager, -2, id))
    return nullptr;
  pager->setRequest(2, CString(), -1, databases);
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = mutableList(users).GetNext(at);
    pager->addItem(user.m_strName, user.m_nUserId);
    pager->markItemResponding(user.m_nUserId);
  }
  finishShow(pager, EPagerKind_NORS, id, engineString(IDS_REPLICATION_STATUS), CString(), false, CString());
  return pager;
}

// The id is the invitation number, and the unnamed int is ignored. A countdown limits how long the
// question stays open.
CfrmPager *CPagerManager::showNetMeetingRequest(UINT invitation, int sender, const CString &senderName, int,
                                                int seconds) {
  auto *pager = new (std::nothrow) CfrmPagerNIS(m_pGSI);
  if (!create(pager, sender, invitation))
    return nullptr;
  pager->setTransaction(0, senderName, -2, 0);
  // A missing m_pGSI counts as not available, so the question then uses the wording
  // IDS_NETMEETING_ASKS_CONFIGURE instead of failing.
  bool available = m_pGSI != nullptr && m_pGSI->isNetMeetingAvailable();
  finishShow(pager, EPagerKind_NIS, invitation, engineString(IDS_NETMEETING_REQUEST),
             engineFormat(available ? IDS_NETMEETING_ASKS : IDS_NETMEETING_ASKS_CONFIGURE, {pagerLiteral(senderName)}),
             false, CString());
  pager->startCountdown(seconds);
  return pager;
}

// Filed under the transaction with one row per user. Caption and message are the same string here,
// unlike in the other status pagers, which leave the message empty or give it a text of its own.
CfrmPager *CPagerManager::showNetMeetingStatus(UINT transaction, const CUserInfoList &users) {
  auto *pager = new (std::nothrow) CfrmPagerNIS(m_pGSI);
  if (!create(pager, -2, transaction))
    return nullptr;
  pager->setTransaction(2, CString(), -1, 0);
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = mutableList(users).GetNext(at);
    pager->addItem(user.m_strName, user.m_nUserId);
    pager->markItemResponding(user.m_nUserId);
  }
  finishShow(pager, EPagerKind_NIS, transaction, engineString(IDS_NETMEETING_STATUS),
             engineString(IDS_NETMEETING_STATUS), false, CString());
  return pager;
}

// The peer's id serves as the pager id. A repeated request from one peer replaces its own earlier
// pager, while requests from two different peers can stand side by side.
CfrmPager *CPagerManager::showInternetSharingRequest(UINT peer, const CString &peerName, int seconds) {
  closePagersFor(EPagerKind_ICS, peer);
  auto *pager = new (std::nothrow) CfrmPagerICS(m_pGSI);
  if (!create(pager, int(peer), peer))
    return nullptr;
  pager->setTransaction(0, peerName, int(peer), 0);
  finishShow(pager, EPagerKind_ICS, peer, engineFormat(IDS_INTERNET_REQUEST_FROM, {peerName}),
             engineFormat(IDS_INTERNET_ASKS, {pagerLiteral(peerName)}), true, CString());
  pager->startCountdown(seconds);
  return pager;
}

// The three pagers for the local side of sharing all use the id LOCAL_ICS. Each first closes the
// sharing pagers, so the fixed id stays unambiguous for startInternetSharingConnect.
CfrmPager *CPagerManager::showInternetSharingStatus() {
  closeInternetSharingPagers();
  auto *pager = new (std::nothrow) CfrmPagerICS(m_pGSI);
  if (!create(pager, -2, LOCAL_ICS))
    return nullptr;
  pager->setTransaction(1, CString(), -1, 0);
  // The row stands for the local user and has the id -1; without an engine it is shown with an
  // empty name.
  pager->addItem(m_pEngine != nullptr ? m_pEngine->getMyDisplayName() : CString(), -1);
  pager->markItemResponding(-1);
  finishShow(pager, EPagerKind_ICS, LOCAL_ICS, engineString(IDS_INTERNET_STATUS), CString(), false, CString());
  pager->startRetryTimer();
  return pager;
}

// Same pager id as the status pager, but the row is the remote user, keyed by that user's id, and
// no retry timer is started.
CfrmPager *CPagerManager::showInternetSharingUser(const CUserInfo &peer) {
  closeInternetSharingPagers();
  auto *pager = new (std::nothrow) CfrmPagerICS(m_pGSI);
  if (!create(pager, -2, LOCAL_ICS))
    return nullptr;
  pager->setTransaction(2, CString(), -1, 0);
  pager->addItem(peer.m_strName, peer.m_nUserId);
  pager->markItemResponding(peer.m_nUserId);
  finishShow(pager, EPagerKind_ICS, LOCAL_ICS, engineString(IDS_INTERNET_STATUS), CString(), false, CString());
  return pager;
}

// Shows the peer's row together with a message. The text is passed on unescaped, so a caller must
// have prepared it for the markup.
CfrmPager *CPagerManager::showInternetSharingDisconnect(int peer, const CString &peerName, const CString &text) {
  closeInternetSharingPagers();
  auto *pager = new (std::nothrow) CfrmPagerICS(m_pGSI);
  if (!create(pager, -2, LOCAL_ICS))
    return nullptr;
  pager->setTransaction(2, CString(), -1, 0);
  pager->addItem(peerName, peer);
  pager->markItemResponding(peer);
  finishShow(pager, EPagerKind_ICS, LOCAL_ICS, engineString(IDS_INTERNET_STATUS), text, false, CString());
  return pager;
}

// A shareType of 0 means a folder and any other value a printer; this one test chooses the row
// text, the message and the caption together. The row has the id -1 and no name, and its status
// text is what the user reads.
CfrmPager *CPagerManager::showConnectResource(int shareType, const CString &resourceName, UINT transaction, int peer) {
  auto *pager = new (std::nothrow) CfrmPagerConnectResource(m_pGSI);
  if (!create(pager, -2, transaction))
    return nullptr;
  pager->setTransaction(2, CString(), -1, 0);
  pager->setWidth(300);
  pager->setRequestId(shareType);
  pager->addItem(CString(), -1);
  pager->markItemResponding(-1);
  // "James'" but "Ann's"; without a name nothing stands before "computer".
  CString owner = m_pGSI != nullptr ? m_pGSI->getPreferredUserName(UINT(peer)) : CString();
  // The last character is read before pagerLiteral runs, since escaping may change how the string
  // ends, and the emptiness test keeps the index from becoming -1. The ending is added outside the
  // escaped part. A capital counts too: "NILS" becomes "NILS'".
  if (!owner.IsEmpty()) {
    TCHAR last = owner[owner.GetLength() - 1];
    owner = pagerLiteral(owner) + (last == 's' || last == 'S' ? "'" : "'s");
  }
  bool folder = shareType == 0;
  pager->setItemStatusText(-1, engineString(folder ? IDS_RC_OPENING_FOLDER : IDS_RC_ADDING_PRINTER));
  CString text = engineFormat(folder ? IDS_RC_OPENING_FOLDER_TEXT : IDS_RC_ADDING_PRINTER_TEXT,
                              {pagerLiteral(resourceName), owner});
  finishShow(pager, EPagerKind_CONNECTRESOURCE, transaction,
             engineString(folder ? IDS_RC_OPEN_FOLDER_CAPTION : IDS_RC_ADD_PRINTER_CAPTION), text, false, CString());
  // The animation begins after finishShow, when the row exists and the pager has been placed.
  pager->startAnimation();
  return pager;
}

// The id is always 0, so entering and leaving share one place: the pager of the earlier change is
// closed before the new one is created.
CfrmPager *CPagerManager::showInstantNetwork(bool entering) {
  closePagersFor(EPagerKind_CARDCONTROL, 0);
  auto *pager = new (std::nothrow) CfrmPagerCardControl(m_pGSI);
  if (!create(pager, -2, 0))
    return nullptr;
  pager->setTransaction(2, CString(), -1, 0);
  pager->addItem(engineString(IDS_STATUS), -1);
  pager->markItemResponding(-1);
  finishShow(pager, EPagerKind_CARDCONTROL, 0,
             engineString(entering ? IDS_ENTERING_INSTANT_NETWORK : IDS_LEAVING_INSTANT_NETWORK), CString(), false,
             CString());
  return pager;
}

// One method serves both directions. With outgoing 0 the peer asks and the local user must answer
// in time; otherwise the pager waits for the peer. The user reaches the pager through the
// constructor and setPeer, as create is given -2.
CfrmPager *CPagerManager::showSecurity(UINT transaction, int outgoing, int user, const CString &name, int seconds,
                                       CSecurityManager *security) {
  auto *pager = new (std::nothrow) CfrmPagerSecurity(transaction, outgoing, user, name, security);
  if (!create(pager, -2, transaction))
    return nullptr;
  pager->setPeer(name, user);
  // The message is set directly on the pager, which is why finishShow below gets an empty one.
  pager->setMessage(engineFormat(outgoing == 0 ? IDS_AUTH_ASKS : IDS_AUTH_WAITING, {pagerLiteral(name)}));
  finishShow(pager, EPagerKind_SECURITY, transaction, engineString(outgoing == 0 ? IDS_AUTH_REQUEST : IDS_AUTH_PENDING),
             CString(), false, CString());
  // A pager that waits for the peer has no countdown, so seconds is ignored for it;
  // showAuthenticationPending passes 0.
  if (outgoing == 0)
    pager->startCountdown(seconds);
  return pager;
}

CfrmPager *CPagerManager::showAuthenticationRequest(UINT transaction, int user, const CString &name, int seconds,
                                                    CSecurityManager *security) {
  return showSecurity(transaction, 0, user, name, seconds, security);
}

CfrmPager *CPagerManager::showAuthenticationPending(UINT transaction, int user, const CString &name,
                                                    CSecurityManager *security) {
  return showSecurity(transaction, 1, user, name, 0, security);
}
