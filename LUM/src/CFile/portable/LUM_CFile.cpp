// The platform-independent half of LUM_CFile: typed values, text lines, stream operators.
#include "LUM_CFile.h"

#include <bit>
#include <cstring>
#include <string>

#include "LUM_CError.h"

// The typed reads and writes copy a value's bytes as they lie in memory: writeInt(258) puts 02 01
// 00 00 into the file. A big-endian build would read such files wrongly, so it is refused.
static_assert(std::endian::native == std::endian::little, "values are stored in their in-memory form");

namespace {

const TCHAR *const kFile = _T("LUM/src/CFile/portable/LUM_CFile");
const TCHAR *const kClass = _T("LUM_CFile");
const unsigned kFileTraceMask = 0x10;

// Hands the code back so that callers can report and return in one statement. Without a handler
// the failure is still returned, just not reported.
int reportFileFailure(int line, const TCHAR *method, int code, int linkedCode, const TCHAR *text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, code, linkedCode, text, 0);
  return code;
}

// Asks for the mask first, which keeps the cost low when nobody traces files. The text is empty,
// so these steps can reach the log and the console but not the clients.
void traceStep(int direction, int line, const TCHAR *method) {
  if (LUM_CError::m_pcErrorHandlerGlb &&
      (LUM_CError::m_pcErrorHandlerGlb->getCumulativeTraceMask() & kFileTraceMask))
    LUM_CError::m_pcErrorHandlerGlb->trace(kFileTraceMask, direction, kFile, line, kClass, method, _T(""));
}

} // namespace

int LUM_CFile::readBool(bool &value) {
  // Starts at 0 because a read at the end of the file also returns 0 as its result; the value is
  // then false. Any non-zero byte counts as true.
  unsigned char byte = 0;
  int result = read(&byte, 1, nullptr);
  value = byte != 0;
  return result;
}

// Reads straight into the caller's variable, so at the end of the file the old value stays
// although the result is 0.
int LUM_CFile::readByte(unsigned char &value) { return read(&value, 1, nullptr); }

int LUM_CFile::readChar(char &value) { return read(&value, 1, nullptr); }

int LUM_CFile::readInt(int &value) {
  int32_t stored = 0;
  int result = read(&stored, 4, nullptr);
  value = stored;
  return result;
}

int LUM_CFile::readLong(long &value) {
  // The file holds 4 bytes even where long has 8; the sign is carried over on widening.
  int32_t stored = 0;
  int result = read(&stored, 4, nullptr);
  value = stored;
  return result;
}

int LUM_CFile::readUnsigned(unsigned int &value) {
  uint32_t stored = 0;
  int result = read(&stored, 4, nullptr);
  value = stored;
  return result;
}

int LUM_CFile::readULong(unsigned long &value) {
  uint32_t stored = 0;
  int result = read(&stored, 4, nullptr);
  value = stored;
  return result;
}

int LUM_CFile::readDouble(double &value) { return read(&value, 8, nullptr); }

int LUM_CFile::writeBool(bool value) {
  unsigned char byte = value ? 1 : 0;
  return write(&byte, 1);
}

int LUM_CFile::writeByte(unsigned char value) { return write(&value, 1); }

int LUM_CFile::writeChar(char value) { return write(&value, 1); }

int LUM_CFile::writeDouble(double value) { return write(&value, 8); }

int LUM_CFile::writeInt(int value) {
  int32_t stored = value;
  return write(&stored, 4);
}

int LUM_CFile::writeLong(long value) {
  // Only the low 32 bits are stored: 4294967297 is read back as 1.
  int32_t stored = static_cast<int32_t>(value);
  return write(&stored, 4);
}

int LUM_CFile::writeUnsigned(unsigned int value) {
  uint32_t stored = value;
  return write(&stored, 4);
}

int LUM_CFile::writeULong(unsigned long value) {
  uint32_t stored = static_cast<uint32_t>(value);
  return write(&stored, 4);
}

int LUM_CFile::writeText(const TCHAR *text) {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("writeText"));
  LUM_CString copy(text);
  // This object owns the converted bytes, so it must live until they are written. The terminating
  // zero is not written.
  auto bytes = copy.mb_str();
  const char *chars = bytes;
  if (writeRaw(chars, std::strlen(chars)) != 0)
    return reportFileFailure(__LINE__, _T("writeText"), 165, 0, _T("write failed."));
  return 0;
}

int LUM_CFile::writeNewLine() {
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("writeNewLine"));
  // The line end is CR LF on every platform; readLine depends on it.
  if (writeRaw("\r\n", 2) != 0)
    return reportFileFailure(__LINE__, _T("writeNewLine"), 165, 0, _T("write failed."));
  return 0;
}

int LUM_CFile::writeLine(const TCHAR *text) {
  int result = writeText(text);
  if (result != 0)
    return result;
  return writeNewLine();
}

bool LUM_CFile::eof() {
  if (!isOpen())
    return false;
  // Finds the end by trying to read, then steps back by as many bytes as it got. A closed file or
  // a failed read gives false, so a loop that runs until eof must watch its read results too.
  char probe[10];
  unsigned int got = 0;
  if (readRaw(probe, sizeof probe, got) != 0)
    return false;
  if (got == 0)
    return true;
  long long position = 0;
  seekRaw(-static_cast<long long>(got), SEEK_CUR, position);
  return false;
}

