/*
 * Keeps a tree of named nodes with optional values and converts it to and from two document forms:
 * tab-indented "name=value" lines and XML. Loading funnels files, strings and buffers into one
 * routine that clears the old tree, detects the form and either parses lines recursively or hands
 * over to the XML parser. Saving walks the tree twice with the same writing code, first only
 * counting and checking, then writing to memory or a file. The data pointer, position, length and
 * depth are working state shared by the routines of one load or save, so a store can run only one
 * such operation at a time. Positions count characters, not bytes, and a character is two bytes
 * wide in Unicode mode.
 */
#include "NEB_CTextStore.h"

#include "LUM_CError.h"
#include "XMLParsingFunctions.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

const TCHAR *const kFile = _T("LUM/src/CTextStore/portable/NEB_CTextStore");
const TCHAR *const kClass = _T("NEB_CTextStore");
const unsigned int kUTF8 = 65001;
const unsigned int kTab = 0x09;
const unsigned int kCR = 0x0D;
const unsigned int kLF = 0x0A;

// The traced line is the one inside this helper, so the method name is what identifies the caller.
// The trace depends on the mask bit, but the code 5 is returned in either case.
int outOfMemory(const TCHAR *method) {
  if (LUM_CError::m_pcErrorHandlerGlb && (LUM_CError::m_pcErrorHandlerGlb->getCumulativeTraceMask() & 0x8))
    LUM_CError::m_pcErrorHandlerGlb->trace(0x8, 2, kFile, __LINE__, kClass, method, _T("out of memory"));
  return 5;
}

int reportStoreFailure(int line, const TCHAR *method, int code, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, code, 0, text, 0);
  return code;
}

// The UTF-8 form of a text; false when it cannot be converted.
bool toUTF8(const LUM_CString &text, std::string &utf8) {
  // The first call only asks for the size, the second fills the buffer. The final resize cuts at
  // the first zero byte, so a terminator counted in the size does not end up in the result.
  const int size = text.get8BitCharString(nullptr, 0, kUTF8);
  if (size <= 0)
    return false;
  utf8.assign(static_cast<size_t>(size), '\0');
  if (text.get8BitCharString(utf8.data(), size, kUTF8) <= 0)
    return false;
  utf8.resize(std::strlen(utf8.c_str()));
  return true;
}

bool isAsciiNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isAsciiNameChar(unsigned char c) {
  return isAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// An XML name, so that writing it cannot open or close anything else. ASCII characters are
// checked here; names with other characters are left to the parser we read with.
bool isXMLName(const std::string &name) {
  if (name.empty())
    return false;
  bool hasOther = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Bytes from 0x80 up belong to multi-byte UTF-8 sequences and cannot be judged one at a time.
    // They are only noted here, and the whole name goes to the parser after the loop.
    if (c >= 0x80)
      hasOther = true;
    else if (i == 0 ? !isAsciiNameStart(c) : !isAsciiNameChar(c))
      return false;
  }
  return !hasOther || XMLParsingFunctions::isAcceptedName(name.c_str());
}

// Characters XML 1.0 cannot carry at all, even escaped: controls other than TAB, CR and LF,
// and U+FFFE / U+FFFF.
bool hasNonXMLChar(const std::string &utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 && c != kTab && c != kCR && c != kLF)
      return true;
    // U+FFFE is EF BF BE in UTF-8 and U+FFFF is EF BF BF. Masking the last byte with 0xFE maps
    // both to 0xBE, so one comparison covers the two.
    if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE)
      return true;
  }
  return false;
}

bool containsLineEnd(const LUM_CString &text) {
  return text.strchr(_T('\r')) >= 0 || text.strchr(_T('\n')) >= 0;
}

} // namespace

NEB_CTextStore::NEB_CTextStore(bool unicode) : m_nUseUnicode(unicode), m_nCharWidth(unicode ? 2 : 1) {}

// The tree is duplicated and not shared, because each store deletes its own top node in
// clearTree().
NEB_CTextStore::NEB_CTextStore(const NEB_CTextStore &other)
    : m_nUseUnicode(other.m_nUseUnicode), m_nCharWidth(other.m_nCharWidth) {
  if (other.m_pTopNode)
    m_pTopNode = new NEB_CTextStoreNode(*other.m_pTopNode);
}

