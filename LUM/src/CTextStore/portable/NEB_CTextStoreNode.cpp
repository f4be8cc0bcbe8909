/*
 * Keeps one node of a text store tree: a name, attributes in order, an optional text and child
 * nodes, which the node owns and deletes. Path searches run on the same child cursor as
 * getFirstChild and getNextChild, so a search started inside such a loop moves the loop's
 * position. The node's value is an ordinary attribute with a reserved name, while its text lives
 * apart in m_pData, where null means no text.
 */
#include "NEB_CTextStoreNode.h"

#include "LUM_CError.h"

#include <new>

namespace {

const TCHAR *const kValueAttribute = _T("value");
const TCHAR *const kFile = _T("LUM/src/CTextStore/portable/NEB_CTextStoreNode");
const TCHAR *const kClass = _T("NEB_CTextStoreNode");

// Tracing needs a global error handler with bit 0x8 set in its mask; the caller gets 5 either way.
int outOfMemory(const TCHAR *method) {
  if (LUM_CError::m_pcErrorHandlerGlb && (LUM_CError::m_pcErrorHandlerGlb->getCumulativeTraceMask() & 0x8))
    LUM_CError::m_pcErrorHandlerGlb->trace(0x8, 2, kFile, __LINE__, kClass, method, _T("out of memory"));
  return 5;
}

// The next name of a path at or after position; empty when only separators remain.
LUM_CString nextPathName(const LUM_CString &path, int &position, TCHAR separator) {
  const int length = path.strlen();
  // Leading and doubled separators are skipped, so they yield no empty names. For "a//b" with '/',
  // the calls return "a" (position 1), "b" (position 4), then an empty name.
  while (position < length && path[position] == separator)
    ++position;
  const int start = position;
  while (position < length && path[position] != separator)
    ++position;
  return LUM_CString(path.c_str() + start, position - start);
}

} // namespace

NEB_CTextStoreNode::NEB_CTextStoreNode(const LUM_CString &name) : m_strName(name) {}

NEB_CTextStoreNode::NEB_CTextStoreNode(const NEB_CTextStoreNode &other) : m_strName(other.m_strName) {
  copyFrom(other);
}

NEB_CTextStoreNode &NEB_CTextStoreNode::operator=(const NEB_CTextStoreNode &other) {
  // With itself as source, copyFrom would delete the text it is about to read.
  if (this != &other) {
    m_strName = other.m_strName;
    copyFrom(other);
  }
  return *this;
}

NEB_CTextStoreNode::~NEB_CTextStoreNode() {
  for (int i = m_children.getNumberOfElements() - 1; i >= 0; --i)
    delete m_children[i];
  delete m_pData;
}

void NEB_CTextStoreNode::copyFrom(const NEB_CTextStoreNode &other) {
  m_nChildCursor = 0;
  m_nAttributeCursor = 0;
  for (int i = 0; i < other.getAttributeCount(); ++i)
    m_attributes.add(other.getAttributeAt(i));
  // The copy constructor calls back into copyFrom, so the whole subtree is duplicated and the two
  // trees share no nodes.
  for (int i = 0; i < other.getChildCount(); ++i)
    m_children.add(new NEB_CTextStoreNode(*other.getChildAt(i)));
  delete m_pData;
  m_pData = other.m_pData ? new LUM_CString(*other.m_pData) : nullptr;
}

int NEB_CTextStoreNode::getChildCount() const { return m_children.getNumberOfElements(); }

const NEB_CTextStoreNode *NEB_CTextStoreNode::getChildAt(int index) const {
  // The cast only gives access to the array's index operator; the result is still a pointer to
  // const. The index is not checked here.
  return const_cast<LUM_CArray<NEB_CTextStoreNode *> &>(m_children)[index];
}

int NEB_CTextStoreNode::getAttributeCount() const { return m_attributes.getNumberOfElements(); }

const NEB_CTextStoreAttribute &NEB_CTextStoreNode::getAttributeAt(int index) const {
  return const_cast<LUM_CArray<NEB_CTextStoreAttribute> &>(m_attributes)[index];
}

// Replaces the first attribute of the reserved name in place, so that its position in the order
// stays, and adds one at the end if there is none.
void NEB_CTextStoreNode::setValue(const LUM_CString &value) {
  for (int i = 0; i < m_attributes.getNumberOfElements(); ++i) {
    if (m_attributes[i].m_strName.strcmp(kValueAttribute) == 0) {
      m_attributes[i].m_strValue = value;
      return;
    }
  }
  m_attributes.add(NEB_CTextStoreAttribute(LUM_CString(kValueAttribute), value));
}

