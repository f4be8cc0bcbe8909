// How the automation interfaces cross the session bus between a tool's proxy and the client's
// stub: one D-Bus method per interface method, same name. Every reply of NEB_IApplication starts
// with the HRESULT; the reply values below follow it. Wide strings travel as UTF-8, data as byte
// arrays, member records as byte arrays of kMemberRecordBytes each.
//
// A tool's listener is an object the tool's proxy exports on the tool's own connection (its path
// goes with registerTool); the client calls it at the tool's bus name and never waits for a
// reply, so a tool may call the object from inside a callback.
#pragma once

namespace NEB_APP_wire {

// A member record on the bus: this many bytes, the record first and zeros after it.
inline constexpr unsigned kMemberRecordBytes = 4448;

struct Method {
  const char *name;
  const char *in;
  const char *out;
};

inline constexpr Method kGetVersion{"getVersion", "", "ii"};
// command, number of values, values (none when the number is 0 or less: a negative number
// travels as it is, since the main window reads it as "every user")
inline constexpr Method kPostCommand{"postCommand", "iiai", ""};
inline constexpr Method kGetMembers{"getMembers", "", "aay"};
// name, the listener's object path, the two kept integers -> tool id
inline constexpr Method kRegisterTool{"registerTool", "soii", "i"};
inline constexpr Method kUnregisterTool{"unregisterTool", "i", ""};
// tool id, peer, target tool, data
inline constexpr Method kSendMessage{"sendMessage", "iusay", ""};
// tool id, peer, target tool, file path, data -> transfer
inline constexpr Method kSendFiles{"sendFiles", "iussay", "u"};
// tool id, transfer, second value, control code, the caller's result -> result (unchanged when
// the object leaves it unwritten)
inline constexpr Method kFileControl{"fileControl", "iuuii", "i"};

// The listener's methods (no reply).
inline constexpr Method kOnMemberUpdate{"onMemberUpdate", "ay", ""};
// peer, local flag, source, target, data
inline constexpr Method kOnMessage{"onMessage", "uyssay", ""};
// peer, flag, source, target, transfer, file name, file size, reserved, data
inline constexpr Method kOnFiles{"onFiles", "uyssusuiay", ""};
// transfer, peer, flag, first name, second name, status, fraction done
inline constexpr Method kOnFileControl{"onFileControl", "uuyssid", ""};

} // namespace NEB_APP_wire
