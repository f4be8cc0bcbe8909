// One work item of the calendar event queue: its event code and the data it owns. The queue
// thread deletes it after handling; whatever it owns goes with it.
#pragma once

#include "NEB_PDS_Types.h"

#include "LUM_CMessage.h"
#include "LUM_CString.h"

#include <memory>
#include <string>
#include <vector>

// Event codes: thread message numbers WM_USER + 10 to WM_USER + 19.
enum EPdsEvent {
  WM_USER_START_NEW_SESSION = 1034,
  WM_USER_REPLY_MEETING_REQUEST = 1035,
  WM_USER_ON_QUERY_REQUEST = 1036,
  WM_USER_ON_MEETING_REQUEST = 1037,
  WM_USER_SHUTDOWN = 1038,
  WM_USER_REPLY_FREE_BUSY_TIME = 1039,
  WM_USER_CREATE_VCARD_FOR_CONTACT_BY_FN_LN = 1040,
  WM_USER_CREATE_VCARD_FOR_CONTACT_BY_MAGIC_BYTES = 1041,
  WM_USER_LOGOFF = 1042,
  WM_USER_SAVE_APPT_IN_OUTLOOK = 1043
};

class CPdsEvent {
public:
  explicit CPdsEvent(long code) : m_code(code) {}
  CPdsEvent(const CPdsEvent &) = delete;
  CPdsEvent &operator=(const CPdsEvent &) = delete;

  static std::unique_ptr<CPdsEvent> startNewSession(const std::vector<unsigned int> &peers);
  static std::unique_ptr<CPdsEvent> replyMeetingRequest(unsigned int hAppID, NEB_PDS_EMeetingRequestReply reply);
  // A copy of the peer's message, taken after its type byte was popped.
  static std::unique_ptr<CPdsEvent> queryRequest(unsigned int peer, const LUM_CMessage &received);
  static std::unique_ptr<CPdsEvent> meetingRequest(unsigned int peer, const LUM_CMessage &received);
  static std::unique_ptr<CPdsEvent> createVCardByMagicBytes(unsigned int fileTransfer, unsigned long magicBytes,
                                                            long format, const LUM_CString &fileName);
  // A copy of the record with copies of its attendees and note.
  static std::unique_ptr<CPdsEvent> saveAppointment(const NEB_PDS_TMeetingRequest &request);

  long code() const { return m_code; }
  static const TCHAR *nameOf(long code);

  std::vector<unsigned int> m_peers;
  unsigned int m_appId = 0;
  NEB_PDS_EMeetingRequestReply m_reply = NEB_PDS_EMeetingRequestReply_ACCEPT;
  unsigned int m_peer = 0;
  std::unique_ptr<LUM_CMessage> m_message;
  unsigned int m_fileTransfer = 0;
  unsigned long m_magicBytes = 0;
  long m_format = 0;
  LUM_CString m_fileName;
  // The meeting request and what its pointers point to.
  std::unique_ptr<NEB_PDS_TMeetingRequest> m_request;
  std::vector<NEB_PDS_TAttendee> m_attendees;
  std::u16string m_note;

private:
  long m_code;
};
