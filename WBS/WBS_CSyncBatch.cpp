/*
 * Collects the items of a batch in m_cBody and, on closing, puts behind them the trailer that a
 * reader pops first. The trailer is measured once at construction, so that fits can count it long
 * before it is written. add does no size check of its own, so fits has to be asked before it.
 */
#include "WBS_CSyncBatch.h"

#include <cstring>

namespace {
// An item: its block (bytes, count, tag), its number and its type.
const unsigned long long ITEM_OVERHEAD = 6 + 5 + 1;

void pushTrailer(LUM_CMessage &message, int count, const LUM_CString &author, const LUM_CString &page,
                 const LUM_CString &session) {
  message.pushInt(count);
  message.pushCString(author);
  message.pushCString(page);
  message.pushCString(session);
  message.pushByte(static_cast<unsigned char>(WBS_EMsgType_SYNC_DATA));
  message.pushInt(WBS_PROTOCOL);
}
} // namespace

WBS_CSyncBatch::WBS_CSyncBatch(const LUM_CString &sessionId, const LUM_CString &pageId, const LUM_CString &authorUid)
    : m_cSessionId(sessionId), m_cPageId(pageId), m_cAuthorUid(authorUid) {
  LUM_CMessage trailer;
  pushTrailer(trailer, 0, m_cAuthorUid, m_cPageId, m_cSessionId);
  m_uTrailerBytes = trailer.size();
}

bool WBS_CSyncBatch::fits(unsigned int dataBytes) const {
  // ITEM_OVERHEAD makes the sum 64 bits wide, so a huge dataBytes cannot wrap round to a small
  // total.
  return m_cBody.size() + ITEM_OVERHEAD + dataBytes + m_uTrailerBytes <= WBS_MAX_MESSAGE_BYTES;
}

void WBS_CSyncBatch::add(unsigned char eType, unsigned int action, const unsigned char *data, unsigned int dataBytes) {
  // Block, number, type: the reverse of the order in which the reader pops an item.
  unsigned char *block = m_cBody.pushDirty(dataBytes);
  if (dataBytes != 0)
    std::memcpy(block, data, dataBytes);
  m_cBody.pushUnsigned(action);
  m_cBody.pushByte(eType);
  ++m_iCount;
}

LUM_CMessage WBS_CSyncBatch::close() {
  LUM_CMessage message;
  message.takeBody(m_cBody);
  pushTrailer(message, m_iCount, m_cAuthorUid, m_cPageId, m_cSessionId);
  m_cBody.clear();
  m_iCount = 0;
  return message;
}