NEB_CTextStore &NEB_CTextStore::operator=(const NEB_CTextStore &other) {
  // Without this test, assigning a store to itself would delete the tree before copying it.
  if (this == &other)
    return *this;
  clearTree();
  m_nUseUnicode = other.m_nUseUnicode;
  m_nCharWidth = other.m_nCharWidth;
  if (other.m_pTopNode)
    m_pTopNode = new NEB_CTextStoreNode(*other.m_pTopNode);
  return *this;
}

NEB_CTextStore::~NEB_CTextStore() { clearTree(); }

// Also drops the error message and resets the read state, so each load starts with nothing left
// over from the one before. The data pointer is only forgotten, not freed: whoever set it owns the
// bytes.
void NEB_CTextStore::clearTree() {
  delete m_pTopNode;
  m_pTopNode = nullptr;
  delete m_pErrorMessage;
  m_pErrorMessage = nullptr;
  m_pData = nullptr;
  m_nPosition = 0;
  m_nLength = 0;
}

void NEB_CTextStore::setErrorMessage(const LUM_CString &message) {
  delete m_pErrorMessage;
  // If the allocation fails the pointer is null, which is the same state as having no message.
  m_pErrorMessage = new (std::nothrow) LUM_CString(message);
}

void NEB_CTextStore::setUseUnicode(bool unicode) {
  // Unicode mode and XML output exclude each other, since XML is written as UTF-8 in one-byte
  // units. To switch, turn the one off before turning the other on.
  if (unicode)
    LUM_ASSERT_AT(! this->m_bWriteXML, kFile, __LINE__, kClass, _T("setUseUnicode"));
  m_nUseUnicode = unicode;
  m_nCharWidth = unicode ? 2 : 1;
}

void NEB_CTextStore::setWriteXML(bool writeXML) {
  if (writeXML)
    LUM_ASSERT_AT(this->m_nUseUnicode == 0, kFile, __LINE__, kClass, _T("setWriteXML"));
  m_bWriteXML = writeXML;
}

void NEB_CTextStore::setStyleSheet(const LUM_CString &styleSheet) { m_strStyleSheet = styleSheet; }

// The store takes ownership: the node must come from new, and it is deleted by the next
// clearTree() or setTopNode().
void NEB_CTextStore::setTopNode(NEB_CTextStoreNode *node) {
  // Setting the same node again has to be a no-op, or the store would keep a pointer to the node
  // it has just deleted.
  if (node == m_pTopNode)
    return;
  delete m_pTopNode;
  m_pTopNode = node;
}

// The first path part must name the top node itself, and the rest is looked up below it. With '/'
// as separator, "//top/a" compares "top" here and passes "a" on, while "top/" returns the top
// node. Leading and repeated separators are skipped, and an empty path finds nothing.
NEB_CTextStoreNode *NEB_CTextStore::findNode(const LUM_CString &path, TCHAR separator) {
  const int length = path.strlen();
  int position = 0;
  while (position < length && path[position] == separator)
    ++position;
  const int start = position;
  while (position < length && path[position] != separator)
    ++position;
  if (!m_pTopNode || position == start)
    return nullptr;
  if (m_pTopNode->getName()->strcmp(LUM_CString(path.c_str() + start, position - start)) != 0)
    return nullptr;
  while (position < length && path[position] == separator)
    ++position;
  if (position == length)
    return m_pTopNode;
  return m_pTopNode->findChildNode(LUM_CString(path.c_str() + position), separator);
}

