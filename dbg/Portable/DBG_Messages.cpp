/*
 * Builds debug messages and parses them back into a DBG_TMessage. A message is used as a stack:
 * writers push the payload first and the type byte last, so the reader can pop the type first and
 * let it decide which payload to pop next. A new type therefore needs a case in the reader that
 * matches its writer.
 */
#include "DBG_Messages.h"

LUM_CMessage DBG_writeRequest(DBG_EMsgType type) {
  LUM_CMessage message;
  message.pushByte(static_cast<unsigned char>(type));
  return message;
}

LUM_CMessage DBG_writeText(DBG_EMsgType type, const LUM_CString &text) {
  LUM_CMessage message;
  message.pushCString(text);
  message.pushByte(static_cast<unsigned char>(type));
  return message;
}

LUM_CMessage DBG_writeValue(DBG_EMsgType type, unsigned int value) {
  LUM_CMessage message;
  message.pushUnsigned(value);
  message.pushByte(static_cast<unsigned char>(type));
  return message;
}

bool DBG_isRequest(unsigned char type) {
  return type == DBG_EMsgType_CONNECTION_TABLE_REQUEST || type == DBG_EMsgType_ONLINE_USERS_REQUEST ||
         type == DBG_EMsgType_USER_INFOS_REQUEST || type == DBG_EMsgType_USERS_WITHOUT_INFO_REQUEST ||
         type == DBG_EMsgType_USER_INFO_REQUEST;
}

// Relies on each answer's number directly following its request's, so pass only types that
// DBG_isRequest accepts.
unsigned char DBG_answerTo(unsigned char request) { return static_cast<unsigned char>(request + 1); }

// Consumes the message as it reads and returns 0 on success. After a failed payload read, the type
// stays set while text or value is back to empty or 0.
int DBG_readMessage(LUM_CMessage &message, DBG_TMessage &read) {
  read = DBG_TMessage();
  if (message.size() == 0)
    return DBG_ERR_MALFORMED;
  read.type = message.popByte();
  if (message.error() != 0)
    return DBG_ERR_MALFORMED;
  switch (read.type) {
  case DBG_EMsgType_CONNECTION_TABLE_REQUEST:
  case DBG_EMsgType_ONLINE_USERS_REQUEST:
  case DBG_EMsgType_USER_INFOS_REQUEST:
  case DBG_EMsgType_USERS_WITHOUT_INFO_REQUEST:
    return 0;
  case DBG_EMsgType_CONNECTION_TABLE:
  case DBG_EMsgType_ONLINE_USERS:
  case DBG_EMsgType_USER_INFOS:
  case DBG_EMsgType_USERS_WITHOUT_INFO:
  case DBG_EMsgType_TRACE_LINE:
  case DBG_EMsgType_USER_INFO:
    if (message.popCString(read.text) != 0 || message.error() != 0) {
      read.text.clear();
      return DBG_ERR_MALFORMED;
    }
    return 0;
  case DBG_EMsgType_SET_TRACE_MASK:
  case DBG_EMsgType_USER_INFO_REQUEST:
    read.value = message.popUnsigned();
    if (message.error() != 0) {
      read.value = 0;
      return DBG_ERR_MALFORMED;
    }
    return 0;
  default:
    return DBG_ERR_UNEXPECTED_TYPE;
  }
}
