// The debug service's peer messages, written and read apart from the service so that the
// reader can be run on hostile bytes in-process. The type is a bare byte, pushed last and
// popped first; requests have even numbers, answers and forwarded lines odd ones.
#pragma once

#include "LUM_CMessage.h"
#include "LUM_CString.h"

enum DBG_EMsgType {
  DBG_EMsgType_CONNECTION_TABLE_REQUEST = 0,
  DBG_EMsgType_CONNECTION_TABLE = 1,
  DBG_EMsgType_ONLINE_USERS_REQUEST = 2,
  DBG_EMsgType_ONLINE_USERS = 3,
  DBG_EMsgType_USER_INFOS_REQUEST = 4,
  DBG_EMsgType_USER_INFOS = 5,
  DBG_EMsgType_USERS_WITHOUT_INFO_REQUEST = 6,
  DBG_EMsgType_USERS_WITHOUT_INFO = 7,
  DBG_EMsgType_SET_TRACE_MASK = 8,
  DBG_EMsgType_TRACE_LINE = 9,
  DBG_EMsgType_USER_INFO_REQUEST = 10,
  DBG_EMsgType_USER_INFO = 11
};

// Empty, or a value missing or of the wrong kind.
inline constexpr int DBG_ERR_MALFORMED = 1201;
// A type byte outside the table.
inline constexpr int DBG_ERR_UNEXPECTED_TYPE = 1202;

// One received message: its type and the value its type carries (text for answers and trace
// lines, a number for SET_TRACE_MASK and USER_INFO_REQUEST).
struct DBG_TMessage {
  unsigned char type = 0;
  LUM_CString text;
  unsigned int value = 0;
};

// A request without values (types 0, 2, 4, 6).
LUM_CMessage DBG_writeRequest(DBG_EMsgType type);
// An answer or a trace line: the text, then the type (types 1, 3, 5, 7, 9, 11).
LUM_CMessage DBG_writeText(DBG_EMsgType type, const LUM_CString &text);
// SET_TRACE_MASK and USER_INFO_REQUEST: the number, then the type.
LUM_CMessage DBG_writeValue(DBG_EMsgType type, unsigned int value);

bool DBG_isRequest(unsigned char type);
// The answer a request is answered with (type + 1).
unsigned char DBG_answerTo(unsigned char request);

// 0 and the message; DBG_ERR_MALFORMED or DBG_ERR_UNEXPECTED_TYPE (with the type read) else.
int DBG_readMessage(LUM_CMessage &message, DBG_TMessage &read);
