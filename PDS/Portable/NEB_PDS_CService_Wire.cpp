// The calendar service's messages with its peers: the senders, the admission of peers to the
// local calendar, and the readers that run on the middleware's threads.
#include "NEB_PDS_CService.h"

#include "PDS_Messages.h"

#include "VREN_IMiddleware.h"

#include <string>

// Hands the message to the middleware under the PDS service id. That is the id onReceiveMsg
// requires of a sender, so a message sent under another one would be ignored by the peer's
// calendar service.
void NEB_PDS_CService::send(unsigned int peer, const LUM_CMessage &message) {
  VREN_IMiddleware::get()->sendMsg(this, peer, LUM_VREN_EServiceIds_PDS, message);
}

// Asks for the current period only from users still marked NOT_ASKED and marks each as ASKED, so
// calling this again after new users joined reaches just the newcomers.
void NEB_PDS_CService::sendQueryToAllUsers() {
  for (const CPdsSessionUser &user : m_cCalendarSession.users()) {
    if (user.nQueryState != CPdsSessionUser::NOT_ASKED)
      continue;
    send(user.hPeer, PDS_writeQueryRequest(m_cCalendarSession.m_cStartDate, m_cCalendarSession.m_cEndDate));
    m_cCalendarSession.setStatus(user.hPeer, CPdsSessionUser::ASKED);
  }
}

// Returns true when the request was held back because the peer's status is DND, and false when it
// was sent. An unknown status, from a failed look-up or an absent m_pIMMS, does not hold the
// request back.
bool NEB_PDS_CService::sendMeetingRequestToUser(unsigned int peer, const NEB_PDS_TMeetingRequest &request) {
  LUM_MMS_TUserInfo info = {};
  if (m_pIMMS && SUCCEEDED(m_pIMMS->getRemoteUserInfo(peer, &info)) && info.eStatus == LUM_MMS_EUserStatus_DND)
    return true;
  send(peer, PDS_writeMeetingRequest(request));
  return false;
}

void NEB_PDS_CService::sendMeetingRequestReply(unsigned int organiser, const NEB_PDS_TMeetingRequest &request) {
  send(organiser, PDS_writeMeetingRequestReply(request));
}

HRESULT NEB_PDS_CService::sendRequestFailedMessage(unsigned int peer, NEB_PDS_ERequestFailedReason reason) {
  send(peer, PDS_writeRequestFailed(reason));
  return S_OK;
}

bool NEB_PDS_CService::checkCalendarPermission(unsigned int peer) {
  if (m_bShareWithEveryone || !m_pIMMS)
    return true;
  // Any failure of the look-up leaves the flag at 0 and refuses the peer.
  std::u16string acl = u"Calendar Sharing ACL";
  char inList = 0;
  m_pIMMS->checkUserInACL(LUM_VREN_EServiceIds_PDS, acl.data(), peer, &inList);
  return inList != 0;
}

// Gate for peers that want something from the local calendar. It sends the refusal itself, so a
// caller just returns on false. The disabled check comes first: a peer hears CALENDAR_DISABLED
// even if the ACL would have refused it too.
bool NEB_PDS_CService::admitted(unsigned int peer) {
  if (!m_bEnabled) {
    sendRequestFailedMessage(peer, NEB_PDS_ERequestFailedReason_CALENDAR_DISABLED);
    return false;
  }
  if (!checkCalendarPermission(peer)) {
    sendRequestFailedMessage(peer, NEB_PDS_ERequestFailedReason_ACL_RESTRICTIONS);
    return false;
  }
  return true;
}

void NEB_PDS_CService::onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                                    bool peerAuthenticated) {
  // Held through the whole dispatch, so the handlers below read and change the session under this
  // lock.
  ServiceLock lock(*this);
  // An unauthenticated sender gets no answer at all.
  if (!peerAuthenticated || sourceServiceId != LUM_VREN_EServiceIds_PDS)
    return;
  PDS_EMsgType type = PDS_EMsgType_CAL_QUERY_REQUEST;
  // Pops the type byte off the message. The handlers, and the copies they queue, therefore start
  // at the first field after it.
  if (PDS_readType(message, type) != 0)
    return;
  switch (type) {
  case PDS_EMsgType_CAL_QUERY_REQUEST:
    onQueryRequest(huid, message);
    break;
  case PDS_EMsgType_CAL_QUERY_REPLY:
    onQueryReply(huid, message);
    break;
  case PDS_EMsgType_CAL_MEETING_REQUEST:
    onMeetingRequest(huid, message);
    break;
  case PDS_EMsgType_CAL_MEETING_REQUEST_REPLY:
    onMeetingRequestReply(huid, message);
    break;
  case PDS_EMsgType_CAL_REQUEST_FAILED:
    onRequestFailed(huid, message);
    break;
  }
}

