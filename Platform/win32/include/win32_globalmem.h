// What a reader of a global block keeps beside it, so as to read the block once (the index of a
// drop's names).
#pragma once

#include "win32_types.h"

#include <memory>

namespace win32 {

// A companion goes when its block is freed, by GlobalFree or LocalFree. Memory that did not come
// from GlobalAlloc keeps nothing: the setter answers false and the getter null. A block keeps one
// companion; a reader tells its own by its type.
struct GlobalCompanion {
  virtual ~GlobalCompanion() = default;
};
std::shared_ptr<const GlobalCompanion> globalCompanion(HGLOBAL mem);
bool setGlobalCompanion(HGLOBAL mem, std::shared_ptr<const GlobalCompanion> companion);

} // namespace win32
