// The test program's device: a temporary device home for its registry hives and folders, the
// application object, COM and the window layer started on the main thread.
#pragma once

#include "DeviceHome.h"

#include <memory>

namespace huxtest {

testsupport::DeviceHome &device();
// Boxes that nobody watches are answered at once instead of waiting for a user.
void quietBoxes();

} // namespace huxtest
