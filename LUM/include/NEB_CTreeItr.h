// An ordered tree of values: each node knows its parent, first child and next sibling, and
// children keep the order in which they were added. NEB_CTreeItr walks it. Trees may be
// deep (they come from files), so nothing here recurses.
#pragma once

#include <new>

template <class T> class NEB_CTreeNode {
public:
  explicit NEB_CTreeNode(const T &data, NEB_CTreeNode *parent = nullptr)
      : m_data(data), m_depth(parent ? parent->m_depth + 1 : 0), m_pParent(parent), m_pFirstChild(nullptr),
        m_pLastChild(nullptr), m_pNextSibling(nullptr) {}
  NEB_CTreeNode(const NEB_CTreeNode &) = delete;
  NEB_CTreeNode &operator=(const NEB_CTreeNode &) = delete;
  // Deletes the whole subtree, iteratively.
  ~NEB_CTreeNode() {
    NEB_CTreeNode *pending = m_pFirstChild;
    m_pFirstChild = nullptr;
    while (pending) {
      NEB_CTreeNode *node = pending;
      pending = node->m_pNextSibling;
      if (node->m_pFirstChild) { // splice the grandchildren into the work list
        node->m_pLastChild->m_pNextSibling = pending;
        pending = node->m_pFirstChild;
        node->m_pFirstChild = nullptr;
      }
      node->m_pNextSibling = nullptr;
      delete node;
    }
  }

  // Adds a child after the existing ones; null when memory runs out.
  NEB_CTreeNode *appendChild(const T &data) {
    NEB_CTreeNode *child = new (std::nothrow) NEB_CTreeNode(data, this);
    if (!child)
      return nullptr;
    if (m_pLastChild)
      m_pLastChild->m_pNextSibling = child;
    else
      m_pFirstChild = child;
    m_pLastChild = child;
    return child;
  }

  T m_data;
  int m_depth;
  NEB_CTreeNode *m_pParent;
  NEB_CTreeNode *m_pFirstChild;
  NEB_CTreeNode *m_pLastChild;
  NEB_CTreeNode *m_pNextSibling;
};

template <class T> class NEB_CTreeItr {
public:
  explicit NEB_CTreeItr(NEB_CTreeNode<T> *node) : m_pNode(node) {}

  T &operator*() const { return m_pNode->m_data; }
  T *operator->() const { return &m_pNode->m_data; }
  NEB_CTreeNode<T> *getNode() const { return m_pNode; }
  int getDepth() const { return m_pNode->m_depth; }

  bool hasParent() const { return m_pNode->m_pParent != nullptr; }
  bool hasChild() const { return m_pNode->m_pFirstChild != nullptr; }
  bool hasNextSibling() const { return m_pNode->m_pNextSibling != nullptr; }

  // Each move answers false and stays put when there is nowhere to go.
  bool moveToParent() { return moveTo(m_pNode->m_pParent); }
  bool moveToFirstChild() { return moveTo(m_pNode->m_pFirstChild); }
  bool moveToNextSibling() { return moveTo(m_pNode->m_pNextSibling); }

private:
  bool moveTo(NEB_CTreeNode<T> *node) {
    if (!node)
      return false;
    m_pNode = node;
    return true;
  }

  NEB_CTreeNode<T> *m_pNode;
};
