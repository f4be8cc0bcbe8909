// Pops of a peer's message that remember whether any of them failed, so a handler reads a
// whole message first and acts only on one that was read cleanly.
#pragma once

#include "LUM_CMessage.h"
#include "NEB_CBuffer.h"

class MMS_CPeerReader {
public:
  explicit MMS_CPeerReader(LUM_CMessage &message) : m_message(message) {}
  bool ok() const { return m_bOk && m_message.error() == 0; }
  void fail() { m_bOk = false; }

  int popInt();
  unsigned int popUnsigned();
  unsigned long popULong();
  // A bare byte (no type tag).
  unsigned char popByte();
  // A raw block; an empty block leaves the buffer empty.
  void popBlock(NEB_CBuffer &block);
  // count raw bytes from the end of the message (no type tag).
  bool popRaw(NEB_CBuffer &bytes, unsigned int count);

private:
  void check();

  LUM_CMessage &m_message;
  bool m_bOk = true;
};