// A query is read once here so that a malformed one is dropped before any calendar work; the
// queue reads its own copy again.
void NEB_PDS_CService::onQueryRequest(unsigned int peer, LUM_CMessage &message) {
  if (!admitted(peer))
    return;
  // Reading pops the fields, so the trial read works on a copy and leaves the original whole for
  // the queue.
  LUM_CMessage check(message);
  LUM_CTime start, end;
  if (PDS_readQueryRequest(check, start, end) != 0) {
    trace(__LINE__, _T("onQueryRequest"), _T("malformed query dropped"));
    return;
  }
  postWork(CPdsEvent::queryRequest(peer, message));
}

// The peer echoes the start of the query it answers, which ties an answer to its period. If the
// session has moved from Monday to Tuesday, a late answer for Monday fails the comparison and is
// dropped.
void NEB_PDS_CService::onQueryReply(unsigned int peer, LUM_CMessage &message) {
  PDS_TQueryReply reply;
  if (PDS_readQueryReply(message, reply) != 0) {
    trace(__LINE__, _T("onQueryReply"), _T("malformed answer dropped"));
    return;
  }
  // Only the answer to the current period of an open session from one of its users counts.
  if (!m_cCalendarSession.m_bSessionActive || !m_cCalendarSession.isUserInSession(peer) ||
      reply.start != m_cCalendarSession.m_cStartDate)
    return;
  m_cCalendarSession.setOutlookID(peer, reply.pimId);
  fireQueryReply(peer, reply.entries);
  m_cCalendarSession.setStatus(peer, CPdsSessionUser::ANSWERED);
}

// Follows the same path as a query: admission, a trial read on a copy, then the untouched message
// goes to the queue, where onMeetingRequestWork saves it.
void NEB_PDS_CService::onMeetingRequest(unsigned int peer, LUM_CMessage &message) {
  if (!admitted(peer))
    return;
  LUM_CMessage check(message);
  PDS_TMeetingRequestData request;
  if (PDS_readMeetingRequest(check, request) != 0) {
    trace(__LINE__, _T("onMeetingRequest"), _T("malformed meeting request dropped"));
    return;
  }
  postWork(CPdsEvent::meetingRequest(peer, message));
}

void NEB_PDS_CService::onMeetingRequestReply(unsigned int peer, LUM_CMessage &message) {
  NEB_PDS_TMeetingRequest request;
  if (PDS_readMeetingRequestReply(message, request) != 0) {
    trace(__LINE__, _T("onMeetingRequestReply"), _T("malformed reply dropped"));
    return;
  }
  // The message has no field for the kind of reply. A reply is sent only when the user did not
  // accept, so its arrival alone means DECLINE.
  fireMeetingRequestReply(peer, NEB_PDS_EMeetingRequestReply_DECLINE, &request);
}

void NEB_PDS_CService::onRequestFailed(unsigned int peer, LUM_CMessage &message) {
  if (!m_cCalendarSession.m_bSessionActive || !m_cCalendarSession.isUserInSession(peer))
    return;
  NEB_PDS_ERequestFailedReason reason = NEB_PDS_ERequestFailedReason_SUCCESS;
  if (PDS_readRequestFailed(message, reason) != 0)
    return;
  // The user leaves the session before the event fires; later answers or failures from this peer
  // then fail the isUserInSession test.
  m_cCalendarSession.removeUser(peer);
  Fire_onRequestFailed(peer, reason);
}

// Used from the queue's thread, hence its own lock. It pops the fields out of the message, so a
// message can be read this way once.
bool NEB_PDS_CService::getRequestFromMessage(LUM_CMessage &message, PDS_TMeetingRequestData &request) {
  ServiceLock lock(*this);
  return PDS_readMeetingRequest(message, request) == 0;
}
