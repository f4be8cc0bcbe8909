// What the stand-in for the engine's current filter answers (fake_engine_filter.cpp).
#pragma once

#include "afx.h"

namespace fakefilter {
extern int value;
extern CString name;
} // namespace fakefilter
