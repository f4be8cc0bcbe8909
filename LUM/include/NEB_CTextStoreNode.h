// A node of a text store: a name, attributes (the node's value is the attribute "value"),
// optional data text and owned children, all kept in insertion order.
#pragma once

#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "NEB_CTextStoreAttribute.h"

class NEB_CTextStoreNode {
public:
  explicit NEB_CTextStoreNode(const LUM_CString &name);
  // Deep copy; the copy's cursors start at 0.
  NEB_CTextStoreNode(const NEB_CTextStoreNode &other);
  // Meant for new, empty nodes: the copied children and attributes are appended.
  NEB_CTextStoreNode &operator=(const NEB_CTextStoreNode &other);
  virtual ~NEB_CTextStoreNode();

  const LUM_CString *getName() const { return &m_strName; }

  void setValue(const LUM_CString &value);
  const LUM_CString *getValue() const;

  int setData(const LUM_CString &data);
  const LUM_CString *getData() const { return m_pData; }
  void clearData();
  int appendToData(const LUM_CString &text);

  void addAttribute(const NEB_CTextStoreAttribute &attribute);
  bool getFirstAttribute(NEB_CTextStoreAttribute &attribute);
  bool getNextAttribute(NEB_CTextStoreAttribute &attribute);
  bool getAttributeValue(const LUM_CString &name, LUM_CString &value) const;

  // Takes ownership. With append false the first child of the same name is replaced.
  void addChild(NEB_CTextStoreNode *child, bool append);
  NEB_CTextStoreNode *getFirstChild();
  NEB_CTextStoreNode *getNextChild();

  NEB_CTextStoreNode *findChildNode(const LUM_CString &path, TCHAR separator);
  const LUM_CString *getChildNodeValue(const LUM_CString &path, TCHAR separator);

private:
  friend class NEB_CTextStore;
  friend class XMLParsingFunctions;

  void copyFrom(const NEB_CTextStoreNode &other);
  int getChildCount() const;
  const NEB_CTextStoreNode *getChildAt(int index) const;
  int getAttributeCount() const;
  const NEB_CTextStoreAttribute &getAttributeAt(int index) const;

  LUM_CArray<NEB_CTextStoreNode *> m_children;
  LUM_CArray<NEB_CTextStoreAttribute> m_attributes;
  LUM_CString m_strName;
  int m_nChildCursor = 0;
  int m_nAttributeCursor = 0;
  LUM_CString *m_pData = nullptr;
};
