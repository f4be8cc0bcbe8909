// The handheld client's one brand library, "MarvaneBrand" beside the program: loaded by the
// application object at start-up and kept loaded until the program ends; every window that
// shows a brand picture asks it.
#pragma once

#include "CSchemeDLL.h"

CSchemeDLL &CEBrandLibrary();
