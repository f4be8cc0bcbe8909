/*
 * Builds the service's messages and reads them back. A message works as a stack: what is pushed
 * last is popped first, so each reader takes the fields in the reverse of its writer's order. The
 * type is pushed last and has to be taken off with PSS_readType before the matching reader is
 * called. Readers return 0 or PSS_ERR_MALFORMED, and after an error their outputs may be only
 * partly filled.
 */
#include "PSS_Messages.h"

namespace {
// The least a string (tag, width, count) takes on the wire: a count from a peer can never
// promise more names than the bytes left could hold.
const unsigned int STRING_BYTES = 7;

int popInt(LUM_CMessage &message, int &value) {
  value = message.popInt();
  return message.error() != 0 ? PSS_ERR_MALFORMED : 0;
}

int popUnsigned(LUM_CMessage &message, unsigned int &value) {
  value = message.popUnsigned();
  return message.error() != 0 ? PSS_ERR_MALFORMED : 0;
}

int popString(LUM_CMessage &message, LUM_CString &text) {
  return message.popCString(text) != 0 ? PSS_ERR_MALFORMED : 0;
}
} // namespace

LUM_CMessage PSS_writeRequest(const PSS_TRequest &request) {
  LUM_CMessage message;
  // Names go on in reverse so that they come off in their first order: for a, b, c the pushes are
  // c, b, a. Testing i before lowering it lets the unsigned index stop at zero and copes with an
  // empty list.
  for (size_t i = request.names.size(); i-- > 0;)
    message.pushCString(request.names[i]);
  message.pushInt(static_cast<int>(request.names.size()));
  message.pushInt(request.timeout);
  message.pushUnsigned(request.transaction);
  message.pushInt(PSS_EMsgType_REQUEST);
  return message;
}

LUM_CMessage PSS_writeReply(const PSS_TReply &reply) {
  LUM_CMessage message;
  message.pushInt(reply.reply);
  message.pushUnsigned(reply.requesterTransaction);
  message.pushUnsigned(reply.printerTransaction);
  message.pushInt(PSS_EMsgType_REPLY);
  return message;
}

LUM_CMessage PSS_writeFileNotSent(const LUM_CString &name, int index, unsigned int printerTransaction) {
  LUM_CMessage message;
  message.pushCString(name);
  message.pushInt(index);
  message.pushUnsigned(printerTransaction);
  message.pushInt(PSS_EMsgType_FILE_NOT_SENT);
  return message;
}

LUM_CMessage PSS_writeFileStatus(int type, int index, unsigned int requesterTransaction) {
  LUM_CMessage message;
  message.pushInt(index);
  message.pushUnsigned(requesterTransaction);
  message.pushInt(type);
  return message;
}

LUM_CMessage PSS_writeId(int type, unsigned int transaction) {
  LUM_CMessage message;
  message.pushUnsigned(transaction);
  message.pushInt(type);
  return message;
}

int PSS_readType(LUM_CMessage &message, int &type) { return popInt(message, type); }

int PSS_readRequest(LUM_CMessage &message, PSS_TRequest &request) {
  request = PSS_TRequest();
  int count = 0;
  if (popUnsigned(message, request.transaction) != 0 || popInt(message, request.timeout) != 0 ||
      popInt(message, count) != 0)
    return PSS_ERR_MALFORMED;
  // The count is checked before a name is read. With 20 bytes left a count of 3 is refused, since
  // 3 * 7 = 21; the wider type keeps the product from overflowing.
  if (count < 1 || count > PSS_MAX_REQUEST_FILES ||
      static_cast<unsigned long long>(count) * STRING_BYTES > message.size())
    return PSS_ERR_MALFORMED;
  for (int i = 0; i < count; ++i) {
    LUM_CString name;
    // The names read so far are dropped, so a request that breaks off midway does not leave a
    // partial list.
    if (popString(message, name) != 0) {
      request.names.clear();
      return PSS_ERR_MALFORMED;
    }
    request.names.push_back(name);
  }
  return 0;
}

int PSS_readReply(LUM_CMessage &message, PSS_TReply &reply) {
  reply = PSS_TReply();
  if (popUnsigned(message, reply.printerTransaction) != 0 || popUnsigned(message, reply.requesterTransaction) != 0 ||
      popInt(message, reply.reply) != 0)
    return PSS_ERR_MALFORMED;
  return 0;
}

int PSS_readFileNotSent(LUM_CMessage &message, LUM_CString &name, int &index, unsigned int &printerTransaction) {
  name = LUM_CString();
  if (popUnsigned(message, printerTransaction) != 0 || popInt(message, index) != 0 || popString(message, name) != 0)
    return PSS_ERR_MALFORMED;
  return 0;
}

int PSS_readFileStatus(LUM_CMessage &message, int &value, unsigned int &requesterTransaction) {
  if (popUnsigned(message, requesterTransaction) != 0 || popInt(message, value) != 0)
    return PSS_ERR_MALFORMED;
  return 0;
}

int PSS_readId(LUM_CMessage &message, unsigned int &transaction) { return popUnsigned(message, transaction); }