const LUM_CString *NEB_CTextStore::getNodeValue(const LUM_CString &path, TCHAR separator) {
  NEB_CTextStoreNode *node = findNode(path, separator);
  // Null has two meanings here: there is no such node, or the node has no value. Use findNode to
  // tell them apart.
  return node ? node->getValue() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading

int NEB_CTextStore::loadFromFile(const LUM_CString &path) {
  LUM_CFile file;
  int result = file.openReadOnly(path);
  if (result != 0)
    return result;
  const unsigned long size = file.getSize();
  if (size == 0xFFFFFFFFul) {
    file.close();
    return 170;
  }
  // Positions are counted in ints; a document beyond that is not one this system wrote.
  unsigned char *bytes = size <= 0x7FFFFFFFul ? static_cast<unsigned char *>(std::malloc(size ? size : 1)) : nullptr;
  if (!bytes) {
    file.close();
    return outOfMemory(_T("loadFromFile"));
  }
  unsigned int done = 0;
  while (result == 0 && done < size) {
    unsigned int got = 0;
    result = file.read(bytes + done, static_cast<unsigned int>(size - done), &got);
    // A read that delivers nothing ends the loop even if the reported size was not reached; what
    // has arrived so far is then loaded.
    if (got == 0)
      break;
    done += got;
  }
  file.close();
  if (result == 0)
    result = loadBytes(bytes, done);
  // Can be freed at once, because loadBytes drops its pointer to these bytes before it returns.
  std::free(bytes);
  return result;
}

int NEB_CTextStore::loadFromString(const LUM_CString &text) {
  // The string is turned back into little-endian byte pairs so that loadBytes can treat all
  // sources alike. It must itself begin with U+FEFF, which becomes the FF FE mark; saveToString
  // produces such a string.
  if (m_nUseUnicode) {
    const auto wide = text.wc_str();
    const WCHAR *units = reinterpret_cast<const WCHAR *>(static_cast<const void *>(wide));
    size_t count = 0;
    while (units[count])
      ++count;
    std::string bytes;
    bytes.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
      bytes.push_back(static_cast<char>(units[i] & 0xFF));
      bytes.push_back(static_cast<char>(units[i] >> 8));
    }
    return loadBytes(reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<unsigned int>(bytes.size()));
  }
  const auto narrow = text.mb_str();
  const char *bytes = narrow;
  return loadBytes(reinterpret_cast<const unsigned char *>(bytes), static_cast<unsigned int>(std::strlen(bytes)));
}

int NEB_CTextStore::loadFromBuffer(const NEB_CBuffer &buffer) {
  return loadBytes(buffer.getData(), buffer.getLength());
}

int NEB_CTextStore::loadBytes(const unsigned char *bytes, unsigned int byteCount) {
  clearTree();
  // Empty input is no error: it leaves a store without a top node.
  if (byteCount == 0 || !bytes)
    return 0;
  if (byteCount > 0x7FFFFFFFu)
    return outOfMemory(_T("loadFromBuffer"));
  // The const is cast away because the same member serves as the output pointer when saving.
  // Loading only reads through it.
  m_pData = const_cast<unsigned char *>(bytes);
  // From here on lengths are in characters. In Unicode mode an odd last byte is dropped by the
  // division: 7 bytes give 3 characters.
  m_nLength = static_cast<int>(byteCount / static_cast<unsigned int>(m_nCharWidth));
  m_nPosition = 0;

  int result = 0;
  if (m_nUseUnicode) {
    if (byteCount < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)
      result = reportStoreFailure(__LINE__, _T("loadFromBuffer"), ERR_BROKEN_TEXT, _T("missing FF FE mark"));
    // Steps over the mark, which is one character wide in Unicode mode.
    m_nPosition = 1;
  }

  if (result == 0) {
    // Blanks, tabs and line ends before the first node are skipped, so the top node is at depth 0
    // however it is indented.
    while (m_nPosition < m_nLength) {
      const unsigned int c = charAt(m_nPosition);
      if (c != ' ' && c != kTab && c != kCR && c != kLF)
        break;
      ++m_nPosition;
    }
    // A document starting with "<?" is taken as XML, and everything else as the line form.
    const bool isXML = m_nPosition + 1 < m_nLength && charAt(m_nPosition) == '<' && charAt(m_nPosition + 1) == '?';
    if (isXML && m_nUseUnicode)
      result = reportStoreFailure(__LINE__, _T("loadFromBuffer"), ERR_BROKEN_TEXT, _T("an XML document cannot be read as 16-bit text"));
    else if (isXML)
      result = XMLParsingFunctions::parse(*this, reinterpret_cast<const char *>(m_pData) + m_nPosition, m_nLength - m_nPosition);
    else
      result = readNode(nullptr, 0);
  }

  // The bytes belong to the caller and may vanish after this call, so no pointer to them is kept,
  // whether the load succeeded or not.
  m_pData = nullptr;
  m_nPosition = 0;
  m_nLength = 0;
  return result;
}

