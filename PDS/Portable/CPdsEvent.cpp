/*
 * Builds queue events that own what their handler will need, because it runs later on the queue's
 * thread, when the caller's arguments may be gone. Each factory sets the event code and fills the
 * fields that code uses; the others keep their defaults. nameOf turns a code back into text for
 * the trace.
 */
#include "CPdsEvent.h"

std::unique_ptr<CPdsEvent> CPdsEvent::startNewSession(const std::vector<unsigned int> &peers) {
  auto event = std::make_unique<CPdsEvent>(WM_USER_START_NEW_SESSION);
  event->m_peers = peers;
  return event;
}

std::unique_ptr<CPdsEvent> CPdsEvent::replyMeetingRequest(unsigned int hAppID, NEB_PDS_EMeetingRequestReply reply) {
  auto event = std::make_unique<CPdsEvent>(WM_USER_REPLY_MEETING_REQUEST);
  event->m_appId = hAppID;
  event->m_reply = reply;
  return event;
}

std::unique_ptr<CPdsEvent> CPdsEvent::queryRequest(unsigned int peer, const LUM_CMessage &received) {
  auto event = std::make_unique<CPdsEvent>(WM_USER_ON_QUERY_REQUEST);
  event->m_peer = peer;
  event->m_message = std::make_unique<LUM_CMessage>(received);
  return event;
}

std::unique_ptr<CPdsEvent> CPdsEvent::meetingRequest(unsigned int peer, const LUM_CMessage &received) {
  auto event = std::make_unique<CPdsEvent>(WM_USER_ON_MEETING_REQUEST);
  event->m_peer = peer;
  event->m_message = std::make_unique<LUM_CMessage>(received);
  return event;
}

std::unique_ptr<CPdsEvent> CPdsEvent::createVCardByMagicBytes(unsigned int fileTransfer, unsigned long magicBytes,
                                                              long format, const LUM_CString &fileName) {
  auto event = std::make_unique<CPdsEvent>(WM_USER_CREATE_VCARD_FOR_CONTACT_BY_MAGIC_BYTES);
  event->m_fileTransfer = fileTransfer;
  event->m_magicBytes = magicBytes;
  event->m_format = format;
  event->m_fileName = fileName;
  return event;
}

std::unique_ptr<CPdsEvent> CPdsEvent::saveAppointment(const NEB_PDS_TMeetingRequest &request) {
  auto event = std::make_unique<CPdsEvent>(WM_USER_SAVE_APPT_IN_OUTLOOK);
  event->m_request = std::make_unique<NEB_PDS_TMeetingRequest>(request);
  // A null array or a count of zero or less means no attendees: with nAttendees = 3 and a null
  // pAttendees, count is 0 and the copy below takes an empty range.
  int count = request.pAttendees && request.nAttendees > 0 ? request.nAttendees : 0;
  event->m_attendees.assign(request.pAttendees, request.pAttendees + count);
  event->m_note = request.wszNote ? std::u16string(request.wszNote) : std::u16string();
  // The copied record still points at the caller's array and note, so it is aimed at the event's
  // own copies. Those must not grow afterwards, or the pointers would go stale. A null note
  // becomes an empty string.
  event->m_request->nAttendees = count;
  event->m_request->pAttendees = count ? event->m_attendees.data() : nullptr;
  event->m_request->wszNote = event->m_note.data();
  return event;
}

// Also covers codes that have no factory, such as shutdown and logoff. An unlisted code gives
// "unknown", so the result is never null and can be joined to trace text.
const TCHAR *CPdsEvent::nameOf(long code) {
  switch (code) {
  case WM_USER_START_NEW_SESSION:
    return _T("WM_USER_START_NEW_SESSION");
  case WM_USER_REPLY_MEETING_REQUEST:
    return _T("WM_USER_REPLY_MEETING_REQUEST");
  case WM_USER_ON_QUERY_REQUEST:
    return _T("WM_USER_ON_QUERY_REQUEST");
  case WM_USER_ON_MEETING_REQUEST:
    return _T("WM_USER_ON_MEETING_REQUEST");
  case WM_USER_SHUTDOWN:
    return _T("WM_USER_SHUTDOWN");
  case WM_USER_REPLY_FREE_BUSY_TIME:
    return _T("WM_USER_REPLY_FREE_BUSY_TIME");
  case WM_USER_CREATE_VCARD_FOR_CONTACT_BY_FN_LN:
    return _T("WM_USER_CREATE_VCARD_FOR_CONTACT_BY_FN_LN");
  case WM_USER_CREATE_VCARD_FOR_CONTACT_BY_MAGIC_BYTES:
    return _T("WM_USER_CREATE_VCARD_FOR_CONTACT_BY_MAGIC_BYTES");
  case WM_USER_LOGOFF:
    return _T("WM_USER_LOGOFF");
  case WM_USER_SAVE_APPT_IN_OUTLOOK:
    return _T("WM_USER_SAVE_APPT_IN_OUTLOOK");
  default:
    return _T("unknown");
  }
}
