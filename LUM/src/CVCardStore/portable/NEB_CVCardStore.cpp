#include "NEB_CVCardStore.h"

#include "LUM_CFile.h"

#include <cstdlib>
#include <string>

namespace {
// vCards are small; a larger file is refused rather than read into memory whole.
constexpr unsigned long kMaxFileSize = 16UL * 1024 * 1024;

bool isLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

std::string upper(std::string text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  return text;
}

// Whether a line's value is quoted-printable: one of the parameters before its first ":" is
// "ENCODING=QUOTED-PRINTABLE" or the bare "QUOTED-PRINTABLE", in any case. Only such a value
// has soft line breaks; any other value may end in "=" (base64 padding in a web address).
bool isQuotedPrintable(const std::string &line) {
  const std::string head = upper(line.substr(0, line.find(':')));
  if (head.size() == line.size())
    return false;
  for (size_t start = head.find(';'); start != std::string::npos;) {
    const size_t end = head.find(';', start + 1);
    const std::string parameter = head.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    if (parameter == "ENCODING=QUOTED-PRINTABLE" || parameter == "QUOTED-PRINTABLE")
      return true;
    start = end;
  }
  return false;
}
} // namespace

NEB_CVCardStore::NEB_CVCardStore() : m_pData(nullptr), m_position(0), m_size(0) {}

NEB_CVCardStore::~NEB_CVCardStore() { free(m_pData); }

int NEB_CVCardStore::loadFromFile(const LUM_CString &path) {
  // A second load replaces the first.
  free(m_pData);
  m_pData = nullptr;
  m_position = 0;
  m_size = 0;

  LUM_CFile file;
  int result = file.openReadOnly(path);
  if (result != 0)
    return result;
  unsigned long size = file.getSize();
  if (size > kMaxFileSize) {
    file.close();
    return NEB_CVCardStore_OUT_OF_MEMORY;
  }
  unsigned char *data = static_cast<unsigned char *>(malloc(size ? size : 1));
  if (!data) {
    file.close();
    return NEB_CVCardStore_OUT_OF_MEMORY;
  }
  unsigned int total = 0;
  while (total < size) {
    unsigned int got = 0;
    result = file.read(data + total, unsigned(size - total), &got);
    if (result != 0 || got == 0)
      break;
    total += got;
  }
  file.close();
  if (result != 0) {
    free(data);
    return result;
  }
  m_pData = data;
  m_size = total; // a file that shrank while it was read gives what was there
  return 0;
}

bool NEB_CVCardStore::getNextLine(LUM_CString &line) {
  line.clear();
  if (m_position >= m_size)
    return false;
  std::string bytes;
  for (;;) {
    // Zero bytes are dropped, so the file reads as it would without them: a line cut at one
    // could end in "=" once written back and swallow the lines after it, END:VCARD included.
    size_t before = bytes.size();
    for (; m_position < m_size && !isLineEnd(m_pData[m_position]); ++m_position)
      if (m_pData[m_position] != 0)
        bytes += char(m_pData[m_position]);
    if (m_position >= m_size)
      break;
    // A soft line break of a quoted-printable value: the next physical line continues this
    // one. A physical line of nothing but zero bytes is read as the blank line it would be
    // without them.
    bool blank = bytes.size() == before;
    if (blank || (bytes.back() == '=' && isQuotedPrintable(bytes))) {
      if (!blank)
        bytes.pop_back();
      while (m_position < m_size && isLineEnd(m_pData[m_position]))
        ++m_position;
      continue;
    }
    break;
  }
  while (m_position < m_size && isLineEnd(m_pData[m_position]))
    ++m_position;
  // The 8-bit text is UTF-8, the same form saveToFile writes, so a card read back in the
  // wide build equals the one written.
  line = LUM_CString(bytes.c_str());
  return !line.isEmpty() || m_position < m_size;
}

int NEB_CVCardStore::saveToFile(const LUM_CString &path, const LUM_CArray<LUM_CString> &lines) {
  LUM_CFile file;
  int result = file.openReadWrite(path, false);
  if (result != 0)
    return result;
  for (int i = 0; i < lines.getNumberOfElements(); ++i) {
    std::string bytes = static_cast<const char *>(lines[i].mb_str());
    bytes += "\r\n";
    result = file.write(bytes.data(), long(bytes.size()));
    if (result != 0) {
      file.close();
      return result;
    }
  }
  return file.close();
}
