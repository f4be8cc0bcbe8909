/*
 * Runs text chats between this device's user and peers, for COM clients on one side and the
 * VREN_IMiddleware messaging layer on the other. Client methods find a session by its handle,
 * change it and send messages built by the CHS_write functions. What peers send comes in through
 * onReceiveMsg and the two file transfer callbacks, changes the same sessions and reaches the
 * client as events. Sessions, image records and open probes are shared under the service lock,
 * which is also held while events fire. A sink can therefore call back and end a session in the
 * middle of a handler, so code that goes on after an event needs its own hold on the session or a
 * fresh lookup by handle.
 */
#include "LUM_CHS_CService.h"

#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CError.h"
#include "LUM_CFile.h"
#include "LUM_CTime.h"
#include "LUM_CUid.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
const TCHAR *const kFile = _T("LUM_CHS_CService.cpp");
const TCHAR *const kClass = _T("LUM_CHS_CService");
const unsigned int TRACE_ENTRY = 0x2;
const unsigned int TRACE_CREATION = 0x80;
// Stored as uStarter of sessions created here, so the starter check on CANCEL fails for a peer.
// receivedAddUser also compares resolved handles with it, to keep the local user out of the
// participants.
const unsigned int LOCAL_USER = 0xFFFFFFFF;

// The line number is a parameter because __LINE__ has to be expanded where trace is called; here
// it would name this function for every caller.
void trace(unsigned int mask, int line, const TCHAR *method, const TCHAR *text) {
  if ((LUM_CError::getCumulativeTraceMask() & mask) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(mask, 2, kFile, line, kClass, method, text);
}

// Copies the narrow text into a std::string, so the result does not depend on the temporary buffer
// mb_str returns.
std::string pathText(const LUM_CString &path) { return std::string(static_cast<const char *>(path.mb_str())); }

// A task-allocated copy for the caller.
LPWSTR taskCopy(const LUM_CString &text) {
  // The buffer stays a named local because source points into it until the copy is done.
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  const WCHAR *source = wide;
  size_t length = std::char_traits<WCHAR>::length(source);
  // One unit more than the length, for the terminator: "abc" takes 4 units, 8 bytes with 16-bit
  // characters. The caller owns the block and frees it with CoTaskMemFree; a failed allocation
  // comes back as null.
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(WCHAR) * (length + 1)));
  if (copy != nullptr)
    std::memcpy(copy, source, sizeof(WCHAR) * (length + 1));
  return copy;
}

// The canonical text of a UID, empty when the text is none.
LUM_CString canonicalUid(const LUM_CString &text) {
  // Membership is a comparison of texts, so every UID goes through LUM_CUid first and has one
  // spelling on both sides. Text that does not parse gives an empty string, which callers take as
  // "no such user".
  LUM_CUid uid;
  if (uid.assignFrom(text) != 0)
    return LUM_CString();
  return static_cast<const LUM_CString &>(uid);
}

LUM_CString today() {
  SYSTEMTIME now = {};
  LUM_CTime::GetCurrentTime().GetLocalTime(now);
  LUM_CString date;
  // Month and day are padded to two digits, 5 becoming 05. makeSessionFolder compares this text
  // with the start of folder names, so the format must stay the same for one day's folders to be
  // found again.
  date.sprintf(_T("%d-%02d-%02d"), int(now.wYear), int(now.wMonth), int(now.wDay));
  return date;
}
} // namespace

HRESULT LUM_CHS_CService::createMembership(LUM_MMS_IService **service) {
  return CoCreateInstance(CLSID_LUM_MMS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService,
                          reinterpret_cast<void **>(service));
}

HRESULT LUM_CHS_CService::FinalConstruct() {
  trace(TRACE_CREATION, __LINE__, _T("FinalConstruct"), _T("initializing CHS"));
  setMajorVersion(MAJOR_VERSION);
  setMinorVersion(MINOR_VERSION);
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  m_pPrefs = std::make_unique<LUM_CPreferences>(app, _T("CHS"), _T(""));
  // 30 is the value when the preference has not been set. strtoul gives 0 for text that does not
  // begin with a number, so such a setting becomes a timeout of 0 in the invitations sent.
  LUM_CString timeout = m_pPrefs->getPreference(_T("ChatInviteTimeout"), LUM_CString(_T("30")), true);
  m_uInviteTimeout = static_cast<unsigned int>(std::strtoul(pathText(timeout).c_str(), nullptr, 10));
  m_ePresence = LUM_CHS_EChatPresence_IDLE;
  // Without the membership service the service goes on: peers count as version 1.0, nothing
  // is logged and session folders lie below the application's temporary folder.
  if (SUCCEEDED(createMembership(&m_pMembership)) && m_pMembership)
    m_pMembership->getTransactionLogger(&m_pLogger);
  // Registered last: peers' callbacks may come at once, and find everything in place.
  m_bRegistered = VREN_IMiddleware::get()->registerService(this, LUM_VREN_EServiceIds_CHS) == 0;
  return S_OK;
}

void LUM_CHS_CService::FinalRelease() {
  // Unregistering waits for callbacks in flight, and they take this object's lock: no lock
  // is held while it waits.
  if (m_bRegistered) {
    VREN_IMiddleware::get()->unregisterService(this);
    m_bRegistered = false;
  }
  // Taken only now, after unregistering. The timeout is written back first, while the preferences
  // and the value are still in place, and image records go before the sessions they name.
  ObjectLock lock(this);
  if (m_pPrefs)
    m_pPrefs->setPreference(_T("ChatInviteTimeout"), LUM_CString(m_uInviteTimeout));
  m_images.clear();
  m_sessions.clear();
  m_pLogger.Release();
  m_pMembership.Release();
}

// ---- sessions ----

LUM_CHS_CSession *LUM_CHS_CService::session(unsigned int handle) {
  // Null for a handle no session has, including one that has just ended. The pointer is good only
  // while the session stays in the list, so look it up again after an event.
  for (auto &each : m_sessions)
    if (each->uHandle == handle)
      return each.get();
  return nullptr;
}

// Peers know a session by its id and the client knows it by its handle, which is local to this
// device. This lookup serves incoming messages, file offers and getSessionHandle.
LUM_CHS_CSession *LUM_CHS_CService::sessionById(const LUM_CString &sessionId) {
  for (auto &each : m_sessions)
    if (each->cSessionId == sessionId)
      return each.get();
  return nullptr;
}

// Without an id the session is the local user's own: it gets a fresh UID as its id and the user is
// present from the start. With an id it comes from an invitation, and the user is only invited
// until respondToInvitation accepts.
LUM_CHS_CSession &LUM_CHS_CService::makeSession(const LUM_CString *sessionId) {
  auto made = std::make_shared<LUM_CHS_CSession>();
  made->uHandle = m_uNextHandle++;
  made->cFolder = makeSessionFolder();
  if (sessionId == nullptr) {
    LUM_CUid uid;
    uid.generate();
    made->cSessionId = static_cast<const LUM_CString &>(uid);
    made->eLocalStatus = LUM_CHS_EUserStatus_PRESENT;
  } else {
    made->cSessionId = *sessionId;
    made->eLocalStatus = LUM_CHS_EUserStatus_INVITED;
  }
  // The list holds shared pointers, so the returned reference stays valid when later sessions make
  // the list grow. It ends when the session is removed and nobody else holds it.
  m_sessions.push_back(std::move(made));
  return *m_sessions.back();
}

