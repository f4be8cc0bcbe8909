// A document kept as a tree of named nodes, read and written in the tab-indented text form
// (8-bit, or UTF-16 little-endian after an FF FE mark) or as XML. Documents travel between
// peers as the bytes saveToBuffer produces, so both forms are byte-exact.
#pragma once

#include "LUM_CFile.h"
#include "LUM_CString.h"
#include "NEB_CBuffer.h"
#include "NEB_CTextStoreNode.h"

class NEB_CTextStore {
public:
  enum EWriteMode { EWriteMode_File = 0, EWriteMode_Count = 1, EWriteMode_Buffer = 2 };

  // Result codes besides 0, 5 (memory) and the file codes.
  enum {
    ERR_BROKEN_TEXT = 481,  // the text form is broken, or a tree cannot be written in it
    ERR_XML_PARSE = 483,    // the XML parser rejected the document
    ERR_XML_WRITE = 484     // a text or name cannot be written as XML
  };

  // Deepest nesting read or written: documents come from files and peers, and reading is
  // recursive, so a hostile document must not exhaust the stack.
  static const int MAX_DEPTH = 64;

  explicit NEB_CTextStore(bool unicode);
  NEB_CTextStore(const NEB_CTextStore &other);
  NEB_CTextStore &operator=(const NEB_CTextStore &other);
  virtual ~NEB_CTextStore();

  void setUseUnicode(bool unicode);
  void setWriteXML(bool writeXML);
  void setStyleSheet(const LUM_CString &styleSheet);

  int loadFromFile(const LUM_CString &path);
  int saveToFile(const LUM_CString &path);
  int loadFromString(const LUM_CString &text);
  int saveToString(LUM_CString &text);
  int loadFromBuffer(const NEB_CBuffer &buffer);
  int saveToBuffer(NEB_CBuffer &buffer);

  NEB_CTextStoreNode *getTopNode() { return m_pTopNode; }
  void setTopNode(NEB_CTextStoreNode *node);

  NEB_CTextStoreNode *findNode(const LUM_CString &path, TCHAR separator);
  const LUM_CString *getNodeValue(const LUM_CString &path, TCHAR separator);

  const LUM_CString *getErrorMessage() const { return m_pErrorMessage; }

private:
  friend class XMLParsingFunctions;

  void clearTree();
  void setErrorMessage(const LUM_CString &message);

  // Reading
  int loadBytes(const unsigned char *bytes, unsigned int byteCount);
  unsigned int charAt(int index) const;
  int readNode(NEB_CTextStoreNode *parent, int depth);
  int countTabs(int position) const;
  LUM_CString makeString(int start, int end) const;

  // Writing
  int checkNodeForText(const NEB_CTextStoreNode *node) const;
  int checkNodeForXML(const NEB_CTextStoreNode *node) const;
  int writeDocument();
  int writeNode(const NEB_CTextStoreNode *node);
  int writeXMLNode(const NEB_CTextStoreNode *node);
  int writeBytes(const void *bytes, unsigned int byteCount);
  int writeAscii(const char *text);
  int writeIndent();
  int writeText(const LUM_CString &text);
  int writeUTF8(const LUM_CString &text);
  int writeEscaped(const LUM_CString &text, bool attributeValue);

  NEB_CTextStoreNode *m_pTopNode = nullptr;
  EWriteMode m_eWriteMode = EWriteMode_Count;
  int m_nDepth = 0;
  unsigned char *m_pData = nullptr;
  int m_nPosition = 0;
  int m_nLength = 0;
  bool m_nUseUnicode = false;
  int m_nCharWidth = 1;
  bool m_bWriteXML = false;
  LUM_CString *m_pErrorMessage = nullptr;
  LUM_CString m_strStyleSheet;
  LUM_CFile m_file;
};
