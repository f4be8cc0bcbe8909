/*
 * Turns the relay's records into message bodies and back. The message works as a stack, so a
 * writer pushes its fields in the reverse of the order in which the reader pops them, with the
 * kind and the protocol number last. A receiver therefore calls WBS_readKind first and then the
 * reader for that kind on the same message. The record readers fill a local copy and hand it over
 * only after its last field was good.
 */
#include "WBS_Messages.h"

#include <cstring>

namespace {
// The bytes of typed fields: a string is its characters, their count (a typed unsigned), its
// width byte and its tag; a raw block its bytes, their count and its tag.
const unsigned int INT_BYTES = 5;
const unsigned int UNSIGNED_BYTES = 5;
const unsigned int BLOCK_OVERHEAD = UNSIGNED_BYTES + 1;
// The fewest bytes a SYNC_DATA item can take: its type, its number and an empty block.
const unsigned int MIN_ITEM_BYTES = 1 + UNSIGNED_BYTES + BLOCK_OVERHEAD;

// Counts characters in bytes: three characters of one byte each give 3 + 5 + 2 = 10.
unsigned int stringBytes(const LUM_CString &text) {
  return static_cast<unsigned int>(text.strlen() * sizeof(TCHAR)) + UNSIGNED_BYTES + 2;
}

void finish(LUM_CMessage &message, WBS_EMsgType kind) {
  message.pushByte(static_cast<unsigned char>(kind));
  message.pushInt(WBS_PROTOCOL);
}

void pushBlock(LUM_CMessage &message, const std::vector<unsigned char> &data) {
  unsigned char *block = message.pushDirty(static_cast<unsigned int>(data.size()));
  if (!data.empty())
    std::memcpy(block, data.data(), data.size());
}

// The message's own error goes first; the malformed code covers the cases that need not set one,
// such as an unknown event type or a negative count.
int failed(const LUM_CMessage &message) { return message.error() != 0 ? message.error() : WBS_ERR_MALFORMED; }

// A bare byte; false when the message is empty (popByte alone cannot tell).
bool popBareByte(LUM_CMessage &message, unsigned char &value) {
  if (message.size() == 0)
    return false;
  value = message.popByte();
  return true;
}

bool knownEventType(unsigned char type) { return type <= NEB_WBS_EEventTypes_NULL; }

bool popBlock(LUM_CMessage &message, std::vector<unsigned char> &data) {
  unsigned int count = 0;
  const unsigned char *block = message.popDirty(count);
  if (message.error() != 0)
    return false;
  // A null block gives an empty range whatever the count, so data is emptied and nothing is read
  // through null.
  data.assign(block, block + (block != nullptr ? count : 0));
  return true;
}
} // namespace

LUM_CMessage WBS_writeEvent(const WBS_TEventMsg &event) {
  LUM_CMessage message;
  pushBlock(message, event.data);
  message.pushUnsigned(event.uAction);
  message.pushCString(event.cPageId);
  message.pushCString(event.cAuthorUid);
  message.pushCString(event.cSessionId);
  message.pushByte(event.eType);
  finish(message, WBS_EMsgType_EVENT);
  return message;
}

LUM_CMessage WBS_writeSyncRequest(const LUM_CString &sessionId) {
  LUM_CMessage message;
  message.pushCString(sessionId);
  finish(message, WBS_EMsgType_SYNC_REQUEST);
  return message;
}

unsigned int WBS_eventBytes(const LUM_CString &sessionId, const LUM_CString &authorUid, const LUM_CString &pageId,
                            unsigned int dataBytes) {
  // 0ULL makes the sum 64 bits wide. With 0xFFFFFFFF data bytes the total passes 32 bits and is
  // capped, so it still fails a size check instead of wrapping to a small number.
  unsigned long long total = 0ULL + dataBytes + BLOCK_OVERHEAD + UNSIGNED_BYTES + stringBytes(pageId) +
                             stringBytes(authorUid) + stringBytes(sessionId) + 1 + 1 + INT_BYTES;
  return total > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<unsigned int>(total);
}

int WBS_readKind(LUM_CMessage &message, int &kind) {
  // The value is dropped, but a failed pop still counts through the error() test below.
  message.popInt();
  unsigned char value = 0;
  if (message.error() != 0 || !popBareByte(message, value))
    return failed(message);
  kind = value;
  return 0;
}

int WBS_readEvent(LUM_CMessage &message, WBS_TEventMsg &event) {
  WBS_TEventMsg read;
  if (!popBareByte(message, read.eType) || !knownEventType(read.eType))
    return failed(message);
  // These pops are checked together by the one error() test below, before the block is copied.
  message.popCString(read.cSessionId);
  message.popCString(read.cAuthorUid);
  message.popCString(read.cPageId);
  read.uAction = message.popUnsigned();
  if (message.error() != 0 || !popBlock(message, read.data))
    return failed(message);
  event = std::move(read);
  return 0;
}

int WBS_readSyncRequest(LUM_CMessage &message, LUM_CString &sessionId) {
  LUM_CString read;
  if (message.popCString(read) != 0)
    return failed(message);
  sessionId = read;
  return 0;
}

int WBS_readSyncData(LUM_CMessage &message, WBS_TSyncData &sync) {
  WBS_TSyncData read;
  message.popCString(read.cSessionId);
  message.popCString(read.cPageId);
  message.popCString(read.cAuthorUid);
  // An item takes at least 1 + 5 + 6 = 12 bytes, so with 30 bytes left a count of 2 passes and 3
  // is refused; this also bounds the reserve.
  int count = message.popInt();
  // A count the bytes left cannot hold is refused before anything is made for it.
  if (message.error() != 0 || count < 0 || static_cast<unsigned int>(count) > message.size() / MIN_ITEM_BYTES)
    return failed(message);
  read.items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    WBS_TSyncItem item;
    if (!popBareByte(message, item.eType) || !knownEventType(item.eType))
      return failed(message);
    item.uAction = message.popUnsigned();
    if (message.error() != 0 || !popBlock(message, item.data))
      return failed(message);
    read.items.push_back(std::move(item));
  }
  sync = std::move(read);
  return 0;
}