// Appends without looking for an existing entry, so handlers of peer messages check participant()
// first. The new entry is always the last, and callers that need another state than INVITED set it
// through participants.back().
void LUM_CHS_CService::addParticipant(LUM_CHS_CSession &session, unsigned int user, int newlyAdded) {
  LUM_CHS_CParticipant participant;
  participant.uUser = user;
  participant.cUid = uidOf(user);
  participant.eState = LUM_CHS_EUserStatus_INVITED;
  participant.bNewlyAdded = newlyAdded;
  session.participants.push_back(participant);
}

void LUM_CHS_CService::sendInvitation(LUM_CHS_CSession &session, const LUM_CHS_CParticipant &participant, int multi) {
  CHS_TInvite invite;
  invite.uTimeout = m_uInviteTimeout;
  invite.bMultiParticipants = multi;
  invite.cSubject = session.cSubject;
  // Lists those who are in the session or still may join, the invited user included. The local
  // user is not a participant and so is missing from the list; receivedInvite adds the sender
  // itself.
  for (const LUM_CHS_CParticipant &each : session.participants)
    if (each.eState == LUM_CHS_EUserStatus_INVITED || each.eState == LUM_CHS_EUserStatus_PRESENT)
      invite.members.push_back(each.cUid);
  send(participant.uUser, CHS_writeInvite(session.cSessionId, invite));
}

// Sessions whose members are known take session messages only from those.
bool LUM_CHS_CService::speaksFor(const LUM_CHS_CSession &session, unsigned int sender) {
  // Membership is known for sessions created here and for invitations that carried a member list.
  // Other sessions accept messages from any peer that names their id, since there is nothing to
  // compare with.
  if (!session.bKnowsMembers)
    return true;
  LUM_CString uid = uidOf(sender);
  return !uid.isEmpty() && session.members.count(uid) != 0;
}

// Text that is no UID is dropped silently. Repeats need no check by the caller, as the set keeps
// one copy of each canonical form.
void LUM_CHS_CService::addMember(LUM_CHS_CSession &session, const LUM_CString &uid) {
  LUM_CString canonical = canonicalUid(uid);
  if (!canonical.isEmpty())
    session.members.insert(canonical);
}

// The one way a single session ends, whether the user leaves, declines or is cancelled. It works
// by handle, so calling it for a session a sink has already removed does nothing.
void LUM_CHS_CService::removeSession(unsigned int handle) {
  auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                            [&](const auto &each) { return each->uHandle == handle; });
  if (found == m_sessions.end())
    return;
  // Moved out of the list before the cleanup: lookups no longer find the session, while its folder
  // name can still be read at the end.
  std::shared_ptr<LUM_CHS_CSession> removed = std::move(*found);
  m_sessions.erase(found);
  // With chat logging on, the folder and the received images stay on disk as part of the history;
  // with it off, both are deleted with the session.
  bool keep = logging();
  for (auto it = m_images.begin(); it != m_images.end();) {
    LUM_CHS_TImageTransfer &record = **it;
    if (record.uSession != handle) {
      ++it;
      continue;
    }
    // A transfer still running is cancelled before its record goes. bFinished is set by the
    // closing states in onFileTransferStatus, so a transfer that has ended gets no cancel.
    if (!record.bFinished) {
      int result = 0;
      VREN_IMiddleware::get()->sendFileControl(this, record.uTransferHandle, LUM_CHS_NO_USER,
                                               LUM_VREN_EFtControlCodes_CANCEL_PEER, result);
      record.bFinished = 1;
    }
    // Only images this service received and placed are its own; a sent image is the user's.
    if (!keep && record.uSender != LUM_CHS_NO_USER && !record.cImagePath.isEmpty())
      LUM_CDir::removeFile(record.cImagePath);
    // Once the record is gone, a late FILE_FINISHED for a received file finds none, and
    // imageFinished deletes the file instead of placing it.
    it = m_images.erase(it);
  }
  if (!keep && !removed->cFolder.isEmpty())
    LUM_CDir::removeDir(removed->cFolder, true);
}

// ---- peers ----

unsigned int LUM_CHS_CService::chatVersion(unsigned int user) {
  // Falls back to 1.0 when the peer's profile cannot be read. The result decides which fields
  // receivedInvite expects and who is sent SUBJECT messages.
  LUM_MMS_TUserInfo info = {};
  if (!m_pMembership || FAILED(m_pMembership->getRemoteUserInfo(user, &info)))
    return CHS_VERSION_1_0;
  const LUM_MMS_TServiceInfo &entry = info.serviceProfile[LUM_VREN_EServiceIds_CHS];
  // Major version in the high 16 bits, minor in the low 16, so versions compare as plain numbers:
  // 1.1 becomes 0x10001, above 1.0 at 0x10000.
  return (static_cast<unsigned int>(entry.nMajorVersion) << 16) |
         (static_cast<unsigned int>(entry.nMinorVersion) & 0xFFFF);
}

// Empty when the middleware cannot name the user. Callers treat that as "cannot be invited" or "is
// no member", never as a UID.
LUM_CString LUM_CHS_CService::uidOf(unsigned int user) {
  LUM_CUid uid;
  if (VREN_IMiddleware::get()->getUidFromHUid(user, uid) != 0)
    return LUM_CString();
  return static_cast<const LUM_CString &>(uid);
}

void LUM_CHS_CService::send(unsigned int user, const LUM_CMessage &message) {
  VREN_IMiddleware::get()->sendMsg(this, user, LUM_VREN_EServiceIds_CHS, message);
}

// m_ePresence is one value for the whole service; the session only supplies the id the message is
// sent under.
void LUM_CHS_CService::sendPresence(const LUM_CHS_CSession &session, unsigned int user) {
  send(user, CHS_writeBare(m_ePresence == LUM_CHS_EChatPresence_BUSY_TYPING ? CHS_EMsgType_BUSY_TYPING
                                                                             : CHS_EMsgType_IDLE,
                           session.cSessionId));
}

void LUM_CHS_CService::onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) {
  ObjectLock lock(this);
  if (status == LUM_VREN_EUserStatus_ARRIVED)
    arrived(huid);
  else if (status == LUM_VREN_EUserStatus_GONE)
    departed(huid);
}

void LUM_CHS_CService::arrived(unsigned int user) {
  // Tells a user who comes online which sessions this device is in or invited to, so that both
  // sides can restore the participant entries that departed() removed.
  CHS_TSessionList list;
  for (const auto &each : m_sessions) {
    // Tools are listed only for sessions the local user has joined. Each of these is also in the
    // session part below, so testing list.sessions alone decides whether there is anything to
    // send.
    if (each->eLocalStatus == LUM_CHS_EUserStatus_PRESENT && !each->tools.empty())
      list.tools.emplace_back(each->cSessionId, std::vector<unsigned char>(each->tools.begin(), each->tools.end()));
    if (each->eLocalStatus == LUM_CHS_EUserStatus_PRESENT || each->eLocalStatus == LUM_CHS_EUserStatus_INVITED)
      list.sessions.emplace_back(each->cSessionId, int(each->eLocalStatus));
  }
  if (!list.sessions.empty())
    send(user, CHS_writeSessionList(list));
  // The user stays in m_probes until PROBE_REPLY arrives or the user departs. Until then sendImage
  // sends this user text in place of the file.
  m_probes.push_back(user);
  send(user, CHS_writeBare(CHS_EMsgType_PROBE, CHS_NO_SESSION));
}

