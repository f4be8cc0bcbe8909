// The service facade as an options page reaches it: looked up at each use, never kept. A page's
// box or dialog runs a message loop of its own, during which the client may shut down and free
// the facade; the page's code goes on once that loop returns and then finds no facade (null)
// instead of the freed one.
#pragma once

#include "CGSI.h"

class CppLiveFacade {
public:
  // The facade the sheet was opened with is the current one; it is not kept.
  explicit CppLiveFacade(CGSI *) {}

  CGSI *get() const { return CGSI::existing(); }
  CGSI *operator->() const { return get(); }
  operator CGSI *() const { return get(); }
};
