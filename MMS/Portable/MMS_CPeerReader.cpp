/*
 * Each typed pop looks at the message's error state afterwards, while the raw pops compare sizes
 * first; either way a failure clears m_bOk, which nothing here sets again, so one test at the end
 * covers a whole run of pops.
 */
#include "MMS_CPeerReader.h"

void MMS_CPeerReader::check() {
  if (m_message.error() != 0)
    m_bOk = false;
}

int MMS_CPeerReader::popInt() {
  int value = m_message.popInt();
  check();
  return value;
}

unsigned int MMS_CPeerReader::popUnsigned() {
  unsigned int value = m_message.popUnsigned();
  check();
  return value;
}

unsigned long MMS_CPeerReader::popULong() {
  unsigned long value = m_message.popULong();
  check();
  return value;
}

unsigned char MMS_CPeerReader::popByte() {
  if (m_message.size() == 0) {
    m_bOk = false;
    return 0;
  }
  return m_message.popByte();
}

void MMS_CPeerReader::popBlock(NEB_CBuffer &block) {
  unsigned int count = 0;
  unsigned char *bytes = m_message.popDirty(count);
  check();
  if (ok() && bytes != nullptr)
    block = NEB_CBuffer(bytes, count, true);
}

bool MMS_CPeerReader::popRaw(NEB_CBuffer &bytes, unsigned int count) {
  // Tested before the subtraction below, which would otherwise point before the data.
  if (count > m_message.size()) {
    m_bOk = false;
    return false;
  }
  if (count == 0) {
    bytes = NEB_CBuffer();
    return true;
  }
  // With 10 bytes and count 4, the block starts at offset 6.
  unsigned char *start = m_message.data() + m_message.size() - count;
  bytes = NEB_CBuffer(start, count, true);
  m_message.dropN(count);
  return true;
}