// The index counts characters and must be below m_nLength; there is no check here. In Unicode mode
// the low byte comes first, so the bytes 41 00 give 0x41.
unsigned int NEB_CTextStore::charAt(int index) const {
  if (m_nCharWidth == 2)
    return m_pData[2 * index] | (static_cast<unsigned int>(m_pData[2 * index + 1]) << 8);
  return m_pData[index];
}

int NEB_CTextStore::countTabs(int position) const {
  int tabs = 0;
  while (position + tabs < m_nLength && charAt(position + tabs) == kTab)
    ++tabs;
  return tabs;
}

// Takes the characters from start up to but not including end. The string is built from a
// zero-terminated copy, which loses nothing for fields from readNode because they end at a zero
// character.
LUM_CString NEB_CTextStore::makeString(int start, int end) const {
  if (m_nCharWidth == 2) {
    std::u16string units;
    for (int i = start; i < end; ++i)
      units.push_back(static_cast<char16_t>(charAt(i)));
    return LUM_CString(units.c_str());
  }
  const std::string bytes(reinterpret_cast<const char *>(m_pData) + start, static_cast<size_t>(end - start));
  return LUM_CString(bytes.c_str());
}

// Reads the node whose line starts at the current position, hangs it below parent (or makes it
// the top node) and reads its children. Names and values end at CR, and also at LF and at a zero
// character, neither of which belongs in a line of text: both then fail as a bad line end.
int NEB_CTextStore::readNode(NEB_CTextStoreNode *parent, int depth) {
  m_nPosition += countTabs(m_nPosition);
  // Tabs at the very end of the input with nothing after them make no node and are no error.
  if (m_nPosition >= m_nLength)
    return 0;

  auto endsField = [](unsigned int c) { return c == kCR || c == kLF || c == 0; };
  const int nameStart = m_nPosition;
  while (m_nPosition < m_nLength && charAt(m_nPosition) != '=' && !endsField(charAt(m_nPosition)))
    ++m_nPosition;
  if (m_nPosition == nameStart)
    return reportStoreFailure(__LINE__, _T("readNode"), ERR_BROKEN_TEXT, _T("empty name"));
  LUM_CString name = makeString(nameStart, m_nPosition);
  // There were characters, yet the string came out empty, so the conversion failed. The value
  // below gets the same test, but there an empty field is allowed.
  if (name.isEmpty())
    return reportStoreFailure(__LINE__, _T("readNode"), ERR_BROKEN_TEXT, _T("name cannot be converted"));

  NEB_CTextStoreNode *node = new (std::nothrow) NEB_CTextStoreNode(name);
  if (!node)
    return outOfMemory(_T("readNode"));
  // The node is linked in before its value and children are read, so after a failure the tree
  // holds what was read up to the bad line.
  if (parent)
    parent->addChild(node, true);
  else
    m_pTopNode = node;

  if (m_nPosition < m_nLength && charAt(m_nPosition) == '=') {
    const int valueStart = ++m_nPosition;
    while (m_nPosition < m_nLength && !endsField(charAt(m_nPosition)))
      ++m_nPosition;
    const LUM_CString value = makeString(valueStart, m_nPosition);
    if (value.isEmpty() && m_nPosition > valueStart)
      return reportStoreFailure(__LINE__, _T("readNode"), ERR_BROKEN_TEXT, _T("value cannot be converted"));
    // Reached only when there was a '=', so "name=" sets an empty value while a plain "name" sets
    // none.
    node->setValue(value);
  }

  // The last line may end without CR LF or with a lone CR. A single character of another kind left
  // over is an error.
  if (m_nLength - m_nPosition < 2) {
    if (m_nPosition < m_nLength && charAt(m_nPosition) != kCR)
      return reportStoreFailure(__LINE__, _T("readNode"), ERR_BROKEN_TEXT, _T("bad line end"));
    m_nPosition = m_nLength;
  } else if (charAt(m_nPosition) == kCR && charAt(m_nPosition + 1) == kLF) {
    m_nPosition += 2;
  } else {
    return reportStoreFailure(__LINE__, _T("readNode"), ERR_BROKEN_TEXT, _T("bad line end"));
  }

  while (m_nPosition < m_nLength) {
    const int tabs = countTabs(m_nPosition);
    // The line belongs to an ancestor, so return without consuming it and let the callers compare
    // it with their own depth. For the lines "a", TAB "b", TAB TAB "c", TAB "d", the call for "c"
    // sees one tab and returns, "b" returns too, and "a" at depth 0 reads "d" as its second child.
    if (tabs <= depth)
      return 0;
    if (tabs > depth + 1)
      return reportStoreFailure(__LINE__, _T("readNode"), ERR_BROKEN_TEXT, _T("line indented more than one level deeper"));
    // Bounds the recursion, so that deeply nested input cannot exhaust the stack. checkNodeForText
    // applies the same limit when saving.
    if (depth + 1 >= MAX_DEPTH)
      return reportStoreFailure(__LINE__, _T("readNode"), ERR_BROKEN_TEXT, _T("nodes nested too deeply"));
    const int result = readNode(node, depth + 1);
    if (result != 0)
      return result;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Saving: a counting pass checks the whole tree and sizes the output before a byte is written,
// so a tree that cannot be written leaves the buffer or file untouched.

int NEB_CTextStore::saveToFile(const LUM_CString &path) {
  m_eWriteMode = EWriteMode_Count;
  int result = writeDocument();
  if (result != 0)
    return result;
  // Opened only after the counting pass has succeeded, so an unwritable tree does not touch an
  // existing file.
  result = m_file.openReadWrite(path, false);
  if (result != 0)
    return result;
  m_eWriteMode = EWriteMode_File;
  result = writeDocument();
  const int closeResult = m_file.close();
  // The file is closed in either case, and a write error takes precedence over a close error. A
  // failed close is reported too.
  return result != 0 ? result : closeResult;
}

int NEB_CTextStore::saveToBuffer(NEB_CBuffer &buffer) {
  m_eWriteMode = EWriteMode_Count;
  int result = writeDocument();
  if (result != 0)
    return result;
  // Taken now because the second writeDocument() resets the position. It is a count of characters
  // and is multiplied by the width for the allocation.
  const int length = m_nPosition;
  // Happens only for a one-byte text store without a top node. In Unicode mode the mark alone
  // makes the length 1, and XML output has at least its declaration.
  if (length == 0) {
    buffer.setData(nullptr, 0, false);
    return 0;
  }
  unsigned char *bytes = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(length) * m_nCharWidth));
  if (!bytes)
    return outOfMemory(_T("saveToBuffer"));
  m_pData = bytes;
  m_eWriteMode = EWriteMode_Buffer;
  result = writeDocument();
  m_pData = nullptr;
  if (result != 0) {
    std::free(bytes);
    return result;
  }
  // After success the block is left to the buffer and is not freed here; on the failure path above
  // it is freed because the buffer never received it.
  buffer.setData(bytes, static_cast<unsigned int>(length * m_nCharWidth), false);
  return 0;
}

