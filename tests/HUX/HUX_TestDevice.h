// The test program's device: a temporary device home for its registry hives and folders, the
// application object, COM and the window layer started on the main thread.
#pragma once

#include "DeviceHome.h"

#include <memory>
#include <string>

#include "win32_types.h"

namespace huxtest {

testsupport::DeviceHome &device();
// Boxes that nobody watches are answered at once instead of waiting for a user.
void quietBoxes();

// The service libraries a device registers, and the registration of one into this device's hive.
extern const char *const kServices[10];
HRESULT registerLibrary(const std::string &path);

} // namespace huxtest
