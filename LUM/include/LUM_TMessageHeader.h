// The 4-byte header that frames one LUM_CMessage body on a byte stream.
#pragma once

struct LUM_TMessageHeader {
  unsigned char m_ucStart;      // always 0x1B
  unsigned char m_ucVersion;    // 0x01
  unsigned char m_ucLengthHigh; // body length modulo 65536, high byte
  unsigned char m_ucLengthLow;  // body length, low byte
};

static_assert(sizeof(LUM_TMessageHeader) == 4, "the header travels as 4 bytes");
