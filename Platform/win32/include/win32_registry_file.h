// Where the machine's hive lives, for messages that send an administrator to it.
#pragma once

#include <string>

namespace win32 {

// The machine hive's database file where the environment puts it now.
std::string machineRegistryFile();

} // namespace win32
