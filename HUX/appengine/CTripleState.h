// The sort state of a list window, handed to the list's sort callback.
#pragma once

class CListCtrl;

class CTripleState {
public:
  CListCtrl *m_pList = nullptr;
  int m_nColumn = -1; // -1: unsorted
  int m_bAscending = 0;
};