// Reads a whole block and then moves the file back to just after the end character. count leaves
// that character out, and the buffer gets no terminating zero. more means that the block was full
// without an end character, so the caller should go on.
int LUM_CFile::readToEndChar(char *buffer, unsigned int size, char endChar, unsigned int &count, bool &more) {
  traceStep(0, __LINE__, _T("readToEndChar"));
  count = 0;
  more = false;
  if (!isOpen())
    return reportNotOpen(__LINE__, _T("readToEndChar"));
  unsigned int got = 0;
  if (readRaw(buffer, size, got) != 0)
    return reportFileFailure(__LINE__, _T("readToEndChar"), 164, 0, _T("read file failed."));
  const void *match = std::memchr(buffer, static_cast<unsigned char>(endChar), got);
  if (match) {
    unsigned int at = static_cast<unsigned int>(static_cast<const char *>(match) - buffer);
    count = at;
    // Give back what was read past the end character, so the next read starts after it.
    long long position = 0;
    // With 40 bytes read and the match at 12, this moves by 12 - 40 + 1 = -27, from offset 40 to
    // 13.
    seekRaw(static_cast<long long>(at) - got + 1, SEEK_CUR, position);
  } else {
    count = got;
    // A file that ends exactly with the block still gives true; the next call then reads 0 bytes
    // and gives false.
    more = got == size;
  }
  traceStep(1, __LINE__, _T("readToEndChar"));
  return 0;
}

int LUM_CFile::readCString(LUM_CString &text, char endChar) {
  traceStep(0, __LINE__, _T("readCString"));
  text.clear();
  // The bytes are gathered first and converted once, so a multibyte character that
  // straddles two chunks is not torn apart.
  std::string bytes;
  bool more = true;
  int result = 0;
  while (more) {
    char chunk[100];
    unsigned int count = 0;
    // One byte less than the chunk holds, which leaves room for the zero set below.
    result = readToEndChar(chunk, 99, endChar, count, more);
    if (result != 0) {
      reportFileFailure(__LINE__, _T("readCString"), result, result, _T("readToEndChar failed"));
      // What was gathered before the failure is still converted and handed out with the error
      // code.
      break;
    }
    chunk[count] = 0;
    bytes += chunk; // a byte 0 ends the chunk's text
  }
  text = LUM_CString(bytes.c_str());
  traceStep(1, __LINE__, _T("readCString"));
  return result;
}

int LUM_CFile::readLine(LUM_CString &line) {
  int result = readCString(line, '\r');
  if (result == 0) {
    char lineFeed = 0;
    // Takes the LF that follows the CR: from "ab\r\ncd" the line is "ab" and the next read starts
    // at "c". A bare LF does not end a line. On the last line there may be nothing left to take,
    // so the result is ignored.
    readChar(lineFeed);
  }
  return result;
}

// The stream operators drop the result code, so a failure shows only in the error reports. Call
// the named methods where the outcome matters.
LUM_CFile &LUM_CFile::operator>>(bool &value) { readBool(value); return *this; }
LUM_CFile &LUM_CFile::operator>>(unsigned char &value) { readByte(value); return *this; }
LUM_CFile &LUM_CFile::operator>>(char &value) { readChar(value); return *this; }
LUM_CFile &LUM_CFile::operator>>(int &value) { readInt(value); return *this; }
LUM_CFile &LUM_CFile::operator>>(long &value) { readLong(value); return *this; }
LUM_CFile &LUM_CFile::operator>>(unsigned int &value) { readUnsigned(value); return *this; }
LUM_CFile &LUM_CFile::operator>>(unsigned long &value) { readULong(value); return *this; }
LUM_CFile &LUM_CFile::operator>>(double &value) { readDouble(value); return *this; }
// Reads up to a line end, while the text operators below write none; texts streamed out one after
// another come back as one line unless writeNewLine is called between them.
LUM_CFile &LUM_CFile::operator>>(LUM_CString &line) { readLine(line); return *this; }
LUM_CFile &LUM_CFile::operator<<(bool value) { writeBool(value); return *this; }
LUM_CFile &LUM_CFile::operator<<(unsigned char value) { writeByte(value); return *this; }
LUM_CFile &LUM_CFile::operator<<(char value) { writeChar(value); return *this; }
LUM_CFile &LUM_CFile::operator<<(int value) { writeInt(value); return *this; }
LUM_CFile &LUM_CFile::operator<<(long value) { writeLong(value); return *this; }
LUM_CFile &LUM_CFile::operator<<(unsigned int value) { writeUnsigned(value); return *this; }
LUM_CFile &LUM_CFile::operator<<(unsigned long value) { writeULong(value); return *this; }
LUM_CFile &LUM_CFile::operator<<(double value) { writeDouble(value); return *this; }
LUM_CFile &LUM_CFile::operator<<(const LUM_CString &text) { writeText(text); return *this; }
LUM_CFile &LUM_CFile::operator<<(const TCHAR *text) { writeText(text); return *this; }
