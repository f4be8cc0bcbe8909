// What the session's folder code and its socket code share.
#pragma once

#include <string>

namespace wm::session {

// Handles carry the owning process's slot in bits 24 to 30: every handle stays a positive
// 32-bit number that prints as eight hexadecimal digits.
constexpr int kSlotShift = 24;
constexpr int kMaxSlot = 127;

int ownSlot(); // 0 without a session
std::string socketPath(const std::string &folder, int slot);
// Serves this process's windows to the others on the slot's socket.
bool startServer(const std::string &folder, int slot);

} // namespace wm::session