int NEB_CTextStore::saveToString(LUM_CString &text) {
  NEB_CBuffer buffer;
  int result = saveToBuffer(buffer);
  if (result != 0)
    return result;
  const unsigned char *bytes = static_cast<const unsigned char *>(buffer.getData());
  const unsigned int byteCount = buffer.getLength();
  if (m_nUseUnicode) {
    // The mark is kept as the first unit, so the text begins with U+FEFF and can go straight back
    // into loadFromString.
    std::u16string units;
    for (unsigned int i = 0; i + 1 < byteCount; i += 2)
      units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    text = LUM_CString(units.c_str());
  } else {
    const std::string narrow(reinterpret_cast<const char *>(bytes), byteCount);
    text = LUM_CString(narrow.c_str());
  }
  return 0;
}

int NEB_CTextStore::writeDocument() {
  // Both passes start from the same state, which is what makes the counted length match the
  // written one.
  m_nPosition = 0;
  m_nDepth = 0;
  int result = 0;
  if (m_nUseUnicode)
    result = writeBytes("\xFF\xFE", 2);
  if (result == 0 && m_bWriteXML) {
    // No encoding is named, and XML readers then assume UTF-8, which is what toUTF8 produces.
    result = writeAscii("<?xml version='1.0'?>\r\n");
    if (result == 0 && !m_strStyleSheet.isEmpty()) {
      std::string styleSheet;
      // The reference is written unescaped: a double quote would end the href value and "?>" would
      // end the instruction.
      if (!toUTF8(m_strStyleSheet, styleSheet) || styleSheet.find('"') != std::string::npos ||
          styleSheet.find("?>") != std::string::npos || hasNonXMLChar(styleSheet))
        return reportStoreFailure(__LINE__, _T("writeDocument"), ERR_XML_WRITE, _T("stylesheet cannot be written as XML"));
      result = writeAscii("<?xml-stylesheet type=\"text/xsl\" href=\"");
      if (result == 0)
        result = writeUTF8(m_strStyleSheet);
      if (result == 0)
        result = writeAscii("\"?>\r\n");
    }
  }
  if (result == 0 && m_pTopNode)
    result = m_bWriteXML ? writeXMLNode(m_pTopNode) : writeNode(m_pTopNode);
  return result;
}

