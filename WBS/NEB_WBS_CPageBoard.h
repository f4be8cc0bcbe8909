// One page of a session's whiteboard: per author (HUID), the latest version of each of that
// author's actions by action number. Both maps iterate in ascending order, which is the order
// a synchronisation sends them in.
#pragma once

#include "NEB_WBS_IService.h"

#include <map>
#include <vector>

struct NEB_WBS_TStoredAction {
  NEB_WBS_EEventTypes eType = NEB_WBS_EEventTypes_ACTION;
  std::vector<unsigned char> data; // the board's own copy
};

class NEB_WBS_CPageBoard {
public:
  typedef std::map<unsigned int, NEB_WBS_TStoredAction> Actions;

  // A later version of an action replaces the earlier one.
  void storeAction(unsigned int author, unsigned int action, NEB_WBS_EEventTypes type, const unsigned char *data,
                   unsigned int bytes) {
    NEB_WBS_TStoredAction &stored = m_authors[author][action];
    stored.eType = type;
    stored.data.assign(data, data + (data != nullptr ? bytes : 0));
  }
  void clear() { m_authors.clear(); }
  const std::map<unsigned int, Actions> &authors() const { return m_authors; }

private:
  std::map<unsigned int, Actions> m_authors;
};
