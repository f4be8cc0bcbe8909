// The chat service's peer messages, written and read apart from the service so that every
// reader can be run on hostile bytes in-process. Every message ends with the session id and
// the type byte (pushed last, popped first); the fields before them are popped in the order
// the readers below take them. A reader returns 0 and fills its record, or an error code.
//
// Counts come from the peer: a reader never believes a count that the bytes left in the
// message cannot hold, so a hostile count costs nothing.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_CString.h"

// Tool ids a session can hold: 0 to 2 (test, whiteboard, presentation).
inline constexpr unsigned int LUM_CHS_TOOL_COUNT = 3;

#include <set>
#include <utility>
#include <vector>

enum CHS_EMsgType {
  CHS_EMsgType_INVITE = 1,
  CHS_EMsgType_INVITE_PENDING = 2,
  CHS_EMsgType_ACCEPT = 3,
  CHS_EMsgType_DENY = 4,
  CHS_EMsgType_TIMEOUT = 5,
  CHS_EMsgType_EXIT = 6,
  CHS_EMsgType_ADD_USER = 7,
  CHS_EMsgType_MESSAGE = 8,
  CHS_EMsgType_JOINED = 9,
  CHS_EMsgType_STATUS_MESSAGE = 10,
  CHS_EMsgType_BUSY_TYPING = 11,
  CHS_EMsgType_IDLE = 12,
  CHS_EMsgType_CANCEL = 13,
  CHS_EMsgType_PROBE = 14,
  CHS_EMsgType_PROBE_REPLY = 15,
  CHS_EMsgType_SESSION_LIST = 16,
  CHS_EMsgType_TOOL_ADDED = 18,
  CHS_EMsgType_SUBJECT = 19
};

// The session id of messages that concern no session.
#define CHS_NO_SESSION _T("[Invalid Session]")

// A message that is cut, holds a wrong field or a count beyond its bytes.
inline constexpr int CHS_ERR_MALFORMED = 1101;
// A tool id other than the known ones.
inline constexpr int CHS_ERR_UNKNOWN_TOOL = 1102;

// Chat service versions as (major << 16) | minor: what an INVITE holds depends on the sender's.
inline constexpr unsigned int CHS_VERSION_1_0 = 0x10000;
inline constexpr unsigned int CHS_VERSION_1_1 = 0x10001;

typedef std::set<unsigned char> CHS_TToolSet;

struct CHS_TInvite {
  unsigned int uTimeout = 0;
  int bMultiParticipants = 0;
  LUM_CString cSubject;                 // read from senders above 1.0
  bool bHasMembers = false;             // senders above 1.1 list the participants
  std::vector<LUM_CString> members;     // their UIDs in text form, in participant order
};

struct CHS_TSessionList {
  std::vector<std::pair<LUM_CString, int>> sessions; // session id, the sender's local status
  std::vector<std::pair<LUM_CString, std::vector<unsigned char>>> tools; // known tool ids only
};

bool CHS_isKnownTool(unsigned int tool);

LUM_CMessage CHS_writeBare(CHS_EMsgType type, const LUM_CString &sessionId);
LUM_CMessage CHS_writeInvite(const LUM_CString &sessionId, const CHS_TInvite &invite);
// ADD_USER (a UID), MESSAGE and STATUS_MESSAGE (a text).
LUM_CMessage CHS_writeString(CHS_EMsgType type, const LUM_CString &sessionId, const LUM_CString &text);
LUM_CMessage CHS_writeJoined(const LUM_CString &sessionId, const CHS_TToolSet &tools);
LUM_CMessage CHS_writeSessionList(const CHS_TSessionList &list);
LUM_CMessage CHS_writeToolAdded(const LUM_CString &sessionId, unsigned char tool);
LUM_CMessage CHS_writeSubject(const LUM_CString &sessionId, const LUM_CString &subject, bool changedBySender);
// The message attached to an image offer.
LUM_CMessage CHS_writeCaption(const LUM_CString &caption);

// A session id that is no text in the width it travels in (bytes that are no UTF-8, a lone
// surrogate) makes the message malformed: converted, it could never be found again.
int CHS_readEnvelope(LUM_CMessage &message, int &type, LUM_CString &sessionId);
int CHS_readInvite(LUM_CMessage &message, unsigned int senderVersion, CHS_TInvite &invite);
int CHS_readString(LUM_CMessage &message, LUM_CString &text);
// 0 with no tools when the sender sent none (older senders); tools in the order popped.
int CHS_readJoined(LUM_CMessage &message, std::vector<unsigned char> &tools);
// A list without its tool part (older senders) is read with no tools.
int CHS_readSessionList(LUM_CMessage &message, CHS_TSessionList &list);
int CHS_readToolAdded(LUM_CMessage &message, unsigned char &tool);
int CHS_readSubject(LUM_CMessage &message, LUM_CString &subject, bool &changedBySender);
int CHS_readCaption(LUM_CMessage &message, LUM_CString &caption);