void LUM_CHS_CService::departed(unsigned int user) {
  // By handle: a sink may end a session while it hears of the departure.
  std::vector<unsigned int> handles;
  for (const auto &each : m_sessions)
    handles.push_back(each->uHandle);
  for (unsigned int handle : handles) {
    LUM_CHS_CSession *found = session(handle);
    LUM_CHS_CParticipant *participant = found != nullptr ? found->participant(user) : nullptr;
    if (participant == nullptr)
      continue;
    participant->eState = LUM_CHS_EUserStatus_EXITED;
    // Removed before the event fires, so a sink that calls getUserList no longer sees the user.
    // The participant pointer must not be used after this.
    found->removeParticipant(user);
    fireUserStatus(handle, user, LUM_CHS_EChatUserStatuses_EXITED);
  }
  // A user who comes back is probed again by arrived(), so an open probe must not outlive the
  // departure.
  m_probes.erase(std::remove(m_probes.begin(), m_probes.end(), user), m_probes.end());
}

// ---- the client's methods ----

STDMETHODIMP LUM_CHS_CService::createNewSession(short nUsers, unsigned int *aUsers, LPWSTR pwszSubject,
                                                unsigned int *hSession) {
  // A null array is accepted when nUsers is 0 or less: the session then starts empty and can be
  // filled with addUsersToSession.
  if (hSession == nullptr || (nUsers > 0 && aUsers == nullptr))
    return E_POINTER;
  ObjectLock lock(this);
  LUM_CHS_CSession &made = makeSession(nullptr);
  made.cSubject = pwszSubject != nullptr ? LUM_CString(pwszSubject) : LUM_CString();
  made.uStarter = LOCAL_USER;
  made.bKnowsMembers = true;
  // Everyone the client named goes into namedUsers, which feeds the transcript record. Only users
  // with a known UID become participants and members, because the invitation lists people by UID.
  for (short i = 0; i < nUsers; ++i) {
    made.namedUsers.push_back(aUsers[i]);
    LUM_CString uid = uidOf(aUsers[i]);
    if (uid.isEmpty())
      continue;
    addParticipant(made, aUsers[i], 0);
    addMember(made, uid);
  }
  // Counted after the loop, so skipped users do not matter: three names of which one has a UID
  // give 0. The invitations wait for the full list too, as each one carries all members.
  int multi = made.participants.size() > 1 ? 1 : 0;
  for (const LUM_CHS_CParticipant &participant : made.participants)
    sendInvitation(made, participant, multi);
  *hSession = made.uHandle;
  // The starter's history entry is written at once; an invited device writes its own when the user
  // accepts.
  writeTranscript(made);
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::respondToInvitation(unsigned int hSession, LUM_CHS_EChatResponses eResponse) {
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  if (found == nullptr)
    return S_FALSE;
  switch (eResponse) {
  case LUM_CHS_EChatResponses_ACCEPTED:
    // Set before the broadcast, because the replies are taken only in a joined session. Present
    // members answer ACCEPT with JOINED and those still undecided answer INVITE_PENDING; together
    // these fill the participant list, which an invitation leaves empty.
    found->eLocalStatus = LUM_CHS_EUserStatus_PRESENT;
    VREN_IMiddleware::get()->broadcastMsg(this, LUM_VREN_EServiceIds_CHS,
                                          CHS_writeBare(CHS_EMsgType_ACCEPT, found->cSessionId));
    writeTranscript(*found);
    break;
  case LUM_CHS_EChatResponses_DENIED:
  case LUM_CHS_EChatResponses_TIMED_OUT: {
    bool denied = eResponse == LUM_CHS_EChatResponses_DENIED;
    found->eLocalStatus = denied ? LUM_CHS_EUserStatus_DENIED : LUM_CHS_EUserStatus_TIMED_OUT;
    // Goes to all peers, as an invited device has not built a participant list yet. Peers without
    // this session drop the message in onReceiveMsg.
    VREN_IMiddleware::get()->broadcastMsg(
        this, LUM_VREN_EServiceIds_CHS,
        CHS_writeBare(denied ? CHS_EMsgType_DENY : CHS_EMsgType_TIMEOUT, found->cSessionId));
    removeSession(hSession);
    break;
  }
  default:
    break;
  }
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::addUsersToSession(unsigned int hSession, short nUsers, unsigned int *aUsers) {
  if (nUsers > 0 && aUsers == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  if (found == nullptr)
    return S_FALSE;
  // Has to be read before the loop adds anyone. It tells whether there were people to inform of
  // the newcomers, and it makes the invitation count as one to a group.
  bool hadParticipants = !found->participants.empty();
  std::vector<LUM_CString> added;
  for (short i = 0; i < nUsers; ++i) {
    if (found->participant(aUsers[i]) != nullptr)
      continue;
    // As in createNewSession: a user without a known UID cannot be invited.
    LUM_CString uid = uidOf(aUsers[i]);
    if (uid.isEmpty())
      continue;
    // The existing participants are told about these UIDs with ADD_USER, while the newcomers
    // themselves get an INVITE. bNewlyAdded separates the two groups within the one participant
    // list.
    added.push_back(uid);
    addParticipant(*found, aUsers[i], 1);
    addMember(*found, uid);
  }
  if (hadParticipants)
    for (const LUM_CHS_CParticipant &participant : found->participants)
      if (participant.bNewlyAdded == 0)
        for (const LUM_CString &uid : added)
          if (uid != participant.cUid)
            send(participant.uUser, CHS_writeString(CHS_EMsgType_ADD_USER, found->cSessionId, uid));
  if (!added.empty()) {
    // Adding one user to a session with a participant gives 1, as does adding two users to an
    // empty session. One user added to an empty session gives 0, a chat between two.
    int multi = hadParticipants || nUsers > 1 ? 1 : 0;
    for (const LUM_CHS_CParticipant &participant : found->participants)
      if (participant.bNewlyAdded == 1)
        sendInvitation(*found, participant, multi);
  }
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::sendMessage(unsigned int hSession, LPWSTR pwszMessage) {
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  if (pwszMessage == nullptr || found == nullptr)
    return E_INVALIDARG;
  LUM_CMessage message = CHS_writeString(CHS_EMsgType_MESSAGE, found->cSessionId, LUM_CString(pwszMessage));
  // Sent to invited participants as well; a receiver whose user has not accepted drops the text in
  // received(). The message is built once and reused for every recipient.
  for (const LUM_CHS_CParticipant &participant : found->participants)
    send(participant.uUser, message);
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::sendStatusMsg(unsigned int hSession, LPWSTR pwszStatusMsg) {
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  if (pwszStatusMsg == nullptr || found == nullptr)
    return E_INVALIDARG;
  LUM_CMessage message = CHS_writeString(CHS_EMsgType_STATUS_MESSAGE, found->cSessionId, LUM_CString(pwszStatusMsg));
  for (const LUM_CHS_CParticipant &participant : found->participants)
    send(participant.uUser, message);
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::sendImage(unsigned int hSession, LPWSTR pwszImageFile, LPWSTR pwszTextMessage) {
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  if (pwszImageFile == nullptr || pwszImageFile[0] == 0 || found == nullptr)
    return E_INVALIDARG;
  LUM_CString image(pwszImageFile);
  LUM_CString caption = pwszTextMessage != nullptr ? LUM_CString(pwszTextMessage) : LUM_CString();
  LUM_CArray<LUM_VREN_HUid> fileList;
  std::vector<unsigned int> textList;
  for (const LUM_CHS_CParticipant &participant : found->participants) {
    // Invited users get neither the file nor the text: a receiver denies an offer unless it comes
    // from a participant it holds as present.
    if (participant.eState != LUM_CHS_EUserStatus_PRESENT)
      continue;
    // A user whose probe is still unanswered gets the caption and postfix as an ordinary message;
    // the others get a file offer.
    if (std::find(m_probes.begin(), m_probes.end(), participant.uUser) != m_probes.end())
      textList.push_back(participant.uUser);
    else
      fileList.add(participant.uUser);
  }
  auto record = std::make_unique<LUM_CHS_TImageTransfer>();
  record->uSession = hSession;
  record->uSender = LUM_CHS_NO_USER;
  record->cImagePath = image;
  // Starts as finished because no transfer exists yet. Only a successful sendFiles clears it, so
  // removeSession does not try to cancel a transfer that never began.
  record->bFinished = 1;
  if (fileList.getNumberOfElements() > 0) {
    LUM_CMessage attached = CHS_writeCaption(caption);
    LUM_CArray<LUM_CString> paths;
    paths.add(image);
    unsigned int handle = 0;
    if (VREN_IMiddleware::get()->sendFiles(this, found->cSessionId, fileList, paths, LUM_VREN_EServiceIds_CHS, true, 0,
                                           attached, handle) == 0) {
      record->uTransferHandle = handle;
      record->bFinished = 0;
    }
  }
  m_images.push_back(std::move(record));
  if (!textList.empty()) {
    // With the caption "Look" and the postfix "(image)" the text is "Look (image)"; without a
    // caption it is the postfix alone, with no leading space.
    LUM_CString text = caption;
    if (!caption.isEmpty())
      text += _T(" ");
    text += m_cNonImagePostfix;
    LUM_CMessage message = CHS_writeString(CHS_EMsgType_MESSAGE, found->cSessionId, text);
    for (unsigned int user : textList)
      send(user, message);
  }
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::setChatInviteTimeout(unsigned int nSeconds) {
  ObjectLock lock(this);
  m_uInviteTimeout = nSeconds;
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::getChatInviteTimeout(unsigned int *pnSeconds) {
  if (pnSeconds == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *pnSeconds = m_uInviteTimeout;
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::exitSession(unsigned int hSession) {
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  if (found == nullptr)
    return S_FALSE;
  found->eLocalStatus = LUM_CHS_EUserStatus_EXITED;
  // With nobody present yet, only invitations are open and CANCEL withdraws them. Once someone has
  // joined, EXIT tells the others that just this user leaves. Participants are still needed for
  // sending, so the session is removed last.
  LUM_CMessage message = CHS_writeBare(found->anyPresent() ? CHS_EMsgType_EXIT : CHS_EMsgType_CANCEL, found->cSessionId);
  for (const LUM_CHS_CParticipant &participant : found->participants)
    send(participant.uUser, message);
  removeSession(hSession);
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::setPresence(unsigned int hSession, LUM_CHS_EChatPresence ePresence) {
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  if (found == nullptr ||
      (ePresence != LUM_CHS_EChatPresence_BUSY_TYPING && ePresence != LUM_CHS_EChatPresence_IDLE))
    return E_INVALIDARG;
  // Kept for the service as well as sent: a participant who accepts later is told this value by
  // receivedAccept.
  m_ePresence = ePresence;
  for (const LUM_CHS_CParticipant &participant : found->participants)
    if (participant.eState == LUM_CHS_EUserStatus_PRESENT)
      sendPresence(*found, participant.uUser);
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::setNonImagePostfix(LPWSTR pwszNonImagePostfix) {
  // Checked before the lock because no shared state is involved. sendImage appends the stored text
  // for users who get no file.
  if (pwszNonImagePostfix == nullptr)
    return E_INVALIDARG;
  ObjectLock lock(this);
  m_cNonImagePostfix = LUM_CString(pwszNonImagePostfix);
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::getSessionImages(unsigned int hSession, int *nImageFiles, LPWSTR **pppImageFiles) {
  if (nImageFiles == nullptr || pppImageFiles == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  if (session(hSession) == nullptr)
    return S_FALSE;
  // Holds sent images under the user's own path and received ones under their place in the session
  // folder. A received image still on its way has an empty path and is left out.
  std::vector<LUM_CString> paths;
  for (const auto &record : m_images)
    if (record->uSession == hSession && !record->cImagePath.isEmpty())
      paths.push_back(record->cImagePath);
  *nImageFiles = static_cast<int>(paths.size());
  if (!paths.empty()) {
    // The array and each string in it are separate task allocations, all owned by the caller.
    auto *array = static_cast<LPWSTR *>(CoTaskMemAlloc(sizeof(LPWSTR) * paths.size()));
    if (array == nullptr)
      return E_OUTOFMEMORY;
    for (size_t i = 0; i < paths.size(); ++i)
      array[i] = taskCopy(paths[i]);
    *pppImageFiles = array;
  }
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::getUserList(unsigned int hSession, int *pUserCount,
                                           LUM_CHS_TPublicUserInfo **pUserInfos) {
  if (pUserCount == nullptr || pUserInfos == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  *pUserCount = found != nullptr ? static_cast<int>(found->participants.size()) : 0;
  // An unknown session and one without participants look the same to the caller: S_OK with a count
  // of 0, and pUserInfos is not written. The count has to be read first.
  if (*pUserCount == 0)
    return S_OK;
  auto *infos = static_cast<LUM_CHS_TPublicUserInfo *>(
      CoTaskMemAlloc(sizeof(LUM_CHS_TPublicUserInfo) * found->participants.size()));
  if (infos == nullptr)
    return E_OUTOFMEMORY;
  for (size_t i = 0; i < found->participants.size(); ++i) {
    infos[i].hUser = found->participants[i].uUser;
    infos[i].bPending = found->participants[i].eState == LUM_CHS_EUserStatus_INVITED ? 1 : 0;
  }
  *pUserInfos = infos;
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::addTool(unsigned int hSession, _LUM_CHS_EToolIds eToolId) {
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  if (found == nullptr)
    return S_OK;
  unsigned char tool = static_cast<unsigned char>(eToolId);
  // The set keeps one entry per tool. It is also what JOINED and the session list carry, so people
  // who join or return later learn of the tool without having seen TOOL_ADDED.
  found->tools.insert(tool);
  LUM_CMessage message = CHS_writeToolAdded(found->cSessionId, tool);
  for (const LUM_CHS_CParticipant &participant : found->participants)
    if (participant.eState == LUM_CHS_EUserStatus_PRESENT)
      send(participant.uUser, message);
  return S_OK;
}

STDMETHODIMP LUM_CHS_CService::getSessionHandle(LPWSTR pSessionId, unsigned int *pHandle) {
  if (pHandle == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  LUM_CHS_CSession *found = pSessionId != nullptr ? sessionById(LUM_CString(pSessionId)) : nullptr;
  *pHandle = found != nullptr ? found->uHandle : 0xFFFFFFFF;
  return found != nullptr ? S_OK : LUM_CHS_E_UNKNOWN_SESSION;
}

STDMETHODIMP LUM_CHS_CService::getSessionId(unsigned int hSession, LPWSTR *pSessionId) {
  if (pSessionId == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  *pSessionId = found != nullptr ? taskCopy(found->cSessionId) : nullptr;
  return found != nullptr ? S_OK : LUM_CHS_E_UNKNOWN_SESSION;
}

STDMETHODIMP LUM_CHS_CService::changeSubject(unsigned int hSession, LPWSTR pwszSubject) {
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  if (found == nullptr)
    return S_OK;
  found->cSubject = pwszSubject != nullptr ? LUM_CString(pwszSubject) : LUM_CString();
  LUM_CMessage message = CHS_writeSubject(found->cSessionId, found->cSubject, true);
  // SUBJECT goes only to versions above 1.0. The flag true in the message marks this user as the
  // one who changed the subject, which the receiver passes on in its event.
  for (const LUM_CHS_CParticipant &participant : found->participants)
    if (chatVersion(participant.uUser) > CHS_VERSION_1_0)
      send(participant.uUser, message);
  return S_OK;
}

// A handle no session has is answered like the other queries answer it.
STDMETHODIMP LUM_CHS_CService::getSessionDir(unsigned int hSession, LPWSTR *pSessionDir) {
  if (pSessionDir == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  LUM_CHS_CSession *found = session(hSession);
  *pSessionDir = found != nullptr ? taskCopy(found->cFolder) : nullptr;
  return found != nullptr ? S_OK : LUM_CHS_E_UNKNOWN_SESSION;
}

// ---- from peers ----

void LUM_CHS_CService::onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                                    bool) {
  if (sourceServiceId != LUM_VREN_EServiceIds_CHS)
    return;
  int type = 0;
  LUM_CString sessionId;
  // Takes the type and the session id off the end of the message; what is left are the fields for
  // the reader of that type. It touches only the message and locals, so it runs before the lock is
  // taken.
  if (CHS_readEnvelope(message, type, sessionId) != 0) {
    trace(TRACE_ENTRY, __LINE__, _T("onReceiveMsg"), _T("ignoring malformed message"));
    return;
  }
  ObjectLock lock(this);
  switch (type) {
  case CHS_EMsgType_INVITE:
    // An invitation for a session already held is ignored. A repeat can therefore neither reset
    // the session's state and members nor make a second one with the same id.
    if (sessionById(sessionId) == nullptr)
      receivedInvite(huid, sessionId, message);
    return;
  case CHS_EMsgType_PROBE:
    send(huid, CHS_writeBare(CHS_EMsgType_PROBE_REPLY, CHS_NO_SESSION));
    return;
  case CHS_EMsgType_PROBE_REPLY: {
    // The peer has shown that it answers probes, so sendImage now offers it files. A reply nobody
    // waits for changes nothing.
    auto found = std::find(m_probes.begin(), m_probes.end(), huid);
    if (found != m_probes.end())
      m_probes.erase(found);
    return;
  }
  case CHS_EMsgType_SESSION_LIST:
    // Handled before the session lookup below, as the list arrives under CHS_NO_SESSION and names
    // its sessions inside.
    receivedSessionList(huid, message);
    return;
  default:
    break;
  }
  LUM_CHS_CSession *found = sessionById(sessionId);
  if (found == nullptr)
    return;
  if (!speaksFor(*found, huid)) {
    trace(TRACE_ENTRY, __LINE__, _T("onReceiveMsg"), _T("ignoring message from a peer outside the session"));
    return;
  }
  // A sink called from received() may end the session and take it off the list. This reference
  // keeps the object alive for the handlers that go on using it after an event.
  std::shared_ptr<LUM_CHS_CSession> hold = found->shared_from_this();
  received(huid, type, found, message);
}

void LUM_CHS_CService::received(unsigned int sender, int type, LUM_CHS_CSession *found, LUM_CMessage &message) {
  LUM_CHS_CSession &session = *found;
  // While the local user is only invited, no participant list is kept: ACCEPT is answered with
  // INVITE_PENDING, and DENY, TIMEOUT, EXIT, ADD_USER, JOINED, texts and typing states are
  // dropped.
  bool present = session.eLocalStatus == LUM_CHS_EUserStatus_PRESENT;
  LUM_CHS_CParticipant *participant = session.participant(sender);
  switch (type) {
  // Sent in answer to this device's ACCEPT by a peer that has the invitation but has not accepted
  // it. The sender becomes a pending participant unless it is listed already.
  case CHS_EMsgType_INVITE_PENDING:
    if (!present)
      LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, _T("onReceiveMsg"), 0, 0,
                                                   _T("pSession->eLocalStatus == LUM_CHS_EUserStatus_PRESENT"), 0);
    if (participant == nullptr) {
      addParticipant(session, sender, 0);
      fireUserStatus(session.uHandle, sender, LUM_CHS_EChatUserStatuses_PENDING);
    }
    break;
  case CHS_EMsgType_ACCEPT:
    if (present)
      receivedAccept(sender, session);
    else
      send(sender, CHS_writeBare(CHS_EMsgType_INVITE_PENDING, session.cSessionId));
    break;
  case CHS_EMsgType_DENY:
    // receivedLeave uses the participant entry without a check of its own, so the test for null
    // has to come before each call.
    if (present && participant != nullptr)
      receivedLeave(sender, session, LUM_CHS_EUserStatus_DENIED, LUM_CHS_EChatUserStatuses_DENIED);
    break;
  case CHS_EMsgType_TIMEOUT:
    if (present && participant != nullptr)
      receivedLeave(sender, session, LUM_CHS_EUserStatus_TIMED_OUT, LUM_CHS_EChatUserStatuses_TIMED_OUT);
    break;
  case CHS_EMsgType_EXIT:
    if (present && participant != nullptr)
      receivedLeave(sender, session, LUM_CHS_EUserStatus_EXITED, LUM_CHS_EChatUserStatuses_EXITED);
    break;
  case CHS_EMsgType_ADD_USER:
    if (present)
      receivedAddUser(sender, session, message);
    break;
  case CHS_EMsgType_JOINED:
    if (present && participant == nullptr)
      receivedJoined(sender, session, message);
    break;
  case CHS_EMsgType_MESSAGE:
  case CHS_EMsgType_STATUS_MESSAGE: {
    LUM_CString text;
    // The tests come first, so the text is read only when it will be shown: the local user has
    // joined and the sender is a listed participant, pending ones included.
    if (present && participant != nullptr && CHS_readString(message, text) == 0)
      fireText(type == CHS_EMsgType_STATUS_MESSAGE, session.uHandle, sender, text);
    break;
  }
  case CHS_EMsgType_BUSY_TYPING:
  case CHS_EMsgType_IDLE:
    if (present && participant != nullptr)
      fireUserStatus(session.uHandle, sender,
                     type == CHS_EMsgType_IDLE ? LUM_CHS_EChatUserStatuses_IDLE : LUM_CHS_EChatUserStatuses_BUSY_TYPING);
    break;
  case CHS_EMsgType_CANCEL:
    // Only the inviter can take back an invitation.
    if (session.bKnowsMembers && session.uStarter != sender)
      break;
    // The event comes before the removal, so a sink can still query the session by its handle. If
    // the sink ends it itself, removeSession finds nothing left to do.
    fireUserStatus(session.uHandle, LUM_CHS_NO_USER, LUM_CHS_EChatUserStatuses_REQUEST_CANCELLED);
    removeSession(session.uHandle);
    break;
  case CHS_EMsgType_TOOL_ADDED: {
    unsigned char tool = 0;
    if (CHS_readToolAdded(message, tool) == 0)
      addTools(session, sender, {tool});
    break;
  }
  case CHS_EMsgType_SUBJECT: {
    LUM_CString subject;
    bool changed = false;
    // An equal subject is silent. After an ADD_USER from a version 1.0 peer, several members may
    // forward the same subject to the newcomer, and only the first one that differs fires an
    // event.
    if (CHS_readSubject(message, subject, changed) == 0 && subject != session.cSubject) {
      session.cSubject = subject;
      fireSubject(session.uHandle, changed ? sender : LUM_CHS_NO_USER, subject);
    }
    break;
  }
  default:
    break;
  }
}

void LUM_CHS_CService::receivedInvite(unsigned int sender, const LUM_CString &sessionId, LUM_CMessage &message) {
  CHS_TInvite invite;
  // The sender's version decides which fields are read. A failure returns before makeSession, so a
  // malformed invitation leaves no session and no folder behind.
  if (CHS_readInvite(message, chatVersion(sender), invite) != 0) {
    trace(TRACE_ENTRY, __LINE__, _T("receivedInvite"), _T("ignoring malformed invitation"));
    return;
  }
  LUM_CHS_CSession &made = makeSession(&sessionId);
  made.cSubject = invite.cSubject;
  made.uStarter = sender;
  if (invite.bHasMembers) {
    made.bKnowsMembers = true;
    // The list names the sender's participants and so not the sender, who would otherwise be
    // refused by speaksFor in a session whose members are known.
    addMember(made, uidOf(sender));
    for (const LUM_CString &uid : invite.members) {
      LUM_CString canonical = canonicalUid(uid);
      if (canonical.isEmpty())
        continue;
      // The UID becomes a member even if no handle is found for it below, so the user is accepted
      // in the session once online. namedUsers takes only those who have a handle now.
      made.members.insert(canonical);
      LUM_VREN_HUid user = 0;
      if (VREN_IMiddleware::get()->getHUidFromUid(LUM_CUid(canonical), user) == 0)
        made.namedUsers.push_back(user);
    }
  }
  // No participants are set yet; they come with the answers to the ACCEPT broadcast or with
  // session lists. The session must not be touched after this call, since a sink may decline at
  // once and remove it.
  fireInvitation(made, sender, invite.uTimeout, invite.bMultiParticipants != 0 ? 1 : 0);
}

void LUM_CHS_CService::receivedAccept(unsigned int sender, LUM_CHS_CSession &session) {
  LUM_CHS_CParticipant *participant = session.participant(sender);
  // A participant who is already present is left alone, so a repeated ACCEPT brings no second
  // event and no second JOINED.
  if (participant != nullptr && participant->eState != LUM_CHS_EUserStatus_INVITED)
    return;
  if (participant == nullptr) {
    addParticipant(session, sender, 0);
    // The lookup above returned null, so the pointer is taken again from the entry just appended.
    participant = &session.participants.back();
  }
  participant->eState = LUM_CHS_EUserStatus_PRESENT;
  participant->bNewlyAdded = 0;
  fireUserStatus(session.uHandle, sender, LUM_CHS_EChatUserStatuses_ACCEPTED);
  // JOINED goes before the presence: the new member adds this device as a participant when it
  // reads JOINED, and it drops typing states from anyone who is not one.
  send(sender, CHS_writeJoined(session.cSessionId, session.tools));
  sendPresence(session, sender);
}

void LUM_CHS_CService::receivedLeave(unsigned int sender, LUM_CHS_CSession &session, LUM_CHS_EUserStatus state,
                                     LUM_CHS_EChatUserStatuses event) {
  // Needs an existing participant, which received() makes sure of. As in departed(), the entry is
  // removed before the event so that a sink sees the list without the user.
  session.participant(sender)->eState = state;
  session.removeParticipant(sender);
  fireUserStatus(session.uHandle, sender, event);
}

void LUM_CHS_CService::receivedAddUser(unsigned int sender, LUM_CHS_CSession &session, LUM_CMessage &message) {
  LUM_CString text;
  if (CHS_readString(message, text) != 0)
    return;
  LUM_CString uid = canonicalUid(text);
  LUM_VREN_HUid user = 0;
  if (uid.isEmpty() || VREN_IMiddleware::get()->getHUidFromUid(LUM_CUid(uid), user) != 0)
    return;
  // Done before the checks below: even a user who is offline or already listed counts as a member,
  // and later messages from that user pass speaksFor.
  session.members.insert(uid);
  LUM_MMS_TUserInfo info = {};
  if (session.participant(user) == nullptr && user != LOCAL_USER && m_pMembership &&
      SUCCEEDED(m_pMembership->getRemoteUserInfo(user, &info)) && info.eStatus != LUM_MMS_EUserStatus_OFFLINE) {
    // Marked as newly added until the user's ACCEPT arrives. addUsersToSession reads the mark to
    // tell newcomers from established participants.
    addParticipant(session, user, 1);
    fireUserStatus(session.uHandle, user, LUM_CHS_EChatUserStatuses_PENDING);
  }
  // An adder of version 1.0 sends no subject: the members forward theirs.
  if (chatVersion(sender) <= CHS_VERSION_1_0 && chatVersion(user) > CHS_VERSION_1_0)
    send(user, CHS_writeSubject(session.cSessionId, session.cSubject, false));
}

void LUM_CHS_CService::receivedJoined(unsigned int sender, LUM_CHS_CSession &session, LUM_CMessage &message) {
  std::vector<unsigned char> tools;
  // Bad tool data does not undo the joining: the sender is still added as present, and only the
  // tools are left out.
  bool toolsRead = CHS_readJoined(message, tools) == 0;
  addParticipant(session, sender, 0);
  session.participants.back().eState = LUM_CHS_EUserStatus_PRESENT;
  fireUserStatus(session.uHandle, sender, LUM_CHS_EChatUserStatuses_ACCEPTED);
  // After the ACCEPTED event, so sinks know the user before they hear of tools under that user's
  // name. If a sink has ended the session meanwhile, addTools stops by itself.
  if (toolsRead)
    addTools(session, sender, tools);
}

void LUM_CHS_CService::receivedSessionList(unsigned int sender, LUM_CMessage &message) {
  CHS_TSessionList list;
  if (CHS_readSessionList(message, list) != 0) {
    trace(TRACE_ENTRY, __LINE__, _T("receivedSessionList"), _T("ignoring malformed session list"));
    return;
  }
  for (const auto &entry : list.sessions) {
    // Looked up anew for each entry, as a sink may have ended any session during an earlier event.
    // Sessions not joined here, a sender already listed and peers outside the membership are
    // passed over.
    LUM_CHS_CSession *found = sessionById(entry.first);
    if (found == nullptr || found->eLocalStatus != LUM_CHS_EUserStatus_PRESENT || found->participant(sender) != nullptr ||
        !speaksFor(*found, sender))
      continue;
    std::shared_ptr<LUM_CHS_CSession> hold = found->shared_from_this();
    // Only the two states a listed participant can have.
    LUM_CHS_EUserStatus state = entry.second != 0 ? LUM_CHS_EUserStatus_PRESENT : LUM_CHS_EUserStatus_INVITED;
    // The number sent is the sender's own status: 3 for present gives PRESENT and an ACCEPTED
    // event, 0 for invited gives INVITED and a PENDING event.
    addParticipant(*found, sender, 0);
    found->participants.back().eState = state;
    fireUserStatus(found->uHandle, sender,
                   entry.second != 0 ? LUM_CHS_EChatUserStatuses_ACCEPTED : LUM_CHS_EChatUserStatuses_PENDING);
  }
  for (const auto &group : list.tools) {
    LUM_CHS_CSession *found = sessionById(group.first);
    if (found != nullptr && found->eLocalStatus == LUM_CHS_EUserStatus_PRESENT && speaksFor(*found, sender)) {
      std::shared_ptr<LUM_CHS_CSession> hold = found->shared_from_this();
      // Tools the session already has cause no event, so a list repeated on every arrival is
      // harmless.
      addTools(*found, sender, group.second);
    }
  }
}

void LUM_CHS_CService::addTools(LUM_CHS_CSession &session, unsigned int sender, const std::vector<unsigned char> &tools) {
  for (unsigned char tool : tools) {
    // A sink may have ended the session on the previous event.
    if (this->session(session.uHandle) != &session)
      return;
    // insert reports whether the tool is new, and only then is there an event. With tools {1} held
    // and {1, 2} received, sinks hear of 2 alone.
    if (session.tools.insert(tool).second)
      fireToolAdded(session.uHandle, sender, tool);
  }
}

// ---- images ----

bool LUM_CHS_CService::isImageExtension(const LUM_CString &extension) {
  std::string text = pathText(extension);
  // Upper and lower case count as the same, so "PNG" matches "png". The conversion goes through
  // unsigned char because tolower is undefined for negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char *known : {"png", "jpg", "jpeg", "gif", "bmp"})
    if (text == known)
      return true;
  return false;
}

// An image is taken only from a participant present in the session the offer names, as one
// file of an image type and a bounded size; anything else is denied at once.
void LUM_CHS_CService::onFileTransferRequest(unsigned int transferHandle, LUM_VREN_HUid huid, bool,
                                             const LUM_CString &offerText, LUM_CArray<LUM_VREN_TFtFileInfo> &items,
                                             bool, int, LUM_CMessage &attachedMessage) {
  ObjectLock lock(this);
  int result = 0;
  // The offer text is the session id, which sendImage passes to sendFiles. Unlike messages, offers
  // are checked against the participant's state, so an invited or unknown sender is denied.
  LUM_CHS_CSession *found = sessionById(offerText);
  LUM_CHS_CParticipant *participant = found != nullptr ? found->participant(huid) : nullptr;
  LUM_CString caption;
  if (participant == nullptr || participant->eState != LUM_CHS_EUserStatus_PRESENT ||
      CHS_readCaption(attachedMessage, caption) != 0) {
    trace(TRACE_ENTRY, __LINE__, _T("onFileTransferRequest"), _T("denying an offer from outside the session"));
    VREN_IMiddleware::get()->sendFileControl(this, transferHandle, huid, LUM_VREN_EFtControlCodes_DENY, result);
    return;
  }
  int count = items.getNumberOfElements();
  // Starts as false for an empty offer, which the loop alone would count as all folders.
  bool allFolders = count > 0;
  for (int i = 0; i < count; ++i)
    allFolders = allFolders && items[i].m_bIsFolder;
  // The count is tested first, which keeps items[0] from being read in an empty offer. A file of
  // exactly MAX_IMAGE_BYTES still passes.
  bool image = count == 1 && !items[0].m_bIsFolder && isImageExtension(items[0].m_cName.getFileExt()) &&
               items[0].m_uSize <= MAX_IMAGE_BYTES;
  if (!image) {
    VREN_IMiddleware::get()->sendFileControl(this, transferHandle, huid, LUM_VREN_EFtControlCodes_DENY, result);
    // An offer of nothing but folders is denied as a transfer, yet its caption is shown as a
    // normal message.
    if (allFolders && !caption.isEmpty())
      fireText(false, found->uHandle, huid, caption);
    return;
  }
  auto record = std::make_unique<LUM_CHS_TImageTransfer>();
  record->uTransferHandle = transferHandle;
  record->iFileIndex = 0;
  record->uSession = found->uHandle;
  record->uSender = huid;
  record->cCaption = caption;
  record->cExtension = items[0].m_cName.getFileExt();
  // Stored before the acceptance is sent, because the status callbacks find the image by transfer
  // handle and item, and a received file without a record is deleted.
  m_images.push_back(std::move(record));
  VREN_IMiddleware::get()->sendFileControl(this, transferHandle, huid, LUM_VREN_EFtControlCodes_ACCEPT, result);
}

LUM_CHS_TImageTransfer *LUM_CHS_CService::imageRecord(unsigned int transferHandle, int item) {
  for (auto &record : m_images)
    if (record->uTransferHandle == transferHandle && record->iFileIndex == item)
      return record.get();
  return nullptr;
}

void LUM_CHS_CService::onFileTransferStatus(unsigned int transferHandle, LUM_VREN_HUid, bool receiving, int item,
                                            const LUM_CString &, const LUM_CString &path, bool,
                                            LUM_VREN_EFtStatus status, float, int &) {
  ObjectLock lock(this);
  switch (status) {
  case LUM_VREN_EFtStatus_CANCELLED:
  case LUM_VREN_EFtStatus_PEER_CANCELLED:
  case LUM_VREN_EFtStatus_TIMED_OUT:
  case LUM_VREN_EFtStatus_CLOSED:
  case LUM_VREN_EFtStatus_CONNECTION_ERROR:
  case LUM_VREN_EFtStatus_PEER_ERROR:
    // The whole transfer has ended, so all its records are marked, whichever item they stand for.
    // removeSession then sends no cancel for them.
    for (auto &record : m_images)
      if (record->uTransferHandle == transferHandle)
        record->bFinished = 1;
    break;
  case LUM_VREN_EFtStatus_FILE_FINISHED:
    // The file is complete, but the transfer counts as running until one of the closing states
    // above arrives. The record may be null here; imageFinished handles that.
    imageFinished(imageRecord(transferHandle, item), receiving, path);
    break;
  case LUM_VREN_EFtStatus_FILE_ERROR: {
    // For a received image that failed, the caption is delivered as a text message so that the
    // words sent with it are not lost. Sent images have LUM_CHS_NO_USER as sender and are skipped.
    LUM_CHS_TImageTransfer *record = imageRecord(transferHandle, item);
    if (record != nullptr && record->uSender != LUM_CHS_NO_USER)
      fireText(false, record->uSession, record->uSender, record->cCaption);
    break;
  }
  default:
    break;
  }
}

void LUM_CHS_CService::imageFinished(LUM_CHS_TImageTransfer *record, bool receiving, const LUM_CString &path) {
  // The sending side's path is the user's own image: it is never deleted.
  if (!receiving)
    return;
  LUM_CHS_CSession *found = record != nullptr ? session(record->uSession) : nullptr;
  LUM_CString target;
  // The tests run in order, so the file moves only when the session still exists, the record is
  // for a received image that has no file yet, and a free name was found in the session folder.
  bool placed = found != nullptr && record->uSender != LUM_CHS_NO_USER && record->cImagePath.isEmpty() &&
                LUM_CFile::getUniqueFileName(found->cFolder, _T("NEB"), record->cExtension, target) == 0 &&
                LUM_CDir::moveFile(path, target, true, false) == 0;
  if (!placed) {
    // A received file that found no place belongs to nobody, so it is deleted here.
    LUM_CDir::removeFile(path);
    return;
  }
  // The path is stored before the event, so a sink calling getSessionImages already finds the
  // image, and removeSession knows which file to delete.
  record->cImagePath = target;
  fireImage(record->uSession, record->uSender, target, record->cCaption);
}

// ---- folders and history ----

LUM_CString LUM_CHS_CService::historyFolder() {
  LPWSTR history = nullptr;
  LUM_CString folder;
  if (m_pLogger && SUCCEEDED(m_pLogger->getHistoryDir(&history)) && history != nullptr)
    folder = LUM_CString(history);
  // Frees the string the logger returned. The pointer may still be null when there is no logger or
  // the call failed, which CoTaskMemFree accepts.
  CoTaskMemFree(history);
  if (folder.isEmpty())
    LUM_CApp::getInstance()->getAppTempDir(folder);
  return folder;
}

// "<history>/Chats/Transcripts/<date>-<n>", n counting the day's sessions from 1.
LUM_CString LUM_CHS_CService::makeSessionFolder() {
  LUM_CString base = historyFolder() + _T("/Chats/Transcripts");
  std::error_code error;
  // With the error_code forms, a folder that cannot be created or opened gives an empty listing
  // instead of an exception, and numbering starts at 1.
  std::filesystem::create_directories(pathText(base), error);
  std::string date = pathText(today());
  // The highest number is used, not the count, so gaps left by deleted folders do not lead to a
  // name in use: with numbers 1 and 3 present, the new folder gets 4.
  int highest = 0;
  for (const auto &entry : std::filesystem::directory_iterator(pathText(base), error)) {
    std::string name = entry.path().filename().string();
    int year = 0, month = 0, day = 0, number = 0;
    if (name.rfind(date, 0) == 0 && entry.is_directory(error) &&
        std::sscanf(name.c_str(), "%d-%d-%d-%d", &year, &month, &day, &number) == 4)
      highest = std::max(highest, number);
  }
  LUM_CString folder = base + _T("/") + today() + _T("-") + LUM_CString(highest + 1);
  LUM_CDir::makeDir(folder);
  return folder;
}

bool LUM_CHS_CService::logging() {
  // Answers no when there is no logger or the query fails. That also means removeSession deletes
  // the session's files in those cases.
  char enabled = 0;
  return m_pLogger && SUCCEEDED(m_pLogger->isLoggingEnabled(LUM_MMS_ETransactionType_CHAT, &enabled)) && enabled != 0;
}

LUM_CString LUM_CHS_CService::preferredName(unsigned int user, bool &found) {
  LPWSTR name = nullptr;
  LUM_CString text;
  // All three must hold: a membership service, a successful call and a name. Otherwise the result
  // is empty and found is false.
  found = m_pMembership && SUCCEEDED(m_pMembership->getPreferredUserName(user, &name)) && name != nullptr;
  if (found)
    text = LUM_CString(name);
  CoTaskMemFree(name);
  return text;
}

void LUM_CHS_CService::writeTranscript(const LUM_CHS_CSession &session) {
  // Without logging there is no history entry. With it, only the attributes go to the logger,
  // among them where the transcript is to be found; no transcript file is written here.
  if (!logging())
    return;
  CComPtr<LUM_MMS_ITransaction> transaction;
  if (FAILED(m_pLogger->getNewTransaction(&transaction)) || !transaction)
    return;
  bool found = false;
  // The starter comes first, then the named users in order, separated by commas. Users without a
  // UID are included, as they are in namedUsers though not among the participants.
  LUM_CString participants = preferredName(session.uStarter, found);
  for (unsigned int user : session.namedUsers)
    participants += LUM_CString(_T(", ")) + preferredName(user, found);
  // Relative to the Chats folder: a session folder ending in "Transcripts/X-2" gives
  // "Transcripts/X-2/Transcript.html".
  LUM_CString transcript = LUM_CString(_T("Transcripts/")) + session.cFolder.getFileName() + _T("/Transcript.html");
  auto add = [&](const WCHAR *attribute, const LUM_CString &value) {
    // The wide buffer is a local so that its pointer stays valid until addAttribute returns.
    LUM_CCharBuffer<WCHAR> wide = value.wc_str();
    transaction->addAttribute(const_cast<LPWSTR>(attribute), const_cast<LPWSTR>(static_cast<const WCHAR *>(wide)));
  };
  add(u"Subject", session.cSubject);
  add(u"Participants", participants);
  add(u"Transcript", transcript);
  m_pLogger->logTransaction(LUM_MMS_ETransactionType_CHAT, transaction);
}

// ---- events: fired under the service lock, strings live for the call ----

void LUM_CHS_CService::fireInvitation(const LUM_CHS_CSession &session, unsigned int sender, unsigned int timeout,
                                      char multi) {
  LUM_CCharBuffer<WCHAR> subject = session.cSubject.wc_str();
  LPWSTR text = const_cast<LPWSTR>(static_cast<const WCHAR *>(subject));
  // Copied because a sink that declines within the call removes the session while further sinks
  // may still have to be told.
  unsigned int handle = session.uHandle;
  FireEach<_LUM_CHS_IServiceEvents>(
      [&](_LUM_CHS_IServiceEvents *sink) { return sink->onChatInvitation(handle, sender, text, timeout, multi); });
}

void LUM_CHS_CService::fireUserStatus(unsigned int session, unsigned int user, LUM_CHS_EChatUserStatuses status) {
  FireEach<_LUM_CHS_IServiceEvents>(
      [&](_LUM_CHS_IServiceEvents *sink) { return sink->onChatUserStatus(session, user, status); });
}

void LUM_CHS_CService::fireText(bool status, unsigned int session, unsigned int user, const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  LPWSTR copy = const_cast<LPWSTR>(static_cast<const WCHAR *>(wide));
  // One function for both kinds of text, status messages and chat messages, which differ only in
  // the sink method called. Captions shown without their image come through here as chat messages.
  FireEach<_LUM_CHS_IServiceEvents>([&](_LUM_CHS_IServiceEvents *sink) {
    return status ? sink->onStatusMsgArrived(session, user, copy) : sink->onMessageArrived(session, user, copy);
  });
}

void LUM_CHS_CService::fireImage(unsigned int session, unsigned int user, const LUM_CString &path,
                                 const LUM_CString &caption) {
  LUM_CCharBuffer<WCHAR> widePath = path.wc_str();
  LUM_CCharBuffer<WCHAR> wideCaption = caption.wc_str();
  LPWSTR file = const_cast<LPWSTR>(static_cast<const WCHAR *>(widePath));
  LPWSTR text = const_cast<LPWSTR>(static_cast<const WCHAR *>(wideCaption));
  FireEach<_LUM_CHS_IServiceEvents>(
      [&](_LUM_CHS_IServiceEvents *sink) { return sink->onImageArrived(session, user, file, text); });
}

void LUM_CHS_CService::fireToolAdded(unsigned int session, unsigned int user, unsigned char tool) {
  FireEach<_LUM_CHS_IServiceEvents>([&](_LUM_CHS_IServiceEvents *sink) {
    return sink->onToolAdded(session, user, static_cast<_LUM_CHS_EToolIds>(tool));
  });
}

void LUM_CHS_CService::fireSubject(unsigned int session, unsigned int user, const LUM_CString &subject) {
  LUM_CCharBuffer<WCHAR> wide = subject.wc_str();
  LPWSTR text = const_cast<LPWSTR>(static_cast<const WCHAR *>(wide));
  FireEach<_LUM_CHS_IServiceEvents>(
      [&](_LUM_CHS_IServiceEvents *sink) { return sink->onSubjectUpdate(session, user, text); });
}
