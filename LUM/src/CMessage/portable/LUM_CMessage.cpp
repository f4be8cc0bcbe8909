/*
 * Keeps a message as a stack of typed values in one byte array and carries it over a byte stream.
 * A typed push appends the value's bytes and then a tag, and a pop works back from the end, so
 * values come out in the reverse order of pushing. A wrong tag or a length that does not fit is
 * reported and kept in m_iError. For sending, serializeToSend describes the body in a four-byte
 * header; on the other side serializeStart and then serializedReceive rebuild the body from pieces
 * of any size.
 */
#include "LUM_CMessage.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "LUM_CError.h"

namespace {

const TCHAR *const kFile = _T("LUM/src/CMessage/portable/LUM_CMessage");
const TCHAR *const kClass = _T("LUM_CMessage");

const unsigned char kHeaderStart = 0x1B;
const unsigned char kHeaderVersion = 0x01;
// The receive state before serializeStart: no body length can be this large.
const uint32_t kNotStarted = 0xFFFFFFFFu;

// Tags are part of the wire format, so both ends must agree on them. They stand behind the value,
// where a pop meets them first.
const unsigned char kTagChar = 'c';
const unsigned char kTagWChar = 'w';
const unsigned char kTagInt = 'i';
const unsigned char kTagFloat = 'f';
const unsigned char kTagLong = 'l';
const unsigned char kTagUnsigned = 'u';
const unsigned char kTagULong = 'v';
const unsigned char kTagDirty = 'd';
const unsigned char kTagString = 's';

#ifdef UNICODE
// Bytes per character, sent with each string so that a receiver built with the other width can
// convert it.
const unsigned char kOwnWidth = 2;
#else
const unsigned char kOwnWidth = 1;
#endif

void putLE32(unsigned char *out, uint32_t value) {
  // Bytes are split off by shifting, so the result does not depend on the machine's byte order:
  // 0x01020304 becomes 04 03 02 01.
  out[0] = (unsigned char)(value & 0xFF);
  out[1] = (unsigned char)((value >> 8) & 0xFF);
  out[2] = (unsigned char)((value >> 16) & 0xFF);
  out[3] = (unsigned char)((value >> 24) & 0xFF);
}

uint32_t getLE32(const unsigned char *in) {
  return (uint32_t)in[0] | ((uint32_t)in[1] << 8) | ((uint32_t)in[2] << 16) | ((uint32_t)in[3] << 24);
}

// One character as a text, for the type-check reports.
LUM_CString charText(unsigned char ch) {
  TCHAR text[2] = {(TCHAR)ch, 0};
  return LUM_CString(text);
}

} // namespace

LUM_CMessage::LUM_CMessage() { resetReceiveState(); }

LUM_CMessage::LUM_CMessage(unsigned int reserveBytes) : LUM_CArrayTpl<unsigned char>(reserveBytes) {
  resetReceiveState();
}

// Only the body is taken over; a packet half received by the other message does not continue here.
LUM_CMessage::LUM_CMessage(const LUM_CMessage &other) : LUM_CArrayTpl<unsigned char>(other) { resetReceiveState(); }

LUM_CMessage::LUM_CMessage(const LUM_CMessage *other) {
  resetReceiveState();
  if (other)
    append(other->getData(), other->getLength());
}

// Copies the body only: the error code and the receive state stay the target's own.
LUM_CMessage &LUM_CMessage::operator=(const LUM_CMessage &other) {
  LUM_CArrayTpl<unsigned char>::operator=(other);
  return *this;
}

LUM_CMessage::~LUM_CMessage() = default;

void LUM_CMessage::takeBody(LUM_CMessage &other) {
  // Without this test, the clear below would destroy the body it is meant to take.
  if (&other == this)
    return;
  // The base class's clear is named on purpose: this class's own clear would also reset the
  // receive state.
  LUM_CArrayTpl<unsigned char>::clear();
  swapStorage(other);
}

