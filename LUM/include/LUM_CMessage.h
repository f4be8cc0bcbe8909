// Typed last-in-first-out message. Every typed push appends the value and a one-byte
// type tag; every pop takes from the end and checks the tag first. The body is a wire
// format shared by the narrow and the wide build: values are little-endian, a long is
// 4 bytes, and a string carries its character width so either build reads the other's.
#pragma once

#include <windows.h>

#include "LUM_CArrayTpl.h"
#include "LUM_CString.h"
#include "LUM_TMessageHeader.h"

class LUM_CMessage : public LUM_CArrayTpl<unsigned char> {
public:
  LUM_CMessage();
  explicit LUM_CMessage(unsigned int reserveBytes);
  LUM_CMessage(const LUM_CMessage &other);
  explicit LUM_CMessage(const LUM_CMessage *other);
  LUM_CMessage &operator=(const LUM_CMessage &other);
  virtual ~LUM_CMessage();

  // Empties the body and the receive state; the error code stays.
  virtual void clear() override;
  // Takes other's body without copying it; other is left empty. The error code and the
  // receive state stay each message's own.
  void takeBody(LUM_CMessage &other);

  unsigned int size() const { return getLength(); }
  unsigned char *data() { return getData(); }
  const unsigned char *data() const { return getData(); }
  int error() const { return m_iError; }
  unsigned char peek() const;
  void drop();
  void dropN(unsigned int count);

  void push(const void *bytes, unsigned int count);
  int pop(void *bytes, unsigned int count);

  void pushByte(unsigned char value);
  void pushChar(char value);
  void pushWChar(WCHAR value);
  void pushInt(int value);
  void pushFloat(float value);
  void pushLong(long value);
  void pushUnsigned(unsigned int value);
  void pushULong(unsigned long value);
  void pushCString(const LUM_CString &text);
  unsigned char *pushDirty(unsigned int count);

  bool popTypeCheck(unsigned char tag);
  unsigned char popByte();
  char popChar();
  WCHAR popWChar();
  int popInt();
  float popFloat();
  long popLong();
  unsigned int popUnsigned();
  unsigned long popULong();
  unsigned char *popDirty(unsigned int &count);
  int popCString(LUM_CString &text);
  int dirtyResize(unsigned int count);

  LUM_CMessage &operator<<(unsigned char value) { pushByte(value); return *this; }
  LUM_CMessage &operator<<(char value) { pushChar(value); return *this; }
  LUM_CMessage &operator<<(unsigned short value) { pushWChar(value); return *this; }
  LUM_CMessage &operator<<(int value) { pushInt(value); return *this; }
  LUM_CMessage &operator<<(long value) { pushLong(value); return *this; }
  LUM_CMessage &operator<<(unsigned int value) { pushUnsigned(value); return *this; }
  LUM_CMessage &operator<<(unsigned long value) { pushULong(value); return *this; }
  LUM_CMessage &operator<<(float value) { pushFloat(value); return *this; }
  LUM_CMessage &operator<<(const LUM_CString &value) { pushCString(value); return *this; }
  LUM_CMessage &operator>>(unsigned char &value) { value = popByte(); return *this; }
  LUM_CMessage &operator>>(char &value) { value = popChar(); return *this; }
  LUM_CMessage &operator>>(int &value) { value = popInt(); return *this; }
  LUM_CMessage &operator>>(long &value) { value = popLong(); return *this; }
  LUM_CMessage &operator>>(unsigned int &value) { value = popUnsigned(); return *this; }
  LUM_CMessage &operator>>(unsigned long &value) { value = popULong(); return *this; }
  LUM_CMessage &operator>>(float &value) { value = popFloat(); return *this; }
  LUM_CMessage &operator>>(LUM_CString &value) { popCString(value); return *this; }

  LUM_CString *toPrintableStr(LUM_CString &text) const;

  // Header framing: a sender writes the header and then the body; a receiver calls
  // serializeStart before each body and feeds the stream to serializedReceive.
  unsigned char *serializeToSend(LUM_TMessageHeader &header, unsigned int &length);
  int serializeStart();
  int serializedReceive(const unsigned char *bytes, unsigned int count, unsigned int &consumed,
                        bool &complete);

private:
  bool popValue(unsigned char tag, unsigned char *bytes, unsigned int count);
  void setMalformed(int line, const TCHAR *method, const LUM_CString &text);
  void resetReceiveState();
  void assignText(LUM_CString &text, const unsigned char *chars, unsigned int count,
                  unsigned int width);

  int m_iError = 0;
  uint32_t m_uReceiveRemaining;
  unsigned char m_aucHeader[4];
  uint32_t m_uHeaderBytes;
};