int NEB_CTextStore::writeNode(const NEB_CTextStoreNode *node) {
  // One check is enough, since the tree does not change between the two passes.
  if (m_eWriteMode == EWriteMode_Count) {
    const int result = checkNodeForText(node);
    if (result != 0)
      return result;
  }
  int result = writeIndent();
  if (result == 0)
    result = writeText(node->m_strName);
  // A null value leaves out the '=', an empty one writes "name=". readNode keeps the same
  // distinction.
  if (const LUM_CString *value = node->getValue()) {
    if (result == 0)
      result = writeAscii("=");
    if (result == 0)
      result = writeText(*value);
  }
  if (result == 0)
    result = writeAscii("\r\n");
  ++m_nDepth;
  for (int i = 0; result == 0 && i < node->getChildCount(); ++i)
    result = writeNode(node->getChildAt(i));
  // Undone on failure as well, so the depth matches again when the recursion returns.
  --m_nDepth;
  return result;
}

// What would change the structure when read back: a name that is empty, holds "=", a line end
// or starts with a TAB (or, for the top node, a blank, which the reader skips); a value with a
// line end; nesting beyond what a reader accepts.
int NEB_CTextStore::checkNodeForText(const NEB_CTextStoreNode *node) const {
  const LUM_CString &name = node->m_strName;
  if (name.isEmpty())
    return reportStoreFailure(__LINE__, _T("writeNode"), ERR_BROKEN_TEXT, _T("empty name"));
  if (m_nDepth >= MAX_DEPTH)
    return reportStoreFailure(__LINE__, _T("writeNode"), ERR_BROKEN_TEXT, _T("nodes nested too deeply"));
  if (containsLineEnd(name) || name.strchr(_T('=')) >= 0 || name[0] == _T('\t') ||
      (m_nDepth == 0 && name[0] == _T(' ')))
    return reportStoreFailure(__LINE__, _T("writeNode"), ERR_BROKEN_TEXT, LUM_CString(_T("name cannot be written as text: ")) + name);
  const LUM_CString *value = node->getValue();
  if (value && containsLineEnd(*value))
    return reportStoreFailure(__LINE__, _T("writeNode"), ERR_BROKEN_TEXT, LUM_CString(_T("value with a line end in node ")) + name);
  return 0;
}