void LUM_CMessage::clear() {
  LUM_CArrayTpl<unsigned char>::clear();
  // After this, serializeStart must be called again before anything can be received. m_iError is
  // not touched.
  resetReceiveState();
}

void LUM_CMessage::resetReceiveState() {
  m_uReceiveRemaining = kNotStarted;
  std::memset(m_aucHeader, 0, sizeof(m_aucHeader));
  m_uHeaderBytes = 0;
}

// Gives 0 for an empty message, which looks the same as a stored 0, so popTypeCheck tests the size
// first.
unsigned char LUM_CMessage::peek() const { return size() ? getData()[size() - 1] : 0; }

void LUM_CMessage::drop() { dropN(1); }

void LUM_CMessage::dropN(unsigned int count) {
  // A count larger than the body removes nothing at all, rather than emptying it.
  if (count != 0 && count <= size())
    setLength(size() - count);
}

void LUM_CMessage::push(const void *bytes, unsigned int count) { append((const unsigned char *)bytes, count); }

int LUM_CMessage::pop(void *bytes, unsigned int count) {
  // Refuses with 100 and leaves the body as it was. Otherwise the last count bytes are copied out
  // in the order in which they were pushed.
  if (count == 0 || count > size())
    return 100;
  std::memcpy(bytes, getData() + size() - count, count);
  setLength(size() - count);
  return 0;
}

void LUM_CMessage::pushByte(unsigned char value) { append(&value, 1); }

void LUM_CMessage::pushChar(char value) {
  unsigned char item[2] = {(unsigned char)value, kTagChar};
  append(item, 2);
}

void LUM_CMessage::pushWChar(WCHAR value) {
  // Low byte first, then the tag: 0x20AC is stored as AC 20 'w'.
  unsigned char item[3] = {(unsigned char)(value & 0xFF), (unsigned char)((value >> 8) & 0xFF), kTagWChar};
  append(item, 3);
}

namespace {
void pushTagged32(LUM_CMessage &msg, uint32_t value, unsigned char tag) {
  unsigned char item[5];
  // The int 5 becomes 05 00 00 00 'i', five bytes in all.
  putLE32(item, value);
  item[4] = tag;
  msg.push(item, 5);
}
} // namespace

void LUM_CMessage::pushInt(int value) { pushTagged32(*this, (uint32_t)value, kTagInt); }

void LUM_CMessage::pushFloat(float value) {
  uint32_t bits;
  static_assert(sizeof(bits) == sizeof(value), "a float travels as 4 bytes");
  // Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000 and travels as 00
  // 00 80 3F 'f'.
  std::memcpy(&bits, &value, sizeof(bits));
  pushTagged32(*this, bits, kTagFloat);
}

// A long travels as 4 bytes: the low 32 bits of the value.
void LUM_CMessage::pushLong(long value) { pushTagged32(*this, (uint32_t)value, kTagLong); }

void LUM_CMessage::pushUnsigned(unsigned int value) { pushTagged32(*this, value, kTagUnsigned); }

void LUM_CMessage::pushULong(unsigned long value) { pushTagged32(*this, (uint32_t)value, kTagULong); }

// The body gets the characters, their count as a tagged unsigned, the width byte and the string
// tag. In the narrow build "Hi" takes 9 bytes: 48 69, 02 00 00 00 'u', 01 's'. popCString reads
// these from the back, so the two must change together.
void LUM_CMessage::pushCString(const LUM_CString &text) {
  const TCHAR *chars = text;
  unsigned int count = (unsigned int)text.strlen();
#ifdef UNICODE
  unsigned char *place = appendRoom(count * 2);
  for (unsigned int i = 0; i < count; ++i) {
    place[2 * i] = (unsigned char)(chars[i] & 0xFF);
    place[2 * i + 1] = (unsigned char)((chars[i] >> 8) & 0xFF);
  }
#else
  append((const unsigned char *)chars, count);
#endif
  pushUnsigned(count);
  pushByte(kOwnWidth);
  pushByte(kTagString);
}