// The pointer leads into the node's own attribute, so it must not outlive the node; null means
// there is no such attribute, which differs from an empty value.
const LUM_CString *NEB_CTextStoreNode::getValue() const {
  for (int i = 0; i < getAttributeCount(); ++i) {
    const NEB_CTextStoreAttribute &attribute = getAttributeAt(i);
    if (attribute.m_strName.strcmp(kValueAttribute) == 0)
      return &attribute.m_strValue;
  }
  return nullptr;
}

int NEB_CTextStoreNode::setData(const LUM_CString &data) {
  // The copy is made before the old text goes, so a failed allocation leaves the node unchanged,
  // and data may even be the node's present text.
  LUM_CString *copy = new (std::nothrow) LUM_CString(data);
  if (!copy)
    return outOfMemory(_T("setData"));
  delete m_pData;
  m_pData = copy;
  return 0;
}

void NEB_CTextStoreNode::clearData() {
  delete m_pData;
  m_pData = nullptr;
}

int NEB_CTextStoreNode::appendToData(const LUM_CString &text) {
  if (!m_pData)
    return setData(text);
  *m_pData += text;
  return 0;
}

void NEB_CTextStoreNode::addAttribute(const NEB_CTextStoreAttribute &attribute) { m_attributes.add(attribute); }

bool NEB_CTextStoreNode::getFirstAttribute(NEB_CTextStoreAttribute &attribute) {
  m_nAttributeCursor = 0;
  return getNextAttribute(attribute);
}

// Reads on from the cursor that getFirstAttribute resets. At the end it returns false and leaves
// the caller's attribute untouched.
bool NEB_CTextStoreNode::getNextAttribute(NEB_CTextStoreAttribute &attribute) {
  if (m_nAttributeCursor >= m_attributes.getNumberOfElements())
    return false;
  attribute = m_attributes[m_nAttributeCursor++];
  return true;
}

bool NEB_CTextStoreNode::getAttributeValue(const LUM_CString &name, LUM_CString &value) const {
  for (int i = 0; i < getAttributeCount(); ++i) {
    const NEB_CTextStoreAttribute &attribute = getAttributeAt(i);
    if (attribute.m_strName.strcmp(name) == 0) {
      value = attribute.m_strValue;
      return true;
    }
  }
  return false;
}

// Takes ownership of child. With append set, children of the same name may stand side by side;
// without it, the first one of that name is deleted and child takes its place, which ends the life
// of pointers to the old one.
void NEB_CTextStoreNode::addChild(NEB_CTextStoreNode *child, bool append) {
  if (!append) {
    for (int i = 0; i < m_children.getNumberOfElements(); ++i) {
      if (m_children[i]->m_strName.strcmp(child->m_strName) == 0) {
        delete m_children[i];
        m_children[i] = child;
        return;
      }
    }
  }
  m_children.add(child);
}

NEB_CTextStoreNode *NEB_CTextStoreNode::getFirstChild() {
  m_nChildCursor = 0;
  return getNextChild();
}

NEB_CTextStoreNode *NEB_CTextStoreNode::getNextChild() {
  if (m_nChildCursor >= m_children.getNumberOfElements())
    return nullptr;
  return m_children[m_nChildCursor++];
}

// Goes down one level per name and takes the first child that matches, without turning back: if
// two children are called "a" and only the second holds "b", "a/b" gives null. The path needs at
// least one name.
NEB_CTextStoreNode *NEB_CTextStoreNode::findChildNode(const LUM_CString &path, TCHAR separator) {
  int position = 0;
  LUM_CString name = nextPathName(path, position, separator);
  LUM_ASSERT_AT(!name.isEmpty(), kFile, __LINE__, kClass, _T("findChildNode"));
  NEB_CTextStoreNode *node = this;
  while (!name.isEmpty()) {
    NEB_CTextStoreNode *child = node->getFirstChild();
    while (child && child->m_strName.strcmp(name) != 0)
      child = node->getNextChild();
    if (!child)
      return nullptr;
    node = child;
    name = nextPathName(path, position, separator);
  }
  return node;
}

// Null covers both a path that leads nowhere and a node without a value.
const LUM_CString *NEB_CTextStoreNode::getChildNodeValue(const LUM_CString &path, TCHAR separator) {
  NEB_CTextStoreNode *node = findChildNode(path, separator);
  return node ? node->getValue() : nullptr;
}