// Writes one of three shapes. A node without value and children becomes <a/>, and one with only a
// value <a>v</a>. With a child b, the value is followed by a line end, then b indented one tab
// deeper, then </a> on a line of its own at the indent of a.
int NEB_CTextStore::writeXMLNode(const NEB_CTextStoreNode *node) {
  if (m_eWriteMode == EWriteMode_Count) {
    // Covers names and depth only. Values are checked in writeEscaped, which the counting pass
    // runs too, so bad values also show up before anything is written.
    const int result = checkNodeForXML(node);
    if (result != 0)
      return result;
  }
  int result = writeIndent();
  if (result == 0)
    result = writeAscii("<");
  if (result == 0)
    result = writeUTF8(node->m_strName);
  for (int i = 0; result == 0 && i < node->getAttributeCount(); ++i) {
    const NEB_CTextStoreAttribute &attribute = node->getAttributeAt(i);
    result = writeAscii(" ");
    if (result == 0)
      result = writeUTF8(attribute.m_strName);
    if (result == 0)
      result = writeAscii("='");
    if (result == 0)
      result = writeEscaped(attribute.m_strValue, true);
    if (result == 0)
      result = writeAscii("'");
  }
  if (result != 0)
    return result;
  const bool hasChildren = node->getChildCount() > 0;
  if (!hasChildren && !node->m_pData)
    return writeAscii("/>\r\n");
  result = writeAscii(">");
  if (result == 0 && node->m_pData)
    result = writeEscaped(*node->m_pData, false);
  if (result == 0 && hasChildren) {
    result = writeAscii("\r\n");
    ++m_nDepth;
    for (int i = 0; result == 0 && i < node->getChildCount(); ++i)
      result = writeXMLNode(node->getChildAt(i));
    --m_nDepth;
    if (result == 0)
      result = writeIndent();
  }
  if (result == 0)
    result = writeAscii("</");
  if (result == 0)
    result = writeUTF8(node->m_strName);
  if (result == 0)
    result = writeAscii(">\r\n");
  return result;
}

// Names are written unescaped, so each must be an XML name; an attribute name may occur only
// once in an element.
int NEB_CTextStore::checkNodeForXML(const NEB_CTextStoreNode *node) const {
  const LUM_CString &name = node->m_strName;
  if (name.isEmpty())
    return reportStoreFailure(__LINE__, _T("writeNode"), ERR_BROKEN_TEXT, _T("empty name"));
  if (m_nDepth >= MAX_DEPTH)
    return reportStoreFailure(__LINE__, _T("writeXMLNode"), ERR_XML_WRITE, _T("nodes nested too deeply"));
  std::string utf8;
  if (!toUTF8(name, utf8) || !isXMLName(utf8))
    return reportStoreFailure(__LINE__, _T("writeXMLNode"), ERR_XML_WRITE, LUM_CString(_T("not an XML name: ")) + name);
  for (int i = 0; i < node->getAttributeCount(); ++i) {
    const LUM_CString &attributeName = node->getAttributeAt(i).m_strName;
    if (!toUTF8(attributeName, utf8) || !isXMLName(utf8))
      return reportStoreFailure(__LINE__, _T("writeXMLNode"), ERR_XML_WRITE, LUM_CString(_T("not an XML attribute name: ")) + attributeName);
    // Compares with the earlier attributes only, so each pair is looked at once.
    for (int j = 0; j < i; ++j) {
      if (node->getAttributeAt(j).m_strName.strcmp(attributeName) == 0)
        return reportStoreFailure(__LINE__, _T("writeXMLNode"), ERR_XML_WRITE, LUM_CString(_T("attribute given twice: ")) + attributeName);
    }
  }
  return 0;
}

// The single point through which all output passes. The byte count must be a multiple of the
// character width, because the position advances in characters: 4 bytes in Unicode mode move it by
// 2. Buffer mode relies on the counting pass for the size and does no bounds check, so both passes
// must issue the same writes.
int NEB_CTextStore::writeBytes(const void *bytes, unsigned int byteCount) {
  const int chars = static_cast<int>(byteCount) / m_nCharWidth;
  switch (m_eWriteMode) {
  case EWriteMode_Count:
    break;
  case EWriteMode_Buffer:
    std::memcpy(m_pData + static_cast<size_t>(m_nPosition) * m_nCharWidth, bytes, byteCount);
    break;
  case EWriteMode_File: {
    const int result = m_file.write(bytes, static_cast<long>(byteCount));
    if (result != 0)
      return result;
    break;
  }
  }
  m_nPosition += chars;
  return 0;
}