unsigned char *LUM_CMessage::pushDirty(unsigned int count) {
  unsigned char *block = appendRoom(count);
  // Kept as an offset, which stays right when the storage moves. The caller fills the block
  // through the returned pointer, and has to do so before another push can move it again.
  size_t offset = block - getData();
  pushUnsigned(count);
  pushByte(kTagDirty);
  // The pushes above may have moved the storage.
  return getData() + offset;
}

bool LUM_CMessage::popTypeCheck(unsigned char tag) {
  if (size() == 0) {
    m_iError = 240;
    LUM_CError::m_pcErrorHandlerGlb->reportError(
        kFile, 478, kClass, _T("popTypeCheck"), 240, 0,
        LUM_CString(_T("Expecting typeid ")) + charText(tag) + _T(", but the message is empty"), 0);
    return false;
  }
  unsigned char found = peek();
  // The tag is removed only if it matches; after a mismatch the body is unchanged.
  if (found == tag) {
    drop();
    return true;
  }
  m_iError = 244;
  LUM_CError::m_pcErrorHandlerGlb->reportError(
      kFile, 484, kClass, _T("popTypeCheck"), 244, 0,
      LUM_CString(_T("Expecting type-id")) + charText(tag) + _T(", but got type-id ") + charText(found), 0);
  return false;
}

// A body that names more bytes than it holds (or a width no sender writes) is refused
// before anything is read, so a peer's message can never make a pop read past the body.
void LUM_CMessage::setMalformed(int line, const TCHAR *method, const LUM_CString &text) {
  m_iError = 244;
  LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, 244, 0, text, 0);
}

bool LUM_CMessage::popValue(unsigned char tag, unsigned char *bytes, unsigned int count) {
  if (!popTypeCheck(tag))
    return false;
  // By now the tag is gone. If too few bytes follow it, they stay in the body and the error is
  // set.
  if (pop(bytes, count) == 0)
    return true;
  setMalformed(__LINE__, _T("popValue"), LUM_CString(_T("Message too short for type-id ")) + charText(tag));
  return false;
}

unsigned char LUM_CMessage::popByte() {
  unsigned char value = 0;
  // A raw byte has no tag to check, so an empty message gives 0 here and sets no error.
  pop(&value, 1);
  return value;
}

char LUM_CMessage::popChar() {
  unsigned char value = 0;
  return popValue(kTagChar, &value, 1) ? (char)value : 0;
}

WCHAR LUM_CMessage::popWChar() {
  unsigned char bytes[2];
  if (!popValue(kTagWChar, bytes, 2))
    return 0;
  return (WCHAR)(bytes[0] | (bytes[1] << 8));
}

int LUM_CMessage::popInt() {
  unsigned char bytes[4];
  return popValue(kTagInt, bytes, 4) ? (int)getLE32(bytes) : 0;
}

