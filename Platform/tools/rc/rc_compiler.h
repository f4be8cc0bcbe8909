// marvane-rc: compiles resource scripts in the classic forms into a resource block of
// our own directory with the data in the classic binary layouts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rc {

// The block: "MRSC", version 1, the entry count, then entries of six 32-bit words (type,
// name, language, offset, size, 0). A type or name with the top bit set is the offset of a
// name (a 16-bit length and UTF-16 characters, upper case); otherwise it is a number.
// Data start on 4-byte boundaries.
struct Resource {
  uint32_t typeId = 0; // 0 when named
  std::u16string typeName;
  uint32_t nameId = 0;
  std::u16string name;
  uint16_t lang = 0x0409;
  std::vector<uint8_t> data;
};

bool compile(const std::string &scriptPath, const std::vector<std::string> &includeDirs,
             std::vector<Resource> &out, std::string &error);
std::vector<uint8_t> pack(const std::vector<Resource> &resources);
// C++ source that places the block in the module's ".marvane_rsrc" section.
std::string emitSource(const std::vector<uint8_t> &block);

// The style constants and control class names of the window layer's headers (generated).
const std::map<std::string, long long> &headerConstants();
const std::map<std::string, std::string> &headerClassNames();

} // namespace rc