// Writes ASCII text in the store's character width.
int NEB_CTextStore::writeAscii(const char *text) {
  const size_t length = std::strlen(text);
  if (m_nCharWidth == 1)
    return writeBytes(text, static_cast<unsigned int>(length));
  // Each ASCII character becomes a low byte followed by a zero, so "=" is written as 3D 00.
  std::string wide;
  for (size_t i = 0; i < length; ++i) {
    wide.push_back(text[i]);
    wide.push_back('\0');
  }
  return writeBytes(wide.data(), static_cast<unsigned int>(wide.size()));
}

int NEB_CTextStore::writeIndent() {
  for (int i = 0; i < m_nDepth; ++i) {
    const int result = writeAscii("\t");
    if (result != 0)
      return result;
  }
  return 0;
}

// A name or value of the text form: its 8-bit form, or UTF-16 little-endian in Unicode mode.
int NEB_CTextStore::writeText(const LUM_CString &text) {
  if (text.isEmpty())
    return 0;
  std::string bytes;
  if (m_nUseUnicode) {
    const auto wide = text.wc_str();
    const WCHAR *units = reinterpret_cast<const WCHAR *>(static_cast<const void *>(wide));
    for (size_t i = 0; units[i]; ++i) {
      bytes.push_back(static_cast<char>(units[i] & 0xFF));
      bytes.push_back(static_cast<char>(units[i] >> 8));
    }
  } else {
    const auto narrow = text.mb_str();
    bytes = static_cast<const char *>(narrow);
  }
  // The text was not empty, so no bytes means a failed conversion. Without this test the name or
  // value would silently go missing from the output.
  if (bytes.empty())
    return reportStoreFailure(__LINE__, _T("writeNode"), ERR_BROKEN_TEXT, LUM_CString(_T("text cannot be converted: ")) + text);
  return writeBytes(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

int NEB_CTextStore::writeUTF8(const LUM_CString &text) {
  std::string utf8;
  // For names and the style sheet reference, which go out unescaped. The markup characters in them
  // have to be ruled out by the caller beforehand.
  if (!toUTF8(text, utf8) || hasNonXMLChar(utf8))
    return reportStoreFailure(__LINE__, _T("writeUTF8"), ERR_XML_WRITE, LUM_CString(_T("text cannot be written as XML: ")) + text);
  return writeBytes(utf8.data(), static_cast<unsigned int>(utf8.size()));
}

// In an attribute value a reader turns a literal TAB, CR or LF into a blank, so those three go
// as character references, which read back as themselves.
int NEB_CTextStore::writeEscaped(const LUM_CString &text, bool attributeValue) {
  std::string utf8;
  if (!toUTF8(text, utf8) || hasNonXMLChar(utf8))
    return reportStoreFailure(__LINE__, _T("writeEscaped"), ERR_XML_WRITE, LUM_CString(_T("text cannot be written as XML: ")) + text);
  std::string escaped;
  escaped.reserve(utf8.size());
  // Working byte by byte is fine for UTF-8, because the bytes of multi-byte characters are all
  // 0x80 or above and cannot match one of these cases. The value a<b becomes a&lt;b. Both quote
  // characters are escaped, so a value cannot end the single-quoted attribute it is written into.
  for (char c : utf8) {
    switch (c) {
    case '&': escaped += "&amp;"; break;
    case '<': escaped += "&lt;"; break;
    case '>': escaped += "&gt;"; break;
    case '\'': escaped += "&apos;"; break;
    case '"': escaped += "&quot;"; break;
    case '\t': escaped += attributeValue ? "&#9;" : "\t"; break;
    case '\r': escaped += attributeValue ? "&#13;" : "\r"; break;
    case '\n': escaped += attributeValue ? "&#10;" : "\n"; break;
    default: escaped += c; break;
    }
  }
  return writeBytes(escaped.data(), static_cast<unsigned int>(escaped.size()));
}