float LUM_CMessage::popFloat() {
  unsigned char bytes[4];
  if (!popValue(kTagFloat, bytes, 4))
    return 0.0f;
  uint32_t bits = getLE32(bytes);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// The 4 wire bytes of a long are a signed 32-bit number.
long LUM_CMessage::popLong() {
  unsigned char bytes[4];
  // The step through int32_t keeps the sign where long has 64 bits: FF FF FF FF gives -1, not
  // 4294967295.
  return popValue(kTagLong, bytes, 4) ? (long)(int32_t)getLE32(bytes) : 0;
}

unsigned int LUM_CMessage::popUnsigned() {
  unsigned char bytes[4];
  return popValue(kTagUnsigned, bytes, 4) ? getLE32(bytes) : 0;
}

unsigned long LUM_CMessage::popULong() {
  unsigned char bytes[4];
  return popValue(kTagULong, bytes, 4) ? (unsigned long)getLE32(bytes) : 0;
}

unsigned char *LUM_CMessage::popDirty(unsigned int &count) {
  count = 0;
  if (!popTypeCheck(kTagDirty))
    return nullptr;
  count = popUnsigned();
  // An error left by an earlier pop stops this one too. An empty block also returns nullptr, so
  // m_iError is what tells the two cases apart.
  if (m_iError != 0 || count == 0)
    return nullptr;
  if (count > size()) {
    setMalformed(__LINE__, _T("popDirty"),
                 LUM_CString(_T("Raw block of ")) + count + _T(" bytes, but the message holds ") + size());
    return nullptr;
  }
  setLength(size() - count);
  // The bytes stay in the storage behind the new end until the next push.
  return getData() + size();
}

int LUM_CMessage::popCString(LUM_CString &text) {
  // Cleared first, so a failed pop leaves an empty text and not the caller's old one.
  text.clear();
  if (!popTypeCheck(kTagString))
    return m_iError;
  unsigned int width = popByte();
  unsigned int count = popUnsigned();
  if (m_iError != 0)
    return m_iError;
  if (width != 1 && width != 2) {
    setMalformed(__LINE__, _T("popCString"), LUM_CString(_T("Unknown character width ")) + width);
    return m_iError;
  }
  // Multiplied in 64 bits: a count of 0x80000000 with width 2 would wrap to 0 in 32 bits and pass
  // the size check.
  uint64_t byteCount = (uint64_t)count * width;
  if (byteCount > size()) {
    setMalformed(__LINE__, _T("popCString"),
                 LUM_CString(_T("String of ")) + count + _T(" characters, but the message holds ") + size() +
                     _T(" bytes"));
    return m_iError;
  }
  // After the cut, the new end is where the first character lies. The bytes are still in the
  // storage, but nothing may be pushed before assignText has read them.
  setLength(size() - (uint32_t)byteCount);
  assignText(text, getData() + size(), count, width);
  return 0;
}

// Converts count characters of the given wire width into the build's own text. The
// narrow build's code page is UTF-8, so a UTF-16 character may take up to 3 bytes.
void LUM_CMessage::assignText(LUM_CString &text, const unsigned char *chars, unsigned int count, unsigned int width) {
  if (count == 0)
    return;
  if (width == 2) {
    std::u16string wide(count, u'\0');
    for (unsigned int i = 0; i < count; ++i)
      wide[i] = (char16_t)(chars[2 * i] | (chars[2 * i + 1] << 8));
    // The text ends at the first null character, even if the count goes further: 'a', 0, 'b' gives
    // "a".
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
#ifdef UNICODE
    text = wide.c_str();
#else
    if (wide.empty())
      return;
    // The first call only measures and the second one converts. Since the length is passed in,
    // needed does not include a closing null.
    int needed = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)wide.c_str(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
      return;
    std::string narrow((size_t)needed, '\0');
    WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)wide.c_str(), (int)wide.size(), narrow.data(), needed, nullptr, nullptr);
    text = narrow.c_str();
#endif
    return;
  }
  std::string narrow((const char *)chars, count);
  // Cut at the first null here as well, so both widths treat embedded nulls alike.
  narrow.resize(std::strlen(narrow.c_str()));
#ifdef UNICODE
  if (narrow.empty())
    return;
  int needed = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), (int)narrow.size(), nullptr, 0);
  if (needed <= 0)
    return;
  std::u16string wide((size_t)needed, u'\0');
  MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), (int)narrow.size(), (LPWSTR)wide.data(), needed);
  text = wide.c_str();
#else
  text = narrow.c_str();
#endif
}

