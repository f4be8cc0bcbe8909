// The engine's current filter for programs of the control library that do not link the
// application engine: the value and name a test sets, filter 0 ("no filter") until then.
#include "CAppEngine.h"

#include "FakeFilter.h"

namespace fakefilter {
int value = 0;
CString name;
} // namespace fakefilter

int CAppEngine::getCurrentFilter(CString &label) {
  label = fakefilter::name;
  return fakefilter::value;
}
