// One file on disk: binary values, 8-bit text lines and raw blocks, with positioning.
// Values are stored in their little-endian form without tags; int, long and their
// unsigned forms always take 4 bytes, so files are the same on every build.
#pragma once

#include "LUM_CObject.h"
#include "LUM_CString.h"

class LUM_CFile : public LUM_CObject {
public:
  LUM_CFile();
  // A copy shares nothing: it starts closed with the same name (an open descriptor is
  // never shared between two objects, so neither can close it under the other).
  LUM_CFile(const LUM_CFile &other);
  LUM_CFile &operator=(const LUM_CFile &other);
  virtual ~LUM_CFile();

  virtual int close();
  virtual bool eof();
  virtual int flush();
  virtual const LUM_CString &getName() const;
  virtual unsigned long getSize();
  virtual long getPosition();
  virtual bool isOpen() const;
  virtual int moveRelative(long distance);
  virtual int moveToBegin();
  virtual int moveToEnd();
  virtual int openCreateNew(const LUM_CString &path);
  virtual int openReadOnly(const LUM_CString &path);
  virtual int openReadWrite(const LUM_CString &path, bool append);
  virtual int openTemp();
  virtual int read(void *buffer, unsigned int count, unsigned int *countRead);
  virtual int readBool(bool &value);
  virtual int readByte(unsigned char &value);
  virtual int readChar(char &value);
  virtual int readInt(int &value);
  virtual int readLong(long &value);
  virtual int readUnsigned(unsigned int &value);
  virtual int readULong(unsigned long &value);
  virtual int readDouble(double &value);
  virtual int readCString(LUM_CString &text, char endChar);
  virtual int readLine(LUM_CString &line);
  virtual int setPosition(long position);
  virtual int write(const void *data, long count);
  // Writes the blocks one after another as write does each, in as few system calls as it
  // takes (one for many blocks): 0, or 165 as write fails.
  int writeBlocks(const unsigned char *const *blocks, const unsigned int *lengths, int count);
  virtual int writeBool(bool value);
  virtual int writeByte(unsigned char value);
  virtual int writeChar(char value);
  virtual int writeDouble(double value);
  virtual int writeInt(int value);
  virtual int writeLong(long value);
  virtual int writeUnsigned(unsigned int value);
  virtual int writeULong(unsigned long value);
  virtual int writeLine(const TCHAR *text);
  virtual int writeNewLine();
  virtual int writeText(const TCHAR *text);

  // Truncates or extends the file at the current position; non-zero on success.
  int SetEndFile();
  int readToEndChar(char *buffer, unsigned int size, char endChar, unsigned int &count, bool &more);
  // Creates an empty file folder/prefixNNNN.extension that did not exist before and
  // returns its path; 172 when every name is taken.
  static int getUniqueFileName(const LUM_CString &folder, const LUM_CString &prefix,
                               const LUM_CString &extension, LUM_CString &path);

  LUM_CFile &operator>>(bool &value);
  LUM_CFile &operator>>(unsigned char &value);
  LUM_CFile &operator>>(char &value);
  LUM_CFile &operator>>(int &value);
  LUM_CFile &operator>>(long &value);
  LUM_CFile &operator>>(unsigned int &value);
  LUM_CFile &operator>>(unsigned long &value);
  LUM_CFile &operator>>(double &value);
  LUM_CFile &operator>>(LUM_CString &line);
  LUM_CFile &operator<<(bool value);
  LUM_CFile &operator<<(unsigned char value);
  LUM_CFile &operator<<(char value);
  LUM_CFile &operator<<(int value);
  LUM_CFile &operator<<(long value);
  LUM_CFile &operator<<(unsigned int value);
  LUM_CFile &operator<<(unsigned long value);
  LUM_CFile &operator<<(double value);
  LUM_CFile &operator<<(const LUM_CString &text);
  LUM_CFile &operator<<(const TCHAR *text);

private:
  // Platform part. Each answers 0 or the system's error number and reports nothing,
  // so that the calling operation reports the failure once, in its own words.
  int openHandle(int flags);
  int readRaw(void *buffer, unsigned int count, unsigned int &countRead);
  int writeRaw(const void *data, unsigned long count);
  int writeGatheredRaw(const unsigned char *const *blocks, const unsigned int *lengths, int count);
  int seekRaw(long long distance, int whence, long long &position);
  int reportNotOpen(int line, const TCHAR *method) const;

  LUM_CString m_name;
  int m_hFile; // -1 while no file is open
};