int LUM_CMessage::dirtyResize(unsigned int count) {
  if (!popTypeCheck(kTagDirty))
    return m_iError;
  // The count and tags behind the block are taken off first, so the block itself is at the end of
  // the body and can be resized there.
  unsigned int oldCount = popUnsigned();
  if (m_iError != 0)
    return m_iError;
  if (oldCount > size()) {
    setMalformed(__LINE__, _T("dirtyResize"),
                 LUM_CString(_T("Raw block of ")) + oldCount + _T(" bytes, but the message holds ") + size());
    return m_iError;
  }
  // Growing appends behind the block and shrinking cuts its end: its first bytes stay.
  if (count > oldCount)
    appendRoom(count - oldCount);
  else
    setLength(size() - oldCount + count);
  pushUnsigned(count);
  pushByte(kTagDirty);
  return m_iError;
}

LUM_CString *LUM_CMessage::toPrintableStr(LUM_CString &text) const {
  text.clear();
  for (unsigned int i = 0; i < size(); ++i) {
    unsigned char byte = getData()[i];
    // Printable ASCII is kept as it is and other bytes are shown in hex without padding: 'A'
    // followed by 0x0A gives "A[0xa]".
    if (byte >= 0x20 && byte < 0x7F) {
      text += charText(byte);
      continue;
    }
    char hex[16];
    std::snprintf(hex, sizeof(hex), "[0x%x]", byte);
    text += LUM_CString(hex);
  }
  return &text;
}

unsigned char *LUM_CMessage::serializeToSend(LUM_TMessageHeader &header, unsigned int &length) {
  length = size();
  header.m_ucStart = kHeaderStart;
  header.m_ucVersion = kHeaderVersion;
  // The high byte goes first here, unlike in the values of the body: a length of 300 gives 1 and
  // 44. Two bytes can express at most 65535.
  header.m_ucLengthHigh = (unsigned char)((length >> 8) & 0xFF);
  header.m_ucLengthLow = (unsigned char)(length & 0xFF);
  return data();
}

// Needed before each packet, since after a complete one the header still counts as read. The body
// is not emptied here; clear does that, but it must come first because it also undoes this call.
int LUM_CMessage::serializeStart() {
  m_uReceiveRemaining = 0;
  m_uHeaderBytes = 0;
  return 0;
}

int LUM_CMessage::serializedReceive(const unsigned char *bytes, unsigned int count, unsigned int &consumed,
                                    bool &complete) {
  consumed = 0;
  complete = false;
  if (m_uReceiveRemaining == kNotStarted) {
    LUM_CError::info(_T("Start wasn't called"));
    return 245;
  }
  while (m_uHeaderBytes < 4 && consumed < count) {
    // Bytes in front of a start byte are consumed and dropped, so the receiver can find its place
    // again in the stream.
    if (m_uHeaderBytes == 0 && bytes[consumed] != kHeaderStart) {
      ++consumed;
      continue;
    }
    // Header bytes are kept in the object, so a header may be spread over several calls.
    m_aucHeader[m_uHeaderBytes++] = bytes[consumed++];
    if (m_uHeaderBytes < 4)
      continue;
    m_uReceiveRemaining = (uint32_t)m_aucHeader[2] * 256 + m_aucHeader[3];
    if (m_aucHeader[1] != kHeaderVersion) {
      LUM_CError::m_pcErrorHandlerGlb->reportInfo(kFile, 564, kClass, _T(""), _T("Packet error"));
      // Starts looking for a new header and returns with only the bytes up to here consumed. The
      // caller passes in the rest again.
      serializeStart();
      return 0;
    }
  }
  if (m_uHeaderBytes < 4)
    return 0;
  unsigned int left = count - consumed;
  // An empty body is complete as soon as its header is.
  if (m_uReceiveRemaining <= left) {
    // Takes only what belongs to this body. With 3 bytes missing and 5 left, 2 stay unconsumed for
    // the next packet.
    append(bytes + consumed, m_uReceiveRemaining);
    consumed += m_uReceiveRemaining;
    m_uReceiveRemaining = 0;
    complete = true;
    return 0;
  }
  append(bytes + consumed, left);
  consumed += left;
  // With 10 bytes missing and 4 left, all 4 are taken and the next call goes on with 6.
  m_uReceiveRemaining -= left;
  return 0;
}
